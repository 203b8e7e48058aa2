// The bulk e-mail dialog against a real SMTP server (aiosmtpd) on 127.0.0.1.
#include "Comunes/MySendEmailDlg.h"
#include "TempDir.h"
#include "TestServer.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace
{

using Row = std::map<QString, QString>;

// Serves the rows in order: pos is the cursor, Eof holds once pos reaches the row count, and a
// field a row lacks reads as an empty string. FieldText indexes rows[pos] directly, so it must not
// be called at Eof. FieldNames gives the same four names whatever the rows hold.
class RowsSource : public IRecipientSource
{
public:
    explicit RowsSource(std::vector<Row> r) : rows(std::move(r)) {}
    bool Eof() const override { return pos >= rows.size(); }
    void Next() override { ++pos; }
    int RecordCount() const override { return int(rows.size()); }
    QStringList FieldNames() const override { return {"Nombre", "Apellidos", "Email", "Cuota"}; }
    QString FieldText(const QString &f) const override
    {
        const auto it = rows[pos].find(f);
        return it == rows[pos].end() ? QString() : it->second;
    }
    std::vector<Row> rows;
    size_t pos = 0;
};

// The third row has an empty name and a surname with &, < and >, to test header quoting and HTML
// escaping.
const std::vector<Row> kThree = {
    {{"Nombre", "Ana"}, {"Apellidos", "García"}, {"Email", "ana@example.org"}, {"Cuota", "10"}},
    {{"Nombre", "José"}, {"Apellidos", "Pérez"}, {"Email", "jose@example.org"}, {"Cuota", "20"}},
    {{"Nombre", ""},
     {"Apellidos", "Ruiz & <Hijos>"},
     {"Email", "ruiz@example.org"},
     {"Cuota", "30"}},
};

class SendEmailTest : public TempDirTest
{
protected:
    // Each test starts with an empty mail folder, where the server stores what it receives, and a
    // letter folder holding an HTML letter and a picture beside it. «NOMBRE» differs in case from
    // the field "Nombre", and the first test expects it merged, so merge fields match field names
    // regardless of case.
    void SetUp() override
    {
        QDir().mkpath(path("mail"));
        QDir().mkpath(path("letter"));
        QFile pic(path("letter/carta1.png"));
        pic.open(QIODevice::WriteOnly);
        pic.write(QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(64, 'p'));
        pic.close();
        QFile html(path("letter/carta.html"));
        html.open(QIODevice::WriteOnly);
        html.write("<html><body>\n"
                   "<p>Estimado/a «NOMBRE» «Apellidos»:</p>\n"
                   "<p>Su cuota es de «Cuota» euros.</p>\n"
                   "<img src=\"carta1.png\" width=\"10\">\n"
                   "</body></html>\n");
    }

    // The script stores messages in the mail folder; extra flags select how it behaves: dropping,
    // rejecting, staying silent, TLS or login.
    bool startServer(const QStringList &extra = {})
    {
        return server.start(QStringList{servicesTestDir() + "/smtp_server.py", path("mail")} +
                            extra);
    }

    // Creates the dialog, types the subject and presses "Enviar"; returns the log lines.
    QStringList send(RowsSource &rows, const QString &subject = "Cuota anual",
                     const QString &user = {}, const QString &password = {},
                     std::function<void(TdlgMySendEmail &)> setup = {})
    {
        // Lets a test call send twice. QPointer turns null once the dialog is deleted, so deleting
        // it again is a no-op.
        delete dlg.data();
        dlg = new TdlgMySendEmail(nullptr, "127.0.0.1", user, password, "Asociación Las Palmeras",
                                  "tesoreria@example.org");
        // With no server started the port is 0, and closedPort makes the run fail at connection.
        dlg->Port = server.port ? server.port : closedPort();
        dlg->HtmlFileName = path("letter/carta.html");
        dlg->Recipients = &rows;
        if (setup)
            setup(*dlg);
        dlg->edtSubject->setText(subject);
        // The click returns only when the run is over, which the two checks below rely on. Setup
        // callbacks that click again during the run show that it processes events while sending.
        dlg->Button->click();
        EXPECT_EQ(dlg->Button->text(), "Cerrar");
        EXPECT_FALSE(dlg->Sending);
        return dlg->MemoLog->toPlainText().split('\n');
    }
    void TearDown() override { delete dlg.data(); }

    // The server numbers what it stores from 1 in arrival order: n.eml holds the message, n.json
    // the SMTP envelope.
    QJsonObject received(int n) { return mimeTree(path("mail/%1.eml").arg(n)); }
    QJsonObject envelope(int n)
    {
        QFile f(path("mail/%1.json").arg(n));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Counts the .eml files, that is, the messages the server accepted.
    int receivedCount() { return QDir(path("mail")).entryList({"*.eml"}).size(); }

    TestServer server;
    QPointer<TdlgMySendEmail> dlg;
};

QString html(const QJsonObject &tree)
{
    // multipart/alternative { text/plain, multipart/related { text/html, image } }
    return tree["children"][1]["children"][0]["text"].toString();
}

TEST_F(SendEmailTest, SendsTheMergedLetterWithItsPictureToEveryRow)
{
    ASSERT_TRUE(startServer());
    RowsSource rows(kThree);
    const QStringList log = send(rows);
    // The log gives two opening lines, one line per row, a blank line, then "sent X of Y".
    EXPECT_EQ(log, (QStringList{"Preparando envío...", "Conectando con el servidor de correo...",
                                "Mensaje a Ana García <ana@example.org> enviado correctamente",
                                "Mensaje a José Pérez <jose@example.org> enviado correctamente",
                                "Mensaje a Ruiz & <Hijos> <ruiz@example.org> enviado correctamente",
                                "", "Se han enviado 3 emails de 3"}));
    ASSERT_EQ(receivedCount(), 3);

    if (qEnvironmentVariableIsSet("KV_KEEP_MAIL"))
        QFile::copy(path("mail/2.eml"), qEnvironmentVariable("KV_KEEP_MAIL"));
    const QJsonObject second = received(2);
    const QJsonObject h = second["headers"].toObject();
    EXPECT_EQ(h["to"].toString(), "José Pérez <jose@example.org>");
    EXPECT_EQ(h["from"].toString(), "Asociación Las Palmeras <tesoreria@example.org>");
    EXPECT_EQ(h["subject"].toString(), "Cuota anual");
    const QJsonObject tree = second["tree"].toObject();
    EXPECT_EQ(tree["type"].toString(), "multipart/alternative");
    EXPECT_EQ(tree["children"][0]["text"].toString().trimmed(),
              "Su lector de correo debe soportar HTML para leer este mensaje.");
    EXPECT_TRUE(html(tree).contains("Estimado/a José Pérez:"));
    EXPECT_TRUE(html(tree).contains("Su cuota es de 20 euros."));
    // A picture referenced by a plain name is rewritten to cid: and attached with that name as its
    // Content-ID, in angle brackets.
    EXPECT_TRUE(html(tree).contains("<img src=\"cid:carta1.png\" width=\"10\">"));
    const QJsonObject picture = tree["children"][1]["children"][1].toObject();
    EXPECT_EQ(picture["type"].toString(), "image/png");
    EXPECT_EQ(picture["cid"].toString(), "<carta1.png>");
    EXPECT_EQ(envelope(2)["rcpt_tos"].toArray().first().toString(), "jose@example.org");
    EXPECT_EQ(envelope(2)["mail_from"].toString(), "tesoreria@example.org");

    // A name made of the surname alone, and member values escaped inside the HTML.
    const QJsonObject third = received(3);
    // With an empty Nombre the display name is the surname alone, quoted because it holds special
    // characters. In the HTML the empty name leaves two spaces, and &, < and > are escaped.
    EXPECT_EQ(third["headers"]["to"].toString(), "\"Ruiz & <Hijos>\" <ruiz@example.org>");
    EXPECT_TRUE(html(third["tree"].toObject()).contains("Estimado/a  Ruiz &amp; &lt;Hijos&gt;:"));
}

TEST_F(SendEmailTest, RetriesOnceAfterTheServerClosedTheConnection)
{
    // The server drops the connection on its second message. The dialog logs the error, reconnects
    // and resends that row, so all three arrive.
    ASSERT_TRUE(startServer({"--close-on", "2"}));
    RowsSource rows(kThree);
    QStringList log = send(rows);
    // Nine lines: the seven of a clean run plus the error line and the reconnect line.
    ASSERT_EQ(log.size(), 9) << log.join('\n').toStdString();
    EXPECT_TRUE(log[3].startsWith("Error enviando a José Pérez <jose@example.org>: "));
    // The error detail comes from the transport and varies, so it is replaced before the whole log
    // is compared.
    log[3] = "error";
    EXPECT_EQ(log,
              (QStringList{"Preparando envío...", "Conectando con el servidor de correo...",
                           "Mensaje a Ana García <ana@example.org> enviado correctamente", "error",
                           "Desconectando y conectando de nuevo al servidor de correo...",
                           "Mensaje a José Pérez <jose@example.org> enviado correctamente",
                           "Mensaje a Ruiz & <Hijos> <ruiz@example.org> enviado correctamente", "",
                           "Se han enviado 3 emails de 3"}));
    EXPECT_EQ(receivedCount(), 3);
}

TEST_F(SendEmailTest, ARowThatFailsAgainAfterTheRetryIsSkipped)
{
    // The second row fails; its retry is the server's third message, which fails too, so the row
    // is skipped. After the second reconnect the third row goes out and is stored as the second
    // file.
    ASSERT_TRUE(startServer({"--close-on", "2", "--close-on", "3"}));
    RowsSource rows(kThree);
    const QStringList log = send(rows);
    EXPECT_EQ(log.count("Desconectando y conectando de nuevo al servidor de correo..."), 2);
    EXPECT_EQ(log.last(), "Se han enviado 2 emails de 3");
    EXPECT_EQ(receivedCount(), 2);
    EXPECT_EQ(envelope(2)["rcpt_tos"].toArray().first().toString(), "ruiz@example.org");
}

TEST_F(SendEmailTest, RefusedAndInvalidRecipientsAreSkipped)
{
    ASSERT_TRUE(startServer({"--reject", "ana@example.org"}));
    std::vector<Row> r = kThree;
    // CR LF followed by a second RCPT command makes the address invalid. The log shows it with the
    // line break stripped, and the row is not sent.
    r[1]["Email"] = "jose@example.org>\r\nRCPT TO:<otro@example.org";
    RowsSource rows(r);
    const QStringList log = send(rows);
    EXPECT_TRUE(log[2].startsWith("Error enviando a Ana García <ana@example.org>: "));
    EXPECT_EQ(log[3], "Error enviando a José Pérez <jose@example.org>RCPT TO:<otro@example.org>: "
                      "la dirección de correo no es válida");
    EXPECT_EQ(log.last(), "Se han enviado 1 emails de 3");
    ASSERT_EQ(receivedCount(), 1);
    // The server refuses the first row and the second is invalid, so the only stored message is
    // the third row's.
    EXPECT_EQ(envelope(1)["rcpt_tos"].toArray(), QJsonArray{"ruiz@example.org"});
}

// The header lines of a received message as the server got them, bytes and all.
QByteArray rawHeader(const QString &file, const QByteArray &name)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    const QByteArray head = all.left(all.indexOf("\r\n\r\n"));
    QByteArray out;
    bool in = false;
    for (const QByteArray &line : head.split('\n')) {
        if (line.startsWith(' ') || line.startsWith('\t')) {
            if (in)
                out += line;
            continue;
        }
        in = line.startsWith(name + ':');
        if (in)
            out += line;
    }
    return out;
}

bool isAscii(const QByteArray &bytes)
{
    // True when every byte is below 0x80; an empty array counts as ASCII.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

const char *const kNotOffered =
    "Error enviando a José Pérez <josé.garcía@example.org>: la dirección de correo "
    "«josé.garcía@example.org» lleva letras fuera de ASCII antes de la arroba y el servidor de "
    "correo no las admite (SMTPUTF8)";

// A domain with accents travels in IDNA in the envelope and in the "To:" header; a local part
// with accents, to a server that does not offer SMTPUTF8, is refused before sending with the
// member named, and the others go out.
TEST_F(SendEmailTest, AddressesWithAccentsTravelAsTheMailStandardsSay)
{
    ASSERT_TRUE(startServer());
    std::vector<Row> r = kThree;
    // Three cases: a domain with accents, a local part with accents, and a domain whose label
    // starts and ends with a hyphen.
    r[0]["Email"] = "ana@peña.es";
    r[1]["Email"] = "josé.garcía@example.org";
    r[2]["Email"] = "ruiz@-mal-.es";
    RowsSource rows(r);
    const QStringList log = send(rows);
    // Seven lines: two opening lines, one per row, a blank line and the summary.
    ASSERT_EQ(log.size(), 7) << qPrintable(log.join('\n'));
    EXPECT_EQ(log[2], "Mensaje a Ana García <ana@peña.es> enviado correctamente");
    EXPECT_EQ(log[3], kNotOffered);
    EXPECT_EQ(log[4], "Error enviando a Ruiz & <Hijos> <ruiz@-mal-.es>: la dirección de correo "
                      "«ruiz@-mal-.es» no es válida");
    EXPECT_EQ(log.last(), "Se han enviado 1 emails de 3");
    ASSERT_EQ(receivedCount(), 1);
    EXPECT_EQ(envelope(1)["rcpt_tos"].toArray(), QJsonArray{"ana@xn--pea-8ma.es"});
    const QByteArray to = rawHeader(path("mail/1.eml"), "To");
    // The raw header is pure ASCII: the domain in IDNA, the display name as a MIME encoded word.
    // The parsed header below gives the name back decoded, with the domain still in IDNA.
    EXPECT_TRUE(isAscii(to)) << to.constData();
    EXPECT_TRUE(to.contains("<ana@xn--pea-8ma.es>")) << to.constData();
    EXPECT_TRUE(to.contains("=?UTF-8?B?")) << to.constData(); // "García" in RFC 2047
    EXPECT_EQ(received(1)["headers"].toObject()["to"].toString(),
              "Ana García <ana@xn--pea-8ma.es>");
}

// A server that offers SMTPUTF8 takes the local part with accents, in the envelope and the
// header, in UTF-8.
TEST_F(SendEmailTest, ALocalPartWithAccentsGoesToAServerThatOffersSmtpUtf8)
{
    // With SMTPUTF8 offered, the local part stays UTF-8 while the domain is still sent in IDNA.
    ASSERT_TRUE(startServer({"--smtputf8"}));
    std::vector<Row> r = kThree;
    r[1]["Email"] = "josé.garcía@peña.es";
    RowsSource rows(r);
    const QStringList log = send(rows);
    EXPECT_EQ(log[3], "Mensaje a José Pérez <josé.garcía@peña.es> enviado correctamente")
        << qPrintable(log.join('\n'));
    EXPECT_EQ(log.last(), "Se han enviado 3 emails de 3");
    ASSERT_EQ(receivedCount(), 3);
    EXPECT_EQ(envelope(2)["rcpt_tos"].toArray(), QJsonArray{"josé.garcía@xn--pea-8ma.es"});
    EXPECT_TRUE(rawHeader(path("mail/2.eml"), "To").contains("<josé.garcía@xn--pea-8ma.es>"));
}

TEST_F(SendEmailTest, RunsThatCannotStartSayWhy)
{
    struct Case {
        const char *name;
        bool serverUp;
        bool removeLetter;
        int rows;
        QString expectedLine;
    } cases[] = {
        {"refused", false, false, 2, "Error conectando con el servidor: "},
        {"no rows", true, false, 0, "Se han enviado 0 emails de 0"},
        // The letter is read for each message, after connecting: the run ends at the first row.
        {"missing letter", true, true, 2,
         "Error conectando con el servidor: No se encuentra el archivo «" +
             QDir::toNativeSeparators(path("letter/carta.html")) + "»"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no server. Port 0 makes send() use a closed port unless
        // startServer sets a real one.
        server.stop();
        server.port = 0;
        if (c.serverUp) {
            ASSERT_TRUE(startServer());
        }
        if (c.removeLetter)
            QFile::remove(path("letter/carta.html"));
        // Uses the first c.rows rows of kThree; zero rows still produce the summary line.
        RowsSource rows(std::vector<Row>(kThree.begin(), kThree.begin() + c.rows));
        const QStringList log = send(rows);
        const auto line = std::find_if(log.begin(), log.end(), [&](const QString &l) {
            return l.startsWith(c.expectedLine);
        });
        ASSERT_NE(line, log.end()) << log.join('\n').toStdString();
        // The exact message and the "Conectando" line before it show that the letter is read after
        // connecting.
        if (c.removeLetter) {
            EXPECT_EQ(*line, c.expectedLine);
            EXPECT_EQ(*(line - 1), "Conectando con el servidor de correo...");
        }
        EXPECT_EQ(log.last(), QString("Se han enviado 0 emails de %1").arg(c.rows));
        // Deleting here makes the next case's send() build a new dialog.
        delete dlg.data();
    }
    // No case reached the point where a message is stored.
    EXPECT_EQ(receivedCount(), 0);
}

TEST_F(SendEmailTest, UsesStartTlsAndLogsInWithoutShowingThePassword)
{
    const QString cert = path("cert.pem"), key = path("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(cert));
    ASSERT_TRUE(startServer({"--tls", cert, key, "--auth", "tesorero", "S3creto!"}));
    RowsSource rows(kThree);
    const QStringList log =
        send(rows, "Cuota", "tesorero", "S3creto!", [&](TdlgMySendEmail &d) { d.CaFile = cert; });
    EXPECT_EQ(log.last(), "Se han enviado 3 emails de 3");
    // The password must not appear anywhere in the log, either after a good login or after a
    // refused one.
    EXPECT_FALSE(log.join('\n').contains("S3creto!"));
    // The server's envelope records whether the session used TLS and which user logged in.
    EXPECT_TRUE(envelope(1)["tls"].toBool());
    EXPECT_EQ(envelope(1)["login"].toString(), "tesorero");

    // A wrong password ends the run at the connection.
    RowsSource again(kThree);
    const QStringList refused =
        send(again, "Cuota", "tesorero", "otra", [&](TdlgMySendEmail &d) { d.CaFile = cert; });
    EXPECT_TRUE(refused[2].startsWith("Error conectando con el servidor: "));
    EXPECT_FALSE(refused.join('\n').contains("otra"));
}

TEST_F(SendEmailTest, APasswordIsNeverSentToAServerWithoutTls)
{
    // The server asks for a login but offers no TLS. The dialog must stop before AUTH, which the
    // server's output proves.
    ASSERT_TRUE(startServer({"--auth", "tesorero", "S3creto!"}));
    RowsSource rows(kThree);
    const QStringList log = send(rows, "Cuota", "tesorero", "S3creto!");
    EXPECT_TRUE(log.contains("Error conectando con el servidor: El servidor no ofrece una "
                             "conexión cifrada (TLS) y la contraseña no se envía sin cifrar"))
        << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), "Se han enviado 0 emails de 3");
    EXPECT_EQ(receivedCount(), 0);
    EXPECT_FALSE(server.output().contains("AUTH")) << server.output().toStdString();
}

TEST_F(SendEmailTest, CancelStopsBeforeTheNextRow)
{
    ASSERT_TRUE(startServer());
    RowsSource rows(kThree);
    // logAdded fires for each log line. Clicking the button once the first row is logged acts as
    // Cancelar, and the run stops before the next row.
    const QStringList log = send(rows, "Cuota", {}, {}, [](TdlgMySendEmail &d) {
        QObject::connect(&d, &TdlgMySendEmail::logAdded, &d, [&d](const QString &line) {
            if (line.startsWith("Mensaje a Ana"))
                d.Button->click();
        });
    });
    EXPECT_EQ(log.mid(2),
              (QStringList{"Mensaje a Ana García <ana@example.org> enviado correctamente",
                           "Cancelado por el usuario", "", "Se han enviado 1 emails de 3"}));
    EXPECT_EQ(receivedCount(), 1);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    // Counts paint events on the watched widget; returning false lets every event still reach it.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

TEST_F(SendEmailTest, CancelWhileTheServerKeepsSilentAfterAMessageIsAnsweredAtOnce)
{
    // The server takes the second message and never answers it. "Cancelar", clicked while the
    // dialog waits, ends the run; the window paints meanwhile. The time allowed to the server is
    // an hour: the run ends by the click, never by the server's time running out.
    ASSERT_TRUE(startServer({"--silent-on", "2"}));
    RowsSource rows(kThree);
    bool cancelled = false;
    int paintsWhileWaiting = -1;
    int ticksOfSilence = 0;
    const QStringList log = send(rows, "Cuota", {}, {}, [&](TdlgMySendEmail &d) {
        d.TimeoutSeconds = 3600;
        d.show();
        auto *paints = new PaintCounter(d.MemoLog->viewport());
        // Parented to the dialog, the timer is deleted with it. Each tick requests a repaint of
        // the log, so a paint count above zero shows events kept running while the dialog waited
        // on the server.
        auto *poll = new QTimer(&d);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, &d, [&, poll, paints] {
            d.MemoLog->viewport()->update();
            if (!server.output().contains("SILENT 2"))
                return;
            // Six 50 ms ticks puts the click about 300 ms into the silence.
            if (++ticksOfSilence < 6) // a few ticks into the silence
                return;
            poll->stop();
            paintsWhileWaiting = paints->paints;
            EXPECT_EQ(d.Button->text(), "Cancelar");
            cancelled = true;
            QTest::mouseClick(d.Button, Qt::LeftButton);
        });
        poll->start();
    });
    ASSERT_TRUE(cancelled) << log.join('\n').toStdString();
    EXPECT_GT(paintsWhileWaiting, 0);
    // The unconfirmed message gets its own line before the cancellation, and only the first row
    // counts as sent.
    EXPECT_EQ(log.mid(2),
              (QStringList{"Mensaje a Ana García <ana@example.org> enviado correctamente",
                           "Envío a José Pérez <jose@example.org> interrumpido: el servidor no "
                           "había confirmado el mensaje",
                           "Cancelado por el usuario", "", "Se han enviado 1 emails de 3"}));
    // Sending is false again, so close() is accepted.
    EXPECT_TRUE(dlg->close()); // the run is over: the dialog closes
}

TEST_F(SendEmailTest, AMessageWithoutAnswerTimesOutAndTheNextGoesOutOnANewConnection)
{
    ASSERT_TRUE(startServer({"--silent-on", "2"}));
    RowsSource rows(kThree);
    // With a one-second limit the silent second message times out. That row is not retried; the
    // dialog reconnects and sends the third row, which the server's "CONNECT 2" confirms.
    QStringList log = send(rows, "Cuota", {}, {}, [](TdlgMySendEmail &d) { d.TimeoutSeconds = 1; });
    // Eight lines: two opening, three for the rows, the reconnect line, a blank line and the
    // summary.
    ASSERT_EQ(log.size(), 8) << log.join('\n').toStdString();
    // libcurl's own words come after the Spanish reason, as its detail.
    EXPECT_TRUE(log[3].startsWith("Error enviando a José Pérez <jose@example.org>: El servidor "
                                  "ha dejado de responder ("))
        << log[3].toStdString();
    log[3] = "error";
    EXPECT_EQ(log.mid(2), (QStringList{"Mensaje a Ana García <ana@example.org> enviado "
                                       "correctamente",
                                       "error",
                                       "Desconectando y conectando de nuevo al servidor de "
                                       "correo...",
                                       "Mensaje a Ruiz & <Hijos> <ruiz@example.org> enviado "
                                       "correctamente",
                                       "", "Se han enviado 2 emails de 3"}));
    EXPECT_TRUE(server.output().contains("CONNECT 2"));
    EXPECT_EQ(receivedCount(), 2);
    EXPECT_EQ(envelope(2)["rcpt_tos"].toArray().first().toString(), "ruiz@example.org");

    // A server that takes the connection and never greets: the run ends at the connection.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    server.port = silent.serverPort();
    RowsSource again(kThree);
    const QStringList refused =
        send(again, "Cuota", {}, {}, [](TdlgMySendEmail &d) { d.TimeoutSeconds = 1; });
    ASSERT_GE(refused.size(), 3);
    EXPECT_TRUE(refused[2].startsWith("Error conectando con el servidor: El servidor ha dejado "
                                      "de responder ("))
        << refused.join('\n').toStdString();
    EXPECT_EQ(refused.last(), "Se han enviado 0 emails de 3");
}

TEST_F(SendEmailTest, AServerThatNeverAnswersTheGoodbyeDoesNotHoldTheDialog)
{
    // The goodbye is given an hour: the dialog is let go by the click, not by the time.
    ASSERT_TRUE(startServer({"--silent-quit"}));
    RowsSource rows(kThree);
    bool cancelled = false;
    const QStringList log = send(rows, "Cuota", {}, {}, [&](TdlgMySendEmail &d) {
        d.TimeoutSeconds = 3600;
        auto *poll = new QTimer(&d);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, &d, [&, poll] {
            if (!server.output().contains("QUIT"))
                return;
            poll->stop();
            EXPECT_EQ(d.Button->text(), "Cancelar");
            cancelled = true;
            QTest::mouseClick(d.Button, Qt::LeftButton);
        });
        poll->start();
    });
    ASSERT_TRUE(cancelled) << log.join('\n').toStdString();
    // Every message had gone: only the goodbye was cut short.
    EXPECT_FALSE(log.contains("Cancelado por el usuario")) << log.join('\n').toStdString();
    // Every message went out before the goodbye, so there is no cancellation line and the count is
    // full.
    EXPECT_EQ(log.last(), "Se han enviado 3 emails de 3");
    EXPECT_EQ(receivedCount(), 3);
}

TEST_F(SendEmailTest, SubjectIsRequiredAndTheDialogStaysOpenWhileSending)
{
    RowsSource rows(kThree);
    TdlgMySendEmail d(nullptr, "127.0.0.1", {}, {}, "A", "a@example.org");
    // The dialog lives on the stack, so deleting itself on close must be turned off.
    d.setAttribute(Qt::WA_DeleteOnClose, false);
    // The button is enabled only while the subject is not empty.
    EXPECT_FALSE(d.Button->isEnabled());
    d.edtSubject->setText("x");
    EXPECT_TRUE(d.Button->isEnabled());
    d.edtSubject->clear();
    EXPECT_FALSE(d.Button->isEnabled());
    d.show();
    d.Sending = true;
    // close() is refused while Sending is true.
    EXPECT_FALSE(d.close());
    d.Sending = false;
    EXPECT_TRUE(d.close());
}

TEST_F(SendEmailTest, OnlyPlainPictureNamesBesideTheLetterAreLinked)
{
    // A copy of the picture outside the letter folder, for the cases that reach out of it.
    QFile(path("letter/carta1.png")).copy(path("secreto.png"));
    TdlgMySendEmail d(nullptr, "127.0.0.1", {}, {}, "A", "a@example.org");
    d.setAttribute(Qt::WA_DeleteOnClose, false);
    d.HtmlFileName = path("letter/carta.html");
    const QString folder = path("letter") + '/';
    struct Case {
        QString line, expected;
        QStringList files;
    } cases[] = {
        {"<img src=\"carta1.png\">", "<img src=\"cid:carta1.png\">", {folder + "carta1.png"}},
        {"<img src=\"carta1.png\"><img src=\"carta1.png\">",
         "<img src=\"cid:carta1.png\"><img src=\"carta1.png\">",
         {folder + "carta1.png"}},
        {"<img src=\"carta9.png\">", "<img src=\"carta9.png\">", {}},
        {"<img src=\"../secreto.png\">", "<img src=\"../secreto.png\">", {}},
        {"<img src=\"" + path("secreto.png") + "\">",
         "<img src=\"" + path("secreto.png") + "\">",
         {}},
        {"src=\"carta1.png\"", "src=\"carta1.png\"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QStringList lines{c.line}, related;
        d.LinkImages(lines, related);
        EXPECT_EQ(lines.first(), c.expected);
        EXPECT_EQ(related, c.files);
    }
    // A picture on two lines is attached twice.
    QStringList two{"<img src=\"carta1.png\">", "<p><img src=\"carta1.png\">"}, related;
    // related is not de-duplicated across lines: one entry per line that links the picture.
    d.LinkImages(two, related);
    EXPECT_EQ(related.size(), 2);
}

TEST_F(SendEmailTest, APrivateLetterFolderIsRemovedWithTheDialog)
{
    // The folder is created unreadable by group and others. With RemoveLetterFolder set, deleting
    // the dialog removes it along with the letter inside.
    const QString folder = TdlgMySendEmail::CreateLetterFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther), 0);
    QFile f(folder + "/carta.html");
    f.open(QIODevice::WriteOnly);
    f.close();
    auto *d = new TdlgMySendEmail(nullptr, "127.0.0.1", {}, {}, "A", "a@example.org");
    d->HtmlFileName = folder + "/carta.html";
    d->RemoveLetterFolder = true;
    delete d;
    EXPECT_FALSE(QDir(folder).exists());
}

} // namespace
