/*
 * Lays out and paints a year grid: twelve month rows, with each day in a column shifted by the
 * weekday of its month's first day, so equal weekdays line up down a column. layout() sizes the
 * header, name column and cells from the context font and size. It then turns the events collected
 * for the year into thin bars stacked inside each day's cell, kept in m_boxes. paint() draws the
 * grid and those boxes, so layout() has to run again after the size, font, anchor or events
 * change. slotAt and slotRect map between a point and a whole day through the same geometry as
 * cellRect.
 */
#include "platform/agenda/AgendaYearView.h"

#include "platform/core/SpanishFormat.h"

#include <QPainter>
#include <cmath>

namespace kv::agenda
{

QRectF AgendaYearView::cellRect(const QDate &d) const
{
    const QDate first(d.year(), d.month(), 1);
    // The column is the weekday offset of day 1 (Monday is 0) plus day - 1; a month starting on
    // Sunday puts day 31 at 6 + 30 = 36, the last of the kColumns columns.
    const int col = first.dayOfWeek() - 1 + d.day() - 1;
    // The origin is rounded so cell edges fall on whole pixels; width and height stay unrounded.
    return QRectF(std::round(m_nameW + col * m_cellW),
                  std::round(m_headerH + (d.month() - 1) * m_cellH), m_cellW, m_cellH);
}

void AgendaYearView::layout()
{
    const QFontMetricsF fm(m_ctx.font);
    m_headerH = std::ceil(fm.height() * 1.6);
    // The name column fits the month name "septiembre" plus one font height of padding.
    m_nameW = std::ceil(fm.horizontalAdvance(QStringLiteral("septiembre")) + fm.height());
    // Kept at least 1 so that slotAt's divisions never divide by zero in a tiny widget.
    m_cellW = std::max<qreal>(1, (m_ctx.size.width() - m_nameW) / kColumns);
    m_cellH = std::max<qreal>(1, (m_ctx.size.height() - m_headerH) / 12);

    m_boxes.clear();
    const qint64 from = wallSeconds(firstDay());
    // The end is one day past lastDay, so events on the last day of the year are collected.
    const auto events = collect(from, wallSeconds(lastDay()) + 86400);
    // Bars start below the line where paint draws the day number.
    const qreal top = fm.height() + 1;
    const qreal barH = std::max<qreal>(3, std::floor(fm.height() / 3));
    const int nDays = int(firstDay().daysTo(lastDay())) + 1;
    const auto perDay = byDay(events, firstDay(), nDays);
    for (int i = 0; i < nDays; ++i) {
        const QDate d = firstDay().addDays(i);
        const qint64 ds = wallSeconds(d);
        const QRectF cell = cellRect(d);
        qreal y = cell.top() + top;
        for (const AgendaEvent *ev : perDay[size_t(i)]) {
            // Events that no longer fit in the cell get no box at all.
            if (y + barH > cell.bottom() - 1)
                break;
            const qint64 s = wallSeconds(ev->start);
            const qint64 f = s + ev->durationSecs;
            // The last two values mark whether the event began before this day and whether it runs
            // past its end.
            m_boxes.push_back({ev->key, QRectF(cell.left() + 2, y, cell.width() - 4, barH - 1),
                               s<ds, f> ds + 86400});
            y += barH;
        }
    }
}

std::optional<AgendaSlot> AgendaYearView::slotAt(QPointF pt) const
{
    if (pt.x() < m_nameW || pt.y() < m_headerH)
        return std::nullopt;
    const int month = int((pt.y() - m_headerH) / m_cellH) + 1;
    const int col = int((pt.x() - m_nameW) / m_cellW);
    if (month < 1 || month > 12 || col < 0 || col >= kColumns)
        return std::nullopt;
    const QDate first(m_ctx.anchor.year(), month, 1);
    // This inverts cellRect: a month starting on Wednesday has offset 2, so column 2 is day 1 and
    // columns 0 and 1 give nullopt.
    const int day = col - (first.dayOfWeek() - 1) + 1;
    if (day < 1 || day > first.daysInMonth())
        return std::nullopt;
    const qint64 s = wallSeconds(QDate(first.year(), month, day));
    return AgendaSlot{s, s + 86400, 0};
}

void AgendaYearView::paint(QPainter &p, const AgendaPaintState &state) const
{
    const QPalette &pal = m_ctx.palette;
    const QFontMetricsF fm(m_ctx.font);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(m_ctx.size)), pal.color(QPalette::Base));
    p.fillRect(QRectF(0, 0, m_ctx.size.width(), m_headerH), pal.color(QPalette::Button));
    p.fillRect(QRectF(0, 0, m_nameW, m_ctx.size.height()), pal.color(QPalette::Button));
    p.setFont(m_ctx.font);
    p.setPen(pal.color(QPalette::ButtonText));
    for (int c = 0; c < kColumns; ++c)
        p.drawText(QRectF(m_nameW + c * m_cellW, 0, m_cellW, m_headerH), Qt::AlignCenter,
                   AgendaPaint::dayInitial(c % 7 + 1));
    p.drawText(QRectF(4, 0, m_nameW - 8, m_headerH), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(m_ctx.anchor.year()));
    QFont bold = m_ctx.font;
    bold.setBold(true);
    for (int m = 1; m <= 12; ++m) {
        p.setFont(m_ctx.font);
        p.setPen(pal.color(QPalette::ButtonText));
        QString name = kv::monthName(m);
        name[0] = name[0].toUpper();
        p.drawText(QRectF(4, m_headerH + (m - 1) * m_cellH, m_nameW - 8, m_cellH),
                   Qt::AlignLeft | Qt::AlignVCenter, name);
        const QDate first(m_ctx.anchor.year(), m, 1);
        for (int d = 1; d <= first.daysInMonth(); ++d) {
            const QDate day(first.year(), m, d);
            const QRectF r = cellRect(day);
            // Saturday (6) and Sunday (7) are shaded.
            if (day.dayOfWeek() >= 6)
                p.fillRect(r, AgendaPaint::offHours(pal));
            if (state.timeSelection) {
                const qint64 ds = wallSeconds(day);
                // Any day the selection overlaps, even partly, is shaded.
                if (spansOverlap(state.timeSelection->start, state.timeSelection->finish, ds,
                                 ds + 86400))
                    p.fillRect(r, AgendaPaint::selectionFill(pal));
            }
            if (day == m_ctx.today)
                p.fillRect(QRectF(r.left(), r.top(), r.width(), fm.height() + 1),
                           pal.color(QPalette::Highlight).lighter(160));
            p.setPen(AgendaPaint::gridLine(pal));
            p.setBrush(Qt::NoBrush);
            // The half-pixel shift keeps the one-pixel grid lines sharp.
            p.drawRect(r.adjusted(0.5, 0.5, 0, 0));
            p.setFont(day == m_ctx.today ? bold : m_ctx.font);
            p.setPen(pal.color(QPalette::Text));
            p.drawText(QRectF(r.left(), r.top(), r.width() - 2, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(d));
        }
    }
    for (const EventBox &box : m_boxes) {
        // Boxes keep only the key; events that are gone since layout() are skipped.
        const AgendaEvent *ev = eventOf(box.key);
        if (!ev)
            continue;
        p.fillRect(box.rect,
                   ev->labelColor.isValid() ? ev->labelColor : AgendaPaint::stateColor(ev->state));
        if (state.selectedEvents.contains(box.key)) {
            p.setPen(QPen(pal.color(QPalette::Highlight).darker(130), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.rect.adjusted(-1, -1, 1, 1));
        }
    }
}

std::optional<QRectF> AgendaYearView::slotRect(qint64 wall, qint64) const
{
    const QDate day = fromWallSeconds(wall).date();
    // A day outside the shown year has no cell; the resource id is not used.
    if (day.year() != m_ctx.anchor.year())
        return std::nullopt;
    return cellRect(day);
}

} // namespace kv::agenda
