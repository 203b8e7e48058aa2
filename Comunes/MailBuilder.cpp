/*
 * Builds and writes MIME e-mail. TEmailBuilder appends parts to a TMailMessage in one of four
 * trees, each part naming its container by index in Parts. TMailMessage::Serialize writes the
 * headers, then hands the tree to Writer, which walks it from the top. children writes each part
 * whose ParentPart matches; writePart either recurses into a multipart container with a fresh
 * boundary or writes a text or file part. The first error stops the walk and the output is
 * emptied. The kvmime helpers encode the header words, addresses and quoted-printable bodies that
 * the writer needs.
 */
#include "Comunes/MailBuilder.h"

#include "platform/core/HeldFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QTimeZone>
#include <QUuid>

#include <unicode/uidna.h>

namespace
{

const QByteArray CRLF = "\r\n";

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Each 76-character line gains CR LF. For example, 100 bytes make 136 Base64 characters in
    // lines of 76 and 60; the reserve is 136 + 2 + 2 = 140, exactly the output size.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + CRLF;
    return out;
}

bool isAsciiPrintable(const QString &s)
{
    // Only 32 to 126 pass, so tabs and line breaks count as not printable. An empty string passes.
    for (QChar c : s)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return true;
}

// A display name as a header phrase: quoted when plain ASCII, RFC 2047 words otherwise.
QByteArray phrase(const QString &name)
{
    const QString clean = kvmime::cleanHeaderValue(name).trimmed();
    if (!isAsciiPrintable(clean))
        return kvmime::encodeHeaderWord(clean);
    QString quoted = clean;
    // Backslash and double quote are escaped for a quoted string: Ana "A" becomes "Ana \"A\"".
    quoted.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\""));
    return '"' + quoted.toLatin1() + '"';
}

// An address header's value, the address through kvmime::encodeAddress; empty when it cannot
// be written (refusal says why).
QByteArray addressHeader(const TMailAddress &a, bool utf8, QString *refusal)
{
    const QString address = kvmime::cleanHeaderValue(a.Address).trimmed();
    // With no address, the header still carries the name with an empty angle pair, or stays empty
    // when there is no name either.
    if (address.isEmpty()) // a message not yet addressed
        return a.Name.trimmed().isEmpty() ? QByteArray() : phrase(a.Name) + " <>";
    // refusal is written only on failure and never cleared, so Serialize can test it once after
    // all addresses.
    if (const QString why = kvmime::addressRefusal(address, utf8); !why.isEmpty()) {
        *refusal = why;
        return {};
    }
    const QByteArray addr = kvmime::encodeAddress(address).text;
    if (a.Name.trimmed().isEmpty())
        return addr;
    return phrase(a.Name) + " <" + addr + '>';
}

// A file name as a quoted MIME parameter value.
QByteArray fileParam(const QString &path)
{
    QString name = kvmime::cleanHeaderValue(QFileInfo(path).fileName());
    // Quotes and backslashes are removed so the name cannot end or escape the surrounding quoted
    // string.
    name.remove('"').remove('\\');
    const QByteArray v = isAsciiPrintable(name) ? name.toLatin1() : kvmime::encodeHeaderWord(name);
    return '"' + v + '"';
}

QByteArray makeBoundary()
{
    // A new boundary for each container keeps nested containers from sharing one.
    return "=_kv_" + QUuid::createUuid().toByteArray(QUuid::Id128);
}

QByteArray rfc5322Date(const QDateTime &now)
{
    // The offset is in seconds; in minutes it splits into hours and minutes, e.g. -330 gives
    // "-0530" and 120 gives "+0200". The C locale keeps day and month names in English.
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? '-' : '+')
                             .arg(qAbs(offset) / 60, 2, 10, QChar('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QChar('0'));
    return (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone)
        .toLatin1();
}

// Carries the message being written and the first error met. Parts are addressed by their index in
// msg.Parts.
struct Writer {
    const TMailMessage &msg;
    QString error;

    // A multipart/related container names the type of its first part (its root).
    QByteArray relatedType(int index) const
    {
        // index -1 stands for the message itself.
        const QString &type = index < 0 ? msg.ContentType : msg.Parts[index].ContentType;
        if (type != QLatin1String("multipart/related"))
            return {};
        // The root is the first child in creation order: in BuildRelated it is the HTML part,
        // giving type="text/html".
        for (const TMailPart &child : msg.Parts)
            if (child.ParentPart == index)
                return "; type=\"" + child.ContentType.toLatin1() + '"';
        return {};
    }

    QByteArray children(int parent, const QByteArray &boundary)
    {
        QByteArray out;
        for (int i = 0; i < int(msg.Parts.size()); ++i) {
            if (msg.Parts[i].ParentPart != parent)
                continue;
            QByteArray part;
            // On failure the partial body is discarded; the error is left in error for the caller.
            if (!writePart(i, part))
                return {};
            // Every part ends with CR LF, so each delimiter begins on its own line.
            out += "--" + boundary + CRLF + part;
        }
        out += "--" + boundary + "--" + CRLF;
        return out;
    }

    bool writePart(int index, QByteArray &out)
    {
        const TMailPart &p = msg.Parts[index];
        if (p.PartKind == TMailPart::Kind::Text && p.ContentType.startsWith("multipart/")) {
            const QByteArray boundary = makeBoundary();
            out += "Content-Type: " + p.ContentType.toLatin1() + "; boundary=\"" + boundary + '"' +
                   relatedType(index) + CRLF;
            out += "Content-Transfer-Encoding: 7bit" + CRLF + CRLF;
            const QByteArray body = children(index, boundary);
            // children returns empty on failure, so error tells a failure apart from a container
            // with nothing in it.
            if (!error.isEmpty())
                return false;
            out += body;
            return true;
        }
        if (p.PartKind == TMailPart::Kind::Text) {
            const QString type =
                p.ContentType.isEmpty() ? QStringLiteral("text/plain") : p.ContentType;
            out += "Content-Type: " + type.toLatin1() + "; charset=\"utf-8\"" + CRLF;
            out += "Content-Transfer-Encoding: quoted-printable" + CRLF + CRLF;
            // Body lines are joined with CR LF before encoding, and quotedPrintable turns them
            // into hard breaks.
            out += kvmime::quotedPrintable(p.Body.join(QStringLiteral("\r\n")).toUtf8()) + CRLF;
            return true;
        }
        // The part fails whenever kv::refuseHeldFile returns true; it is given &error, and that is
        // what Serialize reports.
        if (kv::refuseHeldFile(p.FileName, &error))
            return false;
        QFile f(p.FileName);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("No se puede leer el archivo %1").arg(p.FileName);
            return false;
        }
        // The whole file is read into memory before it is encoded.
        const QByteArray data = f.readAll();
        const QString type =
            p.ContentType.isEmpty() ? QStringLiteral("application/octet-stream") : p.ContentType;
        const QByteArray name = fileParam(p.FileName);
        out += "Content-Type: " + type.toLatin1() + "; name=" + name + CRLF;
        out += "Content-Transfer-Encoding: base64" + CRLF;
        if (!p.ContentID.isEmpty())
            out += "Content-ID: " + kvmime::cleanHeaderValue(p.ContentID).toUtf8() + CRLF;
        const QString disposition =
            p.ContentDisposition.isEmpty() ? QStringLiteral("attachment") : p.ContentDisposition;
        out += "Content-Disposition: " + disposition.toLatin1() + "; filename=" + name + CRLF;
        out += CRLF + base64Lines(data);
        return true;
    }
};

} // namespace

namespace kvmime
{

QString cleanHeaderValue(const QString &text)
{
    QString s = text;
    // Removing CR and LF keeps a value from starting a new header line.
    s.remove('\r').remove('\n');
    return s;
}

EncodedAddress encodeAddress(const QString &address)
{
    EncodedAddress out;
    const qsizetype at = address.lastIndexOf(u'@');
    // Exactly one at sign is accepted, and it may be neither first nor last: "a@b@c", "@b" and
    // "a@" all come back with valid false.
    if (at <= 0 || at == address.size() - 1 || address.indexOf(u'@') != at)
        return out;
    const QString local = address.left(at);
    const QByteArray domain = address.mid(at + 1).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    UIDNA *idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI |
                                      UIDNA_CHECK_CONTEXTJ | UIDNA_USE_STD3_RULES,
                                  &status);
    if (U_FAILURE(status))
        return out;
    // Names of 256 bytes or more are rejected by the n check below, so the buffer never has to
    // hold a truncated name.
    char ascii[256];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n = uidna_nameToASCII_UTF8(idna, domain.constData(), int32_t(domain.size()),
                                             ascii, int32_t(sizeof ascii), &info, &status);
    // The ICU handle is closed before status is tested, so no path leaks it.
    uidna_close(idna);
    if (U_FAILURE(status) || info.errors != 0 || n <= 0 || n >= int32_t(sizeof ascii))
        return out;
    // Controls, space and DEL in the local part make the address invalid; characters above ASCII
    // pass.
    for (const QChar c : local)
        if (c.unicode() < 0x21 || c.unicode() == 0x7F)
            return out;
    // The controls have already been rejected, so a non-printable character here can only be one
    // outside ASCII.
    out.utf8Local = !isAsciiPrintable(local);
    out.text = local.toUtf8() + '@' + QByteArray(ascii, n);
    out.valid = true;
    return out;
}

QString addressRefusal(const QString &address, bool serverTakesUtf8)
{
    const EncodedAddress e = encodeAddress(address);
    if (!e.valid)
        return QStringLiteral("la dirección de correo «%1» no es válida").arg(address);
    if (e.utf8Local && !serverTakesUtf8)
        return QStringLiteral("la dirección de correo «%1» lleva letras fuera de ASCII antes de la "
                              "arroba y el servidor de correo no las admite (SMTPUTF8)")
            .arg(address);
    return {};
}

QByteArray encodeHeaderWord(const QString &text)
{
    if (isAsciiPrintable(text))
        return text.toLatin1();
    // Encoded words of at most 75 characters: 45 bytes of UTF-8 each, never cutting a character.
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch(text[i]);
        // A surrogate pair is taken whole, so its four UTF-8 bytes stay in one chunk.
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            ch += text[++i];
        const QByteArray bytes = ch.toUtf8();
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

QByteArray quotedPrintable(const QByteArray &data)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Splitting at LF and chopping a trailing CR treats LF and CR LF alike; the lines are rejoined
    // with CR LF.
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        QByteArray line = lines[l];
        if (line.endsWith('\r'))
            line.chop(1);
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i == line.size() - 1;
            // Space and tab stay literal except at a line end ("x " becomes "x=20"). A dot in
            // column 0 is encoded so that no line of the SMTP data starts with one.
            const bool literal =
                ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) &&
                !(c == '.' && column == 0);
            QByteArray token;
            if (literal)
                token = QByteArray(1, char(c));
            else
                token = QByteArray{"="} + hex[c >> 4] + hex[c & 15];
            // A soft break ("=" and CR LF) keeps each encoded line to at most 76 characters with
            // its "=". A dot that a break moves to column 0 is re-encoded for the same reason as
            // above.
            if (column + token.size() > 75) {
                out += "=\r\n";
                column = 0;
                if (token == ".")
                    token = "=2E";
            }
            out += token;
            column += int(token.size());
        }
        if (l + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

} // namespace kvmime

QString TMailAddress::Display() const
{
    const QString name = Name.trimmed();
    // The name is trimmed; the address is shown as stored.
    return name.isEmpty() ? Address : QStringLiteral("%1 <%2>").arg(name, Address);
}

void TMailMessage::Clear()
{
    *this = TMailMessage();
}

int TMailMessage::AddTextPart(const QString &contentType, int parent, const QStringList *body)
{
    TMailPart p;
    p.ContentType = contentType;
    p.ParentPart = parent;
    if (body)
        p.Body = *body;
    Parts.push_back(p);
    // The index returned is what later parts pass as parent.
    return int(Parts.size()) - 1;
}

int TMailMessage::AddFilePart(const QString &fileName, int parent)
{
    TMailPart p;
    p.PartKind = TMailPart::Kind::File;
    p.FileName = fileName;
    p.ParentPart = parent;
    Parts.push_back(p);
    return int(Parts.size()) - 1;
}

bool TMailMessage::Serialize(QByteArray &out, QString *error) const
{
    out.clear();
    // Header order here is the order on the wire; the body starts only after MIME-Version.
    out += "Date: " + rfc5322Date(QDateTime::currentDateTime()) + CRLF;
    QString refusal;
    out += "From: " + addressHeader(From, Utf8Addresses, &refusal) + CRLF;
    if (!Recipients.empty()) {
        QByteArray to;
        for (const auto &r : Recipients)
            to += (to.isEmpty() ? "" : ",\r\n ") + addressHeader(r, Utf8Addresses, &refusal);
        out += "To: " + to + CRLF;
    }
    // Any refused address drops the whole message; refusal holds the last one found.
    if (!refusal.isEmpty()) {
        out.clear();
        if (error)
            *error = refusal;
        return false;
    }
    out += "Subject: " + kvmime::encodeHeaderWord(kvmime::cleanHeaderValue(Subject)) + CRLF;
    // The Message-ID domain comes from the sender's encoded address. An invalid or empty sender
    // leaves the text empty, split gives no second field, and "localhost" is used.
    const QByteArray domain =
        kvmime::encodeAddress(kvmime::cleanHeaderValue(From.Address).trimmed())
            .text.split('@')
            .value(1);
    out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + '@' +
           (domain.isEmpty() ? QByteArray("localhost") : domain) + '>' + CRLF;
    if (!MailAgent.isEmpty())
        out += "X-Mailer: " + kvmime::encodeHeaderWord(kvmime::cleanHeaderValue(MailAgent)) + CRLF;
    out += "MIME-Version: 1.0" + CRLF;

    Writer w{*this, {}};
    if (ContentType.startsWith("multipart/")) {
        const QByteArray boundary = makeBoundary();
        out += "Content-Type: " + ContentType.toLatin1() + "; boundary=\"" + boundary + '"' +
               w.relatedType(-1) + CRLF;
        out += "Content-Transfer-Encoding: 7bit" + CRLF + CRLF;
        // Preamble text that MIME readers skip.
        out += "This is a multi-part message in MIME format." + CRLF;
        const QByteArray body = w.children(-1, boundary);
        if (!w.error.isEmpty()) {
            if (error)
                *error = w.error;
            out.clear();
            return false;
        }
        out += body;
        return true;
    }
    // A single-part message: its first top-level part gives the body.
    for (int i = 0; i < int(Parts.size()); ++i) {
        if (Parts[i].ParentPart == -1) {
            QByteArray part;
            if (!w.writePart(i, part)) {
                if (error)
                    *error = w.error;
                out.clear();
                return false;
            }
            out += part;
            return true;
        }
    }
    // A message with no top-level part still gets a body header and an empty body.
    out += "Content-Type: text/plain; charset=\"utf-8\"" + CRLF + CRLF;
    return true;
}

QString MakeContentID(const QString &fileName)
{
    QString name = fileName;
    // Backslashes become slashes so Windows paths split too: C:\img\logo.png gives "<logo.png>".
    name.replace('\\', '/');
    return QStringLiteral("<%1>").arg(name.section('/', -1));
}

QString MimeTypeForFile(const QString &fileName)
{
    static const QMimeDatabase db;
    // Matches by extension only, never by reading the file; an unknown extension yields the
    // default type and so octet-stream.
    const QMimeType t = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!t.isValid() || t.isDefault())
        return QStringLiteral("application/octet-stream");
    return t.name();
}

void TEmailBuilder::Build(TMailMessage &Msg) const
{
    // The layout follows which of the two file lists are empty; HTML and plain text are always
    // included.
    if (m_attachments.isEmpty() && m_related.isEmpty())
        BuildAlternative(Msg);
    else if (m_related.isEmpty())
        BuildMixed(Msg);
    else if (m_attachments.isEmpty())
        BuildRelated(Msg);
    else
        BuildMixedRelated(Msg);
}

void TEmailBuilder::AddPicture(TMailMessage &Msg, const QString &file, int parent) const
{
    TMailPart &p = Msg.Parts[Msg.AddFilePart(file, parent)];
    p.ContentType = MimeTypeForFile(file);
    p.ContentID = MakeContentID(file);
    // An inline part with a Content-ID lets the HTML part refer to the picture by that ID.
    p.ContentDisposition = QStringLiteral("inline");
}

void TEmailBuilder::BuildAlternative(TMailMessage &Msg) const
{
    Msg.AddTextPart(QStringLiteral("text/plain"), -1, &m_plain);
    Msg.AddTextPart(QStringLiteral("text/html"), -1, &m_html);
    // The tree is alternative > [plain, html].
    Msg.ContentType = QStringLiteral("multipart/alternative");
}

void TEmailBuilder::BuildMixed(TMailMessage &Msg) const
{
    // The tree is mixed > [alternative > [plain, html], files]. ContentType stays empty for these
    // files, so the writer sends application/octet-stream.
    Msg.ContentType = QStringLiteral("multipart/mixed");
    const int alt = Msg.AddTextPart(QStringLiteral("multipart/alternative"), -1);
    Msg.AddTextPart(QStringLiteral("text/plain"), alt, &m_plain);
    Msg.AddTextPart(QStringLiteral("text/html"), alt, &m_html);
    for (const QString &f : m_attachments)
        Msg.AddFilePart(f, -1);
}

void TEmailBuilder::BuildRelated(TMailMessage &Msg) const
{
    // The tree is alternative > [plain, related > [html, pictures]], the HTML being the related
    // root.
    Msg.ContentType = QStringLiteral("multipart/alternative");
    Msg.AddTextPart(QStringLiteral("text/plain"), -1, &m_plain);
    const int rel = Msg.AddTextPart(QStringLiteral("multipart/related"), -1);
    Msg.AddTextPart(QStringLiteral("text/html"), rel, &m_html);
    for (const QString &f : m_related)
        AddPicture(Msg, f, rel);
}

void TEmailBuilder::BuildMixedRelated(TMailMessage &Msg) const
{
    // The tree is mixed > [related > [alternative > [plain, html], pictures], files]. The related
    // root is the alternative container, which gives type="multipart/alternative".
    Msg.ContentType = QStringLiteral("multipart/mixed");
    const int rel = Msg.AddTextPart(QStringLiteral("multipart/related"), -1);
    const int alt = Msg.AddTextPart(QStringLiteral("multipart/alternative"), rel);
    Msg.AddTextPart(QStringLiteral("text/plain"), alt, &m_plain);
    Msg.AddTextPart(QStringLiteral("text/html"), alt, &m_html);
    for (const QString &f : m_related)
        AddPicture(Msg, f, rel);
    for (const QString &f : m_attachments) {
        const int i = Msg.AddFilePart(f, -1);
        Msg.Parts[i].ContentType = MimeTypeForFile(f);
    }
}
