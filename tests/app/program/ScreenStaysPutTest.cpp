// The screen does not move under the pointer: the error banner shows and hides in a strip of its
// own, so a click aimed just before it shows (or goes) lands where it was aimed.
#include "ProgramFixture.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyFrameError.h"
#include "Comunes/MyFrameTable.h"
#include "platform/widgets/DataGrid.h"

#include <QTableView>
#include <QTest>

namespace
{

TEST_F(ProgramTest, TheErrorBannerShowingOrHidingMovesNothingBelowIt)
{
    ASSERT_TRUE(showDemo());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    AppObject->SetErrorSoundEnabled(false);
    for (QAction *item : main->ScreenItems)
        if (item->text() == QStringLiteral("&Asociados"))
            item->trigger();
    auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
    ASSERT_NE(list, nullptr);
    QTableView *view = list->DBGrid->view();
    QApplication::processEvents();
    ASSERT_GT(view->model()->rowCount(), 5);
    const QPoint screenAt = list->mapTo(main.get(), QPoint(0, 0));

    // The user aims at the fourth row; a refusal shows the banner just before the click.
    const QPoint aimed =
        view->viewport()->mapTo(main.get(), view->visualRect(view->model()->index(3, 1)).center());
    AppObject->ShowError(QStringLiteral("El nombre no puede quedar vacío"));
    QApplication::processEvents();
    ASSERT_TRUE(AppObject->ErrorFrame()->isVisible());
    EXPECT_EQ(list->mapTo(main.get(), QPoint(0, 0)), screenAt);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->viewport()->mapFrom(main.get(), aimed));
    EXPECT_EQ(view->currentIndex().row(), 3);

    // And when it goes.
    AppObject->ErrorFrame()->HideError();
    QApplication::processEvents();
    EXPECT_EQ(list->mapTo(main.get(), QPoint(0, 0)), screenAt);
    AppObject->SetErrorSoundEnabled(true);
}

} // namespace
