#pragma once
// The one reading of each kind of value a user types as text: a date, a time of day, an amount.
// Every field of a form, every cell of a grid and every dialog reads what is typed through these,
// so that a text means the same wherever it is typed, and a text refused in one place is refused
// in all. A refusal says why in Spanish; the control adds the field's name.

#include "platform/core/Money.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace kv
{

// What a typed text reads as: its value, or nothing with the reason (empty text: no value and no
// reason, the caller deciding whether the field may be empty).
template <class T> struct TypedReading {
    std::optional<T> value;
    QString refusal;
    bool isEmpty() const { return !value && refusal.isEmpty(); }
};

// The largest amount typed: what the bank's receipt files carry (eleven digits of cents).
inline constexpr Money kMaxTypedAmount = Money::fromCents(99999999999);

// "1.234,50", "1234,5", "1234.50", "12,5 €", "-3": at most two decimals, at most
// 999.999.999,99 €, the dots of the units before groups of three digits. Refused: a malformed
// number ("1.2.3", "1..5", "1e9999") with "«…» no es un importe válido", more decimals with
// "Los importes llevan como mucho dos decimales", a larger amount naming the limit.
TypedReading<Money> readAmount(const QString &text);
// A date in the short format (see parseDate); refused with "«…» no es una fecha válida".
TypedReading<QDate> readDate(const QString &text, const QDate &today = QDate::currentDate());
// A time of day: "23:00", "23.00", "2300", "9:30", "930" or the hour alone ("9"); refused with
// "«…» no es una hora válida".
TypedReading<QTime> readTime(const QString &text);

} // namespace kv
