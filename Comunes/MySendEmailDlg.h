#pragma once
// TdlgMySendEmail: the modal dialog "Envío por correo electrónico" that sends one HTML letter,
// merged with each recipient's values, to every row of a recipient list over one SMTP
// connection. The caller supplies the SMTP account (from the association's settings), the
// exported letter and the rows; the dialog knows nothing of members.

#include <QDialog>
#include <QStringList>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TCurlTransfer;

// The recipient rows, walked from the current row to the end. Must have the fields "Nombre",
// "Apellidos" and "Email"; every field is also a merge field of the letter.
class IRecipientSource
{
public:
    virtual ~IRecipientSource() = default;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual int RecordCount() const = 0;
    virtual QStringList FieldNames() const = 0;
    virtual QString FieldText(const QString &field) const = 0; // empty for a missing value
};

class TdlgMySendEmail : public QDialog
{
    Q_OBJECT
public:
    TdlgMySendEmail(QWidget *AOwner, const QString &Server, const QString &User,
                    const QString &Password, const QString &FromName, const QString &FromEmail);
    ~TdlgMySendEmail() override;

    // Set by the caller before showing.
    QString HtmlFileName;
    IRecipientSource *Recipients = nullptr;
    int Port = 25;
    QString CaFile; // extra certificate authority for STARTTLS; empty: the system's
    bool RemoveLetterFolder = false; // the folder of HtmlFileName is removed with the dialog
    // A server that does not answer for this many seconds (connecting, or after a message) is
    // given up: the message is logged as failed and the next one goes out on a new connection.
    int TimeoutSeconds = 60;

    // A new private folder (owner-only) for an exported letter.
    static QString CreateLetterFolder();

    void ButtonClick();
    void SendAll();
    // 0 sent, 1 failed, 2 failed on a closed connection and reconnected, 3 stopped by "Cancelar"
    // before the server confirmed it, -1 the letter could not be built (the run ends).
    int SendCurrent();
    bool Reconnect();
    void MergeFields(QStringList &List) const;
    void LinkImages(QStringList &List, QStringList &RelatedFiles) const;
    void AddLog(const QString &Text);

    bool Sending = false;
    bool Cancelled = false;
    int SentCount = 0;

    QLineEdit *edtSubject = nullptr;
    QPushButton *Button = nullptr;
    QPlainTextEdit *MemoLog = nullptr;
    QProgressBar *ProgressBar = nullptr;

signals:
    void logAdded(const QString &line);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool Connect();
    void edtSubjectChange();
    // The lines of the letter file; false with the reason when it cannot be read.
    bool ReadLetter(QStringList &lines, QString &error) const;

    QString m_server, m_user, m_password, m_fromName, m_fromEmail;
    std::unique_ptr<TCurlTransfer> m_smtp;
    bool m_sayingGoodbye = false; // every row done, the connection is being closed
    bool m_serverUtf8 = false;    // the server offered SMTPUTF8 when the connection was made
};
