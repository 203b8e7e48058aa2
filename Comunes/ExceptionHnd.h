#pragma once
// TExceptionHnd: while it exists, the application's handler for errors that nothing else
// handles. Each one shows the crash dialog; on request a plain-text report (error, the user's
// notes, a description of the computer, the running processes) is uploaded by FTP as one file
// into the report folder of the report server. The server, user and password are settings
// ("ErrorReportServer", "ErrorReportUser", "ErrorReportPassword"); nothing is built in.

#include <QApplication>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <exception>
#include <functional>

class TfrmExcReport;

// What the dialog and the report say about an error.
struct TErrorInfo {
    QString ClassName;
    QString Message;
};
// The class name and message of the exception in flight or stored in e.
TErrorInfo DescribeException(std::exception_ptr e);
// True for the silent abort, which never reaches the dialog.
bool IsSilentAbort(std::exception_ptr e);

class TExceptionHnd : public QObject
{
    Q_OBJECT
public:
    explicit TExceptionHnd(QObject *parent = nullptr);
    ~TExceptionHnd() override;

    QString FTPServer;
    QString FTPUser;
    QString FTPPass;
    QString FTPFolder = QStringLiteral("/InfError");
    int FTPPort = 21;
    // A server that does not answer for this many seconds is given up.
    int FTPTimeout = 30;
    QStringList AditionalText;
    QString CaFile; // extra certificate authority for FTPS; empty: the system's

    // The handler now attached, if any.
    static TExceptionHnd *Current();

    void HandleException(QObject *Sender, const TErrorInfo &E);
    QStringList BuildReport(const TErrorInfo &E, const QString &Description, const QString &Name,
                            const QString &Email) const;
    void AddSystemInfo(QStringList &Lines) const;
    void AddProcessList(QStringList &Lines) const;
    // Uploads the lines as one new file; false (after telling the user) when it failed.
    bool UploadReport(const QStringList &Lines, TfrmExcReport *Progress = nullptr);
    static QString ReportFileName(const QDateTime &when); // 17 digits and ".txt"

    // Remembered for the dialogs that follow once a report was sent.
    bool ReportSent = false;
    QString SentName;
    QString SentEmail;

    // Ends the program when the user confirms "Terminar"; replaced by tests.
    std::function<void()> OnTerminate;

    // Runs call; an exception escaping it goes to the attached handler (or is rethrown when
    // none is attached). Used by the application's notify().
    static bool Guard(QObject *receiver, const std::function<bool()> &call);
    // Makes std::terminate show the dialog (for the exception in flight) before the program ends.
    static void InstallTerminateHandler();

signals:
    void dialogCreated(TfrmExcReport *dlg);

private:
    static TExceptionHnd *s_current;
};

// The application class of the program: exceptions that escape an event handler reach the
// crash-report handler instead of ending the program.
class TMyApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
