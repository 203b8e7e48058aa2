// The MIME writer, checked by structure as an independent parser (Python's e-mail package) reads
// the message: part tree, content types, encodings, Content-IDs and decoded contents.
#include "Comunes/MailBuilder.h"
#include "TempDir.h"
#include "TestServer.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace
{

// Makes the protected Attachments list reachable so the test can attach files.
class BuilderWithAttachments : public TEmailBuilder
{
public:
    using TEmailBuilder::Attachments;
};

// "type{child,child}" for a parsed node.
QString shape(const QJsonObject &n)
{
    // Recurses through "children". For example, an alternative node with two text children gives
    // "multipart/alternative{text/plain,text/html}". A node with no children gives its bare type.
    QString s = n["type"].toString();
    if (n.contains("children")) {
        QStringList kids;
        for (const auto &c : n["children"].toArray())
            kids << shape(c.toObject());
        s += '{' + kids.join(',') + '}';
    }
    return s;
}

// Flattens the parsed tree in pre-order, so the per-part checks visit every node, containers
// included.
void collect(const QJsonObject &n, std::vector<QJsonObject> &out)
{
    out.push_back(n);
    for (const auto &c : n["children"].toArray())
        collect(c.toObject(), out);
}

class MailBuilderTest : public TempDirTest
{
protected:
    // Returns the full path, since the builder is given file paths.
    QString writeFile(const QString &name, const QByteArray &data)
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    }
    QJsonObject parse(const TMailMessage &msg)
    {
        QByteArray raw;
        QString error;
        // A failed Serialize reports its error text. The raw bytes are still written and parsed,
        // so later checks show what came out.
        EXPECT_TRUE(msg.Serialize(raw, &error)) << error.toStdString();
        const QString file = writeFile(QStringLiteral("msg.eml"), raw);
        // mimeTree parses the written file with the independent parser and returns its findings as
        // JSON: the part tree, headers, bare_lf and max_line.
        return mimeTree(file);
    }
};

TEST_F(MailBuilderTest, FourLayoutsGiveTheirPartTreesWithProperEncodings)
{
    // Eight header bytes followed by 300 bytes of 0x01 give a binary body that must go as base64.
    // Its hash is checked after decoding.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(300, '\x01');
    const QString pic1 = writeFile("carta1.png", png);
    const QString pic2 = writeFile("carta2.jpg", "jpegdata");
    const QString doc = writeFile("informe.pdf", "%PDF-1.4 data");

    // Attachments wrap the message in multipart/mixed. Pictures put the HTML and its images in
    // multipart/related. With only pictures, the related part sits inside the alternative. With
    // both, the alternative sits inside the related part, which sits inside the mixed one.
    struct Case {
        bool pictures, attachments;
        QString tree;
    } cases[] = {
        {false, false, "multipart/alternative{text/plain,text/html}"},
        {false, true,
         "multipart/mixed{multipart/alternative{text/plain,text/html},application/pdf}"},
        {true, false,
         "multipart/alternative{text/plain,multipart/related{text/html,image/png,image/jpeg}}"},
        {true, true,
         "multipart/mixed{multipart/related{multipart/alternative{text/plain,text/html},image/png,"
         "image/jpeg},application/pdf}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tree.toStdString());
        BuilderWithAttachments b;
        b.HtmlText() = QStringList{"<html><body>", "<p>Querido «Nombre»</p>",
                                   "<img src=\"cid:carta1.png\">", "</body></html>"};
        b.PlainText() = QStringList{"Su lector de correo debe soportar HTML."};
        if (c.pictures)
            b.RelatedFiles() = QStringList{pic1, pic2};
        if (c.attachments)
            b.Attachments() = QStringList{doc};
        TMailMessage msg;
        msg.From = {"Asociación", "tesorero@example.org"};
        msg.Recipients.push_back({"Ana", "ana@example.org"});
        msg.Subject = "Prueba";
        b.Build(msg);

        const QJsonObject parsed = parse(msg);
        const QJsonObject tree = parsed["tree"].toObject();
        // An unknown attachment type in the mixed layout falls back to the generic type.
        QString expected = c.tree;
        if (c.attachments && !c.pictures)
            expected.replace("application/pdf", "application/octet-stream");
        EXPECT_EQ(shape(tree).toStdString(), expected.toStdString());
        // No line may end in a lone LF, and none may be longer than 998 characters, the line limit
        // for mail.
        EXPECT_FALSE(parsed["bare_lf"].toBool());
        EXPECT_LE(parsed["max_line"].toInt(), 998);

        std::vector<QJsonObject> nodes;
        collect(tree, nodes);
        for (const QJsonObject &n : nodes) {
            const QString type = n["type"].toString();
            SCOPED_TRACE(type.toStdString());
            EXPECT_TRUE(n["defects"].toArray().isEmpty());
            // Containers go as 7bit, text as quoted-printable, and every file part as base64.
            const QString expectedCte = type.startsWith("multipart/") ? "7bit"
                                        : type.startsWith("text/")    ? "quoted-printable"
                                                                      : "base64";
            EXPECT_EQ(n["cte"].toString(), expectedCte);
            if (type == "image/png") {
                EXPECT_EQ(n["cid"].toString(), "<carta1.png>");
                EXPECT_EQ(n["disposition"].toString(), "inline");
                // The decoded image must hash the same as the original bytes, so the base64 round
                // trip loses nothing.
                EXPECT_EQ(n["sha1"].toString().toLatin1(),
                          QCryptographicHash::hash(png, QCryptographicHash::Sha1).toHex());
            }
            if (type == "multipart/related") {
                // The root of a related container is its first part.
                EXPECT_EQ(n["root_type"].toString(),
                          n["children"].toArray().first().toObject()["type"].toString());
            }
            if (type == "image/jpeg") {
                EXPECT_EQ(n["cid"].toString(), "<carta2.jpg>");
            }
            if (type == "text/html") {
                EXPECT_TRUE(n["text"].toString().contains("Querido «Nombre»"));
            }
        }
    }
}

TEST_F(MailBuilderTest, RelatedLayoutLinksPartsToTheirContainers)
{
    TEmailBuilder b;
    // Two files with the same name in different folders. Neither is read here, and both get the
    // same Content-ID.
    b.RelatedFiles() = QStringList{"/a/carta1.jpg", "/b/carta1.jpg"};
    TMailMessage msg;
    b.Build(msg);
    ASSERT_EQ(msg.Parts.size(), 5u);
    EXPECT_EQ(msg.ContentType, "multipart/alternative");
    // ParentPart indexes into Parts, with -1 meaning directly under the message. The HTML and both
    // images hang under part 1, the related container. The message itself is the alternative
    // container.
    const int parents[] = {-1, -1, 1, 1, 1};
    const char *types[] = {"text/plain", "multipart/related", "text/html", "image/jpeg",
                           "image/jpeg"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(msg.Parts[i].ParentPart, parents[i]) << i;
        EXPECT_EQ(msg.Parts[i].ContentType, types[i]) << i;
    }
    // The Content-ID comes from the file name only.
    EXPECT_EQ(msg.Parts[3].ContentID, "<carta1.jpg>");
    EXPECT_EQ(msg.Parts[4].ContentID, "<carta1.jpg>");
    // No plain text was set, so the plain part's body is empty.
    EXPECT_TRUE(msg.Parts[0].Body.isEmpty());
}

TEST_F(MailBuilderTest, HeadersAreEncodedAndCannotBeInjected)
{
    TEmailBuilder b;
    b.HtmlText() = QStringList{"<p>x</p>"};
    TMailMessage msg;
    msg.From = {"Asociación \"Las Palmeras\"", "tesorero@example.org"};
    // The CR LF inside the display name and the subject must not start a new header. The parser
    // sees them joined to the text before them, and no Bcc header appears.
    msg.Recipients.push_back({"José Pérez\r\nBcc: intruso@example.com", "jose@example.org"});
    msg.Subject = "Cuota de año nuevo: ¡ya está aquí! ñandú ÑANDÚ con un asunto bastante más largo "
                  "de lo habitual\r\nBcc: intruso@example.com";
    msg.MailAgent = "Kovaria 1.1.2.0";
    b.Build(msg);
    const QJsonObject h = parse(msg)["headers"].toObject();
    EXPECT_EQ(h["subject"].toString(),
              "Cuota de año nuevo: ¡ya está aquí! ñandú ÑANDÚ con un asunto bastante más largo "
              "de lo habitual"
              "Bcc: intruso@example.com");
    EXPECT_FALSE(h.contains("bcc"));
    EXPECT_EQ(h["to"].toString(), "\"José PérezBcc: intruso@example.com\" <jose@example.org>");
    // Quotes in a display name are escaped inside the quoted phrase.
    EXPECT_EQ(h["from"].toString(), "\"Asociación \\\"Las Palmeras\\\"\" <tesorero@example.org>");
    EXPECT_EQ(h["x-mailer"].toString(), "Kovaria 1.1.2.0");
    EXPECT_EQ(h["mime-version"].toString(), "1.0");
    EXPECT_TRUE(h.contains("date"));
    EXPECT_TRUE(h.contains("message-id"));
}

// Addresses as the mail standards carry them: the domain in IDNA, a local part outside ASCII only
// where the server takes UTF-8, anything else refused.
TEST(MailAddresses, DomainsGoInIdnaAndLocalPartsOutsideAsciiNeedSmtpUtf8)
{
    const struct {
        const char *address;
        const char *text; // empty: refused
        bool utf8Local;
    } cases[] = {
        {"ana@example.org", "ana@example.org", false},
        {"ana@peña.es", "ana@xn--pea-8ma.es", false},
        {"ana@PEÑA.ES", "ana@xn--pea-8ma.es", false},
        {"josé.garcía@example.org", "josé.garcía@example.org", true},
        {"王@例え.jp", "王@xn--r8jz45g.jp", true},
        {"ana@-mal-.es", "", false},
        {"ana@", "", false},
        {"@example.org", "", false},
        {"a@b@example.org", "", false},
        {"ana maría@example.org", "", false},
    };
    for (const auto &c : cases) {
        const kvmime::EncodedAddress e = kvmime::encodeAddress(QString::fromUtf8(c.address));
        // An empty expected text marks a refused address.
        EXPECT_EQ(e.valid, *c.text != 0) << c.address;
        if (e.valid) {
            EXPECT_EQ(e.text, QByteArray(c.text)) << c.address;
            EXPECT_EQ(e.utf8Local, c.utf8Local) << c.address;
        }
    }

    TMailMessage msg;
    msg.From = {"Asociación", "tesorero@example.org"};
    msg.Recipients.push_back({"José García", QString::fromUtf8("josé.garcía@peña.es")});
    QByteArray raw;
    QString error;
    // Serialize refuses a non-ASCII local part unless Utf8Addresses is set. It names the address
    // in the error and leaves the output empty.
    EXPECT_FALSE(msg.Serialize(raw, &error));
    EXPECT_EQ(error, QString::fromUtf8("la dirección de correo «josé.garcía@peña.es» lleva letras "
                                       "fuera de ASCII antes de la arroba y el servidor de correo "
                                       "no las admite (SMTPUTF8)"));
    EXPECT_TRUE(raw.isEmpty());
    msg.Utf8Addresses = true;
    EXPECT_TRUE(msg.Serialize(raw, &error)) << qPrintable(error);
    // Allowed, the local part goes out in UTF-8, while the domain is still converted to IDNA.
    EXPECT_TRUE(raw.contains(QString::fromUtf8("<josé.garcía@xn--pea-8ma.es>\r\n").toUtf8()));
}

TEST_F(MailBuilderTest, QuotedPrintableBodiesDecodeToTheOriginalText)
{
    // The lines probe quoted-printable: non-ASCII letters, literal "=" and "=3D" that must be
    // escaped, a line over 300 characters that needs soft breaks, trailing spaces, a leading dot,
    // an empty line and a tab.
    const QStringList lines{
        "Línea con acentos: áéíóú ÁÉÍÓÚ ñ € «Nombre»",
        "a=b y 100% =3D no es un código",
        QString(200, 'x') + " línea muy larga " + QString(100, QChar(0xE9)),
        "espacios al final   ",
        ".punto al principio",
        "",
        "\ttabulador",
    };
    TEmailBuilder b;
    b.HtmlText() = lines;
    b.PlainText() = lines;
    TMailMessage msg;
    b.Build(msg);
    const QJsonObject tree = parse(msg)["tree"].toObject();
    // Both the plain and the HTML part must decode to the original lines, once CRLF becomes LF and
    // one final line end is dropped.
    for (const auto &c : tree["children"].toArray()) {
        QString text = c.toObject()["text"].toString();
        text.replace("\r\n", "\n");
        if (text.endsWith('\n'))
            text.chop(1);
        EXPECT_EQ(text.toStdString(), lines.join('\n').toStdString());
    }
}

TEST(MailBuilderHelpers, ContentIdAndMimeTypeComeFromTheFileName)
{
    EXPECT_EQ(MakeContentID("/tmp/x/carta1.jpg"), "<carta1.jpg>");
    EXPECT_EQ(MakeContentID("C:\\Cartas\\carta2.png"), "<carta2.png>");
    EXPECT_EQ(MimeTypeForFile("carta1.jpg"), "image/jpeg");
    EXPECT_EQ(MimeTypeForFile("carta1.png"), "image/png");
    // An unknown extension falls back to the generic binary type.
    EXPECT_EQ(MimeTypeForFile("carta1.zzqq"), "application/octet-stream");
}

} // namespace
