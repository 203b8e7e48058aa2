#pragma once
// The association file's schema, declared once: every table and column with its type name, its
// default and the file version in which it appeared. New files, the template and the upgrade of
// older files are all derived from this declaration.
//
// Type names keep the old engine's types so the dataset layer can tell them apart:
// "COUNTER" is the table's AUTOINCREMENT key, "LONG", "BYTE", "TEXT(n)", "MEMO", "BLOB",
// "CURRENCY" (INTEGER ten-thousandths), "DATETIME" (ISO text) and "YESNO" (0/1).

#include <QString>
#include <QStringList>
#include <vector>

namespace kv::schema
{

// Versions of the file, oldest first; the last one is what this program writes.
inline constexpr const char *kVersion104 = "1.0.4";
inline constexpr const char *kVersion11 = "1.1";
inline constexpr const char *kVersion111 = "1.1.1";
inline constexpr const char *kVersion112 = "1.1.2";
inline constexpr const char *kVersion113 = "1.1.3";
inline constexpr const char *kCurrentVersion = kVersion113;

// Known versions in upgrade order.
const QStringList &Versions();
// Position of a version in Versions(), -1 when unknown.
int VersionIndex(const QString &version);

struct Column {
    QString name;
    QString type;  // "COUNTER", "LONG", "BYTE", "TEXT(40)", "MEMO", "BLOB", "CURRENCY", ...
    QString since; // file version in which the column appeared

    bool isKey() const { return type == QLatin1String("COUNTER"); }
    // The column's declaration for CREATE TABLE / ADD COLUMN, with its default.
    QString declaration() const;
};

struct Table {
    QString name;
    std::vector<Column> columns;

    const Column *column(const QString &name) const;
};

// Every table of the association file, in a stable order.
const std::vector<Table> &Tables();
const Table *FindTable(const QString &name);

// Statements that create an empty file at the given version: tables with the columns that
// existed then, the indexes of the hot paths and the rows the program relies on. The Version
// row carries `version` as Archivo and `program` as Programa.
QStringList CreateStatements(const QString &version, const QString &program);

// One step of the upgrade: the statements that bring a file from `from` to `to`. Writing `to`
// into Version.Archivo belongs to the step too (the caller does it in the same transaction).
struct UpgradeStep {
    QString from;
    QString to;
    QStringList statements;
};
const std::vector<UpgradeStep> &UpgradeSteps();

// The date of signature given to the direct-debit orders of a file made before mandates were
// kept: the day the Spanish banks gave the orders they carried over from their old format.
inline constexpr const char *kMigratedMandateDate = "2009-10-31";

// Statements that give every account its IBAN computed from its four Spanish parts, where they
// are 4, 4, 2 and 10 digits and no IBAN is there yet (members and the association), and every
// member paying by direct debit who has no mandate a reference made from the member's code and
// kMigratedMandateDate as its date of signature. The references are unique: a code that is not a
// plain SEPA identifier, or that two members share, gives "KV-" and the member's number instead.
QStringList FillSepaStatements();

// Indexes for the hot paths (due items by member and by fee+member+date, links by payment and
// by due item, payments by member, cash by payment, history and reservations by date); each
// statement is "CREATE INDEX IF NOT EXISTS", safe to run on any version.
QStringList IndexStatements();

} // namespace kv::schema
