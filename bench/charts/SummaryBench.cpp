// The summary panel of an association with 20,000 members and 1,000,000 due items over five
// years: from creating the panel to its four tiles filled. Target: under 0.3 s.
#include "Comunes/MyTableInfoFrm.h"
#include "app/DtmFrm.h"
#include "app/PanelResumenFrm.h"
#include "bench/support/BenchFiles.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// makeBase spreads kDueItems over these members, so member k gets every due item with i % 20,000 =
// k − 1, which is 50 each.
constexpr int kMembers = 20000;
constexpr int kDueItems = 1000000;
QString g_base;
std::vector<double> g_seconds;

void makeBase(const QString &dir)
{
    // Saldo is negative only for members whose number is a multiple of 7: member 7 gets −700 and
    // member 14 gets −1,400, and every other member gets 0.
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/resumen.kvr"));
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    c.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO Asociados (Nombre, Apellidos, Codigo, IdFormaPago, Saldo) "
               "SELECT 'Nombre ' || i, 'Apellido ' || i, i, 1, CASE WHEN i % 7 = 0 THEN -i * 100 "
               "ELSE 0 END FROM n"),
           {kMembers});
    // Due items spread over five years, one each day for a member in turn.
    c.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
               "INSERT INTO Vencimientos (IdAsociado, IdCuota, IdFormaPago, IdVencEstado, Fecha, "
               "Descripcion, Importe, Pendiente) "
               "SELECT i % ? + 1, 1, 1, 1, date('now', '-' || (i % 1826) || ' days'), 'Cuota', "
               "250000, CASE WHEN i % 3 = 0 THEN 250000 ELSE 0 END FROM n"),
           {kDueItems, kMembers});
    // The 200 activities start from 99 days ago (i = 1) to 100 days ahead (i = 200).
    c.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO Actividades (Nombre, Lugar, Inicio, Plazas) "
        "SELECT 'Actividad ' || i, 'Sala', date('now', (i - 100) || ' days'), 20 FROM n"));
    c.exec(QStringLiteral("INSERT INTO Material (Nombre, Cantidad) VALUES ('Proyector', 3)"));
    // 2,000 material loans to members 1 to 2,000, each starting i days ago; every 50th loan has a
    // NULL Fin, which leaves 40 without an end.
    c.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO MaterialAccion (IdAsociado, IdMaterial, IdAccion, Inicio, Fin) "
        "SELECT i, 1, 1, date('now', '-' || i || ' days'), "
        "CASE WHEN i % 50 = 0 THEN NULL ELSE date('now') END FROM n"));
    // One transaction covers all four fills.
    tr.commit();
}

void BM_SummaryPanelOpens(benchmark::State &state)
{
    // The module lives for the whole benchmark, and every iteration's panel reads through it.
    Tdtm dm;
    if (!dm.OpenFile(g_base)) {
        state.SkipWithError("the file does not open");
        return;
    }
    // The panel finds the data module through AppObject, so it is set before the loop and cleared
    // at the end, before dm goes out of scope.
    AppObject->SetDatamodule(&dm);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto *panel = TMyFrame::Make<TPanelResumen>(nullptr);
        panel->Initialize();
        // The clock stops once Initialize returns, so the tile check and the delete are not
        // measured.
        const double s = double(t.nsecsElapsed()) / 1e9;
        g_seconds.push_back(s);
        // The due-item tile must hold exactly five rows, or the run is marked failed.
        if (panel->VencsPends->Query()->recordCount() != 5)
            state.SkipWithError("the due-item tile does not hold five months");
        delete panel;
    }
    AppObject->SetDatamodule(nullptr);
}
// With 9 iterations, the median that report prints is the fifth-fastest time.
BENCHMARK(BM_SummaryPanelOpens)->Iterations(9)->Unit(benchmark::kMillisecond);

int report()
{
    return kv::bench::reportMedian(
        g_seconds, qPrintable(QString("summary panel, %1 due items").arg(kDueItems)), 0.3);
}

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, report);
}
