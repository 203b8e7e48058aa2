// The update check against python3 -m http.server on 127.0.0.1.
#include "Comunes/CheckVersionFrm.h"
#include "TempDir.h"
#include "TestServer.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace
{

// Each run serves a temporary directory with a versiones folder through a local python3
// http.server. Tests write the answer file there, and the window fetches it over HTTP.
class CheckVersionTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        QDir().mkpath(path("versiones"));
        // Port 0 lets the system choose a free port. The pattern reads the chosen port from the
        // server's output into server.port.
        ASSERT_TRUE(server.start(
            {"-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", tmp.path()},
            "port (\\d+)"));
    }
    void answer(const QByteArray &text, const QString &running = "1.1.3.0")
    {
        QFile f(path(TfrmCheckVersion::RequestPath("Kovaria.exe", running).mid(1)));
        // Truncate keeps a shorter new answer from leaving the tail of an older, longer one in the
        // file.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }
    // The window's state after one check: "link", "no" or "none".
    QString check(TfrmCheckVersion &frm, const QString &running)
    {
        // CheckForUpdate has finished by the time it returns. The window must then be back at
        // rest: Cerrar enabled, the progress at 0 and the "checking" label hidden. The state is
        // read from whichever result label is showing, the update link first.
        frm.ServerUrl = QString("http://127.0.0.1:%1").arg(server.port);
        frm.ProgramName = "Kovaria.exe";
        frm.RunningVersion = running;
        frm.CheckForUpdate();
        EXPECT_TRUE(frm.btnCancel->isEnabled());
        EXPECT_EQ(frm.ProgressBar->value(), 0);
        EXPECT_TRUE(frm.lblChecking->isHidden());
        return !frm.lblUpdate->isHidden() ? "link" : !frm.lblNo->isHidden() ? "no" : "none";
    }
    TestServer server;
};

TEST_F(CheckVersionTest, ComparesTheAnsweredVersionWithTheRunningOne)
{
    struct Case {
        QString running;
        QByteArray body;
        QString state, shown;
    } cases[] = {
        {"1.1.3.0", "1.1.4.0\r\nhttp://example.org/setup.exe\r\n", "link", "1.1.4.0"},
        {"1.1.3.0", "1.1.3.0\nhttps://example.org/setup.exe", "no", "1.1.3.0"},
        {"1.1.3.0", "1.1.2.9\nhttps://example.org/setup.exe\n", "no", "1.1.2.9"},
        {"1.9.9.9", "1.10.0.0\nhttps://example.org/setup.exe\n", "link", "1.10.0.0"},
        {"1.1.3.125", "1.1.4.0\nhttps://example.org/setup.exe\n", "link", "1.1.4.0"},
        {"1.1.4.0", "1.1.3.125\nhttps://example.org/setup.exe\n", "no", "1.1.3.125"},
        {"", "1.0.0.0\nhttps://example.org/setup.exe\n", "link", "1.0.0.0"},
        // Malformed answers.
        {"1.1.3.0", "1.1.4.0\n", "none", "ERROR"},
        {"1.1.3.0", "1.1.4.0\nhttps://example.org/setup.exe\nmore\n", "none", "ERROR"},
        {"1.1.3.0", "<html>nueva</html>\nhttps://example.org/setup.exe\n", "none", "ERROR"},
        {"1.1.3.0", "1.1.4.0\nfile:///etc/passwd\n", "none", "ERROR"},
        {"1.1.3.0", "1.1.4.0\njavascript:alert(1)\n", "none", "ERROR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // The answer is written under the path for this case's running version, so the window
        // finds it.
        answer(c.body, c.running);
        TfrmCheckVersion frm;
        EXPECT_EQ(check(frm, c.running), c.state);
        EXPECT_EQ(frm.lblVersion2->text(), c.shown);
        // The running version is always shown beside the answered one, even when the answer is
        // malformed.
        EXPECT_EQ(frm.lblVersion1->text(), c.running);
    }
}

TEST_F(CheckVersionTest, FailuresShowErrorAndAMissingServerIsNamed)
{
    // No answer file (404), a refused connection and no service configured.
    TfrmCheckVersion missing;
    // No answer file is written in this test, so the server replies 404, and that shows as ERROR.
    EXPECT_EQ(check(missing, "1.1.3.0"), "none");
    EXPECT_EQ(missing.lblVersion2->text(), "ERROR");

    TfrmCheckVersion refused;
    // Nothing listens on closedPort, so the connection is refused, which also shows ERROR.
    refused.ServerUrl = QString("http://127.0.0.1:%1").arg(closedPort());
    refused.CheckForUpdate();
    EXPECT_EQ(refused.lblVersion2->text(), "ERROR");

    TfrmCheckVersion none;
    // With no server URL there is nothing to fetch. The version label explains why instead of
    // showing ERROR.
    none.ServerUrl.clear();
    none.CheckForUpdate();
    EXPECT_EQ(none.lblVersion2->text(), "no hay un servidor de actualizaciones configurado");
    EXPECT_TRUE(none.lblUpdate->isHidden());
}

TEST_F(CheckVersionTest, TheLinkOpensTheDownloadAddress)
{
    answer("1.1.4.0\nhttps://example.org/kovaria-setup.exe\n");
    TfrmCheckVersion frm;
    std::vector<QUrl> opened;
    // OpenUrl is replaced so the link is recorded instead of opening a browser. Returning true
    // reports the opening as done.
    frm.OpenUrl = [&](const QUrl &u) {
        opened.push_back(u);
        return true;
    };
    ASSERT_EQ(check(frm, "1.1.3.0"), "link");
    // Emitting linkActivated acts like a click on the link. The label then changes to the warning
    // about closing the program before installing.
    emit frm.lblUpdate->linkActivated("#");
    EXPECT_EQ(frm.lblUpdate->text(), "Cierre el programa antes de hacer la instalación");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://example.org/kovaria-setup.exe"));
    // The server's log shows that the request went to the short-version path and got a 200 answer.
    EXPECT_TRUE(server.waitForOutput("\"GET /versiones/Kovaria11.txt HTTP/1.1\" 200"))
        << server.output().toStdString();
}

TEST_F(CheckVersionTest, ComingBackToTheWindowChecksAgain)
{
    answer("1.1.3.0\nhttps://example.org/setup.exe\n");
    TfrmCheckVersion frm;
    ASSERT_EQ(check(frm, "1.1.3.0"), "no");
    answer("1.1.4.0\nhttps://example.org/setup.exe\n");
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&frm, &activate);
    EXPECT_FALSE(frm.lblUpdate->isHidden());
    EXPECT_TRUE(frm.lblNo->isHidden());
    EXPECT_EQ(frm.lblVersion2->text(), "1.1.4.0");
}

TEST_F(CheckVersionTest, ASilentServerLeavesTheWindowAliveAndCerrarEndsTheCheck)
{
    // A server that takes the connection and never answers: the window goes on (its timers
    // run), "Cerrar" is enabled and closes it. The server is given an hour: the check ends by
    // the click, never by its time running out.
    QTcpServer silent;
    // The listener accepts connections at the socket level but never writes a byte back, so the
    // check waits on a silent server.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TfrmCheckVersion frm;
    frm.ServerUrl = QString("http://127.0.0.1:%1").arg(silent.serverPort());
    frm.ProgramName = "Kovaria.exe";
    frm.RunningVersion = "1.1.3.0";
    // With an hour's time-out, only the click on Cerrar can end the check.
    frm.TimeoutSeconds = 3600;
    int ticks = 0;
    bool wasChecking = false, couldClose = false;
    QTimer ticker;
    // A few of the program's own timer turns while the server keeps silent, then "Cerrar".
    QObject::connect(&ticker, &QTimer::timeout, &frm, [&] {
        // Ticks are counted only while a check is running. On the third tick the state is recorded
        // and Cerrar is clicked from inside the program's own event loop.
        if (!frm.Checking() || ++ticks < 3)
            return;
        ticker.stop();
        wasChecking = frm.Checking();
        couldClose = frm.btnCancel->isEnabled();
        QTest::mouseClick(frm.btnCancel, Qt::LeftButton);
    });
    ticker.start(50);
    // The check is started from the dialog's event loop, once exec is running. Otherwise it would
    // run before the dialog is shown.
    QTimer::singleShot(0, &frm, [&] { frm.CheckForUpdate(); });
    // exec returns when the click on Cerrar closes the dialog.
    frm.exec();
    EXPECT_TRUE(wasChecking);
    EXPECT_TRUE(couldClose);
    EXPECT_GE(ticks, 3); // the program's own timers ran while the server kept silent
    EXPECT_FALSE(frm.isVisible());
    EXPECT_FALSE(frm.Checking());

    // Left alone, the check gives up after its time-out and says so.
    TfrmCheckVersion waited;
    // The same silent server, now with a one-second limit. The check gives up by itself, and the
    // tooltip carries the reason.
    waited.ServerUrl = frm.ServerUrl;
    waited.TimeoutSeconds = 1;
    waited.CheckForUpdate();
    EXPECT_EQ(waited.lblVersion2->text(), "ERROR");
    EXPECT_TRUE(waited.lblVersion2->toolTip().startsWith("El servidor ha dejado de responder ("))
        << waited.lblVersion2->toolTip().toStdString();
}

TEST(CheckVersionRequest, PathIsBuiltFromTheProgramNameAndShortVersion)
{
    EXPECT_EQ(TfrmCheckVersion::RequestPath("Example.exe", "11.0.2.15"),
              "/versiones/Example110.txt");
    EXPECT_EQ(TfrmCheckVersion::RequestPath("Kovaria.EXE", "1.1.2.0"), "/versiones/Kovaria11.txt");
    EXPECT_EQ(TfrmCheckVersion::RequestPath("kovaria", "1.1.2.0"), "/versiones/kovaria11.txt");
}

} // namespace
