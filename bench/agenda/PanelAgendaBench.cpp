// The reservations agenda of an association with 2,000 members and 10,000 reservations on 20
// reservable materials: from creating the screen to every reservation on the calendar.
// Target: under 0.5 s.
#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/PanelAgendaFrm.h"
#include "bench/support/BenchFiles.h"
#include "platform/agenda/AgendaStore.h"
#include "platform/agenda/AgendaWidget.h"
#include "platform/data/Connection.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// These counts must match what makeBase inserts, because the benchmark checks the loaded agenda
// against kReservations and kMaterials.
constexpr int kMembers = 2000;
constexpr int kMaterials = 20;
constexpr int kReservations = 10000;
QString g_base;
// One entry per timed iteration, in seconds, passed to reportMedian by report().
std::vector<double> g_seconds;

void makeBase(const QString &dir)
{
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/agenda.kvr"));
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    // Each insert counts i upward with a recursive CTE bound to the given limit, so a single
    // statement writes all the rows.
    c.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO Asociados (Nombre, Apellidos, Codigo, IdFormaPago) "
               "SELECT 'Nombre ' || i, 'Apellido ' || i, i, 1 FROM n"),
           {kMembers});
    c.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO Material (Nombre, Cantidad, Alquiler, PorHoras, Reservas) "
               "SELECT 'Material ' || i, 1 + i % 3, 60000, i % 2, 1 FROM n"),
           {kMaterials});
    // Two years of bookings between 8:00 and 20:00, half an hour to three hours long; one in
    // four charged.
    c.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
               "INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha, Inicio, "
               "Duracion, Comentario) "
               "SELECT i % ? + 1, (i * 7) % ? + 1, CASE WHEN i % 4 = 0 THEN i + 1 ELSE 0 END, "
               "date('now', '-' || (i % 730) || ' days'), "
               "time('08:00:00', '+' || ((i / 7) % 22) * 30 || ' minutes'), "
               "time('00:00:00', '+' || (1 + i % 6) * 30 || ' minutes'), "
               "CASE WHEN i % 3 = 0 THEN 'Cumpleaños' ELSE '' END FROM n"),
           {kReservations, kMaterials, kMembers});
    // In the reservations insert i runs from 0 to kReservations - 1: i % 20 + 1 spreads them over
    // the materials, (i * 7) % 2000 + 1 over the members, and i % 730 sets the day back from
    // today. One commit writes all three inserts.
    tr.commit();
}

void BM_AgendaOpens(benchmark::State &state)
{
    Tdtm dm;
    if (!dm.OpenFile(g_base)) {
        state.SkipWithError("the file does not open");
        return;
    }
    // The panel reads through the application's data module; it is cleared again before dm is
    // destroyed.
    AppObject->SetDatamodule(&dm);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Only building the panel is timed; the count check and the deletion fall outside t.
        auto *panel = TMyFrame::Make<TPanelAgenda>(nullptr);
        const double s = double(t.nsecsElapsed()) / 1e9;
        g_seconds.push_back(s);
        // A panel whose store lacks any reservation or material marks the run as failed.
        if (panel->Scheduler->store()->eventCount() != kReservations ||
            panel->Scheduler->store()->resources().size() != kMaterials)
            state.SkipWithError("the agenda does not hold every reservation and material");
        delete panel;
    }
    AppObject->SetDatamodule(nullptr);
}
// Seven openings of the panel, each adding one sample to g_seconds.
BENCHMARK(BM_AgendaOpens)->Iterations(7)->Unit(benchmark::kMillisecond);

int report()
{
    // The median of the recorded openings is reported against the 0.5 s target.
    return kv::bench::reportMedian(
        g_seconds,
        qPrintable(
            QString("agenda, %1 reservations on %2 materials").arg(kReservations).arg(kMaterials)),
        0.5);
}

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, report);
}
