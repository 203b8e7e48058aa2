/*
 * Lays out and paints a time grid: an hour ruler on the left and one column per day, or per
 * resource and day when grouped, each split into 48 slots. Event boxes are placed by time and
 * packed side by side in lanes. layout() sizes the slots, builds m_columns resource-major and
 * fills m_boxes. The other methods read those results, with vertical positions shifted by
 * m_ctx.scroll. Painting clips to the body and draws the headers last, so they cover anything
 * scrolled under them.
 */
#include "platform/agenda/AgendaTimeGridView.h"

#include "platform/core/SpanishFormat.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv::agenda
{

namespace
{
constexpr qint64 kDay = 86400;
}

QDate AgendaTimeGridView::firstDay() const
{
    return m_ctx.days.isEmpty() ? m_ctx.anchor : m_ctx.days.first();
}

QDate AgendaTimeGridView::lastDay() const
{
    return m_ctx.days.isEmpty() ? m_ctx.anchor : m_ctx.days.last();
}

qreal AgendaTimeGridView::yOf(qint64 secsOfDay) const
{
    // With body top 40, slot height 20 and scroll 100, a time three slots into the day maps to 40
    // + 60 - 100 = 0.
    return m_body.top() + qreal(secsOfDay) / kSlotSecs * m_slotH - m_ctx.scroll;
}

int AgendaTimeGridView::scrollFor(const QTime &time) const
{
    // Integer division truncates to the slot's start before scaling, so every time within one slot
    // scrolls to the same offset.
    return int(time.msecsSinceStartOfDay() / 1000 / kSlotSecs * m_slotH);
}

void AgendaTimeGridView::layout()
{
    const QFontMetricsF fm(m_ctx.font);
    m_rowH = std::ceil(fm.height() * 1.6);
    m_ruler = std::ceil(fm.horizontalAdvance(QStringLiteral("00:00")) + fm.height());
    m_headerRows = m_ctx.grouped ? 2 : 1;
    const qreal header = m_rowH * m_headerRows;
    m_body = QRectF(m_ruler, header, std::max<qreal>(0, m_ctx.size.width() - m_ruler),
                    std::max<qreal>(0, m_ctx.size.height() - header));
    // Slots grow so that the rest of the day from the start of the working day fills a tall
    // view: the view can then be scrolled to the working day's start (at least twelve hours
    // are kept in view, so that a late start does not blow the slots up).
    const qint64 fromWorkStart =
        std::max<qint64>(48 - m_ctx.workStart.msecsSinceStartOfDay() / 1000 / kSlotSecs, 24);
    // Slots are never shorter than a text line plus 6 pixels, however short the body.
    m_slotH = std::max(std::ceil(fm.height() + 6), std::ceil(m_body.height() / fromWorkStart));

    m_columns.clear();
    // Grouped columns run every day of the first resource, then every day of the next;
    // paintHeaders() depends on that order.
    const QList<QDate> days = m_ctx.days.isEmpty() ? QList<QDate>{m_ctx.anchor} : m_ctx.days;
    if (m_ctx.grouped) {
        for (const AgendaResource &r : m_ctx.columns)
            for (const QDate &d : days)
                m_columns.push_back({d, r.id, {}});
    } else {
        for (const QDate &d : days)
            m_columns.push_back({d, 0, {}});
    }
    const qreal colW = m_columns.empty() ? 0 : m_body.width() / qreal(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].rect =
            QRectF(std::round(m_body.left() + colW * i), m_body.top(), colW, m_body.height());

    m_boxes.clear();
    // Only a grouped view with no resources has no columns; no boxes are made then.
    if (m_columns.empty())
        return;
    const qint64 from = wallSeconds(days.first());
    const qint64 to = wallSeconds(days.last()) + kDay;
    // Events are fetched once, from the first day's midnight to the midnight after the last day,
    // then filtered per column.
    const auto events = collect(from, to);
    const qreal minH = fm.height() + 4;
    for (const Column &col : m_columns) {
        const qint64 dayStart = wallSeconds(col.day);
        std::vector<const AgendaEvent *> mine;
        std::vector<std::pair<qint64, qint64>> spans;
        for (const AgendaEvent *ev : events) {
            if (m_ctx.grouped && ev->resourceId != col.resourceId)
                continue;
            const qint64 s = wallSeconds(ev->start);
            const qint64 f = s + ev->durationSecs;
            if (!spansOverlap(s, f, dayStart, dayStart + kDay))
                continue;
            // Clipped to the column's day as offsets from its midnight: an event from 79200 s
            // lasting 14400 s gives [79200, 86400) on its first day and [0, 7200) on the next.
            const qint64 cs = std::max(s, dayStart) - dayStart;
            qint64 cf = std::min(f, dayStart + kDay) - dayStart;
            // What the box covers on screen, so that short events stacked in lanes do not
            // hide each other.
            cf = std::max<qint64>(cf, cs + qint64(minH / m_slotH * kSlotSecs));
            mine.push_back(ev);
            spans.emplace_back(cs, cf);
        }
        std::vector<int> lane, lanes;
        // assignLanes fills lane and lanes from the spans; as used below, lane[i] places event i
        // across the column and lanes[i] divides the usable width.
        AgendaPaint::assignLanes(spans, lane, lanes);
        const qreal usable = col.rect.width() - 6; // room to click the empty slot on the right
        for (size_t i = 0; i < mine.size(); ++i) {
            const AgendaEvent &ev = *mine[i];
            const qint64 s = wallSeconds(ev.start);
            const qint64 f = s + ev.durationSecs;
            // Recomputed without the minimum-height stretch used for lanes; instead the box's
            // pixel height is floored at minH.
            const qint64 cs = std::max(s, dayStart) - dayStart;
            const qint64 cf = std::min(f, dayStart + kDay) - dayStart;
            const qreal w = usable / lanes[i];
            const qreal top = yOf(cs);
            const qreal bottom = std::max(yOf(cf), top + minH);
            // The clipped flags mark a start before or an end after this day; edgeAt() gives no
            // resize grip on those edges.
            m_boxes.push_back({ev.key,
                               QRectF(col.rect.left() + 1 + w * lane[i], top, w - 1, bottom - top),
                               s<dayStart, f> dayStart + kDay});
        }
    }
}

std::optional<AgendaSlot> AgendaTimeGridView::slotAt(QPointF pt) const
{
    if (!m_body.contains(pt) || m_columns.empty())
        return std::nullopt;
    // Uses the uniform column width rather than the rounded rects; the clamp keeps a point on the
    // right border in the last column.
    const qreal colW = m_body.width() / qreal(m_columns.size());
    const int c = std::clamp(int((pt.x() - m_body.left()) / colW), 0, int(m_columns.size()) - 1);
    // Adding the scroll back gives the y within the whole day, clamped to slots 0 to 47.
    const int slot = std::clamp(int((pt.y() - m_body.top() + m_ctx.scroll) / m_slotH), 0, 47);
    const qint64 start = wallSeconds(m_columns[size_t(c)].day) + slot * kSlotSecs;
    return AgendaSlot{start, start + kSlotSecs, m_columns[size_t(c)].resourceId};
}

AgendaViewLayout::Edge AgendaTimeGridView::edgeAt(const EventBox &box, QPointF pt) const
{
    // The grip is a quarter slot but at least 4 pixels; Start is tested first, so it wins where
    // both grips overlap on a short box.
    const qreal grip = std::max<qreal>(4, m_slotH / 4);
    if (!box.clippedBefore && pt.y() - box.rect.top() <= grip)
        return Edge::Start;
    if (!box.clippedAfter && box.rect.bottom() - pt.y() <= grip)
        return Edge::Finish;
    return Edge::None;
}

QString AgendaTimeGridView::dayLabel(const QDate &d, qreal width) const
{
    const QFontMetricsF fm(m_ctx.font);
    const QString dayName = kv::dayName(d.dayOfWeek());
    const QStringList candidates = {
        QStringLiteral("%1, %2 de %3").arg(dayName).arg(d.day()).arg(kv::monthName(d.month())),
        QStringLiteral("%1 %2/%3")
            .arg(dayName)
            .arg(d.day(), 2, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0')),
        QStringLiteral("%1 %2").arg(AgendaPaint::shortDayName(d.dayOfWeek())).arg(d.day()),
        QStringLiteral("%1 %2").arg(AgendaPaint::dayInitial(d.dayOfWeek())).arg(d.day()),
        QString::number(d.day())};
    // Candidates run from the longest form to the bare day number; the first that fits with 6
    // pixels of padding wins, else the day number is used anyway.
    for (const QString &c : candidates)
        if (fm.horizontalAdvance(c) + 6 <= width)
            return c;
    return candidates.last();
}

void AgendaTimeGridView::paintHeaders(QPainter &p) const
{
    const QPalette &pal = m_ctx.palette;
    const QRectF header(0, 0, m_ctx.size.width(), m_rowH * m_headerRows);
    p.fillRect(header, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::ButtonText));
    QFont bold = m_ctx.font;
    bold.setBold(true);
    const qreal dayRowTop = m_ctx.grouped ? m_rowH : 0;
    // Resource headers span their days.
    if (m_ctx.grouped) {
        // Columns per resource equal the number of days, or 1 for an empty day list, matching the
        // order layout() builds.
        const int perResource = std::max<int>(1, int(m_ctx.days.isEmpty() ? 1 : m_ctx.days.size()));
        for (size_t i = 0; i < m_columns.size(); i += size_t(perResource)) {
            const size_t last = std::min(m_columns.size(), i + size_t(perResource)) - 1;
            const QRectF r(m_columns[i].rect.left(), 0,
                           m_columns[last].rect.right() - m_columns[i].rect.left(), m_rowH);
            p.setFont(bold);
            p.setPen(pal.color(QPalette::ButtonText));
            const QString name =
                m_ctx.store ? m_ctx.store->resourceName(m_columns[i].resourceId) : QString();
            p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignCenter,
                       QFontMetricsF(bold).elidedText(name, Qt::ElideRight, r.width() - 6));
            p.setPen(AgendaPaint::gridLineStrong(pal));
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.drawLine(QPointF(0, m_rowH), QPointF(m_ctx.size.width(), m_rowH));
        }
    }
    p.setFont(m_ctx.font);
    for (const Column &col : m_columns) {
        const QRectF r(col.rect.left(), dayRowTop, col.rect.width(), m_rowH);
        if (col.day == m_ctx.today)
            p.fillRect(r, pal.color(QPalette::Highlight).lighter(170));
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(r, Qt::AlignCenter, dayLabel(col.day, r.width()));
        p.setPen(AgendaPaint::gridLine(pal));
        p.drawLine(r.topLeft(), r.bottomLeft());
    }
    p.setPen(AgendaPaint::gridLine(pal));
    p.drawLine(header.bottomLeft(), header.bottomRight());
}

void AgendaTimeGridView::paint(QPainter &p, const AgendaPaintState &state) const
{
    const QPalette &pal = m_ctx.palette;
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(m_ctx.size)), pal.color(QPalette::Base));

    p.save();
    // The clip reaches left over the ruler so hour labels draw, while the header rows stay
    // untouched until paintHeaders().
    p.setClipRect(m_body.adjusted(-m_ruler, 0, 0, 0));
    // Working hours and the grid.
    const qint64 workStart = m_ctx.workStart.msecsSinceStartOfDay() / 1000;
    // An invalid or midnight end of work means the working day runs to the end of the day.
    const qint64 workEnd = m_ctx.workEnd.isValid() && m_ctx.workEnd.msecsSinceStartOfDay() > 0
                               ? m_ctx.workEnd.msecsSinceStartOfDay() / 1000
                               : kDay;
    for (const Column &col : m_columns) {
        const bool weekend = col.day.dayOfWeek() >= 6;
        const QColor off = AgendaPaint::offHours(pal);
        // Saturdays and Sundays are shaded whole; other days only before work start and after work
        // end.
        if (weekend) {
            p.fillRect(col.rect, off);
        } else {
            p.fillRect(QRectF(col.rect.left(), yOf(0), col.rect.width(), yOf(workStart) - yOf(0)),
                       off);
            p.fillRect(
                QRectF(col.rect.left(), yOf(workEnd), col.rect.width(), yOf(kDay) - yOf(workEnd)),
                off);
        }
    }
    const QColor thin = AgendaPaint::gridLine(pal);
    const QColor faint = AgendaPaint::gridLineFaint(pal);
    // 49 lines bound the 48 slots; even ones are thin, odd ones faint, and lines scrolled outside
    // the body are skipped.
    for (int s = 0; s <= 48; ++s) {
        const qreal y = std::round(yOf(s * kSlotSecs)) + 0.5;
        if (y < m_body.top() - 1 || y > m_body.bottom() + 1)
            continue;
        p.setPen(s % 2 == 0 ? thin : faint);
        p.drawLine(QPointF(m_body.left(), y), QPointF(m_body.right(), y));
    }
    // Hour labels on the ruler.
    p.fillRect(QRectF(0, m_body.top(), m_ruler, m_body.height()), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::ButtonText));
    p.setFont(m_ctx.font);
    const QFontMetricsF fm(m_ctx.font);
    for (int h = 0; h < 24; ++h) {
        const qreal y = yOf(h * 3600);
        if (y + fm.height() < m_body.top() || y > m_body.bottom())
            continue;
        p.drawText(QRectF(0, y + 1, m_ruler - 4, fm.height()), Qt::AlignRight | Qt::AlignTop,
                   AgendaPaint::timeText(h * 3600));
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column &col = m_columns[i];
        // When grouped, each resource's first column gets a strong line.
        const bool resourceBorder =
            m_ctx.grouped && (i == 0 || m_columns[i - 1].resourceId != col.resourceId);
        p.setPen(resourceBorder ? AgendaPaint::gridLineStrong(pal) : thin);
        const qreal x = col.rect.left() + 0.5;
        p.drawLine(QPointF(x, m_body.top()), QPointF(x, m_body.bottom()));
    }
    // The selected time range.
    if (state.timeSelection) {
        const AgendaSlot &sel = *state.timeSelection;
        for (const Column &col : m_columns) {
            if (m_ctx.grouped && col.resourceId != sel.resourceId)
                continue;
            const qint64 ds = wallSeconds(col.day);
            // Clipped to each column's day, so a range across midnight fills the end of one column
            // and the start of the next.
            const qint64 s = std::max(sel.start, ds);
            const qint64 f = std::min(sel.finish, ds + kDay);
            if (f <= s)
                continue;
            p.fillRect(QRectF(col.rect.left() + 1, yOf(s - ds), col.rect.width() - 1,
                              yOf(f - ds) - yOf(s - ds)),
                       AgendaPaint::selectionFill(pal));
        }
    }
    // The current time in today's columns.
    const QDateTime now = QDateTime::currentDateTime();
    // The now line appears only when the current date is the view's today, and only across today's
    // columns.
    if (now.date() == m_ctx.today) {
        const qreal y = yOf(now.time().msecsSinceStartOfDay() / 1000);
        p.setPen(QPen(QColor(0xD0, 0x30, 0x30), 2));
        for (const Column &col : m_columns)
            if (col.day == m_ctx.today)
                p.drawLine(QPointF(col.rect.left(), y), QPointF(col.rect.right(), y));
    }
    // Narrowed to the body so event boxes never cover the ruler.
    p.setClipRect(m_body);
    AgendaPaint::EventPainter painter(p, pal, m_ctx.font);
    for (const EventBox &box : m_boxes) {
        const AgendaEvent *ev = eventOf(box.key);
        if (!ev)
            continue;
        const qint64 s = wallSeconds(ev->start);
        QStringList lines;
        const QString time = AgendaPaint::spanText(s, s + ev->durationSecs);
        // Boxes tall enough for two text lines show text, time span and message; shorter ones get
        // one line of start time and text.
        if (box.rect.height() >= 2 * fm.height() + 2) {
            lines << textOf(*ev) << time;
            if (!ev->message.isEmpty())
                lines << ev->message;
        } else {
            lines << AgendaPaint::timeText(s) + QLatin1Char(' ') + textOf(*ev);
        }
        painter.draw(box.rect, *ev, lines, state.selectedEvents.contains(box.key));
    }
    p.restore();
    // Painted after restore(), without the clip, over anything scrolled into the header; the
    // corner above the ruler is filled last.
    paintHeaders(p);
    // Top-left corner.
    p.fillRect(QRectF(0, 0, m_ruler, m_rowH * m_headerRows), pal.color(QPalette::Button));
}

std::optional<QRectF> AgendaTimeGridView::slotRect(qint64 wall, qint64 resourceId) const
{
    for (const Column &col : m_columns) {
        if (m_ctx.grouped && col.resourceId != resourceId)
            continue;
        const qint64 ds = wallSeconds(col.day);
        if (wall < ds || wall >= ds + kDay)
            continue;
        // Floors the offset to its slot's start; the first matching column wins, and a time
        // outside every shown day gives nothing.
        const qint64 slotStart = (wall - ds) / kSlotSecs * kSlotSecs;
        return QRectF(col.rect.left(), yOf(slotStart), col.rect.width(), m_slotH);
    }
    return std::nullopt;
}

} // namespace kv::agenda
