#pragma once
// The month view: the weeks of the month of the first selected day, one box per day with its
// events listed by start; side by side for each resource on the page when grouped.

#include "platform/agenda/AgendaViewLayout.h"

namespace kv::agenda
{

class AgendaMonthView : public AgendaViewLayout
{
public:
    void layout() override;
    void paint(QPainter &p, const AgendaPaintState &state) const override;
    std::optional<AgendaSlot> slotAt(QPointF pt) const override;
    std::optional<QRectF> slotRect(qint64 wall, qint64 resourceId) const override;
    QDate firstDay() const override;
    QDate lastDay() const override { return firstDay().addDays(7 * m_weeks - 1); }

private:
    struct Cell {
        QDate day;
        qint64 resourceId = 0;
        QRectF rect;
        int hidden = 0; // events that did not fit
    };
    std::vector<Cell> m_cells;
    qreal m_headerH = 20;
    int m_weeks = 5;
};

} // namespace kv::agenda
