#pragma once
// A small owner of one libcurl easy handle: the connection it opens stays cached in the handle
// between transfers until the object is reset or destroyed. Used for the update check (HTTP),
// the crash report (FTP) and the bulk e-mail (SMTP). No widget code.

#include <QByteArray>
#include <QString>
#include <functional>

typedef void CURL;
struct curl_slist;

class TCurlTransfer
{
public:
    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer &) = delete;
    TCurlTransfer &operator=(const TCurlTransfer &) = delete;

    CURL *Handle() const { return m_curl; }
    // Closes the cached connections and starts again with a new handle.
    void Reset();

    // Options common to the three uses.
    void SetUrl(const QString &url);
    void SetLogin(const QString &user, const QString &password);
    void SetTimeout(int seconds); // whole transfer; 0 for none
    void SetConnectTimeout(int seconds);
    void SetTryTls(const QString &caFile = QString()); // TLS when the server offers it
    // TLS or nothing: a server that does not offer it gets no login and the transfer fails with
    // a Spanish message (used whenever a password is sent).
    void SetRequireTls(const QString &caFile = QString());
    // The data to upload (SMTP message, FTP file); an empty array turns uploading off.
    void SetUpload(const QByteArray &data);
    // Called between blocks of the transfer (libcurl's progress callback).
    void SetProgress(std::function<void()> fn) { m_progress = std::move(fn); }

    // Runs the transfer. The answer body is in Body(); on failure Error() is a readable text.
    bool Perform();
    const QByteArray &Body() const { return m_body; }
    QString Error() const { return m_error; }
    int Code() const { return m_code; } // the CURLcode of the last transfer
    long ResponseCode() const;          // last protocol answer (HTTP status, SMTP code)

    static QString Version(); // "7.88.1"

private:
    static size_t writeBody(char *ptr, size_t size, size_t n, void *self);
    static size_t readUpload(char *ptr, size_t size, size_t n, void *self);
    static int progress(void *self, long long, long long, long long, long long);

    CURL *m_curl = nullptr;
    QByteArray m_body;
    QByteArray m_upload;
    qsizetype m_uploadPos = 0;
    QString m_error;
    int m_code = 0;
    std::function<void()> m_progress;
    char m_errorBuffer[256] = {};
};
