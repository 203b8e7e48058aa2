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

} // namespace kv
