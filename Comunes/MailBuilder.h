#pragma once
// TEmailBuilder turns the pieces of an HTML e-mail (HTML body, plain-text alternative, inline
// pictures, attachments) into the part tree of a TMailMessage, and TMailMessage writes itself as
// an RFC 5322 / MIME message. No widget code: the builder and the writer are tested on their own.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// One part of a message. Parts are kept in creation order; ParentPart is the position of the
// container part, -1 for a part of the message itself.
struct TMailPart {
    enum class Kind { Text, File };
    Kind PartKind = Kind::Text;
    QString ContentType; // "text/plain", "multipart/related", "image/jpeg", ...
    int ParentPart = -1;
    QStringList Body;           // text parts: the lines of the body
    QString FileName;           // file parts: full path of the file
    QString ContentID;          // file parts: "<name>", empty for none
    QString ContentDisposition; // file parts: "inline" or "attachment" (empty: attachment)
};

struct TMailAddress {
    QString Name;
    QString Address;
    // "Name <address>", or the address alone when there is no name.
    QString Display() const;
};

class TMailMessage
{
public:
    QString ContentType; // overwritten by the builder
    TMailAddress From;
    std::vector<TMailAddress> Recipients;
    QString Subject;
    QString MailAgent; // X-Mailer header; empty for none
    std::vector<TMailPart> Parts;
    // The server offered SMTPUTF8: an address whose local part holds letters outside ASCII is
    // written in UTF-8 (RFC 6531/6532). Without it, Serialize refuses such an address.
    bool Utf8Addresses = false;

    void Clear();
    int AddTextPart(const QString &contentType, int parent, const QStringList *body = nullptr);
    int AddFilePart(const QString &fileName, int parent);

    // The whole message, CR LF line ends, ready for SMTP. Header values lose any CR or LF, words
    // outside ASCII are encoded (RFC 2047), the domain of every address in IDNA ("xn--"); text
    // parts go quoted-printable, files base64, the multipart containers 7bit. False with a
    // Spanish message in *error when a file cannot be read or an address cannot be written
    // (see kvmime::encodeAddress).
    bool Serialize(QByteArray &out, QString *error = nullptr) const;
};

// "<name>" for a file name in any folder.
QString MakeContentID(const QString &fileName);
// The MIME type of a file from its name; "application/octet-stream" when it is not known.
QString MimeTypeForFile(const QString &fileName);

class TEmailBuilder
{
public:
    TEmailBuilder() = default;
    virtual ~TEmailBuilder() = default;

    QStringList &HtmlText() { return m_html; }
    QStringList &RelatedFiles() { return m_related; }
    QStringList &PlainText() { return m_plain; }

    // Appends the parts of one of the four layouts to Msg (expected empty) and sets its type.
    void Build(TMailMessage &Msg) const;

protected:
    // Nothing in the program attaches files; kept for the layouts that carry attachments.
    QStringList &Attachments() { return m_attachments; }

private:
    void BuildAlternative(TMailMessage &Msg) const;
    void BuildMixed(TMailMessage &Msg) const;
    void BuildRelated(TMailMessage &Msg) const;
    void BuildMixedRelated(TMailMessage &Msg) const;
    void AddPicture(TMailMessage &Msg, const QString &file, int parent) const;

    QStringList m_html;
    QStringList m_attachments;
    QStringList m_related;
    QStringList m_plain;
};

namespace kvmime
{
// Encoders used by the writer; exposed for the tests.
QByteArray quotedPrintable(const QByteArray &data); // CR LF in data are hard line breaks
QByteArray encodeHeaderWord(const QString &text);   // ASCII unchanged, else RFC 2047 B words
QString cleanHeaderValue(const QString &text);      // CR and LF removed

// An e-mail address as the mail standards carry it: the domain in IDNA (UTS #46 through ICU,
// "peña.es" -> "xn--pea-8ma.es"), the local part as it is, in UTF-8. A local part with letters
// outside ASCII can only travel where the server offers SMTPUTF8.
struct EncodedAddress {
    QByteArray text;        // local@domain, the domain in ASCII
    bool utf8Local = false; // the local part holds characters outside ASCII
    bool valid = false;     // one at sign, a local part, a domain IDNA accepts
};
EncodedAddress encodeAddress(const QString &address);
// Why an address cannot be sent, in Spanish, or an empty text: not valid, or a local part
// outside ASCII to a server without SMTPUTF8.
QString addressRefusal(const QString &address, bool serverTakesUtf8);
} // namespace kvmime
