#include "Comunes/MySendEmailDlg.h"

#include "Comunes/CurlTransfer.h"
#include "Comunes/MailBuilder.h"
#include "Comunes/MyApp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <curl/curl.h>

namespace
{

const QString kSend = QStringLiteral("Enviar");
const QString kCancel = QStringLiteral("Cancelar");
const QString kClose = QStringLiteral("Cerrar");
const QString kConnectError = QStringLiteral("Error conectando con el servidor: ");

// An address that can go into MAIL FROM / RCPT TO as it is: one mailbox, no blanks, no line
// breaks, no brackets or separators, an at sign and a full stop, longer than 6 characters.
bool isSafeAddress(const QString &a)
{
    static const QRegularExpression re(
        QStringLiteral("^[^\\s<>()\\[\\],;:\"@\\\\]+@[^\\s<>()\\[\\],;:\"@\\\\]+$"));
    return a.size() > 6 && a.contains('.') && re.match(a).hasMatch();
}

// Whether the server's answer to EHLO offers SMTPUTF8 ("250-SMTPUTF8" or "250 SMTPUTF8").
bool offersSmtpUtf8(const QByteArray &lines)
{
    for (QByteArray line : lines.split('\n')) {
        line = line.trimmed().toUpper();
        if (line.size() > 4 && line.startsWith("250") && line.mid(4) == "SMTPUTF8")
            return true;
    }
    return false;
}

// A picture name taken from the letter: a plain file name beside it, nothing else.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && !name.contains("..") &&
           !name.contains(':');
}

} // namespace

TdlgMySendEmail::TdlgMySendEmail(QWidget *AOwner, const QString &Server, const QString &User,
                                 const QString &Password, const QString &FromName,
                                 const QString &FromEmail)
    : QDialog(AOwner), m_server(Server), m_user(User), m_password(Password), m_fromName(FromName),
      m_fromEmail(FromEmail)
{
    setWindowTitle(QStringLiteral("Envío por correo electrónico"));
    resize(377, 241);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Asunto del mensaje"), this));
    auto *row = new QHBoxLayout;
    edtSubject = new QLineEdit(this);
    Button = new QPushButton(kSend, this);
    Button->setDefault(true);
    Button->setEnabled(false);
    row->addWidget(edtSubject, 1);
    row->addWidget(Button);
    layout->addLayout(row);
    MemoLog = new QPlainTextEdit(this);
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(MemoLog, 1);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);

    connect(edtSubject, &QLineEdit::textChanged, this, &TdlgMySendEmail::edtSubjectChange);
    connect(Button, &QPushButton::clicked, this, &TdlgMySendEmail::ButtonClick);
}

TdlgMySendEmail::~TdlgMySendEmail()
{
    m_smtp.reset();
    if (RemoveLetterFolder && !HtmlFileName.isEmpty())
        QDir(QFileInfo(HtmlFileName).absolutePath()).removeRecursively();
}

QString TdlgMySendEmail::CreateLetterFolder()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kovaria-carta-XXXXXX"));
    if (!dir.isValid())
        return {};
    dir.setAutoRemove(false);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir.path();
}

void TdlgMySendEmail::edtSubjectChange()
{
    Button->setEnabled(!edtSubject->text().isEmpty());
}

void TdlgMySendEmail::closeEvent(QCloseEvent *event)
{
    if (Sending)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TdlgMySendEmail::reject()
{
    if (!Sending)
        QDialog::reject();
}

void TdlgMySendEmail::AddLog(const QString &Text)
{
    MemoLog->appendPlainText(Text);
    emit logAdded(Text);
}

void TdlgMySendEmail::ButtonClick()
{
    const QString caption = Button->text();
    if (caption == kSend) {
        AddLog(QStringLiteral("Preparando envío..."));
        Button->setText(kCancel);
        edtSubject->setEnabled(false);
        SendAll();
        AddLog(QString());
        AddLog(QStringLiteral("Se han enviado %1 emails de %2")
                   .arg(SentCount)
                   .arg(Recipients ? Recipients->RecordCount() : 0));
    } else if (caption == kCancel) {
        // Answered at once: the message going out is dropped, not waited for. Once every row
        // is done, only the goodbye to the server is cut short: nothing was cancelled.
        if (!m_sayingGoodbye)
            Cancelled = true;
        if (m_smtp)
            m_smtp->Abort();
    } else {
        close();
    }
}

bool TdlgMySendEmail::Connect()
{
    // A NOOP after the greeting, STARTTLS when offered and the login: the connection stays open
    // in the handle for the messages that follow.
    m_smtp->SetUpload({});
    curl_easy_setopt(m_smtp->Handle(), CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(m_smtp->Handle(), CURLOPT_CUSTOMREQUEST, "NOOP");
    const bool ok = m_smtp->Perform();
    curl_easy_setopt(m_smtp->Handle(), CURLOPT_CUSTOMREQUEST, nullptr);
    m_serverUtf8 = ok && offersSmtpUtf8(m_smtp->ServerLines());
    return ok;
}

void TdlgMySendEmail::SendAll()
{
    AddLog(QStringLiteral("Conectando con el servidor de correo..."));
    Cancelled = false;
    SentCount = 0;

    m_smtp = std::make_unique<TCurlTransfer>();
    QUrl url; // the server setting is a host name or address, nothing more
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(m_server.trimmed(), QUrl::StrictMode);
    url.setPort(Port);
    m_smtp->SetUrl(url.isValid() && !url.host().isEmpty() ? url.toString(QUrl::FullyEncoded)
                                                          : QString());
    curl_easy_setopt(m_smtp->Handle(), CURLOPT_PROTOCOLS_STR, "smtp");
    // The password never travels in clear: with one, the server must offer TLS.
    if (m_user.isEmpty() || m_password.isEmpty())
        m_smtp->SetTryTls(CaFile);
    else
        m_smtp->SetRequireTls(CaFile);
    m_smtp->SetLogin(m_user, m_password);
    // No limit on the whole message (a large one on a slow line takes its time), but a server
    // that moves nothing for TimeoutSeconds is given up.
    m_smtp->SetConnectTimeout(TimeoutSeconds);
    m_smtp->SetStallTimeout(TimeoutSeconds);
    // The envelope carries the addresses as the headers do: the domain in IDNA.
    curl_easy_setopt(m_smtp->Handle(), CURLOPT_MAIL_FROM,
                     ('<' + kvmime::encodeAddress(m_fromEmail).text + '>').constData());

    // The window goes on while the server is asked: from here until the end of the run the
    // dialog cannot be closed, only cancelled.
    Sending = true;
    if (!isSafeAddress(m_fromEmail) || !kvmime::encodeAddress(m_fromEmail).valid) {
        AddLog(kConnectError + QStringLiteral("la dirección del remitente no es válida"));
    } else if (!Connect()) {
        if (!m_smtp->Aborted())
            AddLog(kConnectError + m_smtp->ErrorWithDetail());
    } else if (const QString why = kvmime::addressRefusal(m_fromEmail, m_serverUtf8);
               !why.isEmpty()) {
        AddLog(kConnectError + QStringLiteral("remitente: ") + why);
        m_smtp->Disconnect();
    } else {
        ProgressBar->setMaximum(Recipients ? std::max(Recipients->RecordCount(), 1) : 1);
        ProgressBar->setValue(0);
        bool retryAllowed = true;
        bool fatal = false;
        while (Recipients && !Recipients->Eof() && !Cancelled) {
            const int r = SendCurrent();
            if (r < 0) {
                fatal = true;
                break;
            }
            if (r == 2 && retryAllowed) {
                retryAllowed = false;
            } else {
                Recipients->Next();
                ProgressBar->setValue(ProgressBar->value() + 1);
                retryAllowed = true;
            }
            QApplication::processEvents();
        }
        if (!fatal) {
            m_sayingGoodbye = true;
            m_smtp->Disconnect(); // QUIT and close, while the window goes on
            m_sayingGoodbye = false;
        }
    }
    if (Cancelled)
        AddLog(QStringLiteral("Cancelado por el usuario"));
    Button->setText(kClose);
    Sending = false;
}

bool TdlgMySendEmail::ReadLetter(QStringList &lines, QString &error) const
{
    const QString name = QDir::toNativeSeparators(HtmlFileName);
    if (HtmlFileName.isEmpty() || !QFileInfo(HtmlFileName).isFile()) {
        error = QStringLiteral("No se encuentra el archivo «%1»").arg(name);
        return false;
    }
    QFile letter(HtmlFileName);
    if (!letter.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error =
            QStringLiteral("No se puede leer el archivo «%1»: %2").arg(name, letter.errorString());
        return false;
    }
    lines = QString::fromUtf8(letter.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

int TdlgMySendEmail::SendCurrent()
{
    TMailMessage msg;
    msg.From = {m_fromName, m_fromEmail};
    TMailAddress to;
    to.Name = (Recipients->FieldText(QStringLiteral("Nombre")) + ' ' +
               Recipients->FieldText(QStringLiteral("Apellidos")))
                  .trimmed();
    to.Address = Recipients->FieldText(QStringLiteral("Email")).trimmed();
    msg.Recipients.push_back(to);
    msg.Subject = edtSubject->text();
    msg.MailAgent = QApplication::applicationDisplayName() + ' ' + AppObject->ExeVersion();

    const QString display = kvmime::cleanHeaderValue(to.Display());
    if (!isSafeAddress(to.Address)) {
        AddLog(QStringLiteral("Error enviando a %1: %2")
                   .arg(display, QStringLiteral("la dirección de correo no es válida")));
        return 1;
    }
    // An address the mail standards cannot carry to this server is refused before sending,
    // naming the member: a domain IDNA refuses, or letters outside ASCII before the at sign to a
    // server without SMTPUTF8.
    if (const QString why = kvmime::addressRefusal(to.Address, m_serverUtf8); !why.isEmpty()) {
        AddLog(QStringLiteral("Error enviando a %1: %2").arg(display, why));
        return 1;
    }
    msg.Utf8Addresses = m_serverUtf8;

    // The letter is read for every message: one that went missing ends the run, as any other
    // failure to build a message does.
    QStringList letter;
    QString error;
    if (!ReadLetter(letter, error)) {
        AddLog(kConnectError + error);
        return -1;
    }

    QByteArray raw;
    {
        TEmailBuilder builder;
        builder.HtmlText() = letter;
        MergeFields(builder.HtmlText());
        LinkImages(builder.HtmlText(), builder.RelatedFiles());
        builder.PlainText() = QStringList{
            QStringLiteral("Su lector de correo debe soportar HTML para leer este mensaje.")};
        builder.Build(msg);
        if (!msg.Serialize(raw, &error)) {
            AddLog(kConnectError + error);
            return -1;
        }
    }

    curl_slist *rcpt = curl_slist_append(
        nullptr, ('<' + kvmime::encodeAddress(to.Address).text + '>').constData());
    curl_easy_setopt(m_smtp->Handle(), CURLOPT_MAIL_RCPT, rcpt);
    m_smtp->SetUpload(raw);
    const bool ok = m_smtp->Perform();
    curl_easy_setopt(m_smtp->Handle(), CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(rcpt);
    m_smtp->SetUpload({});
    if (ok) {
        ++SentCount;
        AddLog(QStringLiteral("Mensaje a %1 enviado correctamente").arg(display));
        return 0;
    }
    if (m_smtp->Aborted()) {
        AddLog(QStringLiteral("Envío a %1 interrumpido: el servidor no había confirmado el "
                              "mensaje")
                   .arg(display));
        return 3;
    }
    AddLog(QStringLiteral("Error enviando a %1: %2").arg(display, m_smtp->ErrorWithDetail()));
    if (m_smtp->TimedOut()) {
        // The server may still hold the message: it is not sent again. Its connection is not
        // trusted any more; the next message goes out on a new one.
        m_smtp->CloseConnections();
        Reconnect();
        return 1;
    }
    const int code = m_smtp->Code();
    const long answer = m_smtp->ResponseCode();
    // A 421 answer, or a transfer cut without an answer that refused the message.
    const bool closed =
        answer == 421 ||
        ((code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) &&
         answer < 400);
    if (closed && Reconnect())
        return 2;
    return 1;
}

bool TdlgMySendEmail::Reconnect()
{
    AddLog(QStringLiteral("Desconectando y conectando de nuevo al servidor de correo..."));
    m_smtp->CloseConnections();
    const bool ok = Connect();
    if (!ok && !m_smtp->Aborted())
        AddLog(kConnectError + m_smtp->ErrorWithDetail());
    return ok;
}

void TdlgMySendEmail::MergeFields(QStringList &List) const
{
    if (!Recipients)
        return;
    for (const QString &field : Recipients->FieldNames()) {
        const QString value = Recipients->FieldText(field).toHtmlEscaped();
        QString text = List.join('\n');
        text.replace(QString(QChar(0xAB)) + field + QChar(0xBB), value, Qt::CaseInsensitive);
        text.replace(QStringLiteral("&laquo;") + field + QStringLiteral("&raquo;"), value,
                     Qt::CaseInsensitive);
        List = text.split('\n');
    }
}

void TdlgMySendEmail::LinkImages(QStringList &List, QStringList &RelatedFiles) const
{
    const QString folder = QFileInfo(HtmlFileName).absolutePath() + '/';
    for (QString &line : List) {
        const qsizetype p = line.indexOf(QStringLiteral("src="));
        if (p <= 0)
            continue;
        QString name = line.mid(p + 5, 200);
        const qsizetype quote = name.indexOf('"');
        name = quote < 0 ? QString() : name.left(quote);
        if (!isPlainFileName(name) || !QFileInfo(folder + name).isFile())
            continue;
        line.insert(p + 5, QStringLiteral("cid:"));
        RelatedFiles.append(folder + name);
    }
}
