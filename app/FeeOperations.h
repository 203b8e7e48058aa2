#pragma once
// The operations behind the fee and activity screens, usable without any window: the pending
// amounts the subscription and enrolment grids show, the places taken per activity, the rules
// for deleting a fee, an activity or a tariff (refused while due items point at it, otherwise the
// rows that hang from it go in the same transaction), adding every member to a fee, and the
// immediate charge of an activity enrolment.
//
// Each writing operation runs in its own transaction level (a savepoint inside the caller's), so
// a failure leaves the file as it was.

#include "platform/core/Money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>

class Tdtm;
namespace kv::data
{
class Connection;
}

namespace kv
{

// What a due item was charged for.
enum class DueOrigin { Fee, Activity };

// What is still pending on the due items of one fee (or activity), per member: only members with
// something pending (sum of Pendiente greater than 0) are present.
QHash<qint64, Money> PendingByMember(kv::data::Connection &conn, DueOrigin origin, qint64 id);

// The places taken per activity: the sum of the enrolled quantities over all its tariffs.
// Activities without enrolments are absent.
QHash<qint64, qint64> PlacesTaken(kv::data::Connection &conn);

// Whether any due item (pending or paid) was made for the fee or the activity.
bool HasDueItems(kv::data::Connection &conn, DueOrigin origin, qint64 id);

// The rows that hang from a fee (its subscriptions), an activity (its tariffs and their
// enrolments) or a tariff (its enrolments) are deleted. Called right before the row itself is
// deleted, inside the same transaction.
void DeleteFeeSubscriptions(kv::data::Connection &conn, qint64 idCuota);
void DeleteActivityDetails(kv::data::Connection &conn, qint64 idActividad);
void DeleteTariffEnrolments(kv::data::Connection &conn, qint64 idTarifaAct);

// Subscribes to the fee every member that has no subscription to it yet (an ended one counts),
// starting on inicio and without end, in the members' order (by surname). One transaction: a row
// that fails rolls back the whole addition and raises DataError. progress (may be empty) gets
// the members done and the total. Returns how many subscriptions were added.
int AddAllMembersToFee(kv::data::Connection &conn, qint64 idCuota, const QDate &inicio,
                       const std::function<void(int done, int total)> &progress = {});

// The members of the association (the maximum of the progress of the addition).
int MemberCount(kv::data::Connection &conn);

// Charges an enrolment at once, in one transaction: a due item dated today for the tariff's
// amount times the quantity, in cash (payment method 1), described by Config.CargoActividad with
// the activity's and the tariff's names; the member's balance lowered by it (the payment that
// follows raises it back); the enrolment marked with the due item; Tdtm::PayDueItem; and the
// history line "Nuevo vto. con cobro: <description>". When PayDueItem fails (it tells the user),
// everything is rolled back. Other failures roll back and show "No se ha podido realizar el
// cobro." with the reason. Returns the new due item's id, 0 when nothing was charged.
int ChargeEnrolment(Tdtm &dm, qint64 idAsociadoAct);

} // namespace kv
