// A remittance of 20,000 debits (file, marks, history, automatic payments) made by the program
// against the engine's limit: the same selection read once, the same bytes written by a lean
// record formatter, and set-based SQL writing exactly the rows the program writes in one
// transaction (one history line per debit, the payments, their links, the marks and the due
// items paid in one update, the balances). Rounds alternate which of the two goes first; the
// ratios printed are medians of the rounds' ratios, wall and processor.
//
// Then the same 20,000 debits as a SEPA message and as CSB 19, side by side: each round makes
// both remittances on fresh copies of one file (members with IBANs and mandates), alternating
// which goes first, and times what the user waits for, from "Aceptar" to the marks committed
// and the file in place.
#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/Schema.h"
#include "bank/Remittance.h"
#include "bench/support/BenchFiles.h"
#include "bench/support/MoneyLimits.h"
#include "platform/data/Connection.h"

#include <QDateTime>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace
{

using kv::bench::Comparison;
using kv::bench::Timing;

constexpr int kDebits = 20000;
constexpr int kRounds = 7;
const QDate kDay(2026, 3, 1);
QString g_base, g_sepaBase, g_dir;
Comparison g_compared;
Comparison g_formats; // program: SEPA, limit: CSB 19

void makeBase(const QString &dir)
{
    g_dir = dir;
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/base.kvr"));
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    c.exec("UPDATE Config SET AsoNIF = 'G12345678', AsoSufijo = '000', AsoPresentador = 'Club', "
           "AsoEntidad = '2100', AsoOficina = '0123', AsoDC = '45', AsoCuenta = '1234567890'");
    kv::data::Query m(
        c, QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Codigo, IdFormaPago, Saldo, "
                          "BancoEntidad, BancoOficina, BancoDC, BancoCuenta, Direccion, CP, "
                          "Poblacion) VALUES (?, ?, ?, 2, -300000, '1234', '5678', '06', "
                          "'1234567890', 'Calle Mayor 1', '28001', 'Madrid')"));
    kv::data::Query v(c,
                      QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdCuota, IdFormaPago, "
                                     "IdVencEstado, Fecha, Descripcion, Importe, Pendiente, CSB19) "
                                     "VALUES (?, 1, 2, 1, ?, 'Cuota marzo', 300000, 300000, 0)"));
    for (int i = 1; i <= kDebits; ++i) {
        m.reset();
        m.bindValues(QStringLiteral("Nombre %1").arg(i), QStringLiteral("Apellido %1").arg(i),
                     QString::number(i));
        m.exec();
        v.reset();
        v.bindValues(i, kDay);
        v.exec();
    }
    tr.commit();

    // The same file ready for SEPA: a creditor identifier from a right NIF, IBANs and mandates.
    g_sepaBase = dir + QStringLiteral("/sepa.kvr");
    QFile::copy(g_base, g_sepaBase);
    kv::data::Connection s;
    s.open(g_sepaBase);
    kv::data::Transaction ts(s);
    s.exec("UPDATE Config SET AsoNombre = 'Club', AsoNIF = 'G12345674', "
           "AsoIBAN = 'ES9121000418450200051332'");
    for (const QString &sql : kv::schema::FillSepaStatements())
        s.exec(sql);
    ts.commit();
}

using kv::bench::readAll;

// One remittance of the 20,000 debits in a format, timed; sets *count to the debits written.
Timing runFormat(RemittanceFormat format, int *count)
{
    auto dm = std::make_unique<Tdtm>();
    dm->OpenFile(kv::bench::freshCopy(g_sepaBase));
    dm->OpenTables();
    const QString file = g_dir + (format == RemittanceFormat::Sepa ? QStringLiteral("/remesa.xml")
                                                                   : QStringLiteral("/remesa.txt"));
    QFile::remove(file);
    RemittanceResult res;
    const QDate today(2026, 3, 2), charge(2026, 3, 4);
    const Timing t = kv::bench::timed([&] {
        TRemittance r(*dm);
        r.Format = format;
        res = r.GenerateReceipts(QDate(2026, 3, 1), QDate(2026, 3, 31), file, charge, today);
    });
    *count = res.Count;
    return t;
}

void BM_SepaAgainstCSB19(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        int sepaCount = 0, csbCount = 0;
        Timing sepa, csb;
        if (round % 2 == 0) {
            sepa = runFormat(RemittanceFormat::Sepa, &sepaCount);
            csb = runFormat(RemittanceFormat::CSB19, &csbCount);
        } else {
            csb = runFormat(RemittanceFormat::CSB19, &csbCount);
            sepa = runFormat(RemittanceFormat::Sepa, &sepaCount);
        }
        if (sepaCount != kDebits || csbCount != kDebits)
            state.SkipWithError("a format did not write every debit");
        g_formats.add(sepa, csb);
        state.SetIterationTime(sepa.wall);
        ++round;
    }
}

Timing runProgram(QByteArray *print, QByteArray *bytes)
{
    auto dm = std::make_unique<Tdtm>();
    dm->OpenFile(kv::bench::freshCopy(g_base));
    dm->OpenTables();
    const QString file = g_dir + QStringLiteral("/remesa.txt");
    QFile::remove(file);
    RemittanceResult res;
    const Timing t = kv::bench::timed([&] {
        TRemittance r(*dm);
        res = r.GenerateReceipts(QDate(2026, 3, 1), QDate(2026, 3, 31), file, kDay, kDay);
    });
    if (res.Count != kDebits)
        std::fprintf(stderr, "the remittance wrote %d of %d debits\n", res.Count, kDebits);
    if (print)
        *print = kv::bench::remittanceFingerprint(dm->Connection());
    if (bytes)
        *bytes = readAll(file);
    return t;
}

Timing runLimit(QByteArray *print, QByteArray *bytes)
{
    kv::data::Connection c;
    c.open(kv::bench::freshCopy(g_base));
    const QString file = g_dir + QStringLiteral("/limite.txt");
    const Timing t = kv::bench::timed([&] { kv::bench::remittanceLimit(c, file, kDay); });
    if (print)
        *print = kv::bench::remittanceFingerprint(c);
    if (bytes)
        *bytes = readAll(file);
    return t;
}

void BM_RemittanceAgainstLimit(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        const bool first = round == 0;
        QByteArray programRows, limitRows, programBytes, limitBytes;
        Timing p, l;
        if (round % 2 == 0) {
            p = runProgram(first ? &programRows : nullptr, first ? &programBytes : nullptr);
            l = runLimit(first ? &limitRows : nullptr, first ? &limitBytes : nullptr);
        } else {
            l = runLimit(nullptr, nullptr);
            p = runProgram(nullptr, nullptr);
        }
        if (first && programRows != limitRows)
            state.SkipWithError("the limit does not write the rows the program writes");
        if (first && (programBytes != limitBytes || programBytes.size() != (2 * kDebits + 4) * 164))
            state.SkipWithError("the limit does not write the bytes the program writes");
        g_compared.add(p, l);
        state.SetIterationTime(p.wall);
        ++round;
    }
}

BENCHMARK(BM_RemittanceAgainstLimit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRounds);
BENCHMARK(BM_SepaAgainstCSB19)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, [&]() -> int {
        g_compared.print("Remittance of 20,000 debits (file, marks, history, automatic payments)",
                         1.5);
        if (!g_formats.program.empty()) {
            const double ratio = g_formats.ratio(&Timing::wall);
            std::printf("SEPA and CSB 19 side by side, 20,000 debits, median of %zu alternating "
                        "rounds:\n"
                        "  SEPA XML (pain.008.001.02)  %.0f ms wall, %.0f ms processor\n"
                        "  CSB 19 (formato antiguo)    %.0f ms wall, %.0f ms processor\n"
                        "  ratio SEPA / CSB 19: wall %.2f, processor %.2f (target <= 1.2 wall) "
                        "-> %s\n",
                        g_formats.program.size(), g_formats.programMedian(&Timing::wall) * 1000,
                        g_formats.programMedian(&Timing::cpu) * 1000,
                        g_formats.limitMedian(&Timing::wall) * 1000,
                        g_formats.limitMedian(&Timing::cpu) * 1000, ratio,
                        g_formats.ratio(&Timing::cpu), ratio <= 1.2 ? "met" : "NOT met");
        }
        return 0;
    });
}
