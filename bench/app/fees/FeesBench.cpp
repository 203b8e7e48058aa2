// "Añadir todos los asociados" on an association of 20,000 members: the operation alone, and the
// whole command of the fee's record screen (the addition, then the subscription grid showing the
// 20,000 rows with their member names). Wall-clock time, as the treasurer waits for it; the
// target is under one second.
#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/Options.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "app/EditCuotaFrm.h"
#include "app/FeeOperations.h"
#include "app/TableCuotaFrm.h"
#include "bench/support/BenchFiles.h"
#include "platform/data/Connection.h"
#include "platform/data/DatasetModel.h"

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kMembers = 20000;
constexpr int kRuns = 5;
const QDate kStart(2026, 1, 1);
QString g_base; // a file with the members and one fee, copied afresh for each run
qint64 g_fee = 0;

void makeBase(const QString &dir)
{
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/base.kvr"));
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    kv::data::Query q(c, QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Codigo, "
                                        "IdFormaPago) VALUES (?, ?, ?, 1)"));
    for (int i = 1; i <= kMembers; ++i) {
        q.reset();
        q.bindAll({QStringLiteral("Nombre %1").arg(i),
                   QStringLiteral("Apellido %1").arg((i * 7919) % kMembers), QString::number(i)});
        q.exec();
    }
    c.exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, Manual) "
                          "VALUES ('Cuota de socio', 300000, 2, '2026-01-01', 0)"));
    g_fee = c.lastInsertId();
    tr.commit();
}

// The operation alone; seconds, or a negative value when it failed.
double runOperation()
{
    kv::data::Connection c;
    if (c.open(kv::bench::freshCopy(g_base)) != kv::data::OpenResult::Ok)
        return -1;
    QElapsedTimer t;
    t.start();
    const int added = kv::AddAllMembersToFee(c, g_fee, kStart);
    const double s = double(t.nsecsElapsed()) / 1e9;
    return added == kMembers && kv::CheckConsistency(c).ok() ? s : -1;
}

// The command of the record screen, with the data module's tables open as in the program.
double runScreen()
{
    Tdtm dm;
    if (!dm.OpenFile(kv::bench::freshCopy(g_base)))
        return -1;
    dm.OpenTables();
    dtm = &dm;
    double s = -1;
    {
        auto *list = TMyFrame::Make<TTableCuota>(nullptr);
        list->Activate();
        if (list->Table->locate(QStringLiteral("IdCuota"), g_fee)) {
            list->EditCurrent();
            if (auto *edit = qobject_cast<TEditCuota *>(list->Child())) {
                QElapsedTimer t;
                t.start();
                edit->AddAllMembers(kStart);
                const double elapsed = double(t.nsecsElapsed()) / 1e9;
                if (edit->tblAsociadoCuota->recordCount() == kMembers &&
                    edit->Asociados->Model->rowCount() == kMembers)
                    s = elapsed;
            }
        }
        delete list;
    }
    dtm = nullptr;
    return s;
}

void measure(benchmark::State &state, double (*run)())
{
    for (auto _ : state) {
        const double s = run();
        if (s < 0) {
            state.SkipWithError("la operación falló o el archivo quedó incoherente");
            break;
        }
        state.SetIterationTime(s);
    }
}

void BM_AddAllMembersOperation(benchmark::State &state)
{
    measure(state, runOperation);
}
void BM_AddAllMembersScreen(benchmark::State &state)
{
    measure(state, runScreen);
}

BENCHMARK(BM_AddAllMembersOperation)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_AddAllMembersScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

double median(double (*run)())
{
    std::vector<double> v;
    for (int i = 0; i < kRuns; ++i) {
        const double s = run();
        if (s < 0)
            return -1;
        v.push_back(s);
    }
    std::sort(v.begin(), v.end());
    return v[kRuns / 2];
}

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(
        argc, argv,
        [](const QString &dir) {
            AppObject->Options().Define(QStringLiteral("TableActionsPos"), 0);
            makeBase(dir);
        },
        [] {
            const double op = median(runOperation);
            const double screen = median(runScreen);
            if (op < 0 || screen < 0) {
                std::printf("Añadir todos los asociados: a run failed\n");
                return 1;
            }
            std::printf("Añadir todos los asociados, %d members (wall-clock, median of %d): "
                        "operation %.0f ms, record screen %.0f ms (target < 1000 ms)\n",
                        kMembers, kRuns, op * 1000, screen * 1000);
            return 0;
        });
}
