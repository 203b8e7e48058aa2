#pragma once
// TWaitDlg: the wait window of long batch work, with a title, a description and a progress bar.
// While it shows, no other window of the program takes input, so no command can start in the
// middle of the work.

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The window itself.
class TfrmMyAppWait : public QWidget
{
    Q_OBJECT
public:
    TfrmMyAppWait();
    QLabel *lblTitle = nullptr;
    QLabel *lblDesc = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *btnCancel = nullptr; // shown for work that can be stopped
    bool Cancelled = false;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TWaitDlg
{
public:
    TWaitDlg() = default;
    ~TWaitDlg();
    TWaitDlg(const TWaitDlg &) = delete;
    TWaitDlg &operator=(const TWaitDlg &) = delete;

    // Shows the window (created on the first call) with these texts and the hourglass cursor.
    // A second Start before Stop keeps the window and its progress and replaces the texts.
    void Start(const QString &title, const QString &desc);
    // Throws EAppError "No se ha llamado a Start()" before Start.
    void SetDesc(const QString &desc);
    void SetMax(int max);
    void Step();
    // Shows the "Cancelar" button (Escape presses it too) for work that can be stopped.
    void AllowCancel();
    // Shows done of total (and desc when given) and lets the window take input; false once
    // "Cancelar" has been pressed. A negative total shows the bar busy, with no measure.
    bool SetProgress(int done, int total, const QString &desc = QString());
    // Shows done of total and desc at once, letting nothing else run (not even "Cancelar"): for
    // work inside a database statement, which nothing may interrupt to use the file.
    void ShowProgress(int done, int total, const QString &desc);
    bool Cancelled() const;
    // Throws EAppError "No se ha llamado a Start()" before Start.
    QProgressBar *ProgressBar();
    // Closes the window, restores the cursor and brings the main window to the front.
    void Stop();

    bool IsShowing() const { return !m_window.isNull(); }
    // What the window processes while it shows (all events unless the work says otherwise:
    // work running inside a database statement keeps timers out).
    QEventLoop::ProcessEventsFlags EventFlags = QEventLoop::AllEvents;
    // For work that runs inside a database statement, which nothing else may use the file
    // during: while the window shows, no timer runs and the program's other windows are not
    // drawn (drawing a list reads the file); they are drawn again at Stop. The wait window
    // still answers, and its "Cancelar" with it.
    void HoldOtherWindows();
    TfrmMyAppWait *Window() const { return m_window; }

private:
    class StillWindows;
    QPointer<TfrmMyAppWait> m_window;
    bool m_cursorSet = false;
    StillWindows *m_still = nullptr;
};
