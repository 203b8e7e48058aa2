#pragma once
// A small owner of one libcurl easy handle: the connection it opens stays cached in the handle
// between transfers until CloseConnections() or the object's end. Used for the update check
// (HTTP), the crash report (FTP) and the bulk e-mail (SMTP). No widget code.
//
// A transfer never blocks the window. libcurl waits for some answers inside its own calls, even
// through its multi interface (the answer to the end of an SMTP message, for one), so Perform()
// runs the transfer on a worker thread of its own and waits in a local event loop, as a modal
// dialog does: the window keeps painting and taking clicks. Abort() ends the transfer at once:
// it raises a flag that libcurl's progress callback reads and shuts the transfer's sockets down,
// which wakes libcurl from any wait. Only the worker touches the handle while it runs; the
// callbacks touch nothing but the transfer's own buffers.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>

typedef void CURL;
struct curl_slist;
class QEventLoop;

class TCurlTransfer
{
public:
    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer &) = delete;
    TCurlTransfer &operator=(const TCurlTransfer &) = delete;

    CURL *Handle() const { return m_curl; }
    // Drops the cached connections: the next transfer connects afresh. The options stay.
    void CloseConnections();
    // Says goodbye to the server (an SMTP or FTP QUIT) and closes the connections while the
    // window goes on; Abort() cuts it short. The transfer cannot be used afterwards.
    void Disconnect();

    // Options common to the three uses.
    void SetUrl(const QString &url);
    void SetLogin(const QString &user, const QString &password);
    void SetTimeout(int seconds); // whole transfer; 0 for none
    void SetConnectTimeout(int seconds);
    // A transfer that moves no byte for this many seconds (waiting for an answer included) ends
    // as timed out; 0 for no limit.
    void SetStallTimeout(int seconds);
    void SetTryTls(const QString &caFile = QString()); // TLS when the server offers it
    // TLS or nothing: a server that does not offer it gets no login and the transfer fails with
    // a Spanish message (used whenever a password is sent).
    void SetRequireTls(const QString &caFile = QString());
    // The data to upload (SMTP message, FTP file); an empty array turns uploading off.
    void SetUpload(const QByteArray &data);

    // Runs the transfer while the window goes on. The answer body is in Body(); on failure
    // Error() says why in Spanish and Detail() holds libcurl's own text.
    bool Perform();
    // Ends the running transfer at once (its connection is dropped); Perform() returns false
    // with Aborted() true. Nothing happens when no transfer runs.
    void Abort();
    bool Running() const { return m_running; }
    bool Aborted() const { return m_aborted; }
    bool TimedOut() const;

    const QByteArray &Body() const { return m_body; }
    // The protocol lines the server answered during the last transfer (an SMTP greeting and its
    // answer to EHLO included), at most the first 64 KB.
    const QByteArray &ServerLines() const { return m_serverLines; }
    QString Error() const { return m_error; }
    QString Detail() const { return m_detail; }
    // The Spanish reason followed by libcurl's text in brackets, for a log line.
    QString ErrorWithDetail() const;
    int Code() const { return m_code; } // the CURLcode of the last transfer
    long ResponseCode() const;          // last protocol answer (HTTP status, SMTP code)

    // The Spanish reason of a libcurl result; responseCode is the server's last answer.
    static QString SpanishError(int code, long responseCode);
    static QString Version(); // "7.88.1"

private:
    friend struct CurlSockets; // libcurl's callbacks that open and close sockets
    static size_t writeBody(char *ptr, size_t size, size_t n, void *self);
    static size_t readUpload(char *ptr, size_t size, size_t n, void *self);
    static int progress(void *self, long long, long long, long long, long long);
    static int debugLine(CURL *, int type, char *data, size_t size, void *self);
    void shutdownSockets();
    // Runs work on a worker thread while the caller's thread goes on in a local event loop.
    void runInWorker(const std::function<void()> &work);

    CURL *m_curl = nullptr;
    QByteArray m_body;
    QByteArray m_serverLines;
    QByteArray m_upload;
    qsizetype m_uploadPos = 0;
    QString m_error;
    QString m_detail;
    int m_code = 0;
    char m_errorBuffer[256] = {};

    bool m_running = false;
    bool m_aborted = false;
    bool m_fresh = false; // the next transfer opens a new connection
    std::atomic<bool> m_abort{false};
    std::mutex m_socketsLock;
    std::set<long long> m_sockets; // the handle's open sockets
};
