#pragma once
// The geometry and painting of one kind of agenda view. A view lays out what the context asks
// for (visible days, resource columns, size, scroll position), paints it, and answers which
// time slot and which event lie under a point. The mouse handling is the canvas's and is the
// same for every view. No widget header: the views paint on any QPainter.

#include "platform/agenda/AgendaStore.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPalette>
#include <QPen>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kv::agenda
{

using DisplayTextFn = std::function<QString(const AgendaEvent &)>;

struct AgendaViewContext {
    const AgendaStore *store = nullptr;
    QList<QDate> days;             // the visible days of the day, week and time-grid views
    QDate anchor;                  // the first selected day (month and year views)
    QList<AgendaResource> columns; // the resources on the page when grouped, else empty
    bool grouped = false;
    QTime workStart{8, 0};
    QTime workEnd{20, 0};
    QDate today;
    QFont font;
    QPalette palette;
    QSize size;                         // the area to lay out, without scroll bars
    int scroll = 0;                     // offset along scrollOrientation()
    DisplayTextFn displayText;          // caption shown for an event; the caption when empty
    const AgendaEvent *ghost = nullptr; // the event being dragged, shown instead of the stored one
};

// A selectable span of time on one resource (0: no resource), in wall-clock seconds.
struct AgendaSlot {
    qint64 start = 0;
    qint64 finish = 0;
    qint64 resourceId = 0;
    bool operator==(const AgendaSlot &) const = default;
};

struct AgendaPaintState {
    QSet<qint64> selectedEvents;
    std::optional<AgendaSlot> timeSelection;
};

class AgendaViewLayout
{
public:
    struct EventBox {
        qint64 key = 0;
        QRectF rect;
        bool clippedBefore = false; // the event began before this box
        bool clippedAfter = false;  // the event goes on after this box
    };
    enum class Edge { None, Start, Finish };

    virtual ~AgendaViewLayout() = default;

    void setContext(const AgendaViewContext &ctx) { m_ctx = ctx; }
    const AgendaViewContext &context() const { return m_ctx; }

    virtual void layout() = 0;
    virtual void paint(QPainter &p, const AgendaPaintState &state) const = 0;
    // The slot under a point; nullopt outside the grid (headers, rulers).
    virtual std::optional<AgendaSlot> slotAt(QPointF pt) const = 0;
    // The resizable edge of a box under a point, if the view resizes events.
    virtual Edge edgeAt(const EventBox &, QPointF) const { return Edge::None; }
    // Scrolling along one axis: the content's length (0 when the view fits), the offset that
    // brings a time of day (of the first day) to the start of the view, and where to start:
    // the beginning of the working day in the time views.
    virtual Qt::Orientation scrollOrientation() const { return Qt::Vertical; }
    virtual int contentLength() const { return 0; }
    virtual int scrollFor(const QTime &) const { return 0; }
    int initialScroll() const { return scrollFor(m_ctx.workStart); }
    virtual int visibleLength() const { return 0; }    // the scrolled area's length on screen
    virtual QRectF scrolledRect() const { return {}; } // where the scrolled content shows
    // The rectangle of the slot that holds a wall-clock instant on a resource (ignored when
    // the view is not grouped); nullopt when the view does not show it.
    virtual std::optional<QRectF> slotRect(qint64 wall, qint64 resourceId) const = 0;
    // The first and last day the view shows.
    virtual QDate firstDay() const = 0;
    virtual QDate lastDay() const = 0;

    const std::vector<EventBox> &boxes() const { return m_boxes; }
    // The topmost box under a point.
    const EventBox *boxAt(QPointF pt) const;

protected:
    // Events overlapping [from, to) that belong to the view (the resources on the page when
    // grouped), with the dragged event in place of its stored copy, ordered by start.
    std::vector<const AgendaEvent *> collect(qint64 from, qint64 to) const;
    // The same events filed under each of nDays days from firstDay that they touch.
    static std::vector<std::vector<const AgendaEvent *>>
    byDay(const std::vector<const AgendaEvent *> &events, const QDate &firstDay, int nDays);
    const AgendaEvent *eventOf(qint64 key) const;
    QString textOf(const AgendaEvent &ev) const;
    qint64 resourceAt(int column) const;

    AgendaViewContext m_ctx;
    std::vector<EventBox> m_boxes;
};

// Shared drawing of the views.
namespace AgendaPaint
{
QColor eventFill(const AgendaEvent &ev);
QColor stateColor(EventState s);
QColor mix(const QColor &a, const QColor &b, qreal amountOfA);
QColor gridLine(const QPalette &pal);
QColor gridLineFaint(const QPalette &pal);
QColor gridLineStrong(const QPalette &pal);
QColor offHours(const QPalette &pal);
QColor selectionFill(const QPalette &pal);
// Draws event boxes: fill of the label colour, state stripe, border, text lines clipped to the
// box (the first in bold); a selected event gets a heavy border in the highlight colour. Made
// once per paint, so that fonts and metrics are not built for every box.
class EventPainter
{
public:
    EventPainter(QPainter &p, const QPalette &pal, const QFont &font);
    void draw(const QRectF &r, const AgendaEvent &ev, const QStringList &lines, bool selected);

private:
    QPainter &m_p;
    QFont m_font, m_bold;
    QFontMetricsF m_fm, m_boldFm;
    QPen m_border, m_selected;
};
QString timeText(qint64 wallSecs); // "10:00"
// "10:00 - 11:30"; with the days when it ends on another day: "12/12 10:00 - 13/12 16:00".
QString spanText(qint64 start, qint64 finish);
QString shortDayName(int dayOfWeek); // "lun"
QString dayInitial(int dayOfWeek);   // "L", "M", "X", ...
// Assigns lanes to spans ordered by start: lane index of each span and, for each span, the
// number of lanes of the cluster of overlapping spans it belongs to.
void assignLanes(const std::vector<std::pair<qint64, qint64>> &spans, std::vector<int> &lane,
                 std::vector<int> &laneCount);
} // namespace AgendaPaint

} // namespace kv::agenda
