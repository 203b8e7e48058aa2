#pragma once
// TfrmExcReport: the crash dialog "Error". The user may continue ("Continuar"), end the program
// ("Terminar") or send a report ("Enviar informe"), which first asks for an optional name,
// e-mail address and description and shows the full text that will be sent.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

class TfrmExcReport : public QDialog
{
    Q_OBJECT
public:
    enum { ResultYes = 6 }; // closed by "Enviar informe" on the send page

    explicit TfrmExcReport(QWidget *parent = nullptr);

    void SetError(const QString &className, const QString &message);
    // Builds the text that will be sent from the name, e-mail and description typed.
    std::function<QString()> ReportPreview;
    // False when no report server is configured: the send page says so and cannot send.
    void SetCanSend(bool canSend);
    // Run when the user confirms "Terminar".
    std::function<void()> OnTerminate;

    // "Enviando informe...": the dialog is shown again, modal to the whole program, and its
    // "Cancelar" (or closing it) asks for the upload to stop.
    void ShowProgressPage();
    void StepProgress();
    bool OnProgressPage() const;

    QStackedWidget *PageControl = nullptr;
    QWidget *tabError = nullptr;
    QWidget *tabSend = nullptr;
    QWidget *tabProgress = nullptr;
    QLabel *lblType = nullptr;
    QLabel *lblMsg = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtEmail = nullptr;
    QPlainTextEdit *mmoMsg = nullptr;
    QPlainTextEdit *mmoReport = nullptr;
    QLabel *lblCannotSend = nullptr;
    QLabel *lblReport = nullptr; // "Texto del informe que se enviará:"
    QProgressBar *ProgressBar = nullptr;
    QPushButton *btnContinue = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnSend = nullptr;

signals:
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void btnCloseClick();
    void btnSendClick();
    void updatePreview();
    // Shows the page at the height it is designed for, or taller when its contents need it.
    void ShowPage(QWidget *page, int height);

    bool m_canSend = true;
};
