// The member import of a CSV of 20,000 members (ten columns, a title row, automatic codes), from
// "Aceptar" to the summary line, with the association's tables open as in the program. Wall
// time into an empty association (target under 1 s), into the demo association and into the
// large file named by KV_BIGFILE (tools/bigfile; 20,000 members already), each under 6 s.
// Then 200,000 rows through the dialog over the program's main window, as the user runs it: from
// choosing the file, through "Aceptar", to the summary line (target under 15 s), with the longest
// the window went without answering meanwhile.
#include "Comunes/Config.h"
#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/ImportAsoFrm.h"
#include "app/MainFrm.h"
#include "app/ReportsDtm.h"
#include "bench/support/BenchFiles.h"
#include "bench/support/ProgramWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kMembers = 20000;
constexpr int kManyMembers = 200000;
QString g_base;
QString g_demo;
QString g_big;
QString g_csv;
QString g_manyCsv;

QByteArray csvOf(int members)
{
    QByteArray csv = "Nombre;Apellidos;NIF;Dirección;CP;Población;Teléfono;Email;Alta;Hijos\r\n";
    for (int i = 1; i <= members; ++i)
        csv += QStringLiteral("Nombre %1;Apellido%1 Muñoz;%2;Calle Mayor, %1;27%3;Lugo;"
                              "600%4;socio%1@correo.es;%5/03/2019;%6\r\n")
                   .arg(i)
                   .arg(10000000 + i)
                   .arg(i % 1000, 3, 10, QLatin1Char('0'))
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                   .arg(i % 4)
                   .toUtf8();
    return csv;
}

void makeBase(const QString &dir)
{
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/base.kvr"));
    {
        kv::data::Connection c;
        c.open(g_base);
        c.exec(QStringLiteral("UPDATE Config SET AutoNumAso = 1, FmtCodAso = '%.5d', "
                              "UltCodAso = 0, Poblacion = 'Lugo', CP = '27001'"));
    }
    g_csv = dir + QStringLiteral("/socios.csv");
    QFile f(g_csv);
    f.open(QIODevice::WriteOnly);
    f.write(csvOf(kMembers));
    g_manyCsv = dir + QStringLiteral("/muchos.csv");
    QFile many(g_manyCsv);
    many.open(QIODevice::WriteOnly);
    many.write(csvOf(kManyMembers));
    g_demo = dir + QStringLiteral("/demo.kvr");
    QFile::copy(QStringLiteral(KV_DEMO_FILE), g_demo);
    QFile(g_demo).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString big = qEnvironmentVariable("KV_BIGFILE");
    if (!big.isEmpty() && QFile::exists(big)) {
        g_big = dir + QStringLiteral("/big.kvr");
        QFile::copy(big, g_big);
        QFile(g_big).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // With automatic codes, as in the demo: every row's code is looked up among 20,000.
        kv::data::Connection c;
        c.open(g_big);
        c.exec(QStringLiteral("UPDATE Config SET AutoNumAso = 1"));
    }
}

// One import into a fresh copy of base; the wall seconds from "Aceptar" to the summary, or a
// negative value when not every row was stored.
// The file's columns taken as the member's fields, the first row being their titles, as the
// user marks them in the dialog.
void chooseColumns(TfrmImportAso &dlg)
{
    dlg.chkTitleRow->setChecked(true);
    const QStringList fields{"Nombre",    "Apellidos", "NIF",   "Direccion", "CP",
                             "Poblacion", "TelMovil",  "Email", "Alta",      "Hijos"};
    for (int c = 0; c < fields.size(); ++c) {
        dlg.strGrid->setCurrentIndex(dlg.Grid->index(1, c));
        const int i = dlg.cmbFields->findText(fields[c]);
        dlg.cmbFields->setCurrentIndex(i);
        emit dlg.cmbFields->activated(i);
    }
}

double runImport(const QString &base = g_base)
{
    const QString file = kv::bench::freshCopy(base);
    Tdtm dm;
    if (!dm.OpenFile(file))
        return -1;
    dm.OpenTables();
    // The check of the file before its first write belongs to the opening, not to the import.
    if (dm.Connection().writePending())
        dm.Connection().prepareFirstWrite();
    const int before =
        dm.Connection().scalar(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt();
    dtm = &dm;
    double seconds = -1;
    {
        TfrmImportAso dlg(nullptr, dm.tblAsociado);
        dlg.show();
        dlg.cmbSeparator->setEditText(QStringLiteral(";"));
        dlg.AskFileName = [] { return g_csv; };
        dlg.btnSelect->click();
        chooseColumns(dlg);
        QElapsedTimer t;
        t.start();
        dlg.btnOk->click();
        seconds = double(t.nsecsElapsed()) / 1e9;
        if (dlg.ImportedCount != kMembers || dlg.ErrorCount != 0)
            seconds = -1;
    }
    if (dm.Connection().scalar(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt() !=
        before + kMembers)
        seconds = -1;
    dtm = nullptr;
    return seconds;
}

void BM_ImportMembers(benchmark::State &state)
{
    for (auto _ : state) {
        const double s = runImport();
        if (s < 0) {
            state.SkipWithError("no se importaron todas las filas");
            break;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_ImportMembers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The median of three imports into copies of base, in seconds; negative when one failed.
double medianOf3(const QString &base)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const double s = runImport(base);
        if (s < 0)
            return -1;
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

// 200,000 rows through the dialog over the program's main window, as the user runs it.
struct WindowRun {
    double readSeconds = -1;   // choosing the file: read into the grid
    double importSeconds = -1; // "Aceptar" to the summary line
    double longestTurnMs = 0;  // the longest the window went without answering meanwhile
};

WindowRun runThroughWindow()
{
    WindowRun run;
    const QString file = kv::bench::freshCopy(g_base);
    kv::bench::ProgramWindow program;
    const auto &main = program.main;
    const auto &dm = program.dm;
    main->show();
    const auto done = qScopeGuard([] { dtm = nullptr; });
    if (!main->OpenDatabase(file))
        return run;
    QApplication::processEvents();
    if (dm->Connection().writePending())
        dm->Connection().prepareFirstWrite();
    dtm = dm.get();
    TfrmImportAso dlg(main.get(), dm->tblAsociado);
    dlg.show();
    dlg.cmbSeparator->setEditText(QStringLiteral(";"));
    dlg.AskFileName = [] { return g_manyCsv; };
    QElapsedTimer t;
    t.start();
    dlg.btnSelect->click();
    QApplication::processEvents();
    run.readSeconds = double(t.nsecsElapsed()) / 1e9;
    chooseColumns(dlg);
    // A timer that runs at every turn of the event loop measures the gaps between turns.
    QElapsedTimer gap;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        run.longestTurnMs = std::max(run.longestTurnMs, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    t.restart();
    gap.start();
    probe.start();
    dlg.btnOk->click();
    run.longestTurnMs = std::max(run.longestTurnMs, double(gap.nsecsElapsed()) / 1e6);
    probe.stop();
    run.importSeconds = double(t.nsecsElapsed()) / 1e9;
    if (dlg.ImportedCount != kManyMembers || dlg.ErrorCount != 0)
        run.importSeconds = -1;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, []() -> int {
        const double empty = medianOf3(g_base);
        if (empty < 0) {
            std::printf("Importación de asociados: una pasada falló\n");
            return 1;
        }
        std::printf("Member import of %d rows from \"Aceptar\" to the summary (median of 3): "
                    "%.0f ms (target < 1000 ms)\n",
                    kMembers, empty * 1000);
        const double demo = medianOf3(g_demo);
        if (demo < 0) {
            std::printf("Importación en la demostración: una pasada falló\n");
            return 1;
        }
        std::printf("Member import of %d rows into the demo association (median of 3): %.2f s "
                    "(target < 6 s) -> %s\n",
                    kMembers, demo, demo < 6 ? "met" : "NOT met");
        const WindowRun many = runThroughWindow();
        if (many.importSeconds < 0) {
            std::printf("Importación de %d filas por la ventana: falló\n", kManyMembers);
            return 1;
        }
        std::printf("Member import of %d rows through the dialog over the main window: file read "
                    "%.2f s + import %.2f s = %.2f s (target < 15 s) -> %s; the window answered "
                    "at least every %.0f ms\n",
                    kManyMembers, many.readSeconds, many.importSeconds,
                    many.readSeconds + many.importSeconds,
                    many.readSeconds + many.importSeconds < 15 ? "met" : "NOT met",
                    many.longestTurnMs);
        if (g_big.isEmpty()) {
            std::printf("Member import into the large file: KV_BIGFILE not set, not measured\n");
            return 0;
        }
        const double big = medianOf3(g_big);
        if (big < 0) {
            std::printf("Importación en el archivo grande: una pasada falló\n");
            return 1;
        }
        std::printf("Member import of %d rows into the large file (median of 3): %.2f s "
                    "(target < 6 s) -> %s\n",
                    kMembers, big, big < 6 ? "met" : "NOT met");
        return 0;
    });
}
