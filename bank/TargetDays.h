#pragma once
// The days on which the euro's payment system settles (TARGET): every day but Saturdays,
// Sundays, 1 January, Good Friday, Easter Monday, 1 May, 25 and 26 December. A SEPA direct
// debit is collected on one of them.

#include <QDate>

namespace kv::sepa
{

// Easter Sunday of a year of the Gregorian calendar.
QDate EasterSunday(int year);

bool IsTargetDay(const QDate &day);

// The first TARGET day on or after day.
QDate NextTargetDay(const QDate &day);

// The first collection date a remittance made on `today` can ask for: a TARGET day not before
// tomorrow.
inline QDate FirstCollectionDate(const QDate &today)
{
    return NextTargetDay(today.addDays(1));
}

} // namespace kv::sepa
