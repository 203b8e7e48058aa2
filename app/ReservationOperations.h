#pragma once
// The money side of the reservations agenda, without widgets: the price of a reservation and
// its immediate charge (a due item paid in cash at once, in one transaction).

#include "platform/core/Money.h"

#include <QString>
#include <QTime>
#include <QVariant>

class Tdtm;

namespace kv
{

// A reservation's "Inicio" or "Duracion" as the time of day it holds (00:00 when empty).
QTime ReservationTime(const QVariant &stored);

// A reservation keeps its length as hours and minutes of one day: a span of 24 hours or more
// would lose whole days without a word, so it is never stored.
inline constexpr qint64 kLongestReservationSecs = 24 * 3600 - 1;
inline bool ReservationTooLong(qint64 secs)
{
    return secs > kLongestReservationSecs;
}

// Hourly material: Alquiler × hours + Alquiler ÷ 60 × minutes of the duration taken as a time
// of day (seconds ignored), rounded once to the currency's four decimals, half away from zero.
// Flat material: Alquiler, whatever the duration.
Money ReservationPrice(Money alquiler, bool porHoras, const QTime &duracion);

// Why a charge did not happen, for the screen to tell.
enum class InvoiceResult { Charged, AlreadyCharged, NotFound, Failed };

// Charges reservation idReserva at price: a due item of the member for the material (cash,
// pending, the reservation's date, the "CargoMaterial" description), the reservation marked
// with it, and the due item paid through Tdtm::PayDueItem, all in one transaction; then the
// history line "Nuevo vto. con cobro: %s". The reservation is read again inside the
// transaction: one already charged (by the daily maintenance or another screen) is refused.
// Failures of the database roll everything back and are told in an error box.
InvoiceResult InvoiceReservation(Tdtm &dm, qint64 idReserva, Money price, int *newId = nullptr);

} // namespace kv
