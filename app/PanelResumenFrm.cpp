/*
 * Builds the association's summary panel as four tiles, each a grid fed by SQL over the open
 * file's connection; three of them also draw a chart from their own columns. TileSql maps a tile
 * name to its query text. The constructor takes the due-items query from TileSql and uses the
 * other constants directly, and it builds the debtors tile from a table, condition and order
 * rather than a query. InstallChartDefinitions registers the compiled-in chart resources first,
 * because its fallback source path lives in them. Without a datamodule the constructor sets up
 * only the title.
 */
#include "app/PanelResumenFrm.h"
#include "Comunes/Utilidades.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyDatamodule.h"
#include "Comunes/MyTableInfoFrm.h"
#include "app/MoneyLists.h"
#include "app/ReportsDtm.h"

#include <QLabel>

using kv::charts::ChartKind;

namespace
{

// The five most recent months that have due items, newest first. The months are found by
// walking the date index backwards, and their rows are added up day by day along the index that
// holds the amounts, so only those months' index entries are read, whatever the file's history.
const QString kVencsPends =
    QStringLiteral("WITH RECURSIVE Meses(N, Mes) AS ("
                   " SELECT 1, substr(MAX(Fecha), 1, 7) FROM Vencimientos"
                   " UNION ALL"
                   " SELECT N + 1, (SELECT substr(MAX(Fecha), 1, 7) FROM Vencimientos"
                   "                WHERE Fecha < Meses.Mes || '-01')"
                   " FROM Meses WHERE N < 5 AND Mes IS NOT NULL) "
                   "SELECT %1 AS Mes, %2 AS Total, %3 AS Pendiente "
                   "FROM (SELECT Fecha, %4 AS Total, %5 AS Pendiente FROM Vencimientos "
                   "      WHERE Fecha >= (SELECT MIN(Mes) FROM Meses) || '-01' GROUP BY Fecha) "
                   "GROUP BY substr(Fecha, 1, 7) "
                   "ORDER BY substr(Fecha, 1, 7) DESC "
                   "LIMIT 5");

// The debtors: thousands of them in a large association, so the tile reads the members' table
// itself and fetches only the rows in sight.
const QString kDeudoresTabla = QStringLiteral("Asociados");
// The same filter and order as kDeudores, which TileSql returns for this tile, so a change here
// should also go there.
const QString kDeudoresCondicion = QStringLiteral("Saldo < 0");
const QString kDeudoresOrden = QStringLiteral("Saldo");
const QString kDeudores =
    QStringLiteral("SELECT Empresa, Nombre, Apellidos, Saldo FROM Asociados "
                   "WHERE Saldo < 0 ORDER BY Saldo");

// Inicio is compared as text with today's local date, so an activity starting today still shows;
// the nearest start comes first.
const QString kActividades =
    QStringLiteral("SELECT Nombre, Lugar, Inicio, Plazas FROM Actividades "
                   "WHERE Inicio >= date('now', 'localtime') ORDER BY Inicio");

// A loan with no Fin is still out; the inner joins leave out a loan whose member or material row
// is missing, and the oldest loan comes first.
const QString kMaterial = QStringLiteral(
    "SELECT Material.Nombre AS Material, MaterialAccion.Inicio, MaterialAccion.Fin, "
    "Asociados.Nombre AS Nombre, Asociados.Apellidos "
    "FROM Material INNER JOIN (Asociados INNER JOIN MaterialAccion "
    "ON Asociados.IdAsociado = MaterialAccion.IdAsociado) "
    "ON Material.IdMaterial = MaterialAccion.IdMaterial "
    "WHERE MaterialAccion.Fin IS NULL ORDER BY MaterialAccion.Inicio");

} // namespace

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this global function; it
// makes the resources compiled as kv_charts, and with them ":/charts", available.
static void initChartResources()
{
    Q_INIT_RESOURCE(kv_charts);
}

bool TPanelResumen::InstallChartDefinitions(QString *error)
{
    initChartResources();
    // The definitions shipped as files (installed with the program) go before the built-in ones.
    const QString shipped = ShippedDataPath(QStringLiteral("charts"));
    // The source is the shipped folder when ShippedDataPath finds one, otherwise the built-in
    // ":/charts"; the destination is the "Charts/" folder under the common data path.
    return kv::charts::InstallChartDefinitions(
        shipped.isEmpty() ? QStringLiteral(":/charts") : shipped,
        AppObject->CommonDataPath() + QStringLiteral("Charts/"), error);
}

// An unknown tile name gives an empty string.
QString TPanelResumen::TileSql(const QString &tile)
{
    // %1 is the month label built on Fecha, %2 and %3 add up the per-day subtotals, and %4 and %5
    // make those subtotals from Importe and Pendiente. If only months A and C (C newer) have due
    // items, the recursion yields C, then A, then NULL and stops, so two rows come back instead of
    // five.
    if (tile == QLatin1String("VencsPends"))
        // The sums never stop on an overflow: a month out of range says so.
        return kVencsPends.arg(TdtmReports::MonthYearSql(QStringLiteral("Fecha")),
                               kv::CheckedSumSql(QStringLiteral("Total")),
                               kv::CheckedSumSql(QStringLiteral("Pendiente")),
                               kv::CheckedSumSql(QStringLiteral("Importe")),
                               kv::CheckedSumSql(QStringLiteral("Pendiente")));
    // The debtors tile reads its rows through SetTable; this text describes the same rows.
    if (tile == QLatin1String("MyTableInfo1"))
        return kDeudores;
    if (tile == QLatin1String("MyTableInfo2"))
        return kActividades;
    if (tile == QLatin1String("MyTableInfo3"))
        return kMaterial;
    return {};
}

TPanelResumen::TPanelResumen(TMyFrameMgr *mgr) : TMyFrameSumary(mgr)
{
    SetDesignName(QStringLiteral("PanelResumen"));
    QPalette titlePal = lblTitle->palette();
    titlePal.setColor(QPalette::WindowText, Qt::white);
    lblTitle->setPalette(titlePal);

    TMyDatamodule *dm = AppObject->Datamodule();
    // With no datamodule the four tile pointers stay null, so code that uses them must check
    // first.
    if (!dm)
        return;
    kv::data::Connection &conn = dm->Connection();

    VencsPends = AddTile(QStringLiteral("VencsPends"), QStringLiteral("Últimos vencimientos emitidos"));
    VencsPends->SetQuery(conn, TileSql(QStringLiteral("VencsPends")),
                         {{QStringLiteral("Mes"), 100},
                          {QStringLiteral("Total"), 90},
                          {QStringLiteral("Pendiente"), 90}},
                         {QStringLiteral("Total"), QStringLiteral("Pendiente")});
    kv::charts::ChartLayout bars;
    bars.kind = ChartKind::Bar;
    // Mes is the category, and Total and Pendiente become two bar series for each month, in the
    // query's newest-first order.
    VencsPends->SetChart(QStringLiteral("Mes"), {QStringLiteral("Total"), QStringLiteral("Pendiente")},
                         bars);

    MyTableInfo1 = AddTile(QStringLiteral("MyTableInfo1"), QStringLiteral("Asociados deudores"));
    // The column names must exist in Asociados, because the rows come from that table and not from
    // a query.
    MyTableInfo1->SetTable(conn, kDeudoresTabla, kDeudoresCondicion, kDeudoresOrden,
                           {{QStringLiteral("Empresa"), 200},
                            {QStringLiteral("Nombre"), 150},
                            {QStringLiteral("Apellidos"), 150},
                            {QStringLiteral("Saldo"), 90}},
                           {QStringLiteral("Saldo")});
    kv::charts::ChartLayout debt;
    debt.kind = ChartKind::Bar;
    // Horizontal bars, with no legend for the single Saldo series and a value label on each bar
    // named by Apellidos.
    debt.horizontal = true;
    debt.legend = false;
    debt.labels = true;
    MyTableInfo1->SetChart(QStringLiteral("Apellidos"), {QStringLiteral("Saldo")}, debt);

    MyTableInfo2 = AddTile(QStringLiteral("MyTableInfo2"), QStringLiteral("Próximas actividades"));
    MyTableInfo2->SetQuery(conn, kActividades,
                           {{QStringLiteral("Nombre"), 110},
                            {QStringLiteral("Lugar"), 100},
                            {QStringLiteral("Inicio"), 90},
                            {QStringLiteral("Plazas"), 50}});
    // Each upcoming activity is a slice sized by its Plazas, labelled on the slice instead of in a
    // legend.
    kv::charts::ChartLayout pie;
    pie.kind = ChartKind::Pie;
    pie.legend = false;
    pie.labels = true;
    MyTableInfo2->SetChart(QStringLiteral("Nombre"), {QStringLiteral("Plazas")}, pie);

    MyTableInfo3 =
        AddTile(QStringLiteral("MyTableInfo3"), QStringLiteral("Material pendiente de devolver"));
    // This tile sets no chart, so it shows only the grid.
    MyTableInfo3->SetQuery(conn, kMaterial,
                           {{QStringLiteral("Material"), 150},
                            {QStringLiteral("Inicio"), 90},
                            {QStringLiteral("Fin"), 90},
                            {QStringLiteral("Nombre"), 100},
                            {QStringLiteral("Apellidos"), 100}});
}
