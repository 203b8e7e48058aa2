// Generation of due items and the daily maintenance. Every run reads its rows first, then makes
// the due items inside one transaction, one savepoint per due item.

#include "app/Generation.h"

#include "Comunes/MyApp.h"
#include "Comunes/Options.h"
#include "app/DtmFrm.h"
#include "app/UserFormat.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QHash>
#include <QSet>

using kv::Money;
using kv::data::DataError;
using kv::data::Query;
using kv::data::Transaction;

namespace kv
{

namespace
{

const QDate kNoStart(1980, 1, 1);
const QDate kNoEnd(2999, 12, 31);

QString errorText(const DataError &e)
{
    return e.detail().isEmpty() ? e.message() : e.detail();
}

// Collects what the data module would show in modal error boxes while a run works; other
// prompts go where they went before.
class CollectingPrompts : public IUserPrompts
{
public:
    explicit CollectingPrompts(GenerationResult &r) : m_result(r)
    {
        m_previous = AppObject->SetPrompts(this);
    }
    ~CollectingPrompts() override { AppObject->SetPrompts(m_previous); }
    CollectingPrompts(const CollectingPrompts &) = delete;
    CollectingPrompts &operator=(const CollectingPrompts &) = delete;

    void errorBox(const QString &text, const QString &detail) override
    {
        add(detail.isEmpty() ? text : text + QStringLiteral(": ") + detail);
    }
    void info(const QString &caption, const QString &text, const QString &detail) override
    {
        previous().info(caption, text, detail);
    }
    bool confirm(const QString &caption, const QString &text, const QString &detail) override
    {
        return previous().confirm(caption, text, detail);
    }
    bool askPassword(const QString &title, const QString &description, QString &pw) override
    {
        return previous().askPassword(title, description, pw);
    }
    bool askDate(const QString &caption, const QString &title, QDate &date,
                 const QString &description) override
    {
        return previous().askDate(caption, title, date, description);
    }

    void add(const QString &line)
    {
        if (!m_seen.contains(line)) {
            m_seen.insert(line);
            m_result.errors << line;
        }
    }

private:
    IUserPrompts &previous()
    {
        // The default prompts when nobody else had replaced them.
        if (m_previous)
            return *m_previous;
        AppObject->SetPrompts(nullptr);
        IUserPrompts &p = AppObject->Prompts();
        AppObject->SetPrompts(this);
        return p;
    }

    GenerationResult &m_result;
    IUserPrompts *m_previous = nullptr;
    QSet<QString> m_seen;
};

void setMax(const GenerationProgress &p, int max)
{
    if (p.setMax)
        p.setMax(max);
}
void step(const GenerationProgress &p)
{
    if (p.step)
        p.step();
}
void setText(const GenerationProgress &p, const QString &text)
{
    if (p.setText)
        p.setText(text);
}

void addMade(GenerationResult &r, Tdtm &dm)
{
    ++r.count;
    r.importe += dm.LastDueItem().Importe;
    r.pendiente += dm.LastDueItem().Pendiente;
}

// Makes one due item and writes the mark of what it charges in the same savepoint.
// markSql: an UPDATE with the new due item's id as parameter 1 and the row's key as 2.
bool makeMarked(Tdtm &dm, CollectingPrompts &errors, GenerationResult &r, int idAsociado,
                const QString &descripcion, int idMaterial, int idActividad, Money importe,
                const QDate &fecha, const char *markSql, int key)
{
    try {
        Transaction sp(dm.Connection());
        const int id =
            dm.CreateDueItem(idAsociado, descripcion, idMaterial, idActividad, 0, importe, fecha);
        if (id <= 0) {
            sp.commit(); // nothing was written at this level
            return false;
        }
        dm.Connection().exec(QString::fromLatin1(markSql), {id, key});
        sp.commit();
        addMade(r, dm);
        return true;
    } catch (const DataError &e) {
        errors.add(QStringLiteral("Error al crear el vencimiento: ") + errorText(e));
    }
    return false;
}

struct FeeRow {
    int idAsociado;
    int idCuota;
    QString nombre;
    QDate inicio, fin;
    Money importe;
};

struct FeeInfo {
    std::optional<QDate> fecha;
    QString descripcion;
    QString error;
};

// The fee branch for the charge date D; names empty with allFees: every row read.
void runFees(Tdtm &dm, const QDate &D, const QSet<QString> *names, bool nonManualOnly,
             GenerationResult &r, CollectingPrompts &errors, const GenerationProgress &progress)
{
    kv::data::Connection &conn = dm.Connection();
    std::vector<FeeRow> rows;
    QHash<int, FeeInfo> fees;
    {
        QString sql = QStringLiteral(
            "SELECT s.IdAsociado, c.IdCuota, c.Nombre, s.Inicio, s.Fin, c.Importe, c.Manual, "
            "c.Inicio AS FechaCargo, p.Dias, p.Meses, p.\"Años\" "
            "FROM Periodicidad p INNER JOIN Cuotas c ON p.IdPeriodicidad = c.IdPeriodicidad "
            "INNER JOIN AsociadoCuota s ON c.IdCuota = s.IdCuota "
            "INNER JOIN Asociados a ON a.IdAsociado = s.IdAsociado ");
        if (nonManualOnly)
            sql += QStringLiteral("WHERE COALESCE(c.Manual, 0) = 0 ");
        sql += QStringLiteral("ORDER BY s.IdAsociadoCuota");
        Query q(conn, sql);
        while (q.next()) {
            const QString nombre = q.toText(2);
            if (names && !names->contains(nombre))
                continue;
            const int idCuota = int(q.toInt64(1));
            rows.push_back(
                {int(q.toInt64(0)), idCuota, nombre, q.toDate(3), q.toDate(4), q.toMoney(5)});
            if (!fees.contains(idCuota)) {
                FeeSchedule f;
                f.nombre = nombre;
                f.manual = q.toBool(6);
                f.inicio = q.toDate(7);
                f.dias = int(q.toInt64(8));
                f.meses = int(q.toInt64(9));
                f.anos = int(q.toInt64(10));
                FeeInfo info;
                info.fecha = FeeChargeDate(f, D, &info.error);
                if (info.fecha) {
                    try {
                        info.descripcion = dm.FeeDescription(nombre);
                    } catch (const UserFormatError &e) {
                        info.fecha.reset();
                        info.error =
                            QStringLiteral("Formato de \"CargoCuota\" no válido: ") + e.message();
                    }
                }
                fees.insert(idCuota, info);
            }
        }
    }
    setMax(progress, int(rows.size()));

    Query dup(conn, QStringLiteral("SELECT 1 FROM Vencimientos WHERE IdCuota = ? AND "
                                   "IdAsociado = ? AND substr(Fecha, 1, 10) = ? LIMIT 1"));
    for (const FeeRow &row : rows) {
        const FeeInfo &info = fees[row.idCuota];
        if (!info.error.isEmpty())
            errors.add(info.error);
        if (info.fecha) {
            const QDate c = *info.fecha;
            const QDate s = row.inicio.isValid() ? row.inicio : kNoStart;
            const QDate e = row.fin.isValid() ? row.fin : kNoEnd;
            if (s <= c && c <= e) {
                try {
                    dup.reset();
                    dup.bindAll({row.idCuota, row.idAsociado, c});
                    const bool exists = dup.next();
                    dup.reset();
                    if (!exists && dm.CreateDueItem(row.idAsociado, info.descripcion, 0, 0,
                                                    row.idCuota, row.importe, c) > 0)
                        addMade(r, dm);
                } catch (const DataError &ex) {
                    errors.add(QStringLiteral("Error al crear el vencimiento: ") + errorText(ex));
                }
            }
        }
        step(progress);
    }
}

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
            if (!names.contains(q.toText(1)))
                continue;
            rows.push_back({int(q.toInt64(0)), q.toText(1), q.toText(2), q.toMoney(3),
                            int(q.toInt64(4)), int(q.toInt64(5)), int(q.toInt64(6))});
        }
    }
    setMax(progress, int(rows.size()));
    for (const Row &row : rows) {
        try {
            const QString descripcion = dm.ActivityDescription(row.nombre, row.tarifa);
            makeMarked(dm, errors, r, row.idAsociado, descripcion, 0, row.idActividad,
                       row.importe * row.cantidad, D,
                       "UPDATE AsociadoAct SET IdVencimiento = ? WHERE IdAsociadoAct = ?",
                       row.idAsociadoAct);
        } catch (const UserFormatError &e) {
            errors.add(QStringLiteral("Formato de \"CargoActividad\" no válido: ") + e.message());
        }
        step(progress);
    }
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
        QString sql = QStringLiteral(
            "SELECT m.IdMaterial, m.Nombre, m.Alquiler, r.IdReserva, r.IdAsociado, r.Fecha "
            "FROM Material m INNER JOIN Reservas r ON m.IdMaterial = r.IdMaterial "
            "WHERE m.Alquiler > 0 AND r.Fecha < ? AND COALESCE(r.IdVencimiento, 0) = 0");
        QVariantList args{today};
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

// Runs body inside one transaction and commits what it made; a failure of the transaction itself
// loses the run and says so.
template <class Body>
void inOneTransaction(Tdtm &dm, GenerationResult &r, CollectingPrompts &errors, Body body)
{
    if (!dm.Connection().isOpen()) {
        errors.add(QStringLiteral("No hay ninguna asociación abierta"));
        return;
    }
    try {
        Transaction tr(dm.Connection());
        try {
            body();
        } catch (const DataError &e) {
            // Reading failed: keep what was made before.
            errors.add(QStringLiteral("Error al generar vencimientos: ") + errorText(e));
        } catch (const std::exception &e) {
            errors.add(QStringLiteral("Error al generar vencimientos: ") +
                       QString::fromUtf8(e.what()));
        }
        tr.commit();
    } catch (const DataError &e) {
        errors.add(QStringLiteral("Error al generar vencimientos: ") + errorText(e));
        r.count = 0;
        r.importe = Money();
        r.pendiente = Money();
    }
}

QSet<QString> nameSet(const QStringList &names)
{
    return QSet<QString>(names.begin(), names.end());
}

int monthsOption(const char *name, int fallback)
{
    const QString option = QString::fromLatin1(name);
    TOptions &options = AppObject->Options();
    return options.IsDefined(option) ? options.Value(option).toInt() : fallback;
}

} // namespace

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
    if (fee.dias == 0 && fee.meses == 0 && fee.anos == 0) {
        if (f <= D)
            return f;
        return std::nullopt;
    }
    for (;;) {
        const QDate next = NextChargeDate(f, fee.dias, fee.meses, fee.anos);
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
                              const GenerationProgress &progress)
{
    GenerationResult r;
    CollectingPrompts errors(r);
    const QSet<QString> set = nameSet(names);
    inOneTransaction(dm, r, errors, [&] { runFees(dm, D, &set, false, r, errors, progress); });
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
        return !last.isValid() || last < today;
    } catch (const DataError &) {
        return false; // a file whose Version row cannot be read is left alone
    }
}

MaintenanceResult RunDailyMaintenance(Tdtm &dm, const QDate &today,
                                      const GenerationProgress &progress)
{
    MaintenanceResult r;
    if (!MaintenanceDue(dm, today))
        return r;
    {
        CollectingPrompts errors(r);
        inOneTransaction(dm, r, errors, [&] {
            kv::data::Connection &conn = dm.Connection();
            setText(progress, QStringLiteral("Limpiando histórico y reservas..."));
            const int mesesHist = monthsOption("MesesHistorico", 3);
            if (mesesHist > 0)
                conn.exec(QStringLiteral("DELETE FROM Historico WHERE Fecha < ?"),
                          {today.addMonths(-mesesHist)});

            const bool autoGenerar =
                conn.scalar(QStringLiteral("SELECT AutoGenerar FROM Config LIMIT 1")).toInt() != 0;
            if (autoGenerar) {
                setText(progress, QStringLiteral("Generando vencimientos de cuotas..."));
                runFees(dm, today, nullptr, true, r, errors, progress);
                r.fees = r.count;
                setText(progress, QStringLiteral("Generando vencimientos de material..."));
                runReservations(dm, nullptr, today, r, errors, progress);
                r.reservations = r.count - r.fees;
            }

            // A past reservation of rented material is kept until it is charged.
            const int mesesRes = monthsOption("MesesReservas", 1);
            if (mesesRes > 0)
                conn.exec(QStringLiteral("DELETE FROM Reservas WHERE Fecha < ? AND NOT "
                                         "(COALESCE(IdVencimiento, 0) = 0 AND IdMaterial IN "
                                         "(SELECT IdMaterial FROM Material WHERE Alquiler > 0))"),
                          {today.addMonths(-mesesRes)});
            conn.exec(QStringLiteral("UPDATE Version SET Fecha = ?"), {today});
        });
    }
    r.ran = true;
    if (r.count == 0) {
        r.fees = r.reservations = 0;
    }
    dm.MarkForRequery(QStringLiteral("Historico"));
    dm.MarkForRequery(QStringLiteral("Reservas"));
    dm.MarkForRequery(QStringLiteral("Version"));
    try {
        if (dm.tblVersion && dm.tblVersion->isActive() && !dm.tblVersion->isEditing())
            dm.tblVersion->requery();
    } catch (const DataError &) {
    }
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
