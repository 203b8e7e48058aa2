#include "app/ReportsDtm.h"

#include "Comunes/DatasetReportSource.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Dataset.h"

using kv::data::Dataset;
using kv::data::FieldType;

TdtmReports *dtmReports = nullptr;

namespace
{

const QString kAsociadosDeudores = QStringLiteral(
    "SELECT Asociados.Codigo, Asociados.NIF, Asociados.Empresa, Asociados.Nombre, "
    "Asociados.Apellidos, Asociados.Alta, Asociados.Saldo, Asociados.TelPart, Asociados.TelTrab, "
    "Asociados.TelMovil, Asociados.TelFax "
    "FROM Asociados "
    "WHERE Asociados.Saldo < 0 "
    "ORDER BY Asociados.Nombre COLLATE ES, Asociados.Apellidos COLLATE ES");

const QString kAsociadosActividad = QStringLiteral(
    "SELECT Actividades.Nombre AS Actividad, Actividades.Lugar, TarifasAct.Nombre AS Tarifa, "
    "TarifasAct.Importe, Asociados.Empresa, Asociados.Nombre, Asociados.Apellidos, "
    "Asociados.Poblacion, Asociados.Provincia, Asociados.TelMovil, AsociadoAct.Cantidad "
    "FROM Asociados "
    "INNER JOIN AsociadoAct ON Asociados.IdAsociado = AsociadoAct.IdAsociado "
    "INNER JOIN TarifasAct ON TarifasAct.IdTarifaAct = AsociadoAct.IdTarifaAct "
    "INNER JOIN Actividades ON Actividades.IdActividad = TarifasAct.IdActividad "
    "ORDER BY Actividades.Nombre COLLATE ES");

const QString kReservasMaterial = QStringLiteral(
    "SELECT Material.Nombre AS Material, Reservas.Fecha, Reservas.Inicio, Reservas.Duracion, "
    "Asociados.Empresa, Asociados.Nombre, Asociados.Apellidos, Asociados.TelMovil, "
    "Reservas.Comentario "
    "FROM Asociados "
    "INNER JOIN Reservas ON Asociados.IdAsociado = Reservas.IdAsociado "
    "INNER JOIN Material ON Material.IdMaterial = Reservas.IdMaterial "
    "WHERE Reservas.Fecha >= date('now', 'localtime') "
    "ORDER BY Reservas.Fecha");

// %1: the month's name and the year of Vencimientos.Fecha; %2: a condition on the due items
// (empty for every one) ending in a space. A true comparison reads -1 and an
// empty origin id an empty value. Rows are grouped per member as well as by the member's
// printed columns, so two members with the same name and code keep their own totals.
const QString kVencimientosAsociados = QStringLiteral(
    "SELECT Asociados.Codigo, Asociados.NIF, Asociados.Empresa, Asociados.Nombre, "
    "Asociados.Apellidos, %1 AS Mes, SUM(Vencimientos.Importe) AS Total, "
    "SUM(Vencimientos.Pendiente) AS TotalPdt, -(Vencimientos.IdCuota <> 0) AS EsCuota, "
    "-(Vencimientos.IdActividad <> 0) AS EsActividad, -(Vencimientos.IdMaterial <> 0) AS "
    "EsMaterial "
    "FROM Asociados INNER JOIN Vencimientos ON Asociados.IdAsociado = Vencimientos.IdAsociado "
    "%2GROUP BY Asociados.IdAsociado, Asociados.Codigo, Asociados.NIF, Asociados.Empresa, "
    "Asociados.Nombre, Asociados.Apellidos, Mes, EsCuota, EsActividad, EsMaterial, "
    "Vencimientos.Fecha "
    "ORDER BY Vencimientos.Fecha, Asociados.Apellidos COLLATE ES");

// The dates of the due items in the order of the query above (an empty date first), each found
// by one step along the index on the date: the query's rows one date at a time.
const QString kVencimientosFechas = QStringLiteral(
    "SELECT NULL WHERE EXISTS (SELECT 1 FROM Vencimientos WHERE Fecha IS NULL) "
    "UNION ALL SELECT * FROM (WITH RECURSIVE d(f) AS (SELECT MIN(Fecha) FROM Vencimientos "
    "UNION ALL SELECT (SELECT MIN(Fecha) FROM Vencimientos WHERE Fecha > d.f) FROM d "
    "WHERE d.f IS NOT NULL) SELECT f FROM d WHERE f IS NOT NULL)");

const QString kEtiquetasAsociados =
    QStringLiteral("SELECT Asociados.Empresa, Tratamientos.Nombre AS Tratamiento, "
                   "Asociados.Nombre || ' ' || Asociados.Apellidos AS Nombre, Asociados.Direccion, "
                   "Asociados.CP, Asociados.Poblacion, Asociados.Provincia, Asociados.Pais "
                   "FROM Tratamientos INNER JOIN Asociados "
                   "ON Tratamientos.IdTratamiento = Asociados.IdTratamiento "
                   "WHERE Asociados.Direccion <> '' "
                   "ORDER BY Asociados.Nombre || ' ' || Asociados.Apellidos COLLATE ES");

// "enero 2026": the month names are the program's own constants, not outside input.
QString monthYearSql(const QString &dateColumn)
{
    QString sql = QStringLiteral("(CASE CAST(strftime('%m', %1) AS INTEGER)").arg(dateColumn);
    for (int m = 1; m <= 12; ++m)
        sql += QStringLiteral(" WHEN %1 THEN '%2'").arg(m).arg(kv::monthName(m));
    sql += QStringLiteral(" END || ' ' || strftime('%Y', %1))").arg(dateColumn);
    return sql;
}

bool isTrue(const QVariant &v)
{
    return v.isValid() && !v.isNull() && v.toLongLong() != 0;
}

} // namespace

QString TdtmReports::MonthYearSql(const QString &dateColumn)
{
    return monthYearSql(dateColumn);
}

QString TdtmReports::Tipo(const QVariant &esCuota, const QVariant &esActividad,
                          const QVariant &esMaterial)
{
    if (isTrue(esCuota))
        return QStringLiteral("Cuota");
    if (isTrue(esActividad))
        return QStringLiteral("Actividad");
    if (isTrue(esMaterial))
        return QStringLiteral("Material");
    return {};
}

TdtmReports::TdtmReports(kv::data::Connection &conn, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dtmReports"));
    auto query = [this, &conn](const QString &name, const QString &sql) {
        auto *q = new Dataset(conn, this);
        q->setObjectName(name);
        q->setQuery(sql);
        return q;
    };
    qryAsociadosDeudores = query(QStringLiteral("qryAsociadosDeudores"), kAsociadosDeudores);
    qryAsociadosActividad = query(QStringLiteral("qryAsociadosActividad"), kAsociadosActividad);
    qryEtiquetasAsociados = query(QStringLiteral("qryEtiquetasAsociados"), kEtiquetasAsociados);
    const QString monthYear = monthYearSql(QStringLiteral("Vencimientos.Fecha"));
    qryVencimientosAsociados = query(QStringLiteral("qryVencimientosAsociados"),
                                     kVencimientosAsociados.arg(monthYear, QString()));
    qryReservasMaterial = query(QStringLiteral("qryReservasMaterial"), kReservasMaterial);

    qryEtiquetasAsociados->setFieldType(QStringLiteral("Nombre"), FieldType::Text);

    Dataset *v = qryVencimientosAsociados;
    // A report reads it one date at a time: each date's rows come sorted at once through the
    // index on the date, where the whole query would sort every due item first.
    SetReportParts(
        v, kVencimientosFechas,
        kVencimientosAsociados.arg(monthYear, QStringLiteral("WHERE Vencimientos.Fecha IS ? ")));
    SetReportTables(v, {QStringLiteral("Asociados"), QStringLiteral("Vencimientos")});
    v->setFieldType(QStringLiteral("Mes"), FieldType::Text);
    v->setFieldType(QStringLiteral("Total"), FieldType::Money);
    v->setFieldType(QStringLiteral("TotalPdt"), FieldType::Money);
    for (const char *f : {"EsCuota", "EsActividad", "EsMaterial"})
        v->setFieldType(QString::fromLatin1(f), FieldType::Integer);
    v->addCalculatedField(QStringLiteral("Tipo"), FieldType::Text, 10,
                          [](const kv::data::RecordView &row) -> QVariant {
                              return Tipo(row.value(QStringLiteral("EsCuota")),
                                          row.value(QStringLiteral("EsActividad")),
                                          row.value(QStringLiteral("EsMaterial")));
                          });
    v->afterOpen = [](Dataset &ds) {
        for (const char *f : {"EsCuota", "EsActividad", "EsMaterial"})
            if (kv::data::Field *field = ds.findField(QString::fromLatin1(f)))
                field->setVisible(false);
    };
}
