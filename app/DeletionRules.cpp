#include "app/DeletionRules.h"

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
    const char *table, *column, *one, *many;
};
struct Lookup {
    const char *table, *key;
    std::initializer_list<Use> uses;
};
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
const char *const kEnrolmentsOfTariffSql = "SELECT COUNT(*) FROM AsociadoAct WHERE IdTarifaAct = ?";
const char *const kEnrolmentChargedSql =
    "SELECT EXISTS (SELECT 1 FROM AsociadoAct s INNER JOIN Vencimientos v "
    "ON v.IdVencimiento = s.IdVencimiento WHERE s.IdAsociadoAct = ?)";
QString counted(qint64 n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

const Lookup *findLookup(const QString &table)
{
    for (const Lookup &l : kLookups)
        if (table.compare(QLatin1String(l.table), Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

} // namespace

bool MemberHasMoney(data::Connection &conn, qint64 idAsociado)
{
    return conn.scalar(QString::fromLatin1(kMemberMoneySql), {idAsociado}).toBool();
}

void DeleteMemberDetails(data::Connection &conn, qint64 idAsociado)
{
    for (const char *sql : kMemberDetailsSql)
        conn.exec(QString::fromLatin1(sql), {idAsociado});
}

QString LookupKey(const QString &lookupTable)
{
    const Lookup *l = findLookup(lookupTable);
    return l ? QString::fromLatin1(l->key) : QString();
}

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
    if (parts.size() < 2)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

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

DeletionCheck CheckEnrolmentDeletion(data::Connection &conn, qint64 idAsociadoAct)
{
    DeletionCheck c;
    if (conn.scalar(QString::fromLatin1(kEnrolmentChargedSql), {idAsociadoAct}).toBool())
        c.refusal = QStringLiteral(
            "No puede borrar esta inscripción porque hay un vencimiento asociado a ella");
    return c;
}

QString DeletionQuestionDetail(const DeletionCheck &check)
{
    const QString undo = QStringLiteral("Esta operación no podrá deshacerse");
    if (check.dependents.isEmpty())
        return undo;
    return QStringLiteral("Con ella se eliminarán también %1. ").arg(check.dependents) + undo;
}

namespace
{

struct CountSql {
    const char *sql, *one, *many;
};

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
