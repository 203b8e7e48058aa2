/*
 * Holds the deletion rules of the association file. Helper functions work on a single id: they
 * test whether a member has money, delete a member's details, count dependent rows, phrase what
 * uses a lookup row, and say whether a tariff or enrolment may go. RegisterDeletionRules builds
 * one DeletionRule per deletable table and passes each to RegisterDeletionRule. A rule carries the
 * table's singular and plural names, refusal queries each paired with a message built from a
 * connection and an id, dependent counts, statements to run beforehand, and the tables those
 * statements change. Due items and payments are deleted through Tdtm, and its failure is thrown.
 * The lookup-table rules are generated from kLookups, and their table names must also appear in
 * kLookupNames.
 */
#include "app/DeletionRules.h"

#include "Comunes/Deletion.h"
#include "app/DtmFrm.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Connection.h"

#include <QStringList>

namespace kv
{

namespace
{

// Money of the member: the cash-book entries of a member hang from their payments.
const char *const kMemberMoneySql =
    "SELECT EXISTS (SELECT 1 FROM Vencimientos WHERE IdAsociado = ?1) "
    "OR EXISTS (SELECT 1 FROM Cobros WHERE IdAsociado = ?1) "
    "OR EXISTS (SELECT 1 FROM Caja k INNER JOIN Cobros c ON c.IdCobro = k.IdCobro "
    "WHERE c.IdAsociado = ?1) "
    "OR EXISTS (SELECT 1 FROM AsociadoAct s INNER JOIN Vencimientos v "
    "ON v.IdVencimiento = s.IdVencimiento WHERE s.IdAsociado = ?1) "
    "OR EXISTS (SELECT 1 FROM Reservas r INNER JOIN Vencimientos v "
    "ON v.IdVencimiento = r.IdVencimiento WHERE r.IdAsociado = ?1)";

// Each statement binds the member id once. The five detail tables are deleted. History and sent
// SEPA debits are kept with IdAsociado 0, which the consistency check's SEPA rule skips because it
// only looks at nonzero ids.
const char *const kMemberDetailsSql[] = {
    "DELETE FROM AsociadoCuota WHERE IdAsociado = ?",
    "DELETE FROM AsociadoAct WHERE IdAsociado = ?",
    "DELETE FROM Reservas WHERE IdAsociado = ?",
    "DELETE FROM Hijos WHERE IdAsociado = ?",
    "DELETE FROM MaterialAccion WHERE IdAsociado = ?",
    // What was done stays in the history, naming no member.
    "UPDATE Historico SET IdAsociado = 0 WHERE IdAsociado = ?",
    // So do the SEPA debits sent to the bank.
    "UPDATE AdeudosSEPA SET IdAsociado = 0 WHERE IdAsociado = ?",
};

// A column of another table that names rows of a lookup table, and how a user calls its rows.
struct Use {
    // table and column locate the referring column; one and many are the singular and plural words
    // for counting its rows.
    const char *table, *column, *one, *many;
};
// A lookup table, its key column, and every column elsewhere that stores that key.
struct Lookup {
    const char *table, *key;
    std::initializer_list<Use> uses;
};
// FormasPago is the only lookup named from three tables, so its usage text can list up to three
// counts. Every other lookup has a single use.
const Lookup kLookups[] = {
    {"Tratamientos", "IdTratamiento", {{"Asociados", "IdTratamiento", "asociado", "asociados"}}},
    {"Naturalezas", "IdNaturaleza", {{"Asociados", "IdNaturaleza", "asociado", "asociados"}}},
    {"Origenes", "IdOrigen", {{"Asociados", "IdOrigen", "asociado", "asociados"}}},
    {"Familias", "IdFamilia", {{"Asociados", "IdFamilia", "asociado", "asociados"}}},
    {"Tipos", "IdTipo", {{"Asociados", "IdTipo", "asociado", "asociados"}}},
    {"TiposAct", "IdTipoAct", {{"Actividades", "IdTipoAct", "actividad", "actividades"}}},
    {"Acciones",
     "IdAccion",
     {{"MaterialAccion", "IdAccion", "movimiento de material", "movimientos de material"}}},
    {"Cargos", "IdCargo", {{"Personal", "IdCargo", "empleado", "empleados"}}},
    {"VencEstados",
     "IdVencEstado",
     {{"Vencimientos", "IdVencEstado", "vencimiento", "vencimientos"}}},
    {"Periodicidad", "IdPeriodicidad", {{"Cuotas", "IdPeriodicidad", "cuota", "cuotas"}}},
    {"FormasPago",
     "IdFormaPago",
     {{"Asociados", "IdFormaPago", "asociado", "asociados"},
      {"Vencimientos", "IdFormaPago", "vencimiento", "vencimientos"},
      {"Cobros", "IdFormaPago", "cobro", "cobros"}}},
};

// An enrolment is charged while the due item it names is there.
const char *const kChargedEnrolmentsOfTariffSql =
    "SELECT COUNT(*) FROM AsociadoAct s INNER JOIN Vencimientos v "
    "ON v.IdVencimiento = s.IdVencimiento WHERE s.IdTarifaAct = ?";
// Counts every enrolment of the tariff, charged or not. It is only run once no charged enrolment
// has been found.
const char *const kEnrolmentsOfTariffSql = "SELECT COUNT(*) FROM AsociadoAct WHERE IdTarifaAct = ?";
// Returns 1 when the enrolment's due item still exists and 0 otherwise, read with toBool.
const char *const kEnrolmentChargedSql =
    "SELECT EXISTS (SELECT 1 FROM AsociadoAct s INNER JOIN Vencimientos v "
    "ON v.IdVencimiento = s.IdVencimiento WHERE s.IdAsociadoAct = ?)";
// For example, 1 gives "1 inscripción" and 3 gives "3 inscripciones". Zero would take the plural
// form, but the only caller passes counts above zero.
QString counted(qint64 n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// Case-insensitive, so "formaspago" finds FormasPago. It returns the first match, or nullptr for a
// table that is not a lookup.
const Lookup *findLookup(const QString &table)
{
    for (const Lookup &l : kLookups)
        if (table.compare(QLatin1String(l.table), Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

} // namespace

// Each EXISTS yields 0 or 1, and their OR is read as a bool. Cash entries count through the
// member's payments, and enrolments and reservations count only when their due item still exists.
bool MemberHasMoney(data::Connection &conn, qint64 idAsociado)
{
    return conn.scalar(QString::fromLatin1(kMemberMoneySql), {idAsociado}).toBool();
}

// Runs the statements in array order, with the same id bound to each.
void DeleteMemberDetails(data::Connection &conn, qint64 idAsociado)
{
    for (const char *sql : kMemberDetailsSql)
        conn.exec(QString::fromLatin1(sql), {idAsociado});
}

// Returns an empty string when the table is not in kLookups.
QString LookupKey(const QString &lookupTable)
{
    const Lookup *l = findLookup(lookupTable);
    return l ? QString::fromLatin1(l->key) : QString();
}

// Example for a payment method used by 2 members, 0 due items and 5 payments: the zero count is
// skipped and the result is "2 asociados y 5 cobros". Three counts give "a, b y c", one gives that
// count alone, and none gives an empty string. An unknown table also gives an empty string.
QString LookupUsesText(data::Connection &conn, const QString &lookupTable, qint64 id)
{
    const Lookup *l = findLookup(lookupTable);
    if (!l)
        return QString();
    QStringList parts;
    for (const Use &u : l->uses) {
        // Names from the table above only: nothing from outside goes into the text.
        const qint64 n = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                         .arg(QLatin1String(u.table), QLatin1String(u.column)),
                                     {id})
                             .toLongLong();
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? u.one : u.many));
    }
    // With zero or one part, the join gives an empty string or the part unchanged, with no "y".
    if (parts.size() < 2)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

// Refusal comes first and returns at once with no dependents. Otherwise, all of the tariff's
// enrolments are uncharged, and their count becomes the dependents text.
DeletionCheck CheckTariffDeletion(data::Connection &conn, qint64 idTarifaAct)
{
    DeletionCheck c;
    if (conn.scalar(QString::fromLatin1(kChargedEnrolmentsOfTariffSql), {idTarifaAct})
            .toLongLong() > 0) {
        c.refusal =
            QStringLiteral("No puede borrar esta tarifa porque hay vencimientos asociados a ella");
        return c;
    }
    const qint64 n =
        conn.scalar(QString::fromLatin1(kEnrolmentsOfTariffSql), {idTarifaAct}).toLongLong();
    if (n > 0)
        c.dependents = counted(n, QStringLiteral("inscripción"), QStringLiteral("inscripciones"));
    return c;
}

// Only a refusal is possible; an enrolment has no dependents to report.
DeletionCheck CheckEnrolmentDeletion(data::Connection &conn, qint64 idAsociadoAct)
{
    DeletionCheck c;
    if (conn.scalar(QString::fromLatin1(kEnrolmentChargedSql), {idAsociadoAct}).toBool())
        c.refusal = QStringLiteral(
            "No puede borrar esta inscripción porque hay un vencimiento asociado a ella");
    return c;
}

// For example, dependents "2 inscripciones" gives "Con ella se eliminarán también 2 inscripciones.
// Esta operación no podrá deshacerse". With no dependents, only the last sentence is returned.
QString DeletionQuestionDetail(const DeletionCheck &check)
{
    const QString undo = QStringLiteral("Esta operación no podrá deshacerse");
    if (check.dependents.isEmpty())
        return undo;
    return QStringLiteral("Con ella se eliminarán también %1. ").arg(check.dependents) + undo;
}

namespace
{

// A one-parameter COUNT query and the words for one and for many of its rows.
struct CountSql {
    const char *sql, *one, *many;
};

// Runs one query per entry in list order and keeps zero counts, so the result always has exactly
// one entry per CountSql passed in.
QList<DependentCount> countAll(data::Connection &conn, std::initializer_list<CountSql> counts,
                               qint64 id)
{
    QList<DependentCount> out;
    for (const CountSql &c : counts)
        out.append({conn.scalar(QString::fromLatin1(c.sql), {id}).toLongLong(),
                    QString::fromUtf8(c.one), QString::fromUtf8(c.many)});
    return out;
}

} // namespace

// Counts the same five detail tables that DeleteMemberDetails empties, in the same order.
QList<DependentCount> MemberDependents(data::Connection &conn, qint64 idAsociado)
{
    return countAll(conn,
                    {{"SELECT COUNT(*) FROM AsociadoCuota WHERE IdAsociado = ?",
                      "suscripción a cuotas", "suscripciones a cuotas"},
                     {"SELECT COUNT(*) FROM AsociadoAct WHERE IdAsociado = ?",
                      "inscripción en actividades", "inscripciones en actividades"},
                     {"SELECT COUNT(*) FROM Reservas WHERE IdAsociado = ?", "reserva", "reservas"},
                     {"SELECT COUNT(*) FROM Hijos WHERE IdAsociado = ?", "hijo", "hijos"},
                     {"SELECT COUNT(*) FROM MaterialAccion WHERE IdAsociado = ?",
                      "movimiento de material", "movimientos de material"}},
                    idAsociado);
}

// Enrolments are reached through the activity's tariffs, because an enrolment names a tariff and
// not the activity.
QList<DependentCount> ActivityDependents(data::Connection &conn, qint64 idActividad)
{
    return countAll(conn,
                    {{"SELECT COUNT(*) FROM TarifasAct WHERE IdActividad = ?", "tarifa", "tarifas"},
                     {"SELECT COUNT(*) FROM AsociadoAct WHERE IdTarifaAct IN "
                      "(SELECT IdTarifaAct FROM TarifasAct WHERE IdActividad = ?)",
                      "inscripción", "inscripciones"}},
                    idActividad);
}

QList<DependentCount> FeeDependents(data::Connection &conn, qint64 idCuota)
{
    return countAll(
        conn,
        {{"SELECT COUNT(*) FROM AsociadoCuota WHERE IdCuota = ?", "suscripción", "suscripciones"}},
        idCuota);
}

QList<DependentCount> MaterialDependents(data::Connection &conn, qint64 idMaterial)
{
    return countAll(
        conn,
        {{"SELECT COUNT(*) FROM MaterialAccion WHERE IdMaterial = ?", "movimiento", "movimientos"},
         {"SELECT COUNT(*) FROM Reservas WHERE IdMaterial = ?", "reserva", "reservas"}},
        idMaterial);
}

} // namespace kv

// --- The rules of the one deletion path ---------------------------------------------------

namespace kv
{

namespace
{

using Rule = DeletionRule;

// Reads the single value that sql returns for id, as text.
QString named(data::Connection &conn, const QString &sql, qint64 id)
{
    return conn.scalar(sql, {id}).toString();
}

// A column of another table names the row: "EXISTS (SELECT 1 FROM U WHERE U.col = T.key)".
QString usedCondition(const Lookup &l)
{
    // Builds one EXISTS per use, tied to the outer table by the alias t, and joins them with OR.
    // The caller's query must alias the lookup table as t. For Cargos this yields "EXISTS (SELECT
    // 1 FROM Personal u WHERE u.IdCargo = t.IdCargo)".
    QStringList any;
    for (const Use &u : l.uses)
        any << QStringLiteral("EXISTS (SELECT 1 FROM %1 u WHERE u.%2 = t.%3)")
                   .arg(QLatin1String(u.table), QLatin1String(u.column), QLatin1String(l.key));
    return any.join(QStringLiteral(" OR "));
}

// The words a message uses for rows of a lookup table itself, as opposed to the rows that refer to
// it.
struct LookupName {
    const char *table, *one, *many;
};
// Matched case-sensitively against kLookups below, so each table must be spelled exactly as it is
// there; each of the eleven is.
const LookupName kLookupNames[] = {
    {"Tratamientos", "tratamiento", "tratamientos"},
    {"Naturalezas", "naturaleza", "naturalezas"},
    {"Origenes", "origen", "orígenes"},
    {"Familias", "familia", "familias"},
    {"Tipos", "tipo", "tipos"},
    {"TiposAct", "tipo de actividad", "tipos de actividad"},
    {"Acciones", "acción", "acciones"},
    {"Cargos", "cargo", "cargos"},
    {"VencEstados", "estado", "estados"},
    {"Periodicidad", "periodicidad", "periodicidades"},
    {"FormasPago", "forma de pago", "formas de pago"},
};

// A money operation that failed stops the whole deletion with its reason.
[[noreturn]] void failed(Tdtm &dm)
{
    // Throws whatever Tdtm reports as its last failure. Because the function never returns, a
    // deleteOne lambda that calls it ends there.
    throw dm.LastFailure();
}

} // namespace

// Each rule's queries select rows through KVINSET(?1, …) on the table's key.
void RegisterDeletionRules(Tdtm &dm)
{
    Rule member;
    member.table = QStringLiteral("Asociados");
    member.one = QStringLiteral("asociado");
    member.many = QStringLiteral("asociados");
    // Refuses members that have due items or payments, or enrolments or reservations whose due
    // item still exists. The message ignores both the connection and the id.
    member.refusals << Rule::Refusal{
        QStringLiteral("SELECT a.IdAsociado FROM Asociados a WHERE KVINSET(?1, a.IdAsociado) AND ("
                       "EXISTS (SELECT 1 FROM Vencimientos v WHERE v.IdAsociado = a.IdAsociado) "
                       "OR EXISTS (SELECT 1 FROM Cobros c WHERE c.IdAsociado = a.IdAsociado) "
                       "OR EXISTS (SELECT 1 FROM AsociadoAct s INNER JOIN Vencimientos v "
                       "ON v.IdVencimiento = s.IdVencimiento WHERE s.IdAsociado = a.IdAsociado) "
                       "OR EXISTS (SELECT 1 FROM Reservas r INNER JOIN Vencimientos v "
                       "ON v.IdVencimiento = r.IdVencimiento WHERE r.IdAsociado = a.IdAsociado))"),
        QStringLiteral("tiene vencimientos o cobros"),
        QStringLiteral("tienen vencimientos o cobros"), [](data::Connection &, qint64) {
            return QStringLiteral(
                "No puede borrar el asociado ya que tiene vencimientos, cobros o apuntes de caja");
        }};
    // These counts mirror the five DELETE statements of beforeSql.
    member.dependents = {
        {QStringLiteral("SELECT COUNT(*) FROM AsociadoCuota WHERE KVINSET(?1, IdAsociado)"),
         QStringLiteral("suscripción a cuotas"), QStringLiteral("suscripciones a cuotas")},
        {QStringLiteral("SELECT COUNT(*) FROM AsociadoAct WHERE KVINSET(?1, IdAsociado)"),
         QStringLiteral("inscripción en actividades"),
         QStringLiteral("inscripciones en actividades")},
        {QStringLiteral("SELECT COUNT(*) FROM Reservas WHERE KVINSET(?1, IdAsociado)"),
         QStringLiteral("reserva"), QStringLiteral("reservas")},
        {QStringLiteral("SELECT COUNT(*) FROM Hijos WHERE KVINSET(?1, IdAsociado)"),
         QStringLiteral("hijo"), QStringLiteral("hijos")},
        {QStringLiteral("SELECT COUNT(*) FROM MaterialAccion WHERE KVINSET(?1, IdAsociado)"),
         QStringLiteral("movimiento de material"), QStringLiteral("movimientos de material")}};
    // The details go first. History and SEPA debits are kept, with their member set to 0.
    member.beforeSql = {
        QStringLiteral("DELETE FROM AsociadoCuota WHERE KVINSET(?1, IdAsociado)"),
        QStringLiteral("DELETE FROM AsociadoAct WHERE KVINSET(?1, IdAsociado)"),
        QStringLiteral("DELETE FROM Reservas WHERE KVINSET(?1, IdAsociado)"),
        QStringLiteral("DELETE FROM Hijos WHERE KVINSET(?1, IdAsociado)"),
        QStringLiteral("DELETE FROM MaterialAccion WHERE KVINSET(?1, IdAsociado)"),
        // What was done stays in the history, naming no member; so do the SEPA debits sent.
        QStringLiteral("UPDATE Historico SET IdAsociado = 0 WHERE KVINSET(?1, IdAsociado)"),
        QStringLiteral("UPDATE AdeudosSEPA SET IdAsociado = 0 WHERE KVINSET(?1, IdAsociado)")};
    // Lists each table that beforeSql writes to.
    member.touched = {QStringLiteral("AsociadoCuota"),  QStringLiteral("AsociadoAct"),
                      QStringLiteral("Reservas"),       QStringLiteral("Hijos"),
                      QStringLiteral("MaterialAccion"), QStringLiteral("Historico"),
                      QStringLiteral("AdeudosSEPA")};
    RegisterDeletionRule(member);

    Rule fee;
    fee.table = QStringLiteral("Cuotas");
    fee.one = QStringLiteral("cuota");
    fee.many = QStringLiteral("cuotas");
    // Refused while any due item names the fee; its subscriptions alone are removed with it.
    fee.refusals << Rule::Refusal{
        QStringLiteral("SELECT c.IdCuota FROM Cuotas c WHERE KVINSET(?1, c.IdCuota) AND "
                       "EXISTS (SELECT 1 FROM Vencimientos v WHERE v.IdCuota = c.IdCuota)"),
        QStringLiteral("tiene vencimientos"), QStringLiteral("tienen vencimientos"),
        [](data::Connection &, qint64) {
            return QStringLiteral(
                "No puede borrar esta cuota porque hay vencimientos asociados a ella");
        }};
    fee.dependents = {
        {QStringLiteral("SELECT COUNT(*) FROM AsociadoCuota WHERE KVINSET(?1, IdCuota)"),
         QStringLiteral("suscripción"), QStringLiteral("suscripciones")}};
    fee.beforeSql = {QStringLiteral("DELETE FROM AsociadoCuota WHERE KVINSET(?1, IdCuota)")};
    fee.touched = {QStringLiteral("AsociadoCuota")};
    RegisterDeletionRule(fee);

    // An enrolment is charged while the due item it names is there.
    const QString chargedEnrolment = QStringLiteral(
        "EXISTS (SELECT 1 FROM Vencimientos v WHERE v.IdVencimiento = s.IdVencimiento)");
    Rule activity;
    activity.table = QStringLiteral("Actividades");
    activity.one = QStringLiteral("actividad");
    activity.many = QStringLiteral("actividades");
    // Refused when a due item names the activity directly, or when any enrolment under one of its
    // tariffs is charged. The chargedEnrolment fragment expects AsociadoAct to be aliased s.
    activity.refusals << Rule::Refusal{
        QStringLiteral("SELECT a.IdActividad FROM Actividades a WHERE KVINSET(?1, a.IdActividad) "
                       "AND (EXISTS (SELECT 1 FROM Vencimientos v WHERE v.IdActividad = "
                       "a.IdActividad) OR EXISTS (SELECT 1 FROM TarifasAct t INNER JOIN "
                       "AsociadoAct s ON s.IdTarifaAct = t.IdTarifaAct WHERE t.IdActividad = "
                       "a.IdActividad AND ") +
            chargedEnrolment + QStringLiteral("))"),
        QStringLiteral("tiene vencimientos"), QStringLiteral("tienen vencimientos"),
        [](data::Connection &, qint64) {
            return QStringLiteral(
                "No puede borrar esta actividad porque hay vencimientos asociados a ella");
        }};
    activity.dependents = {
        {QStringLiteral("SELECT COUNT(*) FROM TarifasAct WHERE KVINSET(?1, IdActividad)"),
         QStringLiteral("tarifa"), QStringLiteral("tarifas")},
        {QStringLiteral("SELECT COUNT(*) FROM AsociadoAct WHERE IdTarifaAct IN (SELECT "
                        "IdTarifaAct FROM TarifasAct WHERE KVINSET(?1, IdActividad))"),
         QStringLiteral("inscripción"), QStringLiteral("inscripciones")}};
    // Enrolments are deleted before tariffs because they are found through TarifasAct. In the
    // other order, the subquery would find no tariffs and the enrolments would be left behind.
    activity.beforeSql = {
        QStringLiteral("DELETE FROM AsociadoAct WHERE IdTarifaAct IN (SELECT IdTarifaAct FROM "
                       "TarifasAct WHERE KVINSET(?1, IdActividad))"),
        QStringLiteral("DELETE FROM TarifasAct WHERE KVINSET(?1, IdActividad)")};
    activity.touched = {QStringLiteral("TarifasAct"), QStringLiteral("AsociadoAct")};
    RegisterDeletionRule(activity);

    Rule tariff;
    tariff.table = QStringLiteral("TarifasAct");
    tariff.one = QStringLiteral("tarifa");
    tariff.many = QStringLiteral("tarifas");
    // Refused only for a charged enrolment, meaning one whose due item still exists. Uncharged
    // enrolments are deleted with the tariff.
    tariff.refusals << Rule::Refusal{
        QStringLiteral("SELECT t.IdTarifaAct FROM TarifasAct t WHERE KVINSET(?1, t.IdTarifaAct) "
                       "AND EXISTS (SELECT 1 FROM AsociadoAct s WHERE s.IdTarifaAct = "
                       "t.IdTarifaAct AND ") +
            chargedEnrolment + QStringLiteral(")"),
        QStringLiteral("tiene inscripciones con vencimientos"),
        QStringLiteral("tienen inscripciones con vencimientos"), [](data::Connection &, qint64) {
            return QStringLiteral(
                "No puede borrar esta tarifa porque hay vencimientos asociados a ella");
        }};
    tariff.dependents = {
        {QStringLiteral("SELECT COUNT(*) FROM AsociadoAct WHERE KVINSET(?1, IdTarifaAct)"),
         QStringLiteral("inscripción"), QStringLiteral("inscripciones")}};
    tariff.beforeSql = {QStringLiteral("DELETE FROM AsociadoAct WHERE KVINSET(?1, IdTarifaAct)")};
    tariff.touched = {QStringLiteral("AsociadoAct")};
    RegisterDeletionRule(tariff);

    Rule enrolment;
    enrolment.table = QStringLiteral("AsociadoAct");
    enrolment.one = QStringLiteral("inscripción");
    enrolment.many = QStringLiteral("inscripciones");
    // Has no dependents and no beforeSql. Only a charged enrolment stops it.
    enrolment.refusals << Rule::Refusal{
        QStringLiteral("SELECT s.IdAsociadoAct FROM AsociadoAct s WHERE KVINSET(?1, "
                       "s.IdAsociadoAct) AND ") +
            chargedEnrolment,
        QStringLiteral("tiene un vencimiento"), QStringLiteral("tienen vencimientos"),
        [](data::Connection &, qint64) {
            return QStringLiteral(
                "No puede borrar esta inscripción porque hay un vencimiento asociado a ella");
        }};
    RegisterDeletionRule(enrolment);

    Rule material;
    material.table = QStringLiteral("Material");
    material.one = QStringLiteral("material");
    material.many = QStringLiteral("materiales");
    // Refused when a due item names the material, or when one of its reservations has a due item
    // that still exists.
    material.refusals << Rule::Refusal{
        QStringLiteral("SELECT m.IdMaterial FROM Material m WHERE KVINSET(?1, m.IdMaterial) AND "
                       "(EXISTS (SELECT 1 FROM Vencimientos v WHERE v.IdMaterial = m.IdMaterial) "
                       "OR EXISTS (SELECT 1 FROM Reservas r INNER JOIN Vencimientos v ON "
                       "v.IdVencimiento = r.IdVencimiento WHERE r.IdMaterial = m.IdMaterial))"),
        QStringLiteral("tiene vencimientos"), QStringLiteral("tienen vencimientos"),
        [](data::Connection &, qint64) {
            return QStringLiteral(
                "No puede borrar este material porque hay vencimientos asociados a él");
        }};
    material.dependents = {
        {QStringLiteral("SELECT COUNT(*) FROM MaterialAccion WHERE KVINSET(?1, IdMaterial)"),
         QStringLiteral("movimiento"), QStringLiteral("movimientos")},
        {QStringLiteral("SELECT COUNT(*) FROM Reservas WHERE KVINSET(?1, IdMaterial)"),
         QStringLiteral("reserva"), QStringLiteral("reservas")}};
    material.beforeSql = {
        QStringLiteral("DELETE FROM MaterialAccion WHERE KVINSET(?1, IdMaterial)"),
        QStringLiteral("DELETE FROM Reservas WHERE KVINSET(?1, IdMaterial)")};
    material.touched = {QStringLiteral("MaterialAccion"), QStringLiteral("Reservas")};
    RegisterDeletionRule(material);

    Rule reservation;
    reservation.table = QStringLiteral("Reservas");
    reservation.one = QStringLiteral("reserva");
    reservation.many = QStringLiteral("reservas");
    // Refused whenever IdVencimiento is nonzero, without checking that the due item still exists,
    // unlike the enrolment rule.
    reservation.refusals << Rule::Refusal{
        QStringLiteral("SELECT IdReserva FROM Reservas WHERE KVINSET(?1, IdReserva) AND "
                       "COALESCE(IdVencimiento, 0) <> 0"),
        QStringLiteral("tiene un vencimiento"), QStringLiteral("tienen vencimientos"),
        [](data::Connection &, qint64) {
            return QStringLiteral(
                "No puede borrar la reserva ya que tiene un vencimiento asociado");
        }};
    RegisterDeletionRule(reservation);

    // The deleteOne lambdas keep this pointer, so dm must outlive every use of the registered
    // rules.
    Tdtm *m = &dm;
    Rule due;
    due.table = QStringLiteral("Vencimientos");
    due.one = QStringLiteral("vencimiento");
    due.many = QStringLiteral("vencimientos");
    // COALESCE treats NULL as 0. A due item of Importe 50 with Pendiente 50 and no links may go;
    // once anything is paid or linked, it is refused.
    due.refusals << Rule::Refusal{
        QStringLiteral("SELECT v.IdVencimiento FROM Vencimientos v WHERE KVINSET(?1, "
                       "v.IdVencimiento) AND (COALESCE(v.Pendiente, 0) <> COALESCE(v.Importe, 0) "
                       "OR EXISTS (SELECT 1 FROM CobroVencs l WHERE l.IdVencimiento = "
                       "v.IdVencimiento))"),
        QStringLiteral("está asociado a un cobro"), QStringLiteral("están asociados a cobros"),
        [](data::Connection &, qint64) {
            return QStringLiteral(
                "No se puede eliminar el vencimiento, ya que está asociado a un cobro");
        }};
    // Deletion goes through Tdtm::DeleteDueItem, with the id narrowed to int. A false result
    // throws through failed.
    due.deleteOne = [m](data::Connection &, qint64 id) {
        if (!m->DeleteDueItem(int(id)))
            failed(*m);
    };
    due.touched = {QStringLiteral("Asociados"), QStringLiteral("AsociadoAct"),
                   QStringLiteral("Reservas"), QStringLiteral("Historico")};
    RegisterDeletionRule(due);

    Rule payment;
    payment.table = QStringLiteral("Cobros");
    payment.one = QStringLiteral("cobro");
    payment.many = QStringLiteral("cobros");
    // Only a payment with Exportado nonzero is refused. The message reads the payment's Fecha and
    // formats it as a Spanish date.
    payment.refusals << Rule::Refusal{
        QStringLiteral("SELECT IdCobro FROM Cobros WHERE KVINSET(?1, IdCobro) AND Exportado <> 0"),
        QStringLiteral("está contabilizado"), QStringLiteral("están contabilizados"),
        [](data::Connection &conn, qint64 id) {
            return QStringLiteral("No se puede eliminar el cobro del %1, ya que está contabilizado")
                .arg(formatDate(data::dateFromSql(conn.scalar(
                    QStringLiteral("SELECT Fecha FROM Cobros WHERE IdCobro = ?"), {id}))));
        }};
    // Deleted through Tdtm::DeletePayment with false as its second argument. A false result throws
    // through failed.
    payment.deleteOne = [m](data::Connection &, qint64 id) {
        if (!m->DeletePayment(int(id), false))
            failed(*m);
    };
    payment.touched = {QStringLiteral("CobroVencs"), QStringLiteral("Vencimientos"),
                       QStringLiteral("Asociados"), QStringLiteral("Caja"),
                       QStringLiteral("Historico")};
    RegisterDeletionRule(payment);

    Rule cash;
    cash.table = QStringLiteral("Caja");
    cash.one = QStringLiteral("apunte");
    cash.many = QStringLiteral("apuntes");
    // One query text shared by both refusal messages, captured by value so that it outlives this
    // function.
    const QString concepto = QStringLiteral("SELECT Concepto FROM Caja WHERE IdCaja = ?");
    cash.refusals << Rule::Refusal{
        QStringLiteral("SELECT IdCaja FROM Caja WHERE KVINSET(?1, IdCaja) AND "
                       "COALESCE(IdCobro, 0) <> 0"),
        QStringLiteral("pertenece a un cobro"), QStringLiteral("pertenecen a cobros"),
        [concepto](data::Connection &conn, qint64 id) {
            return QStringLiteral("No se puede eliminar el apunte \"%1\", ya que pertenece a un "
                                  "cobro")
                .arg(named(conn, concepto, id));
        }};
    // A second, separate refusal for entries with Exportado nonzero, with its own message.
    cash.refusals << Rule::Refusal{
        QStringLiteral("SELECT IdCaja FROM Caja WHERE KVINSET(?1, IdCaja) AND Exportado <> 0"),
        QStringLiteral("está contabilizado"), QStringLiteral("están contabilizados"),
        [concepto](data::Connection &conn, qint64 id) {
            return QStringLiteral("No se puede eliminar el apunte \"%1\", ya que está "
                                  "contabilizado")
                .arg(named(conn, concepto, id));
        }};
    RegisterDeletionRule(cash);

    // A row of a lookup table that other rows name stays: the user is told how many use it.
    for (const Lookup &l : kLookups) {
        // One rule per kLookups entry. Its one and many come from kLookupNames.
        Rule lookup;
        lookup.table = QString::fromLatin1(l.table);
        // The scan has no break, but each table appears once, so exactly one entry matches.
        for (const LookupName &n : kLookupNames)
            if (lookup.table == QLatin1String(n.table)) {
                lookup.one = QString::fromUtf8(n.one);
                lookup.many = QString::fromUtf8(n.many);
            }
        const QString table = lookup.table;
        const QString key = QString::fromLatin1(l.key);
        // Payment method 1 is refused outright, before the general in-use refusal is added.
        if (table == QLatin1String("FormasPago"))
            // The cash method is the one that charges and agenda rely on.
            lookup.refusals << Rule::Refusal{
                QStringLiteral("SELECT IdFormaPago FROM FormasPago WHERE KVINSET(?1, "
                               "IdFormaPago) AND IdFormaPago = 1"),
                QStringLiteral("es la forma de pago en efectivo"),
                QStringLiteral("son la forma de pago en efectivo"), [](data::Connection &, qint64) {
                    return QStringLiteral("La forma de pago \"Efectivo\" no puede ser borrada");
                }};
        // %1 is the table and %2 the key. For Cargos this expands to "SELECT t.IdCargo FROM Cargos
        // t WHERE KVINSET(?1, t.IdCargo) AND (EXISTS (SELECT 1 FROM Personal u WHERE u.IdCargo =
        // t.IdCargo))".
        lookup.refusals << Rule::Refusal{
            QStringLiteral("SELECT t.%2 FROM %1 t WHERE KVINSET(?1, t.%2) AND (%3)")
                .arg(table, key, usedCondition(l)),
            QStringLiteral("está en uso"), QStringLiteral("están en uso"),
            [table, key](data::Connection &conn, qint64 id) {
                // Names the row by its Nombre and appends LookupUsesText's counts, for example:
                // "…en uso en 2 asociados y 5 cobros".
                return QStringLiteral("No puede borrar \"%1\" porque está en uso en %2")
                    .arg(named(conn,
                               QStringLiteral("SELECT Nombre FROM %1 WHERE %2 = ?").arg(table, key),
                               id),
                         LookupUsesText(conn, table, id));
            }};
        RegisterDeletionRule(lookup);
    }
}

} // namespace kv
