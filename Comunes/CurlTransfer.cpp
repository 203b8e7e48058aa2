#include "Comunes/CurlTransfer.h"

#include <curl/curl.h>
#include <mutex>

namespace
{
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

TCurlTransfer::TCurlTransfer()
{
    globalInit();
    Reset();
}

TCurlTransfer::~TCurlTransfer()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

void TCurlTransfer::Reset()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
    m_curl = curl_easy_init();
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &TCurlTransfer::writeBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &TCurlTransfer::readUpload);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 15L);
}

void TCurlTransfer::SetUrl(const QString &url)
{
    curl_easy_setopt(m_curl, CURLOPT_URL, url.toUtf8().constData());
}

void TCurlTransfer::SetLogin(const QString &user, const QString &password)
{
    if (user.isEmpty()) {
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

void TCurlTransfer::SetTryTls(const QString &caFile)
{
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!caFile.isEmpty())
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
}

void TCurlTransfer::SetRequireTls(const QString &caFile)
{
    SetTryTls(caFile);
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
}

void TCurlTransfer::SetUpload(const QByteArray &data)
{
    m_upload = data;
    m_uploadPos = 0;
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, data.isEmpty() ? 0L : 1L);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
}

bool TCurlTransfer::Perform()
{
    m_body.clear();
    m_uploadPos = 0;
    m_errorBuffer[0] = 0;
    const CURLcode rc = curl_easy_perform(m_curl);
    m_code = rc;
    if (rc == CURLE_OK) {
        m_error.clear();
        return true;
    }
    if (rc == CURLE_USE_SSL_FAILED)
        m_error = QStringLiteral("El servidor no ofrece una conexión cifrada (TLS) y la contraseña "
                                 "no se envía sin cifrar");
    else
        m_error = QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(rc));
    return false;
}

long TCurlTransfer::ResponseCode() const
{
    long code = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

QString TCurlTransfer::Version()
{
    return QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version);
}

size_t TCurlTransfer::writeBody(char *ptr, size_t size, size_t n, void *self)
{
    static_cast<TCurlTransfer *>(self)->m_body.append(ptr, qsizetype(size * n));
    return size * n;
}

size_t TCurlTransfer::readUpload(char *ptr, size_t size, size_t n, void *self)
{
    auto *t = static_cast<TCurlTransfer *>(self);
    const qsizetype left = t->m_upload.size() - t->m_uploadPos;
    const qsizetype count = std::min<qsizetype>(left, qsizetype(size * n));
    memcpy(ptr, t->m_upload.constData() + t->m_uploadPos, size_t(count));
    t->m_uploadPos += count;
    return size_t(count);
}

int TCurlTransfer::progress(void *self, long long, long long, long long, long long)
{
    auto *t = static_cast<TCurlTransfer *>(self);
    if (t->m_progress)
        t->m_progress();
    return 0;
}
