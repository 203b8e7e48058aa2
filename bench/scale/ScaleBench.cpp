// The program over a large association file: opening it up to the member list drawn (plain and
// encrypted), resident memory with a list of a million due items open, a search typed into the
// member list, a million-row list opened and searched, the screens of the million due items and
// payments opened from the menu, searched and scrolled, searched on their amounts and yes/no
// fields, the due items' screen come back to after another screen, letters typed on its grid (in
// the member's and the description's columns), and a remittance and an accounting export of the
// whole association, and payments marked as not exported, a few and all of them. Every keystroke
// and opening is timed twice: up to its first screenful drawn, and up to the program idle again
// with all its rows read ("trabajo completo"); the longest the window went without answering while
// the rest came in is shown beside. Each figure is printed beside its target.
//
// Environment: KV_BIGFILE (the file made by kv_make_bigfile), KV_BIGFILE_ENC and
// KV_BIGFILE_PASSWORD (its encrypted copy, optional). Nothing is written to the files: the
// remittance and the export work on a copy in a temporary folder.

#include "Comunes/Config.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/Options.h"
#include "app/DtmFrm.h"
#include "app/MainFrm.h"
#include "app/TableCobrosFrm.h"
#include "bank/AccountingExport.h"
#include "bank/Remittance.h"
#include "bench/support/BigFileBench.h"
#include "bench/support/ProgramWindow.h"
#include "platform/data/Dataset.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/MarkColumnModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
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

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Lets the program run until it is idle: the list has read all its rows and nothing is waiting
// in the event queue. Returns the longest single turn of the event loop, the longest the window
// went without answering the user meanwhile.
double untilIdle(const kv::data::Dataset *list)
{
    double longest = 0;
    for (int quiet = 0; quiet < 2;) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents();
        longest = std::max(longest, msSince(turn));
        quiet = list && list->isReadingRows() ? 0 : quiet + 1;
    }
    return longest;
}

// The user's hand goes from the mouse to the keys: the program runs meanwhile.
void pause()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() <= QApplication::keyboardInputInterval())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// One keystroke or opening: up to its first screenful drawn, and up to the program idle again.
struct Step {
    double first = 0, whole = 0, longestTurn = 0;
};

template <class Action> Step timeStep(QWidget *drawn, const kv::data::Dataset *list, Action action)
{
    Step s;
    QElapsedTimer t;
    t.start();
    action();
    (void)drawn->grab();
    s.first = msSince(t);
    // Rows that come in after the first screenful are drawn again as they come.
    const bool reading = list && list->isReadingRows();
    s.longestTurn = untilIdle(list);
    if (reading)
        (void)drawn->grab();
    s.whole = msSince(t);
    return s;
}

void recordStep(const std::string &name, const Step &s, double firstTarget, double wholeTarget)
{
    const auto target = [](double ms) {
        return ms > 0 ? "< " + std::to_string(int(ms)) + " ms" : std::string();
    };
    record(name + ": primera pantalla", s.first, "ms", firstTarget, target(firstTarget));
    record(name + ": trabajo completo hasta quedar libre", s.whole, "ms", wholeTarget,
           wholeTarget > 0 ? target(wholeTarget) : "(la ventana responde mientras)");
    record(name + ": la mayor espera de la ventana", s.longestTurn, "ms", 100, "< 100 ms");
}

// The main window, opened on a file and its member list by launch.
struct Program : kv::bench::ProgramWindow {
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

// Types a word into the member list's search, one keystroke at a time, as in the program:
// "Campo" Apellidos, "Contiene", "Marti".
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
    // Chosen as the user chooses them.
    modeCombo->setCurrentIndex(0); // "Contiene"
    fieldCombo->setCurrentIndex(fieldCombo->findData(QStringLiteral("Apellidos")));
    emit fieldCombo->activated(fieldCombo->currentIndex());
    untilIdle(list->Table);
    pause();
    const QString word = QStringLiteral("Marti");
    for (auto _ : state) {
        Step worst;
        for (int i = 1; i <= word.size(); ++i) {
            const Step s = timeStep(list->DBGrid, list->Table, [&] {
                const QSignalBlocker block(edit);
                edit->setText(word.left(i));
                list->ApplyFilter();
            });
            if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
                std::fprintf(stderr, "%s: primera pantalla %.1f ms, completo %.1f ms, %d filas\n",
                             qPrintable(word.left(i)), s.first, s.whole,
                             list->Table->knownRecordCount());
            worst.first = std::max(worst.first, s.first);
            worst.whole = std::max(worst.whole, s.whole);
            worst.longestTurn = std::max(worst.longestTurn, s.longestTurn);
        }
        state.SetIterationTime(worst.whole / 1000);
        recordStep("búsqueda en asociados, cada pulsación", worst, 30, 30);
        const QSignalBlocker block(edit);
        edit->clear();
        list->ApplyFilter();
        untilIdle(list->Table);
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
        BigList list(p.dm->Connection());
        const Step opened = timeStep(&list.grid, &list.ds, [&] { list.open(); });
        recordStep("lista de 1.000.000 filas por fecha: abrir", opened, 300, 0);
        // To the end and back.
        QElapsedTimer t;
        t.start();
        list.grid.view()->scrollToBottom();
        (void)list.grid.grab();
        list.grid.view()->scrollToTop();
        (void)list.grid.grab();
        record("lista de 1.000.000 filas por fecha: ir al final y volver", msSince(t), "ms", 100,
               "< 100 ms (desplazamiento fluido)");
        record("memoria residente tras abrir, con una lista de 1.000.000 filas", residentMb(), "MB",
               250, "< 250 MB");
        const QStringList words{QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("may"),
                                QStringLiteral("mayo")};
        Step worst;
        for (int i = 0; i < words.size(); ++i) {
            // As a list screen's search does: the first row becomes current.
            const Step s = timeStep(&list.grid, &list.ds, [&] {
                list.ds.setTextSearch(
                    {QStringLiteral("Descripcion"), kv::data::searchKey(words[i]), 0},
                    kv::data::Dataset::AfterFilter::FirstRow);
            });
            if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
                std::fprintf(stderr, "%s: primera pantalla %.1f ms, completo %.1f ms, %d filas\n",
                             qPrintable(words[i]), s.first, s.whole, list.ds.knownRecordCount());
            worst.first = std::max(worst.first, s.first);
            worst.whole = std::max(worst.whole, s.whole);
            worst.longestTurn = std::max(worst.longestTurn, s.longestTurn);
        }
        recordStep("lista de 1.000.000 filas por fecha: cada pulsación", worst, 100, 0);
        state.SetIterationTime(opened.first / 1000);
    }
}

// The list screen opened from the program's menu; null when it does not open.
TMyFrameTable *openScreen(Program &p, int item)
{
    p.main->ScreenItems[item]->trigger();
    return qobject_cast<TMyFrameTable *>(p.main->Frames()->ActiveFrame());
}

// The program started on the large file with the list screen `item` open and idle; nullptr, the
// benchmark skipped with the reason, where the file or the screen does not open.
TMyFrameTable *launchOnScreen(benchmark::State &state, Program &p, int item)
{
    if (!p.launch(bigFile())) {
        state.SkipWithError("no se puede abrir el archivo");
        return nullptr;
    }
    TMyFrameTable *list = openScreen(p, item);
    if (!list) {
        state.SkipWithError("no se abre la pantalla");
        return nullptr;
    }
    untilIdle(list->Table);
    return list;
}

void closeScreen(TMyFrameTable *list)
{
    list->Close();
    // The closed screen goes as it goes when the program's event loop runs.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Words typed into a list screen's search one keystroke at a time, as in the program: the field
// chosen in "Campo", "Contiene", then a pause as the hand goes to the keys; the search is emptied
// again after. The worst keystroke.
Step typeSearch(TMyFrameTable *list, const QString &searchField, const QStringList &words)
{
    QComboBox *fieldCombo = list->FBarField ? list->FBarField : list->cmbSearchField;
    QComboBox *modeCombo = list->FBarMode ? list->FBarMode : list->cmbSearchType;
    QLineEdit *edit = list->FBarText ? list->FBarText : list->edtSearch;
    // Chosen as the user chooses them.
    modeCombo->setCurrentIndex(0); // "Contiene"
    fieldCombo->setCurrentIndex(fieldCombo->findData(searchField));
    emit fieldCombo->activated(fieldCombo->currentIndex());
    untilIdle(list->Table);
    pause();
    Step worst;
    for (const QString &word : words) {
        const Step s = timeStep(list, list->Table, [&] {
            const QSignalBlocker block(edit);
            edit->setText(word);
            list->ApplyFilter();
            QApplication::processEvents();
        });
        if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
            std::fprintf(stderr, "%s %s: primera pantalla %.1f ms, completo %.1f ms, %d filas\n",
                         qPrintable(searchField), qPrintable(word), s.first, s.whole,
                         list->Table->knownRecordCount());
        worst.first = std::max(worst.first, s.first);
        worst.whole = std::max(worst.whole, s.whole);
        worst.longestTurn = std::max(worst.longestTurn, s.longestTurn);
    }
    {
        const QSignalBlocker block(edit);
        edit->clear();
        list->ApplyFilter();
    }
    untilIdle(list->Table);
    return worst;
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
        TMyFrameTable *list = nullptr;
        const Step opened = timeStep(p.main.get(), nullptr, [&] {
            list = openScreen(p, item);
            if (list && !orderBy.isEmpty()) {
                // Ordered by another column, as the list is read by the data layer.
                list->Table->setOrderBy(orderBy);
                list->Table->requery();
            }
            QApplication::processEvents();
        });
        if (!list) {
            state.SkipWithError("no se abre la pantalla");
            return;
        }
        // The rest of the rows come in while the program waits for the user.
        Step whole = opened;
        QElapsedTimer rest;
        rest.start();
        whole.longestTurn = std::max(whole.longestTurn, untilIdle(list->Table));
        whole.whole = opened.whole + msSince(rest);
        recordStep(name + ": abrir", whole, 300, 0);
        record("memoria residente tras abrir, con una lista de 1.000.000 filas", residentMb(), "MB",
               250, "< 250 MB");
        if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
            std::fprintf(stderr,
                         "abrir: primera pantalla %.1f ms, completo %.1f ms; memoria: %.1f MB\n",
                         whole.first, whole.whole, residentMb());
        const Step worst = typeSearch(list, searchField,
                                      {QStringLiteral("m"), QStringLiteral("ma"),
                                       QStringLiteral("may"), QStringLiteral("mayo")});
        recordStep(name + ": cada pulsación", worst, 100, 0);
        QElapsedTimer t;
        t.start();
        list->DBGrid->view()->scrollToBottom();
        (void)list->grab();
        list->DBGrid->view()->scrollToTop();
        (void)list->grab();
        record(name + ": ir al final y volver", msSince(t), "ms", 100,
               "< 100 ms (desplazamiento fluido)");
        closeScreen(list);
        state.SetIterationTime(opened.first / 1000);
    }
}

constexpr int kDueItemsItem = 16;
constexpr int kPaymentsItem = 17;

void BM_DueItemsScreen(benchmark::State &state)
{
    millionRowScreen(state, kDueItemsItem, QStringLiteral("Descripcion"), "pantalla Vencimientos");
}

void BM_PaymentsScreen(benchmark::State &state)
{
    millionRowScreen(state, kPaymentsItem, QStringLiteral("Asociado"), "pantalla Cobros");
}

// The same lists in an order that no index serves (a text) or by member: each keystroke of a
// search goes along the order read when the list opened.
void BM_DueItemsByDescription(benchmark::State &state)
{
    millionRowScreen(state, kDueItemsItem, QStringLiteral("Descripcion"),
                     "pantalla Vencimientos por descripción", QStringLiteral("Descripcion"));
}

void BM_PaymentsByMember(benchmark::State &state)
{
    millionRowScreen(state, kPaymentsItem, QStringLiteral("Asociado"),
                     "pantalla Cobros por asociado", QStringLiteral("IdAsociado"));
}

// Searches on the amounts and yes/no fields of the million due items and payments, typed one
// keystroke at a time: the rows that show the text typed come in slices as for a text.
void amountAndFlagSearches(benchmark::State &state, int item, const std::string &screen,
                           const std::vector<std::pair<QString, QStringList>> &searches)
{
    Program p;
    TMyFrameTable *list = launchOnScreen(state, p, item);
    if (!list)
        return;
    for (auto _ : state) {
        double worst = 0;
        for (const auto &[field, words] : searches) {
            const Step s = typeSearch(list, field, words);
            const kv::data::Field *f = list->Table->findField(field);
            recordStep(screen + ", búsqueda en \"" + (f ? f->displayLabel() : field).toStdString() +
                           "\": cada pulsación",
                       s, 100, 0);
            worst = std::max(worst, s.first);
        }
        state.SetIterationTime(worst / 1000);
    }
}

void BM_DueItemsAmountAndFlagSearch(benchmark::State &state)
{
    const QStringList amount{QStringLiteral("4"), QStringLiteral("45"), QStringLiteral("45,"),
                             QStringLiteral("45,0")};
    amountAndFlagSearches(state, kDueItemsItem, "pantalla Vencimientos",
                          {{QStringLiteral("Importe"), amount},
                           {QStringLiteral("Pendiente"), amount},
                           {QStringLiteral("CSB19"), {QStringLiteral("s"), QStringLiteral("si")}}});
}

void BM_PaymentsAmountAndFlagSearch(benchmark::State &state)
{
    amountAndFlagSearches(
        state, kPaymentsItem, "pantalla Cobros",
        {{QStringLiteral("Importe"),
          {QStringLiteral("4"), QStringLiteral("45"), QStringLiteral("45,"),
           QStringLiteral("45,0")}},
         {QStringLiteral("Exportado"), {QStringLiteral("n"), QStringLiteral("no")}}});
}

// Back to "Vencimientos" after the member list, standing on a row far down the list: the screen
// refreshes its rows and finds the row it stood on.
void BM_DueItemsComeBack(benchmark::State &state)
{
    Program p;
    TMyFrameTable *list = launchOnScreen(state, p, kDueItemsItem);
    if (!list)
        return;
    for (auto _ : state) {
        const int far = list->Table->recordCount() - 10;
        list->DBGrid->setCurrentRow(far);
        const qint64 standing = list->Table->rowId();
        p.main->itmAsociados->trigger();
        untilIdle(nullptr);
        const Step back = timeStep(p.main.get(), list->Table, [&] {
            p.main->ScreenItems[kDueItemsItem]->trigger();
            QApplication::processEvents();
        });
        if (list->Table->rowId() != standing)
            state.SkipWithError("la pantalla no vuelve a la fila en la que estaba");
        state.SetIterationTime(back.whole / 1000);
        recordStep("volver a Vencimientos desde otra pantalla", back, 300, 300);
    }
}

// Letters typed with the focus on the grid of "Vencimientos" (column Asociado, and Descripcion)
// and of "Cobros": the grid goes to the next row whose text begins so. Typed by mistake too
// ("qqq").
void typeOnGrid(benchmark::State &state, int item, const std::string &name,
                const QString &columnName = QStringLiteral("Asociado"),
                const QStringList &texts = {QStringLiteral("m"), QStringLiteral("ma"),
                                            QStringLiteral("qqq")})
{
    Program p;
    TMyFrameTable *list = launchOnScreen(state, p, item);
    if (!list)
        return;
    QTableView *view = list->DBGrid->view();
    const auto *model = qobject_cast<kv::data::DatasetModel *>(list->DBGrid->model());
    const int column = model ? model->columnOf(columnName) : -1;
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, column + list->DBGrid->markModel()->offset()));
    pause();
    for (auto _ : state) {
        Step worst;
        for (const QString &keys : texts) {
            for (const QChar c : keys) {
                const int key =
                    c == QLatin1Char(' ') ? int(Qt::Key_Space) : Qt::Key_A + (c.unicode() - 'a');
                const Step s = timeStep(list, list->Table, [&] {
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(view, &press);
                    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(view, &release);
                });
                if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
                    std::fprintf(stderr, "%s: %.1f ms, fila %d\n", qPrintable(QString(c)), s.whole,
                                 view->currentIndex().row());
                worst.first = std::max(worst.first, s.first);
                worst.whole = std::max(worst.whole, s.whole);
                worst.longestTurn = std::max(worst.longestTurn, s.longestTurn);
            }
            // The next word starts a new search.
            pause();
        }
        state.SetIterationTime(worst.whole / 1000);
        // Each key is answered at once: the window waits for it whole.
        recordStep(name, worst, 100, 100);
    }
}

void BM_DueItemsTypeOnGrid(benchmark::State &state)
{
    typeOnGrid(state, kDueItemsItem, "letras tecleadas en la rejilla de Vencimientos");
}

void BM_DueItemsTypeOnDescription(benchmark::State &state)
{
    typeOnGrid(state, kDueItemsItem, "letras tecleadas en la columna Descripcion de Vencimientos",
               QStringLiteral("Descripcion"),
               {QStringLiteral("m"), QStringLiteral("cuota m"), QStringLiteral("qqq")});
}

void BM_PaymentsTypeOnGrid(benchmark::State &state)
{
    typeOnGrid(state, kPaymentsItem, "letras tecleadas en la rejilla de Cobros");
}

// A month's remittance of the whole association (the last month's due items, not sent yet) and
// the accounting export of the payments not exported yet, on a copy of the file: every debit
// and every payment is taken, none refused for its bank account or sub-account.
void BM_RemittanceAndExport(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grande.kvr"));
        if (!QFile::copy(bigFile(), file)) {
            state.SkipWithError("no se puede copiar el archivo");
            return;
        }
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        auto dm = std::make_unique<Tdtm>();
        if (!dm->OpenFile(file)) {
            state.SkipWithError("no se puede abrir la copia");
            return;
        }
        dm->OpenTables();
        kv::data::Connection &conn = dm->Connection();
        const QDate last =
            conn.scalar(QStringLiteral("SELECT MAX(Fecha) FROM Vencimientos")).toDate();
        const int pending =
            conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Vencimientos v JOIN FormasPago f ON "
                                       "f.IdFormaPago = v.IdFormaPago WHERE f.CSB19 <> 0 AND "
                                       "v.Pendiente > 0 AND COALESCE(v.CSB19, 0) = 0"))
                .toInt();
        const int unexported =
            conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE COALESCE(Exportado, 0) "
                                       "= 0"))
                .toInt();
        state.ResumeTiming();

        QElapsedTimer t;
        t.start();
        RemittanceResult remitted;
        bool refused = false;
        try {
            TRemittance r(*dm);
            remitted = r.GenerateReceipts(last.addDays(1 - last.day()), last,
                                          dir.filePath(QStringLiteral("remesa.txt")),
                                          last.addDays(5), last.addDays(1));
        } catch (const ERemittanceError &e) {
            // Told, and the export still measured.
            std::fprintf(stderr, "remesa: %s\n", e.what());
            refused = true;
        }
        const double remitMs = msSince(t);
        t.restart();
        ExportResult exported;
        try {
            TAccountingExport x(*dm);
            ExportOptions o;
            o.Folder = dir.filePath(QStringLiteral("conta"));
            QDir().mkpath(o.Folder);
            o.From = QDate(2000, 1, 1);
            o.To = last.addMonths(1);
            o.Cobros = true;
            o.Caja = true;
            o.ExeVersion = QStringLiteral("1.1.2.0");
            exported = x.Export(o);
        } catch (const EExportError &e) {
            state.SkipWithError(e.what());
            return;
        }
        const double exportMs = msSince(t);
        state.SetIterationTime((remitMs + exportMs) / 1000);
        if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
            std::fprintf(stderr,
                         "remesa: %d recibos de %d pendientes, %d sin cuenta válida; exportación: "
                         "%d asientos de %d cobros sin exportar, %d cuentas, %d sin subcuenta\n",
                         remitted.Count, pending, remitted.SkippedAccount, exported.Entries,
                         unexported, exported.Accounts, exported.InvalidSubaccount);
        record("remesa del último mes de la asociación (" + std::to_string(pending) + " recibos)",
               remitMs, "ms", 0, "");
        record("remesa: recibos no generados", pending - remitted.Count, "", 1, "ninguno");
        record("remesa: recibos rechazados por la cuenta del banco", remitted.SkippedAccount, "", 1,
               "ninguno");
        record("remesa: rechazada entera (1 sí, 0 no)", refused ? 1 : 0, "", 1, "0");
        record("exportación a contabilidad de los cobros sin exportar (" +
                   std::to_string(unexported) + ")",
               exportMs, "ms", 0, "");
        record("exportación: cobros dejados fuera",
               exported.MissingMember + exported.InvalidSubaccount + exported.MissingMethodAccount,
               "", 1, "ninguno");
    }
}

// "Marcar como no contabilizado" on the payments of a copy of the file with every payment
// exported, as the user does it: a few hundred rows marked one by one, and every row after
// "Seleccionar todo". Timed from the command ("Sí" answered) up to the program idle again with
// the list read.
void BM_MarkPaymentsUnexported(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grande.kvr"));
        if (!QFile::copy(bigFile(), file)) {
            state.SkipWithError("no se puede copiar el archivo");
            return;
        }
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        Program p;
        if (!p.launch(file)) {
            state.SkipWithError("no se puede abrir la copia");
            return;
        }
        kv::data::Connection &conn = p.dm->Connection();
        const auto exported = [&conn] {
            return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE Exportado <> 0"))
                .toLongLong();
        };
        conn.exec(QStringLiteral("UPDATE Cobros SET Exportado = 1"));
        const qint64 payments = exported();
        TMyFrameTable *list = openScreen(p, kPaymentsItem);
        if (!list) {
            state.SkipWithError("no se abre la pantalla");
            return;
        }
        untilIdle(list->Table);
        auto *cobros = qobject_cast<TTableCobros *>(list);
        if (!cobros) {
            state.SkipWithError("no es la pantalla de cobros");
            return;
        }
        QAction *unexported = cobros->actUnexported;
        list->DBGrid->setCurrentRow(0);
        prompts.confirms = true;
        const auto noMoreQuestions = qScopeGuard([] { prompts.confirms = false; });
        state.ResumeTiming();

        constexpr int kSome = 200;
        const int rows = list->Table->recordCount();
        for (int i = 0; i < kSome; ++i)
            list->DBGrid->setMarked(int(qint64(i) * rows / kSome), true);
        const Step some = timeStep(list, list->Table, [&] { unexported->trigger(); });
        const qint64 someLeft = exported();
        record("marcar como no contabilizados 200 cobros marcados", some.whole, "ms", 1000,
               "< 1000 ms");
        record("  cobros que quedan contabilizados, de " + std::to_string(payments - kSome),
               double(someLeft), "", 0, "");

        state.PauseTiming();
        conn.exec(QStringLiteral("UPDATE Cobros SET Exportado = 1"));
        list->RefreshData();
        untilIdle(list->Table);
        list->DBGrid->setCurrentRow(0);
        state.ResumeTiming();
        const Step all = timeStep(list, list->Table, [&] {
            list->actSelectAll->trigger();
            unexported->trigger();
        });
        const qint64 allLeft = exported();
        state.SetIterationTime(all.whole / 1000);
        record("Seleccionar todo y marcar como no contabilizados " + std::to_string(payments) +
                   " cobros",
               all.whole, "ms", 10000, "< 10000 ms");
        record("  cobros que quedan contabilizados, de 0", double(allLeft), "", 0, "");
        record("  la mayor espera de la ventana al volver la lista", all.longestTurn, "ms", 100,
               "< 100 ms");
        record("  memoria residente tras marcar", residentMb(), "MB", 0, "");
    }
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
BENCHMARK(BM_DueItemsComeBack)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueItemsTypeOnGrid)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueItemsTypeOnDescription)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentsTypeOnGrid)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueItemsAmountAndFlagSearch)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentsAmountAndFlagSearch)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemittanceAndExport)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPaymentsUnexported)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBigFileBenchmarks(argc, argv, prompts);
}
