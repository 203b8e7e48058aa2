#pragma once
// What a deletion must leave behind: no row naming a record that is gone. A member with money of
// their own (due items, payments, cash-book entries) is kept; a member without takes what hangs
// from them along. A row of a lookup table that other rows name is kept, and the user is told how
// many rows use it. Usable without any window; the rules only read, or delete in the caller's
// transaction.

#include <QString>

namespace kv::data
{
class Connection;
}

namespace kv
{

// Whether money belongs to the member: a due item, a payment (and so its cash-book entry), or an
// enrolment or reservation charged by a due item that is still there.
bool MemberHasMoney(kv::data::Connection &conn, qint64 idAsociado);

// Deletes what hangs from a member without money: subscriptions, enrolments, reservations,
// children and material movements; the member's history lines stay, naming no member (0).
// Called right before the member's own row is deleted, inside the same transaction.
void DeleteMemberDetails(kv::data::Connection &conn, qint64 idAsociado);

// How many rows of other tables name the row of a lookup table, for the user: "21 asociados,
// 222 vencimientos y 130 cobros". Empty when no row names it or the table is not a lookup.
QString LookupUsesText(kv::data::Connection &conn, const QString &lookupTable, qint64 id);

// The key column of a lookup table ("IdFormaPago" of "FormasPago"); empty for any other table.
QString LookupKey(const QString &lookupTable);

} // namespace kv
