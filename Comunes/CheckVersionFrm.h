#pragma once
// TfrmCheckVersion: the window "Conexión a Internet" that asks the version service for the
// latest version of the program and offers the installer's address when it is newer. The
// service's address is the setting "UpdateServer" (for example "https://example.org"); nothing
// is built in, and without it the check ends in "ERROR".

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class TCurlTransfer;
class QProgressBar;
class QPushButton;

class TfrmCheckVersion : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCheckVersion(QWidget *parent = nullptr);
    ~TfrmCheckVersion() override;

    QString ServerUrl;      // scheme and host of the version service
    QString ProgramName;    // the program file's name; the request is built from it
    QString RunningVersion; // the running version, "1.1.2.0"
    int TimeoutSeconds = 15;
    // True while the version service is being asked; the window goes on meanwhile and "Cerrar"
    // ends the request.
    bool Checking() const { return m_transfer != nullptr; }
    // Opens the download address; replaced by tests.
    std::function<bool(const QUrl &)> OpenUrl;

    QLabel *lblChecking = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblVersion1 = nullptr;
    QLabel *lblVersion2 = nullptr;
    QLabel *lblUpdate = nullptr;
    QLabel *lblNo = nullptr;
    QPushButton *btnCancel = nullptr;

    void CheckForUpdate();
    void lblUpdateClick();
    QString DownloadUrl() const;

    // "/versiones/" + the program name without ".exe" + the short version + ".txt".
    static QString RequestPath(const QString &programName, const QString &version);
    // Negative, zero or positive as version a is older, equal or newer than b, part by part.
    static int CompareVersions(const QString &a, const QString &b);

    // Closing never waits for the server: the request running is dropped.
    void done(int r) override;

signals:
    void checked();

protected:
    bool event(QEvent *e) override;

private:
    QStringList m_answer;
    bool m_checking = false;
    TCurlTransfer *m_transfer = nullptr; // the request running, if any
};
