// What the main window keeps between runs and shows of its state: its placement, the title after
// a refused open, the navigation pane's width.
#include "ProgramFixture.h"

#include "platform/widgets/NavPane.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QToolButton>

namespace
{

// With KV_SHOTS set to a folder, a picture of the whole screen is left there.
void snapScreen(const QString &name)
{
    const QString dir = qEnvironmentVariable("KV_SHOTS");
    // An unset or empty KV_SHOTS leaves before any wait or grab, so an ordinary run takes no
    // picture.
    if (dir.isEmpty())
        return;
    // mkpath also makes every missing parent folder; the save below would fail into a folder that
    // is not there.
    QDir().mkpath(dir);
    // Processes pending events for 50 ms first, so the picture shows the window as last changed.
    QTest::qWait(50);
    // Window id 0 grabs the whole primary screen, not only this program's window.
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name +
                                                         QStringLiteral(".png"));
}

class MainWindowState : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Removing the whole "Forms" group drops any saved placement, so each test starts under
        // the first-run rule.
        settings().remove(QStringLiteral("Forms"));
        AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
        // Read once per test; every placement below is built inside this rectangle and checked
        // against it.
        area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    // The same company and product as the program's own settings, so keys written or removed here
    // are the ones the window reads when it is built.
    QSettings settings() const
    {
        return QSettings(AppObject->cfgMain().Company, AppObject->cfgMain().Product);
    }
    void start()
    {
        main->show();
        // Size and placement are only compared once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    // The user closes the window and starts the program again.
    void restart()
    {
        // The close must succeed, or the next window would read no placement saved by this one.
        ASSERT_TRUE(main->close());
        // Replacing main destroys the closed window; the new one reads the placement at
        // construction and is wired to the same data module and template as before.
        main = std::make_unique<TfrmMain>();
        main->SetDatamodule(dm.get());
        main->TemplateFile = templatePath();
        start();
    }
    // The first-run rule: the window takes the screen's work area (its frame, where the
    // platform draws one, from the area's corner).
    void expectFillsWorkArea(const char *what)
    {
        // The size must match exactly; for the corner, either the client area or the frame may sit
        // on the area's corner, depending on whether the platform draws a frame.
        EXPECT_EQ(main->size(), area.size()) << what;
        EXPECT_TRUE(main->geometry().topLeft() == area.topLeft() ||
                    main->frameGeometry().topLeft() == area.topLeft())
            << what;
        EXPECT_FALSE(main->isMaximized()) << what;
    }
    QRect area;
};

TEST_F(MainWindowState, ThePlacementSavedAtCloseIsTheOneOfTheNextStart)
{
    start();
    expectFillsWorkArea("first run");

    // A placement inside the screen's work area (one larger than it comes back fitted to it).
    const QRect placed(area.left() + 70, area.top() + 90, std::min(900, area.width() - 70),
                       std::min(640, area.height() - 90));
    // Work area 1920×1040 at (0,0): placed is (70,90) with size 900×640; on an 800×600 area the
    // std::min calls make it 730×510, still inside.
    main->setGeometry(placed);
    snapScreen(QStringLiteral("colocada-al-cerrar"));
    restart();
    EXPECT_EQ(main->geometry(), placed);
    EXPECT_FALSE(main->isMaximized());
    snapScreen(QStringLiteral("colocada-al-volver"));

    // Maximized at close: maximized again, over the normal placement it had.
    const QRect normal(area.left() + 60, area.top() + 40, std::min(820, area.width() - 60),
                       std::min(600, area.height() - 40));
    main->setGeometry(normal);
    // Maximizing after setGeometry keeps normal as the placement to come back to; the check at the
    // end expects exactly it.
    main->showMaximized();
    // Waiting zero ms still processes pending events, so the maximized state has landed before it
    // is asserted and before the close saves it.
    QTest::qWait(0);
    ASSERT_TRUE(main->isMaximized());
    restart();
    EXPECT_TRUE(main->isMaximized());
    snapScreen(QStringLiteral("maximizada-al-volver"));
    main->showNormal();
    QTest::qWait(0);
    EXPECT_EQ(main->geometry(), normal);
}

TEST_F(MainWindowState, APlacementOutsideEveryScreenFallsBackToTheFirstRunRule)
{
    struct Case {
        const char *what;
        int left, top;
        bool maximized;
    };
    // The first two cases are off every screen by left or by top; the third shows that a maximized
    // flag does not save a placement that is off every screen.
    const Case cases[] = {{"left of every screen", -6000, 20, false},
                          {"below every screen", 20, 9000, false},
                          {"maximized but placed off every screen", -6000, -6000, true}};
    for (const Case &c : cases) {
        QSettings s = settings();
        s.setValue(QStringLiteral("Forms/frmMainLeft"), c.left);
        s.setValue(QStringLiteral("Forms/frmMainTop"), c.top);
        s.setValue(QStringLiteral("Forms/frmMainWidth"), 800);
        s.setValue(QStringLiteral("Forms/frmMainHeight"), 600);
        s.setValue(QStringLiteral("Forms/frmMainMaximized"), c.maximized);
        // Written out before the new window is built, since that window reads the settings when it
        // is constructed.
        s.sync();
        main = std::make_unique<TfrmMain>();
        main->SetDatamodule(dm.get());
        start();
        expectFillsWorkArea(c.what);
        // Hidden before the next case replaces main with a window built from the next values.
        main->hide();
    }
}

TEST_F(MainWindowState, ARefusedOpenLeavesTheTitleOfNoAssociation)
{
    struct Case {
        const char *what;
        QByteArray content;
    };
    // Three ways to fail: a file of zero bytes, a file that opens with the SQLite header and then
    // has only filler, and plain text repeated.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"damaged", QByteArray("SQLite format 3\0", 16) + QByteArray(3000, '\x5a')},
        {"not a database", QByteArray("Acta de la asamblea\n").repeated(80)},
    };
    const QString good = newFile(QStringLiteral("Peña La Unión.kvr"));
    for (const Case &c : cases) {
        // Each case first opens a good file, so the refusal has to clear its title and close
        // action, not merely leave them as they were.
        ASSERT_TRUE(main->OpenDatabase(good));
        EXPECT_EQ(main->windowTitle(), QStringLiteral("Peña La Unión - VRQ Kovaria 2010"));
        const QString bad = path(QStringLiteral("Otra asociación.kvr"));
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_FALSE(main->OpenDatabase(bad)) << c.what;
        EXPECT_FALSE(dm->Connected()) << c.what;
        EXPECT_EQ(main->windowTitle(), QStringLiteral("VRQ Kovaria 2010")) << c.what;
        EXPECT_FALSE(main->actClose->isEnabled()) << c.what;
    }
}

TEST_F(MainWindowState, TheNavigationPaneShowsEveryCaptionWholeAtItsFirstWidth)
{
    QSettings s = settings();
    // Every splitter key is removed, whatever its group, so the pane takes the width it has at
    // first run.
    for (const QString &k : s.allKeys())
        if (k.contains(QStringLiteral("MainSplitter")))
            s.remove(k);
    s.sync();
    main->resize(1000, 700);
    start();
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    // Every group is expanded so that all of its caption buttons are visible and checked.
    for (kv::NavGroup *g : main->dxNavBar->groups())
        g->setExpanded(true);
    QTest::qWait(0);
    snapScreen(QStringLiteral("panel-de-navegacion"));
    // A caption cut with "…" offers the whole caption as its hint once painted.
    main->dxNavBar->grab();
    // Counts the buttons checked; at least six must be seen, so a pane with no visible caption
    // buttons cannot pass.
    int seen = 0;
    for (QToolButton *b : main->dxNavBar->findChildren<QToolButton *>()) {
        if (!b->isVisibleTo(main->dxNavBar) || b->text().isEmpty())
            continue;
        ++seen;
        // A tooltip that equals the text counts as a cut caption.
        EXPECT_NE(b->toolTip(), b->text()) << "cut: " << qPrintable(b->text());
    }
    EXPECT_GT(seen, 5);
    // The first width is at least 150 pixels.
    EXPECT_GE(main->NavPaneWidth(), 150);
}

} // namespace
