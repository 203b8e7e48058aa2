#pragma once
// The year view: one row per month of the year of the first selected day, the days placed
// under their day of the week, each day's events as thin bars of their label colour. The
// year view is never grouped by resource.

#include "platform/agenda/AgendaViewLayout.h"

namespace kv::agenda
{

class AgendaYearView : public AgendaViewLayout
{
public:
    static constexpr int kColumns = 37; // a month spans at most 37 weekday-aligned columns

    void layout() override;
    void paint(QPainter &p, const AgendaPaintState &state) const override;
    std::optional<AgendaSlot> slotAt(QPointF pt) const override;
    std::optional<QRectF> slotRect(qint64 wall, qint64 resourceId) const override;
    QDate firstDay() const override { return QDate(m_ctx.anchor.year(), 1, 1); }
    QDate lastDay() const override { return QDate(m_ctx.anchor.year(), 12, 31); }

private:
    QRectF cellRect(const QDate &d) const;
    qreal m_nameW = 60;
    qreal m_headerH = 20;
    qreal m_cellW = 20;
    qreal m_cellH = 20;
};

} // namespace kv::agenda
