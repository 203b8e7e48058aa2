// A chart definition whose query gives 1,000,000 rows, most of them with a repeated label: from
// running the query to the chart drawn (the first rows as categories, the rest added up in
// "Otros"). Target: under 2 s.
#include "Comunes/ChartBuilder.h"
#include "Comunes/ChartDefs.h"
#include "bench/support/BenchFiles.h"
#include "platform/data/Connection.h"

#include <QElapsedTimer>
#include <QtCharts/QChart>
#include <vector>

namespace
{

constexpr int kRows = 1000000;
QString g_base;
std::vector<double> g_seconds;

void makeBase(const QString &dir)
{
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/graficos.kvr"));
}

void BM_MillionRowChart(benchmark::State &state)
{
    kv::data::Connection conn;
    if (conn.open(g_base) != kv::data::OpenResult::Ok) {
        state.SkipWithError("the file does not open");
        return;
    }
    const QString sql = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                       "FROM n WHERE x < %1) SELECT 'Gil ' || (x % 40), x % 7 "
                                       "FROM n")
                            .arg(kRows);
    for (auto _ : state) {
        QChart chart;
        QElapsedTimer t;
        t.start();
        const kv::charts::ChartData data =
            kv::charts::ReadChartData(conn, sql, {}, [] { return true; });
        kv::charts::BuildChart(&chart, data, kv::charts::ChartLayout{});
        g_seconds.push_back(double(t.nsecsElapsed()) / 1e9);
        if (kv::charts::CategoryLabels(&chart).size() != kv::charts::kMaxCategories)
            state.SkipWithError("the chart does not hold its categories");
    }
}
BENCHMARK(BM_MillionRowChart)->Iterations(3)->Unit(benchmark::kMillisecond);

int report()
{
    return kv::bench::reportMedian(
        g_seconds, qPrintable(QString("chart of %1 rows read and drawn").arg(kRows)), 2.0);
}

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, report);
}
