// Generation of due items and the daily maintenance. Every run works inside one transaction; the
// enrolments and reservations are read first, then charged one savepoint per due item. The fee
// branch is in GenerationFees.cpp.

#include "app/Generation.h"
#include "app/GenerationRun.h"

#include "Comunes/MyApp.h"
#include "Comunes/Options.h"
#include "app/DtmFrm.h"
#include "app/UserFormat.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QSet>

using kv::Money;
using kv::data::DataError;
using kv::data::Query;
using kv::data::Transaction;

namespace kv
{

namespace
{

using detail::addMade;
using detail::CollectingPrompts;
using detail::errorText;
using detail::setMax;
using detail::setText;
using detail::step;
using detail::stopIfEnded;

// Makes one due item and writes the mark of what it charges in the same savepoint.
// markSql: an UPDATE with the new due item's id as parameter 1 and the row's key as 2.
bool makeMarked(Tdtm &dm, CollectingPrompts &errors, GenerationResult &r, int idAsociado,
                const QString &descripcion, int idMaterial, int idActividad, Money importe,
                const QDate &fecha, const char *markSql, int key)
{
    // The try covers the savepoint as well as the writes: a DataError from either lands in the
    // catch, which collects the message and returns false so the caller's loop goes on with the
    // next row.
    try {
        // Inside the run's outer transaction this Transaction is the savepoint of this one due
        // item, so a throw before commit undoes the due item and its mark together and leaves the
        // rest of the run standing.
        Transaction sp(dm.Connection());
        const int id =
            dm.CreateDueItem(idAsociado, descripcion, idMaterial, idActividad, 0, importe, fecha);
        // An id of 0 or less means CreateDueItem made no row, so there is no mark to write and
        // nothing to count.
        if (id <= 0) {
            stopIfEnded(dm);
            sp.commit(); // nothing was written at this level
            return false;
        }
        // The parameters go in the order markSql requires: the new due item's id first, then the
        // key of the enrolment or reservation row.
        dm.Connection().exec(QString::fromLatin1(markSql), {id, key});
        sp.commit();
        // The run is counted only after the savepoint commits, so the totals hold only due items
        // that were kept.
        addMade(r, dm);
        return true;
    } catch (const DataError &e) {
        stopIfEnded(dm, true);
        errors.add(QStringLiteral("Error al crear el vencimiento: ") + errorText(e));
    }
    return false;
}

// Every row is read before anything is written. The inner block closes the Query before the first
// due item is made, so no writes happen while the SELECT is still being read.
void runActivities(Tdtm &dm, const QDate &D, const QSet<QString> &names, GenerationResult &r,
                   CollectingPrompts &errors, const GenerationProgress &progress)
{
    struct Row {
        int idActividad;
        QString nombre, tarifa;
        Money importe;
        int cantidad, idAsociado, idAsociadoAct;
    };
    std::vector<Row> rows;
    {
        Query q(dm.Connection(),
                QStringLiteral(
                    "SELECT a.IdActividad, a.Nombre, t.Nombre AS Tarifa, t.Importe, e.Cantidad, "
                    "e.IdAsociado, e.IdAsociadoAct FROM Actividades a "
                    "INNER JOIN TarifasAct t ON a.IdActividad = t.IdActividad "
                    "INNER JOIN AsociadoAct e ON t.IdTarifaAct = e.IdTarifaAct "
                    "INNER JOIN Asociados s ON s.IdAsociado = e.IdAsociado "
                    "WHERE COALESCE(e.IdVencimiento, 0) = 0 ORDER BY e.IdAsociadoAct"));
        while (q.next()) {
            // The name filter is an exact comparison done here, on the activity's Nombre (column
            // 1), not in the SQL.
            if (!names.contains(q.toText(1)))
                continue;
            rows.push_back({int(q.toInt64(0)), q.toText(1), q.toText(2), q.toMoney(3),
                            int(q.toInt64(4)), int(q.toInt64(5)), int(q.toInt64(6))});
        }
    }
    // The progress maximum counts only the rows left after the name filter, so one step per row
    // reaches it exactly.
    setMax(progress, int(rows.size()));
    for (const Row &row : rows) {
        try {
            // ActivityDescription can throw UserFormatError. It is caught per row, so a bad
            // "CargoActividad" format is collected as an error and the other rows still run.
            const QString descripcion = dm.ActivityDescription(row.nombre, row.tarifa);
            // The amount is the tariff's Importe times the enrolment's Cantidad, for example 12.50
            // × 3 = 37.50. The due item is dated D, and its id is written into
            // AsociadoAct.IdVencimiento.
            makeMarked(dm, errors, r, row.idAsociado, descripcion, 0, row.idActividad,
                       row.importe * row.cantidad, D,
                       "UPDATE AsociadoAct SET IdVencimiento = ? WHERE IdAsociadoAct = ?",
                       row.idAsociadoAct);
        } catch (const UserFormatError &e) {
            errors.add(QStringLiteral("Formato de \"CargoActividad\" no válido: ") + e.message());
        }
        step(progress);
    }
    // AsociadoAct is marked for requery even when nothing was made.
    dm.MarkForRequery(QStringLiteral("AsociadoAct"));
}

// Past reservations of rented material without due item; all materials when ids is null.
void runReservations(Tdtm &dm, const QList<int> *ids, const QDate &today, GenerationResult &r,
                     CollectingPrompts &errors, const GenerationProgress &progress)
{
    struct Row {
        int idMaterial;
        QString nombre;
        Money alquiler;
        int idReserva, idAsociado;
        QDate fecha;
    };
    std::vector<Row> rows;
    {
        // "r.Fecha < ?" is bound to today, so only reservations before today are charged, and only
        // those of material with Alquiler > 0.
        QString sql = QStringLiteral(
            "SELECT m.IdMaterial, m.Nombre, m.Alquiler, r.IdReserva, r.IdAsociado, r.Fecha "
            "FROM Material m INNER JOIN Reservas r ON m.IdMaterial = r.IdMaterial "
            "WHERE m.Alquiler > 0 AND r.Fecha < ? AND COALESCE(r.IdVencimiento, 0) = 0");
        // today fills the first placeholder. Any material ids are appended after it, in the order
        // they are listed.
        QVariantList args{today};
        // With ids {4, 7} this adds " AND m.IdMaterial IN (?,?)", and args becomes {today, 4, 7}.
        // A null ids pointer leaves the filter out, so every material is included.
        // GenerateMaterial never passes an empty list.
        if (ids) {
            QStringList marks;
            for (int id : *ids) {
                marks << QStringLiteral("?");
                args << id;
            }
            sql += QStringLiteral(" AND m.IdMaterial IN (%1)").arg(marks.join(u','));
        }
        sql += QStringLiteral(" ORDER BY r.IdReserva");
        Query q(dm.Connection(), sql, args);
        while (q.next())
            rows.push_back({int(q.toInt64(0)), q.toText(1), q.toMoney(2), int(q.toInt64(3)),
                            int(q.toInt64(4)), q.toDate(5)});
    }
    setMax(progress, int(rows.size()));
    for (const Row &row : rows) {
        try {
            const QString descripcion = dm.MaterialDescription(row.nombre);
            // A reservation is charged the flat Alquiler, not multiplied by anything, and the due
            // item is dated on the reservation's own Fecha rather than on today.
            makeMarked(dm, errors, r, row.idAsociado, descripcion, row.idMaterial, 0, row.alquiler,
                       row.fecha, "UPDATE Reservas SET IdVencimiento = ? WHERE IdReserva = ?",
                       row.idReserva);
        } catch (const UserFormatError &e) {
            errors.add(QStringLiteral("Formato de \"CargoMaterial\" no válido: ") + e.message());
        }
        step(progress);
    }
    dm.MarkForRequery(QStringLiteral("Reservas"));
}

// How a run keeps what it made when part of it fails.
enum class Keeping {
    MadeBefore, // a reading that fails keeps what was made before it
    WholeOnly   // the whole run or nothing (the daily maintenance, which marks its day done)
};

// Runs body inside one transaction and commits what it made; a failure of the transaction itself
// (the engine ended it, or the commit failed) loses the run and says so.
template <class Body>
void inOneTransaction(Tdtm &dm, GenerationResult &r, CollectingPrompts &errors, Body body,
                      Keeping keeping = Keeping::MadeBefore)
{
    // With no open file, the run adds one error and returns without starting a transaction, so the
    // result stays at zero.
    if (!dm.Connection().isOpen()) {
        errors.add(QStringLiteral("No hay ninguna asociación abierta"));
        return;
    }
    // lost clears the totals when nothing was committed, so the result and its summary never
    // report due items that were rolled back.
    const auto lost = [&] {
        r.count = 0;
        r.importe = Money();
        r.pendiente = Money();
    };
    try {
        Transaction tr(dm.Connection());
        bool failed = false;
        // Failures of body are caught here, inside the transaction, so the code can still choose
        // between commit and rollback. Only the Transaction itself or its commit can reach the
        // outer catch.
        try {
            body();
        } catch (const DataError &e) {
            failed = true;
            errors.add(QStringLiteral("Error al generar vencimientos: ") + errorText(e));
        } catch (const std::exception &e) {
            failed = true;
            errors.add(QStringLiteral("Error al generar vencimientos: ") +
                       QString::fromUtf8(e.what()));
        }
        // If the engine already ended the transaction, what was made is gone, so the run rolls
        // back and zeroes its totals. Under WholeOnly, any failure of body does the same. Under
        // MadeBefore, a failed body still commits what it made before the failure.
        if (dm.Connection().transactionEnded() || (failed && keeping == Keeping::WholeOnly)) {
            tr.rollback();
            lost();
            return;
        }
        tr.commit();
    } catch (const DataError &e) {
        errors.add(QStringLiteral("Error al generar vencimientos: ") + errorText(e));
        lost();
    }
}

QSet<QString> nameSet(const QStringList &names)
{
    return QSet<QString>(names.begin(), names.end());
}

// An option that is not defined gives the fallback. The callers treat 0 or less as "keep all".
int monthsOption(const char *name, int fallback)
{
    const QString option = QString::fromLatin1(name);
    TOptions &options = AppObject->Options();
    return options.IsDefined(option) ? options.Value(option).toInt() : fallback;
}

} // namespace

// QDate::addMonths clamps the day to the end of the month. For example, 2024-01-31 with meses 1
// and dias 0 gives 2024-02-29.
QDate NextChargeDate(const QDate &from, int dias, int meses, int anos)
{
    return from.addYears(anos).addMonths(meses).addDays(dias);
}

std::optional<QDate> FeeChargeDate(const FeeSchedule &fee, const QDate &D, QString *error)
{
    if (fee.manual)
        return D;
    // A start stored as the zero date of the old files counts as empty.
    if (!fee.inicio.isValid() || fee.inicio == QDate(1899, 12, 30)) {
        if (error)
            *error = QStringLiteral("Falta la fecha de incio: No se pueden generar vencimientos "
                                    "para la cuota ") +
                     fee.nombre;
        return std::nullopt;
    }
    QDate f = fee.inicio;
    // A one-off fee, with every count at 0, is charged only on its start date, and only once D has
    // reached that date.
    if (fee.dias == 0 && fee.meses == 0 && fee.anos == 0) {
        if (f <= D)
            return f;
        return std::nullopt;
    }
    // For a monthly fee starting 2024-01-15 with D = 2024-03-20, f steps to 02-15 and then to
    // 03-15; next is 04-15, which is not before D, so the result is 03-15. With D = 03-15 the
    // result is 02-15. When inicio is after D, inicio itself is returned.
    for (;;) {
        const QDate next = NextChargeDate(f, fee.dias, fee.meses, fee.anos);
        // A negative or all-zero step, or a date outside QDate's range, would never move past D,
        // so the loop stops with an error instead of running forever.
        if (!next.isValid() || next <= f) {
            if (error)
                *error = QStringLiteral("La periodicidad de la cuota %1 no avanza la fecha de "
                                        "cargo: no se pueden generar sus vencimientos")
                             .arg(fee.nombre);
            return std::nullopt;
        }
        if (next >= D)
            return f;
        f = next;
    }
}

GenerationResult GenerateFees(Tdtm &dm, const QDate &D, const QStringList &names,
                              const GenerationProgress &progress, FeeWriting writing)
{
    GenerationResult r;
    CollectingPrompts errors(r);
    const QSet<QString> set = nameSet(names);
    // The names go in as a pointer to their set, and nonManualOnly is false, so manual fees are
    // charged on D as well.
    inOneTransaction(dm, r, errors,
                     [&] { detail::runFees(dm, D, &set, false, writing, r, errors, progress); });
    // The summary is built after the transaction, so a run that was lost (count 0) gets an empty
    // caption.
    SetGenerationSummary(r);
    return r;
}

GenerationResult GenerateActivities(Tdtm &dm, const QDate &D, const QStringList &names,
                                    const GenerationProgress &progress)
{
    GenerationResult r;
    CollectingPrompts errors(r);
    const QSet<QString> set = nameSet(names);
    inOneTransaction(dm, r, errors, [&] { runActivities(dm, D, set, r, errors, progress); });
    SetGenerationSummary(r);
    return r;
}

GenerationResult GenerateMaterial(Tdtm &dm, const QList<int> &materialIds, const QDate &today,
                                  const GenerationProgress &progress)
{
    GenerationResult r;
    CollectingPrompts errors(r);
    // An empty list starts no transaction and returns an empty result with no summary.
    if (!materialIds.isEmpty())
        inOneTransaction(dm, r, errors,
                         [&] { runReservations(dm, &materialIds, today, r, errors, progress); });
    SetGenerationSummary(r);
    return r;
}

void SetGenerationSummary(GenerationResult &r)
{
    if (r.count == 0) {
        r.caption.clear();
        r.title.clear();
        r.text.clear();
        return;
    }
    r.caption = QStringLiteral("Generar vencimientos");
    r.title = QStringLiteral("Se han generado %1 vencimientos").arg(r.count);
    r.text = UserFormat(QStringLiteral("Por un importe total de %m  (%m pdte.)"),
                        {r.importe, r.pendiente});
}

bool MaintenanceDue(Tdtm &dm, const QDate &today)
{
    if (!dm.Connection().isOpen())
        return false;
    try {
        const QDate last = kv::data::dateFromSql(
            dm.Connection().scalar(QStringLiteral("SELECT Fecha FROM Version LIMIT 1")));
        // An empty or unreadable Fecha gives an invalid date, which counts as due.
        return !last.isValid() || last < today;
    } catch (const DataError &) {
        return false; // a file whose Version row cannot be read is left alone
    }
}

MaintenanceResult RunDailyMaintenance(Tdtm &dm, const QDate &today,
                                      const GenerationProgress &progress)
{
    MaintenanceResult r;
    // When the maintenance is not due, the result is returned with ran still false and nothing
    // touched.
    if (!MaintenanceDue(dm, today))
        return r;
    {
        CollectingPrompts errors(r);
        inOneTransaction(
            dm, r, errors,
            [&] {
                kv::data::Connection &conn = dm.Connection();
                setText(progress, QStringLiteral("Limpiando histórico y reservas..."));
                const int mesesHist = monthsOption("MesesHistorico", 3);
                // With today 2024-05-10 and 3 months, history lines dated before 2024-02-10 are
                // deleted.
                if (mesesHist > 0)
                    conn.exec(QStringLiteral("DELETE FROM Historico WHERE Fecha < ?"),
                              {today.addMonths(-mesesHist)});

                const bool autoGenerar =
                    conn.scalar(QStringLiteral("SELECT AutoGenerar FROM Config LIMIT 1")).toInt() !=
                    0;
                if (autoGenerar) {
                    setText(progress, QStringLiteral("Generando vencimientos de cuotas..."));
                    // A null names pointer selects every fee, and nonManualOnly skips the manual
                    // ones. Both branches write into the same r.
                    detail::runFees(dm, today, nullptr, true, FeeWriting::SetBased, r, errors,
                                    progress);
                    // r.count starts at 0 and the history deletion does not change it, so the
                    // count at this point is exactly the fee due items.
                    r.fees = r.count;
                    setText(progress, QStringLiteral("Generando vencimientos de material..."));
                    runReservations(dm, nullptr, today, r, errors, progress);
                    // The reservation count is the difference: for example, 10 made in all minus 7
                    // fees gives 3.
                    r.reservations = r.count - r.fees;
                }

                // A past reservation of rented material is kept until it is charged.
                const int mesesRes = monthsOption("MesesReservas", 1);
                // Old reservations go, except those of rented material that still have no due
                // item; those stay until they are charged.
                if (mesesRes > 0)
                    conn.exec(
                        QStringLiteral("DELETE FROM Reservas WHERE Fecha < ? AND NOT "
                                       "(COALESCE(IdVencimiento, 0) = 0 AND IdMaterial IN "
                                       "(SELECT IdMaterial FROM Material WHERE Alquiler > 0))"),
                        {today.addMonths(-mesesRes)});
                // The day is done only with the whole of its work, in the same transaction.
                conn.exec(QStringLiteral("UPDATE Version SET Fecha = ?"), {today});
            },
            Keeping::WholeOnly);
    }
    // ran is set even when the transaction was rolled back, because the attempt was made.
    r.ran = true;
    if (r.count == 0) {
        // lost only zeroes the GenerationResult fields, so the two split counts are cleared here
        // to match a count of 0.
        r.fees = r.reservations = 0;
    }
    dm.MarkForRequery(QStringLiteral("Historico"));
    dm.MarkForRequery(QStringLiteral("Reservas"));
    dm.MarkForRequery(QStringLiteral("Version"));
    try {
        // tblVersion is requeried only when it is open and not being edited. A read error there is
        // ignored, since the day's work is already settled.
        if (dm.tblVersion && dm.tblVersion->isActive() && !dm.tblVersion->isEditing())
            dm.tblVersion->requery();
    } catch (const DataError &) {
    }
    // All collected errors are joined into one box, one line per error.
    if (!r.errors.isEmpty())
        AppObject->ShowErrorBox(QStringLiteral("Mantenimiento diario: no se ha podido completar "
                                               "todo el trabajo"),
                                r.errors.join(u'\n'));
    if (r.count > 0) {
        r.caption = QStringLiteral("Mantenimiento diario");
        r.title = QStringLiteral("Se han generado nuevos vencimientos");
        r.text = QStringLiteral("%1 de cuotas y %2 de reservas de material anteriores a hoy.")
                     .arg(r.fees)
                     .arg(r.reservations);
        AppObject->RefreshPending = true;
    }
    return r;
}

} // namespace kv
