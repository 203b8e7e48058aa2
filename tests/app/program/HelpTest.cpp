// Help: F1 on every screen and in every dialog with a help context opens that context's own page,
// every page the program names or links to is shipped, and the maker's web pages say so when no
// browser opens them.
#include "Comunes/FrameMgr.h"
#include "Comunes/MyFrame.h"
#include "ProgramFixture.h"
#include "app/GenVencFrm.h"
#include "app/OptionsFrm.h"
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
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
