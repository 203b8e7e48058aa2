/*
 * Builds the agenda widget's screen and holds all its state: one layout object per view kind, the
 * viewport they paint on, two scroll bars, a resource page bar and a date navigator. Every change
 * of view, days, resource page, grouping or store contents follows the same steps: end any drag,
 * update the state, call syncNavigators() to match the buttons and navigator, then call
 * relayout(). relayout() builds a fresh AgendaViewContext with makeContext() and runs layoutPass()
 * on the current view. Each view kind keeps its own scroll offset, which stays pinned to a time of
 * day until the user scrolls it. The viewport's paint, resize, mouse, wheel, tooltip and Escape
 * events all pass through eventFilter().
 */
#include "platform/agenda/AgendaWidget.h"

#include "platform/agenda/AgendaDateNavigator.h"
#include "platform/agenda/AgendaMonthView.h"
#include "platform/agenda/AgendaTexts.h"
#include "platform/agenda/AgendaTimeGridView.h"
#include "platform/agenda/AgendaTimelineView.h"
#include "platform/agenda/AgendaYearView.h"
#include "platform/core/SpanishFormat.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace kv::agenda
{

namespace
{
// selectDays() caps a selection at this many days: choosing the 1st to the 20th gives daysTo = 19
// ≥ 14, so the last day becomes the 1st + 13, the 14th.
constexpr int kMaxDayViewDays = 14;

struct NavButton {
    AgendaTextId id;
    const char *glyph;
};
// Each entry pairs a navigator text id with its button glyph; the constructor adds the buttons in
// this order, left to right after a stretch.
constexpr NavButton kNavButtons[] = {
    {AgendaTextId::FirstResource, "|\u25C0"},   {AgendaTextId::PreviousPage, "\u25C0\u25C0"},
    {AgendaTextId::PreviousResource, "\u25C0"}, {AgendaTextId::NextResource, "\u25B6"},
    {AgendaTextId::NextPage, "\u25B6\u25B6"},   {AgendaTextId::LastResource, "\u25B6|"},
    {AgendaTextId::ShowMoreResources, "+"},     {AgendaTextId::ShowFewerResources, "\u2212"},
};
} // namespace

AgendaWidget::AgendaWidget(QWidget *parent) : QWidget(parent), m_store(new AgendaStore(this))
{
    // Day and Week use the same class but separate instances, so each keeps its own context and
    // boxes; the array is indexed by the enum's value.
    m_layouts[int(AgendaViewKind::Day)] = std::make_unique<AgendaTimeGridView>();
    m_layouts[int(AgendaViewKind::Week)] = std::make_unique<AgendaTimeGridView>();
    m_layouts[int(AgendaViewKind::Month)] = std::make_unique<AgendaMonthView>();
    m_layouts[int(AgendaViewKind::Year)] = std::make_unique<AgendaYearView>();
    m_layouts[int(AgendaViewKind::TimeGrid)] = std::make_unique<AgendaTimelineView>();
    // Both ends start on today, so the first day view shows a single day.
    m_firstDay = m_lastDay = QDate::currentDate();

    m_viewport = new QWidget(this);
    m_viewport->setMouseTracking(true);
    m_viewport->setAttribute(Qt::WA_OpaquePaintEvent);
    m_viewport->setFocusPolicy(Qt::StrongFocus);
    m_viewport->setContextMenuPolicy(Qt::PreventContextMenu);
    m_viewport->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Sends the viewport's events to eventFilter() first; painting and mouse input are handled
    // only there.
    m_viewport->installEventFilter(this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);

    m_resourceBar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(m_resourceBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(1);
    // The stretch comes before the buttons, so they sit at the right end of the bar.
    barLayout->addStretch();
    for (const NavButton &nb : kNavButtons) {
        auto *b = new QToolButton(m_resourceBar);
        b->setText(QString::fromUtf8(nb.glyph));
        b->setAutoRaise(true);
        barLayout->addWidget(b);
        m_resourceButtons[int(nb.id)] = b;
        const AgendaTextId id = nb.id;
        connect(b, &QToolButton::clicked, this, [this, id] {
            // The count is read at click time, so LastResource follows the store's current
            // resources; pageResources() clamps out-of-range targets, e.g. PreviousPage at index 2
            // with 5 a page asks for -3 and gets 0.
            const int count = int(m_store->resources().size());
            switch (id) {
            case AgendaTextId::FirstResource:
                pageResources(0, m_perPage);
                break;
            case AgendaTextId::PreviousPage:
                pageResources(m_firstResource - m_perPage, m_perPage);
                break;
            case AgendaTextId::PreviousResource:
                pageResources(m_firstResource - 1, m_perPage);
                break;
            case AgendaTextId::NextResource:
                pageResources(m_firstResource + 1, m_perPage);
                break;
            case AgendaTextId::NextPage:
                pageResources(m_firstResource + m_perPage, m_perPage);
                break;
            case AgendaTextId::LastResource:
                // With 12 resources and 5 a page this asks for index 7, which shows resources 7 to
                // 11.
                pageResources(count - m_perPage, m_perPage);
                break;
            case AgendaTextId::ShowMoreResources:
                pageResources(m_firstResource, m_perPage + 1);
                break;
            case AgendaTextId::ShowFewerResources:
                pageResources(m_firstResource, m_perPage - 1);
                break;
            default:
                break;
            }
        });
    }

    // The viewport sits at the top left, with the vertical bar to its right and the horizontal bar
    // below it; the resource bar spans both columns underneath.
    auto *area = new QGridLayout;
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    area->addWidget(m_viewport, 0, 0);
    area->addWidget(m_vbar, 0, 1);
    area->addWidget(m_hbar, 1, 0);
    area->addWidget(m_resourceBar, 2, 0, 1, 2);

    m_navigator = new AgendaDateNavigator(this);
    auto *today = new QPushButton(QStringLiteral("Hoy"), this);
    auto *side = new QVBoxLayout;
    side->setContentsMargins(4, 0, 0, 0);
    side->addWidget(m_navigator);
    side->addWidget(today);
    side->addStretch();

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addLayout(area, 1);
    main->addLayout(side);

    m_autoScroll = new QTimer(this);
    // While running, the timer fires every 40 ms, about 25 auto-scroll steps a second.
    m_autoScroll->setInterval(40);
    connect(m_autoScroll, &QTimer::timeout, this, &AgendaWidget::autoScrollStep);

    connect(m_store, &AgendaStore::changed, this, &AgendaWidget::onStoreChanged);
    // layoutPass() also sets the bar's value, and m_inRelayout keeps that from counting as a user
    // scroll or starting a nested relayout; a bar whose orientation the view does not scroll is
    // ignored.
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int v) {
        if (current()->scrollOrientation() == Qt::Vertical && !m_inRelayout) {
            m_scroll[int(m_view)] = v;
            m_userScrolled.insert(int(m_view));
            relayout();
        }
    });
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int v) {
        if (current()->scrollOrientation() == Qt::Horizontal && !m_inRelayout) {
            m_scroll[int(m_view)] = v;
            m_userScrolled.insert(int(m_view));
            relayout();
        }
    });
    connect(m_navigator, &AgendaDateNavigator::daysSelected, this,
            [this](const QDate &first, const QDate &last) { selectDays(first, last); });
    connect(today, &QPushButton::clicked, this, &AgendaWidget::goToToday);
    // A day counts as busy when any event overlaps its 86400 wall-clock seconds from midnight.
    m_navigator->setBusyDayTest([this](const QDate &d) {
        const qint64 s = wallSeconds(d);
        return !m_store->eventsBetweenWall(s, s + 86400).empty();
    });

    // These calls come last because syncNavigators() and relayout() use the buttons, bars and
    // viewport created above.
    refreshTexts();
    syncNavigators();
    relayout();
}

AgendaWidget::~AgendaWidget() = default;

AgendaViewLayout *AgendaWidget::layoutFor(AgendaViewKind kind) const
{
    return m_layouts[int(kind)].get();
}

void AgendaWidget::refreshTexts()
{
    // Tooltips come from AgendaTexts and are read again on each show, so text changes made while
    // the widget is hidden take effect.
    for (const auto &[id, button] : m_resourceButtons)
        button->setToolTip(AgendaTexts::text(AgendaTextId(id)));
}

void AgendaWidget::showEvent(QShowEvent *event)
{
    refreshTexts();
    QWidget::showEvent(event);
}

void AgendaWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The context carries the font and palette, so a change to either needs a fresh layout.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        relayout();
}

QToolButton *AgendaWidget::resourceButton(AgendaTextId id) const
{
    const auto it = m_resourceButtons.find(int(id));
    // Returns nullptr for any id that has no button in kNavButtons.
    return it == m_resourceButtons.end() ? nullptr : it->second;
}

// --- views and days -------------------------------------------------------------------------

void AgendaWidget::setView(AgendaViewKind kind)
{
    // Choosing the current view again does nothing and emits no signals.
    if (kind == m_view)
        return;
    // Any drag ends before the view changes, so no drag carries over from one view to the next.
    cancelDrag();
    m_view = kind;
    syncNavigators();
    relayout();
    emit viewChanged(kind);
    emit visibleDaysChanged();
}

void AgendaWidget::setGroupByResource(bool on)
{
    if (on == m_groupSetting)
        return;
    cancelDrag();
    m_groupSetting = on;
    syncNavigators();
    relayout();
}

QList<QDate> AgendaWidget::dayList() const
{
    QList<QDate> days;
    switch (m_view) {
    case AgendaViewKind::Day:
        for (QDate d = m_firstDay; d <= m_lastDay; d = d.addDays(1))
            days.append(d);
        break;
    case AgendaViewKind::Week: {
        // dayOfWeek() runs from 1 (Monday) to 7, so a Thursday (4) goes back 3 days to its Monday.
        const QDate monday = m_firstDay.addDays(1 - m_firstDay.dayOfWeek());
        for (int i = 0; i < 7; ++i)
            days.append(monday.addDays(i));
        break;
    }
    default:
        // Month, year and time-grid views get only the first day; they work out their range from
        // it.
        days.append(m_firstDay);
        break;
    }
    return days;
}

void AgendaWidget::selectDays(const QDate &first, const QDate &last)
{
    if (!first.isValid())
        return;
    QDate a = first;
    QDate b = last.isValid() ? last : first;
    if (b < a)
        std::swap(a, b);
    if (a.daysTo(b) >= kMaxDayViewDays)
        b = a.addDays(kMaxDayViewDays - 1);
    // Even when nothing changes, the navigator is reset, so a longer range it offered that was
    // clamped back to the current days shows as the days actually kept.
    if (a == m_firstDay && b == m_lastDay) {
        syncNavigators();
        return;
    }
    cancelDrag();
    m_firstDay = a;
    m_lastDay = b;
    syncNavigators();
    relayout();
    // A selection on days no longer shown is dropped.
    if (m_timeSel) {
        // These read the current layout after relayout(), so in the week view the range is the
        // whole week shown, not only the selected days.
        const qint64 from = wallSeconds(firstVisibleDay());
        const qint64 to = wallSeconds(lastVisibleDay()) + 86400;
        if (!spansOverlap(m_timeSel->start, m_timeSel->finish, from, to))
            setSelectionSlot(std::nullopt);
    }
    emit visibleDaysChanged();
}

QDate AgendaWidget::firstVisibleDay() const
{
    return current()->firstDay();
}

QDate AgendaWidget::lastVisibleDay() const
{
    return current()->lastDay();
}

void AgendaWidget::goToToday()
{
    selectDay(QDate::currentDate());
}

void AgendaWidget::setWorkTime(const QTime &start, const QTime &finish)
{
    // Invalid times fall back to the same 8:00 and 20:00 defaults the context uses.
    m_workStart = start.isValid() ? start : QTime(8, 0);
    m_workFinish = finish.isValid() ? finish : QTime(20, 0);
    relayout();
}

void AgendaWidget::scrollToTime(const QTime &time)
{
    // Pins all three time views to the time and clears their user-scrolled mark, so each one
    // scrolls there the next time it is laid out, even if it is not shown now.
    for (AgendaViewKind k : {AgendaViewKind::Day, AgendaViewKind::Week, AgendaViewKind::TimeGrid}) {
        m_scrollTime[int(k)] = time;
        m_userScrolled.erase(int(k));
    }
    relayout();
}

// --- resources ------------------------------------------------------------------------------

QList<AgendaResource> AgendaWidget::visibleResources() const
{
    // mid() returns fewer than m_perPage resources when the page runs past the end of the list.
    return m_store->resources().mid(m_firstResource, m_perPage);
}

void AgendaWidget::setResourcesPerPage(int count)
{
    pageResources(m_firstResource, count);
}

void AgendaWidget::setFirstVisibleResource(int index)
{
    pageResources(index, m_perPage);
}

void AgendaWidget::pageResources(int firstIndex, int perPage)
{
    const int count = int(m_store->resources().size());
    // perPage is at least 1 and, when resources exist, at most their count; firstIndex is kept so
    // the page stays full. With 3 resources, asking for 5 a page from index 2 gives 3 a page from
    // index 0.
    perPage = std::max(1, perPage);
    if (count > 0)
        perPage = std::min(perPage, std::max(count, 1));
    firstIndex = std::clamp(firstIndex, 0, std::max(0, count - perPage));
    if (firstIndex == m_firstResource && perPage == m_perPage)
        return;
    cancelDrag();
    m_firstResource = firstIndex;
    m_perPage = perPage;
    syncNavigators();
    relayout();
}

void AgendaWidget::syncNavigators()
{
    const int count = int(m_store->resources().size());
    // The bar is shown or hidden only when its state differs from the grouping setting.
    if (m_resourceBar->isVisibleTo(this) != isGrouped()) {
        m_resourceBar->setVisible(isGrouped());
        // Apply the new geometry now, so that what the view reports matches the screen.
        if (layout())
            layout()->activate();
    }
    auto enable = [this](AgendaTextId id, bool on) {
        if (QToolButton *b = resourceButton(id))
            b->setEnabled(on);
    };
    const bool back = m_firstResource > 0;
    // With index 7, 5 a page and 12 resources, 12 < 12 is false, so the forward buttons are
    // disabled on the last page.
    const bool forward = m_firstResource + m_perPage < count;
    enable(AgendaTextId::FirstResource, back);
    enable(AgendaTextId::PreviousPage, back);
    enable(AgendaTextId::PreviousResource, back);
    enable(AgendaTextId::NextResource, forward);
    enable(AgendaTextId::NextPage, forward);
    enable(AgendaTextId::LastResource, forward);
    enable(AgendaTextId::ShowMoreResources, m_perPage < count);
    enable(AgendaTextId::ShowFewerResources, m_perPage > 1);

    const bool showsRange = m_view == AgendaViewKind::Day || m_view == AgendaViewKind::Week ||
                            m_view == AgendaViewKind::TimeGrid;
    // These views work out their own range from the days in the context; setting a fresh context
    // lets firstDay() and lastDay() report it before the next relayout.
    if (showsRange) {
        // Lay out once so that the first and last visible days are known.
        AgendaViewLayout *l = current();
        l->setContext(makeContext());
        m_navigator->setSelection(l->firstDay(), l->lastDay());
    } else {
        m_navigator->setSelection(m_firstDay, m_firstDay);
    }
}

void AgendaWidget::onStoreChanged()
{
    // Resources may have come or gone.
    const int count = int(m_store->resources().size());
    // After resources are removed the first index is clamped; with 4 resources and 5 a page,
    // max(0, -1) gives index 0. The page size itself is left as it is.
    m_firstResource = std::clamp(m_firstResource, 0, std::max(0, count - m_perPage));
    // A drag of an event that is no longer in the store is cancelled; a time-selection drag has no
    // event to lose.
    if (m_drag.mode != DragMode::None && m_drag.mode != DragMode::SelectTime &&
        !m_store->contains(m_drag.original.key))
        cancelDrag();
    // Keeps the selected keys still in the store, in their original order; setSelectedKeys() runs
    // only when something was dropped, so the signal fires once.
    QList<qint64> kept;
    for (qint64 key : m_selected)
        if (m_store->contains(key))
            kept.append(key);
    syncNavigators();
    relayout();
    // Redraws the navigator, whose busy-day marks depend on the store's events.
    m_navigator->update();
    if (kept != m_selected)
        setSelectedKeys(kept);
}

// --- selection ------------------------------------------------------------------------------

QDateTime AgendaWidget::selectionStart() const
{
    if (m_timeSel)
        return fromWallSeconds(m_timeSel->start);
    // With no selection, the range is the first selected day at the start of work, lasting
    // kSlotSecs.
    return QDateTime(m_firstDay, m_workStart);
}

QDateTime AgendaWidget::selectionFinish() const
{
    if (m_timeSel)
        return fromWallSeconds(m_timeSel->finish);
    return QDateTime(m_firstDay, m_workStart).addSecs(AgendaTimeGridView::kSlotSecs);
}

qint64 AgendaWidget::selectedResourceId() const
{
    return m_timeSel ? m_timeSel->resourceId : 0;
}

void AgendaWidget::setTimeSelection(const QDateTime &start, const QDateTime &finish,
                                    qint64 resourceId)
{
    if (!start.isValid() || !finish.isValid()) {
        setSelectionSlot(std::nullopt);
        return;
    }
    qint64 s = wallSeconds(start);
    qint64 f = wallSeconds(finish);
    // A reversed range is swapped, so start is never after finish.
    if (f < s)
        std::swap(s, f);
    setSelectionSlot(AgendaSlot{s, f, resourceId});
}

void AgendaWidget::setSelectionSlot(std::optional<AgendaSlot> slot)
{
    // Compares the optional slots, including the resource; an unchanged slot emits no signal.
    if (slot == m_timeSel)
        return;
    m_timeSel = slot;
    m_viewport->update();
    emit timeSelectionChanged();
}

void AgendaWidget::setSelectedKeys(const QList<qint64> &keys)
{
    if (keys == m_selected)
        return;
    m_selected = keys;
    m_viewport->update();
    emit eventSelectionChanged();
}

void AgendaWidget::selectEvent(qint64 key, bool addToSelection)
{
    if (!m_store->contains(key))
        return;
    // Without addToSelection the selection is replaced; a key already selected is not added twice.
    QList<qint64> keys = addToSelection ? m_selected : QList<qint64>{};
    if (!keys.contains(key))
        keys.append(key);
    setSelectedKeys(keys);
}

void AgendaWidget::clearEventSelection()
{
    setSelectedKeys({});
}

void AgendaWidget::setDisplayTextProvider(DisplayTextFn provider)
{
    m_displayText = std::move(provider);
    relayout();
}

// --- layout ---------------------------------------------------------------------------------

AgendaViewContext AgendaWidget::makeContext() const
{
    // Columns are filled only when grouped; a view never laid out gets scroll 0. ghost points into
    // m_drag, so the layout needs a new context whenever the drag's ghost changes.
    AgendaViewContext ctx;
    ctx.store = m_store;
    ctx.days = dayList();
    ctx.anchor = m_firstDay;
    ctx.grouped = isGrouped();
    if (ctx.grouped)
        ctx.columns = visibleResources();
    ctx.workStart = m_workStart;
    ctx.workEnd = m_workFinish;
    ctx.today = QDate::currentDate();
    ctx.font = m_viewport->font();
    ctx.palette = m_viewport->palette();
    ctx.size = m_viewport->size();
    const auto it = m_scroll.find(int(m_view));
    ctx.scroll = it == m_scroll.end() ? 0 : it->second;
    ctx.displayText = m_displayText;
    ctx.ghost = m_drag.ghost ? &*m_drag.ghost : nullptr;
    return ctx;
}

void AgendaWidget::relayout()
{
    // Setting scroll bar values and resizing during a pass can call relayout() again; the flag
    // turns those calls into no-ops.
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    // Showing or hiding a scroll bar resizes the viewport at once, while the resize cannot
    // lay the view out again: a second pass lays it out for the viewport's new size.
    for (int pass = 0; pass < 2; ++pass) {
        layoutPass();
        // If the viewport was resized during the pass because a bar was shown or hidden, the size
        // in the context no longer matches, so a second pass runs.
        if (current()->context().size == m_viewport->size())
            break;
    }
    m_inRelayout = false;
    // Repaints once, after the final pass.
    m_viewport->update();
}

void AgendaWidget::layoutPass()
{
    AgendaViewLayout *l = current();
    l->setContext(makeContext());
    l->layout();
    // Until the user scrolls this view, its offset is set from the pinned time, or from the start
    // of work if no time is pinned. The view is laid out again only when that offset differs from
    // the stored one.
    if (!m_userScrolled.contains(int(m_view))) {
        const auto pinned = m_scrollTime.find(int(m_view));
        const int wanted =
            l->scrollFor(pinned == m_scrollTime.end() ? m_workStart : pinned->second);
        const auto it = m_scroll.find(int(m_view));
        if (it == m_scroll.end() || it->second != wanted) {
            m_scroll[int(m_view)] = wanted;
            l->setContext(makeContext());
            l->layout();
        }
    }
    const int length = l->contentLength();
    const int visible = l->visibleLength();
    // A view that fits reports length 0, which makes the maximum 0; otherwise it is the part of
    // the content that cannot be seen, e.g. 1200 − 500 = 700.
    const int maximum = std::max(0, length - visible);
    int &scroll = m_scroll[int(m_view)];
    // An offset left out of range by a resize or a new day range is clamped, and the view is laid
    // out with it.
    if (scroll > maximum || scroll < 0) {
        scroll = std::clamp(scroll, 0, maximum);
        l->setContext(makeContext());
        l->layout();
    }
    QScrollBar *bar = l->scrollOrientation() == Qt::Vertical ? m_vbar : m_hbar;
    QScrollBar *other = bar == m_vbar ? m_hbar : m_vbar;
    // Only the bar for the view's scroll orientation can be shown, and only when the view has
    // content to scroll.
    other->setVisible(false);
    bar->setVisible(length > 0);
    bar->setRange(0, maximum);
    bar->setPageStep(std::max(1, visible));
    // The single step follows the font height; the wheel handling scrolls in multiples of it.
    bar->setSingleStep(std::max(1, fontMetrics().height()));
    // This setValue triggers valueChanged, which the m_inRelayout guard ignores.
    bar->setValue(scroll);
}

QRect AgendaWidget::slotRect(const QDateTime &time, qint64 resourceId) const
{
    // An invalid QRect means the view does not show that instant.
    const auto r = current()->slotRect(wallSeconds(time), resourceId);
    return r ? r->toRect() : QRect();
}

QRect AgendaWidget::eventRect(qint64 key) const
{
    // Returns the first box for the key; an event split over several days has several boxes.
    for (const auto &box : current()->boxes())
        if (box.key == key)
            return box.rect.toRect();
    return {};
}

bool AgendaWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_viewport)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // The event is consumed here, so the viewport's own paint handler never runs.
        paintViewport();
        return true;
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        // Returning false lets the viewport go on to handle the event itself.
        relayout();
        return false;
    case QEvent::MouseButtonPress:
        mousePress(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        mouseMove(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease:
        mouseRelease(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonDblClick:
        mouseDoubleClick(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::Wheel: {
        auto *we = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = current()->scrollOrientation() == Qt::Vertical ? m_vbar : m_hbar;
        if (bar->isVisible()) {
            // One wheel notch is 120: a notch with a font height of 16 moves 3 × 16 = 48 pixels.
            // Integer division makes any delta under 120 move nothing. A positive delta moves back
            // toward the start.
            const int delta =
                we->angleDelta().y() != 0 ? we->angleDelta().y() : we->angleDelta().x();
            bar->setValue(bar->value() - delta / 120 * 3 * bar->singleStep());
        }
        return true;
    }
    case QEvent::ToolTip: {
        // The whole text of the event under the mouse, which a narrow box may cut.
        auto *he = static_cast<QHelpEvent *>(event);
        const auto *box = current()->boxAt(he->pos());
        const AgendaEvent *ev = box ? m_store->findEvent(box->key) : nullptr;
        if (!ev) {
            QToolTip::hideText();
            return true;
        }
        const qint64 s = wallSeconds(ev->start);
        const QString span = AgendaPaint::spanText(s, s + ev->durationSecs);
        QString text = (m_displayText ? m_displayText(*ev) : ev->caption) + QLatin1Char('\n');
        // spanText() writes dates only for spans that cross days, so a '/' marks those; a span
        // within one day gets its date prepended.
        if (!span.contains(QLatin1Char('/'))) // a span within one day: say which
            text += kv::formatDate(ev->start.date()) + QLatin1Char(' ');
        text += span;
        if (!ev->message.isEmpty())
            text += QLatin1Char('\n') + ev->message;
        // Passing the box's rect keeps the tooltip open while the mouse stays inside that box.
        QToolTip::showText(he->globalPos(), text, m_viewport, box->rect.toRect());
        return true;
    }
    case QEvent::KeyPress:
        // Escape is consumed only while a drag is active; otherwise it goes on to the viewport.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
            m_drag.mode != DragMode::None) {
            cancelDrag();
            return true;
        }
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace kv::agenda
