/*
 * Keeps a date, or none, apart from the field's text, turns typed text into that date, and offers
 * a calendar pop-up. Typed text reaches the date only through commitText. setNullableDate always
 * redraws the text but emits dateChanged only when the date really changes. showCalendar first
 * commits the text, then builds a new pop-up that deletes itself on close; a picked day goes
 * through setDateByUser and emits editingFinished. The event filter lets Escape close only the
 * calendar.
 */
#include "platform/widgets/DateField.h"

#include "platform/core/TypedText.h"

#include "platform/core/SpanishFormat.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace kv
{

namespace
{
// Draws a downward triangle in the palette's button-text colour, so the arrow follows the widget's
// colours.
QIcon calendarIcon(const QWidget *w)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(w->palette().color(QPalette::ButtonText));
    const QPointF arrow[] = {{4, 6}, {12, 6}, {8, 11}};
    p.drawPolygon(arrow, 3);
    return QIcon(pm);
}
} // namespace

NullableDateEdit::NullableDateEdit(QWidget *parent) : TypedValueEdit(parent)
{
    QAction *open = addAction(calendarIcon(this), QLineEdit::TrailingPosition);
    open->setToolTip(QStringLiteral("Calendario"));
    connect(open, &QAction::triggered, this, &NullableDateEdit::showCalendar);
    // The minimum width comes from the font, so a full date text still fits beside the trailing
    // calendar button.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 32);
}

void NullableDateEdit::showDate()
{
    showValueText(formatDate(m_date));
}

void NullableDateEdit::setNullableDate(const QDate &d)
{
    // Any invalid date is stored as the null QDate, so clearing an already empty field compares
    // equal and emits nothing.
    const QDate v = d.isValid() ? d : QDate();
    // The change is worked out before storing: showDate runs every time to put back the shown
    // text, but dateChanged fires only on a real change.
    const bool changed = v != m_date;
    m_date = v;
    showDate();
    if (changed)
        emit dateChanged(m_date);
}

void NullableDateEdit::setDateByUser(const QDate &d)
{
    setNullableDate(d);
}

bool NullableDateEdit::commitText()
{
    const QString typed = text().trimmed();
    // Text that still shows the current date, such as an untouched "01/06/2020", is accepted
    // without being read again, so leaving an unchanged field is never refused.
    if (typed == formatDate(m_date))
        return true;
    // Empty text clears the date only when the field is nullable; otherwise it is refused and
    // stays as typed.
    if (typed.isEmpty()) {
        if (m_nullable) {
            setDateByUser(QDate());
            return true;
        }
        refuse(QStringLiteral("Debe indicar una fecha"), QStringLiteral("en"));
        return false;
    }
    // readDate yields either a value or a refusal message; on refusal the text stays and m_date is
    // unchanged.
    const auto reading = readDate(typed);
    if (reading.value) {
        setDateByUser(*reading.value);
        return true;
    }
    refuse(reading.refusal);
    return false;
}

QCalendarWidget *NullableDateEdit::calendar() const
{
    return m_popup ? m_popup->findChild<QCalendarWidget *>() : nullptr;
}

void NullableDateEdit::showCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    // A date typed is taken first, so that the calendar opens on it; a text refused stays in
    // the field until a day is picked in its place.
    commitText();
    // Any earlier calendar is deleted first; m_popup is a guarded pointer, so a pop-up already
    // closed and deleted has left it null.
    delete m_popup;
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *lay = new QVBoxLayout(popup);
    lay->setContentsMargins(1, 1, 1, 1);
    auto *cal = new QCalendarWidget(popup);
    cal->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setGridVisible(true);
    cal->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    lay->addWidget(cal);
    cal->installEventFilter(this);
    // Activation and a single click both close the pop-up before storing the day, then emit
    // editingFinished so a cell editor around the field takes the value.
    connect(cal, &QCalendarWidget::activated, this, [this, popup](const QDate &d) {
        popup->close();
        setDateByUser(d);
        emit editingFinished();
    });
    connect(cal, &QCalendarWidget::clicked, this, [this, popup](const QDate &d) {
        popup->close();
        setDateByUser(d);
        emit editingFinished();
    });
    m_popup = popup;
    popup->adjustSize();
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // A pop-up that would pass the screen's bottom opens above the field instead, and x is
        // clamped to keep it inside the available width.
        if (pos.y() + popup->height() > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
        pos.setX(std::max(avail.left(), std::min(pos.x(), avail.right() - popup->width())));
    }
    popup->move(pos);
    popup->show();
    cal->setFocus();
}

bool NullableDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_popup && watched == calendar()) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_popup->close(); // only the calendar: the date stays as it was
            return true;
        }
    }
    return TypedValueEdit::eventFilter(watched, event);
}

void NullableDateEdit::keyPressEvent(QKeyEvent *e)
{
    // F4 or Alt+Down opens the calendar and does not reach the line edit.
    if (e->key() == Qt::Key_F4 ||
        (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        showCalendar();
        return;
    }
    TypedValueEdit::keyPressEvent(e);
}

} // namespace kv
