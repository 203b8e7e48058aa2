#pragma once
// Day and week views: one column per visible day (per resource and day when grouped), time
// running down in half-hour slots, the hours outside the working day shaded.

#include "platform/agenda/AgendaViewLayout.h"

namespace kv::agenda
{

class AgendaTimeGridView : public AgendaViewLayout
{
public:
    static constexpr qint64 kSlotSecs = 1800;

    void layout() override;
    void paint(QPainter &p, const AgendaPaintState &state) const override;
    std::optional<AgendaSlot> slotAt(QPointF pt) const override;
    Edge edgeAt(const EventBox &box, QPointF pt) const override;
    std::optional<QRectF> slotRect(qint64 wall, qint64 resourceId) const override;
    QRectF scrolledRect() const override { return m_body; }
    int visibleLength() const override { return int(m_body.height()); }
    int contentLength() const override { return int(m_slotH * 48); }
    int scrollFor(const QTime &time) const override;
    QDate firstDay() const override;
    QDate lastDay() const override;

    QRectF bodyRect() const { return m_body; }

private:
    struct Column {
        QDate day;
        qint64 resourceId = 0;
        QRectF rect; // the whole height of the body
    };
    qreal yOf(qint64 secsOfDay) const;
    void paintHeaders(QPainter &p) const;
    QString dayLabel(const QDate &d, qreal width) const;

    std::vector<Column> m_columns;
    QRectF m_body;
    qreal m_slotH = 20;
    qreal m_ruler = 40;
    qreal m_rowH = 20;
    int m_headerRows = 1;
};

} // namespace kv::agenda
