/*
 * Shared helpers for the agenda views, plus the AgendaPaint drawing routines. collect() fetches
 * the events of a wall-second range from the store, keeps only shown resources when grouped and
 * puts the ghost in place of the stored event with the same key; byDay() spreads such a list over
 * days, and assignLanes() stacks overlapping spans in side-by-side lanes. eventOf() looks keys up
 * with the same ghost-first rule as collect(). The colour helpers build opaque mixes from the
 * palette, and EventPainter draws one event box with its state stripe, selection frame and text
 * lines.
 */
#include "platform/agenda/AgendaViewLayout.h"

#include "platform/core/SpanishFormat.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kv::agenda
{

const AgendaViewLayout::EventBox *AgendaViewLayout::boxAt(QPointF pt) const
{
    // Searched from the end, so where boxes overlap the one added last wins.
    for (auto it = m_boxes.rbegin(); it != m_boxes.rend(); ++it)
        if (it->rect.contains(pt))
            return &*it;
    return nullptr;
}

std::vector<const AgendaEvent *> AgendaViewLayout::collect(qint64 from, qint64 to) const
{
    std::vector<const AgendaEvent *> out;
    // No store gives no events, the ghost included.
    if (!m_ctx.store)
        return out;
    auto wanted = [&](const AgendaEvent &ev) {
        // Ungrouped, every event is wanted; grouped, only those whose resource is one of the shown
        // columns.
        if (!m_ctx.grouped)
            return true;
        return std::any_of(m_ctx.columns.begin(), m_ctx.columns.end(),
                           [&](const AgendaResource &r) { return r.id == ev.resourceId; });
    };
    const AgendaEvent *ghost = m_ctx.ghost;
    for (const AgendaEvent *ev : m_ctx.store->eventsBetweenWall(from, to)) {
        // The stored copy of the ghost is dropped so the ghost alone stands for that key.
        if (ghost && ev->key == ghost->key)
            continue;
        if (wanted(*ev))
            out.push_back(ev);
    }
    if (ghost && wanted(*ghost)) {
        const qint64 s = wallSeconds(ghost->start);
        // The ghost joins only if it overlaps [from, to) under spansOverlap's rules, so a
        // zero-length ghost at from counts.
        if (spansOverlap(s, s + ghost->durationSecs, from, to)) {
            // Inserted before the first event that starts later, which keeps the list in start
            // order if it already was.
            const auto pos = std::find_if(out.begin(), out.end(), [&](const AgendaEvent *e) {
                return wallSeconds(e->start) > s;
            });
            out.insert(pos, ghost);
        }
    }
    return out;
}

std::vector<std::vector<const AgendaEvent *>>
AgendaViewLayout::byDay(const std::vector<const AgendaEvent *> &events, const QDate &firstDay,
                        int nDays)
{
    // A non-positive day count gives an empty result; d1 is then negative and nothing is pushed.
    std::vector<std::vector<const AgendaEvent *>> out(size_t(std::max(0, nDays)));
    const qint64 origin = wallSeconds(firstDay);
    for (const AgendaEvent *ev : events) {
        const qint64 s = wallSeconds(ev->start) - origin;
        const qint64 f = s + ev->durationSecs;
        // The last day touched: the one holding the last instant, or the start for no length.
        const qint64 lastInstant = f > s ? f - 1 : s;
        // Starts before the first day give -1 instead of truncating toward zero, and the max
        // clamps them to day 0, while an event ending before day 0 gets d1 = -1 and is left out. A
        // start at 23:00 of day 0 lasting 2 hours gives s 82800 and last instant 89999, so days 0
        // and 1; one ending exactly at midnight has last instant 86399 and stays on day 0.
        const qint64 d0 = std::max<qint64>(0, s >= 0 ? s / 86400 : -1);
        const qint64 d1 = std::min<qint64>(nDays - 1, lastInstant >= 0 ? lastInstant / 86400 : -1);
        for (qint64 d = d0; d <= d1; ++d)
            out[size_t(d)].push_back(ev);
    }
    return out;
}

const AgendaEvent *AgendaViewLayout::eventOf(qint64 key) const
{
    // The ghost takes precedence over the store's event with the same key, matching collect().
    if (m_ctx.ghost && m_ctx.ghost->key == key)
        return m_ctx.ghost;
    return m_ctx.store ? m_ctx.store->findEvent(key) : nullptr;
}

QString AgendaViewLayout::textOf(const AgendaEvent &ev) const
{
    // The context's display callback when set, otherwise the caption.
    return m_ctx.displayText ? m_ctx.displayText(ev) : ev.caption;
}

qint64 AgendaViewLayout::resourceAt(int column) const
{
    // Out-of-range column indexes give resource 0.
    return column >= 0 && column < m_ctx.columns.size() ? m_ctx.columns[column].id : 0;
}

namespace AgendaPaint
{

QColor eventFill(const AgendaEvent &ev)
{
    // No label colour means white.
    return ev.labelColor.isValid() ? ev.labelColor : QColor(0xFF, 0xFF, 0xFF);
}

QColor stateColor(EventState s)
{
    switch (s) {
    case EventState::Free:
        return QColor(0xFF, 0xFF, 0xFF);
    case EventState::Tentative:
        return QColor(0x8F, 0xB4, 0xE8);
    case EventState::Busy:
        return QColor(0x1F, 0x4E, 0xB4);
    case EventState::OutOfOffice:
        return QColor(0x80, 0x30, 0x90);
    }
    // Reached only for a value outside the four enumerators; it falls back to the Busy colour.
    return QColor(0x1F, 0x4E, 0xB4);
}

// Opaque mixes of two colours: blending with transparency is far slower to paint.
QColor mix(const QColor &a, const QColor &b, qreal amountOfA)
{
    // k is the weight of a, clamped to 0..1: mixing black into white at 0.16 gives 0.84 in each
    // channel.
    const qreal k = std::clamp<qreal>(amountOfA, 0, 1);
    return QColor::fromRgbF(float(a.redF() * k + b.redF() * (1 - k)),
                            float(a.greenF() * k + b.greenF() * (1 - k)),
                            float(a.blueF() * k + b.blueF() * (1 - k)));
}

QColor gridLine(const QPalette &pal)
{
    // Grid lines are the text colour weighted 0.16, 0.07 (faint) or 0.43 (strong) over the base
    // colour, so they follow light and dark palettes.
    return mix(pal.color(QPalette::WindowText), pal.color(QPalette::Base), 0.16);
}

QColor gridLineFaint(const QPalette &pal)
{
    return mix(pal.color(QPalette::WindowText), pal.color(QPalette::Base), 0.07);
}

QColor gridLineStrong(const QPalette &pal)
{
    return mix(pal.color(QPalette::WindowText), pal.color(QPalette::Base), 0.43);
}

QColor offHours(const QPalette &pal)
{
    return pal.color(QPalette::Base).darker(108);
}

QColor selectionFill(const QPalette &pal)
{
    return mix(pal.color(QPalette::Highlight), pal.color(QPalette::Base), 0.45);
}

EventPainter::EventPainter(QPainter &p, const QPalette &pal, const QFont &font)
    : m_p(p), m_font(font), m_bold(font), m_fm(font), m_boldFm(font),
      m_border(QColor(0x50, 0x50, 0x50), 1),
      m_selected(pal.color(QPalette::Highlight).darker(130), 3)
{
    // m_boldFm was built from the regular font in the initialiser list, so it is rebuilt once
    // m_bold is bold.
    m_bold.setBold(true);
    m_boldFm = QFontMetricsF(m_bold);
}

void EventPainter::draw(const QRectF &r, const AgendaEvent &ev, const QStringList &lines,
                        bool selected)
{
    // Boxes under one pixel in either direction are not drawn.
    if (r.width() < 1 || r.height() < 1)
        return;
    QPainter &p = m_p;
    // Inset by half a pixel so the one-pixel border falls on pixel centres.
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_border);
    p.setBrush(eventFill(ev));
    p.drawRect(box);
    // The state stripe on the left edge.
    const qreal stripe = std::min<qreal>(5, box.width() / 4);
    // The stripe is a quarter of the width up to 5 px and is left out below 2 px, that is for
    // boxes narrower than 8 px.
    if (stripe >= 2)
        p.fillRect(QRectF(box.left() + 0.5, box.top() + 0.5, stripe, box.height() - 1),
                   stateColor(ev.state));
    if (selected) {
        p.setPen(m_selected);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(1, 1, -1, -1));
    }
    const QRectF textRect = box.adjusted(stripe + 3, 1, -2, -1);
    // Text needs more than 4 px each way and at least one line.
    if (textRect.width() <= 4 || textRect.height() <= 4 || lines.isEmpty())
        return;
    p.setPen(QColor(0, 0, 0));
    qreal y = textRect.top();
    const qreal lineH = m_fm.height();
    // A line may still start if it ends no more than a third of a line below the text area; the
    // first line is bold, the rest regular.
    for (int i = 0; i < lines.size() && y + lineH <= textRect.bottom() + lineH / 3; ++i) {
        const QFontMetricsF &fm = i == 0 ? m_boldFm : m_fm;
        p.setFont(i == 0 ? m_bold : m_font);
        const QString &text = lines[i];
        // A narrow box shows the first letters rather than an ellipsis alone.
        const bool fits = fm.horizontalAdvance(text) <= textRect.width();
        // Elides only when the area holds at least six average characters; otherwise the text is
        // drawn whole.
        const bool elide = !fits && textRect.width() >= 6 * fm.averageCharWidth();
        const QString shown = elide ? fm.elidedText(text, Qt::ElideRight, textRect.width()) : text;
        p.drawText(QRectF(textRect.left(), y, textRect.width(), lineH),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        y += lineH;
    }
}

QString timeText(qint64 wallSecs)
{
    // Time of day of wall seconds, with negatives wrapped: -3600 gives 82800, shown as 23:00, and
    // 5400 shows as 01:30.
    qint64 s = wallSecs % 86400;
    if (s < 0)
        s += 86400;
    return QStringLiteral("%1:%2")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'));
}

QString spanText(qint64 start, qint64 finish)
{
    const QDate first = fromWallSeconds(start).date();
    // The last instant is finish - 1, so a span ending at midnight counts as the same day and
    // 22:00 to the next midnight shows as "22:00 - 00:00"; a zero-length span uses its start.
    const QDate last = fromWallSeconds(std::max(start, finish - 1)).date();
    if (first == last)
        return timeText(start) + QStringLiteral(" - ") + timeText(finish);
    const auto dayMonth = [](const QDate &d) { return d.toString(QStringLiteral("dd/MM")); };
    // Otherwise both ends carry day and month, the end's date taken from finish itself.
    return dayMonth(first) + QLatin1Char(' ') + timeText(start) + QStringLiteral(" - ") +
           dayMonth(fromWallSeconds(finish).date()) + QLatin1Char(' ') + timeText(finish);
}

QString shortDayName(int dayOfWeek)
{
    // The first three characters of kv::dayName.
    return kv::dayName(dayOfWeek).left(3);
}

QString dayInitial(int dayOfWeek)
{
    static const char *const initials[] = {"L", "M", "X", "J", "V", "S", "D"};
    // Day numbers 1 to 7 pick an initial; anything else gives an empty string.
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? QString::fromLatin1(initials[dayOfWeek - 1])
                                            : QString();
}

void assignLanes(const std::vector<std::pair<qint64, qint64>> &spans, std::vector<int> &lane,
                 std::vector<int> &laneCount)
{
    // Greedy lane packing over runs of overlapping spans (clusters): each span takes the first
    // lane free at its start, or a new lane, and every span of a cluster gets the cluster's lane
    // count. It reads the spans in the given order, so it gives this result when they are sorted
    // by start.
    lane.assign(spans.size(), 0);
    laneCount.assign(spans.size(), 1);
    std::vector<qint64> laneEnds;
    size_t clusterBegin = 0;
    qint64 clusterEnd = 0;
    // Writes the lane count into every span of the cluster and frees the lanes for the next
    // cluster.
    auto closeCluster = [&](size_t end) {
        const int n = std::max<int>(1, int(laneEnds.size()));
        for (size_t i = clusterBegin; i < end; ++i)
            laneCount[i] = n;
        laneEnds.clear();
    };
    for (size_t i = 0; i < spans.size(); ++i) {
        const auto [s, f] = spans[i];
        // A span starting at or after the latest finish so far opens a new cluster; spans that
        // only touch do not overlap.
        if (i > clusterBegin && s >= clusterEnd) {
            closeCluster(i);
            clusterBegin = i;
        }
        if (i == clusterBegin)
            clusterEnd = f;
        int chosen = -1;
        for (size_t l = 0; l < laneEnds.size(); ++l) {
            // A lane is free when its last span has ended by this start. Spans (0,10), (5,15),
            // (12,20), (20,30) get lanes 0, 1, 0, 0 and counts 2, 2, 2, 1.
            if (laneEnds[l] <= s) {
                chosen = int(l);
                break;
            }
        }
        if (chosen < 0) {
            chosen = int(laneEnds.size());
            laneEnds.push_back(f);
        } else {
            laneEnds[size_t(chosen)] = f;
        }
        lane[i] = chosen;
        clusterEnd = std::max(clusterEnd, f);
    }
    // Closes the last cluster, which the loop leaves open.
    closeCluster(spans.size());
}

} // namespace AgendaPaint

} // namespace kv::agenda
