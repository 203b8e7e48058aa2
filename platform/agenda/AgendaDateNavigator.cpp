/*
 * Draws kRows months one above the other, each a title band, a row of day initials and six week
 * rows of square cells whose size comes from the font. dayRect and dayAt map a date to its cell
 * and a point back to its date with the same left margin and month height, and paintEvent places
 * each day with dayRect, so what is drawn and what a click hits agree. m_first, the selection,
 * today, the drag anchor and the busy test are the state that the painting and the mouse handlers
 * share. A press on a day starts a selection, a move stretches it from the anchor, and the release
 * emits daysSelected once.
 */
#include "platform/agenda/AgendaDateNavigator.h"

#include "platform/agenda/AgendaViewLayout.h"
#include "platform/core/SpanishFormat.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv::agenda
{

AgendaDateNavigator::AgendaDateNavigator(QWidget *parent) : QWidget(parent)
{
    // The first month shown is the current one, and the selection starts as today alone.
    m_today = QDate::currentDate();
    m_first = QDate(m_today.year(), m_today.month(), 1);
    m_selFirst = m_selLast = m_today;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int AgendaDateNavigator::cell() const
{
    // With a font 13 pixels high, 13 × 1.45 = 18.85 rounds up to a 19-pixel cell.
    return int(std::ceil(fontMetrics().height() * 1.45));
}

int AgendaDateNavigator::monthHeight() const
{
    // With a 19-pixel cell: 19 × 8 + 9 = 161 pixels per month.
    return cell() * 8 + cell() / 2; // title, day initials, six weeks
}

QSize AgendaDateNavigator::sizeHint() const
{
    // With a 19-pixel cell: 142 wide (seven columns and half a cell) and 483 high for three
    // months.
    return QSize(cell() * 7 + cell() / 2, monthHeight() * kRows);
}

void AgendaDateNavigator::setFirstMonth(const QDate &month)
{
    // The month is kept as its first day; an unchanged month skips the repaint.
    const QDate m(month.year(), month.month(), 1);
    if (m == m_first)
        return;
    m_first = m;
    update();
}

void AgendaDateNavigator::setSelection(const QDate &first, const QDate &last)
{
    m_selFirst = first;
    m_selLast = last;
    // With m_first on 1 March this is 31 May; only the first day is tested, so the last one may
    // still lie past the view.
    const QDate lastShown = m_first.addMonths(kRows).addDays(-1);
    if (first < m_first || first > lastShown)
        m_first = QDate(first.year(), first.month(), 1);
    update();
}

void AgendaDateNavigator::setBusyDayTest(std::function<bool(const QDate &)> test)
{
    m_busy = std::move(test);
    update();
}

void AgendaDateNavigator::setToday(const QDate &today)
{
    m_today = today;
    update();
}

QRect AgendaDateNavigator::prevArrow() const
{
    return QRect(0, 0, cell(), cell());
}

QRect AgendaDateNavigator::nextArrow() const
{
    return QRect(width() - cell(), 0, cell(), cell());
}

QRect AgendaDateNavigator::dayRect(const QDate &day) const
{
    const int c = cell();
    // The seven columns are centred; the half cell of width left over in sizeHint splits into the
    // two side margins.
    const int left = (width() - 7 * c) / 2;
    for (int m = 0; m < kRows; ++m) {
        const QDate month = m_first.addMonths(m);
        if (day.year() != month.year() || day.month() != month.month())
            continue;
        // For a month starting on a Wednesday (dayOfWeek 3), day 1 has index 2 (column 2, row 0)
        // and day 6 has index 7 (column 0, row 1).
        const int index = month.dayOfWeek() - 1 + day.day() - 1;
        // Two cells down: the title and the day initials.
        const int top = m * monthHeight() + 2 * c;
        return QRect(left + (index % 7) * c, top + (index / 7) * c, c, c);
    }
    // A day outside the shown months gets a null rectangle.
    return {};
}

QDate AgendaDateNavigator::dayAt(QPoint pt) const
{
    const int c = cell();
    const int left = (width() - 7 * c) / 2;
    const int m = pt.y() / monthHeight();
    if (m < 0 || m >= kRows || pt.x() < left || pt.x() >= left + 7 * c)
        return {};
    const int y = pt.y() - m * monthHeight() - 2 * c;
    // Points on the title or the initials row, and those below the sixth week, hit no day.
    if (y < 0 || y >= 6 * c)
        return {};
    const QDate month = m_first.addMonths(m);
    const int index = (y / c) * 7 + (pt.x() - left) / c;
    // This reverses dayRect: in a month starting on a Wednesday, column 1 of row 0 gives index 1
    // and day 0, which is rejected as a blank cell.
    const int day = index - (month.dayOfWeek() - 1) + 1;
    if (day < 1 || day > month.daysInMonth())
        return {};
    return QDate(month.year(), month.month(), day);
}

void AgendaDateNavigator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const int c = cell();
    const int left = (width() - 7 * c) / 2;
    QFont bold = font();
    bold.setBold(true);
    for (int m = 0; m < kRows; ++m) {
        const QDate month = m_first.addMonths(m);
        const int top = m * monthHeight();
        const QRect title(0, top, width(), c);
        p.fillRect(title, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::ButtonText));
        p.setFont(bold);
        QString name = kv::monthName(month.month());
        // Only the first letter is raised to upper case.
        name[0] = name[0].toUpper();
        p.drawText(title, Qt::AlignCenter, QStringLiteral("%1 %2").arg(name).arg(month.year()));
        // The arrows are drawn only on the first month's title, where prevArrow and nextArrow are
        // hit-tested.
        if (m == 0) {
            p.drawText(prevArrow(), Qt::AlignCenter, QStringLiteral("\u25C2"));
            p.drawText(nextArrow(), Qt::AlignCenter, QStringLiteral("\u25B8"));
        }
        p.setFont(font());
        for (int d = 0; d < 7; ++d)
            p.drawText(QRect(left + d * c, top + c, c, c), Qt::AlignCenter,
                       AgendaPaint::dayInitial(d + 1));
        p.setPen(AgendaPaint::gridLine(pal));
        p.drawLine(left, top + 2 * c - 1, left + 7 * c, top + 2 * c - 1);
        for (int day = 1; day <= month.daysInMonth(); ++day) {
            const QDate date(month.year(), month.month(), day);
            const QRect r = dayRect(date);
            const bool selected = date >= m_selFirst && date <= m_selLast;
            if (selected)
                p.fillRect(r, pal.color(QPalette::Highlight));
            if (date == m_today) {
                p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 1));
                p.setBrush(Qt::NoBrush);
                // The frame is shrunk by one pixel so the one-pixel pen stays inside the cell.
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
            p.setFont(m_busy && m_busy(date) ? bold : font());
            // Saturdays and Sundays are dimmed unless they are selected.
            p.setPen(selected ? pal.color(QPalette::HighlightedText)
                              : (date.dayOfWeek() >= 6 ? pal.color(QPalette::PlaceholderText)
                                                       : pal.color(QPalette::Text)));
            p.drawText(r, Qt::AlignCenter, QString::number(day));
        }
    }
}

void AgendaDateNavigator::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pt = e->position().toPoint();
    // The arrows are tested before the day cells and page through the months without changing the
    // selection.
    if (prevArrow().contains(pt)) {
        setFirstMonth(m_first.addMonths(-1));
        return;
    }
    if (nextArrow().contains(pt)) {
        setFirstMonth(m_first.addMonths(1));
        return;
    }
    const QDate d = dayAt(pt);
    if (!d.isValid())
        return;
    // The press only starts the selection; daysSelected waits for the release.
    m_dragAnchor = d;
    m_selFirst = m_selLast = d;
    update();
}

void AgendaDateNavigator::mouseMoveEvent(QMouseEvent *e)
{
    // Moves are ignored unless the press landed on a day; points off the cells keep the last
    // range.
    if (!m_dragAnchor.isValid())
        return;
    const QDate d = dayAt(e->position().toPoint());
    if (!d.isValid())
        return;
    // min and max let the drag run backwards from the anchor as well.
    m_selFirst = std::min(d, m_dragAnchor);
    m_selLast = std::max(d, m_dragAnchor);
    update();
}

void AgendaDateNavigator::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_dragAnchor.isValid())
        return;
    // The anchor is cleared so that later moves no longer stretch the range.
    m_dragAnchor = QDate();
    emit daysSelected(m_selFirst, m_selLast);
}

} // namespace kv::agenda
