#pragma once
// What a deletion must leave behind: no row naming a record that is gone. A member with money of
// their own (due items, payments, cash-book entries) is kept; a member without takes what hangs
// from them along. A row of a lookup table that other rows name is kept, and the user is told how
// many rows use it. Usable without any window; the rules only read, or delete in the caller's
// transaction.

#include <QList>
#include <QString>

class Tdtm;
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

// What the deletion of one row would do, for the user before anything is deleted: refused (why,
// for the banner), or the rows that would go with it ("8 inscripciones"; empty when none).
struct DeletionCheck {
    QString refusal;
    QString dependents;
};
// A tariff whose enrolments a due item charges is kept; otherwise its enrolments go with it.
DeletionCheck CheckTariffDeletion(kv::data::Connection &conn, qint64 idTarifaAct);
// An enrolment a due item charges is kept.
DeletionCheck CheckEnrolmentDeletion(kv::data::Connection &conn, qint64 idAsociadoAct);
// The question asked before a row goes: its dependents, when any, said with their number.
QString DeletionQuestionDetail(const DeletionCheck &check);

// The rows of one table that go with a deleted row, for the question asked before: how many, and
// what one and several of them are called.
struct DependentCount {
    qint64 count;
    QString one, many;
};
// What goes with a member (without money), an activity, a fee or an item of material.
QList<DependentCount> MemberDependents(kv::data::Connection &conn, qint64 idAsociado);
QList<DependentCount> ActivityDependents(kv::data::Connection &conn, qint64 idActividad);
QList<DependentCount> FeeDependents(kv::data::Connection &conn, qint64 idCuota);
QList<DependentCount> MaterialDependents(kv::data::Connection &conn, qint64 idMaterial);

// Registers with the one deletion path (Comunes/Deletion.h) the rules of every table whose rows
// the screens delete: which rows stay because money or other rows depend on them, what goes
// with the others, and the money operation that deletes a due item or a payment (through dm).
void RegisterDeletionRules(Tdtm &dm);

} // namespace kv
