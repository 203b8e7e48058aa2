#pragma once
// The agenda's event store: resources and events kept in memory, filled and changed by the
// program (the agenda widget never creates events of its own). No widget header.
//
//   store.beginUpdate();
//   store.setResources({{1, "Pista de tenis"}, {2, "Sala"}});
//   for (...) store.postEvent(ev);   // adds, or replaces the event with the same key
//   store.endUpdate();               // changed() is emitted once here
//
// Outside beginUpdate()/endUpdate() every change emits changed() at once.

#include "platform/agenda/AgendaTypes.h"

#include <QList>
#include <QObject>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kv::agenda
{

class AgendaStore : public QObject
{
    Q_OBJECT
public:
    explicit AgendaStore(QObject *parent = nullptr);

    // Bulk changes: updates nest; changed() is emitted once when the outermost one ends, and
    // only when something changed.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }

    // Resources, in the order they are shown.
    void setResources(const QList<AgendaResource> &resources);
    void addResource(const AgendaResource &resource);
    void clearResources();
    const QList<AgendaResource> &resources() const { return m_resources; }
    int indexOfResource(qint64 id) const;  // -1 when unknown
    QString resourceName(qint64 id) const; // empty when unknown

    // Events, identified by their key.
    void postEvent(const AgendaEvent &event); // adds or replaces
    bool removeEvent(qint64 key);             // false when there was none
    void clearEvents();
    std::optional<AgendaEvent> event(qint64 key) const;
    const AgendaEvent *findEvent(qint64 key) const; // valid until the next change
    bool contains(qint64 key) const { return m_events.count(key) != 0; }
    int eventCount() const { return int(m_events.size()); }

    // Events whose span overlaps [from, to), ordered by start then key. The pointers are valid
    // until the next change of the store.
    std::vector<const AgendaEvent *> eventsBetween(const QDateTime &from,
                                                   const QDateTime &to) const;
    std::vector<const AgendaEvent *> eventsBetweenWall(qint64 from, qint64 to) const;

    // The events of one resource whose spans overlap [start, finish), without the event whose
    // key is excludeKey (pass the event's own key to ask "who else is there?").
    QList<AgendaEvent> conflictingEvents(qint64 resourceId, const QDateTime &start,
                                         const QDateTime &finish,
                                         std::optional<qint64> excludeKey = std::nullopt) const;
    // The same for a stored or proposed event: the others of its resource that overlap it.
    QList<AgendaEvent> conflictingEvents(const AgendaEvent &event) const;

signals:
    void changed();

private:
    struct IndexEntry {
        qint64 start;
        qint64 finish;
        qint64 key;
    };
    void touch();
    void rebuildIndex() const;

    QList<AgendaResource> m_resources;
    std::unordered_map<qint64, AgendaEvent> m_events;
    mutable std::vector<IndexEntry> m_index; // ordered by start, then key
    mutable bool m_indexDirty = false;
    mutable qint64 m_longest = 0; // the longest duration in the index
    int m_updateDepth = 0;
    bool m_pendingChange = false;
};

} // namespace kv::agenda
