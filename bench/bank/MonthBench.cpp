// A month's money for 20,000 members as the treasurer runs it on one open file: the fee
// generation, then the remittance of the due items it made (CSB 19 file, marks, history lines,
// automatic payments). The program (data module with its tables open) against the engine's limit,
// the set-based SQL of bench/support/MoneyLimits.h on the same schema and settings, writing the
// same rows and bytes. Rounds alternate which side goes first. Prints the two together beside
// their target (< 0.4 s), and each step's ratio to its limit beside its target (<= 1.5), in wall
// and processor time, with the machine's load.
#include "Comunes/MyApp.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "app/Generation.h"
#include "bank/CSB19Dlg.h"
#include "bank/Remittance.h"
#include "bench/support/BenchFiles.h"
#include "bench/support/MoneyLimits.h"
#include "platform/data/Connection.h"

#include "platform/widgets/DateField.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <thread>

namespace
{

using kv::bench::Comparison;
using kv::bench::Timing;

constexpr int kMembers = 20000;
constexpr int kRounds = 7;       // KV_BENCH_ROUNDS sets another number (1 under callgrind)
// The fee generation is run on this day in both the program and the screen benchmark, while the
// limit's generation is given only kCharge.
const QDate kDay(2026, 3, 10);   // the day of the generation
const QDate kCharge(2026, 3, 1); // the fee's charge date for it, and the remittance's
// kText and kHistory go only to generationLimit, so that the set-based side writes the same
// description and history line as the program; if either differs, the first round's row
// fingerprints differ.
const QString kText = QStringLiteral("Cuota Mensual");
const QString kHistory = QStringLiteral("Nuevo vcto: Cuota Mensual (30,00 € pendiente)");

// makeBase sets these before any benchmark runs; every run opens its own freshCopy of g_base, so
// no run sees another's writes.
QString g_base, g_dir;
// Each Comparison receives one program timing and one limit timing per round; g_month receives the
// sum of both steps on each side.
Comparison g_generation, g_remittance, g_month;
std::vector<double> g_screen; // the remittance through its screen, wall seconds
// Sampled when BM_MonthAgainstLimit starts and printed beside a second sample taken in the report.
double g_loadBefore = 0;

// Returns the first field of /proc/loadavg (the one-minute load average on Linux), or 0 when the
// file cannot be opened.
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0).toDouble() : 0;
}

// Members paying by direct debit (a method that collects at once), each subscribed to a
// monthly fee of 30 euros; no due item yet.
void makeBase(const QString &dir)
{
    g_dir = dir;
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/month.kvr"));
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    // Creditor data in Config, which both the program and the limit read when they write the
    // remittance.
    c.exec("UPDATE Config SET AsoNIF = 'G12345678', AsoSufijo = '000', AsoPresentador = 'Club', "
           "AsoEntidad = '2100', AsoOficina = '0123', AsoDC = '45', AsoCuenta = '1234567890'");
    // Fee 1 is named 'Mensual', the name that both GenerateFees and generationLimit select by.
    c.exec(QStringLiteral("INSERT INTO Cuotas (IdCuota, Nombre, Importe, IdPeriodicidad, Inicio) "
                          "VALUES (1, 'Mensual', ?, 2, '2026-01-01')"),
           {QVariant::fromValue(kv::Money::fromUnits(30))});
    // Both statements are prepared once and then reset and rebound for each member; s binds i as
    // the member id, which relies on the members being numbered 1 to 20,000 in insert order.
    kv::data::Query m(
        c, QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Codigo, IdFormaPago, "
                          "BancoEntidad, BancoOficina, BancoDC, BancoCuenta, Direccion, CP, "
                          "Poblacion) VALUES (?, ?, ?, 2, '1234', '5678', '06', '1234567890', "
                          "'Calle Mayor 1', '28001', 'Madrid')"));
    kv::data::Query s(c, QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) "
                                        "VALUES (?, 1)"));
    for (int i = 1; i <= kMembers; ++i) {
        m.reset();
        m.bindValues(QStringLiteral("Nombre %1").arg(i), QStringLiteral("Apellido %1").arg(i),
                     QString::number(i));
        m.exec();
        s.reset();
        s.bind(1, i);
        s.exec();
    }
    // A single transaction covers all 40,000 inserts.
    tr.commit();
}

// Keeps the two steps apart so that each step gets its own ratio to its limit.
struct MonthTiming {
    Timing generation, remittance;
};

// print and bytes may be null; the fingerprint, the consistency check and the file read run only
// for non-null targets, and always after both timings.
MonthTiming runProgram(QByteArray *print, QByteArray *bytes)
{
    auto dm = std::make_unique<Tdtm>();
    dm->OpenFile(kv::bench::freshCopy(g_base));
    dm->OpenTables();
    const QString file = g_dir + QStringLiteral("/remesa.txt");
    // Removes the previous run's file so that the bytes read back come only from this run.
    QFile::remove(file);
    MonthTiming t;
    kv::GenerationResult made;
    t.generation =
        kv::bench::timed([&] { made = kv::GenerateFees(*dm, kDay, {QStringLiteral("Mensual")}); });
    RemittanceResult sent;
    // TRemittance is built inside the timed lambda, so its construction counts toward the
    // remittance time.
    t.remittance = kv::bench::timed([&] {
        TRemittance r(*dm);
        sent = r.GenerateReceipts(kCharge, QDate(2026, 3, 31), file, kCharge, kCharge);
    });
    // A short count goes to stderr only; the round is still timed and recorded.
    if (made.count != kMembers || !made.errors.isEmpty() || sent.Count != kMembers)
        std::fprintf(stderr, "the month made %d due items and %d debits of %d\n", made.count,
                     sent.Count, kMembers);
    if (print) {
        if (!kv::CheckConsistency(dm->Connection()).ok())
            std::fprintf(stderr, "the month's file is not consistent\n");
        *print = kv::bench::remittanceFingerprint(dm->Connection());
    }
    if (bytes)
        *bytes = kv::bench::readAll(file);
    return t;
}

// Works on a bare Connection with no data module, and writes limite.txt so that the program's
// remesa.txt is not overwritten.
MonthTiming runLimit(QByteArray *print, QByteArray *bytes)
{
    kv::data::Connection c;
    c.open(kv::bench::freshCopy(g_base));
    const QString file = g_dir + QStringLiteral("/limite.txt");
    MonthTiming t;
    t.generation = kv::bench::timed([&] {
        kv::bench::generationLimit(c, QStringLiteral("Mensual"), kCharge, kText, kHistory);
    });
    t.remittance = kv::bench::timed([&] { kv::bench::remittanceLimit(c, file, kCharge); });
    if (print)
        *print = kv::bench::remittanceFingerprint(c);
    if (bytes)
        *bytes = kv::bench::readAll(file);
    return t;
}

// The month's remittance as the treasurer runs it: through its screen, with the wait window
// and its progress shown, after the generation.
void BM_RemittanceThroughItsScreen(benchmark::State &state)
{
    // Each iteration builds its own data module and runs the generation outside the measured time;
    // only dlg.GenerateReceipts is timed, through manual time.
    for (auto _ : state) {
        auto dm = std::make_unique<Tdtm>();
        dm->OpenFile(kv::bench::freshCopy(g_base));
        dm->OpenTables();
        kv::GenerateFees(*dm, kDay, {QStringLiteral("Mensual")});
        const QString file = g_dir + QStringLiteral("/pantalla.txt");
        QFile::remove(file);
        TdlgCSB19 dlg(*dm);
        // These fields are set to the same format and dates that runProgram passes to TRemittance.
        dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
        dlg.Today = kCharge;
        dlg.dtpFrom->setDate(kCharge);
        dlg.dtpTo->setDate(QDate(2026, 3, 31));
        // An empty callable, so the summary the screen produces goes nowhere.
        dlg.OnSummary = [](const QString &, const QString &, const QString &) {};
        bool written = false;
        const Timing t = kv::bench::timed([&] { written = dlg.GenerateReceipts(file, kCharge); });
        // Expected size: (2 × 20,000 + 4) × 164 = 6,560,656 bytes.
        if (!written || QFileInfo(file).size() != (2 * kMembers + 4) * 164)
            state.SkipWithError("the screen did not write the month's file");
        g_screen.push_back(t.wall);
        state.SetIterationTime(t.wall);
    }
}

Timing sum(const MonthTiming &t)
{
    return {t.generation.wall + t.remittance.wall, t.generation.cpu + t.remittance.cpu};
}

void BM_MonthAgainstLimit(benchmark::State &state)
{
    g_loadBefore = loadAverage();
    int round = 0;
    for (auto _ : state) {
        // Only the first round collects rows and bytes for the equality checks; later rounds pass
        // null and only time.
        const bool first = round == 0;
        QByteArray programRows, limitRows, programBytes, limitBytes;
        MonthTiming p, l;
        // Even rounds run the program first; with 7 rounds, the program goes first 4 times and the
        // limit 3 times.
        if (round % 2 == 0) {
            p = runProgram(first ? &programRows : nullptr, first ? &programBytes : nullptr);
            l = runLimit(first ? &limitRows : nullptr, first ? &limitBytes : nullptr);
        } else {
            l = runLimit(nullptr, nullptr);
            p = runProgram(nullptr, nullptr);
        }
        if (first && programRows != limitRows)
            state.SkipWithError("the limit does not write the rows the program writes");
        if (first &&
            (programBytes != limitBytes || programBytes.size() != (2 * kMembers + 4) * 164))
            state.SkipWithError("the limit does not write the bytes the program writes");
        g_generation.add(p.generation, l.generation);
        g_remittance.add(p.remittance, l.remittance);
        g_month.add(sum(p), sum(l));
        // Google Benchmark reports the program's whole-month wall time; the limit's times reach
        // only the Comparisons.
        state.SetIterationTime(sum(p).wall);
        ++round;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Unset or 0 falls back to kRounds; for example, KV_BENCH_ROUNDS=1 gives a single round.
    const int rounds = qEnvironmentVariableIntValue("KV_BENCH_ROUNDS");
    // Registered at run time rather than with BENCHMARK, so the iteration count can come from the
    // environment.
    benchmark::RegisterBenchmark("BM_MonthAgainstLimit", BM_MonthAgainstLimit)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(rounds > 0 ? rounds : kRounds);
    benchmark::RegisterBenchmark("BM_RemittanceThroughItsScreen", BM_RemittanceThroughItsScreen)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    return kv::bench::runBenchmarks(argc, argv, makeBase, [&]() -> int {
        // No month rounds recorded (for example, when a filter skipped the benchmark) returns 1
        // without printing.
        if (g_month.program.empty())
            return 1;
        // 1.5 is the ratio target each step is judged against.
        g_generation.print("Fee generation for 20,000 members", 1.5);
        g_remittance.print("Remittance of their 20,000 debits", 1.5);
        // Medians over the recorded rounds, in seconds, multiplied by 1000 for printing.
        const double wall = g_month.programMedian(&Timing::wall);
        const double cpu = g_month.programMedian(&Timing::cpu);
        std::printf("Generation and remittance together, 20,000 members, median of %zu rounds:\n"
                    "  program %.0f ms wall, %.0f ms processor (target < 400 ms: %s wall, %s "
                    "processor); set-based limit %.0f ms wall, %.0f ms processor\n"
                    "  ratios to the limit: generation %.2f wall, %.2f processor; remittance %.2f "
                    "wall, %.2f processor (target <= 1.5: %s)\n"
                    "  load average %.1f before, %.1f after (%u processors)\n",
                    g_month.program.size(), wall * 1000, cpu * 1000, wall < 0.4 ? "met" : "NOT met",
                    cpu < 0.4 ? "met" : "NOT met", g_month.limitMedian(&Timing::wall) * 1000,
                    g_month.limitMedian(&Timing::cpu) * 1000, g_generation.ratio(&Timing::wall),
                    g_generation.ratio(&Timing::cpu), g_remittance.ratio(&Timing::wall),
                    g_remittance.ratio(&Timing::cpu),
                    g_generation.ratio(&Timing::wall) <= 1.5 &&
                            g_remittance.ratio(&Timing::wall) <= 1.5
                        ? "met"
                        : "NOT met",
                    g_loadBefore, loadAverage(), std::thread::hardware_concurrency());
        // Both minima start from the first round and keep the smallest wall time on each side.
        double fastest = g_month.program.front().wall, fastestLimit = g_month.limit.front().wall;
        for (const Timing &t : g_month.program)
            fastest = std::min(fastest, t.wall);
        for (const Timing &t : g_month.limit)
            fastestLimit = std::min(fastestLimit, t.wall);
        std::printf("  fastest round: program %.0f ms wall, limit %.0f ms wall\n", fastest * 1000,
                    fastestLimit * 1000);
        if (!g_screen.empty()) {
            // After sorting, size / 2 picks the median; with the 3 screen iterations that is index
            // 1.
            std::sort(g_screen.begin(), g_screen.end());
            std::printf("The remittance alone through its screen (wait window and progress), after "
                        "the generation: median %.0f ms wall (min %.0f, max %.0f)\n",
                        g_screen[g_screen.size() / 2] * 1000, g_screen.front() * 1000,
                        g_screen.back() * 1000);
        }
        return 0;
    });
}
