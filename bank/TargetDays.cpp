/*
 * Decides TARGET days from weekends, fixed dates and Easter, which is computed by integer
 * arithmetic. NextTargetDay steps forward one day at a time.
 */
#include "bank/TargetDays.h"

namespace kv::sepa
{

QDate EasterSunday(int year)
{
    // The anonymous Gregorian algorithm (Meeus, Jones, Butcher).
    const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

bool IsTargetDay(const QDate &day)
{
    // QDate's dayOfWeek gives 6 and 7 for Saturday and Sunday.
    if (!day.isValid() || day.dayOfWeek() >= 6)
        return false;
    const int m = day.month(), d = day.day();
    if ((m == 1 && d == 1) || (m == 5 && d == 1) || (m == 12 && (d == 25 || d == 26)))
        return false;
    const QDate easter = EasterSunday(day.year());
    // Good Friday is Easter Sunday minus 2; Easter Monday is plus 1.
    return day != easter.addDays(-2) && day != easter.addDays(1);
}

QDate NextTargetDay(const QDate &day)
{
    QDate d = day;
    // Stops on an invalid date, which is then returned.
    while (d.isValid() && !IsTargetDay(d))
        d = d.addDays(1);
    return d;
}

} // namespace kv::sepa
