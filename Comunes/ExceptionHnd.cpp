/*
 * Catches exceptions that escape Qt's event delivery or reach std::terminate, shows them in the
 * crash dialog, and can upload a report over FTP. TMyApplication::notify wraps every event
 * delivery in Guard. Guard ignores silent aborts, describes other exceptions with
 * DescribeException and passes them to the handler in s_current, which is set by the most recently
 * constructed TExceptionHnd. HandleException detaches that handler while the dialog runs, builds
 * the report with BuildReport (error, user's notes, AditionalText, system details, process names)
 * and, on ResultYes, sends it with UploadReport. UploadReport drives the dialog's progress page
 * and cancel. The name and e-mail that were sent prefill the next dialog.
 */
#include "Comunes/ExceptionHnd.h"

#include "Comunes/Config.h"
#include "Comunes/CurlTransfer.h"
#include "Comunes/ExcReportFrm.h"
#include "Comunes/Misc.h"
#include "Comunes/MyApp.h"
#include "platform/data/DataError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QUrl>
#include <curl/curl.h>
#include <cxxabi.h>
#include <sqlcipher/sqlite3.h>
#include <typeinfo>

// The handler that receives errors; it is null when none exists and while a crash dialog is open.
TExceptionHnd *TExceptionHnd::s_current = nullptr;

namespace
{

// __cxa_demangle returns a malloc'd buffer and status 0 on success; on any failure the raw name is
// used. free(nullptr) does nothing.
QString demangle(const char *name)
{
    int status = 0;
    char *d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString s = QString::fromUtf8(status == 0 && d ? d : name);
    free(d);
    return s;
}

// A number with two decimals, "." between thousands and "," before the decimals.
QString fmtN(double v)
{
    // Rounds to cents, then groups the whole part from the right. Example: 1234567.891 gives cents
    // 123456789, whole "1234567", then "1.234.567", then "1.234.567,89". -0.5 gives "-0,50";
    // -0.004 rounds to 0 and gives "0,00".
    const qlonglong cents = qRound64(v * 100);
    QString whole = QString::number(qAbs(cents) / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, '.');
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString(), whole)
        .arg(qAbs(cents) % 100, 2, 10, QChar('0'));
}

// A value of /proc/meminfo in bytes.
double memInfo(const QByteArray &key)
{
    // Lines look like "MemTotal:   16384 kB": the first word after the colon is taken in kB and
    // multiplied by 1024. A missing file or key gives 0.
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toDouble() * 1024;
    return 0;
}

double cpuMHz()
{
    // The first "cpu MHz" line is used, that of the first core. Failing that, the cpufreq maximum,
    // given in kHz, is divided by 1000; otherwise the result is 0.
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("cpu MHz"))
                return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    QFile max(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    if (max.open(QIODevice::ReadOnly))
        return max.readAll().trimmed().toDouble() / 1000;
    return 0;
}

QString sqlcipherVersion()
{
    sqlite3 *db = nullptr;
    QString version;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            version = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    // sqlite3_open may allocate a handle even on failure, so the handle is closed on every path;
    // closing or finalising a null pointer is a no-op.
    sqlite3_close(db);
    return version.isEmpty() ? QStringLiteral("No detectado") : version;
}

// Re-attaches the handler when it goes out of scope, whatever happened meanwhile.
struct Reattach {
    // A reference to the slot itself, so the destructor writes into s_current rather than into a
    // copy.
    TExceptionHnd *&slot;
    TExceptionHnd *handler;
    ~Reattach() { slot = handler; }
};

} // namespace

// The exception is rethrown so it can be classified. EAppError is tried first, so its own message
// is used. For other standard exceptions the dynamic type is demangled, giving names like
// "std::out_of_range".
TErrorInfo DescribeException(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const EAppError &x) {
        return {QStringLiteral("EAppError"), x.message()};
    } catch (const std::exception &x) {
        return {demangle(typeid(x).name()), QString::fromUtf8(x.what())};
    } catch (...) {
        return {QStringLiteral("Excepción desconocida"), QString()};
    }
}

// EAbort and SilentAbort are deliberate cancellations: Guard swallows them without a dialog.
bool IsSilentAbort(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const EAbort &) {
        return true;
    } catch (const kv::data::SilentAbort &) {
        return true;
    } catch (...) {
        return false;
    }
}

// An empty ErrorReportServer setting means reports cannot be sent. The default OnTerminate ends
// the event loop with code 1. s_current = this means the most recently constructed handler wins.
TExceptionHnd::TExceptionHnd(QObject *parent) : QObject(parent)
{
    TConfig &cfg = AppObject->cfgMain();
    FTPServer = cfg.ReadLocalStr(QStringLiteral("ErrorReportServer"));
    FTPUser = cfg.ReadLocalStr(QStringLiteral("ErrorReportUser"));
    FTPPass = cfg.ReadLocalStr(QStringLiteral("ErrorReportPassword"));
    OnTerminate = [] { QCoreApplication::exit(1); };
    s_current = this;
}

TExceptionHnd::~TExceptionHnd()
{
    // The pointer is cleared only when it is still this handler, so destroying an older handler
    // leaves a newer one attached.
    if (s_current == this)
        s_current = nullptr;
}

TExceptionHnd *TExceptionHnd::Current()
{
    return s_current;
}

void TExceptionHnd::HandleException(QObject *, const TErrorInfo &E)
{
    // No re-entry while the dialog is open; attached again on the way out, even on an error.
    Reattach guard{s_current, this};
    s_current = nullptr;

    // The dialog lives on this stack frame, so the by-reference captures in ReportPreview stay
    // valid for as long as it is used.
    TfrmExcReport dlg;
    // After a first report, the name and e-mail typed then are offered again.
    if (ReportSent) {
        dlg.edtName->setText(SentName);
        dlg.edtEmail->setText(SentEmail);
    }
    dlg.SetError(E.ClassName, E.Message);
    dlg.SetCanSend(!FTPServer.isEmpty());
    dlg.ReportPreview = [&] {
        return BuildReport(E, dlg.mmoMsg->toPlainText(), dlg.edtName->text().trimmed(),
                           dlg.edtEmail->text().trimmed())
            .join('\n');
    };
    dlg.OnTerminate = OnTerminate;
    // Listeners can adjust the dialog before it runs.
    emit dialogCreated(&dlg);
    // "Continuar", closing the window or "Terminar" all return without sending.
    if (dlg.exec() != TfrmExcReport::ResultYes)
        return;

    // The same dialog object becomes the progress window, so its "Cancelar" can stop the upload.
    dlg.ShowProgressPage();
    ReportSent = true;
    SentName = dlg.edtName->text().trimmed();
    SentEmail = dlg.edtEmail->text().trimmed();
    UploadReport(BuildReport(E, dlg.mmoMsg->toPlainText(), SentName, SentEmail), &dlg);
}

QStringList TExceptionHnd::BuildReport(const TErrorInfo &E, const QString &Description,
                                       const QString &Name, const QString &Email) const
{
    QStringList lines;
    lines << QStringLiteral("Error en %1 %2")
                 .arg(QApplication::applicationDisplayName(), AppObject->ExeVersion());
    lines << E.ClassName << E.Message;
    // The blank line and the user block appear only when a name or an e-mail was given.
    if (!Name.isEmpty() || !Email.isEmpty()) {
        lines << QString();
        if (!Name.isEmpty())
            lines << QStringLiteral("Usuario: ") + Name;
        if (!Email.isEmpty())
            lines << QStringLiteral("Email: ") + Email;
    }
    if (!Description.isEmpty()) {
        QString d = Description;
        // CRLF and lone CR become LF, so each line of the description becomes its own report line.
        d.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
        lines << d.split('\n');
    }
    lines << QString() << AditionalText;
    AddSystemInfo(lines);
    AddProcessList(lines);
    return lines;
}

void TExceptionHnd::AddSystemInfo(QStringList &Lines) const
{
    Lines << QString();
    Lines << QStringLiteral("Nombre del equipo: ") + QSysInfo::machineHostName();
    // MHz are divided by 1000 for GHz; 2400 MHz gives "2,40 GHz".
    Lines << QStringLiteral("Velocidad de la CPU: %1 GHz").arg(fmtN(cpuMHz() / 1000));
    Lines << QStringLiteral("Sistema operativo: %1 (%2 %3)")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                      QSysInfo::kernelVersion());
    Lines << QStringLiteral("Versión de Qt: ") + QString::fromLatin1(qVersion());
    Lines << QStringLiteral("Versión de SQLCipher: ") + sqlcipherVersion();
    Lines << QStringLiteral("Versión de libcurl: ") + TCurlTransfer::Version();
    Lines << QStringLiteral("Memoria: %1 Mb (libre: %2 Mb)")
                 .arg(fmtN(memInfo("MemTotal") / 1048576), fmtN(memInfo("MemAvailable") / 1048576));
    // Disk sizes are those of the volume holding the current directory, divided by 2^30.
    const QStorageInfo disk(QDir::currentPath());
    Lines << QStringLiteral("Disco duro: %1 Gb (%2 Gb libres)")
                 .arg(fmtN(double(disk.bytesTotal()) / 1073741824),
                      fmtN(double(disk.bytesAvailable()) / 1073741824));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no screen, the resolution reads 0x0.
    const QSize size = screen ? screen->size() : QSize(0, 0);
    Lines << QStringLiteral("Resolución pantalla: %1x%2").arg(size.width()).arg(size.height());
    Lines << QString() << QStringLiteral("Impresoras instaladas:");
    Lines << QPrinterInfo::availablePrinterNames();
}

void TExceptionHnd::AddProcessList(QStringList &Lines) const
{
    Lines << QString() << QStringLiteral("Lista de procesos corriendo:");
    std::vector<qlonglong> pids;
    // Only numeric entries in /proc are process IDs; they are sorted numerically before listing.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qlonglong pid = entry.toLongLong(&ok);
        if (ok)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (qlonglong pid : pids) {
        const QString dir = QStringLiteral("/proc/%1/").arg(pid);
        // The executable's file name is preferred. comm is the fallback for processes whose exe
        // link cannot be read, such as kernel threads or other users' processes. Processes with no
        // name at all are skipped.
        QString name = QFileInfo(QFile::symLinkTarget(dir + QStringLiteral("exe"))).fileName();
        if (name.isEmpty()) {
            QFile comm(dir + QStringLiteral("comm"));
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromUtf8(comm.readAll()).trimmed();
        }
        if (!name.isEmpty())
            Lines << name;
    }
}

QString TExceptionHnd::ReportFileName(const QDateTime &when)
{
    // The file name is the time to the millisecond as 17 digits, so two reports differ unless they
    // are sent in the same millisecond.
    return when.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QStringLiteral(".txt");
}

bool TExceptionHnd::UploadReport(const QStringList &Lines, TfrmExcReport *Progress)
{
    auto step = [Progress] {
        if (Progress)
            Progress->StepProgress();
    };
    bool ok = false;
    QString reason;
    if (!FTPServer.isEmpty()) {
        QByteArray text;
        for (const QString &line : Lines)
            text += line.toUtf8() + "\r\n";
        // The folder's segments, encoded; an absolute folder starts at the server's root, not
        // at the user's home.
        QString folder;
        // Example: FTPFolder "/informes/app" gives "%2Finformes/app/", and "informes" gives
        // "informes/". A leading %2F makes curl change directory from the server's root.
        for (const QString &segment : FTPFolder.split('/', Qt::SkipEmptyParts))
            folder += QString::fromLatin1(QUrl::toPercentEncoding(segment)) + '/';
        if (FTPFolder.startsWith('/'))
            folder.prepend(QStringLiteral("%2F"));
        QUrl url;
        url.setScheme(QStringLiteral("ftp"));
        url.setHost(FTPServer.trimmed(), QUrl::StrictMode);
        url.setPort(FTPPort);
        const QString address = url.toString(QUrl::FullyEncoded) + '/' + folder +
                                ReportFileName(QDateTime::currentDateTime());
        TCurlTransfer ftp;
        ftp.SetUrl(address);
        ftp.SetLogin(FTPUser.isEmpty() ? QStringLiteral("anonymous") : FTPUser, FTPPass);
        // The password never travels in clear: with one, the server must offer TLS.
        if (FTPPass.isEmpty())
            ftp.SetTryTls(CaFile);
        else
            ftp.SetRequireTls(CaFile);
        ftp.SetConnectTimeout(FTPTimeout);
        ftp.SetStallTimeout(FTPTimeout);
        // Only the ftp protocol is allowed for this transfer.
        curl_easy_setopt(ftp.Handle(), CURLOPT_PROTOCOLS_STR, "ftp");
        ftp.SetUpload(text);
        // The dialog's "Cancelar" drops the upload at once.
        QMetaObject::Connection cancel;
        // The connection is removed right after the transfer, so a later cancel does not reach the
        // destroyed ftp object.
        if (Progress)
            cancel = connect(Progress, &TfrmExcReport::cancelRequested, Progress,
                             [&ftp] { ftp.Abort(); });
        // One step before the transfer and three after a success advance the progress bar.
        step();
        ok = ftp.Perform();
        ftp.Disconnect();
        QObject::disconnect(cancel);
        if (ok) {
            step();
            step();
            step();
        } else if (ftp.Aborted()) {
            return false; // the user stopped it: nothing to warn about
        } else {
            reason = ftp.ErrorWithDetail();
        }
    }
    // With no server configured, ok stays false and the warning is shown with an empty reason.
    if (!ok)
        AppObject->ShowWarning(
            QStringLiteral("Error de envío"),
            QStringLiteral("No se ha podido enviar el informe, inténtelo más tarde"), reason);
    return ok;
}

// Returns the call's result, or false when an exception was caught. With no handler attached, as
// while a crash dialog is open, the exception is rethrown to the caller.
bool TExceptionHnd::Guard(QObject *receiver, const std::function<bool()> &call)
{
    try {
        return call();
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        if (IsSilentAbort(e))
            return false;
        TExceptionHnd *h = s_current;
        if (!h)
            throw;
        h->HandleException(receiver, DescribeException(e));
        return false;
    }
}

void TExceptionHnd::InstallTerminateHandler()
{
    std::set_terminate([] {
        // inside stops a second terminate from opening another dialog. std::current_exception is
        // null when terminate runs with no exception active. The program aborts in every case.
        static bool inside = false;
        if (!inside && s_current) {
            inside = true;
            const std::exception_ptr e = std::current_exception();
            s_current->HandleException(nullptr,
                                       e ? DescribeException(e)
                                         : TErrorInfo{QStringLiteral("std::terminate"), QString()});
        }
        std::abort();
    });
}

bool TMyApplication::notify(QObject *receiver, QEvent *event)
{
    // Every event delivery runs inside Guard, so an exception it catches makes notify return
    // false.
    return TExceptionHnd::Guard(receiver, [&] { return QApplication::notify(receiver, event); });
}
