/*
 * A time-of-day field on TypedValueEdit: the typed text, read by readTime, becomes m_time, which
 * is always shown as "HH:mm". commitText takes unchanged text at once, and refuses an empty or
 * unreadable text while keeping the time.
 */
#include "platform/widgets/TimeField.h"

#include "platform/widgets/DateField.h"

#include "platform/core/TypedText.h"

namespace kv
{

TimeEdit::TimeEdit(QWidget *parent) : TypedValueEdit(parent)
{
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 16);
    showTime();
}

QTime TimeEdit::parse(const QString &text)
{
    return readTime(text).value.value_or(QTime());
}

void TimeEdit::showTime()
{
    showValueText(m_time.toString(QStringLiteral("HH:mm")));
}

void TimeEdit::setTime(const QTime &t)
{
    // Seconds are dropped, so 9:30:45 is kept as 09:30, and an invalid time becomes 00:00;
    // timeChanged fires only when the result differs.
    const QTime v = t.isValid() ? QTime(t.hour(), t.minute()) : QTime(0, 0);
    const bool changed = v != m_time;
    m_time = v;
    showTime();
    if (changed)
        emit timeChanged(m_time);
}

bool TimeEdit::commitText()
{
    const QString typed = text().trimmed();
    if (typed == m_time.toString(QStringLiteral("HH:mm")))
        return true;
    if (typed.isEmpty()) {
        refuse(QStringLiteral("Debe indicar una hora"), QStringLiteral("en"));
        return false;
    }
    const auto reading = readTime(typed);
    if (reading.value) {
        setTime(*reading.value);
        return true;
    }
    refuse(reading.refusal);
    return false;
}

} // namespace kv
