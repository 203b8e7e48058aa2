#pragma once
// A server process of the tests on 127.0.0.1: started with python3, its port read from what it
// prints, stopped when the object goes away.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline QString servicesTestDir()
{
    return QStringLiteral(KV_SERVICES_TEST_DIR);
}

inline QString python3()
{
    // The system interpreter has the Debian server modules.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

class TestServer
{
public:
    ~TestServer() { stop(); }

    // Runs python3 -u with args and waits for the first port number matching portPattern.
    bool start(const QStringList &args, const QString &portPattern = QStringLiteral("PORT (\\d+)"))
    {
        // A restarted server prints a port of its own: nothing of the last run may match.
        m_output.clear();
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.start(python3(), QStringList{QStringLiteral("-u")} + args);
        if (!m_proc.waitForStarted(30000))
            return false;
        const QRegularExpression re(portPattern);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            m_proc.waitForReadyRead(200);
            m_output += QString::fromUtf8(m_proc.readAll());
            const auto m = re.match(m_output);
            if (m.hasMatch()) {
                port = m.captured(1).toInt();
                return true;
            }
            if (m_proc.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }
    void stop()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }
    // Waits up to ms for text to appear in what the server printed.
    bool waitForOutput(const QString &text, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!output().contains(text) && t.elapsed() < ms)
            m_proc.waitForReadyRead(100);
        return output().contains(text);
    }
    QString output()
    {
        m_output += QString::fromUtf8(m_proc.readAll());
        return m_output;
    }

    int port = 0;

private:
    QProcess m_proc;
    QString m_output;
};

// The structure of a MIME message file, as Python's e-mail parser reads it.
inline QJsonObject mimeTree(const QString &file)
{
    QProcess p;
    p.start(python3(), {servicesTestDir() + QStringLiteral("/mimetree.py"), file});
    p.waitForFinished(10000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A self-signed certificate for 127.0.0.1 and its key, for the servers' TLS.
inline bool makeCertificate(const QString &cert, const QString &key)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                   "-out", cert});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0 && QFile::exists(cert);
}

// A port on 127.0.0.1 that nothing listens on.
inline int closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    return port;
}
