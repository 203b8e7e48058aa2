/*
 * Pending amounts, places taken and checks for existing due items, plus the writes behind
 * deleting, subscribing and charging, all run as SQL on the kv::data::Connection they are given.
 * Reads bind the fee, activity or tariff id as the only value and fold the rows into hashes keyed
 * by id. AddAllMembersToFee and ChargeEnrolment open a Transaction and commit only at the end, so
 * an exception or early return before commit() leaves the Transaction uncommitted.
 */
#include "app/FeeOperations.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/UserFormat.h"
#include "platform/core/OutputText.h"
#include "platform/data/Connection.h"

using kv::data::Connection;
using kv::data::DataError;
using kv::data::Query;
using kv::data::Transaction;

namespace
{

// HAVING drops members whose due items sum to 0 or less, so a member whose payments cover
// everything is absent rather than mapped to zero.
const QString kPendingFeeSql =
    QStringLiteral("SELECT IdAsociado, SUM(Pendiente) FROM Vencimientos WHERE IdCuota = ? "
                   "GROUP BY IdAsociado HAVING SUM(Pendiente) > 0");
const QString kPendingActivitySql =
    QStringLiteral("SELECT IdAsociado, SUM(Pendiente) FROM Vencimientos WHERE IdActividad = ? "
                   "GROUP BY IdAsociado HAVING SUM(Pendiente) > 0");
// The inner join leaves out tariffs with no enrolments, and the sum runs over all tariffs of one
// activity: two tariffs with quantities 3 and 2 give 5 places.
const QString kPlacesTakenSql =
    QStringLiteral("SELECT TarifasAct.IdActividad, SUM(AsociadoAct.Cantidad) FROM TarifasAct "
                   "INNER JOIN AsociadoAct ON TarifasAct.IdTarifaAct = AsociadoAct.IdTarifaAct "
                   "GROUP BY TarifasAct.IdActividad");
// LIMIT 1 makes this an existence test; with no row the scalar is null, which HasDueItems reads as
// false.
const QString kFeeDueItemSql =
    QStringLiteral("SELECT 1 FROM Vencimientos WHERE IdCuota = ? LIMIT 1");
const QString kActivityDueItemSql =
    QStringLiteral("SELECT 1 FROM Vencimientos WHERE IdActividad = ? LIMIT 1");

// Members without a subscription to the fee, in the order of the member table.
const QString kMissingMembersSql = QStringLiteral(
    "SELECT IdAsociado FROM Asociados WHERE IdAsociado NOT IN "
    "(SELECT IdAsociado FROM AsociadoCuota WHERE IdCuota = ? AND IdAsociado IS NOT NULL) "
    "ORDER BY Apellidos COLLATE ES, IdAsociado");
// The three placeholders are bound by position in AddAllMembersToFee: member, fee, start date.
const QString kInsertSubscriptionSql =
    QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, Inicio) VALUES (?, ?, ?)");

// The COALESCE turns a missing due item into 0, which ChargeEnrolment reads as "not charged yet".
// The last column tells whether the enrolled member still exists.
const QString kEnrolmentSql =
    QStringLiteral("SELECT AsociadoAct.IdAsociado, AsociadoAct.Cantidad, "
                   "COALESCE(AsociadoAct.IdVencimiento, 0), TarifasAct.Importe, TarifasAct.Nombre, "
                   "Actividades.IdActividad, Actividades.Nombre, EXISTS (SELECT 1 FROM Asociados "
                   "WHERE Asociados.IdAsociado = AsociadoAct.IdAsociado) FROM AsociadoAct "
                   "INNER JOIN TarifasAct ON TarifasAct.IdTarifaAct = AsociadoAct.IdTarifaAct "
                   "INNER JOIN Actividades ON Actividades.IdActividad = TarifasAct.IdActividad "
                   "WHERE AsociadoAct.IdAsociadoAct = ?");

// The detail, when there is one, is shown in preference to the general message.
QString errorText(const DataError &e)
{
    return e.detail().isEmpty() ? e.message() : e.detail();
}

} // namespace

namespace kv
{

QHash<qint64, Money> PendingByMember(Connection &conn, DueOrigin origin, qint64 id)
{
    QHash<qint64, Money> out;
    Query q(conn, origin == DueOrigin::Fee ? kPendingFeeSql : kPendingActivitySql, {id});
    while (q.next())
        out.insert(q.toInt64(0), q.toMoney(1));
    return out;
}

QHash<qint64, qint64> PlacesTaken(Connection &conn)
{
    QHash<qint64, qint64> out;
    Query q(conn, kPlacesTakenSql);
    while (q.next())
        out.insert(q.toInt64(0), q.toInt64(1));
    return out;
}

bool HasDueItems(Connection &conn, DueOrigin origin, qint64 id)
{
    return !conn.scalar(origin == DueOrigin::Fee ? kFeeDueItemSql : kActivityDueItemSql, {id})
                .isNull();
}

void DeleteFeeSubscriptions(Connection &conn, qint64 idCuota)
{
    conn.exec(QStringLiteral("DELETE FROM AsociadoCuota WHERE IdCuota = ?"), {idCuota});
}

void DeleteTariffEnrolments(Connection &conn, qint64 idTarifaAct)
{
    conn.exec(QStringLiteral("DELETE FROM AsociadoAct WHERE IdTarifaAct = ?"), {idTarifaAct});
}

// Enrolments go first because their subquery finds them through TarifasAct; deleting the tariffs
// first would leave their enrolments unmatched.
void DeleteActivityDetails(Connection &conn, qint64 idActividad)
{
    Transaction tr(conn);
    conn.exec(QStringLiteral("DELETE FROM AsociadoAct WHERE IdTarifaAct IN "
                             "(SELECT IdTarifaAct FROM TarifasAct WHERE IdActividad = ?)"),
              {idActividad});
    conn.exec(QStringLiteral("DELETE FROM TarifasAct WHERE IdActividad = ?"), {idActividad});
    tr.commit();
}

int MemberCount(Connection &conn)
{
    return int(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toLongLong());
}

// Example: 1000 members, 600 without the fee. Progress is reported as (400, 1000) before any
// insert, then 656, 912, and 1000 when the 600th insert is done.
int AddAllMembersToFee(Connection &conn, qint64 idCuota, const QDate &inicio,
                       const std::function<void(int, int)> &progress)
{
    Transaction tr(conn);
    // Every missing id is read before the first insert, and the braces close the read query before
    // the inserts run.
    std::vector<qint64> missing;
    {
        Query q(conn, kMissingMembersSql, {idCuota});
        while (q.next())
            missing.push_back(q.toInt64(0));
    }
    const int total = MemberCount(conn);
    const int already = total - int(missing.size());
    if (progress)
        progress(already, total);
    // One prepared insert is reused for every member; reset() clears the previous execution before
    // rebinding.
    Query ins(conn, kInsertSubscriptionSql);
    const QVariant fee(idCuota);
    const QVariant start(inicio);
    int done = 0;
    for (const qint64 id : missing) {
        ins.reset();
        ins.bind(1, id).bind(2, fee).bind(3, start);
        ins.exec();
        ++done;
        // The bar moves every 256 members: often enough to be seen, rarely enough to cost nothing.
        if (progress && (done % 256 == 0 || done == int(missing.size())))
            progress(already + done, total);
    }
    tr.commit();
    return done;
}

int ChargeEnrolment(Tdtm &dm, qint64 idAsociadoAct)
{
    const QString failed = QStringLiteral("No se ha podido realizar el cobro.");
    Connection &conn = dm.Connection();
    int newId = 0;
    try {
        Transaction tr(conn);
        Query e(conn, kEnrolmentSql, {idAsociadoAct});
        // No row means the enrolment id is unknown; the DataError is caught below, shown, and 0 is
        // returned.
        if (!e.next())
            throw DataError(QStringLiteral("No se encuentra la inscripción del asociado."));
        const qint64 idAsociado = e.toInt64(0);
        const qint64 cantidad = e.toInt64(1);
        const qint64 charged = e.toInt64(2);
        const Money tarifa = e.toMoney(3);
        const QString nombreTarifa = e.toText(4);
        const qint64 idActividad = e.toInt64(5);
        const QString nombreActividad = e.toText(6);
        // 0 comes from a null member column; the EXISTS column catches a member id that points at
        // a deleted row.
        if (idAsociado == 0 || !e.toBool(7))
            throw DataError(QStringLiteral("Indique el asociado inscrito antes de cobrarle."));
        if (charged != 0)
            throw DataError(QStringLiteral("Esta inscripción ya está cobrada."));

        // The description is cut to 50 characters here, and kv_text(?, 50) limits it again in the
        // insert.
        const QString descripcion = kv::outputText(
            dm.ActivityDescription(nombreActividad, nombreTarifa), kv::OutputCharset::Unicode, 50);
        // Example: tariff 12,50 with quantity 3 gives 37,50. Importe and Pendiente both start at
        // that full amount.
        const Money importe = tarifa * cantidad;
        const QDate today = QDate::currentDate();
        conn.exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdActividad, IdFormaPago, "
                                 "IdVencEstado, Fecha, Descripcion, Importe, Pendiente) "
                                 "VALUES (?, ?, 1, 1, ?, kv_text(?, 50), ?, ?)"),
                  {idAsociado, idActividad, today, descripcion, QVariant::fromValue(importe),
                   QVariant::fromValue(importe)});
        newId = int(conn.lastInsertId());
        // The balance is the member's payments less the member's due items: the new due item
        // lowers it here and its payment raises it back.
        conn.exec(QStringLiteral(
                      "UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) - ? WHERE IdAsociado = ?"),
                  {QVariant::fromValue(importe), idAsociado});
        // Recording the due item on the enrolment makes a second charge fail the check on charged.
        conn.exec(QStringLiteral("UPDATE AsociadoAct SET IdVencimiento = ? "
                                 "WHERE IdAsociadoAct = ?"),
                  {newId, idAsociadoAct});
        if (!dm.PayDueItem(newId))
            return 0; // PayDueItem has told the user; the transaction rolls back
        dm.AddHistory(QStringLiteral("Nuevo vto. con cobro: ") + descripcion, int(idAsociado),
                      importe);
        tr.commit();
    } catch (const DataError &e) {
        AppObject->ShowErrorBox(failed, errorText(e));
        return 0;
    } catch (const UserFormatError &e) {
        AppObject->ShowErrorBox(failed, e.message());
        return 0;
    }
    // Only reached after commit: every failure path has already returned 0.
    for (const char *table : {"Vencimientos", "Asociados", "AsociadoAct", "Historico"})
        dm.MarkForRequery(QString::fromLatin1(table));
    return newId;
}

} // namespace kv
