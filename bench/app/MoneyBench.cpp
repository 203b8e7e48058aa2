// A due item for each of 20,000 members inside one outer transaction: the data module's
// CreateDueItem (tables open, as in the program) against raw SQLCipher doing the same inserts
// and updates in one transaction. Prints the ratio of the two, measured in processor time over
// pairs of runs made one right after the other, so that the load of the machine weighs on both
// sides alike.
#include "Comunes/MyApp.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "bench/support/BenchFiles.h"
#include "platform/data/Connection.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{

constexpr int kMembers = 20000;
constexpr int kPairs = 7;
const QDate kDay(2026, 3, 1);
QString g_base; // a file with the members, copied afresh for each run

using kv::bench::cpuNow;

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
        q.bindAll({QStringLiteral("Nombre %1").arg(i), QStringLiteral("Apellido %1").arg(i),
                   QString::number(i)});
        q.exec();
    }
    tr.commit();
}

QString freshCopy()
{
    return kv::bench::freshCopy(g_base);
}

// One run through the data module; returns the processor seconds of the loop, or a negative
// value when an operation failed or the file is not consistent afterwards.
double runDataModule()
{
    const QString file = freshCopy();
    Tdtm dm;
    if (!dm.OpenFile(file))
        return -1;
    dm.OpenTables();
    const double t0 = cpuNow();
    bool ok = true;
    {
        kv::data::Transaction tr(dm.Connection());
        for (int id = 1; id <= kMembers; ++id)
            ok = dm.CreateDueItem(id, QStringLiteral("Cuota marzo"), 0, 0, 1,
                                  kv::Money::fromUnits(30), kDay) != 0 &&
                 ok;
        tr.commit();
    }
    const double seconds = cpuNow() - t0;
    return ok && kv::CheckConsistency(dm.Connection()).ok() ? seconds : -1;
}

// The same inserts and updates by hand, with prepared statements and nothing else.
double runRaw()
{
    const QString file = freshCopy();
    kv::data::Connection c;
    if (c.open(file) != kv::data::OpenResult::Ok)
        return -1;
    const double t0 = cpuNow();
    {
        kv::data::Transaction tr(c);
        kv::data::Query member(c, QStringLiteral("SELECT IdFormaPago, Saldo FROM Asociados "
                                                 "WHERE IdAsociado = ?"));
        kv::data::Query venc(c,
                             QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdCuota, "
                                            "IdFormaPago, IdVencEstado, Fecha, Descripcion, "
                                            "Importe, Pendiente) VALUES (?, 1, ?, 1, ?, ?, ?, ?)"));
        kv::data::Query saldo(c, QStringLiteral("UPDATE Asociados SET Saldo = Saldo - ? "
                                                "WHERE IdAsociado = ?"));
        kv::data::Query hist(c, QStringLiteral("INSERT INTO Historico (IdAsociado, Fecha, "
                                               "Accion, Importe) VALUES (?, ?, ?, ?)"));
        const QVariant amount = QVariant::fromValue(kv::Money::fromUnits(30));
        const QString now = kv::data::dateTimeToSql(QDateTime::currentDateTime());
        for (int id = 1; id <= kMembers; ++id) {
            member.reset();
            member.bind(1, id);
            member.next();
            const qint64 fp = member.toInt64(0);
            venc.reset();
            venc.bindAll({id, fp, kDay, QStringLiteral("Cuota marzo"), amount, amount});
            venc.exec();
            saldo.reset();
            saldo.bindAll({amount, id});
            saldo.exec();
            hist.reset();
            hist.bindAll(
                {id, now, QStringLiteral("Nuevo vcto: Cuota marzo (30,00 € pendiente)"), amount});
            hist.exec();
        }
        member.reset();
        tr.commit();
    }
    return cpuNow() - t0;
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

void BM_DtmCreateDueItem(benchmark::State &state)
{
    measure(state, runDataModule);
}
void BM_RawCreateDueItem(benchmark::State &state)
{
    measure(state, runRaw);
}

BENCHMARK(BM_DtmCreateDueItem)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_RawCreateDueItem)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, [&]() -> int {
        // The ratio: median over pairs of runs, each pair one side right after the other.
        std::vector<double> ratios, dtmTimes, rawTimes;
        for (int i = 0; i < kPairs; ++i) {
            const double raw = runRaw();
            const double dtm = runDataModule();
            if (raw <= 0 || dtm <= 0) {
                std::printf("CreateDueItem: a run failed\n");
                return 1;
            }
            ratios.push_back(dtm / raw);
            dtmTimes.push_back(dtm);
            rawTimes.push_back(raw);
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(dtmTimes.begin(), dtmTimes.end());
        std::sort(rawTimes.begin(), rawTimes.end());
        std::printf("CreateDueItem x %d (processor time, median of %d pairs): data module %.0f ms, "
                    "raw SQLCipher %.0f ms, ratio %.2f (target <= 2.0)\n",
                    kMembers, kPairs, dtmTimes[kPairs / 2] * 1000, rawTimes[kPairs / 2] * 1000,
                    ratios[kPairs / 2]);
        return 0;
    });
}
