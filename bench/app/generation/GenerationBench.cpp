// One month of fees: the generation run of the program (data module with its tables open) against
// the engine's limit, set-based SQL that writes exactly the same rows (due items, balances,
// history lines) in one transaction on the same schema and indexes: one insert from a select
// with the subscription window and the duplicate test, one update, one insert from a select.
// Rounds alternate which of the two goes first; the ratios printed are medians of the rounds'
// ratios, wall and processor. At 20,000 and at 100,000 subscriptions, to see that the run stays
// linear. Then the time to open the generated file and read the member list as the member
// screen does.
#include "Comunes/MyApp.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "app/Generation.h"
#include "bench/support/BenchFiles.h"
#include "bench/support/MoneyLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "platform/data/DatasetModel.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace
{

using kv::bench::Comparison;
using kv::bench::Timing;

constexpr int kRounds = 7;
const QDate kDay(2026, 3, 10);
const QDate kCharge(2026, 3, 1);
const QString kText = QStringLiteral("Cuota Mensual");
const QString kHistory = QStringLiteral("Nuevo vcto: Cuota Mensual (30,00 € pendiente)");

std::map<int, QString> g_bases;       // members and subscriptions, by how many
std::map<int, Comparison> g_compared; // by how many
QString g_generated;                  // the 20,000 file after one month's run
double g_openBest = 0;

QString makeBase(const QString &dir, int members)
{
    const QString base = kv::bench::copyTemplate(dir + QStringLiteral("/base%1.kvr").arg(members));
    kv::data::Connection c;
    c.open(base);
    kv::data::Transaction tr(c);
    c.exec(QStringLiteral("INSERT INTO Cuotas (IdCuota, Nombre, Importe, IdPeriodicidad, Inicio) "
                          "VALUES (1, 'Mensual', ?, 2, '2026-01-01')"),
           {QVariant::fromValue(kv::Money::fromUnits(30))});
    kv::data::Query m(c, QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Codigo, "
                                        "IdFormaPago) VALUES (?, ?, ?, ?)"));
    kv::data::Query s(c, QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) "
                                        "VALUES (?, 1)"));
    for (int i = 1; i <= members; ++i) {
        m.reset();
        m.bindValues(QStringLiteral("Nombre %1").arg(i), QStringLiteral("Apellido %1").arg(i),
                     QString::number(i), 1 + i % 2);
        m.exec();
        s.reset();
        s.bind(1, i);
        s.exec();
    }
    tr.commit();
    return base;
}

void makeBases(const QString &dir)
{
    g_bases[20000] = makeBase(dir, 20000);
    g_bases[100000] = makeBase(dir, 100000);
}

// The program's run on a fresh copy; only GenerateFees is timed.
Timing runProgram(int members, QByteArray *print)
{
    const QString file = kv::bench::freshCopy(g_bases[members]);
    auto dm = std::make_unique<Tdtm>();
    dm->OpenFile(file);
    dm->OpenTables();
    kv::GenerationResult r;
    const Timing t =
        kv::bench::timed([&] { r = kv::GenerateFees(*dm, kDay, {QStringLiteral("Mensual")}); });
    if (r.count != members || !r.errors.isEmpty())
        std::fprintf(stderr, "generation made %d of %d due items\n", r.count, members);
    if (print) {
        if (!kv::CheckConsistency(dm->Connection()).ok())
            std::fprintf(stderr, "the generated file is not consistent\n");
        *print = kv::bench::generationFingerprint(dm->Connection());
    }
    dm.reset();
    if (members == 20000 && g_generated.isEmpty()) {
        g_generated = g_bases[members] + QStringLiteral(".generated");
        QFile::copy(file, g_generated);
    }
    return t;
}

// The engine's limit: the same rows, set-based, in one transaction.
Timing runLimit(int members, QByteArray *print)
{
    const QString file = kv::bench::freshCopy(g_bases[members]);
    kv::data::Connection c;
    c.open(file);
    const Timing t = kv::bench::timed([&] {
        kv::bench::generationLimit(c, QStringLiteral("Mensual"), kCharge, kText, kHistory);
    });
    if (print)
        *print = kv::bench::generationFingerprint(c);
    return t;
}

void BM_GenerationAgainstLimit(benchmark::State &state)
{
    const int members = int(state.range(0));
    Comparison &cmp = g_compared[members];
    int round = 0;
    for (auto _ : state) {
        QByteArray programRows, limitRows;
        const bool first = round == 0;
        Timing p, l;
        if (round % 2 == 0) {
            p = runProgram(members, first ? &programRows : nullptr);
            l = runLimit(members, first ? &limitRows : nullptr);
        } else {
            l = runLimit(members, nullptr);
            p = runProgram(members, nullptr);
        }
        if (first && programRows != limitRows)
            state.SkipWithError("the limit does not write the rows the program writes");
        cmp.add(p, l);
        state.SetIterationTime(p.wall);
        ++round;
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
        std::unique_ptr<Tdtm> dm;
        const Timing t = kv::bench::timed([&] {
            dm = std::make_unique<Tdtm>();
            dm->OpenFile(g_generated);
            dm->OpenTables();
            kv::data::DatasetModel model(dm->tblAsociado);
            if (model.rowCount() != 20000)
                state.SkipWithError("member list incomplete");
        });
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
        if (g_openBest == 0 || t.wall < g_openBest)
            g_openBest = t.wall;
    }
}

BENCHMARK(BM_GenerationAgainstLimit)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRounds);
BENCHMARK(BM_OpenMemberList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBases, [&]() -> int {
        g_compared[20000].print("One month of fees for 20,000 subscriptions", 1.5);
        const Comparison &big = g_compared[100000];
        big.print("One month of fees for 100,000 subscriptions", 1.5);
        const Comparison &small = g_compared[20000];
        if (!small.program.empty() && !big.program.empty()) {
            const double perSmall = small.programMedian(&Timing::wall) / 20000;
            const double perBig = big.programMedian(&Timing::wall) / 100000;
            std::printf("Per due item: %.2f us at 20,000, %.2f us at 100,000 (x%.2f; linear: "
                        "about 1)\n",
                        perSmall * 1e6, perBig * 1e6, perBig / perSmall);
        }
        if (g_openBest > 0)
            std::printf("Open the file and read the list of 20,000 members: %.0f ms\n",
                        g_openBest * 1000);
        return 0;
    });
}
