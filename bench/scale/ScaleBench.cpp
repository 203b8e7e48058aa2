// The program over a large association file: opening it up to the member list drawn (plain and
// encrypted), resident memory with a list of a million due items open, a search typed into the
// member list, a million-row list opened and searched, and the screens of the million due items
// and payments opened from the menu, searched and scrolled. Each figure is printed beside its
// target; figures marked "(la ventana responde mientras)" tell how long the rest of the rows take
// to come in while the program stays responsive.
//
// Environment: KV_BIGFILE (the file made by kv_make_bigfile), KV_BIGFILE_ENC and
// KV_BIGFILE_PASSWORD (its encrypted copy, optional). Nothing is written to the files: the
// benchmarks only read and search.

#include "Comunes/Config.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/Options.h"
#include "app/DtmFrm.h"
#include "app/MainFrm.h"
#include "bench/support/BigFileBench.h"
#include "platform/data/Dataset.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

namespace
{

using kv::bench::figures;
using kv::bench::record;

double residentMb()
{
    return kv::bench::memoryMb("VmRSS:");
}

kv::bench::QuietPrompts prompts;

// The main window and its data module, as the program's start-up makes them.
struct Program {
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<Tdtm> dm;
    Program()
    {
        // The window opens the file itself, as from the command line: no welcome screen waits.
        AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
        main = std::make_unique<TfrmMain>();
        dm = std::make_unique<Tdtm>();
        main->SetDatamodule(dm.get());
        main->DefineOptions();
        main->RegisterFrames();
        main->resize(1280, 800);
    }
    ~Program()
    {
        main.reset();
        dm.reset();
        AppObject->SetDatamodule(nullptr);
    }
    TMyFrameTable *memberList() const
    {
        return qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
    }
    // Opens the file, shows the member list and draws the window.
    bool launch(const QString &file)
    {
        QElapsedTimer t;
        t.start();
        main->show();
        if (!main->OpenDatabase(file))
            return false;
        const qint64 opened = t.elapsed();
        main->itmAsociados->trigger();
        const qint64 listed = t.elapsed();
        QApplication::processEvents();
        (void)main->grab();
        if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
            std::fprintf(stderr, "abrir %lld ms, lista %lld ms, dibujo %lld ms\n", opened,
                         listed - opened, t.elapsed() - listed);
        if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
            std::fprintf(stderr, "memoria tras la lista de asociados: %.1f MB\n", residentMb());
        return memberList() != nullptr;
    }
};

using kv::bench::bigFile;

void launch(benchmark::State &state, const QString &file, const QString &password,
            const std::string &name)
{
    prompts.password = password;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        Program p;
        if (!p.launch(file)) {
            state.SkipWithError("no se puede abrir el archivo");
            return;
        }
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        record(name, s * 1000, "ms", 1000, "< 1000 ms");
    }
}

void BM_LaunchToMemberList(benchmark::State &state)
{
    launch(state, bigFile(), QString(), "arranque -> lista de asociados dibujada");
}

void BM_LaunchToMemberListEncrypted(benchmark::State &state)
{
    const QString file = qEnvironmentVariable("KV_BIGFILE_ENC");
    if (file.isEmpty()) {
        state.SkipWithError("KV_BIGFILE_ENC no indicado");
        return;
    }
    launch(state, file, qEnvironmentVariable("KV_BIGFILE_PASSWORD"),
           "arranque -> lista de asociados dibujada (cifrado)");
}

// Types a word into the member list's search, one keystroke at a time; each keystroke after the
// first is timed.
void BM_MemberSearchKeystroke(benchmark::State &state)
{
    Program p;
    if (!p.launch(bigFile())) {
        state.SkipWithError("no se puede abrir el archivo");
        return;
    }
    TMyFrameTable *list = p.memberList();
    QComboBox *fieldCombo = list->FBarField ? list->FBarField : list->cmbSearchField;
    QComboBox *modeCombo = list->FBarMode ? list->FBarMode : list->cmbSearchType;
    QLineEdit *edit = list->FBarText ? list->FBarText : list->edtSearch;
    fieldCombo->setCurrentIndex(fieldCombo->findData(QStringLiteral("Apellidos")));
    modeCombo->setCurrentIndex(0); // "Contiene"
    const QStringList words{QStringLiteral("m"), QStringLiteral("mu"), QStringLiteral("muñ"),
                            QStringLiteral("muño"), QStringLiteral("muñoz")};
    for (auto _ : state) {
        double worst = 0;
        for (int i = 0; i < words.size(); ++i) {
            const QSignalBlocker block(edit);
            edit->setText(words[i]);
            QElapsedTimer t;
            t.start();
            list->ApplyFilter();
            const double filtered = double(t.nsecsElapsed()) / 1e6;
            (void)list->DBGrid->grab();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
                std::fprintf(stderr, "%s: filtro %.1f ms, dibujo %.1f ms\n", qPrintable(words[i]),
                             filtered, ms - filtered);
            if (i > 0)
                worst = std::max(worst, ms);
        }
        state.SetIterationTime(worst / 1000);
        record("búsqueda en asociados, cada pulsación tras la primera", worst, "ms", 30, "< 30 ms");
        const QSignalBlocker block(edit);
        edit->clear();
        list->ApplyFilter();
    }
}

// A bare grid over the million due items ordered by date (as when the user sorts a list by a
// column): opened and drawn, scrolled to the end, searched. Its rows come in along the date's
// index while the program is idle.
struct BigList {
    kv::data::Dataset ds;
    kv::data::DatasetModel *model = nullptr;
    kv::DataGrid grid;
    explicit BigList(kv::data::Connection &conn) : ds(conn)
    {
        ds.setTable(QStringLiteral("Vencimientos"));
        ds.setOrderBy(QStringLiteral("Fecha"));
        grid.resize(1200, 700);
    }
    void open()
    {
        ds.open();
        model = new kv::data::DatasetModel(&ds, &grid);
        grid.setModel(model);
        grid.show();
        (void)grid.grab();
    }
};

void BM_MillionRowList(benchmark::State &state)
{
    Program p;
    if (!p.launch(bigFile())) {
        state.SkipWithError("no se puede abrir el archivo");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        BigList list(p.dm->Connection());
        list.open();
        const double openMs = double(t.nsecsElapsed()) / 1e6;
        record("lista de 1.000.000 filas por fecha: abrir", openMs, "ms", 300, "< 300 ms");
        // To the end and back.
        t.restart();
        list.grid.view()->scrollToBottom();
        (void)list.grid.grab();
        list.grid.view()->scrollToTop();
        (void)list.grid.grab();
        record("lista de 1.000.000 filas por fecha: ir al final y volver",
               double(t.nsecsElapsed()) / 1e6, "ms", 100, "< 100 ms (desplazamiento fluido)");
        record("memoria residente tras abrir, con una lista de 1.000.000 filas", residentMb(), "MB",
               250, "< 250 MB");
        const QStringList words{QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("may"),
                                QStringLiteral("mayo")};
        double worst = 0;
        double allMatches = 0;
        for (int i = 0; i < words.size(); ++i) {
            t.restart();
            // As a list screen's search does: the first row becomes current.
            list.ds.setSqlFilter(
                QStringLiteral("KVSEARCH(Descripcion) LIKE ?"),
                {QLatin1Char('%') + kv::data::searchKey(words[i]) + QLatin1Char('%')},
                kv::data::Dataset::AfterFilter::FirstRow);
            (void)list.grid.grab();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
                std::fprintf(stderr, "%s: %.1f ms, %d filas\n", qPrintable(words[i]), ms,
                             list.ds.knownRecordCount());
            if (i > 0)
                worst = std::max(worst, ms);
            while (list.ds.isReadingRows())
                QApplication::processEvents();
            allMatches = std::max(allMatches, double(t.nsecsElapsed()) / 1e6);
        }
        record("lista de 1.000.000 filas por fecha: cada pulsación", worst, "ms", 100, "< 100 ms");
        record("lista de 1.000.000 filas por fecha: cada pulsación, todas las coincidencias",
               allMatches, "ms", 0, "(la ventana responde mientras)");
        state.SetIterationTime(openMs / 1000);
    }
}

// The list screens of the million due items and of the million payments, opened from the
// program's menu as the user opens them: drawn, searched one keystroke at a time, scrolled to
// the end.
void millionRowScreen(benchmark::State &state, int item, const QString &searchField,
                      const std::string &name, const QString &orderBy = QString())
{
    Program p;
    if (!p.launch(bigFile())) {
        state.SkipWithError("no se puede abrir el archivo");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        p.main->ScreenItems[item]->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(p.main->Frames()->ActiveFrame());
        if (!list) {
            state.SkipWithError("no se abre la pantalla");
            return;
        }
        if (!orderBy.isEmpty()) {
            // Ordered by another column, as the list is read by the data layer.
            list->Table->setOrderBy(orderBy);
            list->Table->requery();
        }
        QApplication::processEvents();
        (void)p.main->grab();
        const double openMs = double(t.nsecsElapsed()) / 1e6;
        record(name + ": abrir", openMs, "ms", 300, "< 300 ms");
        if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
            std::fprintf(stderr, "memoria al abrir: %.1f MB\n", residentMb());
        // The rest of the rows come in while the program waits for the user.
        while (list->Table->isReadingRows())
            QApplication::processEvents();
        record(name + ": todas las filas leídas", double(t.nsecsElapsed()) / 1e6, "ms", 0,
               "(la ventana responde mientras)");
        record("memoria residente tras abrir, con una lista de 1.000.000 filas", residentMb(), "MB",
               250, "< 250 MB");
        if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
            std::fprintf(stderr, "memoria: %.1f MB\n", residentMb());
        QComboBox *fieldCombo = list->FBarField ? list->FBarField : list->cmbSearchField;
        QComboBox *modeCombo = list->FBarMode ? list->FBarMode : list->cmbSearchType;
        QLineEdit *edit = list->FBarText ? list->FBarText : list->edtSearch;
        fieldCombo->setCurrentIndex(fieldCombo->findData(searchField));
        modeCombo->setCurrentIndex(0); // "Contiene"
        const QStringList words{QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("may"),
                                QStringLiteral("mayo")};
        double worst = 0;
        double allMatches = 0;
        for (int i = 0; i < words.size(); ++i) {
            const QSignalBlocker block(edit);
            edit->setText(words[i]);
            t.restart();
            list->ApplyFilter();
            QApplication::processEvents();
            (void)list->grab();
            worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
            if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
                std::fprintf(stderr, "%s: %.1f ms\n", qPrintable(words[i]),
                             double(t.nsecsElapsed()) / 1e6);
            while (list->Table->isReadingRows())
                QApplication::processEvents();
            allMatches = std::max(allMatches, double(t.nsecsElapsed()) / 1e6);
        }
        record(name + ": cada pulsación", worst, "ms", 100, "< 100 ms");
        record(name + ": cada pulsación, todas las coincidencias", allMatches, "ms", 0,
               "(la ventana responde mientras)");
        {
            const QSignalBlocker block(edit);
            edit->clear();
            list->ApplyFilter();
        }
        while (list->Table->isReadingRows())
            QApplication::processEvents();
        t.restart();
        list->DBGrid->view()->scrollToBottom();
        (void)list->grab();
        list->DBGrid->view()->scrollToTop();
        (void)list->grab();
        record(name + ": ir al final y volver", double(t.nsecsElapsed()) / 1e6, "ms", 100,
               "< 100 ms (desplazamiento fluido)");
        list->Close();
        // The closed screen goes as it goes when the program's event loop runs.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        state.SetIterationTime(openMs / 1000);
    }
}

void BM_DueItemsScreen(benchmark::State &state)
{
    millionRowScreen(state, 16, QStringLiteral("Descripcion"), "pantalla Vencimientos");
}

void BM_PaymentsScreen(benchmark::State &state)
{
    millionRowScreen(state, 17, QStringLiteral("Asociado"), "pantalla Cobros");
}

// The same lists in an order that no index serves (a text) or by member: each keystroke of a
// search goes along the order read when the list opened.
void BM_DueItemsByDescription(benchmark::State &state)
{
    millionRowScreen(state, 16, QStringLiteral("Descripcion"),
                     "pantalla Vencimientos por descripción", QStringLiteral("Descripcion"));
}

void BM_PaymentsByMember(benchmark::State &state)
{
    millionRowScreen(state, 17, QStringLiteral("Asociado"), "pantalla Cobros por asociado",
                     QStringLiteral("IdAsociado"));
}

BENCHMARK(BM_LaunchToMemberList)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToMemberListEncrypted)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberSearchKeystroke)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionRowList)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueItemsScreen)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentsScreen)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueItemsByDescription)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentsByMember)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBigFileBenchmarks(argc, argv, prompts);
}
