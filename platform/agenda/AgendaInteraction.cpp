// Mouse handling and painting of the agenda's viewport: selecting time ranges and events,
// moving and resizing events, context menus.
#include "platform/agenda/AgendaWidget.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace kv::agenda
{

void AgendaWidget::paintViewport()
{
    // Hands the current view's layout the selected event keys and the time selection, and the
    // layout does the drawing.
    QPainter p(m_viewport);
    p.setRenderHint(QPainter::Antialiasing, false);
    AgendaPaintState state;
    for (qint64 key : m_selected)
        state.selectedEvents.insert(key);
    state.timeSelection = m_timeSel;
    current()->paint(p, state);
}

void AgendaWidget::mousePress(QMouseEvent *e)
{
    m_viewport->setFocus(Qt::MouseFocusReason);
    const QPointF pos = e->position();
    // clicked is emitted for every button, before the press is handled.
    emit clicked();
    if (e->button() == Qt::RightButton) {
        contextMenu(pos.toPoint(), e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // Any drag left over from an earlier press is dropped before this one is handled.
    cancelDrag();
    const bool toggle = e->modifiers() & Qt::ControlModifier;
    const auto slot = current()->slotAt(pos);
    if (const auto *box = current()->boxAt(pos)) {
        const qint64 key = box->key;
        // A Ctrl-click on an event only adds it to or removes it from the selection; no drag
        // begins.
        if (toggle) {
            QList<qint64> keys = m_selected;
            if (keys.contains(key))
                keys.removeAll(key);
            else
                keys.append(key);
            setSelectedKeys(keys);
            return;
        }
        // A press on the only selected event keeps the selection as it is; any other press makes
        // this event the only one selected.
        if (!m_selected.contains(key) || m_selected.size() > 1)
            setSelectedKeys({key});
        const AgendaEvent *ev = m_store->findEvent(key);
        if (!ev)
            return;
        // The drag stays Pending until the mouse travels far enough, so a plain click never moves
        // the event; the copy taken here is what the result is compared against.
        m_drag.mode = DragMode::Pending;
        m_drag.pressPos = pos;
        m_drag.original = *ev;
        m_drag.edge = current()->edgeAt(*box, pos);
        m_drag.hasPressSlot = slot.has_value();
        if (slot)
            m_drag.pressSlot = *slot;
        return;
    }
    // A press on empty time clears the event selection, unless Ctrl is held, and starts selecting
    // time from the slot pressed.
    if (!toggle)
        setSelectedKeys({});
    if (slot) {
        m_drag.mode = DragMode::SelectTime;
        m_drag.pressPos = pos;
        m_drag.pressSlot = *slot;
        m_drag.hasPressSlot = true;
        setSelectionSlot(*slot);
    }
}

void AgendaWidget::mouseMove(QMouseEvent *e)
{
    const QPointF pos = e->position();
    if (m_drag.mode == DragMode::None) {
        // Show where an event can be resized.
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (const auto *box = current()->boxAt(pos)) {
            if (current()->edgeAt(*box, pos) != AgendaViewLayout::Edge::None)
                shape = current()->scrollOrientation() == Qt::Vertical ? Qt::SizeVerCursor
                                                                       : Qt::SizeHorCursor;
        }
        m_viewport->setCursor(shape);
        return;
    }
    if (m_drag.mode == DragMode::Pending) {
        // Within the start-drag distance (Manhattan length) nothing moves yet.
        if ((pos - m_drag.pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        // When the press fell outside any slot, for example on a header, there is no starting slot
        // to measure from, so the drag is abandoned.
        if (!m_drag.hasPressSlot) {
            cancelDrag();
            return;
        }
        // The edge under the press decides between resizing either end and moving the whole event.
        switch (m_drag.edge) {
        case AgendaViewLayout::Edge::Start:
            m_drag.mode = DragMode::ResizeStart;
            break;
        case AgendaViewLayout::Edge::Finish:
            m_drag.mode = DragMode::ResizeFinish;
            break;
        case AgendaViewLayout::Edge::None:
            m_drag.mode = DragMode::Move;
            break;
        }
    }
    updateDrag(pos);
}

void AgendaWidget::updateDrag(QPointF pos)
{
    m_lastDragPos = pos;
    // At the ends of a scrolled view the content scrolls, and a point beyond them counts as
    // the nearest visible slot.
    const QRectF area = current()->scrolledRect();
    if (!area.isEmpty()) {
        const bool vertical = current()->scrollOrientation() == Qt::Vertical;
        const qreal margin = fontMetrics().height();
        const qreal at = vertical ? pos.y() : pos.x();
        const qreal low = vertical ? area.top() : area.left();
        const qreal high = vertical ? area.bottom() : area.right();
        // With an area from 100 to 600 and a 15-pixel font: 110 scrolls back (−1), 590 scrolls on
        // (1), and 300 stops the scrolling (0). The point is then clamped into the area so that
        // slotAt still finds a slot.
        m_autoScrollDir = at < low + margin ? -1 : (at > high - margin ? 1 : 0);
        if (m_autoScrollDir != 0 && !m_autoScroll->isActive())
            m_autoScroll->start();
        else if (m_autoScrollDir == 0)
            m_autoScroll->stop();
        pos = QPointF(std::clamp(pos.x(), area.left(), area.right() - 1),
                      std::clamp(pos.y(), area.top(), area.bottom() - 1));
    }
    const auto slot = current()->slotAt(pos);
    if (!slot)
        return; // keep the last position while the mouse is over a header
    if (m_drag.mode == DragMode::SelectTime) {
        const AgendaSlot &a = m_drag.pressSlot;
        // The time selection is the span from the pressed slot to the current one, kept on the
        // pressed resource.
        setSelectionSlot(AgendaSlot{std::min(a.start, slot->start),
                                    std::max(a.finish, slot->finish), a.resourceId});
        return;
    }
    const AgendaEvent &orig = m_drag.original;
    AgendaEvent ghost = orig;
    const qint64 start = wallSeconds(orig.start);
    const qint64 finish = start + orig.durationSecs;
    const qint64 step = slot->finish - slot->start;
    switch (m_drag.mode) {
    case DragMode::Move:
        // The event shifts by the slot offset from the press: with a press at 10:00, a current
        // slot at 11:30 and a start at 9:45, the new start is 11:15.
        ghost.start = fromWallSeconds(start + (slot->start - m_drag.pressSlot.start));
        // In a grouped view the event takes the resource under the mouse, and returning to the
        // pressed resource restores its own.
        if (isGrouped() && slot->resourceId != 0)
            ghost.resourceId = slot->resourceId == m_drag.pressSlot.resourceId ? orig.resourceId
                                                                               : slot->resourceId;
        break;
    case DragMode::ResizeStart: {
        // The start cannot pass one slot before the finish: with the finish at 12:00, 15-minute
        // slots and the mouse at 12:30, the start becomes 11:45, 15 minutes long.
        const qint64 s = std::min(slot->start, finish - step);
        ghost.start = fromWallSeconds(s);
        ghost.durationSecs = finish - s;
        break;
    }
    case DragMode::ResizeFinish:
        // The finish likewise stays at least one slot after the start.
        ghost.durationSecs = std::max(slot->finish, start + step) - start;
        break;
    default:
        return;
    }
    m_drag.ghost = ghost;
    relayout();
}

void AgendaWidget::autoScrollStep()
{
    // Runs on each tick of the auto-scroll timer.
    QScrollBar *bar = current()->scrollOrientation() == Qt::Vertical ? m_vbar : m_hbar;
    // The timer stops when there is no active drag or no direction, when the bar is hidden, or
    // when the bar is already at its end.
    if (m_drag.mode == DragMode::None || m_drag.mode == DragMode::Pending || m_autoScrollDir == 0 ||
        !bar->isVisible()) {
        m_autoScroll->stop();
        return;
    }
    const int before = bar->value();
    bar->setValue(before + m_autoScrollDir * bar->singleStep());
    if (bar->value() == before) {
        m_autoScroll->stop();
        return;
    }
    // The last mouse position is applied again, so the ghost follows the content as it scrolls.
    updateDrag(m_lastDragPos);
}

void AgendaWidget::mouseRelease(QMouseEvent *e)
{
    m_autoScroll->stop();
    if (e->button() != Qt::LeftButton)
        return;
    // Event drags take the release position and are committed; a time selection or an unmoved
    // Pending drag only resets the drag state, and the time selection stays.
    if (m_drag.mode == DragMode::Move || m_drag.mode == DragMode::ResizeStart ||
        m_drag.mode == DragMode::ResizeFinish) {
        updateDrag(e->position());
        finishDrag();
        return;
    }
    m_drag = Drag{};
}

void AgendaWidget::finishDrag()
{
    const std::optional<AgendaEvent> proposed = m_drag.ghost;
    const AgendaEvent before = m_drag.original;
    // The drag state is cleared before the filter runs.
    m_drag = Drag{};
    // With no ghost, or a ghost equal to the original, there is nothing to post.
    if (!proposed || *proposed == before) {
        relayout();
        return;
    }
    // Without a filter every change is accepted.
    const bool keep = !m_changeFilter || m_changeFilter(before, *proposed);
    // The filter may have removed or replaced the event: only a change to the event as it was
    // is kept.
    const AgendaEvent *now = m_store->findEvent(before.key);
    if (keep && now && *now == before) {
        m_store->postEvent(*proposed);
        emit eventChanged(before.key);
    }
    relayout();
}

void AgendaWidget::cancelDrag()
{
    m_autoScroll->stop();
    const bool hadGhost = m_drag.ghost.has_value();
    m_drag = Drag{};
    // The view is laid out again only when a ghost was being drawn.
    if (hadGhost)
        relayout();
}

void AgendaWidget::mouseDoubleClick(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Drops the drag that the first press of the double click began.
    cancelDrag();
    // The event under the mouse is the one the double click is about.
    if (const auto *box = current()->boxAt(e->position())) {
        if (!m_selected.contains(box->key))
            setSelectedKeys({box->key});
    }
    emit doubleClicked();
}

void AgendaWidget::contextMenu(QPoint pos, QPoint globalPos)
{
    cancelDrag();
    if (const auto *box = current()->boxAt(pos)) {
        // A right-click on an event that is already selected keeps a multiple selection for the
        // menu.
        if (!m_selected.contains(box->key))
            setSelectedKeys({box->key});
        if (m_eventMenu)
            m_eventMenu->popup(globalPos);
        return;
    }
    if (const auto slot = current()->slotAt(pos)) {
        setSelectedKeys({});
        // A slot inside the current time selection, on the same resource, keeps the whole range
        // for the menu.
        const bool inside = m_timeSel && m_timeSel->resourceId == slot->resourceId &&
                            m_timeSel->start <= slot->start && slot->finish <= m_timeSel->finish;
        if (!inside)
            setSelectionSlot(*slot);
        if (m_emptyMenu)
            m_emptyMenu->popup(globalPos);
    }
}

} // namespace kv::agenda
