// The money lists on the large file of tools/bigfile (KV_BIGFILE: a million due items, a million
// payments, a hundred thousand cash-book rows): each list opened from its menu item and drawn
// with its footer totals, a search typed into it, the tabs of the due items, and the payment
// screen opened on a new payment. Each figure is printed beside its target. Nothing is written
// to the file.
#include "Comunes/Config.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/Options.h"
#include "app/DtmFrm.h"
#include "app/EditCobroFrm.h"
#include "app/MainFrm.h"
#include "bench/support/ProgramWindow.h"
#include "platform/widgets/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTabBar>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

// One measured figure: value in milliseconds, the limit it must stay below, and the target text
// printed beside it.
struct Figure {
    std::string name;
    double value;
    double limit;
    std::string target;
};
std::vector<Figure> g_figures;

// Figures are kept in the order measured and printed as a table at the end of main.
void record(const std::string &name, double ms, double limit, const std::string &target)
{
    g_figures.push_back({name, ms, limit, target});
}

// Answers the program's prompts without a dialog, so nothing waits for a user: errors go to
// stderr, and every question or request for input is declined.
class QuietPrompts : public IUserPrompts
{
public:
    void errorBox(const QString &text, const QString &detail) override
    {
        std::fprintf(stderr, "error: %s %s\n", qPrintable(text), qPrintable(detail));
    }
    void info(const QString &, const QString &, const QString &) override {}
    bool confirm(const QString &, const QString &, const QString &) override { return false; }
    bool askPassword(const QString &, const QString &, QString &) override { return false; }
    bool askDate(const QString &, const QString &, QDate &, const QString &) override
    {
        return false;
    }
};

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Pending events are processed first, then grab() forces the widget to paint; the image is
// discarded.
void draw(QWidget *w)
{
    QApplication::processEvents();
    (void)w->grab();
}

// The main window over the file; the lists are opened from their menu items.
struct Program : kv::bench::ProgramWindow {
    Program() { main->show(); }
    // Opens the screen of a menu item by its index in ScreenItems and draws it; returns null when
    // the active frame is not a TMyFrameTable, which the caller treats as failure.
    TMyFrameTable *open(int item)
    {
        main->ScreenItems.value(item)->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        draw(main.get());
        return list;
    }
};

// Types a word one letter at a time into the list's search; the worst keystroke after the
// first.
double typeSearch(Program &p, TMyFrameTable *list, const QString &field, const QString &word)
{
    // The list's bar controls are used when it has them, otherwise its own search field and box.
    QComboBox *fields = list->FBarField ? list->FBarField : list->cmbSearchField;
    QLineEdit *edit = list->FBarText ? list->FBarText : list->edtSearch;
    fields->setCurrentIndex(fields->findData(field));
    // Emitting activated mimics the user choosing the field, so the list reacts as it would to a
    // click.
    emit fields->activated(fields->currentIndex());
    double worst = 0;
    for (int i = 1; i <= word.size(); ++i) {
        QElapsedTimer t;
        t.start();
        edit->setText(word.left(i));
        list->ApplyFilter();
        draw(p.main.get());
        // The first keystroke is left out; for "cuota" the four keystrokes from "cu" to "cuota"
        // are timed and the slowest kept.
        if (i > 1)
            worst = std::max(worst, msSince(t));
    }
    // Clearing and refiltering leaves the list unfiltered for the steps that follow.
    edit->clear();
    list->ApplyFilter();
    return worst;
}

void BM_MoneyLists(benchmark::State &state)
{
    const QString file = qEnvironmentVariable("KV_BIGFILE");
    if (file.isEmpty()) {
        state.SkipWithError("KV_BIGFILE no indicado");
        return;
    }
    QuietPrompts prompts;
    // The previous prompts are kept so they can be restored after the runs.
    IUserPrompts *previous = AppObject->SetPrompts(&prompts);
    for (auto _ : state) {
        // A new main window for each iteration, shown at construction so drawing covers the real
        // layout.
        Program p;
        if (!p.main->OpenDatabase(file)) {
            state.SkipWithError("no se puede abrir el archivo");
            break;
        }
        struct List {
            int item;
            const char *name;
            const char *searchField;
            const char *word;
        };
        // Item numbers index the main window's ScreenItems: 16 due items, 17 payments, 19 cash
        // book.
        const List lists[] = {{16, "vencimientos", "Descripcion", "cuota"},
                              {17, "cobros", "Fecha", "15/03"},
                              {19, "diario de caja", "Concepto", "cobro"}};
        // Only the opening times are summed; the total becomes the iteration time, in seconds,
        // further down.
        double total = 0;
        for (const List &l : lists) {
            QElapsedTimer t;
            t.start();
            TMyFrameTable *list = p.open(l.item);
            const double openMs = msSince(t);
            total += openMs;
            if (!list) {
                state.SkipWithError("la lista no se abre");
                break;
            }
            record(std::string("lista de ") + l.name + ": abrir con sus totales", openMs, 300,
                   "< 300 ms");
            record(
                std::string("lista de ") + l.name + ": cada pulsación de la búsqueda",
                typeSearch(p, list, QString::fromLatin1(l.searchField), QString::fromUtf8(l.word)),
                100, "< 100 ms");
            if (l.item == 16) {
                double worst = 0;
                // Visits tabs 1, 2 and 3, then returns to 0, keeping the slowest switch.
                for (int tab : {1, 2, 3, 0}) {
                    t.restart();
                    list->TabControl->setCurrentIndex(tab);
                    draw(p.main.get());
                    worst = std::max(worst, msSince(t));
                }
                record("lista de vencimientos: cambiar de pestaña", worst, 100, "< 100 ms");
            }
            if (l.item == 17) {
                t.restart();
                // New payment opens the payment screen; it is then cancelled so nothing is
                // written.
                list->actNew->trigger();
                draw(p.main.get());
                record("pantalla de cobro: abrir un cobro nuevo", msSince(t), 300, "< 300 ms");
                if (auto *edit = qobject_cast<TEditCobro *>(list->Child()))
                    edit->actCancel->trigger();
            }
        }
        state.SetIterationTime(total / 1000);
        p.main->CloseDatabase();
    }
    AppObject->SetPrompts(previous);
}

} // namespace

BENCHMARK(BM_MoneyLists)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The offscreen platform needs no display, and test mode keeps standard paths apart from the
    // user's own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // The application object must exist before the benchmarks run, since they set its prompts and
    // open files through it.
    AppObject = new TMyApp;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-60s %12s   %s\n", "medida", "valor", "objetivo");
    // A figure meets its target only when strictly below its limit.
    for (const Figure &f : g_figures)
        std::printf("%-60s %9.1f ms   %s  %s\n", f.name.c_str(), f.value, f.target.c_str(),
                    f.value < f.limit ? "cumple" : "NO CUMPLE");
    return 0;
}
