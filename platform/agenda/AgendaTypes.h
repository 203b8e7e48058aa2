#pragma once
// Plain values of the agenda: resources, events, views. No widget header.
//
// Times are wall-clock times: an event that starts at 10:00 and lasts 90 minutes ends at 11:30
// of the same calendar day whatever the daylight-saving rules of the machine. Internally every
// instant is a count of wall-clock seconds (see wallSeconds()).

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace kv::agenda
{

// A column (or row) of the agenda: a reservable material in the association program.
struct AgendaResource {
    qint64 id = 0;
    QString name;
    bool operator==(const AgendaResource &) const = default;
};

// How an event shows the time it takes; drawn as a stripe on the event's left edge.
enum class EventState { Free = 0, Tentative = 1, Busy = 2, OutOfOffice = 3 };

struct AgendaEvent {
    qint64 key = 0;          // unique within the store (the reservation id)
    qint64 resourceId = 0;   // the resource the event belongs to
    QString caption;         // first line of the event
    QString message;         // further text under the caption
    QDateTime start;         // local wall-clock start
    qint64 durationSecs = 0; // spans of 24 hours or more are kept whole
    QColor labelColor;       // invalid: no label (the default event colour)
    EventState state = EventState::Busy;

    QDateTime finish() const;
    bool operator==(const AgendaEvent &) const = default;
};

// The views the agenda can show.
enum class AgendaViewKind { Day, Week, Month, Year, TimeGrid };

// Wall-clock seconds of a date and time (days since the Julian epoch times 86400 plus the time
// of day); a difference of two of them is the elapsed wall-clock time.
qint64 wallSeconds(const QDateTime &dt);
qint64 wallSeconds(const QDate &d);
QDateTime fromWallSeconds(qint64 secs);

// A colour written the Windows way, 0x00BBGGRR (12639424 is the pale green C0DCC0).
inline QColor colorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
inline quint32 colorToBgr(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

// Half-open spans [aStart, aFinish) and [bStart, bFinish) overlap when they share some time;
// spans that only touch do not. An event of no length overlaps a span that contains its
// instant (its own start included), and another event of no length at the same instant.
bool spansOverlap(qint64 aStart, qint64 aFinish, qint64 bStart, qint64 bFinish);

} // namespace kv::agenda
