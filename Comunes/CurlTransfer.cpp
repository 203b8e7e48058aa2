/*
 * Wraps one libcurl easy handle so a transfer runs on a worker thread while the calling thread
 * spins a local Qt event loop. Every socket libcurl opens is recorded through CurlSockets. That
 * lets Abort(), the destructor and a loop ended from outside shut those sockets down from the
 * calling thread, while progress() turns m_abort into a stopped transfer. Perform() clears the
 * per-transfer buffers, runs curl_easy_perform, then maps the result to m_code, a Spanish message
 * and a detail text. Body, incoming header lines and upload data pass through static callbacks
 * that get the object as their user pointer. m_running refuses a second transfer, or Disconnect(),
 * while one runs.
 */
#include "Comunes/CurlTransfer.h"

#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>
#include <curl/curl.h>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace
{
void globalInit()
{
    static std::once_flag once;
    // curl_global_init must run once per process before handles are used, and call_once keeps it
    // to once even across threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void closeSocket(curl_socket_t s)
{
#ifdef Q_OS_WIN
    closesocket(s);
#else
    ::close(s);
#endif
}
} // namespace

// libcurl opens and closes the handle's sockets through these, on the worker thread: the set of
// open sockets lets Abort() shut them down from the window's thread.
struct CurlSockets {
    static curl_socket_t open(void *self, curlsocktype, struct curl_sockaddr *a)
    {
        auto *t = static_cast<TCurlTransfer *>(self);
        // The socket is created here, not by libcurl, so its descriptor can be recorded. The set
        // is locked because the calling thread reads it in shutdownSockets.
        const curl_socket_t s = ::socket(a->family, a->socktype, a->protocol);
        if (s != CURL_SOCKET_BAD) {
            const std::lock_guard<std::mutex> lock(t->m_socketsLock);
            t->m_sockets.insert((long long)s);
            if (t->m_abort) // asked to stop before the socket existed
                ::shutdown(s, 2);
        }
        return s;
    }
    static int close(void *self, curl_socket_t s)
    {
        auto *t = static_cast<TCurlTransfer *>(self);
        const std::lock_guard<std::mutex> lock(t->m_socketsLock);
        // Removed from the set before closing and under the same lock, so shutdownSockets never
        // touches a descriptor that is already closed.
        t->m_sockets.erase((long long)s);
        closeSocket(s);
        return 0;
    }
};

TCurlTransfer::TCurlTransfer()
{
    globalInit();
    m_curl = curl_easy_init();
    // Transfers run on a worker thread, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // The buffer is a member array that libcurl fills for the handle's whole life; Perform empties
    // it before each transfer.
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &TCurlTransfer::writeBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &TCurlTransfer::readUpload);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    // Progress callbacks are off by default; turning them on is what lets progress() stop a
    // transfer.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &CurlSockets::open);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETFUNCTION, &CurlSockets::close);
    curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETDATA, this);
    // A default connect timeout of 15 seconds, changed by SetConnectTimeout.
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // The server's own lines are kept (what an SMTP server offers is read from them), and
    // nothing is printed.
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &TCurlTransfer::debugLine);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    // The debug callback is only called with VERBOSE on.
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
}

TCurlTransfer::~TCurlTransfer()
{
    if (!m_curl)
        return;
    // Without Disconnect() nobody waits for the server's goodbye: the connections are cut.
    shutdownSockets();
    curl_easy_cleanup(m_curl);
}

void TCurlTransfer::runInWorker(const std::function<void()> &work)
{
    // work, loop and finished are captured by reference; they stay valid because join() runs
    // before this function returns.
    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::thread worker([&work, &loop, &finished] {
        work();
        finished = true;
        // Queued, so quit runs in the calling thread. If the worker ends before exec() starts, the
        // queued call is still delivered once the loop runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // A loop ended from outside (the program is closing) does not wait for the server.
    if (!finished) {
        m_abort = true;
        shutdownSockets();
    }
    // Waits in every case; sockets already shut down make libcurl return soon.
    worker.join();
}

void TCurlTransfer::Disconnect()
{
    // Does nothing while a transfer runs or after an earlier Disconnect.
    if (m_running || !m_curl)
        return;
    // A transfer that failed may have left a connection to a server that no longer answers: it
    // is not asked to say goodbye.
    if (m_code != CURLE_OK)
        shutdownSockets();
    m_abort = false;
    m_running = true;
    CURL *curl = m_curl;
    // The cleanup, with any closing exchange with the server, runs on the worker, so the window
    // keeps processing events meanwhile.
    runInWorker([curl] { curl_easy_cleanup(curl); });
    m_running = false;
    // With no handle, Perform fails with CURLE_FAILED_INIT and the destructor skips cleanup.
    m_curl = nullptr;
}

void TCurlTransfer::shutdownSockets()
{
    const std::lock_guard<std::mutex> lock(m_socketsLock);
    for (long long s : m_sockets)
        ::shutdown(curl_socket_t(s), 2); // both directions: any wait on it ends at once
}

void TCurlTransfer::CloseConnections()
{
    if (m_running)
        return;
    shutdownSockets();
    // The next Perform then opens a new connection instead of reusing one just shut down.
    m_fresh = true;
}

void TCurlTransfer::SetUrl(const QString &url)
{
    // libcurl copies string options, so the temporary UTF-8 buffer may go after the call.
    curl_easy_setopt(m_curl, CURLOPT_URL, url.toUtf8().constData());
}

void TCurlTransfer::SetLogin(const QString &user, const QString &password)
{
    if (user.isEmpty()) {
        // Null clears credentials set earlier on the same handle.
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, nullptr);
        return;
    }
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, user.toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, password.toUtf8().constData());
}

void TCurlTransfer::SetTimeout(int seconds)
{
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, long(seconds));
}

void TCurlTransfer::SetConnectTimeout(int seconds)
{
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, long(seconds));
}

void TCurlTransfer::SetStallTimeout(int seconds)
{
    // With a positive value, a transfer slower than 1 byte per second for that many seconds fails;
    // 0 turns the check off.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, seconds > 0 ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, long(seconds));
}

void TCurlTransfer::SetTryTls(const QString &caFile)
{
    // TRY uses TLS when the server offers it and goes on unencrypted otherwise. A non-empty caFile
    // replaces the default CA bundle.
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!caFile.isEmpty())
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
}

void TCurlTransfer::SetRequireTls(const QString &caFile)
{
    SetTryTls(caFile);
    // Set after SetTryTls, so ALL wins, and a server without TLS fails with CURLE_USE_SSL_FAILED.
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
}

void TCurlTransfer::SetUpload(const QByteArray &data)
{
    m_upload = data;
    m_uploadPos = 0;
    // Empty data turns upload off; the size tells libcurl the length in advance.
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, data.isEmpty() ? 0L : 1L);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
}

bool TCurlTransfer::Perform()
{
    if (m_running) { // one transfer at a time on a handle
        m_code = CURLE_AGAIN;
        m_error = SpanishError(m_code, 0);
        m_detail.clear();
        return false;
    }
    m_body.clear();
    m_serverLines.clear();
    m_uploadPos = 0;
    m_errorBuffer[0] = 0;
    m_aborted = false;
    m_abort = false;
    m_running = true;
    // Set on every call from m_fresh, which is then cleared, so one CloseConnections affects only
    // the next transfer.
    if (m_curl)
        curl_easy_setopt(m_curl, CURLOPT_FRESH_CONNECT, m_fresh ? 1L : 0L);
    m_fresh = false;

    CURLcode rc = CURLE_OK;
    if (!m_curl) { // disconnected for good
        rc = CURLE_FAILED_INIT;
    } else {
        CURL *curl = m_curl;
        // rc is written on the worker and read here only after runInWorker has joined it.
        runInWorker([curl, &rc] { rc = curl_easy_perform(curl); });
    }
    m_running = false;

    // A transfer that ended well just as it was stopped counts as done.
    m_aborted = m_abort && rc != CURLE_OK;
    // Example: Abort during a download makes rc CURLE_RECV_ERROR. m_aborted is then true and
    // m_code becomes CURLE_ABORTED_BY_CALLBACK, shown as "Cancelado por el usuario".
    m_code = m_aborted ? CURLE_ABORTED_BY_CALLBACK : rc;
    if (m_code == CURLE_OK) {
        m_error.clear();
        m_detail.clear();
        return true;
    }
    if (m_aborted)
        shutdownSockets(); // the connection of a stopped transfer is not used again
    // The response code is read after the transfer, so an HTTP failure such as 404 under
    // FAILONERROR shows "... (404)".
    m_error = SpanishError(m_code, ResponseCode());
    if (m_aborted || m_code == CURLE_USE_SSL_FAILED)
        m_detail.clear(); // our own reason says it all
    else
        m_detail =
            QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(rc)).trimmed();
    return false;
}

int TCurlTransfer::debugLine(CURL *, int type, char *data, size_t size, void *self)
{
    auto *t = static_cast<TCurlTransfer *>(self);
    constexpr qsizetype kMost = 64 * 1024;
    // Only incoming header lines are kept, and collecting stops once 64 KiB are held; one last
    // chunk can bring the total to just under 128 KiB.
    if (type == CURLINFO_HEADER_IN && t->m_serverLines.size() < kMost)
        t->m_serverLines.append(data, qsizetype(std::min<size_t>(size, kMost)));
    return 0;
}

void TCurlTransfer::Abort()
{
    // Outside a transfer it does nothing, and Perform resets m_abort anyway.
    if (!m_running)
        return;
    m_abort = true;
    shutdownSockets();
}

bool TCurlTransfer::TimedOut() const
{
    return m_code == CURLE_OPERATION_TIMEDOUT;
}

QString TCurlTransfer::ErrorWithDetail() const
{
    // For example, "No se encuentra el servidor (...)" with libcurl's detail in brackets, or the
    // message alone when there is no detail.
    return m_detail.isEmpty() ? m_error : m_error + QStringLiteral(" (") + m_detail + ')';
}

QString TCurlTransfer::SpanishError(int code, long responseCode)
{
    switch (code) {
    case CURLE_OK:
        return {};
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Cancelado por el usuario");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("La dirección del servidor no es válida");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("No se encuentra el servidor");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("El servidor no acepta la conexión");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("El servidor ha dejado de responder");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("El servidor no acepta el usuario o la contraseña");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("El servidor no ofrece una conexión cifrada (TLS) y la contraseña "
                              "no se envía sin cifrar");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("No se ha podido establecer una conexión cifrada con el servidor");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return QStringLiteral("El certificado del servidor no es válido");
    case CURLE_HTTP_RETURNED_ERROR:
        return QStringLiteral("El servidor ha respondido con un error (%1)").arg(responseCode);
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("El servidor no permite el acceso");
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("El servidor no ha aceptado el envío");
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("La respuesta del servidor es demasiado grande");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return QStringLiteral("El servidor ha dado una respuesta inesperada");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("El servidor ha cerrado la conexión sin responder");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // On a send or receive error, a response of 400 or more means the server refused;
        // otherwise the connection was cut.
        if (responseCode >= 400)
            return QStringLiteral("El servidor ha rechazado el envío (respuesta %1)")
                .arg(responseCode);
        return QStringLiteral("Se ha cortado la conexión con el servidor");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("No hay memoria suficiente");
    case CURLE_AGAIN:
        return QStringLiteral("Ya hay un envío en curso");
    default:
        break;
    }
    // Codes not listed fall back to the HTTP status, when there is one.
    if (responseCode >= 400)
        return QStringLiteral("El servidor ha rechazado la operación (respuesta %1)")
            .arg(responseCode);
    return QStringLiteral("Error de comunicación con el servidor");
}

long TCurlTransfer::ResponseCode() const
{
    long code = 0;
    // After Disconnect there is no handle, and the result is 0.
    if (m_curl)
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

QString TCurlTransfer::Version()
{
    // The version of the libcurl loaded at run time.
    return QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version);
}

size_t TCurlTransfer::writeBody(char *ptr, size_t size, size_t n, void *self)
{
    static_cast<TCurlTransfer *>(self)->m_body.append(ptr, qsizetype(size * n));
    // Returning the full count tells libcurl every byte was taken; any other count ends the
    // transfer with an error.
    return size * n;
}

size_t TCurlTransfer::readUpload(char *ptr, size_t size, size_t n, void *self)
{
    auto *t = static_cast<TCurlTransfer *>(self);
    // Returns 0 once all the data is sent, which libcurl reads as the end of the upload.
    const qsizetype left = t->m_upload.size() - t->m_uploadPos;
    const qsizetype count = std::min<qsizetype>(left, qsizetype(size * n));
    memcpy(ptr, t->m_upload.constData() + t->m_uploadPos, size_t(count));
    t->m_uploadPos += count;
    return size_t(count);
}

int TCurlTransfer::progress(void *self, long long, long long, long long, long long)
{
    // On the worker thread: a non-zero answer ends the transfer.
    return static_cast<TCurlTransfer *>(self)->m_abort ? 1 : 0;
}
