/*
 * Prices a reservation and charges it at once. InvoiceReservation reads the reservation, its
 * material's name and whether its member exists, all inside one transaction. It then inserts a
 * cash due item, lowers the member's balance, links the reservation to the due item and pays it
 * through Tdtm::PayDueItem before the commit. A return or an error before tr.commit() leaves the
 * transaction without it. The touched tables are marked for requery only after a commit.
 */
#include "app/ReservationOperations.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/UserFormat.h"
#include "platform/core/OutputText.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

namespace kv
{

using kv::data::Connection;
using kv::data::DataError;
using kv::data::Query;
using kv::data::Transaction;

namespace
{

// Columns by position: 0 member, 1 material, 2 date, 3 due item (0 when none), 4 material name, 5
// whether the member row exists. Because of the inner join, a reservation whose material row is
// gone reads as not found.
const QString kReservationSql = QStringLiteral(
    "SELECT Reservas.IdAsociado, Reservas.IdMaterial, Reservas.Fecha, "
    "COALESCE(Reservas.IdVencimiento, 0), Material.Nombre, "
    "EXISTS (SELECT 1 FROM Asociados WHERE Asociados.IdAsociado = Reservas.IdAsociado) "
    "FROM Reservas INNER JOIN Material ON Material.IdMaterial = Reservas.IdMaterial "
    "WHERE Reservas.IdReserva = ?");

} // namespace

QTime ReservationTime(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QTime)
        return stored.toTime();
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime().time();
    return QTime(0, 0);
}

Money ReservationPrice(Money alquiler, bool porHoras, const QTime &duracion)
{
    if (!porHoras)
        return alquiler;
    // An invalid duration counts as zero length, so hourly material then costs nothing. Example:
    // Alquiler 12.00 for 1:30 gives mulDiv(90, 60) = 18.00.
    const int hours = duracion.isValid() ? duracion.hour() : 0;
    const int minutes = duracion.isValid() ? duracion.minute() : 0;
    // One rounding for the whole price: (hours × 60 + minutes) sixtieths of the hourly rate.
    return alquiler.mulDiv(hours * 60 + minutes, 60);
}

InvoiceResult InvoiceReservation(Tdtm &dm, qint64 idReserva, Money price, int *newId)
{
    Connection &conn = dm.Connection();
    QString descripcion;
    qint64 idAsociado = 0;
    int id = 0;
    try {
        Transaction tr(conn);
        Query r(conn, kReservationSql, {idReserva});
        if (!r.next())
            return InvoiceResult::NotFound;
        idAsociado = r.toInt64(0);
        const qint64 idMaterial = r.toInt64(1);
        const QDate fecha = r.toDate(2);
        if (r.toInt64(3) != 0)
            return InvoiceResult::AlreadyCharged;
        // Money always belongs to a member: a booking without one is not charged.
        if (!r.toBool(5))
            throw DataError(QStringLiteral("Indique el asociado de la reserva antes de cobrarla."));
        descripcion =
            kv::outputText(dm.MaterialDescription(r.toText(4)), kv::OutputCharset::Unicode, 50);
        conn.exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdMaterial, IdFormaPago, "
                                 "IdVencEstado, Fecha, Descripcion, Importe, Pendiente) "
                                 "VALUES (?, ?, 1, 1, ?, kv_text(?, 50), ?, ?)"),
                  {idAsociado, idMaterial, fecha, descripcion, QVariant::fromValue(price),
                   QVariant::fromValue(price)});
        // The new due item's id, used for the reservation's link, for the payment and for *newId.
        id = int(conn.lastInsertId());
        // The balance is the member's payments less the member's due items: the new due item
        // lowers it here and its payment raises it back.
        conn.exec(QStringLiteral(
                      "UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) - ? WHERE IdAsociado = ?"),
                  {QVariant::fromValue(price), idAsociado});
        conn.exec(QStringLiteral("UPDATE Reservas SET IdVencimiento = ? WHERE IdReserva = ?"),
                  {id, idReserva});
        if (!dm.PayDueItem(id))
            return InvoiceResult::Failed; // PayDueItem has told the user; all rolls back
        // The history line goes with the charge: never one without the other.
        dm.AddHistory(QStringLiteral("Nuevo vto. con cobro: ") + descripcion, int(idAsociado),
                      price);
        tr.commit();
    } catch (const DataError &e) {
        AppObject->ShowErrorBox(QStringLiteral("No se ha podido realizar el cobro"),
                                e.detail().isEmpty() ? e.message() : e.detail());
        return InvoiceResult::Failed;
    } catch (const UserFormatError &e) {
        AppObject->ShowErrorBox(QStringLiteral("No se ha podido realizar el cobro"), e.message());
        return InvoiceResult::Failed;
    }
    // Reached only after the commit: every failing path has already returned above without marking
    // anything.
    for (const char *table :
         {"Vencimientos", "Asociados", "Reservas", "Historico", "Cobros", "Caja"})
        dm.MarkForRequery(QString::fromLatin1(table));
    // newId is written only on success, and callers may pass null.
    if (newId)
        *newId = id;
    return InvoiceResult::Charged;
}

} // namespace kv
