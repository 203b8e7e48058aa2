/*
 * Keeps resources in a list and events in a hash keyed by event key, and answers range queries
 * through an array sorted by start that is rebuilt lazily. Every mutation marks the index dirty
 * and goes through touch(), which emits changed() at once or, inside beginUpdate()/endUpdate(),
 * defers it to the end of the outermost update. Times are compared as wall seconds: Julian day
 * times 86400 plus seconds of the day, with no time zone.
 */
#include "platform/agenda/AgendaStore.h"

#include <algorithm>

namespace kv::agenda
{

namespace
{
constexpr qint64 kSecsPerDay = 86400;
}

qint64 wallSeconds(const QDate &d)
{
    return d.toJulianDay() * kSecsPerDay;
}

qint64 wallSeconds(const QDateTime &dt)
{
    return wallSeconds(dt.date()) + dt.time().msecsSinceStartOfDay() / 1000;
}

QDateTime fromWallSeconds(qint64 secs)
{
    // Floors toward minus infinity for times before the Julian epoch: secs = -1 gives day 0 and
    // rest -1, corrected to day -1 and rest 86399.
    qint64 day = secs / kSecsPerDay;
    qint64 rest = secs % kSecsPerDay;
    if (rest < 0) {
        rest += kSecsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(rest * 1000)));
}

QDateTime AgendaEvent::finish() const
{
    return fromWallSeconds(wallSeconds(start) + durationSecs);
}

// Spans are half-open; an empty or reversed span is a point. Two points overlap only when equal,
// and a point must lie in [start, finish): 10 overlaps [10, 20) but not [0, 10).
bool spansOverlap(qint64 aStart, qint64 aFinish, qint64 bStart, qint64 bFinish)
{
    const bool aPoint = aFinish <= aStart;
    const bool bPoint = bFinish <= bStart;
    if (aPoint && bPoint)
        return aStart == bStart;
    if (aPoint)
        return bStart <= aStart && aStart < bFinish;
    if (bPoint)
        return aStart <= bStart && bStart < aFinish;
    return aStart < bFinish && bStart < aFinish;
}

AgendaStore::AgendaStore(QObject *parent) : QObject(parent) {}

void AgendaStore::beginUpdate()
{
    ++m_updateDepth;
}

void AgendaStore::endUpdate()
{
    // An endUpdate() without a matching beginUpdate() is ignored.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0 && m_pendingChange) {
        m_pendingChange = false;
        emit changed();
    }
}

void AgendaStore::touch()
{
    if (m_updateDepth > 0)
        m_pendingChange = true;
    else
        emit changed();
}

void AgendaStore::setResources(const QList<AgendaResource> &resources)
{
    m_resources = resources;
    touch();
}

void AgendaStore::addResource(const AgendaResource &resource)
{
    m_resources.append(resource);
    touch();
}

void AgendaStore::clearResources()
{
    m_resources.clear();
    touch();
}

int AgendaStore::indexOfResource(qint64 id) const
{
    for (int i = 0; i < m_resources.size(); ++i)
        if (m_resources[i].id == id)
            return i;
    return -1;
}

QString AgendaStore::resourceName(qint64 id) const
{
    const int i = indexOfResource(id);
    return i < 0 ? QString() : m_resources[i].name;
}

void AgendaStore::postEvent(const AgendaEvent &event)
{
    AgendaEvent copy = event;
    // Negative durations are stored as 0, so every indexed finish is at or after its start, which
    // the m_longest bound relies on.
    if (copy.durationSecs < 0)
        copy.durationSecs = 0;
    m_events[copy.key] = std::move(copy);
    m_indexDirty = true;
    touch();
}

bool AgendaStore::removeEvent(qint64 key)
{
    if (m_events.erase(key) == 0)
        return false;
    m_indexDirty = true;
    touch();
    return true;
}

void AgendaStore::clearEvents()
{
    m_events.clear();
    m_indexDirty = true;
    touch();
}

std::optional<AgendaEvent> AgendaStore::event(qint64 key) const
{
    const auto it = m_events.find(key);
    if (it == m_events.end())
        return std::nullopt;
    return it->second;
}

const AgendaEvent *AgendaStore::findEvent(qint64 key) const
{
    const auto it = m_events.find(key);
    return it == m_events.end() ? nullptr : &it->second;
}

void AgendaStore::rebuildIndex() const
{
    if (!m_indexDirty)
        return;
    m_index.clear();
    m_index.reserve(m_events.size());
    m_longest = 0;
    for (const auto &[key, ev] : m_events) {
        const qint64 s = wallSeconds(ev.start);
        m_index.push_back({s, s + ev.durationSecs, key});
        m_longest = std::max(m_longest, ev.durationSecs);
    }
    // Ties on start are ordered by key, so results come out in a stable order.
    std::sort(m_index.begin(), m_index.end(), [](const IndexEntry &a, const IndexEntry &b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    m_indexDirty = false;
}

std::vector<const AgendaEvent *> AgendaStore::eventsBetween(const QDateTime &from,
                                                            const QDateTime &to) const
{
    return eventsBetweenWall(wallSeconds(from), wallSeconds(to));
}

std::vector<const AgendaEvent *> AgendaStore::eventsBetweenWall(qint64 from, qint64 to) const
{
    rebuildIndex();
    std::vector<const AgendaEvent *> out;
    // Nothing that starts before from - m_longest can reach from.
    const qint64 earliest = from - m_longest;
    // With m_longest 7200 and from 36000, the search begins at the first entry starting at 28800
    // or later.
    auto it = std::lower_bound(m_index.begin(), m_index.end(), earliest,
                               [](const IndexEntry &e, qint64 v) { return e.start < v; });
    // The bound on start is inclusive so a point query, from equal to to, still finds a span that
    // starts exactly there.
    for (; it != m_index.end() && it->start <= to; ++it) {
        if (spansOverlap(it->start, it->finish, from, to))
            out.push_back(&m_events.at(it->key));
    }
    return out;
}

QList<AgendaEvent> AgendaStore::conflictingEvents(qint64 resourceId, const QDateTime &start,
                                                  const QDateTime &finish,
                                                  std::optional<qint64> excludeKey) const
{
    QList<AgendaEvent> out;
    for (const AgendaEvent *ev : eventsBetween(start, finish)) {
        if (ev->resourceId != resourceId || (excludeKey && ev->key == *excludeKey))
            continue;
        out.append(*ev);
    }
    return out;
}

QList<AgendaEvent> AgendaStore::conflictingEvents(const AgendaEvent &event) const
{
    // Passing the event's own key keeps a stored event from conflicting with itself.
    return conflictingEvents(event.resourceId, event.start, event.finish(), event.key);
}

} // namespace kv::agenda
