// Help: F1 on every screen and in every dialog with a help context opens that context's own page,
// every page the program names or links to is shipped, and the maker's web pages say so when no
// browser opens them.
#include "Comunes/FrameMgr.h"
#include "Comunes/MyFrame.h"
#include "Comunes/MyFrameEdit.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/PasswordDlg.h"
#include "ProgramFixture.h"
#include "app/GenVencFrm.h"
#include "app/ImportAsoFrm.h"
#include "app/OptionsFrm.h"
#include "app/ReservaDlg.h"
#include "app/SelectAsociadoDlg.h"
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace
{

QString shippedHelp()
{
    return qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/app/help");
}

class HelpTest : public ProgramTest
{
protected:
    QStringList opened;
    bool browser = true;

    void SetUp() override
    {
        ProgramTest::SetUp();
        main->HelpFolder = shippedHelp();
        main->OpenHelpPage = [this](const QString &page) {
            opened << page;
            return browser;
        };
        main->OpenWebPage = main->OpenHelpPage;
    }
    // The page F1 opens now, by its file name ("" when none opened).
    QString pressF1(QWidget *target)
    {
        opened.clear();
        QTest::keyClick(target, Qt::Key_F1);
        return opened.isEmpty() ? QString() : QFileInfo(opened.last()).fileName();
    }
};

TEST_F(HelpTest, F1OnEveryScreenOpensItsOwnPage)
{
    ASSERT_TRUE(QFileInfo::exists(shippedHelp() + QStringLiteral("/index.html")));
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    // The screens whose topic is their own; the lookup tables and the reports are lists and use
    // the list topic, the summary has none and opens the contents.
    const QMap<QString, int> own{{"&Reservas", 200},    {"&Asociados", 90}, {"&Cuotas", 100},
                                 {"A&ctividades", 110}, {"Material", 150},  {"&Personal", 170},
                                 {"Vencimientos", 120}, {"&Cobros", 100},   {"Diario de caja", 140},
                                 {"&Cartas", 160}};
    QStringList seen;
    for (QAction *item : main->ScreenItems) {
        if (!item->isEnabled())
            continue;
        item->trigger();
        TMyFrame *frame = main->Frames()->ActiveFrame();
        ASSERT_NE(frame, nullptr) << qPrintable(item->text());
        const int context = main->ActiveHelpContext();
        if (own.contains(item->text())) {
            EXPECT_EQ(context, own.value(item->text())) << qPrintable(item->text());
            seen << item->text();
        }
        const QString expected =
            context > 0 ? QString::number(context) + QStringLiteral(".html") : "index.html";
        // F1 as the user presses it, on the screen shown.
        main->itmHelpContext->trigger();
        ASSERT_FALSE(opened.isEmpty()) << qPrintable(item->text());
        EXPECT_EQ(QFileInfo(opened.last()).fileName(), expected) << qPrintable(item->text());
        EXPECT_TRUE(QFileInfo::exists(opened.last())) << qPrintable(opened.last());
        frame->actClose->trigger();
    }
    EXPECT_EQ(seen.size(), own.size()) << qPrintable(seen.join(u','));
    EXPECT_TRUE(prompts.messages.empty());
}

// A record screen opened over its list, new or existing, with the focus anywhere in it: F1 as the
// user presses it opens the record screen's own page, not that of the list behind it; a lookup
// table's record screen opens the page of the lists.
TEST_F(HelpTest, F1OnARecordScreenOverAListOpensTheRecordScreensPage)
{
    ASSERT_TRUE(showDemo());
    const QMap<QString, QString> own{{"&Asociados", "90.html"},    {"&Cuotas", "100.html"},
                                     {"A&ctividades", "110.html"}, {"Material", "150.html"},
                                     {"&Personal", "170.html"},    {"Vencimientos", "120.html"},
                                     {"&Cobros", "130.html"},      {"Diario de caja", "140.html"}};
    QStringList seen;
    for (QAction *item : main->ScreenItems) {
        if (!item->isEnabled())
            continue;
        item->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        if (!list)
            continue;
        for (QAction *open : {list->actNew, list->actEdit}) {
            if (!open || !open->isEnabled() || !open->isVisible())
                continue;
            open->trigger();
            auto *record = qobject_cast<TMyFrameEdit *>(list->Child());
            if (!record || !record->isVisible())
                continue;
            const QString expected = own.value(item->text(), QStringLiteral("10.html"));
            QWidget *focus = QApplication::focusWidget();
            EXPECT_EQ(pressF1(focus && record->isAncestorOf(focus) ? focus : record), expected)
                << qPrintable(item->text() + u' ' + open->text());
            // And from another control of the screen, wherever the focus is.
            if (auto *field = record->findChild<QLineEdit *>()) {
                EXPECT_EQ(pressF1(field), expected) << qPrintable(item->text());
            }
            if (own.contains(item->text()))
                seen << item->text();
            (record->actCancel->isEnabled() ? record->actCancel : record->actClose)->trigger();
            ASSERT_EQ(list->Child(), nullptr)
                << qPrintable(item->text()) << ' '
                << (prompts.messages.empty() ? std::string()
                                             : prompts.messages.back().text.toStdString());
        }
        list->actClose->trigger();
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), own.size()) << qPrintable(seen.join(u','));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(HelpTest, F1InEveryDialogOpensItsOwnPage)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    const struct {
        const char *name;
        std::function<QDialog *()> make;
        const char *page;
    } dialogs[] = {
        {"Generar vencimientos", [&] { return new TfrmGenVenc(*dm, main.get()); }, "180.html"},
        {"Generar recibos CSB19", [&] { return new TdlgCSB19(*dm, main.get()); }, "220.html"},
        {"Enlace contable", [&] { return new TdlgExportConta(*dm, main.get()); }, "210.html"},
        {"Cambiar contraseña", [&] { return new TdlgPassword(dm.get()); }, "contrasena.html"},
        {"Importar asociados", [&] { return new TfrmImportAso(main.get(), dm->tblAsociado); },
         "importar.html"},
        {"Reserva de material", [&] { return new TdlgReserva(main.get()); }, "200.html"},
    };
    for (const auto &d : dialogs) {
        std::unique_ptr<QDialog> dlg(d.make());
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->setWindowModality(Qt::ApplicationModal);
        dlg->show();
        ASSERT_EQ(QApplication::activeModalWidget(), dlg.get()) << d.name;
        // From a control of the dialog and from one of its buttons.
        auto *edit = dlg->findChild<QWidget *>();
        EXPECT_EQ(pressF1(edit), d.page) << d.name;
        EXPECT_EQ(pressF1(dlg->findChild<QPushButton *>()), d.page) << d.name;
        dlg->hide();
    }

    // The options: the topic of the page shown, from a field of the page and from "Aceptar".
    TfrmOptions options(main.get());
    options.setWindowModality(Qt::ApplicationModal);
    options.show();
    const QStringList pages{"301.html", "302.html", "303.html", "304.html", "305.html", "306.html"};
    ASSERT_EQ(options.PageControl->count(), pages.size());
    for (int i = 0; i < options.PageControl->count(); ++i) {
        options.PageControl->setCurrentIndex(i);
        QWidget *page = options.PageControl->widget(i);
        QWidget *field = page->findChild<QWidget *>();
        EXPECT_EQ(pressF1(field ? field : page), pages[i]) << i;
        EXPECT_EQ(pressF1(options.findChild<QPushButton *>()), pages[i]) << i;
        EXPECT_TRUE(QFileInfo::exists(shippedHelp() + u'/' + pages[i])) << i;
    }
    options.hide();
    EXPECT_EQ(prompts.count(QStringLiteral("error")), 0);
}

// A small dialog without a page of its own opens the page of what opened it: the member picker
// over the payment screen opens the payment's page; a message box over the main window opens the
// page of the screen in front, and with no screen open the contents.
TEST_F(HelpTest, F1InADialogWithoutAPageOpensThePageOfWhatOpenedIt)
{
    ASSERT_TRUE(showDemo());
    for (QAction *item : main->ScreenItems)
        if (item->text() == QStringLiteral("&Cobros"))
            item->trigger();
    auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
    ASSERT_NE(list, nullptr);
    list->actNew->trigger();
    ASSERT_NE(list->Child(), nullptr);
    {
        TdlgSelectAsociado picker(list->Child());
        picker.setWindowModality(Qt::ApplicationModal);
        picker.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &picker);
        EXPECT_EQ(pressF1(picker.findChild<QLineEdit *>()), "130.html");
        picker.hide();
    }
    {
        QMessageBox box(QMessageBox::Question, "Pregunta", "¿Seguro?", QMessageBox::Yes,
                        main.get());
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        EXPECT_EQ(pressF1(box.findChild<QPushButton *>()), "130.html");
        box.hide();
    }
    auto *record = qobject_cast<TMyFrameEdit *>(list->Child());
    (record->actCancel->isEnabled() ? record->actCancel : record->actClose)->trigger();
    ASSERT_TRUE(main->Frames()->CloseAll(nullptr));
    ASSERT_EQ(main->Frames()->ActiveFrame(), nullptr);
    QMessageBox box(QMessageBox::Information, "Aviso", "Hecho", QMessageBox::Ok, main.get());
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    EXPECT_EQ(pressF1(box.findChild<QPushButton *>()), "index.html");
    box.hide();
}

// Every link of every page leads to a shipped page, and the contents reach every page.
TEST_F(HelpTest, EveryLinkOfTheHelpLeadsToAShippedPage)
{
    const QDir help(shippedHelp());
    const QStringList pages = help.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_GT(pages.size(), 20);
    const QRegularExpression link(QStringLiteral("href=['\"]([^'\"#]+)"));
    QSet<QString> reached{QStringLiteral("index.html")};
    QStringList queue{QStringLiteral("index.html")};
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        QFile f(help.filePath(page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(page);
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("<html lang=\"es\">"))) << qPrintable(page);
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            EXPECT_TRUE(help.exists(target)) << qPrintable(page + " -> " + target);
            if (target.endsWith(QStringLiteral(".html")) && !reached.contains(target)) {
                reached.insert(target);
                queue << target;
            }
        }
    }
    for (const QString &page : pages)
        EXPECT_TRUE(reached.contains(page)) << qPrintable(page) << " is not linked";
}

TEST_F(HelpTest, TheMakersWebPagesWithoutABrowserSaySo)
{
    for (QAction *item : {main->itmWeb, main->itmSupport}) {
        prompts.messages.clear();
        browser = true;
        opened.clear();
        item->trigger();
        ASSERT_EQ(opened.size(), 1) << qPrintable(item->text());
        EXPECT_TRUE(opened[0].startsWith(QStringLiteral("https://"))) << qPrintable(opened[0]);
        EXPECT_TRUE(prompts.messages.empty());

        browser = false;
        item->trigger();
        ASSERT_EQ(prompts.count(QStringLiteral("error")), 1) << qPrintable(item->text());
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No se puede mostrar la página web"));
        EXPECT_TRUE(prompts.messages[0].detail.contains(QStringLiteral("navegador")));
        EXPECT_TRUE(prompts.messages[0].detail.contains(opened.last()));
    }
}

} // namespace
