// The agenda widget driven with the mouse on the offscreen platform: selecting time ranges
// and events, moving and resizing events with the change filter, menus and views.
#include "platform/agenda/AgendaWidget.h"
#include "platform/agenda/AgendaDateNavigator.h"
#include "platform/agenda/AgendaTexts.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kv::agenda;

// Readable failures.
void PrintTo(const QDateTime &dt, std::ostream *os)
{
    *os << dt.toString(Qt::ISODate).toStdString();
}

namespace
{

// The fixture's events are placed from this day, and the widget is opened on it.
const QDate kMonday(2026, 12, 14);

// Each test gets a widget of fixed size that holds seven resources and three events. It is shown
// and waited on until exposed, so that slot and event rectangles have real geometry.
class AgendaWidgetTest : public ::testing::Test
{
protected:
    AgendaWidget w;

    void SetUp() override
    {
        // The geometry the tests expect depends on this size, including the page of five resources
        // checked further down.
        w.resize(1300, 900);
        AgendaStore *s = w.store();
        // Loading inside one update keeps the widget from reacting to each posted event
        // separately.
        s->beginUpdate();
        s->setResources({{11, "Pista de pádel"},
                         {12, "Sala de reuniones"},
                         {13, "Proyector"},
                         {14, "Mesa de ping-pong"},
                         {15, "Barbacoa"},
                         {16, "Piscina"},
                         {17, "Frontón"}});
        s->postEvent(event(1, 11, QTime(10, 0), 60));
        s->postEvent(event(2, 12, QTime(12, 0), 90));
        // This event falls on the Wednesday, so only the week view among the fixture's tests shows
        // it beside the Monday ones.
        s->postEvent(event(3, 11, QTime(16, 0), 60, kMonday.addDays(2)));
        s->endUpdate();
        w.selectDay(kMonday);
        w.show();
        // An assertion in SetUp ends the test at once if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    static AgendaEvent event(qint64 key, qint64 resource, QTime start, qint64 minutes,
                             QDate day = kMonday)
    {
        AgendaEvent ev;
        ev.key = key;
        ev.resourceId = resource;
        ev.caption = QStringLiteral("Socio %1").arg(key);
        ev.start = QDateTime(day, start);
        ev.durationSecs = minutes * 60;
        return ev;
    }

    // The centre of the slot for that time and resource. An empty rectangle, such as one for a
    // time scrolled out of the widget or a resource off the page, is reported with the time and
    // resource that were asked for.
    QPoint slot(QTime t, qint64 resource, QDate day = kMonday) const
    {
        const QRect r = w.slotRect(QDateTime(day, t), resource);
        EXPECT_FALSE(r.isEmpty()) << t.toString().toStdString() << " " << resource;
        return r.center();
    }

    // Presses, moves twice and releases on the viewport, where the widget takes its mouse input.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        QWidget *vp = w.viewport();
        QTest::mousePress(vp, Qt::LeftButton, mods, from);
        // Two steps, as a hand does: past the drag distance, then to the end.
        QTest::mouseMove(vp, from + (to - from) / 2 + QPoint(0, 8));
        QTest::mouseMove(vp, to);
        QTest::mouseRelease(vp, Qt::LeftButton, mods, to);
    }

    void click(QPoint at, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(w.viewport(), Qt::LeftButton, mods, at);
    }
};

} // namespace

// One range selection: the slots pressed and released, and the range and finish-day offset the
// widget is expected to select.
struct RangeCase {
    const char *name;
    AgendaViewKind view;
    qint64 resource;
    QTime from, to;      // slots pressed and released
    QTime start, finish; // the selected range
    int finishDays = 0;  // days from the start day to the finish
};

void PrintTo(const RangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class AgendaRangeSelection : public AgendaWidgetTest,
                             public ::testing::WithParamInterface<RangeCase>
{
};

// Drags over the empty slots of one resource and checks the range and resource selected. Slots are
// half an hour long, and the finish is the end of the released slot: a drag from 10:00 to 11:00
// selects 10:00 to 11:30.
TEST_P(AgendaRangeSelection, DragOverEmptySlotsSelectsTheRangeOnThatResource)
{
    const RangeCase &c = GetParam();
    w.setView(c.view);
    QSignalSpy changed(&w, &AgendaWidget::timeSelectionChanged);
    drag(slot(c.from, c.resource), slot(c.to, c.resource));
    EXPECT_EQ(w.selectionStart(), QDateTime(kMonday, c.start));
    EXPECT_EQ(w.selectionFinish(), QDateTime(kMonday.addDays(c.finishDays), c.finish));
    EXPECT_EQ(w.selectedResourceId(), c.resource);
    // At least one signal is required, since the range may also be reported while the mouse moves.
    EXPECT_GE(changed.count(), 1);
    // Selecting a time range leaves no event selected.
    EXPECT_TRUE(w.selectedEvents().isEmpty());
}

// In the month case, pressing and releasing on Monday selects from Monday 00:00 to Tuesday 00:00,
// which is why finishDays is 1.
INSTANTIATE_TEST_SUITE_P(
    Views, AgendaRangeSelection,
    ::testing::Values(RangeCase{"Day", AgendaViewKind::Day, 13, QTime(10, 0), QTime(11, 0),
                                QTime(10, 0), QTime(11, 30)},
                      // Dragged upwards: the same range.
                      RangeCase{"DayUpwards", AgendaViewKind::Day, 13, QTime(11, 0), QTime(10, 0),
                                QTime(10, 0), QTime(11, 30)},
                      RangeCase{"Week", AgendaViewKind::Week, 12, QTime(10, 0), QTime(11, 0),
                                QTime(10, 0), QTime(11, 30)},
                      RangeCase{"TimeGrid", AgendaViewKind::TimeGrid, 14, QTime(10, 0),
                                QTime(11, 0), QTime(10, 0), QTime(11, 30)},
                      // The month view selects whole days.
                      RangeCase{"Month", AgendaViewKind::Month, 15, QTime(10, 0), QTime(10, 0),
                                QTime(0, 0), QTime(0, 0), 1}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// With grouping off, slots are asked for with resource 0, and the selection carries no resource
// either.
TEST_F(AgendaWidgetTest, WithoutGroupingTheRangeHasNoResource)
{
    w.setGroupByResource(false);
    drag(slot(QTime(14, 0), 0), slot(QTime(15, 0), 0));
    EXPECT_EQ(w.selectionStart(), QDateTime(kMonday, QTime(14, 0)));
    EXPECT_EQ(w.selectionFinish(), QDateTime(kMonday, QTime(15, 30)));
    EXPECT_EQ(w.selectedResourceId(), 0);
}

TEST_F(AgendaWidgetTest, DraggingPastTheTopScrollsTheDayUp)
{
    QWidget *vp = w.viewport();
    // Midnight must start above the viewport, or there would be nothing to scroll.
    ASSERT_LT(w.slotRect(QDateTime(kMonday, QTime(0, 0)), 12).top(), 0);
    const QPoint from = slot(QTime(10, 0), 12);
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    // A first move upwards gets the drag going before the pointer reaches the headers.
    QTest::mouseMove(vp, QPoint(from.x(), from.y() - 40));
    QTest::mouseMove(vp, QPoint(from.x(), 1)); // over the column headers
    // QTRY keeps processing events while it waits. This lets the widget go on scrolling while the
    // button is held over the headers, until the range reaches midnight.
    QTRY_COMPARE_WITH_TIMEOUT(w.selectionStart(), QDateTime(kMonday, QTime(0, 0)), 10000);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(from.x(), 1));
    // The finish is the end of the 10:00 slot where the drag began.
    EXPECT_EQ(w.selectionFinish(), QDateTime(kMonday, QTime(10, 30)));
    EXPECT_EQ(w.selectedResourceId(), 12);
    // Midnight, out of sight at first, is now on screen.
    EXPECT_GT(w.slotRect(QDateTime(kMonday, QTime(0, 0)), 12).top(), 0);
}

// A plain click selects just the event clicked, a Ctrl-click toggles an event in or out of the
// selection, and a click on an empty slot clears it. Each of the five clicks changes the selection
// and emits clicked.
TEST_F(AgendaWidgetTest, ClickAndCtrlClickSelectEvents)
{
    w.setView(AgendaViewKind::Week);
    QSignalSpy changed(&w, &AgendaWidget::eventSelectionChanged);
    QSignalSpy clicks(&w, &AgendaWidget::clicked);
    click(w.eventRect(1).center());
    EXPECT_EQ(w.selectedEvents(), (QList<qint64>{1}));
    click(w.eventRect(3).center(), Qt::ControlModifier);
    EXPECT_EQ(w.selectedEvents(), (QList<qint64>{1, 3}));
    click(w.eventRect(1).center(), Qt::ControlModifier);
    EXPECT_EQ(w.selectedEvents(), (QList<qint64>{3}));
    click(w.eventRect(2).center());
    EXPECT_EQ(w.selectedEvents(), (QList<qint64>{2}));
    // Resource 12 is free at 19:00 on Monday, since its event runs from 12:00 to 13:30.
    click(slot(QTime(19, 0), 12));
    EXPECT_TRUE(w.selectedEvents().isEmpty());
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(clicks.count(), 5);

    // An event removed by the program leaves the selection.
    w.selectEvent(1);
    // The second argument adds event 2 to the selection instead of replacing it.
    w.selectEvent(2, true);
    changed.clear();
    // Removing from the store, not through the widget, still drops the event from the selection
    // with a single signal.
    w.store()->removeEvent(1);
    EXPECT_EQ(w.selectedEvents(), (QList<qint64>{2}));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AgendaWidgetTest, DraggingAnEventToAnotherColumnChangesItsResource)
{
    std::vector<std::pair<AgendaEvent, AgendaEvent>> asked;
    // The filter sees each move as a before/after pair, and returning true lets it stand.
    w.setEventChangeFilter([&](const AgendaEvent &before, const AgendaEvent &after) {
        asked.emplace_back(before, after);
        return true;
    });
    QSignalSpy changed(&w, &AgendaWidget::eventChanged);
    // Grab the event in its second half hour and drop it an hour later in another column.
    drag(slot(QTime(10, 30), 11), slot(QTime(11, 30), 14));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first.resourceId, 11);
    EXPECT_EQ(asked[0].second.resourceId, 14);
    const AgendaEvent now = *w.store()->event(1);
    EXPECT_EQ(now.resourceId, 14);
    EXPECT_EQ(now.start, QDateTime(kMonday, QTime(11, 0)));
    // A move keeps the length, one hour, and the caption.
    EXPECT_EQ(now.durationSecs, 3600);
    EXPECT_EQ(now.caption, "Socio 1");
    ASSERT_EQ(changed.count(), 1);
    // The first argument of eventChanged is the key of the changed event.
    EXPECT_EQ(changed.at(0).at(0).toLongLong(), 1);
    EXPECT_EQ(w.eventRect(1).top(), w.slotRect(QDateTime(kMonday, QTime(11, 0)), 14).top());
}

TEST_F(AgendaWidgetTest, ARefusedMovePutsTheEventBack)
{
    // A filter that refuses every change.
    w.setEventChangeFilter([](const AgendaEvent &, const AgendaEvent &) { return false; });
    QSignalSpy changed(&w, &AgendaWidget::eventChanged);
    const QRect before = w.eventRect(1);
    const AgendaEvent stored = *w.store()->event(1);
    drag(slot(QTime(10, 0), 11), slot(QTime(14, 0), 13));
    // After the refused drop, the store, the event's rectangle and the signal count are as they
    // were before the drag.
    EXPECT_EQ(*w.store()->event(1), stored);
    EXPECT_EQ(w.eventRect(1), before);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AgendaWidgetTest, ResizingByEitherEdgeChangesTheDuration)
{
    QSignalSpy changed(&w, &AgendaWidget::eventChanged);
    // The finish edge, dragged down to the 12:00-12:30 slot.
    QRect r = w.eventRect(1);
    // Grabbing one pixel inside the bottom edge resizes the event instead of moving it. The finish
    // becomes the end of the 12:00 slot, 12:30, so the length is 10:00 to 12:30, 150 minutes.
    drag(QPoint(r.center().x(), r.bottom() - 1), slot(QTime(12, 0), 11));
    EXPECT_EQ(w.store()->event(1)->start, QDateTime(kMonday, QTime(10, 0)));
    EXPECT_EQ(w.store()->event(1)->durationSecs, 150 * 60);
    // The start edge, dragged up to 9:00: the finish stays.
    r = w.eventRect(1);
    // One pixel inside the top edge grabs the start, and the start moves to 9:00 while the finish
    // stays at 12:30.
    drag(QPoint(r.center().x(), r.top() + 1), slot(QTime(9, 0), 11));
    EXPECT_EQ(w.store()->event(1)->start, QDateTime(kMonday, QTime(9, 0)));
    EXPECT_EQ(w.store()->event(1)->finish(), QDateTime(kMonday, QTime(12, 30)));
    // On the horizontal time grid the edges are left and right.
    w.setView(AgendaViewKind::TimeGrid);
    r = w.eventRect(1);
    // The right edge dropped on the 13:00 slot puts the finish at 13:30.
    drag(QPoint(r.right() - 1, r.center().y()), slot(QTime(13, 0), 11));
    EXPECT_EQ(w.store()->event(1)->finish(), QDateTime(kMonday, QTime(13, 30)));
    // Three accepted resizes give three signals. No filter is set here, and each change is
    // applied.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(AgendaWidgetTest, MovingInTheMonthViewShiftsWholeDaysAndKeepsLongSpans)
{
    // Starts Saturday at 18:00 and lasts 40 h, ending Monday at 10:00.
    AgendaEvent weekend = event(9, 12, QTime(18, 0), 40 * 60, kMonday.addDays(-2)); // 40 h
    w.store()->postEvent(weekend);
    w.setView(AgendaViewKind::Month);
    // The span's box on Saturday, dropped on Tuesday: it moves three days, time kept.
    drag(w.eventRect(9).center(), slot(QTime(12, 0), 12, kMonday.addDays(1)));
    const AgendaEvent now = *w.store()->event(9);
    EXPECT_EQ(now.start, QDateTime(kMonday.addDays(1), QTime(18, 0)));
    EXPECT_EQ(now.durationSecs, 40 * 3600);
}

TEST_F(AgendaWidgetTest, DoubleClickAndMenusOfTheCaller)
{
    QMenu empty, onEvent;
    empty.addAction(QStringLiteral("&Nueva reserva"));
    onEvent.addAction(QStringLiteral("&Modificar"));
    w.setEmptySpaceMenu(&empty);
    w.setEventMenu(&onEvent);
    QSignalSpy doubles(&w, &AgendaWidget::doubleClicked);

    // A double-click on an event also selects it.
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, w.eventRect(2).center());
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_EQ(w.selectedEvents(), (QList<qint64>{2}));

    // A right click on an event selects it and opens the event menu, not the one for empty space.
    QTest::mouseClick(w.viewport(), Qt::RightButton, {}, w.eventRect(1).center());
    EXPECT_EQ(w.selectedEvents(), (QList<qint64>{1}));
    EXPECT_TRUE(onEvent.isVisible());
    EXPECT_FALSE(empty.isVisible());
    // The menus are closed by hand so each check starts with none open.
    onEvent.hide();

    // Right click on an empty slot selects that slot unless it lies in the selected range.
    w.setTimeSelection(QDateTime(kMonday, QTime(15, 0)), QDateTime(kMonday, QTime(17, 0)), 13);
    // 16:00 on resource 13 lies inside the selected range, so the range is kept and the
    // empty-space menu opens.
    QTest::mouseClick(w.viewport(), Qt::RightButton, {}, slot(QTime(16, 0), 13));
    EXPECT_TRUE(w.selectedEvents().isEmpty());
    EXPECT_EQ(w.selectionStart(), QDateTime(kMonday, QTime(15, 0)));
    EXPECT_TRUE(empty.isVisible());
    empty.hide();
    // 18:00 on resource 15 is outside the range, so the selection moves to that slot and resource.
    QTest::mouseClick(w.viewport(), Qt::RightButton, {}, slot(QTime(18, 0), 15));
    EXPECT_EQ(w.selectionStart(), QDateTime(kMonday, QTime(18, 0)));
    EXPECT_EQ(w.selectedResourceId(), 15);
    empty.hide();
}

// The year view turns grouping off without changing the setting: groupByResource stays true, and
// grouping and the resource buttons come back in the month view.
TEST_F(AgendaWidgetTest, YearViewHasNoGroupingUntilAnotherViewIsShown)
{
    QToolButton *next = w.resourceButton(AgendaTextId::NextResource);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(w.isGrouped());
    EXPECT_TRUE(next->isVisible());
    w.setView(AgendaViewKind::Year);
    EXPECT_FALSE(w.isGroupingAvailable());
    EXPECT_FALSE(w.isGrouped());
    EXPECT_TRUE(w.groupByResource());
    EXPECT_FALSE(next->isVisible());
    // The year view shows the whole calendar year of the selected day.
    EXPECT_EQ(w.firstVisibleDay(), QDate(2026, 1, 1));
    EXPECT_EQ(w.lastVisibleDay(), QDate(2026, 12, 31));
    // A day of the year view selects the whole day, with no resource.
    click(slot(QTime(0, 0), 0, QDate(2026, 3, 5)));
    EXPECT_EQ(w.selectionStart(), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_EQ(w.selectionFinish(), QDateTime(QDate(2026, 3, 6), QTime(0, 0)));
    EXPECT_EQ(w.selectedResourceId(), 0);
    w.setView(AgendaViewKind::Month);
    EXPECT_TRUE(w.isGroupingAvailable());
    EXPECT_TRUE(w.isGrouped());
    EXPECT_TRUE(next->isVisible());
}

TEST_F(AgendaWidgetTest, ResourceNavigatorPagesThroughTheResources)
{
    // The ids of the resources on the current page, in order.
    auto ids = [&] {
        QList<qint64> out;
        for (const AgendaResource &r : w.visibleResources())
            out.append(r.id);
        return out;
    };
    // Seven resources, five to a page at the fixture's size.
    EXPECT_EQ(w.resourcesPerPage(), 5);
    EXPECT_EQ(ids(), (QList<qint64>{11, 12, 13, 14, 15}));
    EXPECT_FALSE(w.resourceButton(AgendaTextId::PreviousResource)->isEnabled());
    // A page forward from 11–15 stops at the last full page, 13–17, instead of going past the last
    // resource.
    w.resourceButton(AgendaTextId::NextPage)->click();
    EXPECT_EQ(ids(), (QList<qint64>{13, 14, 15, 16, 17}));
    EXPECT_FALSE(w.resourceButton(AgendaTextId::NextResource)->isEnabled());
    // The resource buttons shift by one: back from 13–17 gives 12–16.
    w.resourceButton(AgendaTextId::PreviousResource)->click();
    EXPECT_EQ(ids(), (QList<qint64>{12, 13, 14, 15, 16}));
    // Showing fewer drops the last one on the page and keeps where the page starts: 12–15.
    w.resourceButton(AgendaTextId::ShowFewerResources)->click();
    EXPECT_EQ(ids(), (QList<qint64>{12, 13, 14, 15}));
    w.resourceButton(AgendaTextId::FirstResource)->click();
    EXPECT_EQ(ids(), (QList<qint64>{11, 12, 13, 14}));
    // Events of resources off the page are not shown.
    EXPECT_TRUE(w.eventRect(1).isValid());
    w.resourceButton(AgendaTextId::LastResource)->click();
    EXPECT_EQ(ids(), (QList<qint64>{14, 15, 16, 17}));
    // Event 1 belongs to resource 11, which is now off the page, so its rectangle is invalid.
    EXPECT_FALSE(w.eventRect(1).isValid());
}

TEST_F(AgendaWidgetTest, ResourceNavigatorShowsTheMaterialTexts)
{
    QToolButton *next = w.resourceButton(AgendaTextId::NextResource);
    AgendaTexts::applyStartupTexts();
    // The window is hidden and shown again after each change of texts, and the tooltips checked
    // below are read after that.
    w.hide();
    w.show();
    EXPECT_EQ(next->toolTip(), "Siguiente recurso");
    AgendaTexts::applyMaterialTexts();
    w.hide();
    w.show();
    EXPECT_EQ(next->toolTip(), "Siguiente material");
    EXPECT_EQ(w.resourceButton(AgendaTextId::ShowMoreResources)->toolTip(), "Mostrar más material");
    // Puts the startup texts back for later tests.
    AgendaTexts::applyStartupTexts();
}

TEST_F(AgendaWidgetTest, DateNavigatorChoosesTheDaysShown)
{
    QSignalSpy days(&w, &AgendaWidget::visibleDaysChanged);
    AgendaDateNavigator *nav = w.dateNavigator();
    const QDate target(2026, 12, 23);
    // A single day clicked in the navigator becomes the first selected and first visible day, with
    // one visibleDaysChanged signal.
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->dayRect(target).center());
    EXPECT_EQ(w.firstSelectedDay(), target);
    EXPECT_EQ(w.firstVisibleDay(), target);
    EXPECT_EQ(days.count(), 1);
    w.setView(AgendaViewKind::Week);
    // The week view shows Monday 21 to Sunday 27, the week that holds the 23rd.
    EXPECT_EQ(w.firstVisibleDay(), QDate(2026, 12, 21));
    EXPECT_EQ(w.lastVisibleDay(), QDate(2026, 12, 27));
    // Several days dragged in the navigator show side by side in the day view.
    w.setView(AgendaViewKind::Day);
    // Dragging from the 15th to the 17th in the navigator selects three days.
    QTest::mousePress(nav, Qt::LeftButton, {}, nav->dayRect(QDate(2026, 12, 15)).center());
    QTest::mouseMove(nav, nav->dayRect(QDate(2026, 12, 17)).center());
    QTest::mouseRelease(nav, Qt::LeftButton, {}, nav->dayRect(QDate(2026, 12, 17)).center());
    EXPECT_EQ(w.firstVisibleDay(), QDate(2026, 12, 15));
    EXPECT_EQ(w.lastVisibleDay(), QDate(2026, 12, 17));
}

// The day view opens scrolled so that 08:00 is the top slot. This holds for any height, for a
// widget grown after it was first laid out, and it stops once the user has scrolled.
TEST(AgendaWidgetScroll, DayViewOpensAtTheStartOfTheWorkingDayWhateverItsHeight)
{
    // The 08:00 slot is at the top of the time area: exactly sixteen slots are scrolled away.
    auto opensAtEight = [](AgendaWidget &a) {
        QScrollBar *bar = nullptr;
        // The last vertical scroll bar among the widget's children is taken as the time area's.
        for (QScrollBar *b : a.findChildren<QScrollBar *>())
            if (b->orientation() == Qt::Vertical)
                bar = b;
        const QRect midnight = a.slotRect(QDateTime(kMonday, QTime(0, 0)), 0);
        const QRect eight = a.slotRect(QDateTime(kMonday, QTime(8, 0)), 0);
        EXPECT_EQ(bar->value(), eight.top() - midnight.top());
        // Eight hours at half an hour a slot is sixteen slots.
        return bar->value() == 16 * eight.height();
    };
    for (int height : {500, 900, 1400}) {
        AgendaWidget a;
        a.setGroupByResource(false);
        a.selectDay(kMonday);
        a.resize(1000, height);
        a.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
        // Each height is tried on a new widget, laid out once at that size.
        EXPECT_TRUE(opensAtEight(a)) << height;
    }
    // Laid out small, then grown to its place on the screen, as the program's screen is.
    AgendaWidget a;
    a.setGroupByResource(false);
    a.selectDay(kMonday);
    a.resize(1000, 300);
    a.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
    a.resize(1000, 1400);
    QApplication::processEvents();
    EXPECT_TRUE(opensAtEight(a));
    // Once the user scrolls, the view stays where he left it.
    a.resize(1000, 600);
    QApplication::processEvents();
    QScrollBar *bar = nullptr;
    for (QScrollBar *b : a.findChildren<QScrollBar *>())
        if (b->orientation() == Qt::Vertical)
            bar = b;
    bar->setValue(0);
    a.resize(1000, 700);
    QApplication::processEvents();
    // A later resize leaves the scroll position where it was put.
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(AgendaWidgetTest, DateNavigatorHighlightsTheDaysTheTimelineShows)
{
    AgendaDateNavigator *nav = w.dateNavigator();
    const QDate sunday(2026, 12, 13);
    // The timeline starts on the selected day, here a Sunday, and not on the first day of its
    // week, and it shows seven days.
    w.selectDay(sunday);
    w.setView(AgendaViewKind::TimeGrid);
    EXPECT_EQ(w.firstVisibleDay(), sunday);
    EXPECT_EQ(w.lastVisibleDay(), QDate(2026, 12, 19));
    EXPECT_EQ(nav->selectionFirst(), sunday);
    EXPECT_EQ(nav->selectionLast(), QDate(2026, 12, 19));
    // A day chosen in the navigator starts the timeline, and the week from it is highlighted.
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->dayRect(QDate(2026, 12, 23)).center());
    EXPECT_EQ(w.firstVisibleDay(), QDate(2026, 12, 23));
    EXPECT_EQ(nav->selectionFirst(), QDate(2026, 12, 23));
    EXPECT_EQ(nav->selectionLast(), QDate(2026, 12, 29));
    EXPECT_EQ(w.lastVisibleDay(), QDate(2026, 12, 29));
}

TEST_F(AgendaWidgetTest, AViewFillsTheRoomTheOtherViewsScrollBarLeaves)
{
    // The day view scrolls down and the timeline sideways: each view, shown after the other,
    // is laid out for the room the other's scroll bar leaves, so that it ends at the edges.
    auto lastResourceEdge = [this](QTime t) {
        // One pixel past the bottom-right corner of resource 15's slot. Resource 15 is the last
        // one on the first page.
        return w.slotRect(QDateTime(kMonday, t), 15).bottomRight() + QPoint(1, 1);
    };
    // The day view's viewport, narrowed only by its vertical scroll bar.
    const QSize room = w.viewport()->size();
    ASSERT_EQ(lastResourceEdge(QTime(10, 0)).x(), room.width());
    w.setView(AgendaViewKind::TimeGrid);
    // The timeline scrolls sideways, so its last resource must reach the bottom of a viewport
    // sized for its own bar.
    EXPECT_EQ(lastResourceEdge(QTime(10, 0)).y(), w.viewport()->height());
    EXPECT_NE(w.viewport()->size(), room);
    w.setView(AgendaViewKind::Day);
    EXPECT_EQ(lastResourceEdge(QTime(10, 0)).x(), w.viewport()->width());
    // Back in the day view, the viewport is the same size as at the start, and the last resource
    // again reaches its right edge.
    EXPECT_EQ(w.viewport()->size(), room);
}
