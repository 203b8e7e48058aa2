// The shell's small services: the status-bar progress, a screen manager without a screen class,
// the silent aborts the crash handler lets pass, the framework's options on a first run and the
// keys the main window looks at.
#include "Comunes/Config.h"
#include "Comunes/ExceptionHnd.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/Misc.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameError.h"
#include "Comunes/MyMainFrm.h"
#include "Comunes/Options.h"
#include "platform/data/DataError.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace
{

// A main window whose RegisterFrames adds no screens, so each test gets the window's status bar,
// progress bar, options and key handling without building any screen.
class EmptyMain : public TfrmMyMain
{
public:
    void RegisterFrames() override {}
};

} // namespace

TEST(StatusBarProgress, FollowsBeginStepAndEnd)
{
    EmptyMain w;
    QProgressBar &bar = *w.ProgressBar;
    // A begin with a maximum of 3 sets the bar's range. In the loop, StepProgress(0) moves the bar
    // on by one, so the value reads 1, 2, 3. A non-zero argument then sets the position directly,
    // giving 2.
    AppObject->BeginProgress(QStringLiteral("Generando cartas..."), 3);
    EXPECT_EQ(bar.maximum(), 3);
    for (int i = 1; i <= 3; ++i) {
        AppObject->StepProgress(0); // a step of one
        EXPECT_EQ(bar.value(), i);
    }
    AppObject->StepProgress(2); // a position
    EXPECT_EQ(bar.value(), 2);
    // A second begin without maximum only changes the text: never a busy bar.
    AppObject->BeginProgress(QStringLiteral("Abriendo tabla..."), 0);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Abriendo tabla..."));
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_EQ(bar.value(), 2);
    // Ending the progress puts the value back to 0 and clears the status text, as the next checks
    // show.
    AppObject->EndProgress();
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(w.StatusText(), QString());
    // A QProgressBar whose minimum equals its maximum draws a busy indicator, so the range must
    // stay open after the end.
    EXPECT_GT(bar.maximum(), bar.minimum());
}

TEST(ScreenManager, AManagerWithoutAScreenClassLeavesTheWindowPainting)
{
    QMainWindow window;
    QWidget panel, back;
    QToolBar taskBar;
    // The manager gets the panel that holds screens, the task bar for their buttons, the back
    // widget and the window it paints in.
    TMyFrameMgrList mgrs(&panel, &taskBar, &back, &window);
    QAction button(QStringLiteral("&Vacía"));
    // A default FrameFactory gives the manager no screen class to create.
    mgrs.RegisterFrame(&button, FrameFactory());
    // Showing that entry must leave the window's updates on and push nothing onto the screen
    // stack.
    mgrs.ShowFrame(0);
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(mgrs.Stack().isEmpty());
}

TEST(CrashHandler, SilentAbortsOfTheShellAndOfTheDataLayerPassQuietly)
{
    // Both the shell's EAbort and the data layer's SilentAbort count as silent. A DataError is an
    // ordinary failure.
    EXPECT_TRUE(IsSilentAbort(std::make_exception_ptr(EAbort())));
    EXPECT_TRUE(IsSilentAbort(std::make_exception_ptr(kv::data::SilentAbort())));
    EXPECT_FALSE(IsSilentAbort(std::make_exception_ptr(kv::data::DataError("x"))));
    // Starting from true shows that Guard really returned false and did not just leave the value
    // alone.
    bool handled = true;
    EXPECT_NO_THROW(
        handled = TExceptionHnd::Guard(nullptr, []() -> bool { throw kv::data::SilentAbort(); }));
    EXPECT_FALSE(handled);
}

TEST(MainWindowOptions, AFirstRunStoresTheBooleanOptionAndNoneOfTheByteSizedOnes)
{
    // The options belong to the application-wide object, so they are saved here and put back at
    // the end for the other tests.
    const TOptions before = AppObject->Options();
    AppObject->Options() = TOptions();
    const TConfig &cfg = AppObject->cfgMain();
    // The settings store uses the configuration's company and product names. Removing the three
    // keys makes the window see a first run.
    QSettings store(cfg.Company, cfg.Product);
    for (const char *key : {"ItmRec-int", "TableActionsPos-int", "DimMainForm-bol"})
        store.remove(QLatin1String(key));
    {
        // The window lives only in this block. By the time the block closes, its options have been
        // saved to the store.
        EmptyMain w;
        w.DefineOptions();
        // The byte-sized options take their defaults of 8 and 0 in memory, yet the later checks
        // show they never reach the store.
        EXPECT_EQ(AppObject->Options().Value("ItmRec"), ByteOption(8));
        EXPECT_EQ(AppObject->Options().Value("TableActionsPos"), ByteOption(0));
    } // the window saves the options as it goes
    // sync makes this QSettings read what the window wrote through its own instance.
    store.sync();
    EXPECT_TRUE(store.contains("DimMainForm-bol"));
    EXPECT_FALSE(store.contains("ItmRec-int"));
    EXPECT_FALSE(store.contains("TableActionsPos-int"));
    AppObject->Options() = before;
}

TEST(MainWindowKeys, TheKeypadDecimalKeyTypesTheDecimalSeparatorOfTheLocale)
{
    // QLocale::setDefault is process-wide, so the starting locale is kept and restored at the end.
    const QLocale before;
    struct Case {
        QLocale locale;
        QString typed;
    } cases[] = {{QLocale(QLocale::Spanish, QLocale::Spain), "12,5"},
                 {QLocale(QLocale::English, QLocale::UnitedStates), "12.5"}};
    // The keypad translation belongs to the main window, so one must exist while the keys are
    // typed.
    EmptyMain w;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        QLineEdit text;
        QDoubleSpinBox number; // takes the locale it is created in
        number.setDecimals(2);
        number.setMaximum(1000);
        // clear empties the spin box so the typed digits are the whole value.
        number.clear();
        for (QWidget *edit : {static_cast<QWidget *>(&text), static_cast<QWidget *>(&number)}) {
            QTest::keyClicks(edit, "12");
            // A period with KeypadModifier is the keypad's decimal key. The window must turn it
            // into the locale's separator: "12,5" for Spain and "12.5" for the United States.
            QTest::keyClick(edit, Qt::Key_Period, Qt::KeypadModifier);
            QTest::keyClicks(edit, "5");
        }
        EXPECT_EQ(text.text(), c.typed);
        // The spin box parses 12.5 in both locales only if the separator it received matches its
        // own locale.
        EXPECT_DOUBLE_EQ(number.value(), 12.5);
    }
    QLocale::setDefault(before);
}

TEST(MainWindowKeys, AStaleErrorHidesWhenAKeyIsReleasedButNotForTabOrShift)
{
    EmptyMain w;
    QLineEdit edit;
    // The sound is switched off so the error does not beep during the run. It is switched back on
    // at the end.
    AppObject->SetErrorSoundEnabled(false);
    AppObject->ShowError(QStringLiteral("Falta el nombre"));
    TMyFrameError *banner = AppObject->ErrorFrame();
    ASSERT_NE(banner, nullptr);
    QTest::qWait(1100); // the message is now more than a second old
    // Releasing Tab or Shift must leave the stale banner showing, even though it is more than a
    // second old.
    QTest::keyRelease(&edit, Qt::Key_Tab);
    QTest::keyRelease(&edit, Qt::Key_Shift);
    EXPECT_FALSE(banner->isHidden());
    // Releasing an ordinary key hides it.
    QTest::keyRelease(&edit, Qt::Key_A);
    EXPECT_TRUE(banner->isHidden());
    AppObject->SetErrorSoundEnabled(true);
}
