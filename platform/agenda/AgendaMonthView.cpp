/*
 * Lays out and paints a month as a grid of whole weeks, Monday first, from the week holding the
 * 1st of the anchor's month to the week holding its last day. When grouped, the grid is repeated
 * side by side once per resource. layout() fills m_cells in group, week, day order and fills
 * m_boxes with one line per event that fits in its day, counting the rest in each cell's hidden.
 * paint(), slotAt() and slotRect() read only what layout() last built, and paint() finds each
 * group's first cell at multiples of weeks times seven.
 */
#include "platform/agenda/AgendaMonthView.h"

#include "platform/core/SpanishFormat.h"

#include <QPainter>
#include <cmath>
#include <functional>

namespace kv::agenda
{

QDate AgendaMonthView::firstDay() const
{
    // Qt numbers Monday 1 to Sunday 7, so stepping back dayOfWeek() - 1 days reaches the Monday on
    // or before the 1st; a 1st on a Wednesday gives addDays(-2).
    const QDate first(m_ctx.anchor.year(), m_ctx.anchor.month(), 1);
    return first.addDays(1 - first.dayOfWeek());
}

void AgendaMonthView::layout()
{
    const QFontMetricsF fm(m_ctx.font);
    const QDate first(m_ctx.anchor.year(), m_ctx.anchor.month(), 1);
    const int lead = first.dayOfWeek() - 1;
    // Rounds the leading days plus the month's days up to whole weeks: a 31-day month starting on
    // a Sunday has lead 6, so (6 + 31 + 6) / 7 = 6 weeks; a 28-day February starting on a Monday
    // gives 4.
    m_weeks = (lead + first.daysInMonth() + 6) / 7;
    const qreal rowH = std::ceil(fm.height() * 1.6);
    m_headerH = rowH * (m_ctx.grouped ? 2 : 1);
    // One group per resource when grouped, in column order, otherwise a single group 0 matching
    // ungrouped cells; grouped with no columns, the list is empty and no cells are made.
    const QList<qint64> groups = [&] {
        QList<qint64> g;
        if (m_ctx.grouped)
            for (const AgendaResource &r : m_ctx.columns)
                g.append(r.id);
        else
            g.append(0);
        return g;
    }();
    const qreal groupW = qreal(m_ctx.size.width()) / std::max<qsizetype>(1, groups.size());
    const qreal cellW = groupW / 7;
    const qreal cellH = std::max<qreal>(0, (m_ctx.size.height() - m_headerH) / m_weeks);

    m_cells.clear();
    for (int g = 0; g < groups.size(); ++g)
        for (int w = 0; w < m_weeks; ++w)
            for (int d = 0; d < 7; ++d)
                m_cells.push_back({firstDay().addDays(w * 7 + d), groups[g],
                                   QRectF(std::round(g * groupW + d * cellW),
                                          std::round(m_headerH + w * cellH), cellW, cellH),
                                   0});

    m_boxes.clear();
    const qint64 from = wallSeconds(firstDay());
    // Events are fetched once for all visible weeks and bucketed by day offset from firstDay(), so
    // each cell reads only its own day's list.
    const auto events = collect(from, from + qint64(m_weeks) * 7 * 86400);
    const qreal lineH = fm.height() + 4;
    const auto perDay = byDay(events, firstDay(), m_weeks * 7);
    for (Cell &cell : m_cells) {
        const qint64 ds = wallSeconds(cell.day);
        qreal y = cell.rect.top() + fm.height() + 2;
        for (const AgendaEvent *ev : perDay[size_t(firstDay().daysTo(cell.day))]) {
            if (m_ctx.grouped && ev->resourceId != cell.resourceId)
                continue;
            // Once a line would cross the cell's bottom, y stops advancing, so this and every
            // later event of the day only adds to hidden, drawn as "+N" by paint().
            if (y + lineH > cell.rect.bottom() - 1) {
                ++cell.hidden;
                continue;
            }
            const qint64 s = wallSeconds(ev->start);
            const qint64 f = s + ev->durationSecs;
            // The two flags mark an event starting before this day and one ending after it;
            // paint() drops the start time of one that began earlier.
            m_boxes.push_back({ev->key,
                               QRectF(cell.rect.left() + 2, y, cell.rect.width() - 4, lineH - 1),
                               s<ds, f> ds + 86400});
            y += lineH;
        }
    }
}

// Returns the whole day of the first cell under the point, with that cell's resource id (0 when
// ungrouped), or nothing over the header.
std::optional<AgendaSlot> AgendaMonthView::slotAt(QPointF pt) const
{
    for (const Cell &cell : m_cells) {
        if (cell.rect.contains(pt)) {
            const qint64 s = wallSeconds(cell.day);
            return AgendaSlot{s, s + 86400, cell.resourceId};
        }
    }
    return std::nullopt;
}

void AgendaMonthView::paint(QPainter &p, const AgendaPaintState &state) const
{
    const QPalette &pal = m_ctx.palette;
    const QFontMetricsF fm(m_ctx.font);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(m_ctx.size)), pal.color(QPalette::Base));
    p.fillRect(QRectF(0, 0, m_ctx.size.width(), m_headerH), pal.color(QPalette::Button));
    QFont bold = m_ctx.font;
    bold.setBold(true);
    const qreal rowH = m_ctx.grouped ? m_headerH / 2 : m_headerH;
    const int perGroup = m_weeks * 7;
    // Steps one group at a time; the group's first cell, at index g times weeks times seven, gives
    // its left edge and cell width.
    for (size_t g = 0; g * size_t(perGroup) < m_cells.size(); ++g) {
        const Cell &firstCell = m_cells[g * size_t(perGroup)];
        const qreal left = firstCell.rect.left();
        const qreal width = firstCell.rect.width() * 7;
        if (m_ctx.grouped) {
            p.setFont(bold);
            p.setPen(pal.color(QPalette::ButtonText));
            const QString name =
                m_ctx.store ? m_ctx.store->resourceName(firstCell.resourceId) : QString();
            p.drawText(QRectF(left + 3, 0, width - 6, rowH), Qt::AlignCenter,
                       QFontMetricsF(bold).elidedText(name, Qt::ElideRight, width - 6));
        }
        p.setFont(m_ctx.font);
        // One form of the day names for the whole row: the longest that fits every day.
        const qreal cellW = firstCell.rect.width();
        const std::function<QString(int)> forms[] = {
            [](int d) { return kv::dayName(d); },
            [](int d) { return AgendaPaint::shortDayName(d); },
            [](int d) { return AgendaPaint::dayInitial(d); }};
        // The one-letter initials are kept when no form fits every day.
        const std::function<QString(int)> *form = &forms[2];
        for (const auto &f : forms) {
            bool all = true;
            for (int d = 1; d <= 7 && all; ++d)
                all = fm.horizontalAdvance(f(d)) + 6 <= cellW;
            if (all) {
                form = &f;
                break;
            }
        }
        p.setPen(pal.color(QPalette::ButtonText));
        for (int d = 0; d < 7; ++d)
            p.drawText(QRectF(left + d * cellW, m_headerH - rowH, cellW, rowH), Qt::AlignCenter,
                       (*form)(d + 1));
    }
    const int month = m_ctx.anchor.month();
    for (const Cell &cell : m_cells) {
        const bool inMonth = cell.day.month() == month;
        // Days outside the anchor month and Saturdays and Sundays (dayOfWeek 6 and 7) get the
        // off-hours shade.
        if (!inMonth || cell.day.dayOfWeek() >= 6)
            p.fillRect(cell.rect, AgendaPaint::offHours(pal));
        if (state.timeSelection) {
            const AgendaSlot &sel = *state.timeSelection;
            const qint64 ds = wallSeconds(cell.day);
            // The selection shades every day it overlaps, and when grouped only within its own
            // resource's group.
            if ((!m_ctx.grouped || sel.resourceId == cell.resourceId) &&
                spansOverlap(sel.start, sel.finish, ds, ds + 86400))
                p.fillRect(cell.rect, AgendaPaint::selectionFill(pal));
        }
        p.setPen(AgendaPaint::gridLine(pal));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.rect.adjusted(0.5, 0.5, 0, 0));
        const QRectF numRect(cell.rect.left() + 2, cell.rect.top() + 1, cell.rect.width() - 5,
                             fm.height());
        QString number = QString::number(cell.day.day());
        // On the 1st, the month's first three letters are appended when they fit the number row.
        if (cell.day.day() == 1) {
            const QString withMonth =
                number + QLatin1Char(' ') + kv::monthName(cell.day.month()).left(3);
            if (fm.horizontalAdvance(withMonth) <= numRect.width())
                number = withMonth;
        }
        if (cell.day == m_ctx.today) {
            p.fillRect(QRectF(cell.rect.left() + 1, cell.rect.top() + 1, cell.rect.width() - 1,
                              fm.height() + 1),
                       pal.color(QPalette::Highlight).lighter(160));
        }
        p.setFont(cell.day == m_ctx.today ? bold : m_ctx.font);
        p.setPen(inMonth ? pal.color(QPalette::Text) : pal.color(QPalette::PlaceholderText));
        p.drawText(numRect, Qt::AlignRight | Qt::AlignVCenter, number);
        if (cell.hidden > 0) {
            p.setFont(bold);
            p.setPen(pal.color(QPalette::Text));
            p.drawText(numRect, Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("+%1").arg(cell.hidden));
        }
    }
    p.setPen(AgendaPaint::gridLineStrong(pal));
    // Starts at the second group, so strong separators fall only between groups, at each group's
    // rounded left edge.
    for (size_t g = 1; g * size_t(perGroup) < m_cells.size(); ++g) {
        const qreal x = std::round(m_cells[g * size_t(perGroup)].rect.left()) + 0.5;
        p.drawLine(QPointF(x, 0), QPointF(x, m_ctx.size.height()));
    }
    AgendaPaint::EventPainter painter(p, pal, m_ctx.font);
    for (const EventBox &box : m_boxes) {
        const AgendaEvent *ev = eventOf(box.key);
        // A box holds only a key; an event removed since layout() is skipped.
        if (!ev)
            continue;
        // An event continued from an earlier day shows its text alone; otherwise its start time
        // comes first.
        const QString line = box.clippedBefore ? textOf(*ev)
                                               : AgendaPaint::timeText(wallSeconds(ev->start)) +
                                                     QLatin1Char(' ') + textOf(*ev);
        painter.draw(box.rect, *ev, {line}, state.selectedEvents.contains(box.key));
    }
}

std::optional<QRectF> AgendaMonthView::slotRect(qint64 wall, qint64 resourceId) const
{
    // Matches by date only; when not grouped resourceId is ignored, and a date outside the visible
    // weeks gives nothing.
    const QDate day = fromWallSeconds(wall).date();
    for (const Cell &cell : m_cells)
        if (cell.day == day && (!m_ctx.grouped || cell.resourceId == resourceId))
            return cell.rect;
    return std::nullopt;
}

} // namespace kv::agenda
