// Inserts and updates through the dataset layer against the same work done with raw SQLCipher
// statements, each inside one transaction on an encrypted file. After the runs it prints how
// many times slower the dataset layer is.
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <utility>
#include <vector>

using namespace kv::data;

namespace
{

// Each run inserts or updates this many rows inside one transaction.
constexpr int kRows = 5000;
// Both sides pass the same key, through Connection::create/open and sqlite3_key, so both work on
// files encrypted alike.
const QByteArray kKey = "banco de pruebas";
// The schema is shared by both sides: the dataset runs run it through execScript, the raw runs
// through sqlite3_exec.
const char *kSchema =
    "CREATE TABLE Vencimientos (IdVencimiento INTEGER PRIMARY KEY AUTOINCREMENT,"
    " IdAsociado LONG DEFAULT 0, Fecha DATETIME, Concepto TEXT(50),"
    " Importe CURRENCY DEFAULT 0, Pendiente CURRENCY DEFAULT 0, CSB19 YESNO DEFAULT 0)";

// Increments n and returns a new path (b1.kvr, b2.kvr, …), so every iteration gets its own file;
// the files go when the QTemporaryDir is destroyed at the end of the benchmark function.
QString freshFile(QTemporaryDir &dir, int &n)
{
    return QDir(dir.path()).filePath(QStringLiteral("b%1.kvr").arg(++n));
}

void BM_DatasetInsert(benchmark::State &state)
{
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        // File creation, schema and dataset open stay outside the measured time.
        state.PauseTiming();
        Connection conn;
        conn.create(freshFile(dir, n), kKey);
        conn.execScript(QString::fromUtf8(kSchema));
        Dataset ds(conn);
        ds.setTable(QStringLiteral("Vencimientos"));
        ds.open();
        state.ResumeTiming();
        // One transaction holds all kRows posts, as BEGIN/COMMIT does in the raw run.
        Transaction t(conn);
        for (int i = 0; i < kRows; ++i) {
            ds.append();
            ds[QStringLiteral("IdAsociado")].setValue(i + 1);
            ds[QStringLiteral("Fecha")].setValue(QDate(2026, 12, 12));
            ds[QStringLiteral("Concepto")].setValue(QStringLiteral("Cuota mensual"));
            ds[QStringLiteral("Importe")].setMoney(kv::Money::fromCents(2500));
            ds[QStringLiteral("Pendiente")].setMoney(kv::Money::fromCents(2500));
            ds.post();
        }
        t.commit();
    }
    // Turns the counts into rows per second in the report: iterations × 5,000 rows.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawInsert(benchmark::State &state)
{
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3 *db = nullptr;
        const QByteArray file = freshFile(dir, n).toUtf8();
        // CREATE is needed because freshFile names a file that does not exist yet.
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The key is set before any statement reads the file.
        sqlite3_key(db, kKey.constData(), int(kKey.size()));
        // In exclusive locking mode, SQLite keeps the file lock once taken until the connection
        // closes, instead of taking and releasing it per transaction.
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO Vencimientos (IdAsociado, Fecha, Concepto, Importe, Pendiente)"
            " VALUES (?, ?, ?, ?, ?)",
            -1, &st, nullptr);
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int64(st, 1, i + 1);
            // SQLITE_STATIC is valid because string literals outlive the statement; the date is
            // the same day the dataset run sets as a QDate.
            sqlite3_bind_text(st, 2, "2026-12-12", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, "Cuota mensual", -1, SQLITE_STATIC);
            // The raw run binds plain integers where the dataset run sets Money::fromCents(2500);
            // the update runs pair 100000 with fromCents(1000) in the same way.
            sqlite3_bind_int64(st, 4, 250000);
            sqlite3_bind_int64(st, 5, 250000);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Closing the connection is kept out of the measured time.
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// A file with kRows due items, for the update runs.
QString filledFile(QTemporaryDir &dir, int &n)
{
    // Called while timing is paused; it fills kRows rows with IdAsociado 1 to 5,000, Fecha NULL
    // and CSB19 at its default 0, through one reused Query in one transaction.
    const QString file = freshFile(dir, n);
    Connection conn;
    conn.create(file, kKey);
    conn.execScript(QString::fromUtf8(kSchema));
    Transaction t(conn);
    Query q(conn, QStringLiteral("INSERT INTO Vencimientos (IdAsociado, Concepto, Importe, "
                                 "Pendiente) VALUES (?, 'Cuota', 250000, 250000)"));
    for (int i = 0; i < kRows; ++i) {
        q.reset();
        q.bind(1, i + 1);
        q.exec();
    }
    t.commit();
    return file;
}

void BM_DatasetUpdate(benchmark::State &state)
{
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Connection conn;
        conn.open(filledFile(dir, n), kKey);
        Dataset ds(conn);
        ds.setTable(QStringLiteral("Vencimientos"));
        state.ResumeTiming();
        // Opening reads every row, so the dataset run's SELECT counts toward its time as the raw
        // run's does.
        ds.open(); // reading the rows is part of the work, as the raw run steps a SELECT
        Transaction t(conn);
        for (ds.first(); !ds.eof(); ds.next()) {
            ds.edit();
            // Every row's Pendiente is lowered by Money::fromCents(1000) and its CSB19 set to
            // true, posted one row at a time.
            ds[QStringLiteral("Pendiente")].setMoney(ds[QStringLiteral("Pendiente")].asMoney() -
                                                     kv::Money::fromCents(1000));
            ds[QStringLiteral("CSB19")].setValue(true);
            ds.post();
        }
        t.commit();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawUpdate(benchmark::State &state)
{
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray file = filledFile(dir, n).toUtf8();
        sqlite3 *db = nullptr;
        // No CREATE flag, because filledFile has already made the file.
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(db, kKey.constData(), int(kKey.size()));
        // The first read derives the key, slow on purpose: kept out of the timing, as the
        // dataset run opens its connection before timing too.
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_master",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *sel = nullptr;
        sqlite3_stmt *upd = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, Pendiente FROM Vencimientos", -1, &sel, nullptr);
        sqlite3_prepare_v2(db, "UPDATE Vencimientos SET Pendiente = ?, CSB19 = 1 WHERE rowid = ?",
                           -1, &upd, nullptr);
        // Collects rowid and Pendiente for every row and finalizes the SELECT before the first
        // UPDATE, so no update runs while the select is still stepping the same table.
        std::vector<std::pair<sqlite3_int64, sqlite3_int64>> rows;
        while (sqlite3_step(sel) == SQLITE_ROW)
            rows.emplace_back(sqlite3_column_int64(sel, 0), sqlite3_column_int64(sel, 1));
        sqlite3_finalize(sel);
        for (const auto &[rowid, pending] : rows) {
            sqlite3_bind_int64(upd, 1, pending - 100000);
            sqlite3_bind_int64(upd, 2, rowid);
            sqlite3_step(upd);
            sqlite3_reset(upd);
        }
        sqlite3_finalize(upd);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// No iteration count is set, so Google Benchmark chooses how many iterations each run gets.
BENCHMARK(BM_DatasetInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasetUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUpdate)->Unit(benchmark::kMillisecond);

// Keeps the processor time of each run (steadier than wall time on a busy machine) so the
// ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    // Keeps only per-iteration runs, not aggregates, keyed by benchmark name; when a name repeats,
    // the last run's time wins.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        // Forwarding to the base reporter keeps the usual console output.
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The custom reporter receives every run, so its times map is complete by the time the ratios
    // are computed.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Builds each pair's names, for example BM_DatasetInsert and BM_RawInsert.
    for (const char *what : {"Insert", "Update"}) {
        const auto ds = reporter.times.find(std::string("BM_Dataset") + what);
        const auto raw = reporter.times.find(std::string("BM_Raw") + what);
        // A pair is skipped when either run is missing (for example, when filtered out) or the raw
        // time is 0; otherwise, 12 ms against 4 ms prints 3.00.
        if (ds != reporter.times.end() && raw != reporter.times.end() && raw->second > 0)
            std::printf("%s, processor time of the dataset layer / raw SQLCipher: %.2f\n", what,
                        ds->second / raw->second);
    }
    benchmark::Shutdown();
    return 0;
}
