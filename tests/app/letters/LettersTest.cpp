// The letters screen over an association file: merge fields, the member filter, the mail merge
// into one document and what the e-mail dialog receives.
#include "Comunes/MySendEmailDlg.h"
#include "Comunes/WaitDlg.h"
#include "ProgramFixture.h"
#include "app/EditorFrm.h"
#include "bank/Iban.h"
#include "platform/data/DataError.h"
#include "platform/richtext/MergeFields.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/RichTextEdit.h"
#include "tests/platform/report/PdfText.h"
#include "tests/support/BannerRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace
{

// Fixture over a new association file: four members, one of them with no payment method, and an
// editor frame built after they are inserted so its field query sees them. TMPDIR points at the
// test's own folder for as long as the test runs.
class LettersTest : public ProgramTest
{
protected:
    // Reset first in TearDown, so the editor is gone before TMPDIR is restored and before the base
    // fixture's own teardown runs.
    std::unique_ptr<TfrmEditor> ed;

    // Tells an unset TMPDIR apart from an empty one, so TearDown can unset it again instead of
    // leaving it set to an empty value.
    bool hadTmpDir = false;
    QByteArray oldTmpDir;

    void SetUp() override
    {
        ProgramTest::SetUp();
        // The letters' folders go under the system's temporary folder: here, this test's own.
        hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
        oldTmpDir = qgetenv("TMPDIR");
        // QFile::encodeName gives the path in the local 8-bit encoding that environment variables
        // carry.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        try {
            // db().exec reports failures by throwing DataError; catching it here turns a bad
            // insert into a test failure with its message and detail.
            fill();
        } catch (const kv::data::DataError &e) {
            FAIL() << qPrintable(e.message()) << " " << qPrintable(e.detail());
        }
    }
    void fill()
    {
        // ASSERT_TRUE in a void helper only returns from fill, so on failure no members are
        // inserted and no editor is made.
        ASSERT_TRUE(main->OpenDatabase(newFile()));
        // Three members with a payment method, listed by surname; one without is never listed.
        const char *insert = "INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago, Direccion, "
                             "Email, Saldo) VALUES (?, ?, ?, ?, ?, ?)";
        // The balance is stored as -125000; MergedAmountsAndDatesArePlainText expects this
        // member's merged "Saldo" to read "-12,50".
        db().exec(insert, {"Eva", "Ruiz", 2, "Calle Mayor 3", "eva@ejemplo.es", -125000});
        db().exec(insert, {"Ana", "García", 1, "Plaza Sol 1", "ana@ejemplo.es", 0});
        db().exec(insert, {"Luis", "Pérez", 1, "", "", 0});
        // QVariant() binds NULL to IdFormaPago. Every filter and merge below expects this member
        // to be absent: three members, never four.
        db().exec(insert, {"Sin", "Forma", QVariant(), "Calle", "sin@ejemplo.es", 0});
        ed.reset(TMyFrame::Make<TfrmEditor>(nullptr));
    }
    void TearDown() override
    {
        ed.reset();
        if (hadTmpDir)
            qputenv("TMPDIR", oldTmpDir);
        else
            qunsetenv("TMPDIR");
        ProgramTest::TearDown();
    }

    QTextDocument *doc() const { return ed->Document->document(); }
    // Appends at the end of the document and moves the view's cursor there, so a later addField
    // lands after the typed text.
    void type(const QString &text)
    {
        QTextCursor c = ed->RichView->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(text);
        ed->RichView->setTextCursor(c);
    }
    // The field must appear exactly once in the list. The cursor is set to the end before btnAdd
    // is clicked, so the field is inserted after what was typed.
    void addField(const QString &name)
    {
        const auto items = ed->lbxFields->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        ed->lbxFields->setCurrentItem(items.first());
        QTextCursor c = ed->RichView->textCursor();
        c.movePosition(QTextCursor::End);
        ed->RichView->setTextCursor(c);
        ed->btnAdd->click();
    }
    // "Estimado «Nombre» «Apellidos»:" saved as a letter file.
    QString saveLetter()
    {
        type("Estimado ");
        addField("Nombre");
        type(" ");
        addField("Apellidos");
        type(":");
        const QString file = path("carta.rvf");
        EXPECT_TRUE(ed->SaveDocument(file));
        return file;
    }
    // Writes every mail setting in one statement. Config is then requeried and the editor
    // refreshed, so the e-mail button's state is worked out again from the new values.
    void setAccount(const QString &server, const QString &from)
    {
        db().exec("UPDATE Config SET SMTPServer = ?, SMTPUser = ?, SMTPPassword = ?, "
                  "FromName = ?, FromEmail = ?",
                  {server, "tesorero", "secreta", "Asociación Vecinal", from});
        dm->tblConfig->requery();
        ed->RefreshData();
    }
    // One string per QTextBlock, so after a merge each member's one-line letter is one entry.
    QStringList paragraphs() const
    {
        QStringList out;
        for (QTextBlock b = doc()->begin(); b.isValid(); b = b.next())
            out << b.text();
        return out;
    }
};

TEST_F(LettersTest, InsertedFieldEnablesMergeAndAccountEnablesEmail)
{
    // 47 fields are offered. The three indices pin the order at the start, the middle and the end
    // of the list.
    EXPECT_EQ(ed->lbxFields->count(), 47);
    EXPECT_EQ(ed->lbxFields->item(0)->text(), "Codigo");
    EXPECT_EQ(ed->lbxFields->item(38)->text(), "BancoCuenta");
    EXPECT_EQ(ed->lbxFields->item(46)->text(), "AcreedorId");
    EXPECT_FALSE(ed->btnAdd->isEnabled());

    type("Hola");
    // Text alone does not enable Combine; it needs at least one merge field.
    EXPECT_FALSE(ed->btnCombine->isEnabled()); // a single item
    addField("Email");
    EXPECT_EQ(kv::listFields(doc()), QStringList{"Email"});
    EXPECT_TRUE(doc()->toPlainText().startsWith("Hola"));
    EXPECT_TRUE(ed->btnCombine->isEnabled());
    EXPECT_FALSE(ed->btnSendEmail->isEnabled());

    // A server alone is not enough. The sender's address is also needed, as the second setAccount
    // shows.
    setAccount("smtp.ejemplo.es", "");
    EXPECT_FALSE(ed->btnSendEmail->isEnabled());
    setAccount("smtp.ejemplo.es", "tesoreria@ejemplo.es");
    EXPECT_TRUE(ed->btnSendEmail->isEnabled());
}

// "Enviar por email" greyed says why and where to put it right, on the button and under it.
TEST_F(LettersTest, AGreyedEmailButtonSaysWhatIsMissingAndWhere)
{
    saveLetter();
    auto *why = ed->lblWhyDisabled;
    // Each case sets both settings at once. The expected text is empty when nothing is missing.
    const struct {
        const char *server, *from;
        bool enabled;
        const char *says;
    } cases[] = {
        {"", "tesoreria@ejemplo.es", false,
         "No hay servidor de correo. Configure el servidor de correo en Opciones, página Email."},
        {"smtp.ejemplo.es", "", false,
         "Falta el email del remitente. Indíquelo en Opciones, página Email."},
        {"smtp.ejemplo.es", "tesoreria@ejemplo.es", true, ""},
    };
    for (const auto &c : cases) {
        setAccount(QString::fromUtf8(c.server), QString::fromUtf8(c.from));
        EXPECT_EQ(ed->btnSendEmail->isEnabled(), c.enabled) << c.server;
        EXPECT_EQ(ed->btnSendEmail->toolTip(), QString::fromUtf8(c.says)) << c.server;
        EXPECT_EQ(why->text(), QString::fromUtf8(c.says));
        // isVisibleTo is relative to the editor, which is never shown itself. The explanation is
        // visible only while the button is disabled.
        EXPECT_EQ(why->isVisibleTo(ed.get()), !c.enabled);
    }
}

TEST_F(LettersTest, FilterWritesTheWhereLineAndCountsMembers)
{
    // The dialog works on the editor's qryFields. cmbFormaPagoChange rebuilds its WHERE line and
    // parameters and recounts the members.
    TdlgEditorFilter dlg(ed.get(), &ed->qryFields, dm.get());
    dlg.cmbFormaPagoChange();
    // SQL holds four lines, and the WHERE line is at index 2. With no option chosen it stays
    // empty, and the count is 3 because the member with no payment method is left out.
    EXPECT_EQ(ed->qryFields.SQL.size(), 4);
    EXPECT_EQ(ed->qryFields.SQL[2], "");
    EXPECT_EQ(dlg.lblTotal->text(), "Total: 3 asociados");
    EXPECT_TRUE(dlg.btnOk->isEnabled());

    // findData(2) selects the payment method with id 2. Only one member has it, and that member
    // has an address, so the total is 1.
    dlg.cmbFormaPago->setCurrentIndex(dlg.cmbFormaPago->findData(2));
    dlg.chkOnlyDir->setChecked(true);
    dlg.cmbFormaPagoChange();
    EXPECT_EQ(ed->qryFields.SQL[2],
              "WHERE Asociados.IdFormaPago = ? AND Asociados.Direccion <> ''");
    // The payment method goes in as a bound parameter; only a placeholder appears in the WHERE
    // text.
    EXPECT_EQ(ed->qryFields.Params, QVariantList{2});
    EXPECT_EQ(dlg.lblTotal->text(), "Total: 1 asociados");

    // Index 0 puts no condition on the payment method. "Only with address" plus "no e-mail"
    // matches nobody: the member without an address also has no e-mail, and the others have both.
    // A total of 0 disables OK.
    dlg.cmbFormaPago->setCurrentIndex(0);
    dlg.chkEmail->setChecked(true);
    dlg.cmbFormaPagoChange();
    EXPECT_EQ(ed->qryFields.SQL[2], "WHERE Asociados.Direccion <> '' AND Asociados.Email = ''");
    EXPECT_EQ(dlg.lblTotal->text(), "Total: 0 asociados");
    EXPECT_FALSE(dlg.btnOk->isEnabled());
}

TEST_F(LettersTest, MergeGivesOneCopyPerMemberEachOnItsOwnPage)
{
    const QString file = saveLetter();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ASSERT_TRUE(ed->btnCombine->isEnabled());
    // Stands in for running the filter dialog modally: it accepts with the default filter whenever
    // OK is enabled.
    ed->ExecFilter = [](TdlgEditorFilter &dlg) { return dlg.btnOk->isEnabled(); };
    ed->btnCombine->click();

    // One paragraph per member, ordered by surname.
    EXPECT_EQ(paragraphs(),
              (QStringList{"Estimado Ana García:", "Estimado Luis Pérez:", "Estimado Eva Ruiz:"}));
    // Each letter after the first starts with a page break: three letters give two breaks.
    int breaks = 0;
    for (QTextBlock b = doc()->begin(); b.isValid(); b = b.next())
        breaks += bool(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_EQ(breaks, 2);
    {
        QPdfWriter pdf(path("cartas.pdf"));
        EXPECT_EQ(kv::printDocument(*ed->Document, &pdf), 3);
    }
    // Each printed page holds its own member's letter and nothing of the next one.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QStringList names{"Ana García", "Luis Pérez", "Eva Ruiz"};
        for (int page = 1; page <= 3; ++page) {
            const QString text = pdfText(path("cartas.pdf"), page);
            EXPECT_EQ(text.count(QStringLiteral("Estimado")), 1) << page << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("Estimado %1:").arg(names[page - 1])))
                << qPrintable(text);
        }
    }

    // The merged document has no fields left, so Combine turns off. It records the letter it came
    // from but has no file name of its own.
    EXPECT_TRUE(kv::listFields(doc()).isEmpty());
    EXPECT_FALSE(ed->btnCombine->isEnabled());
    EXPECT_EQ(ed->MergeSourceFile, file);
    EXPECT_FALSE(ed->HasFileName()); // a new, unsaved document
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Letters and e-mails go out in the order of the member list: accented and lower-case surnames
// where the list puts them ("Álvarez" first, "Ramírez" before "Ramos"), not by their raw bytes.
TEST_F(LettersTest, MergedLettersAndEmailsFollowTheOrderOfTheMemberList)
{
    // Five more members with payment method 1 and no address. Their surnames test accents, a
    // lower-case initial and "Ñ" against the list's order.
    const char *insert = "INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago, Email) "
                         "VALUES (?, ?, 1, ?)";
    db().exec(insert, {"Rosa", "Ramos", "rosa@ejemplo.es"});
    db().exec(insert, {"Elena", "Álvarez Castro", "elena@ejemplo.es"});
    db().exec(insert, {"Juan", "ramírez", "juan@ejemplo.es"});
    db().exec(insert, {"Óscar", "Ortiz", "oscar@ejemplo.es"});
    db().exec(insert, {"Íñigo", "Ñúñez", "inigo@ejemplo.es"});
    // The order the member list shows.
    QStringList listed;
    dm->tblAsociado->requery();
    // Reads the member list in its own order, skipping members with no payment method as the merge
    // does: 3 + 5 = 8 names.
    for (dm->tblAsociado->first(); !dm->tblAsociado->eof(); dm->tblAsociado->next())
        if (!dm->tblAsociado->value(QStringLiteral("IdFormaPago")).isNull())
            listed << dm->tblAsociado->value(QStringLiteral("Nombre")).toString();
    ASSERT_EQ(listed.size(), 8);
    ASSERT_EQ(listed.first(), QStringLiteral("Elena"));

    type("Hola ");
    addField("Nombre");
    ASSERT_TRUE(ed->SaveDocument(path("orden.rvf")));
    ed->ExecFilter = [](TdlgEditorFilter &) { return true; };
    ed->btnCombine->click();
    QStringList merged;
    // mid(5) drops "Hola ", which is five characters, leaving the merged name.
    for (const QString &p : paragraphs())
        merged << p.mid(5);
    EXPECT_EQ(merged, listed);

    setAccount("smtp.ejemplo.es", "tesoreria@ejemplo.es");
    // The merge replaced the editor's document, so the saved letter is opened again before
    // e-mailing it.
    ASSERT_TRUE(ed->OpenDocument(path("orden.rvf")));
    QStringList mailed;
    // The stub walks the recipients in the order they are handed over.
    ed->SendMail = [&](const TfrmEditor::MailJob &j) {
        for (; !j.Recipients->Eof(); j.Recipients->Next())
            mailed << j.Recipients->FieldText("Nombre");
    };
    ed->btnSendEmail->click();
    QStringList withAddress = listed;
    // That member has an empty Email. Every other listed member has an address, so only that one
    // name drops out.
    withAddress.removeAll(QStringLiteral("Luis")); // no address
    EXPECT_EQ(mailed, withAddress);
}

// The merge shows its progress in the wait window; its "Cancelar" stops it and the editor keeps
// the letter as it was, file name and fields included.
TEST_F(LettersTest, CancelarStopsTheMergeAndLeavesTheLetterInTheEditor)
{
    const QString file = saveLetter();
    // Snapshot of the letter before the merge, compared after cancelling.
    const QStringList letter = paragraphs();
    ed->ExecFilter = [](TdlgEditorFilter &) { return true; };
    QStringList banner;
    BannerRecorder rec(banner);
    QString title;
    // Runs at the first moment the merge lets the window answer.
    QTimer::singleShot(0, ed.get(), [&] {
        TfrmMyAppWait *w = AppObject->WaitDlg().Window();
        ASSERT_NE(w, nullptr);
        title = w->lblTitle->text();
        w->btnCancel->click();
    });
    // The click returns only once the merge has ended, whether cancelled or not.
    ed->btnCombine->click();
    EXPECT_EQ(title, "Generando cartas...");
    EXPECT_FALSE(AppObject->WaitDlg().IsShowing());
    EXPECT_EQ(paragraphs(), letter);
    EXPECT_EQ(kv::listFields(doc()), (QStringList{"Nombre", "Apellidos"}));
    EXPECT_TRUE(ed->HasFileName());
    EXPECT_EQ(ed->DocumentFileName, file);
    EXPECT_FALSE(doc()->isModified());
    EXPECT_EQ(banner, QStringList{"Se ha cancelado la combinación de correspondencia; la carta "
                                  "sigue en el editor."});
    // Merged whole when it is left to run.
    ed->btnCombine->click();
    EXPECT_EQ(paragraphs(),
              (QStringList{"Estimado Ana García:", "Estimado Luis Pérez:", "Estimado Eva Ruiz:"}));
}

TEST_F(LettersTest, AnUnsavedLetterIsMergedAsItStandsNotLost)
{
    type("Hola ");
    addField("Nombre");
    // Answers "No" to saving. The merge still goes ahead on the document as it stands in the
    // editor.
    ed->SaveQueryPrompt = [](const QString &) { return QMessageBox::No; };
    ed->ExecFilter = [](TdlgEditorFilter &dlg) { return dlg.btnOk->isEnabled(); };
    ed->btnCombine->click();
    EXPECT_EQ(paragraphs(), (QStringList{"Hola Ana", "Hola Luis", "Hola Eva"}));
}

TEST_F(LettersTest, MergedAmountsAndDatesArePlainText)
{
    // Alta is stored in ISO form. The merge writes it as day/month/year, "05/03/2010".
    db().exec("UPDATE Asociados SET Alta = '2010-03-05' WHERE Nombre = 'Eva'");
    type("Saldo ");
    addField("Saldo");
    type(" alta ");
    // The field is inserted by hand in lower case; it still matches Alta.
    ed->RichView->insertField("alta"); // field names match without regard to case
    ASSERT_TRUE(ed->SaveDocument(path("saldo.rvf")));
    ed->ExecFilter = [](TdlgEditorFilter &dlg) {
        // Payment method 2 leaves one member. Its balance of -125000 comes out as "-12,50".
        dlg.cmbFormaPago->setCurrentIndex(dlg.cmbFormaPago->findData(2));
        return true;
    };
    ed->btnCombine->click();
    EXPECT_EQ(paragraphs(), QStringList{"Saldo -12,50 alta 05/03/2010"});
}

// The shipped letter of the SEPA mandate merges the creditor (its identifier as the remittance
// makes it) and each member's mandate and IBAN, ready to print and sign.
TEST_F(LettersTest, TheShippedSepaMandateLetterMergesTheCreditorAndTheMandate)
{
    db().exec("UPDATE Config SET AsoNombre = 'Peña Ñandú', AsoDir = 'Calle Mayor 1', "
              "AsoPob = '28001 Madrid', AsoNIF = 'g-12345674', AsoSufijo = NULL");
    db().exec("UPDATE Asociados SET IBAN = 'ES2121000418410200051333', MandatoRef = 'EVA-1', "
              "MandatoFecha = '2025-03-01' WHERE Nombre = 'Eva'");
    // The shipped letter is looked for under the folder named by KV_BINARY_DIR.
    const QString shipped =
        qEnvironmentVariable("KV_BINARY_DIR") +
        QStringLiteral("/app/Orden de domiciliación de adeudo directo SEPA.rvf");
    ASSERT_TRUE(QFileInfo::exists(shipped)) << qPrintable(shipped);
    ASSERT_TRUE(ed->OpenDocument(shipped));
    QStringList offered;
    for (int i = 0; i < ed->lbxFields->count(); ++i)
        offered << ed->lbxFields->item(i)->text();
    const QStringList used = kv::listFields(doc());
    // The shipped letter must use each of these fields.
    for (const char *f : {"MandatoRef", "AcreedorId", "AcreedorNombre", "AcreedorDireccion",
                          "AcreedorPoblacion", "Nombre", "Apellidos", "IBAN"})
        EXPECT_TRUE(used.contains(QString::fromLatin1(f))) << f;
    // Every field the letter uses is one the list offers, so the merge can fill them all.
    for (const QString &f : used)
        EXPECT_TRUE(offered.contains(f)) << qPrintable(f);
    ed->ExecFilter = [](TdlgEditorFilter &dlg) {
        dlg.cmbFormaPago->setCurrentIndex(dlg.cmbFormaPago->findData(2));
        return true;
    };
    ed->btnCombine->click();
    const QString text = doc()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Orden de domiciliación de adeudo directo SEPA")));
    // The expected identifier comes from the same function the remittance uses, rather than from a
    // literal.
    EXPECT_TRUE(text.contains(kv::sepa::CreditorIdentifier(QStringLiteral("g-12345674"), {})))
        << qPrintable(text);
    for (const char *value : {"ES37000G12345674", "Peña Ñandú", "Calle Mayor 1", "28001 Madrid",
                              "EVA-1", "Eva Ruiz", "ES2121000418410200051333"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(value))) << value;
}

TEST_F(LettersTest, EmailHandsTheExportedLetterAndMembersWithAddress)
{
    setAccount("smtp.ejemplo.es", "tesoreria@ejemplo.es");
    saveLetter();
    // An unsaved change after saving makes the e-mail command ask whether to save.
    type(" cambio sin guardar");
    int asked = 0;
    // Counts the prompts and answers "Yes", so the change is saved before the HTML is exported.
    ed->SaveQueryPrompt = [&](const QString &) {
        ++asked;
        return int(QMessageBox::Yes);
    };
    bool boxesDisabled = false;
    // For e-mail, both the "only e-mail" and "only with address" boxes are expected to be disabled
    // in the filter dialog.
    ed->ExecFilter = [&](TdlgEditorFilter &dlg) {
        boxesDisabled = !dlg.chkEmail->isEnabled() && !dlg.chkOnlyDir->isEnabled();
        return true;
    };
    TfrmEditor::MailJob job;
    QStringList emails, names;
    QString html;
    ed->SendMail = [&](const TfrmEditor::MailJob &j) {
        job = j;
        for (; !j.Recipients->Eof(); j.Recipients->Next()) {
            emails << j.Recipients->FieldText("Email");
            // The field is looked up as "nombre" in lower case, yet it gives the same value as
            // "Nombre".
            names << j.Recipients->FieldText("nombre");
        }
        QFile f(j.HtmlFile);
        if (f.open(QIODevice::ReadOnly))
            html = QString::fromUtf8(f.readAll());
    };
    ASSERT_TRUE(ed->btnSendEmail->isEnabled());
    ed->btnSendEmail->click();

    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxesDisabled);
    // Sending by e-mail restricts the filter to members with an address: two of the three.
    EXPECT_EQ(ed->qryFields.SQL[2], "WHERE Asociados.Email <> ''");
    EXPECT_EQ(job.Server, "smtp.ejemplo.es");
    EXPECT_EQ(job.User, "tesorero");
    EXPECT_EQ(job.Password, "secreta");
    EXPECT_EQ(job.FromName, "Asociación Vecinal");
    EXPECT_EQ(job.FromEmail, "tesoreria@ejemplo.es");
    EXPECT_EQ(emails, (QStringList{"ana@ejemplo.es", "eva@ejemplo.es"}));
    EXPECT_EQ(names, (QStringList{"Ana", "Eva"}));
    ASSERT_EQ(QFileInfo(job.HtmlFile).fileName(), "carta.html");
    // The exported HTML keeps the field markers unmerged and includes the change saved after the
    // prompt. Its title is the letter's file name.
    EXPECT_TRUE(html.contains("«Nombre»")) << qPrintable(html);
    EXPECT_TRUE(html.contains("cambio sin guardar"));
    EXPECT_TRUE(html.contains("<title>carta.rvf</title>"));
    const QFileInfo folder(QFileInfo(job.HtmlFile).absolutePath());
    // The letter's folder is neither readable by group or others nor searchable by others.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    // The folder is made under TMPDIR, which SetUp pointed at this test's folder, with the prefix
    // "kovaria-carta-".
    EXPECT_TRUE(folder.absoluteFilePath().startsWith(QDir(tmp.path()).absolutePath() +
                                                     "/kovaria-carta-"))
        << qPrintable(folder.absoluteFilePath());
}

// The test SMTP server of the services tests, on 127.0.0.1; it stores each message as N.eml and
// its envelope as N.json in the folder given.
class SmtpServer
{
public:
    // The process is killed, then waited on for up to 3 s so it has ended before the QProcess is
    // destroyed.
    ~SmtpServer()
    {
        proc.kill();
        proc.waitForFinished(3000);
    }
    // Returns true once the script prints "PORT n", with n kept in port. It returns false if the
    // process stops or 60 s pass without that line.
    bool start(const QString &folder)
    {
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.start("/usr/bin/python3",
                   {"-u", QStringLiteral(KV_SERVICES_TEST_DIR) + "/smtp_server.py", folder});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && proc.state() != QProcess::NotRunning) {
            proc.waitForReadyRead(200);
            output += QString::fromUtf8(proc.readAll());
            // The pattern is matched against everything read so far, so a line split across two
            // reads still matches.
            const auto m = QRegularExpression("PORT (\\d+)").match(output);
            if (m.hasMatch()) {
                port = m.captured(1).toInt();
                return true;
            }
        }
        return false;
    }
    QProcess proc;
    QString output;
    int port = 0;
};

// The HTML part of a stored message, decoded.
QString htmlOf(const QString &eml)
{
    QProcess py;
    // The Python snippet parses the .eml file and prints its first text/html part, decoded as
    // UTF-8.
    py.start("/usr/bin/python3",
             {"-c",
              "import email,sys\n"
              "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
              "print([p.get_payload(decode=True).decode('utf-8') for p in m.walk()"
              " if p.get_content_type()=='text/html'][0])",
              eml});
    // Waits up to 10 s. If the script fails, its standard output is empty and the returned string
    // is empty.
    py.waitForFinished(10000);
    return QString::fromUtf8(py.readAllStandardOutput());
}

TEST_F(LettersTest, EmailedLetterReachesEachMemberWithTheirValues)
{
    setAccount("127.0.0.1", "tesoreria@ejemplo.es");
    // The folder must exist before the server is started with it.
    QDir().mkpath(path("mail"));
    SmtpServer server;
    ASSERT_TRUE(server.start(path("mail"))) << qPrintable(server.output);
    saveLetter();
    ed->ExecFilter = [](TdlgEditorFilter &) { return true; };
    QString log;
    ed->SendMail = [&](const TfrmEditor::MailJob &job) {
        // User and password are passed empty.
        TdlgMySendEmail dlg(ed.get(), job.Server, QString(), QString(), job.FromName,
                            job.FromEmail);
        // The port the server announced, instead of the dialog's default.
        dlg.Port = server.port;
        dlg.HtmlFileName = job.HtmlFile;
        dlg.Recipients = job.Recipients;
        dlg.RemoveLetterFolder = true;
        dlg.edtSubject->setText("Convocatoria");
        // Sends to each recipient and writes the outcome to MemoLog.
        dlg.Button->click();
        log = dlg.MemoLog->toPlainText();
    };
    ed->btnSendEmail->click();
    EXPECT_TRUE(log.contains("Se han enviado 2 emails de 2")) << qPrintable(log);
    // Two messages, in member order; the member with no e-mail gets none.
    ASSERT_EQ(QDir(path("mail")).entryList({"*.eml"}).size(), 2);
    const QString first = htmlOf(path("mail/1.eml"));
    EXPECT_TRUE(first.contains("Estimado Ana García:")) << qPrintable(first);
    EXPECT_TRUE(htmlOf(path("mail/2.eml")).contains("Estimado Eva Ruiz:"));
    QFile env(path("mail/2.json"));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    // The second envelope's first recipient is that member's own address.
    EXPECT_EQ(QJsonDocument::fromJson(env.readAll())["rcpt_tos"][0].toString(), "eva@ejemplo.es");
}

} // namespace

TEST_F(LettersTest, SendDialogRunsModallyAndFreesItselfOnceWhenClosed)
{
    setAccount("127.0.0.1", "tesoreria@ejemplo.es");
    saveLetter();
    ed->ExecFilter = [](TdlgEditorFilter &) { return true; };
    // The real path: no hand-over, the send dialog itself runs modally and the user closes it.
    QPointer<TdlgMySendEmail> shown;
    bool found = false;
    QTimer poll;
    // The click below blocks inside the dialog's modal loop. A 10 ms timer keeps firing inside
    // that loop, finds the active modal send dialog and closes it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<TdlgMySendEmail *>(QApplication::activeModalWidget())) {
            shown = d;
            found = true;
            d->close();
        }
    });
    poll.start(10);
    ed->btnSendEmail->click();
    poll.stop();
    EXPECT_TRUE(found);
    EXPECT_TRUE(shown.isNull()) << "the command that ran the dialog deleted it";
    // The e-mail button is usable again once the dialog has closed.
    EXPECT_TRUE(ed->btnSendEmail->isEnabled());
}
