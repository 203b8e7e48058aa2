// No English on screen: every window and dialog of the program, opened over a copy of the demo
// association with Qt's Spanish translations loaded as the program loads them, is searched for
// the usual English texts of controls (in widgets, actions, tooltips, menus and headers). Modal
// dialogs are read and closed as they open, so nothing waits for a user.
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrame.h"
#include "ProgramFixture.h"
#include "WindowWalk.h"
#include "app/GenVencFrm.h"
#include "app/OptionsFrm.h"
#include "app/PanelAgendaFrm.h"
#include "app/ReservaDlg.h"
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"
#include "bank/ImportDevolucionesCmd.h"
#include "platform/agenda/AgendaWidget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <set>

namespace
{

// The usual English texts of controls that a Spanish program must not show, among them those of
// Qt's print, page setup and file dialogs and of the toolbar customisation.
const QRegularExpression kEnglish(QStringLiteral(
    "\\b(Cancel|Today|Select|Delete|Next|Previous|Resource|Close|Pages|Double|Sided|Printing|Off|"
    "Long|Short|binding|Set|Advanced|Folder|Drive|Default|Properties|Options|Print|Copies)\\b"));

class TextScan
{
public:
    QStringList found;
    QSet<QString> seen; // each offending place once

    void check(const QString &where, const QString &text)
    {
        QString plain = text;
        plain.remove(u'&');
        if (!plain.contains(kEnglish))
            return;
        const QString line = where + QStringLiteral(": ") + text;
        if (!seen.contains(line)) {
            seen.insert(line);
            found << line;
        }
    }
    void scanActions(const QString &where, const QList<QAction *> &actions, int depth = 0)
    {
        for (QAction *a : actions) {
            const QString at = where + QStringLiteral(" / ") + a->text();
            check(at, a->text());
            check(at + QStringLiteral(" (tooltip)"), a->toolTip());
            check(at + QStringLiteral(" (status)"), a->statusTip());
            if (a->menu() && depth < 4) {
                check(at + QStringLiteral(" (menu)"), a->menu()->title());
                scanActions(at, a->menu()->actions(), depth + 1);
            }
        }
    }
    void scanWidget(QWidget *top, const QString &where)
    {
        QList<QWidget *> all = top->findChildren<QWidget *>();
        all.prepend(top);
        for (QWidget *w : all) {
            const QString at = where + QStringLiteral(" > ") +
                               QString::fromLatin1(w->metaObject()->className()) +
                               (w->objectName().isEmpty() ? QString() : u' ' + w->objectName());
            if (w->isWindow())
                check(at + QStringLiteral(" (title)"), w->windowTitle());
            check(at + QStringLiteral(" (tooltip)"), w->toolTip());
            check(at + QStringLiteral(" (status)"), w->statusTip());
            check(at + QStringLiteral(" (what's this)"), w->whatsThis());
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                check(at, b->text());
            if (auto *l = qobject_cast<QLabel *>(w))
                check(at, l->text());
            if (auto *g = qobject_cast<QGroupBox *>(w))
                check(at, g->title());
            if (auto *e = qobject_cast<QLineEdit *>(w))
                check(at + QStringLiteral(" (placeholder)"), e->placeholderText());
            if (auto *m = qobject_cast<QMenu *>(w))
                check(at + QStringLiteral(" (menu)"), m->title());
            if (auto *t = qobject_cast<QTabBar *>(w))
                for (int i = 0; i < t->count(); ++i) {
                    check(at, t->tabText(i));
                    check(at + QStringLiteral(" (tooltip)"), t->tabToolTip(i));
                }
            if (auto *c = qobject_cast<QComboBox *>(w))
                for (int i = 0; i < c->count() && i < 50; ++i)
                    check(at, c->itemText(i));
            if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model()) {
                const QAbstractItemModel *m = v->model();
                for (int c = 0; c < m->columnCount(); ++c) {
                    check(at + QStringLiteral(" (header)"),
                          m->headerData(c, Qt::Horizontal).toString());
                    check(at + QStringLiteral(" (header tooltip)"),
                          m->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString());
                }
                // Lists of choices (not the association's records) show their rows too, and a
                // file list the type of each entry.
                const QModelIndex root = v->rootIndex();
                for (int c = 0; c < m->columnCount(root); ++c) {
                    const bool typeColumn =
                        m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Tipo");
                    if (m->columnCount(root) == 1 || typeColumn)
                        for (int r = 0; r < m->rowCount(root) && r < 50; ++r)
                            check(at, m->index(r, c, root).data().toString());
                }
            }
            scanActions(at, w->actions());
        }
        // The context menu of a line and of a text editor, once each.
        if (!m_lineMenu)
            if (auto *e = top->findChild<QLineEdit *>()) {
                std::unique_ptr<QMenu> menu(e->createStandardContextMenu());
                scanActions(where + QStringLiteral(" > QLineEdit context menu"), menu->actions());
                m_lineMenu = true;
            }
        if (!m_textMenu)
            if (auto *e = top->findChild<QTextEdit *>()) {
                std::unique_ptr<QMenu> menu(e->createStandardContextMenu());
                scanActions(where + QStringLiteral(" > QTextEdit context menu"), menu->actions());
                m_textMenu = true;
            }
    }

private:
    bool m_lineMenu = false, m_textMenu = false;
};

// With KV_SCREENSHOTS naming a folder, every window the walk reads is also saved there as a PNG,
// numbered in the order it was seen, so that a developer can look at each screen of the program.
void saveShot(QWidget *w, const QString &where)
{
    static const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    static int count = 0;
    if (folder.isEmpty() || !w->isVisible())
        return;
    QString name = where;
    name.replace(QRegularExpression(QStringLiteral("[^\\w]+")), QStringLiteral("-"));
    w->grab().save(QStringLiteral("%1/%2-%3.png")
                       .arg(folder)
                       .arg(++count, 3, 10, QLatin1Char('0'))
                       .arg(name.left(60)));
}

// Reads and closes every modal dialog and pop-up as soon as it opens.
class ModalCloser
{
public:
    explicit ModalCloser(TextScan &scan) : m_scan(scan)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { closeOpen(); });
        m_timer.start();
    }
    int closed = 0;
    QStringList titles;

    void closeOpen()
    {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            m_scan.scanWidget(popup, QStringLiteral("pop-up"));
            popup->close();
        }
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // A file dialog is read once it lists its folder.
            if (auto *files = qobject_cast<QFileDialog *>(modal);
                files && !listed(files) && ++m_waits < 100)
                return;
            m_waits = 0;
            const QString title = modal->windowTitle();
            titles << title;
            saveShot(modal, title);
            m_scan.scanWidget(modal, title);
            ++closed;
            // The print dialog's printer properties open (and are read) before it closes.
            if (auto *print = qobject_cast<QPrintDialog *>(modal))
                if (auto *properties =
                        print->findChild<QPushButton *>(QStringLiteral("properties"));
                    properties && properties->isEnabled() &&
                    m_propertiesOpened.insert(print).second) {
                    // Read and closed from its own event loop.
                    QTimer::singleShot(50, [this] { closeOpen(); });
                    properties->click();
                }
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            else
                modal->close();
        }
    }

    // True when the file dialog's list shows the entries of its folder.
    static bool listed(const QFileDialog *files)
    {
        for (const QAbstractItemView *v : files->findChildren<QAbstractItemView *>())
            if (v->model() && v->model()->rowCount(v->rootIndex()) > 0)
                return true;
        return false;
    }

private:
    TextScan &m_scan;
    QTimer m_timer;
    int m_waits = 0;
    std::set<QWidget *> m_propertiesOpened;
};

QString demoPath()
{
    return qEnvironmentVariable("KV_BINARY_DIR") +
           QStringLiteral("/app/Comunidad Las Palmeras.kvr");
}

class SpanishTextsTest : public ProgramTest
{
protected:
    TextScan scan;

    void SetUp() override
    {
        static const bool translated = InstallSpanishTranslations();
        ASSERT_TRUE(translated);
        ProgramTest::SetUp();
        AppObject->SetErrorSoundEnabled(false);
    }

    // Every visible window besides the main one is read and closed.
    void scanWindows(const QString &where)
    {
        QApplication::processEvents();
        saveShot(main.get(), where);
        scan.scanWidget(main.get(), where);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible() && !qobject_cast<QMenu *>(w)) {
                saveShot(w, where + QStringLiteral(" - ") + w->windowTitle());
                scan.scanWidget(w, where + QStringLiteral(" > ") + w->windowTitle());
                w->close();
            }
    }
};

TEST_F(SpanishTextsTest, EveryWindowAndDialogOfTheProgramReadsInSpanish)
{
    ASSERT_TRUE(QFile::exists(demoPath())) << qPrintable(demoPath());
    const QString file = path(QStringLiteral("demo.kvr"));
    ASSERT_TRUE(QFile::copy(demoPath(), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ModalCloser closer(scan);
    main->show();
    ASSERT_TRUE(main->OpenDatabase(file));
    // A reservable court with a booking, so that the agenda has a column and an event.
    db().exec("INSERT INTO Material (Nombre, Cantidad, Alquiler, PorHoras, Reservas) "
              "VALUES ('Pista de pádel', 1, 60000, 1, 1)");
    const qint64 court = db().lastInsertId();
    db().exec("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha, Inicio, "
              "Duracion, Comentario) VALUES (?, (SELECT MIN(IdAsociado) FROM Asociados), 0, "
              "date('now'), '10:00:00', '01:30:00', '')",
              {court});
    dm->tblMaterial->requery();

    const kvtest::WalkCount walked = kvtest::walkEveryWindow(
        *main, *dm, tmp.path(), [this](const QString &where) { scanWindows(where); });
    EXPECT_EQ(walked.others, 8);
    EXPECT_GT(walked.commands, 20);
    EXPECT_TRUE(scan.found.isEmpty()) << qPrintable(scan.found.join(u'\n'));
    for (const auto &m : prompts.messages) {
        scan.check(QStringLiteral("mensaje"), m.text);
        scan.check(QStringLiteral("mensaje"), m.detail);
    }
    EXPECT_TRUE(scan.found.isEmpty()) << qPrintable(scan.found.join(u'\n'));
    std::printf("%d commands walked, %d dialogs read: %s\n", walked.commands, closer.closed,
                qPrintable(closer.titles.join(QStringLiteral(", "))));
}

// Qt's own dialogs, menus and calendar read in Spanish once the program's translations are in.
TEST_F(SpanishTextsTest, QtsStandardDialogsAndMenusReadInSpanish)
{
    QColorDialog colour;
    colour.setOption(QColorDialog::DontUseNativeDialog);
    scan.scanWidget(&colour, QStringLiteral("QColorDialog"));
    // A file dialog listing a folder and a file, read once it shows them.
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("Cartas")));
    QFile(path(QStringLiteral("socios.csv"))).open(QIODevice::WriteOnly);
    QFileDialog files(nullptr, QStringLiteral("Abrir"), tmp.path());
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    QTRY_VERIFY_WITH_TIMEOUT(ModalCloser::listed(&files), 30000);
    scan.scanWidget(&files, QStringLiteral("QFileDialog"));
    // The print dialog, its printer properties and the page setup.
    QPrinter printer;
    QPrintDialog print(&printer);
    print.show();
    scan.scanWidget(&print, QStringLiteral("QPrintDialog"));
    {
        ModalCloser closer(scan);
        auto *properties = print.findChild<QPushButton *>(QStringLiteral("properties"));
        ASSERT_NE(properties, nullptr);
        properties->click();
        EXPECT_EQ(closer.closed, 1);
    }
    QPageSetupDialog setup(&printer);
    setup.show();
    scan.scanWidget(&setup, QStringLiteral("QPageSetupDialog"));
    QFontDialog font;
    font.setOption(QFontDialog::DontUseNativeDialog);
    scan.scanWidget(&font, QStringLiteral("QFontDialog"));
    QInputDialog input;
    input.show();
    scan.scanWidget(&input, QStringLiteral("QInputDialog"));
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pregunta"), QStringLiteral("¿Seguro?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Close);
    box.setDetailedText(QStringLiteral("Detalle"));
    scan.scanWidget(&box, QStringLiteral("QMessageBox"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Close | QDialogButtonBox::Apply);
    scan.scanWidget(&buttons, QStringLiteral("QDialogButtonBox"));
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 12, 14));
    calendar.show();
    scan.scanWidget(&calendar, QStringLiteral("QCalendarWidget"));
    QWidget holder;
    new QLineEdit(&holder);
    new QTextEdit(&holder);
    scan.scanWidget(&holder, QStringLiteral("editores"));
    EXPECT_TRUE(scan.found.isEmpty()) << qPrintable(scan.found.join(u'\n'));

    // The search sees an English text wherever it is.
    TextScan probe;
    QWidget english;
    (new QPushButton(QStringLiteral("&Next"), &english))->setToolTip(QStringLiteral("Ir"));
    new QLabel(QStringLiteral("Seleccione"), &english);
    english.addAction(new QAction(QStringLiteral("Borrar"), &english));
    english.actions().first()->setToolTip(QStringLiteral("Delete row"));
    probe.scanWidget(&english, QStringLiteral("prueba"));
    EXPECT_EQ(probe.found.size(), 2) << qPrintable(probe.found.join(u'\n'));

    // Month and day names of the calendar pop-up are Spanish.
    bool december = false;
    for (QToolButton *b : calendar.findChildren<QToolButton *>())
        december = december || b->text().contains(QStringLiteral("diciembre"));
    EXPECT_TRUE(december);
    EXPECT_EQ(QLocale().dayName(1), QStringLiteral("lunes"));
}

} // namespace
