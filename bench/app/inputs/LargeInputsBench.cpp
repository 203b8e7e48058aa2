// What a treasurer of a large association gives the program, through its windows, each timed up
// to the program idle again with the window drawn:
// - a member whose "Notas" holds 5,000,000 characters opened from the member list (< 0.5 s);
// - the member list opened over a member whose "Dirección" holds 5,000,000 characters (< 0.5 s);
// - "Combinar correo" of a letter for 150 members, without and with a 4000 x 3000 photo, side by
//   side (with the photo at most 3 times the time without) and the peak memory of each;
// - "Combinar correo" of a one-page letter for 20,000 members (< 60 s, < 500 MB peak);
// - "Combinar correo" of the shipped demo letter (letterhead picture, fields, a table) for 20,000
//   members (< 60 s, < 500 MB peak), at a steady rate: the letters a second of its first quarter
//   at most 1.25 times those of its last;
// - a letter with 30 photos of 4000 x 3000 opened on the letters screen (< 0.5 s, < 400 MB).
// The files are made from the template in a temporary folder.
#include "Comunes/Config.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/WaitDlg.h"
#include "app/DtmFrm.h"
#include "app/EditAsociadoFrm.h"
#include "app/EditorFrm.h"
#include "app/MainFrm.h"
#include "app/ReportsDtm.h"
#include "bench/support/BenchFiles.h"
#include "bench/support/BigFileBench.h"
#include "bench/support/ProgramWindow.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichTextEdit.h"
#include "platform/widgets/DataControls.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <memory>
#include <tuple>

namespace
{

using kv::bench::figures;
using kv::bench::record;

QString g_dir;
kv::bench::QuietPrompts prompts;

// The template with `members` members (all with a payment method); the first one's "Notas" holds
// `note` characters.
QString makeFile(const QString &name, int members, int note)
{
    const QString file = kv::bench::copyTemplate(g_dir + QLatin1Char('/') + name);
    kv::data::Connection c;
    c.open(file);
    kv::data::Transaction t(c);
    for (int i = 1; i <= members; ++i)
        c.exec(QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Direccion, CP, "
                              "Poblacion, IdFormaPago, Saldo) VALUES (?, ?, ?, ?, ?, 1, ?)"),
               {QStringLiteral("Nombre %1").arg(i),
                QStringLiteral("Apellido %1").arg(i, 5, 10, QLatin1Char('0')),
                QStringLiteral("Calle Mayor, %1").arg(i), QStringLiteral("28001"),
                QStringLiteral("Madrid"), -10000 * (i % 70)});
    if (note > 0) {
        QString text;
        text.reserve(note);
        const QString words = QStringLiteral("El socio pagó la cuota del mes con retraso. ");
        while (text.size() < note)
            text += words;
        text.truncate(note);
        c.exec(QStringLiteral("UPDATE Asociados SET Notas = ? WHERE IdAsociado = "
                              "(SELECT MIN(IdAsociado) FROM Asociados)"),
               {text});
    }
    t.commit();
    return file;
}

// A photo of 4000 x 3000 pixels as a JPEG of about 3 MB; each seed gives other pixels.
QString makePhoto(quint32 seed = 7)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(220, 180, 90));
    p.fillRect(image.rect(), g);
    QRandomGenerator rng(seed);
    for (int i = 0; i < 40000; ++i)
        p.fillRect(int(rng.bounded(4000)), int(rng.bounded(3000)), 12, 12,
                   QColor::fromRgb(rng.generate()));
    p.end();
    const QString file = g_dir + QStringLiteral("/foto%1.jpg").arg(seed);
    image.save(file, "JPEG", 92);
    return file;
}

// Lets the program run until nothing is waiting in its event queue.
void untilIdle()
{
    for (int quiet = 0; quiet < 2; ++quiet)
        QApplication::processEvents();
}

// The main window over a copy of a file, as the program's start-up makes it.
struct Program : kv::bench::ProgramWindow {
    explicit Program(const QString &file)
    {
        main->show();
        ok = main->OpenDatabase(kv::bench::freshCopy(file));
        untilIdle();
    }
    bool ok = false;
};

void BM_OpenMemberWithHugeNote(benchmark::State &state)
{
    const QString file = makeFile(QStringLiteral("nota.kvr"), 20, 5000000);
    for (auto _ : state) {
        Program p(file);
        p.main->itmAsociados->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(p.main->Frames()->ActiveFrame());
        if (!p.ok || !list) {
            state.SkipWithError("no se abre la lista de asociados");
            return;
        }
        list->Table->first();
        untilIdle();
        QElapsedTimer t;
        t.start();
        list->EditCurrent();
        untilIdle();
        (void)p.main->grab();
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        record("abrir un asociado con notas de 5.000.000 caracteres", s * 1000, "ms", 500,
               "< 500 ms");
        // The rest of the note comes in while the window answers.
        const auto *edit = qobject_cast<TEditAsociado *>(list->Child());
        const QPlainTextEdit *memo = edit ? edit->dbmNotas : nullptr;
        double longest = 0;
        while (kv::memoStillComing(memo)) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents();
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        }
        (void)p.main->grab();
        record("abrir un asociado con notas de 5.000.000 caracteres: hasta quedar libre",
               double(t.nsecsElapsed()) / 1e6, "ms", 0, "(la ventana responde mientras)");
        record("abrir un asociado con notas de 5.000.000 caracteres: la mayor espera", longest,
               "ms", 100, "< 100 ms");
    }
}
BENCHMARK(BM_OpenMemberWithHugeNote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_ListShowingHugeText(benchmark::State &state)
{
    // A file written by another program: a member's "Dirección", a column of the member list,
    // holds 5,000,000 characters.
    const QString file = makeFile(QStringLiteral("texto-lista.kvr"), 20, 0);
    {
        kv::data::Connection c;
        c.open(file);
        c.exec(QStringLiteral("UPDATE Asociados SET Direccion = ? WHERE IdAsociado = "
                              "(SELECT MIN(IdAsociado) FROM Asociados)"),
               {QString(5000000, u'x')});
    }
    for (auto _ : state) {
        Program p(file);
        if (!p.ok) {
            state.SkipWithError("no se abre el archivo");
            return;
        }
        QElapsedTimer t;
        t.start();
        p.main->itmAsociados->trigger();
        untilIdle();
        (void)p.main->grab();
        const double shown = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        (void)p.main->grab(); // the list drawn again, as after a scroll
        const double again = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime((shown + again) / 1000);
        record("abrir la lista de asociados con una dirección de 5.000.000 caracteres", shown, "ms",
               500, "< 500 ms");
        record("dibujar de nuevo esa lista", again, "ms", 100, "< 100 ms");
    }
}
BENCHMARK(BM_ListShowingHugeText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// "Combinar correo" of a letter on the letters screen for every member of the file, up to the
// merged document drawn and the program idle; wall seconds and peak memory in MB.
struct MergeRun {
    double seconds = -1;     // up to the merged document shown
    double idleSeconds = -1; // up to it laid out whole
    double longestTurnMs = 0;
    double peakMb = 0;
    int pages = 0;
    // Letters a second over the first and the last quarter of the merge, from its progress.
    double firstRate = 0;
    double lastRate = 0;
};

// Samples the merge's progress bar while the merge runs (its progress lets the program's timers
// run): the letters merged by each moment.
struct ProgressSamples {
    ProgressSamples()
    {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const TfrmMyAppWait *w = AppObject->WaitDlg().Window();
            if (w && w->ProgressBar->maximum() > 1)
                samples.emplace_back(double(clock.nsecsElapsed()) / 1e9, w->ProgressBar->value(),
                                     w->ProgressBar->maximum());
        });
        timer.start(50);
    }
    // Letters a second between the moments the merge had done `from` and `to` of its letters.
    double rate(double from, double to) const
    {
        const std::tuple<double, int, int> *a = nullptr, *b = nullptr;
        for (const auto &s : samples) {
            const double done = double(std::get<1>(s)) / std::get<2>(s);
            if (!a && done >= from)
                a = &s;
            if (done <= to)
                b = &s;
        }
        if (!a || !b || std::get<0>(*b) <= std::get<0>(*a))
            return 0;
        return (std::get<1>(*b) - std::get<1>(*a)) / (std::get<0>(*b) - std::get<0>(*a));
    }
    QElapsedTimer clock;
    QTimer timer;
    std::vector<std::tuple<double, int, int>> samples;
};

MergeRun merge(const QString &file, const QString &photo, const QString &letter = QString())
{
    MergeRun run;
    Program p(file);
    p.main->itmCartas->trigger();
    auto *ed = qobject_cast<TfrmEditor *>(p.main->Frames()->ActiveFrame());
    if (!p.ok || !ed)
        return run;
    if (!letter.isEmpty() && !ed->OpenDocument(letter))
        return run;
    QTextCursor c = ed->RichView->textCursor();
    if (!letter.isEmpty())
        c.movePosition(QTextCursor::End);
    else {
        c.insertText(QStringLiteral("Madrid, a 13 de diciembre de 2026\n\nEstimado socio "));
        ed->RichView->setTextCursor(c);
        for (const char *field : {"Nombre", "Apellidos"}) {
            ed->lbxFields->setCurrentItem(
                ed->lbxFields->findItems(QString::fromLatin1(field), Qt::MatchExactly).value(0));
            ed->btnAdd->click();
            c = ed->RichView->textCursor();
            c.insertText(QStringLiteral(" "));
            ed->RichView->setTextCursor(c);
        }
        c.insertText(QStringLiteral(
            ":\n\nLe escribimos para recordarle que la asamblea general de la asociación se "
            "celebrará el próximo sábado en el salón de actos, a las once de la mañana. Le rogamos "
            "que confirme su asistencia y que nos haga llegar cualquier propuesta que quiera "
            "tratar.\n\nUn cordial saludo,\n\nLa Junta Directiva\n"));
    }
    if (!photo.isEmpty()) {
        QString error;
        if (!ed->Document->insertPicture(c, photo, &error))
            return run;
    }
    ed->RichView->setTextCursor(c);
    ed->SaveQueryPrompt = [](const QString &) { return int(QMessageBox::No); };
    ed->ExecFilter = [](TdlgEditorFilter &) { return true; };
    untilIdle();
    kv::bench::restartMemoryPeak();
    QElapsedTimer t;
    t.start();
    ProgressSamples progress;
    ed->btnCombine->click();
    progress.timer.stop();
    run.firstRate = progress.rate(0.0, 0.25);
    run.lastRate = progress.rate(0.75, 1.0);
    untilIdle();
    (void)p.main->grab();
    run.seconds = double(t.nsecsElapsed()) / 1e9;
    // The editor lays the rest of the merged document out while the window answers: idle once
    // its size has stayed the same for a while.
    QAbstractTextDocumentLayout *layout = ed->Document->document()->documentLayout();
    QSizeF size = layout->documentSize();
    double laidOut = double(t.nsecsElapsed()) / 1e9;
    for (QElapsedTimer still; !still.isValid() || still.elapsed() < 500;) {
        if (!still.isValid())
            still.start();
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        run.longestTurnMs = std::max(run.longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
        if (layout->documentSize() != size) {
            size = layout->documentSize();
            laidOut = double(t.nsecsElapsed()) / 1e9;
            still.restart();
        }
    }
    run.idleSeconds = laidOut;
    run.peakMb = kv::bench::memoryMb("VmHWM:");
    run.pages = ed->Document->document()->blockCount();
    return run;
}

void BM_MergeWithAndWithoutPhoto(benchmark::State &state)
{
    const QString file = makeFile(QStringLiteral("cartas150.kvr"), 150, 0);
    const QString photo = makePhoto();
    for (auto _ : state) {
        const MergeRun plain = merge(file, QString());
        const MergeRun withPhoto = merge(file, photo);
        if (plain.seconds < 0 || withPhoto.seconds < 0) {
            state.SkipWithError("no se ha podido combinar la carta");
            return;
        }
        state.SetIterationTime(withPhoto.idleSeconds);
        record("combinar 150 cartas sin foto", plain.idleSeconds * 1000, "ms", 0, "");
        record("combinar 150 cartas con una foto de 4000 x 3000", withPhoto.idleSeconds * 1000,
               "ms", 0, "");
        record("combinar 150 cartas: con foto / sin foto",
               withPhoto.idleSeconds / plain.idleSeconds, "x", 3, "<= 3");
        record("combinar 150 cartas con foto: memoria máxima", withPhoto.peakMb, "MB", 0, "");
    }
}
BENCHMARK(BM_MergeWithAndWithoutPhoto)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

void BM_Merge20000Letters(benchmark::State &state)
{
    const QString file = makeFile(QStringLiteral("cartas20000.kvr"), 20000, 0);
    for (auto _ : state) {
        const MergeRun run = merge(file, QString());
        if (run.seconds < 0) {
            state.SkipWithError("no se ha podido combinar la carta");
            return;
        }
        state.SetIterationTime(run.idleSeconds);
        record("combinar 20.000 cartas de una página: documento a la vista", run.seconds, "s", 0,
               "");
        record("combinar 20.000 cartas de una página: hasta quedar libre", run.idleSeconds, "s", 60,
               "< 60 s");
        record("combinar 20.000 cartas: la mayor espera de la ventana después", run.longestTurnMs,
               "ms", 0, "");
        record("combinar 20.000 cartas: memoria máxima", run.peakMb, "MB", 500, "< 500 MB");
    }
}
BENCHMARK(BM_Merge20000Letters)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_Merge20000DemoLetters(benchmark::State &state)
{
    const QString file = makeFile(QStringLiteral("demo20000.kvr"), 20000, 0);
    const QString letter = QStringLiteral(KV_DEMO_LETTER);
    for (auto _ : state) {
        const MergeRun run = merge(file, QString(), letter);
        if (run.seconds < 0) {
            state.SkipWithError("no se ha podido combinar la carta de demostración");
            return;
        }
        state.SetIterationTime(run.idleSeconds);
        record("combinar 20.000 cartas de demostración: hasta quedar libre", run.idleSeconds, "s",
               60, "< 60 s");
        record("combinar 20.000 cartas de demostración: cartas por segundo al principio",
               run.firstRate, "/s", 0, "");
        record("combinar 20.000 cartas de demostración: cartas por segundo al final", run.lastRate,
               "/s", 0, "");
        // A steady rate: the last quarter at most a quarter slower than the first.
        record("combinar 20.000 cartas de demostración: ritmo al principio / al final",
               run.lastRate > 0 ? run.firstRate / run.lastRate : 99, "x", 1.25, "< 1.25");
        record("combinar 20.000 cartas de demostración: memoria máxima", run.peakMb, "MB", 500,
               "< 500 MB");
    }
}
BENCHMARK(BM_Merge20000DemoLetters)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_OpenLetterWithThirtyPhotos(benchmark::State &state)
{
    // The letter is written once, with 30 different photos of 4000 x 3000 (their bytes whole).
    const QString letter = g_dir + QStringLiteral("/treinta-fotos.rvf");
    {
        kv::RichDocument doc;
        QTextCursor c(doc.document());
        for (quint32 i = 0; i < 30; ++i) {
            c.insertText(QStringLiteral("Foto %1 de la excursión de la asociación\n").arg(i + 1));
            QString error;
            if (!doc.insertPicture(c, makePhoto(100 + i), &error)) {
                state.SkipWithError("no se ha podido poner la foto en la carta");
                return;
            }
            c.insertText(QStringLiteral("\n"));
        }
        if (!doc.save(letter)) {
            state.SkipWithError("no se ha podido guardar la carta");
            return;
        }
    }
    const QString file = makeFile(QStringLiteral("fotos.kvr"), 5, 0);
    for (auto _ : state) {
        Program p(file);
        p.main->itmCartas->trigger();
        auto *ed = qobject_cast<TfrmEditor *>(p.main->Frames()->ActiveFrame());
        if (!p.ok || !ed) {
            state.SkipWithError("no se abre la pantalla de cartas");
            return;
        }
        ed->SaveQueryPrompt = [](const QString &) { return int(QMessageBox::No); };
        untilIdle();
        kv::bench::restartMemoryPeak();
        QElapsedTimer t;
        t.start();
        const bool opened = ed->OpenDocument(letter);
        untilIdle();
        (void)p.main->grab();
        const double s = double(t.nsecsElapsed()) / 1e9;
        if (!opened) {
            state.SkipWithError("no se abre la carta");
            return;
        }
        state.SetIterationTime(s);
        record("abrir una carta con 30 fotos de 4000 x 3000", s * 1000, "ms", 500, "< 500 ms");
        record("abrir una carta con 30 fotos: memoria máxima", kv::bench::memoryMb("VmHWM:"), "MB",
               400, "< 400 MB");
    }
}
BENCHMARK(BM_OpenLetterWithThirtyPhotos)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(
        argc, argv,
        [](const QString &dir) {
            g_dir = dir;
            AppObject->SetPrompts(&prompts);
        },
        [] {
            kv::bench::printFigures();
            return 0;
        });
}
