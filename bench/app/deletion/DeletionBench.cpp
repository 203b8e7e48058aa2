// "Eliminar" of 1,650 marked members on an association of 20,000, 150 of them with due items:
// the check of every marked row and the counts of the question (computed in the file over the
// rows that will go), then the deletion with their details in one transaction. Wall-clock time,
// as the treasurer waits for the question and then for the list; the target is under one second
// each.
#include "Comunes/Deletion.h"
#include "Comunes/MyApp.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "bench/support/BenchFiles.h"
#include "platform/data/Connection.h"

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace
{

// With every twelfth of 20,000 members marked there would be 1,666; kMarked caps the selection at
// 1,650.
constexpr int kMembers = 20000;
constexpr int kMarked = 1650;
constexpr int kWithMoney = 150;
constexpr int kRuns = 5;
QString g_base;
// Keys of the marked members, filled by makeBase and passed to every plan.
QList<qint64> g_marked;

// Builds the template copy in one transaction: one fee, then each member with a subscription to it
// and one child, and for some marked members a due item.
void makeBase(const QString &dir)
{
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/base.kvr"));
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    c.exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad) VALUES "
                          "('Cuota', 300000, 2)"));
    const qint64 fee = c.lastInsertId();
    kv::data::Query m(c, QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) "
                                        "VALUES (?, 'Prueba', 1)"));
    kv::data::Query s(c, QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) "
                                        "VALUES (?, ?)"));
    kv::data::Query h(c,
                      QStringLiteral("INSERT INTO Hijos (IdAsociado, Nombre) VALUES (?, 'Leo')"));
    kv::data::Query v(
        c, QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdFormaPago, IdVencEstado, "
                          "Fecha, Descripcion, Importe, Pendiente) VALUES (?, 1, 1, "
                          "'2026-01-01', 'Cuota', 300000, 300000)"));
    for (int i = 1; i <= kMembers; ++i) {
        m.reset();
        m.bindAll({QStringLiteral("Socio %1").arg(i)});
        m.exec();
        // The key is taken from the insert, so marking and the later rows use the id the file
        // assigned.
        const qint64 id = c.lastInsertId();
        s.reset();
        s.bindAll({id, fee});
        s.exec();
        h.reset();
        h.bindAll({id});
        h.exec();
        // Every twelfth member is marked; the first 150 of them owe money.
        if (i % 12 == 0 && g_marked.size() < kMarked) {
            if (g_marked.size() < kWithMoney) {
                v.reset();
                v.bindAll({id});
                v.exec();
                c.exec(QStringLiteral("UPDATE Asociados SET Saldo = -300000 WHERE IdAsociado = ?"),
                       {id});
            }
            g_marked << id;
        }
    }
    tr.commit();
}

// A negative value means the run failed; runOnce sets both only after every check passes.
struct Times {
    double plan = -1, deletion = -1;
};

Times runOnce()
{
    Times t;
    Tdtm dm;
    // A fresh copy for each run, so every deletion starts from the same file.
    if (!dm.OpenFile(kv::bench::freshCopy(g_base)))
        return t;
    QElapsedTimer clock;
    clock.start();
    const kv::DeletionPlan plan =
        kv::PlanDeletion(dm.Connection(), QStringLiteral("Asociados"), g_marked);
    const double planned = double(clock.nsecsElapsed()) / 1e9;
    // Expects the 1,500 marked members without money to be going and the 150 with due items
    // refused.
    if (plan.going.size() != kMarked - kWithMoney || plan.refusedKeys.size() != kWithMoney) {
        std::printf("plan: %d going, %d refused\n", int(plan.going.size()),
                    int(plan.refusedKeys.size()));
        return t;
    }
    clock.restart();
    kv::CarryOutDeletion(dm.Connection(), plan);
    const double deleted = double(clock.nsecsElapsed()) / 1e9;
    // After deletion 20,000 - 1,500 = 18,500 members must remain and the file must pass the
    // consistency check.
    if (dm.Connection().scalar(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt() !=
            kMembers - (kMarked - kWithMoney) ||
        !kv::CheckConsistency(dm.Connection()).ok()) {
        std::printf("after: %s\n",
                    qPrintable(kv::CheckConsistency(dm.Connection()).problems.join(u'\n')));
        return t;
    }
    t.plan = planned;
    t.deletion = deleted;
    return t;
}

void BM_DeleteMarkedMembers(benchmark::State &state)
{
    for (auto _ : state) {
        const Times t = runOnce();
        if (t.plan < 0) {
            state.SkipWithError("la eliminación falló o el archivo quedó incoherente");
            break;
        }
        // The iteration time is the question and the deletion together.
        state.SetIterationTime(t.plan + t.deletion);
    }
}
BENCHMARK(BM_DeleteMarkedMembers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // After the registered benchmarks, the report runs five more passes and prints the median of
    // each phase separately; one failed pass ends the report with 1.
    return kv::bench::runBenchmarks(
        argc, argv, [](const QString &dir) { makeBase(dir); },
        [] {
            std::vector<double> plan, deletion;
            for (int i = 0; i < kRuns; ++i) {
                const Times t = runOnce();
                if (t.plan < 0) {
                    std::printf("Eliminar asociados marcados: a run failed\n");
                    return 1;
                }
                plan.push_back(t.plan);
                deletion.push_back(t.deletion);
            }
            std::printf(
                "Eliminar %d of %d members (%d refused), wall-clock, median of %d: question "
                "%.0f ms, deletion %.0f ms (target < 1000 ms each)\n",
                kMarked, kMembers, kWithMoney, kRuns, kv::bench::median(plan) * 1000,
                kv::bench::median(deletion) * 1000);
            return 0;
        });
}
