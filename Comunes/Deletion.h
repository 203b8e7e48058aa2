#pragma once
// The one way rows are deleted, whoever asks: a list's "Eliminar" over its marked rows, an
// embedded grid's "Eliminar", the agenda's "Eliminar". Every row asked for is checked against
// the table's rule, set-based in SQL; the question counts only the rows that will go and what
// goes with them, and says how many stay and why; the rows and their dependents go in one
// transaction; the rows that stay are summed up in one banner line.
//
// The rules come from the application (RegisterDeletionRule): this unit knows no table. A table
// without a rule has nothing that depends on it: its rows simply go.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv::data
{
class Connection;
class Dataset;
} // namespace kv::data

namespace kv
{

// What the program knows about deleting rows of one table. Every SQL text takes the keys it
// works on (the rows' rowids, which are their INTEGER PRIMARY KEY) as its parameter ?1, a list
// for KVINSET ("3,8,15").
struct DeletionRule {
    QString table;     // "Asociados"
    QString one, many; // how a user calls its rows: "asociado", "asociados"
    // Rows that must stay: a query giving the keys among ?1 that it refuses, the reason said of
    // one row and of several ("tiene vencimientos o cobros", "tienen vencimientos o cobros"), and
    // the message when the only row asked for is refused (may be empty: the reason is used).
    struct Refusal {
        QString sql;
        QString whyOne, whyMany;
        std::function<QString(kv::data::Connection &, qint64)> single;
    };
    QList<Refusal> refusals;
    // Rows of other tables that go with the rows: counted by countSql over ?1.
    struct Dependent {
        QString countSql;
        QString one, many;
    };
    QList<Dependent> dependents;
    // Statements over ?1 that take the dependents along, run before the rows themselves go.
    QStringList beforeSql;
    // Instead of a plain DELETE, the operation that deletes one row with its side effects (a
    // money operation); it raises DataError when it fails.
    std::function<void(kv::data::Connection &, qint64)> deleteOne;
    // Tables that lists and lookups must read again after a deletion (besides the table).
    QStringList touched;
};

// Registers (or replaces) the rule of rule.table.
void RegisterDeletionRule(const DeletionRule &rule);
// The rule of a table (compared without regard to case), nullptr when it has none.
const DeletionRule *FindDeletionRule(const QString &table);

// How many rows of one kind, said as the user reads it: "1 asociado", "3 asociados".
struct CountedRows {
    qint64 count = 0;
    QString one, many;
    QString text() const;
};

// What a deletion will do, computed before anything is deleted.
struct DeletionPlan {
    QString table;
    qint64 asked = 0;
    QList<qint64> going;       // the keys that will go
    QList<qint64> refusedKeys; // the keys that stay
    struct Refused {
        qint64 count = 0;
        QString why;
        QString single; // the message when the only row asked for stays
    };
    QList<Refused> refused;        // by reason, only reasons that refuse any row
    QList<CountedRows> dependents; // only those with rows
    CountedRows rowsOf(qint64 n) const;
    // "Con ella(s) se eliminarán también …. 150 asociados no se eliminarán porque tienen
    // vencimientos o cobros. Esta operación no podrá deshacerse"
    QString detail() const;
    // The one banner line for the rows that stay: "150 asociados no se han eliminado porque
    // tienen vencimientos o cobros" (several reasons joined by "; "); when the only row asked for
    // stays, its own message. Empty when none stays.
    QString refusalLine() const;
};

// Checks every key against the table's rule and counts what goes with the rows that will go.
// Reads only; raises DataError.
DeletionPlan PlanDeletion(kv::data::Connection &conn, const QString &table,
                          const QList<qint64> &keys);
// Deletes the plan's rows that go, with their dependents, in one transaction: all of it or
// nothing. Raises DataError (the transaction rolled back). rows, when given, is a dataset over
// the table: for a table without a rule, a delete handler of its own deletes each row.
void CarryOutDeletion(kv::data::Connection &conn, const DeletionPlan &plan,
                      kv::data::Dataset *rows = nullptr);

// The question asked before deleting, as each place words it; the detail is the plan's.
struct DeletionQuestion {
    QString caption = QStringLiteral("Eliminar");
    QString one = QStringLiteral("¿Está seguro de querer eliminar la fila seleccionada?");
    QString many = QStringLiteral("¿Está seguro de querer eliminar las %1 filas seleccionadas?");
    // Said before the plan's detail, with %1 the rows that will go ("Va a eliminar %1
    // reserva(s)"); empty: nothing.
    QString intro;
    bool ask = true; // false: no question (the caller asked already)
    // Run once the user has said yes, right before the rows go (a row being typed put back).
    std::function<void()> beforeDeleting;
};

// The whole deletion as the user asks for it: the plan, the question (nothing is asked when
// every row stays), the deletion, the banner line for the rows that stay and the message of a
// failure. Returns how many rows went.
int DeleteRows(kv::data::Connection &conn, const QString &table, const QList<qint64> &keys,
               const DeletionQuestion &question = {}, kv::data::Dataset *rows = nullptr);

// Called with the table and keys of every deletion asked for (for the tests that walk the
// screens: a deletion that does not come through here is not seen).
using DeletionObserver = std::function<void(const QString &table, const QList<qint64> &keys)>;
void SetDeletionObserver(DeletionObserver observer);

} // namespace kv
