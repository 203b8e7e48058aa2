// The open association file chosen in another file dialog of the program, to be read or written
// over: each place refuses it with a message before any handle is opened on it, so the file keeps
// its lock against other programs and its bytes.
#include "BannerRecorder.h"
#include "ProgramFixture.h"

#include "Comunes/ChartDefs.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyEditPicture.h"
#include "Comunes/MyFrameEditorFrm.h"
#include "app/ImportAsoFrm.h"
#include "bank/AccountingExport.h"
#include "bank/CSB19Dlg.h"
#include "bank/ImportDevolucionesCmd.h"
#include "bank/Remittance.h"
#include "platform/core/HeldFiles.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/RtmFile.h"
#include "platform/richtext/HtmlExport.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/RichTextEdit.h"
#include "platform/widgets/DataControls.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <functional>

namespace
{

class HeldFile : public ProgramTest
{
protected:
    // Another program run on the file: the sqlite3 shell trying to read the members and add one.
    static QString shell(const QString &file)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The path is the shell's only argument; the statements go in on standard input, and
        // errors are merged into the same output so a refusal such as "database is locked" is in
        // the text the caller searches.
        p.start(QStandardPaths::findExecutable(QStringLiteral("sqlcipher")), {file});
        // The INSERT tries to write and the SELECT to read; whatever either reports ends up in the
        // returned text.
        p.write("INSERT INTO Asociados (Nombre, Apellidos) VALUES ('Otro', 'Programa');\n"
                "SELECT count(*) FROM Asociados;\n");
        // Closing standard input ends the shell's input, so it exits after the two statements
        // instead of waiting for more.
        p.closeWriteChannel();
        // A shell still running after 20 seconds gives "no termina", which holds no lock message,
        // so the caller's check fails instead of blocking.
        if (!p.waitForFinished(20000))
            return QStringLiteral("no termina");
        return QString::fromUtf8(p.readAll()).trimmed();
    }
    // The file's bytes, as read by another process: a handle of this one closed on the file
    // would drop its lock.
    static QByteArray digest(const QString &file)
    {
        QProcess p;
        // Only standard output is read, so an error message from sha256sum is never taken for a
        // digest.
        p.start(QStandardPaths::findExecutable(QStringLiteral("sha256sum")), {file});
        // On timeout an empty array comes back; callers assert the first digest is non-empty, so a
        // failed hash cannot make two empty digests compare equal.
        if (!p.waitForFinished(20000))
            return {};
        // sha256sum prints the 64 hex characters of the hash before the file name; keeping only
        // those drops the name.
        return p.readAllStandardOutput().left(64);
    }
};

// Each case opens a fresh demo copy, hands its path plus an optional suffix to one place that
// picks a file, then checks that the held-file text was reported, that an outside shell is still
// locked out, and that the bytes and integrity are unchanged.
TEST_F(HeldFile, EveryPlaceThatReadsOrWritesAChosenFileRefusesTheOpenAssociation)
{
    // Both tools are needed by the checks after every case, so without either the whole test is
    // skipped instead of failing.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlcipher")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell or sha256sum";
    QStringList banner;
    // The recorder appends banner lines to banner for the whole test; banner is cleared before
    // each case.
    BannerRecorder recorder(banner);
    // A case passes the message check if any collected line contains this text, since
    // QStringList::filter matches substrings.
    const QString refused = kv::heldFileText();
    // What each place says when it fails: its message boxes, banner lines and error texts.
    QStringList said;

    // One row per place: a label for the trace, the name the association file is given, a suffix
    // for the path chosen, and a callback that drives the place with that path.
    struct Case {
        const char *where;
        const char *fileName; // the association file's name
        const char *suffix;   // added to its path to make the path chosen
        std::function<void(const QString &chosen)> choose;
    } cases[] = {
        {"Importar asociados", "asoc.kvr", "",
         [&](const QString &chosen) {
             // AskFileName stands in for the file dialog, so clicking Select gets the chosen path
             // with no user; OK staying disabled shows the file was not taken for import.
             TfrmImportAso dlg(nullptr, dm->tblAsociado);
             dlg.AskFileName = [chosen] { return chosen; };
             dlg.btnSelect->click();
             EXPECT_FALSE(dlg.btnOk->isEnabled());
         }},
        {"Abrir carta", "asoc.kvr", "",
         [&](const QString &chosen) {
             // The unique_ptr destroys the editor frame at the end of the lambda, so no editor is
             // left for the next case.
             std::unique_ptr<TMyFrameEditor> ed(TMyFrame::Make<TMyFrameEditor>(nullptr));
             ed->FileNamePrompt = [chosen](bool) { return chosen; };
             ed->rvActionOpen1->trigger();
             EXPECT_NE(ed->DocumentFileName, chosen);
         }},
        {"Guardar carta como", "asoc.kvr", "",
         [&](const QString &chosen) {
             std::unique_ptr<TMyFrameEditor> ed(TMyFrame::Make<TMyFrameEditor>(nullptr));
             // Text is typed first so the editor has content to save.
             ed->RichView->textCursor().insertText(QStringLiteral("Estimado socio"));
             ed->FileNamePrompt = [chosen](bool) { return chosen; };
             ed->rvActionSaveAs1->trigger();
             EXPECT_NE(ed->DocumentFileName, chosen);
         }},
        {"Guardar carta como, sobre el diario del archivo", "asoc.kvr", "-journal",
         [&](const QString &chosen) {
             // With the "-journal" suffix the chosen path is the name SQLite gives a rollback
             // journal beside the database; this case asserts nothing itself, so only the common
             // checks after the callback apply.
             std::unique_ptr<TMyFrameEditor> ed(TMyFrame::Make<TMyFrameEditor>(nullptr));
             ed->FileNamePrompt = [chosen](bool) { return chosen; };
             ed->rvActionSaveAs1->trigger();
         }},
        {"Insertar imagen en la carta", "asoc.kvr", "",
         [&](const QString &chosen) {
             kv::RichDocument doc;
             QTextCursor c(doc.document());
             QString error;
             // Places with no dialog are called directly; their error text is added to said so the
             // common check sees it.
             EXPECT_FALSE(doc.insertPicture(c, chosen, &error));
             said << error;
         }},
        {"Carta a HTML", "asoc.kvr", "",
         [&](const QString &chosen) {
             kv::RichDocument doc;
             QString error;
             EXPECT_FALSE(kv::exportHtml(doc, chosen, QStringLiteral("Carta"), &error));
             said << error;
         }},
        {"Cargar foto", "asoc.kvr", "",
         [&](const QString &chosen) {
             TMyEditPicture picture;
             picture.PickFile = [chosen](QWidget *) { return chosen; };
             picture.btnOpen->click();
             EXPECT_FALSE(picture.DBImage->hasPicture());
         }},
        {"Plantilla de informe", "asoc.kvr", "",
         [&](const QString &chosen) {
             kv::report::ReportLayout layout;
             QString error;
             EXPECT_FALSE(kv::report::loadTemplate(chosen, &layout, &error));
             said << error;
             // Loading and saving are both tried on the same path; each must fail, and each error
             // is collected.
             EXPECT_FALSE(kv::report::saveTemplate(chosen, layout, &error));
             said << error;
         }},
        {"Definición de gráficos", "asoc.kvr", "",
         [&](const QString &chosen) {
             kv::charts::ChartDefinitions charts;
             QString error;
             EXPECT_FALSE(charts.Load(chosen, &error));
             said << error;
             EXPECT_FALSE(charts.Save(chosen, &error));
             said << error;
         }},
        {"Generar recibos (CSB 19)", "asoc.kvr", "",
         [&](const QString &chosen) {
             TdlgCSB19 dlg(*dm);
             // The CSB 19 format is chosen and the dialog shown and exposed, so the mouse click
             // reaches a visible button.
             dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
             dlg.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
             dlg.edtFilename->setText(chosen);
             QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
             EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open for another name";
             EXPECT_NE(dlg.result(), QDialog::Accepted);
             try {
                 // The remittance is also driven directly with the chosen file, skipping the
                 // dialog; it must throw ERemittanceError, whose message joins said, and returning
                 // normally is a failure.
                 TRemittance(*dm).GenerateReceipts(QDate(2000, 1, 1), QDate(2100, 1, 1), chosen,
                                                   QDate::currentDate(), QDate::currentDate());
                 ADD_FAILURE() << "the remittance wrote over the file";
             } catch (const ERemittanceError &e) {
                 said << e.Mensaje;
             }
         }},
        {"Importar devoluciones", "asoc.kvr", "",
         [&](const QString &chosen) {
             TImportDevoluciones cmd(*dm, main.get());
             cmd.AskFileName = [&] { return chosen; };
             EXPECT_FALSE(cmd.Execute());
         }},
        {"Enlace contable", TAccountingExport::kJournalName, "",
         [&](const QString &chosen) {
             ExportOptions o;
             // The association file itself carries the export's journal name and the export folder
             // is the file's folder, so the export's own output path is the open association.
             o.Folder = QFileInfo(chosen).absolutePath();
             o.From = QDate(2000, 1, 1);
             o.To = QDate(2100, 1, 1);
             o.Cobros = true;
             o.Caja = true;
             o.ExeVersion = QStringLiteral("1.1.2.0");
             try {
                 TAccountingExport(*dm).Export(o);
                 ADD_FAILURE() << "the export wrote over the file";
             } catch (const EExportError &e) {
                 said << e.Mensaje;
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // Each case gets its own demo copy, and closes and removes it at the end, so the next case
        // starts clean.
        const QString file = demoCopy();
        const QString named = path(QString::fromLatin1(c.fileName));
        // When the case's name already matches the demo copy's path no rename is done; otherwise
        // the copy is renamed before it is opened.
        if (named != file) {
            ASSERT_TRUE(QFile::rename(file, named));
        }
        ASSERT_TRUE(main->OpenDatabase(named));
        // Opening starts a file check; the case waits up to 30 seconds for it to end, so the
        // digest is of the file as the open left it.
        QTRY_VERIFY_WITH_TIMEOUT(!dm->FileChecking(), 30000);
        const QByteArray before = digest(named);
        ASSERT_FALSE(before.isEmpty());
        // Messages, banner lines and said are cleared only after opening, so text from the open
        // cannot satisfy the refusal check.
        prompts.messages.clear();
        banner.clear();
        said.clear();

        // For example, with the file at .../asoc.kvr and suffix "-journal", the callback gets
        // .../asoc.kvr-journal.
        c.choose(named + QString::fromLatin1(c.suffix));

        for (const auto &m : prompts.messages)
            said << m.text;
        said << banner;
        EXPECT_FALSE(said.filter(refused).isEmpty()) << qPrintable(said.join(u'\n'));
        const QString other = shell(named);
        // The outside shell getting "database is locked" shows the program still holds its lock
        // after the place ran.
        EXPECT_TRUE(other.contains(QLatin1String("database is locked"))) << qPrintable(other);
        EXPECT_EQ(digest(named), before);
        // quick_check runs through the program's own connection to confirm the database is still
        // consistent.
        EXPECT_EQ(sql(QStringLiteral("PRAGMA quick_check")).toString(), "ok");
        ASSERT_TRUE(main->CloseDatabase());
        QFile::remove(named);
    }
}

// A file another window of the program holds (here the sqlite3 shell, holding it as the program
// does: in exclusive mode after a write lock) is never replaced: each writer over a chosen file
// refuses it with the message of its opening, before anything is written or deleted, and
// "Abrir" refuses it before it closes the association open.
TEST_F(HeldFile, EveryWriterRefusesAFileAnotherWindowHolds)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (sqlite.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell or sha256sum";
    const QString held = path(QStringLiteral("X.kvr"));
    ASSERT_TRUE(QFile::rename(demoCopy(), held));
    // The member count is taken before any other program holds the file, so the final check can
    // show the file replaced had members while the new one has none.
    const int members = [&] {
        kv::data::Connection c;
        EXPECT_EQ(c.open(held), kv::data::OpenResult::Ok);
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt();
    }();
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(sqlite, {held});
    // With locking_mode EXCLUSIVE the lock taken by BEGIN EXCLUSIVE stays after COMMIT, so the
    // shell holds the file until it exits; the .print marks the moment the lock is in place.
    holder.write("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\nCOMMIT;\n.print held\n");
    QByteArray answer;
    // Output is read until the marker appears or 20 seconds pass with none; without this wait the
    // cases could run before the lock is taken.
    while (!answer.contains("held") && holder.waitForReadyRead(20000))
        answer += holder.readAll();
    ASSERT_TRUE(answer.contains("held")) << answer.constData();
    const QByteArray before = digest(held);
    ASSERT_FALSE(before.isEmpty());
    // This window has a file of its own open, for the writers that need one.
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    QStringList banner;
    BannerRecorder recorder(banner);
    QStringList said;

    // The path of this window's own file is kept so "Abrir" can be checked to leave it open.
    const QString open = db().path();
    const struct {
        const char *where;
        std::function<void()> write;
    } cases[] = {
        {"Crear una asociación nueva",
         [&] {
             // AskNewFileName replaces the dialog that picks the new association's file, returning
             // the held path.
             main->AskNewFileName = [&] { return held; };
             main->actNew->trigger();
             // The open file not being X.kvr shows the new association did not take the held
             // file's place.
             EXPECT_NE(QFileInfo(db().path()).fileName(), QStringLiteral("X.kvr"));
         }},
        // Refused before anything closes: the association open stays open.
        {"Abrir",
         [&] {
             main->AskOpenFileName = [&] { return held; };
             main->actOpen->trigger();
             ASSERT_TRUE(dm->Connected());
             EXPECT_EQ(db().path(), open);
         }},
        {"Guardar carta como PDF",
         [&] {
             kv::RichDocument doc;
             QPrinter printer;
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(held);
             QString error, detail;
             // The callback prints the document onto the device and reports whether printDocument
             // returned a value above zero; the call must fail on the held path and give an error.
             EXPECT_FALSE(kv::report::printOrWriteFile(
                 &printer, [&](QPagedPaintDevice *d) { return kv::printDocument(doc, d) > 0; },
                 &error, &detail));
             said << error;
         }},
        {"Carta a HTML",
         [&] {
             kv::RichDocument doc;
             QString error;
             EXPECT_FALSE(kv::exportHtml(doc, held, QStringLiteral("Carta"), &error));
             said << error;
         }},
        {"Enlace contable",
         [&] {
             const QString journal = path(QString::fromLatin1(TAccountingExport::kJournalName));
             // Removing the journal name first lets QFile::link create the link even if one is
             // already there.
             QFile::remove(journal);
             ASSERT_TRUE(QFile::link(held, journal)); // the link file named, a link to the held one
             ExportOptions o;
             // The export folder is the test folder, where the link sits, so the export's journal
             // path leads through the link to the held file.
             o.Folder = tmp.path();
             o.From = QDate(2000, 1, 1);
             o.To = QDate(2100, 1, 1);
             o.Cobros = true;
             o.Caja = true;
             o.ExeVersion = QStringLiteral("1.1.2.0");
             try {
                 TAccountingExport(*dm).Export(o);
                 ADD_FAILURE() << "the export wrote over the file";
             } catch (const EExportError &e) {
                 said << e.Mensaje;
             }
             // The name must still be a link afterwards, showing the export did not replace it
             // with a file of its own.
             EXPECT_TRUE(QFileInfo(journal).isSymLink());
             QFile::remove(journal);
         }},
        {"Guardar carta como",
         [&] {
             std::unique_ptr<TMyFrameEditor> ed(TMyFrame::Make<TMyFrameEditor>(nullptr));
             ed->RichView->textCursor().insertText(QStringLiteral("Estimado socio"));
             ed->FileNamePrompt = [&](bool) { return held; };
             ed->rvActionSaveAs1->trigger();
             EXPECT_NE(ed->DocumentFileName, held);
         }},
        {"Definición de gráficos",
         [&] {
             QString error;
             EXPECT_FALSE(kv::charts::ChartDefinitions().Save(held, &error));
             said << error;
         }},
        {"Plantilla de informe",
         [&] {
             QString error;
             EXPECT_FALSE(kv::report::saveTemplate(held, kv::report::ReportLayout(), &error));
             said << error;
         }},
        {"Generar recibos (CSB 19)",
         [&] {
             TdlgCSB19 dlg(*dm);
             dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
             dlg.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
             dlg.edtFilename->setText(held);
             QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
             // Only the result is checked here; the dialog's message reaches said through prompts.
             EXPECT_NE(dlg.result(), QDialog::Accepted);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        prompts.messages.clear();
        banner.clear();
        said.clear();
        c.write();
        for (const auto &m : prompts.messages)
            said << m.text << m.detail;
        said << banner;
        EXPECT_FALSE(said.filter(kv::lockedElsewhereText()).isEmpty())
            << qPrintable(said.join(u'\n'));
        // The held file's bytes must match after every case, since the shell holding it never
        // writes.
        EXPECT_EQ(digest(held), before);
    }

    // Once the other window lets the file go it can be replaced.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));
    main->AskNewFileName = [&] { return held; };
    main->actNew->trigger();
    EXPECT_EQ(QFileInfo(db().path()).fileName(), QStringLiteral("X.kvr"));
    // A new association has no members, so a count of 0 here with members above 0 before shows the
    // file was replaced, not opened.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt(), 0);
    EXPECT_GT(members, 0);
}

// "Crear una asociación nueva" over a file no window holds when it is chosen, taken by another
// window while this one closes its own association (a letter asks whether to save its changes):
// the lock is asked again when the new file would take the place of the old one, and the file
// that window holds stays as it was.
TEST_F(HeldFile, ANewAssociationOverAFileAnotherWindowTakesWhileThisOneClosesIsNotReplaced)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (sqlite.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell or sha256sum";
    // target is not held by anyone when it is chosen; its digest is taken now to compare at the
    // end.
    const QString target = newFile(QStringLiteral("X.kvr"));
    const QByteArray before = digest(target);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(main->OpenDatabase(newFile(QStringLiteral("propia.kvr"))));
    // The letters frame with typed text makes closing the association ask whether to save, the
    // moment the other program takes the lock.
    main->itmCartas->trigger();
    auto *letter = dynamic_cast<TMyFrameEditor *>(main->Frames()->ActiveFrame());
    ASSERT_NE(letter, nullptr);
    letter->RichView->textCursor().insertText(QStringLiteral("Estimado socio"));
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    bool asked = false;
    // When asked, the prompt starts the shell holding target exclusively, waits for its marker,
    // then answers No so closing goes on without saving.
    letter->SaveQueryPrompt = [&](const QString &) {
        asked = true;
        holder.start(sqlite, {target});
        holder.write("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\nCOMMIT;\n.print held\n");
        QByteArray answer;
        while (!answer.contains("held") && holder.waitForReadyRead(20000))
            answer += holder.readAll();
        EXPECT_TRUE(answer.contains("held")) << answer.constData();
        return int(QMessageBox::No);
    };
    prompts.messages.clear();
    main->AskNewFileName = [&] { return target; };
    main->actNew->trigger();
    // asked confirms the prompt ran, so the lock was taken during the close.
    ASSERT_TRUE(asked);
    QStringList said;
    for (const auto &m : prompts.messages)
        said << m.text << m.detail;
    EXPECT_FALSE(said.filter(kv::lockedElsewhereText()).isEmpty()) << qPrintable(said.join(u'\n'));
    EXPECT_EQ(digest(target), before);
    // Either no association is open or the open one is not X.kvr; both pass, since the old
    // association was already closed.
    EXPECT_FALSE(dm->Connected() && QFileInfo(db().path()).fileName() == QStringLiteral("X.kvr"));
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));
    // After the holder exits, no file whose name contains "kvcopia", hidden ones included, may be
    // left in the test folder.
    EXPECT_TRUE(QDir(tmp.path())
                    .entryList(QDir::Files | QDir::Hidden)
                    .filter(QStringLiteral("kvcopia"))
                    .isEmpty());
}

} // namespace
