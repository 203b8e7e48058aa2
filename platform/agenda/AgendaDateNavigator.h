#pragma once
// The agenda's date navigator: three months one above the other, Monday first, today framed,
// the selected days highlighted and the days with events in bold. A click selects a day, a
// drag selects a run of days, the arrows of the first month's title page a month back or on.

#include <QDate>
#include <QWidget>
#include <functional>

namespace kv::agenda
{

class AgendaDateNavigator : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRows = 3;

    explicit AgendaDateNavigator(QWidget *parent = nullptr);

    // The first month shown (its day is ignored).
    void setFirstMonth(const QDate &month);
    QDate firstMonth() const { return m_first; }
    // The highlighted days; the months shown follow when the first of them is out of view.
    void setSelection(const QDate &first, const QDate &last);
    QDate selectionFirst() const { return m_selFirst; }
    QDate selectionLast() const { return m_selLast; }
    // Which days are drawn in bold (days with events).
    void setBusyDayTest(std::function<bool(const QDate &)> test);
    void setToday(const QDate &today);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The day under a point; null outside the day cells.
    QDate dayAt(QPoint pt) const;
    QRect dayRect(const QDate &day) const;

signals:
    void daysSelected(const QDate &first, const QDate &last);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int cell() const;
    int monthHeight() const;
    QRect prevArrow() const;
    QRect nextArrow() const;

    QDate m_first;
    QDate m_selFirst, m_selLast;
    QDate m_today;
    QDate m_dragAnchor;
    std::function<bool(const QDate &)> m_busy;
};

} // namespace kv::agenda
