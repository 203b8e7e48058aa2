// Reports over the large file (a million due items) as a treasurer opens them: the report
// "Vencimientos" of the "Informes" pane (about 18,500 pages) and the print of the due-items list.
// For each, the first page on screen, the pages counted while the program is idle (and, for the
// report, its reopening on the unchanged file, which keeps that count), a page far in, and the
// whole PDF written page by page as in the wait window. Each figure is printed
// beside its target.
//
// Environment: KV_BIGFILE (the file made by tools/bigfile/kv_make_bigfile). Only the PDF is
// written, into a temporary folder.

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFramePrint.h"
#include "Comunes/MyFrameTable.h"
#include "app/DtmFrm.h"
#include "app/MainFrm.h"
#include "app/ReportsDtm.h"
#include "bench/support/BigFileBench.h"
#include "bench/support/ProgramWindow.h"
#include "platform/report/ReportPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace
{

using kv::bench::figures;
using kv::bench::memoryMb;
using kv::bench::record;

kv::bench::QuietPrompts prompts;

// The program with the large file open on the due-items list.
struct Program : kv::bench::ProgramWindow {
    Program()
    {
        TdtmReports::InstallTemplates(AppObject->CommonDataPath() + QStringLiteral("Reports/"),
                                      nullptr);
        main->show();
    }
    bool open(const QString &file) { return main->OpenDatabase(file); }
    // The screen item with this caption among items.
    static QAction *item(const QList<QAction *> &items, const QString &caption)
    {
        for (QAction *a : items)
            if (a->text().remove(QLatin1Char('&')) == caption)
                return a;
        return nullptr;
    }
    TMyFramePrint *activePrint() const
    {
        for (TMyFramePrint *f : main->findChildren<TMyFramePrint *>())
            if (f->isVisible())
                return f;
        return nullptr;
    }
};

using kv::bench::bigFile;

// From the command to the first page drawn; then the count in the background, with reopen the
// screen closed and opened again on the unchanged file, a page far in and the whole PDF. open
// gives the report screen it opened.
void measure(benchmark::State &state, const std::string &name,
             const std::function<TMyFramePrint *()> &open, bool reopen = false)
{
    for (auto _ : state) {
        kv::bench::restartMemoryPeak();
        const double before = memoryMb("VmRSS:");
        QElapsedTimer t;
        t.start();
        TMyFramePrint *print = open();
        if (!print) {
            state.SkipWithError("no se abre el informe");
            return;
        }
        (void)print->grab(); // the first page painted
        const double firstMs = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(firstMs / 1000);
        record(name + ": primera página en pantalla", firstMs, "ms", 1000, "< 1000 ms");

        // The pages are counted while the program is idle; the screen answers meanwhile.
        t.restart();
        double slowestAnswer = 0;
        while (print->PageCount() < 0) {
            QElapsedTimer answer;
            answer.start();
            QApplication::processEvents();
            slowestAnswer = std::max(slowestAnswer, double(answer.nsecsElapsed()) / 1e6);
        }
        record(name + ": páginas contadas en segundo plano", double(t.nsecsElapsed()) / 1e9, "s", 0,
               "(la pantalla responde mientras)");
        // A slice of the count lasts 40 ms; reading a new date of the report's query takes one
        // statement more.
        record(name + ": respuesta de la pantalla durante el recuento", slowestAnswer, "ms", 500,
               "< 500 ms");
        record(name + ": páginas", print->PageCount(), "", 0, "");

        if (reopen) {
            // Closed and opened again over the file as it was: the count made above is kept.
            print->Close();
            QApplication::processEvents();
            t.restart();
            print = open();
            if (!print) {
                state.SkipWithError("no se vuelve a abrir el informe");
                return;
            }
            (void)print->grab();
            while (print->PageCount() < 0)
                QApplication::processEvents();
            record(name + ": reabierto, primera página con el total de páginas",
                   double(t.nsecsElapsed()) / 1e6, "ms", 1000, "< 1000 ms");
        }

        // A page far into the report, shown as it is when the user goes there.
        t.restart();
        print->Viewer()->setCurrentPage(print->PageCount() / 2);
        (void)print->grab();
        record(name + ": mostrar una página del medio", double(t.nsecsElapsed()) / 1e6, "ms", 1000,
               "< 1000 ms");

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("informe.pdf"));
        t.restart();
        QString error;
        if (!print->ExportPdf(pdf, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const double pdfS = double(t.nsecsElapsed()) / 1e9;
        record(name + ": PDF completo, página a página", pdfS, "s", 0,
               "(con progreso y \"Cancelar\")");
        record(name + ": páginas por segundo al escribir el PDF", print->PageCount() / pdfS, "p/s",
               0, "");
        // The peak of the whole program (run one benchmark at a time for its own), and what
        // the report added to what the program held before it was opened.
        record(name + ": memoria máxima del programa", memoryMb("VmHWM:"), "MB", 300, "< 300 MB");
        record(name + ": memoria añadida por el informe", memoryMb("VmHWM:") - before, "MB", 0, "");
        print->Close();
        QApplication::processEvents();
    }
}

// The report "Vencimientos" of the "Informes" pane.
void BM_VencimientosReport(benchmark::State &state)
{
    Program p;
    if (!p.open(bigFile())) {
        state.SkipWithError("no se puede abrir el archivo");
        return;
    }
    measure(
        state, "informe \"Vencimientos\"",
        [&p]() -> TMyFramePrint * {
            QAction *a = Program::item(p.main->ReportItems, QStringLiteral("Vencimientos"));
            if (!a)
                return nullptr;
            a->trigger();
            return p.activePrint();
        },
        true);
}

// The print of the due-items list.
void BM_DueItemsListPrint(benchmark::State &state)
{
    Program p;
    if (!p.open(bigFile())) {
        state.SkipWithError("no se puede abrir el archivo");
        return;
    }
    QAction *a = Program::item(p.main->ScreenItems, QStringLiteral("Vencimientos"));
    if (!a) {
        state.SkipWithError("no está la lista de vencimientos");
        return;
    }
    a->trigger();
    QApplication::processEvents();
    auto *list = qobject_cast<TMyFrameTable *>(p.main->Frames()->ActiveFrame());
    if (!list) {
        state.SkipWithError("no se abre la lista de vencimientos");
        return;
    }
    measure(state, "lista de vencimientos impresa", [list]() {
        list->actPrint->trigger();
        return qobject_cast<TMyFramePrint *>(list->Child());
    });
}

BENCHMARK(BM_VencimientosReport)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueItemsListPrint)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBigFileBenchmarks(argc, argv, prompts);
}
