// Agenda speed: 10,000 reservations over a year on 20 materials. Switching views and painting
// a week with 500 visible events should each take under 16 ms (median).
#include "AgendaSample.h"
#include "platform/agenda/AgendaWidget.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

using namespace kv::agenda;

namespace
{

const QDate kFirst(2026, 1, 1);
const QDate kWeek(2026, 6, 15); // a Monday

// Built on first use and never deleted. The same widget serves both view benchmarks, so the sample
// of 10,000 reservations on 20 materials over 365 days is filled once.
AgendaWidget &agenda()
{
    static AgendaWidget *w = [] {
        auto *a = new AgendaWidget;
        sample::fill(*a->store(), 20, kFirst, 365, 10000);
        a->resize(1280, 800);
        a->selectDay(kWeek);
        a->show();
        QApplication::processEvents();
        return a;
    }();
    return *w;
}

// The image is static and reallocated only when the viewport's size changes, so the timed part is
// painting, not allocation.
void render(AgendaWidget &w)
{
    static QImage image(w.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    if (image.size() != w.viewport()->size())
        image = QImage(w.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    w.viewport()->render(&image);
}

// Each iteration fills a fresh store and then queries kWeek. DoNotOptimize keeps the query from
// being dropped.
void BM_LoadYear(benchmark::State &state)
{
    for (auto _ : state) {
        AgendaStore store;
        sample::fill(store, 20, kFirst, 365, 10000);
        benchmark::DoNotOptimize(store.eventsBetween(QDateTime(kWeek, QTime(0, 0)),
                                                     QDateTime(kWeek.addDays(7), QTime(0, 0))));
    }
}
BENCHMARK(BM_LoadYear)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the day view to another view, painted.
void BM_SwitchView(benchmark::State &state)
{
    AgendaWidget &w = agenda();
    // The range 0 to 4 is cast to a view kind. The untimed setup first moves to Week when the
    // target is Day, and to Day otherwise, so each timed step is a real change.
    const auto target = AgendaViewKind(state.range(0));
    w.setGroupByResource(true);
    for (auto _ : state) {
        state.PauseTiming();
        w.setView(target == AgendaViewKind::Day ? AgendaViewKind::Week : AgendaViewKind::Day);
        render(w);
        state.ResumeTiming();
        w.setView(target);
        render(w);
    }
}
BENCHMARK(BM_SwitchView)
    ->ArgName("view")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A week with 500 events on screen (every material in one column per day).
void BM_PaintBusyWeek(benchmark::State &state)
{
    AgendaWidget &w = agenda();
    AgendaStore *s = w.store();
    const QDateTime from(kWeek, QTime(0, 0));
    const QDateTime to(kWeek.addDays(7), QTime(0, 0));
    // ev.key takes the value before the increment, and the rest use it after. First event: key
    // 100000; resource 1 + 100001 % 20 = 2; day 100001 % 7 = 6; slot 100001 % 22 = 11, so 13:30.
    qint64 key = 100000;
    s->beginUpdate();
    // Adds only what is missing up to 500; a week already holding 500 or more gets none.
    for (auto n = s->eventsBetween(from, to).size(); n < 500; ++n) {
        AgendaEvent ev;
        ev.key = key++;
        ev.resourceId = 1 + key % 20;
        ev.caption = sample::memberName(quint32(key));
        ev.start = QDateTime(kWeek.addDays(key % 7), QTime(8, 0).addSecs((key % 22) * 1800));
        ev.durationSecs = 3600;
        s->postEvent(ev);
    }
    s->endUpdate();
    w.setView(AgendaViewKind::Week);
    w.setGroupByResource(false);
    state.counters["visible"] = double(s->eventsBetween(from, to).size());
    for (auto _ : state) {
        w.viewport()->update();
        render(w);
    }
    // Restores grouping on the shared widget; the added events stay in its store.
    w.setGroupByResource(true);
}
BENCHMARK(BM_PaintBusyWeek)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is created, so an empty platform setting falls back to offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
