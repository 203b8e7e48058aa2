#pragma once
// The horizontal time grid ("Continuo"): time runs across in half-hour slots over a week from
// the first selected day, one row per resource when grouped (a single row otherwise).

#include "platform/agenda/AgendaViewLayout.h"

namespace kv::agenda
{

class AgendaTimelineView : public AgendaViewLayout
{
public:
    static constexpr qint64 kSlotSecs = 1800;
    static constexpr int kDays = 7;

    void layout() override;
    void paint(QPainter &p, const AgendaPaintState &state) const override;
    std::optional<AgendaSlot> slotAt(QPointF pt) const override;
    Edge edgeAt(const EventBox &box, QPointF pt) const override;
    std::optional<QRectF> slotRect(qint64 wall, qint64 resourceId) const override;
    QRectF scrolledRect() const override { return m_body; }
    int visibleLength() const override { return int(m_body.width()); }
    Qt::Orientation scrollOrientation() const override { return Qt::Horizontal; }
    int contentLength() const override { return int(m_hourW * 24 * kDays); }
    int scrollFor(const QTime &time) const override;
    QDate firstDay() const override;
    QDate lastDay() const override { return firstDay().addDays(kDays - 1); }

private:
    struct Row {
        qint64 resourceId = 0;
        QString name;
        QRectF rect;
    };
    qreal xOf(qint64 wall) const;

    std::vector<Row> m_rows;
    QRectF m_body;
    qreal m_hourW = 48;
    qreal m_rowH = 20;
    qreal m_nameW = 0;
    qint64 m_origin = 0;
};

} // namespace kv::agenda
