// One month of fees for 20,000 subscriptions: the generation run (data module with its tables
// open, as in the program) against raw SQLCipher doing the same reads, inserts and updates in one
// transaction. Prints the ratio of the two. Then the time to open the resulting file and read the
// member list as the member screen does.
#include "Comunes/MyApp.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "app/Generation.h"
#include "bench/support/BenchFiles.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "platform/data/DatasetModel.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace
{

constexpr int kMembers = 20000;
const QDate kDay(2026, 3, 10);
const QDate kCharge(2026, 3, 1);
QString g_base;      // members and subscriptions, copied afresh for each run
QString g_generated; // the same after one month's run
double g_genBest = 0, g_rawBest = 0, g_openBest = 0;

using kv::bench::cpuNow;

void keepBest(double &best, double t0)
{
    const double s = cpuNow() - t0;
    if (best == 0 || s < best)
        best = s;
}

void makeBase(const QString &dir)
{
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/base.kvr"));
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    c.exec(QStringLiteral("INSERT INTO Cuotas (IdCuota, Nombre, Importe, IdPeriodicidad, Inicio) "
                          "VALUES (1, 'Mensual', ?, 2, '2026-01-01')"),
           {QVariant::fromValue(kv::Money::fromUnits(30))});
    kv::data::Query m(c, QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Codigo, "
                                        "IdFormaPago) VALUES (?, ?, ?, ?)"));
    kv::data::Query s(c, QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) "
                                        "VALUES (?, 1)"));
    for (int i = 1; i <= kMembers; ++i) {
        m.reset();
        m.bindAll({QStringLiteral("Nombre %1").arg(i), QStringLiteral("Apellido %1").arg(i),
                   QString::number(i), 1 + i % 2});
        m.exec();
        s.reset();
        s.bind(1, i);
        s.exec();
    }
    tr.commit();
}

QString freshCopy()
{
    return kv::bench::freshCopy(g_base);
}

void BM_GenerateFees(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCopy();
        auto dm = std::make_unique<Tdtm>();
        dm->OpenFile(file);
        dm->OpenTables();
        state.ResumeTiming();
        const double t0 = cpuNow();
        const kv::GenerationResult r = kv::GenerateFees(*dm, kDay, {QStringLiteral("Mensual")});
        keepBest(g_genBest, t0);
        state.PauseTiming();
        if (r.count != kMembers || !r.errors.isEmpty())
            state.SkipWithError("generation did not make every due item");
        if (!kv::CheckConsistency(dm->Connection()).ok())
            state.SkipWithError("inconsistent file");
        dm.reset();
        if (g_generated.isEmpty()) {
            g_generated = g_base + QStringLiteral(".generated");
            QFile::copy(file, g_generated);
        }
        state.ResumeTiming();
    }
}

void BM_RawFees(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCopy();
        kv::data::Connection c;
        c.open(file);
        state.ResumeTiming();
        const double t0 = cpuNow();
        {
            kv::data::Transaction tr(c);
            struct Row {
                qint64 member, fee;
                kv::Money importe;
            };
            std::vector<Row> rows;
            {
                kv::data::Query q(
                    c, QStringLiteral("SELECT s.IdAsociado, c.IdCuota, c.Importe FROM Cuotas c "
                                      "INNER JOIN AsociadoCuota s ON c.IdCuota = s.IdCuota "
                                      "WHERE c.Nombre = 'Mensual' ORDER BY s.IdAsociadoCuota"));
                while (q.next())
                    rows.push_back({q.toInt64(0), q.toInt64(1), q.toMoney(2)});
            }
            kv::data::Query dup(c, QStringLiteral("SELECT 1 FROM Vencimientos WHERE IdCuota = ? "
                                                  "AND IdAsociado = ? AND Fecha = ?"));
            kv::data::Query member(c, QStringLiteral("SELECT IdFormaPago, Saldo FROM Asociados "
                                                     "WHERE IdAsociado = ?"));
            kv::data::Query venc(
                c, QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdCuota, "
                                  "IdFormaPago, IdVencEstado, Fecha, Descripcion, Importe, "
                                  "Pendiente) VALUES (?, ?, ?, 1, ?, ?, ?, ?)"));
            kv::data::Query saldo(c, QStringLiteral("UPDATE Asociados SET Saldo = Saldo - ? "
                                                    "WHERE IdAsociado = ?"));
            kv::data::Query hist(c, QStringLiteral("INSERT INTO Historico (IdAsociado, Fecha, "
                                                   "Accion, Importe) VALUES (?, ?, ?, ?)"));
            const QString now = kv::data::dateTimeToSql(QDateTime::currentDateTime());
            for (const Row &r : rows) {
                const QVariant amount = QVariant::fromValue(r.importe);
                dup.reset();
                dup.bindAll({r.fee, r.member, kCharge});
                if (dup.next())
                    continue;
                member.reset();
                member.bind(1, r.member);
                member.next();
                const qint64 fp = member.toInt64(0);
                venc.reset();
                venc.bindAll({r.member, r.fee, fp, kCharge, QStringLiteral("Cuota Mensual"), amount,
                              amount});
                venc.exec();
                saldo.reset();
                saldo.bindAll({amount, r.member});
                saldo.exec();
                hist.reset();
                hist.bindAll({r.member, now,
                              QStringLiteral("Nuevo vcto: Cuota Mensual (30,00 € pendiente)"),
                              amount});
                hist.exec();
            }
            dup.reset();
            member.reset();
            tr.commit();
        }
        keepBest(g_rawBest, t0);
    }
}

// Open the generated file and read the member list as the member screen does.
void BM_OpenMemberList(benchmark::State &state)
{
    if (g_generated.isEmpty()) {
        state.SkipWithError("no generated file");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto dm = std::make_unique<Tdtm>();
        dm->OpenFile(g_generated);
        dm->OpenTables();
        kv::data::DatasetModel model(dm->tblAsociado);
        if (model.rowCount() != kMembers)
            state.SkipWithError("member list incomplete");
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (g_openBest == 0 || s < g_openBest)
            g_openBest = s;
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_GenerateFees)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawFees)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenMemberList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, [&]() -> int {
        if (g_genBest > 0 && g_rawBest > 0)
            std::printf("One month of fees for %d subscriptions, best processor time: generation "
                        "%.0f ms, raw SQLCipher %.0f ms, ratio %.2f (target <= 2.0)\n",
                        kMembers, g_genBest * 1000, g_rawBest * 1000, g_genBest / g_rawBest);
        if (g_openBest > 0)
            std::printf("Open the file and read the list of %d members: %.0f ms\n", kMembers,
                        g_openBest * 1000);
        return 0;
    });
}
