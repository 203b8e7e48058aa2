// A 20,000-row list: the layout pass, the PDF painting, and both together (pages per second in
// the counters). The whole PDF should take under 2 s on a developer machine.
#include "platform/core/Money.h"
#include "platform/report/ReportEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kv::report;

namespace
{

// The 20,000 rows are built on the first call and shared by every benchmark, so building them is
// never part of a timed loop.
const ReportRows &memberRows()
{
    static const ReportRows rows = [] {
        ReportRows r({{"Codigo", "Código", FieldType::Text, true, 20},
                      {"Apellidos", "Apellidos", FieldType::Text, true, 60},
                      {"Nombre", "Nombre", FieldType::Text, true, 30},
                      {"Alta", "Alta", FieldType::Date},
                      {"Saldo", "Saldo", FieldType::Money},
                      {"TelMovil", "Móvil", FieldType::Text, true, 15}});
        r.reserve(20000);
        // Row i = 5, for example, gets code 10005, first name Nombre5 (i % 97), date 2001-01-01
        // plus 5 days (i % 7000), a balance of -35 cents (-(i % 5000) * 7) and phone 600000005
        // ("6" and i zero-padded to 8 digits).
        for (int i = 0; i < 20000; ++i)
            r.addRow({QString::number(10000 + i), QStringLiteral("Apellido%1 García").arg(i),
                      QStringLiteral("Nombre%1").arg(i % 97), QDate(2001, 1, 1).addDays(i % 7000),
                      qlonglong(kv::Money::fromCents(-(i % 5000) * 7).raw()),
                      QStringLiteral("6%1").arg(i % 100000000, 8, 10, QChar('0'))});
        return r;
    }();
    return rows;
}

void BM_Layout(benchmark::State &state)
{
    // The layout is made before the loop, so each iteration times only layoutReport.
    const ReportLayout layout = makeDefaultLayout(memberRows());
    int pages = 0;
    for (auto _ : state) {
        const ReportDocument doc = layoutReport(layout, memberRows());
        // The count is kept after the loop for the "pages" counter; DoNotOptimize stops the result
        // being discarded as unused.
        pages = doc.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
}

void BM_PaintPdf(benchmark::State &state)
{
    // The document is laid out once, before the loop, so only painting is timed.
    const ReportDocument doc = layoutReport(makeDefaultLayout(memberRows()), memberRows());
    for (auto _ : state) {
        // Each iteration writes into a fresh in-memory buffer, so the time holds no disk writes.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        preparePageLayout(*doc.layout, &writer);
        paintDocument(doc, &writer);
        benchmark::DoNotOptimize(bytes.size());
    }
    // kIsIterationInvariantRate multiplies the page count by the iterations and divides by the
    // elapsed time, giving pages per second.
    state.counters["pages/s"] =
        benchmark::Counter(double(doc.pageCount()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WholePdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const ReportLayout layout = makeDefaultLayout(memberRows());
    int pages = 0;
    for (auto _ : state) {
        const ReportDocument doc = layoutReport(layout, memberRows());
        // Layout and the PDF written to disk are both inside the timed loop.
        exportPdf(doc, dir.filePath(QStringLiteral("lista.pdf")), nullptr);
        pages = doc.pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["pages/s"] =
        benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // With no platform given, Qt draws off screen, so the benchmark runs without a display; it
    // must be set before QApplication is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
