// The crash-report handler: the report text, the dialog's paths and the upload to a real FTP
// server (pyftpdlib) on 127.0.0.1.
#include "Comunes/ExcReportFrm.h"
#include "Comunes/ExceptionHnd.h"
#include "Comunes/Misc.h"
#include "RecordingPrompts.h"
#include "TempDir.h"
#include "TestServer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace
{

// Each run gets a temporary FTP root whose InfError folder is where uploads land, plus a handler
// with one line of extra text. The handler starts with no server, so nothing is sent unless a test
// starts one with startFtp.
class CrashReportTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        QDir().mkpath(path("ftp/InfError"));
        hnd.AditionalText = QStringList{"Kovaria BETA"};
        // Clearing the server means the send page says reports cannot be sent, unless a test sets
        // a server.
        hnd.FTPServer.clear();
    }
    // The report server: FTPS, unless tls is false.
    bool startFtp(bool tls = true)
    {
        // The script gets the root folder, a user and a password. With TLS, a certificate and key
        // are made and passed too. The handler is given the certificate as its CA file so it
        // trusts this server.
        QStringList args{servicesTestDir() + "/ftp_server.py", path("ftp"), "informes", "Cl4ve9x"};
        if (tls) {
            EXPECT_TRUE(makeCertificate(path("cert.pem"), path("key.pem")));
            args << path("cert.pem") << path("key.pem");
            hnd.CaFile = path("cert.pem");
        }
        // The handler is pointed at the server even when it failed to start. The result is
        // returned so callers can stop with ASSERT_TRUE.
        const bool started = ftp.start(args);
        EXPECT_TRUE(started) << ftp.output().toStdString();
        hnd.FTPServer = "127.0.0.1";
        hnd.FTPPort = ftp.port;
        hnd.FTPUser = "informes";
        hnd.FTPPass = "Cl4ve9x";
        return started;
    }
    // Lists what has reached the server's upload folder.
    QStringList uploaded() { return QDir(path("ftp/InfError")).entryList(QDir::Files); }

    // Drives the next crash dialog with script once it is shown.
    void onDialog(std::function<void(TfrmExcReport &)> script)
    {
        // The connection fires once, for the next dialog only. The script is deferred with
        // singleShot(0) so it runs from the dialog's own event loop after it is shown, not while
        // it is being created. With the dialog as context, the call is dropped if the dialog is
        // destroyed first.
        QObject::connect(
            &hnd, &TExceptionHnd::dialogCreated, &hnd,
            [script](TfrmExcReport *dlg) {
                QTimer::singleShot(0, dlg, [dlg, script] { script(*dlg); });
            },
            Qt::SingleShotConnection);
    }

    TExceptionHnd hnd;
    TestServer ftp;
    // Collects the warnings and confirmations the handler would show. It also answers
    // confirmations from confirmAnswers, so no message box blocks the run.
    RecordingPrompts prompts;
    const TErrorInfo error{"EDivByZero", "Division by zero"};
};

TEST_F(CrashReportTest, ReportBeginsWithTheErrorAndTheUsersNotes)
{
    // After the first "Error en" line come the type, the message and a blank line. Then come user,
    // e-mail and description lines, each only when given, with the description split at its line
    // ends. After another blank line comes the extra text. In the third case that gives Usuario,
    // Email, two description lines, a blank line and "Kovaria BETA".
    struct Case {
        QString name, email, description;
        QStringList head;
    } cases[] = {
        {"", "", "", {"EDivByZero", "Division by zero", "", "Kovaria BETA", ""}},
        {"",
         "ana@example.org",
         "",
         {"EDivByZero", "Division by zero", "", "Email: ana@example.org", "", "Kovaria BETA"}},
        {"Ana",
         "ana@example.org",
         "Pulsé Aceptar\r\ny falló",
         {"EDivByZero", "Division by zero", "", "Usuario: Ana", "Email: ana@example.org",
          "Pulsé Aceptar", "y falló", "", "Kovaria BETA"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head.join('|').toStdString());
        const QStringList lines = hnd.BuildReport(error, c.description, c.name, c.email);
        EXPECT_TRUE(lines[0].startsWith("Error en ")) << lines[0].toStdString();
        // mid(1, n) skips the "Error en" line, whose rest is not fixed, and compares the next n
        // lines.
        EXPECT_EQ(lines.mid(1, c.head.size()), c.head);
    }
    // With no notes, the rest of the report still carries the machine's details. The patterns
    // expect comma decimals and dot-grouped thousands, and a process list that includes this test
    // program.
    const QString all = hnd.BuildReport(error, {}, {}, {}).join('\n');
    for (const char *pattern :
         {"\nNombre del equipo: .+\n", "\nVelocidad de la CPU: [\\d.]+,\\d\\d GHz\n",
          "\nSistema operativo: .+\n", "\nVersión de Qt: 6\\.", "\nVersión de SQLCipher: \\d",
          "\nVersión de libcurl: \\d",
          "\nMemoria: [\\d.]+,\\d\\d Mb \\(libre: [\\d.]+,\\d\\d Mb\\)\n",
          "\nDisco duro: [\\d.]+,\\d\\d Gb \\([\\d.]+,\\d\\d Gb libres\\)\n",
          "\nResolución pantalla: \\d+x\\d+\n", "\n\nImpresoras instaladas:\n",
          "\n\nLista de procesos corriendo:\n(.+\n)*CrashReportTest"})
        EXPECT_TRUE(QRegularExpression(pattern).match(all).hasMatch()) << pattern;
}

TEST_F(CrashReportTest, SendingUploadsOneFileAndRemembersTheSender)
{
    // An anonymous login carries no secret: plain FTP is enough.
    ASSERT_TRUE(startFtp(false));
    // Without a user or password, the handler accepts the plain FTP server started above.
    hnd.FTPUser.clear();
    hnd.FTPPass.clear();
    onDialog([](TfrmExcReport &d) {
        EXPECT_EQ(d.lblType->text(), "EDivByZero");
        EXPECT_EQ(d.lblMsg->text(), "Division by zero");
        // The first click on Enviar only moves to the send form. The second click, after the
        // fields are filled, sends.
        d.btnSend->click();
        EXPECT_EQ(d.windowTitle(), "Formulario");
        EXPECT_EQ(d.PageControl->currentWidget(), d.tabSend);
        EXPECT_TRUE(d.btnContinue->isHidden());
        d.edtName->setText("Ana Ruiz");
        d.mmoMsg->setPlainText("Estaba imprimiendo");
        // The full text that will be sent is shown before sending.
        EXPECT_TRUE(d.mmoReport->toPlainText().contains("Usuario: Ana Ruiz\nEstaba imprimiendo\n"));
        d.btnSend->click();
    });
    // The upload's file name is a local timestamp, so it must not be earlier than this moment.
    const QDateTime before = QDateTime::currentDateTime();
    // HandleException shows the dialog and returns once the script's second click has sent the
    // report.
    hnd.HandleException(nullptr, error);
    EXPECT_EQ(TExceptionHnd::Current(), &hnd);
    EXPECT_EQ(prompts.messages.size(), 0u);
    const QStringList files = uploaded();
    ASSERT_EQ(files.size(), 1);
    // Seventeen digits are the date, time and milliseconds, as ReportFileName shows. Because the
    // width is fixed, comparing the first 14 characters as strings orders them by time.
    EXPECT_TRUE(QRegularExpression("^\\d{17}\\.txt$").match(files[0]).hasMatch())
        << files[0].toStdString();
    EXPECT_GE(files[0].left(14), before.toString("yyyyMMddhhmmss"));
    QFile f(path("ftp/InfError/" + files[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The uploaded text uses CRLF line ends and holds the header, the user's notes and the extra
    // text in order.
    EXPECT_TRUE(text.contains("\r\nEDivByZero\r\nDivision by zero\r\n\r\nUsuario: Ana Ruiz\r\n"
                              "Estaba imprimiendo\r\n\r\nKovaria BETA\r\n"));
    EXPECT_TRUE(text.endsWith("\r\n"));

    // The next dialog of the run starts with the name given; continuing sends nothing.
    onDialog([](TfrmExcReport &d) {
        EXPECT_EQ(d.edtName->text(), "Ana Ruiz");
        d.btnContinue->click();
    });
    // Continuing closes the dialog without sending, so there is still only one file.
    hnd.HandleException(nullptr, error);
    EXPECT_EQ(uploaded().size(), 1);
    EXPECT_EQ(TExceptionHnd::Current(), &hnd);
}

TEST_F(CrashReportTest, FailedUploadWarnsOnceAndTheProgramGoesOn)
{
    struct Case {
        const char *name;
        bool serverUp;
        QString password;
    } cases[] = {{"refused", false, ""}, {"wrong password", true, "otra"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The warnings are cleared between cases, so each case must add exactly one.
        prompts.messages.clear();
        if (c.serverUp) {
            ASSERT_TRUE(startFtp());
            hnd.FTPPass = c.password;
        } else {
            hnd.FTPServer = "127.0.0.1";
            hnd.FTPPort = closedPort();
        }
        // UploadReport is called without a dialog. It returns false and warns by itself.
        EXPECT_FALSE(hnd.UploadReport({"x"}));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].kind, "warning");
        EXPECT_EQ(prompts.messages[0].caption, "Error de envío");
        EXPECT_EQ(prompts.messages[0].text,
                  "No se ha podido enviar el informe, inténtelo más tarde");
    }
    EXPECT_TRUE(uploaded().isEmpty());
}

TEST_F(CrashReportTest, ASilentServerCanBeCancelledWhileTheReportGoesOut)
{
    // A server that takes the connection and never greets. The progress page's "Cancelar" is
    // enabled and stops the upload; nothing is warned about, since the user chose it. The server
    // is given an hour: the upload ends by the click, never by the server's time running out
    // (which would be told).
    QTcpServer silent;
    // The listener accepts but never sends the FTP greeting, so the upload waits at its first
    // step.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    hnd.FTPServer = "127.0.0.1";
    hnd.FTPPort = silent.serverPort();
    hnd.FTPTimeout = 3600;
    bool cancelled = false;
    bool cancelShown = false;
    onDialog([&](TfrmExcReport &d) {
        d.btnSend->click(); // to the send page
        // Half a second into the upload, the dialog must still be modal and visible on the
        // progress page, with Enviar turned into an enabled "Cancelar". Clicking it stops the
        // upload.
        QTimer::singleShot(500, &d, [&] {
            cancelShown = d.OnProgressPage() && d.isVisible() && d.btnSend->isEnabled() &&
                          d.btnSend->text() == "Cancelar" && d.isModal();
            cancelled = true;
            QTest::mouseClick(d.btnSend, Qt::LeftButton);
        });
        // This second click starts the upload. The timer above was set first, so it fires while
        // the upload is waiting.
        d.btnSend->click(); // send
    });
    hnd.HandleException(nullptr, error);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelShown);
    // A cancel chosen by the user brings no warning.
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(TExceptionHnd::Current(), &hnd);

    // Left alone, the upload gives up after its time-out with the reason as detail.
    hnd.FTPTimeout = 1;
    EXPECT_FALSE(hnd.UploadReport({"x"}));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "No se ha podido enviar el informe, inténtelo más tarde");
    EXPECT_TRUE(prompts.messages[0].detail.startsWith("El servidor ha dejado de responder ("))
        << prompts.messages[0].detail.toStdString();
    EXPECT_TRUE(uploaded().isEmpty());
}

TEST_F(CrashReportTest, APasswordIsNeverSentToAServerWithoutTls)
{
    // startFtp(false) leaves the user and password set while the server has no TLS. The handler
    // must ask for AUTH TLS and stop when the server refuses it, before any USER or PASS command.
    ASSERT_TRUE(startFtp(false));
    EXPECT_FALSE(hnd.UploadReport({"x"}));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "No se ha podido enviar el informe, inténtelo más tarde");
    EXPECT_EQ(prompts.messages[0].detail, "El servidor no ofrece una conexión cifrada (TLS) y la "
                                          "contraseña no se envía sin cifrar");
    // The server writes its log on its own schedule, so the test waits for the AUTH line before
    // reading the log.
    ASSERT_TRUE(ftp.waitForOutput("<- AUTH TLS"));
    EXPECT_FALSE(ftp.output().contains("<- USER")) << ftp.output().toStdString();
    EXPECT_FALSE(ftp.output().contains("<- PASS"));
    EXPECT_TRUE(uploaded().isEmpty());
}

TEST_F(CrashReportTest, WithoutAServerTheSendPageSaysReportsCannotBeSent)
{
    onDialog([](TfrmExcReport &d) {
        // SetUp left no server, so the send page shows the "cannot send" label, disables Enviar
        // and keeps Continuar visible.
        d.btnSend->click();
        EXPECT_FALSE(d.lblCannotSend->isHidden());
        EXPECT_FALSE(d.btnSend->isEnabled());
        EXPECT_FALSE(d.btnContinue->isHidden());
        d.btnContinue->click();
    });
    hnd.HandleException(nullptr, error);
    EXPECT_FALSE(hnd.ReportSent);
}

// The send page is laid out whole: no control is drawn over another, and the preview of the
// report shows a good part of it.
TEST_F(CrashReportTest, TheSendPageShowsEveryControlApartAndAPreviewOfSeveralLines)
{
    // A server name is enough for the send page to show its sending layout. The dialog is
    // rejected, so no connection is made.
    hnd.FTPServer = "127.0.0.1";
    bool checked = false;
    onDialog([&checked](TfrmExcReport &d) {
        d.btnSend->click();
        // processEvents lets the layout settle before geometries are read.
        QApplication::processEvents();
        ASSERT_EQ(d.PageControl->currentWidget(), d.tabSend);
        const QList<QWidget *> parts{d.edtName, d.edtEmail, d.mmoMsg, d.lblReport, d.mmoReport};
        for (QWidget *a : parts) {
            EXPECT_TRUE(a->isVisible()) << qPrintable(a->metaObject()->className());
            // Each field must get at least its minimum size hint's height, and no two fields may
            // overlap.
            EXPECT_GE(a->height(), a->minimumSizeHint().height()) << qPrintable(a->objectName());
            for (QWidget *b : parts)
                if (a != b)
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << qPrintable(a->metaObject()->className()) << " over "
                        << qPrintable(b->metaObject()->className());
        }
        // The label sits below the description box, outside its frame.
        EXPECT_GE(d.lblReport->geometry().top(), d.mmoMsg->geometry().bottom());
        // The number of visible lines is the viewport height divided by the line spacing. For
        // example, a 120-pixel viewport with 17-pixel spacing gives 7.
        const int lines =
            d.mmoReport->viewport()->height() / d.mmoReport->fontMetrics().lineSpacing();
        EXPECT_GE(lines, 6);
        // The preview's bottom-right corner must lie inside the dialog, so the box is not cut off
        // at the bottom.
        EXPECT_TRUE(d.rect().contains(d.mmoReport->mapTo(&d, d.mmoReport->rect().bottomRight())));
        checked = true;
        d.btnContinue->setVisible(true);
        d.reject();
    });
    hnd.HandleException(nullptr, error);
    EXPECT_TRUE(checked);
}

TEST_F(CrashReportTest, TerminateAsksFirst)
{
    int terminated = 0;
    // Counting the calls here replaces ending the process.
    hnd.OnTerminate = [&] { ++terminated; };
    // Answers are used in order: the first confirmation is answered No and the second Yes.
    prompts.confirmAnswers = {false, true};
    onDialog([](TfrmExcReport &d) {
        d.btnClose->click(); // "No": back to the dialog
        EXPECT_TRUE(d.isVisible());
        d.btnClose->click(); // "Sí"
    });
    hnd.HandleException(nullptr, error);
    EXPECT_EQ(terminated, 1);
    ASSERT_EQ(prompts.count("confirm"), 2);
    EXPECT_EQ(prompts.messages[0].caption, "Terminar aplicación");
    // The text breaks its two sentences with a lone carriage return.
    EXPECT_EQ(prompts.messages[0].text,
              "Si cierra la aplicación ahora perderá los datos no guardados\r¿Está seguro?");
}

TEST_F(CrashReportTest, ExceptionsEscapingAnEventHandlerReachTheDialog)
{
    QString shownType;
    onDialog([&](TfrmExcReport &d) {
        shownType = d.lblType->text() + ": " + d.lblMsg->text();
        EXPECT_EQ(TExceptionHnd::Current(), nullptr); // detached while the dialog is open
        d.btnContinue->click();
    });
    // Guard catches the std::runtime_error, shows the dialog with the exception's type name and
    // message, and returns false. Once the dialog closes, the handler is current again.
    EXPECT_FALSE(
        TExceptionHnd::Guard(nullptr, []() -> bool { throw std::runtime_error("fallo"); }));
    EXPECT_EQ(shownType, "std::runtime_error: fallo");
    EXPECT_EQ(TExceptionHnd::Current(), &hnd);

    // The silent abort never shows the dialog.
    bool shown = false;
    onDialog([&](TfrmExcReport &d) {
        shown = true;
        d.btnContinue->click();
    });
    // EAbort still makes Guard return false, but it shows no dialog.
    EXPECT_FALSE(TExceptionHnd::Guard(nullptr, []() -> bool { throw EAbort(); }));
    EXPECT_FALSE(shown);
}

TEST(CrashReportName, IsTheLocalTimeInSeventeenDigits)
{
    // Year, month, day, hour, minute and second, each zero-padded, then milliseconds padded to
    // three digits. So 12 ms ends the name as "012".
    EXPECT_EQ(TExceptionHnd::ReportFileName(QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9, 12))),
              "20260105070809012.txt");
}

} // namespace
