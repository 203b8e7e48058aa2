#pragma once
// The agenda widget: a calendar of events laid out by day, week, month, year or on a
// horizontal time grid, with one column per resource when grouped, a date navigator of three
// months and a resource navigator that pages through the resources.
//
// The widget keeps no data of its own: the program fills store() (resources, then events
// between beginUpdate() and endUpdate()) and writes back what the user changes. The user can:
//   - select a time range with the mouse: selectionStart(), selectionFinish(),
//     selectedResourceId() (0 when the view is not grouped or nothing was picked);
//   - select events (click; Ctrl+click adds or removes): selectedEvents(),
//     eventSelectionChanged();
//   - double-click: doubleClicked() (any click first gives clicked());
//   - open a context menu: the caller's eventMenu() over an event (the event is selected
//     first), emptySpaceMenu() elsewhere (the slot under the mouse is selected first);
//   - move an event in time and across resource columns, and resize it by its start or finish
//     edge. Before a change is kept the change filter is asked (setEventChangeFilter); when it
//     refuses, the event stays where it was. When it is kept the store holds the new event and
//     eventChanged() is emitted: the place for checks against the other events, such as
//     store()->conflictingEvents(*store()->event(key)). Changes the program makes to the store
//     never reach the filter, so it need not be detached while the program fills events.
// It has no editing, creation, recurrence or deletion of its own (no key deletes an event).
//
// Grouping by resource is a setting that every view but the year view follows; in the year
// view isGroupingAvailable() is false and nothing is grouped until another view is shown.
//
// Typical use by a screen:
//   auto *agenda = new AgendaWidget(this);          // day view, grouped, 5 resources a page
//   agenda->setEventMenu(popupEvent);
//   agenda->setEmptySpaceMenu(popupEmpty);
//   agenda->setEventChangeFilter([this](const AgendaEvent &, const AgendaEvent &after) {
//       return saveMovedReservation(after);         // false: the event goes back
//   });
//   agenda->setDisplayTextProvider(...);            // e.g. the material's name when ungrouped
//   ev.labelColor = colorFromBgr(12639424);         // a label colour stored the Windows way
// The resource navigator's hints come from AgendaTexts (applyMaterialTexts() for materials).

#include "platform/agenda/AgendaStore.h"
#include "platform/agenda/AgendaViewLayout.h"

#include <QDate>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QScrollBar;
class QTimer;
class QToolButton;

namespace kv::agenda
{

class AgendaDateNavigator;
enum class AgendaTextId;

class AgendaWidget : public QWidget
{
    Q_OBJECT
public:
    // Asked before a move or resize made with the mouse is kept; false drops the change.
    using ChangeFilter = std::function<bool(const AgendaEvent &before, const AgendaEvent &after)>;

    explicit AgendaWidget(QWidget *parent = nullptr);
    ~AgendaWidget() override;

    AgendaStore *store() const { return m_store; }

    // Views.
    void setView(AgendaViewKind kind);
    AgendaViewKind view() const { return m_view; }
    void setGroupByResource(bool on);
    bool groupByResource() const { return m_groupSetting; }
    bool isGroupingAvailable() const { return m_view != AgendaViewKind::Year; }
    bool isGrouped() const { return m_groupSetting && isGroupingAvailable(); }

    // Days. The day view shows the selected days; the week, month and year views the week,
    // month and year of the first of them; the time grid a week from it.
    void selectDays(const QDate &first, const QDate &last);
    void selectDay(const QDate &day) { selectDays(day, day); }
    QDate firstSelectedDay() const { return m_firstDay; }
    QDate lastSelectedDay() const { return m_lastDay; }
    QDate firstVisibleDay() const;
    QDate lastVisibleDay() const;
    void goToToday();

    // The working day (8:00 to 20:00 unless set); hours outside it are shaded.
    void setWorkTime(const QTime &start, const QTime &finish);
    QTime workStart() const { return m_workStart; }
    QTime workFinish() const { return m_workFinish; }
    // Scrolls the day, week and time-grid views to a time of day.
    void scrollToTime(const QTime &time);

    // Resource pages: resourcesPerPage() resources from firstVisibleResource() (an index in
    // store()->resources()) are shown when grouped.
    void setResourcesPerPage(int count);
    int resourcesPerPage() const { return m_perPage; }
    void setFirstVisibleResource(int index);
    int firstVisibleResource() const { return m_firstResource; }
    QList<AgendaResource> visibleResources() const;

    // The selected time range and its resource. With nothing selected on the visible days the
    // range is the first half hour of the working day of the first selected day, resource 0.
    QDateTime selectionStart() const;
    QDateTime selectionFinish() const;
    qint64 selectedResourceId() const;
    void setTimeSelection(const QDateTime &start, const QDateTime &finish, qint64 resourceId);

    // Selected events, in the order they were selected.
    QList<qint64> selectedEvents() const { return m_selected; }
    void selectEvent(qint64 key, bool addToSelection = false);
    void clearEventSelection();

    // Supplied by the caller; the widget never owns or changes them.
    void setEmptySpaceMenu(QMenu *menu) { m_emptyMenu = menu; }
    void setEventMenu(QMenu *menu) { m_eventMenu = menu; }
    QMenu *emptySpaceMenu() const { return m_emptyMenu; }
    QMenu *eventMenu() const { return m_eventMenu; }
    void setEventChangeFilter(ChangeFilter filter) { m_changeFilter = std::move(filter); }
    // The text shown for an event (its caption when no provider is set).
    void setDisplayTextProvider(DisplayTextFn provider);

    // Geometry, in viewport() coordinates: where the slot holding an instant on a resource is,
    // and where an event is drawn (the first of its boxes); empty when not shown.
    QWidget *viewport() const { return m_viewport; }
    QRect slotRect(const QDateTime &time, qint64 resourceId) const;
    QRect eventRect(qint64 key) const;
    // The resource navigator's button for a text (FirstResource ... ShowFewerResources).
    QToolButton *resourceButton(AgendaTextId id) const;
    AgendaDateNavigator *dateNavigator() const { return m_navigator; }

signals:
    void clicked();
    void doubleClicked();
    void eventSelectionChanged();
    void timeSelectionChanged();
    void eventChanged(qint64 key);
    void viewChanged(AgendaViewKind kind);
    void visibleDaysChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class DragMode { None, Pending, Move, ResizeStart, ResizeFinish, SelectTime };

    AgendaViewLayout *layoutFor(AgendaViewKind kind) const;
    AgendaViewLayout *current() const { return layoutFor(m_view); }
    void relayout();
    void layoutPass();
    void syncNavigators();
    void refreshTexts();
    void onStoreChanged();
    void pageResources(int firstIndex, int perPage);
    void setSelectionSlot(std::optional<AgendaSlot> slot);
    void setSelectedKeys(const QList<qint64> &keys);
    AgendaViewContext makeContext() const;
    QList<QDate> dayList() const;

    // Mouse handling of the viewport (AgendaInteraction.cpp).
    void mousePress(QMouseEvent *e);
    void mouseMove(QMouseEvent *e);
    void mouseRelease(QMouseEvent *e);
    void mouseDoubleClick(QMouseEvent *e);
    void contextMenu(QPoint pos, QPoint globalPos);
    void paintViewport();
    void updateDrag(QPointF pos);
    void finishDrag();
    void cancelDrag();
    void autoScrollStep();

    AgendaStore *m_store = nullptr;
    QWidget *m_viewport = nullptr;
    QScrollBar *m_vbar = nullptr;
    QScrollBar *m_hbar = nullptr;
    QWidget *m_resourceBar = nullptr;
    std::map<int, QToolButton *> m_resourceButtons;
    AgendaDateNavigator *m_navigator = nullptr;
    std::unique_ptr<AgendaViewLayout> m_layouts[5];
    std::map<int, int> m_scroll; // per view kind, once shown
    // Until the user scrolls a view, it is kept at a time of day (the start of the working day
    // unless scrollToTime() chose another), whatever its size: a view laid out before it gets
    // its final size still opens there.
    std::set<int> m_userScrolled;
    std::map<int, QTime> m_scrollTime;
    bool m_inRelayout = false;
    QTimer *m_autoScroll = nullptr; // scrolls while a drag holds the mouse at an edge
    int m_autoScrollDir = 0;
    QPointF m_lastDragPos;

    AgendaViewKind m_view = AgendaViewKind::Day;
    bool m_groupSetting = true;
    QDate m_firstDay, m_lastDay;
    QTime m_workStart{8, 0};
    QTime m_workFinish{20, 0};
    int m_perPage = 5;
    int m_firstResource = 0;

    std::optional<AgendaSlot> m_timeSel;
    QList<qint64> m_selected;
    QPointer<QMenu> m_emptyMenu;
    QPointer<QMenu> m_eventMenu;
    ChangeFilter m_changeFilter;
    DisplayTextFn m_displayText;

    struct Drag {
        DragMode mode = DragMode::None;
        QPointF pressPos;
        AgendaSlot pressSlot;
        bool hasPressSlot = false;
        AgendaEvent original;
        std::optional<AgendaEvent> ghost;
        AgendaViewLayout::Edge edge = AgendaViewLayout::Edge::None;
    } m_drag;
};

} // namespace kv::agenda
