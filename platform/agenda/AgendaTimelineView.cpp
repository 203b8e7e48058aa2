/*
 * Lays out and paints a horizontal week of time: the hours run across from midnight of the first
 * day, each row is a resource when the context is grouped or a single row otherwise, and a left
 * column carries the resource names. layout() must run first, because it fixes the row height, the
 * hour width, the origin in wall seconds and the event boxes that paint(), slotAt(), edgeAt() and
 * slotRect() then read. Every x position goes through xOf(), which subtracts the current scroll,
 * so the boxes hold the scroll in effect when layout() ran. Overlapping events in a row are
 * stacked in lanes from AgendaPaint::assignLanes.
 */
#include "platform/agenda/AgendaTimelineView.h"

#include "platform/core/SpanishFormat.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv::agenda
{

QDate AgendaTimelineView::firstDay() const
{
    // The first entry of the selected days, or the anchor date when no day is selected.
    return m_ctx.days.isEmpty() ? m_ctx.anchor : m_ctx.days.first();
}

qreal AgendaTimelineView::xOf(qint64 wall) const
{
    // Hours since the origin times the hour width, shifted by the scroll; with an hour width of
    // 48, the origin plus 5400 seconds lands 72 px right of the body's left edge before scrolling.
    return m_body.left() + qreal(wall - m_origin) / 3600.0 * m_hourW - m_ctx.scroll;
}

int AgendaTimelineView::scrollFor(const QTime &time) const
{
    // The scroll that brings the given time of the first day to the body's left edge: 08:00 with
    // an hour width of 48 gives 384, and xOf(origin + 28800) with that scroll equals the body's
    // left.
    return int(time.msecsSinceStartOfDay() / 1000 / 3600.0 * m_hourW);
}

void AgendaTimelineView::layout()
{
    const QFontMetricsF fm(m_ctx.font);
    // Row height is the font height plus 60 percent, rounded up; the header takes two of these
    // rows.
    m_rowH = std::ceil(fm.height() * 1.6);
    // An hour is as wide as the label "00:00" plus one font height of padding, so every hour label
    // fits its column.
    m_hourW = std::ceil(fm.horizontalAdvance(QStringLiteral("00:00")) + fm.height());
    m_origin = wallSeconds(firstDay());
    m_rows.clear();
    m_nameW = 0;
    QFont bold = m_ctx.font;
    bold.setBold(true);
    if (m_ctx.grouped) {
        for (const AgendaResource &r : m_ctx.columns) {
            m_rows.push_back({r.id, r.name, {}});
            m_nameW = std::max(m_nameW, QFontMetricsF(bold).horizontalAdvance(r.name));
        }
        // The name column fits the widest bold name plus one font height, but never takes more
        // than a third of the view width.
        m_nameW = std::min<qreal>(std::ceil(m_nameW + fm.height()), m_ctx.size.width() / 3.0);
    } else {
        // Ungrouped, the single row carries resource 0 and m_nameW stays 0, so no name column is
        // drawn.
        m_rows.push_back({0, QString(), {}});
    }
    const qreal header = 2 * m_rowH;
    m_body = QRectF(m_nameW, header, std::max<qreal>(0, m_ctx.size.width() - m_nameW),
                    std::max<qreal>(0, m_ctx.size.height() - header));
    // Rows share the body height equally; their tops are rounded to whole pixels so row lines fall
    // on pixels.
    const qreal rowH = m_rows.empty() ? 0 : m_body.height() / qreal(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].rect = QRectF(0, std::round(m_body.top() + rowH * i), m_ctx.size.width(), rowH);

    m_boxes.clear();
    const qint64 from = m_origin;
    // Only events touching the seven days from the origin are laid out.
    const qint64 to = m_origin + qint64(kDays) * 86400;
    const auto events = collect(from, to);
    const qreal laneH = fm.height() + 6;
    // The time an event must last to be one font height wide on screen; with an hour width of 60
    // and a font height of 15 this is 900 seconds. Lanes are assigned on spans padded to it
    // because boxes are drawn at least one font height wide, so a short event would otherwise
    // share a lane with a neighbour it visibly covers.
    const qint64 minSecs = qint64(fm.height() / m_hourW * 3600);
    for (const Row &row : m_rows) {
        std::vector<const AgendaEvent *> mine;
        std::vector<std::pair<qint64, qint64>> spans;
        for (const AgendaEvent *ev : events) {
            // Grouped, each row takes only its own resource's events; ungrouped, the single row
            // takes all of them.
            if (m_ctx.grouped && ev->resourceId != row.resourceId)
                continue;
            const qint64 s = wallSeconds(ev->start);
            mine.push_back(ev);
            spans.emplace_back(s, s + std::max(ev->durationSecs, minSecs));
        }
        std::vector<int> lane, lanes;
        // assignLanes reads the spans in the order collect() returned the events.
        AgendaPaint::assignLanes(spans, lane, lanes);
        for (size_t i = 0; i < mine.size(); ++i) {
            const AgendaEvent &ev = *mine[i];
            const qint64 s = wallSeconds(ev.start);
            const qint64 f = s + ev.durationSecs;
            // An event running over either end of the week is cut at that end, and the flags on
            // the box record which side was cut.
            const qreal left = xOf(std::max(s, from));
            const qreal right = std::max(xOf(std::min(f, to)), left + fm.height());
            // Each lane is a font height plus 6 px tall, stacked down from 2 px below the row's
            // top; the last one is shortened to end 2 px above the row's bottom.
            const qreal top = row.rect.top() + 2 + lane[i] * laneH;
            const qreal h = std::min(laneH - 2, row.rect.bottom() - top - 2);
            if (h < 3)
                continue; // no room left in the row
            m_boxes.push_back({ev.key, QRectF(left, top, right - left, h), s<from, f> to});
        }
    }
}

std::optional<AgendaSlot> AgendaTimelineView::slotAt(QPointF pt) const
{
    if (!m_body.contains(pt))
        return std::nullopt;
    // Inverse of xOf(): with an hour width of 48, no scroll and a point 100 px into the body, secs
    // is 7500, the slot is 4, and it starts 7200 seconds after the origin.
    const qreal secs = (pt.x() - m_body.left() + m_ctx.scroll) / m_hourW * 3600.0;
    // Clamped to the 336 half-hour slots of the week, 0 to 335.
    const qint64 slot = std::clamp<qint64>(qint64(secs) / kSlotSecs, 0, kDays * 48 - 1);
    const qint64 start = m_origin + slot * kSlotSecs;
    qint64 resource = 0;
    // The resource is that of the row whose half-open band holds y; ungrouped that is the single
    // row's 0, and a point outside every row also gives 0.
    for (const Row &row : m_rows)
        if (pt.y() >= row.rect.top() && pt.y() < row.rect.bottom())
            resource = row.resourceId;
    return AgendaSlot{start, start + kSlotSecs, resource};
}

AgendaViewLayout::Edge AgendaTimelineView::edgeAt(const EventBox &box, QPointF pt) const
{
    // The grip is a tenth of an hour's width but at least 4 px; Start is tested first, so in a box
    // narrower than two grips the left edge wins.
    const qreal grip = std::max<qreal>(4, m_hourW / 10);
    // A side cut at the week's edge offers no grip, since the event's real edge lies outside the
    // view.
    if (!box.clippedBefore && pt.x() - box.rect.left() <= grip)
        return Edge::Start;
    if (!box.clippedAfter && box.rect.right() - pt.x() <= grip)
        return Edge::Finish;
    return Edge::None;
}

void AgendaTimelineView::paint(QPainter &p, const AgendaPaintState &state) const
{
    const QPalette &pal = m_ctx.palette;
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(m_ctx.size)), pal.color(QPalette::Base));
    const qint64 workStart = m_ctx.workStart.msecsSinceStartOfDay() / 1000;
    // An invalid or midnight end of work means the working day runs to the end of the day.
    const qint64 workEnd = m_ctx.workEnd.isValid() && m_ctx.workEnd.msecsSinceStartOfDay() > 0
                               ? m_ctx.workEnd.msecsSinceStartOfDay() / 1000
                               : 86400;

    p.save();
    // Clipping to the body's horizontal band lets the scrolled header and events slide under the
    // name column without covering it, while the clip's full height keeps both header rows drawn.
    p.setClipRect(QRectF(m_body.left(), 0, m_body.width(), m_ctx.size.height()));
    // Header: day row and hour row; off hours and weekends shaded in the body.
    p.fillRect(QRectF(m_body.left(), 0, m_body.width(), 2 * m_rowH), pal.color(QPalette::Button));
    for (int d = 0; d < kDays; ++d) {
        const QDate day = firstDay().addDays(d);
        const qint64 ds = m_origin + qint64(d) * 86400;
        const QRectF dayRect(xOf(ds), 0, m_hourW * 24, m_rowH);
        if (day == m_ctx.today)
            p.fillRect(dayRect, pal.color(QPalette::Highlight).lighter(170));
        const QColor off = AgendaPaint::offHours(pal);
        // Saturday and Sunday (6 and 7) are shaded whole; other days only before the start and
        // after the end of work.
        if (day.dayOfWeek() >= 6) {
            p.fillRect(QRectF(dayRect.left(), m_body.top(), dayRect.width(), m_body.height()), off);
        } else {
            p.fillRect(
                QRectF(xOf(ds), m_body.top(), xOf(ds + workStart) - xOf(ds), m_body.height()), off);
            p.fillRect(QRectF(xOf(ds + workEnd), m_body.top(), xOf(ds + 86400) - xOf(ds + workEnd),
                              m_body.height()),
                       off);
        }
        p.setPen(pal.color(QPalette::ButtonText));
        p.setFont(m_ctx.font);
        // Keep the day's label in view while the day is partly scrolled away.
        QRectF label = dayRect.intersected(QRectF(m_body.left(), 0, m_body.width(), m_rowH));
        p.drawText(label.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1, %2 de %3 de %4")
                       .arg(kv::dayName(day.dayOfWeek()))
                       .arg(day.day())
                       .arg(kv::monthName(day.month()))
                       .arg(day.year()));
        for (int h = 0; h < 24; ++h) {
            const qreal x = xOf(ds + h * 3600);
            // Hours wholly outside the visible body are skipped; the rest get a label in the
            // second header row, a line at the hour and a faint line at the half hour.
            if (x + m_hourW < m_body.left() || x > m_body.right())
                continue;
            p.setPen(pal.color(QPalette::ButtonText));
            p.drawText(QRectF(x + 2, m_rowH, m_hourW - 4, m_rowH), Qt::AlignLeft | Qt::AlignVCenter,
                       AgendaPaint::timeText(h * 3600));
            p.setPen(h == 0 ? AgendaPaint::gridLineStrong(pal) : AgendaPaint::gridLine(pal));
            // Midnight's line is strong and reaches through the day row to mark the day boundary;
            // positions are rounded plus 0.5 so one-pixel lines stay sharp.
            p.drawLine(QPointF(std::round(x) + 0.5, h == 0 ? 0 : m_rowH),
                       QPointF(std::round(x) + 0.5, m_body.bottom()));
            p.setPen(AgendaPaint::gridLineFaint(pal));
            const qreal xh = std::round(x + m_hourW / 2) + 0.5;
            p.drawLine(QPointF(xh, m_body.top()), QPointF(xh, m_body.bottom()));
        }
    }
    // The selected time range.
    if (state.timeSelection) {
        const AgendaSlot &sel = *state.timeSelection;
        for (const Row &row : m_rows) {
            // Ungrouped, the selection is drawn in the single row whatever its resource.
            if (m_ctx.grouped && row.resourceId != sel.resourceId)
                continue;
            const QRectF r(xOf(sel.start), row.rect.top() + 1, xOf(sel.finish) - xOf(sel.start),
                           row.rect.height() - 1);
            p.fillRect(r, AgendaPaint::selectionFill(pal));
        }
    }
    AgendaPaint::EventPainter painter(p, pal, m_ctx.font);
    for (const EventBox &box : m_boxes) {
        const AgendaEvent *ev = eventOf(box.key);
        // eventOf() gives null when the key is found neither as the ghost nor in the store, and
        // such a box is skipped.
        if (!ev)
            continue;
        QStringList lines{textOf(*ev)};
        painter.draw(box.rect, *ev, lines, state.selectedEvents.contains(box.key));
    }
    // After restore the drawing is no longer clipped, so row lines span the full width and names
    // sit in the left column.
    p.restore();
    // Row lines and resource names.
    for (const Row &row : m_rows) {
        p.setPen(AgendaPaint::gridLineStrong(pal));
        p.drawLine(QPointF(0, row.rect.bottom() - 0.5),
                   QPointF(m_ctx.size.width(), row.rect.bottom() - 0.5));
        if (m_nameW > 0) {
            const QRectF nameRect(0, row.rect.top(), m_nameW, row.rect.height());
            p.fillRect(nameRect, pal.color(QPalette::Button));
            QFont bold = m_ctx.font;
            bold.setBold(true);
            p.setFont(bold);
            p.setPen(pal.color(QPalette::ButtonText));
            p.drawText(nameRect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(bold).elidedText(row.name, Qt::ElideRight, m_nameW - 8));
        }
    }
    // Covers the header's corner above the name column.
    if (m_nameW > 0)
        p.fillRect(QRectF(0, 0, m_nameW, 2 * m_rowH), pal.color(QPalette::Button));
    p.setPen(AgendaPaint::gridLine(pal));
    p.drawLine(QPointF(0, 2 * m_rowH - 0.5), QPointF(m_ctx.size.width(), 2 * m_rowH - 0.5));
}

std::optional<QRectF> AgendaTimelineView::slotRect(qint64 wall, qint64 resourceId) const
{
    if (wall < m_origin || wall >= m_origin + qint64(kDays) * 86400)
        return std::nullopt;
    // Rounds down to the half-hour slot: a wall time 4000 seconds after the origin gives the slot
    // starting at 3600.
    const qint64 slotStart = m_origin + (wall - m_origin) / kSlotSecs * kSlotSecs;
    for (const Row &row : m_rows) {
        // Ungrouped, the first row matches any resource id; grouped, an id with no row gives
        // nullopt.
        if (m_ctx.grouped && row.resourceId != resourceId)
            continue;
        // One half-hour slot is half an hour's width.
        return QRectF(xOf(slotStart), row.rect.top(), m_hourW / 2, row.rect.height());
    }
    return std::nullopt;
}

} // namespace kv::agenda
