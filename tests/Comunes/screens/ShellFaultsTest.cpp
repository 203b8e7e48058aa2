// The shell's small services: the status-bar progress, a screen manager without a screen class,
// and the silent aborts the crash handler lets pass.
#include "Comunes/ExceptionHnd.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/Misc.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyMainFrm.h"
#include "platform/data/DataError.h"

#include <QMainWindow>
#include <QProgressBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace
{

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
    AppObject->EndProgress();
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(w.StatusText(), QString());
    EXPECT_GT(bar.maximum(), bar.minimum());
}

TEST(ScreenManager, AManagerWithoutAScreenClassLeavesTheWindowPainting)
{
    QMainWindow window;
    QWidget panel, back;
    QToolBar taskBar;
    TMyFrameMgrList mgrs(&panel, &taskBar, &back, &window);
    QAction button(QStringLiteral("&Vacía"));
    mgrs.RegisterFrame(&button, FrameFactory());
    mgrs.ShowFrame(0);
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(mgrs.Stack().isEmpty());
}

TEST(CrashHandler, SilentAbortsOfTheShellAndOfTheDataLayerPassQuietly)
{
    EXPECT_TRUE(IsSilentAbort(std::make_exception_ptr(EAbort())));
    EXPECT_TRUE(IsSilentAbort(std::make_exception_ptr(kv::data::SilentAbort())));
    EXPECT_FALSE(IsSilentAbort(std::make_exception_ptr(kv::data::DataError("x"))));
    bool handled = true;
    EXPECT_NO_THROW(
        handled = TExceptionHnd::Guard(nullptr, []() -> bool { throw kv::data::SilentAbort(); }));
    EXPECT_FALSE(handled);
}
