/*
 * Asks a version service over HTTP(S) for the newest program version and, when it is newer than
 * the running one, offers a link that opens the download address. The window's activation starts
 * CheckForUpdate(). That builds the request path from the program file name and version, then runs
 * a TCurlTransfer that spins a local event loop until it ends. A pointer to the transfer is kept
 * in m_transfer meanwhile, so done() can abort it. A two-line answer is validated and, only if
 * good, kept in m_answer, which DownloadUrl() reads. checked() is emitted after every check,
 * whatever its outcome.
 */
#include "Comunes/CheckVersionFrm.h"

#include "Comunes/Config.h"
#include "Comunes/CurlTransfer.h"
#include "Comunes/MyApp.h"
#include "Comunes/Utilidades.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <curl/curl.h>

namespace
{

const QString kUpdate = QStringLiteral("Haga clic aquí para actualizar su programa");

bool isDottedVersion(const QString &v)
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    return re.match(v).hasMatch();
}

} // namespace

TfrmCheckVersion::TfrmCheckVersion(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Conexión a Internet"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    // An empty or non-http(s) value makes CheckForUpdate report that no server is configured
    // instead of trying.
    ServerUrl = AppObject->cfgMain().ReadLocalStr(QStringLiteral("UpdateServer"));
    ProgramName = QFileInfo(QApplication::applicationFilePath()).fileName();
    RunningVersion = AppObject->ExeVersion();
    // Through the shell routine: only web addresses are opened, and the user is told when no
    // browser opens the download page.
    OpenUrl = [](const QUrl &url) { return ShellOpen(url.toString()); };

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    lblChecking = new QLabel(QStringLiteral("Comprobando si existe una actualización"), this);
    ProgressBar = new QProgressBar(this);
    // Within one check the bar steps once at the start and once when an answer arrives, and is
    // reset to 0 at the end.
    ProgressBar->setMaximum(3);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    lblVersion1 = new QLabel(RunningVersion, this);
    lblVersion2 = new QLabel(QStringLiteral("Espere..."), this);
    lblUpdate =
        new QLabel(QStringLiteral("<a href=\"#\" style=\"color:blue\">%1</a>").arg(kUpdate), this);
    lblUpdate->setCursor(Qt::PointingHandCursor);
    lblUpdate->hide();
    lblNo = new QLabel(QStringLiteral("No necesita actualizarse"), this);
    lblNo->hide();
    btnCancel = new QPushButton(QStringLiteral("Cerrar"), this);

    auto *top = new QHBoxLayout;
    auto *checking = new QVBoxLayout;
    checking->addWidget(lblChecking);
    checking->addWidget(ProgressBar);
    top->addWidget(icon);
    top->addLayout(checking, 1);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Versión del programa:"), this), 0, 0);
    grid->addWidget(lblVersion1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Última versión disponible:"), this), 1, 0);
    grid->addWidget(lblVersion2, 1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblUpdate);
    bottom->addWidget(lblNo);
    bottom->addStretch(1);
    bottom->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(bottom);

    // The href is "#", so the signal carries no address; the real one comes from DownloadUrl().
    connect(lblUpdate, &QLabel::linkActivated, this, &TfrmCheckVersion::lblUpdateClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
}

TfrmCheckVersion::~TfrmCheckVersion() = default;

void TfrmCheckVersion::done(int r)
{
    // Closing never waits for the server: the request running is dropped.
    if (m_transfer)
        m_transfer->Abort();
    QDialog::done(r);
}

bool TfrmCheckVersion::event(QEvent *e)
{
    // The base class handles the event first, so the window is shown and active before the check
    // starts.
    const bool r = QDialog::event(e);
    // m_checking keeps repeated activations from starting more checks. CheckForUpdate clears it at
    // the end, so a later activation checks again.
    if (e->type() == QEvent::WindowActivate && !m_checking) {
        m_checking = true; // an activation while the window paints does not start a second check
        // Lets the window paint its labels before the check takes over.
        QApplication::processEvents();
        CheckForUpdate();
    }
    return r;
}

QString TfrmCheckVersion::RequestPath(const QString &programName, const QString &version)
{
    const QStringList parts = version.split('.');
    const QString shortVersion = parts.size() >= 2 ? parts[0] + parts[1] : QString();
    QString name = programName;
    const qsizetype exe = name.indexOf(QStringLiteral(".exe"), 0, Qt::CaseInsensitive);
    if (exe >= 0)
        name.replace(exe, 4, shortVersion);
    else
        name += shortVersion;
    return QStringLiteral("/versiones/") + name + QStringLiteral(".txt");
}

int TfrmCheckVersion::CompareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split('.', Qt::SkipEmptyParts);
    const QStringList pb = b.split('.', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qlonglong x = i < pa.size() ? pa[i].toLongLong() : 0;
        const qlonglong y = i < pb.size() ? pb[i].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString TfrmCheckVersion::DownloadUrl() const
{
    // Empty until a check accepts an answer, because CheckForUpdate clears m_answer at its start
    // and on any failure.
    return m_answer.size() == 2 ? m_answer[1] : QString();
}

void TfrmCheckVersion::CheckForUpdate()
{
    // Perform runs a local event loop, so a click or activation can reach here again while a check
    // runs.
    if (m_transfer)
        return; // a check is running already
    m_checking = true;
    lblVersion1->setText(RunningVersion);
    lblVersion2->setToolTip(QString());
    lblChecking->show();
    lblUpdate->hide();
    lblNo->hide();
    ProgressBar->setValue(ProgressBar->value() + 1);
    m_answer.clear();
    bool ok = false;
    const QUrl base(ServerUrl);
    if (!ServerUrl.isEmpty() &&
        (base.scheme() == QLatin1String("http") || base.scheme() == QLatin1String("https"))) {
        QUrl url = base;
        // setPath replaces any path in the configured address; only its scheme, host and port are
        // kept.
        url.setPath(RequestPath(ProgramName, RunningVersion));
        TCurlTransfer http;
        http.SetUrl(url.toString(QUrl::FullyEncoded));
        http.SetTimeout(TimeoutSeconds);
        // With FAILONERROR, an HTTP status of 400 or more is a failure rather than a body to
        // parse. Redirects are followed, but only to http or https, and answers over 65536 bytes
        // are refused.
        curl_easy_setopt(http.Handle(), CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(http.Handle(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(http.Handle(), CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(http.Handle(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(http.Handle(), CURLOPT_MAXFILESIZE, 65536L);
        // The user agent is the application name, a slash and the running version.
        const QByteArray agent = (QApplication::applicationName() + '/' + RunningVersion).toUtf8();
        curl_easy_setopt(http.Handle(), CURLOPT_USERAGENT, agent.constData());
        // The header list must stay alive until Perform returns, so it is freed only afterwards.
        curl_slist *headers = curl_slist_append(nullptr, "Accept: text/html, */*");
        curl_easy_setopt(http.Handle(), CURLOPT_HTTPHEADER, headers);
        // Points at a stack object only while Perform runs. done() and Checking() rely on it being
        // null at every other time.
        m_transfer = &http;
        const bool got = http.Perform();
        m_transfer = nullptr;
        curl_slist_free_all(headers);
        if (!got)
            lblVersion2->setToolTip(http.ErrorWithDetail());
        if (got) {
            ProgressBar->setValue(ProgressBar->value() + 1);
            QString text = QString::fromUtf8(http.Body());
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
            if (text.endsWith('\n'))
                text.chop(1);
            m_answer = text.split('\n');
            // Rejected are any other line count, a first line that is not a dotted version, and a
            // second line that is not an absolute http(s) address with a host.
            if (m_answer.size() == 2) {
                const QString latest = m_answer[0].trimmed();
                const QUrl download(m_answer[1].trimmed(), QUrl::StrictMode);
                const QString scheme = download.scheme().toLower();
                if (isDottedVersion(latest) && download.isValid() && !download.host().isEmpty() &&
                    (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
                    // The trimmed values are kept, so DownloadUrl() returns the address without
                    // surrounding spaces.
                    m_answer = QStringList{latest, m_answer[1].trimmed()};
                    lblVersion2->setText(latest);
                    // The link shows only when the running version is strictly older. An equal or
                    // newer running version shows the "no need" label instead.
                    if (CompareVersions(RunningVersion, latest) < 0) {
                        lblUpdate->setText(
                            QStringLiteral("<a href=\"#\" style=\"color:blue\">%1</a>")
                                .arg(kUpdate));
                        lblUpdate->show();
                    } else {
                        lblNo->show();
                    }
                    ok = true;
                }
            }
        }
    }
    if (!ok) {
        // Any failure leaves m_answer empty, so DownloadUrl() is empty and a click opens nothing.
        m_answer.clear();
        // Without a server to ask there is nothing that failed: the user is told why.
        const bool configured = !ServerUrl.isEmpty() && (base.scheme() == QLatin1String("http") ||
                                                         base.scheme() == QLatin1String("https"));
        lblVersion2->setText(configured ? QStringLiteral("ERROR")
                                        : QStringLiteral("no hay un servidor de actualizaciones "
                                                         "configurado"));
    }
    lblChecking->hide();
    ProgressBar->setValue(0);
    // Cleared so a later activation of the window can run another check.
    m_checking = false;
    emit checked();
}

void TfrmCheckVersion::lblUpdateClick()
{
    // The new text holds no link, so the label cannot be activated again.
    lblUpdate->setText(QStringLiteral("Cierre el programa antes de hacer la instalación"));
    if (!DownloadUrl().isEmpty())
        OpenUrl(QUrl(DownloadUrl()));
}
