// The ".rvf" letter file: a small XML container, versioned and self-contained.
//
//   <kovaria-document version="2">
//     <page width="210" height="297" orientation="portrait" left="20" top="20" right="20"
//           bottom="20"/>                                  (millimetres)
//     <font>QFont description of the default font</font>
//     <property name="...">value</property>                (any number)
//     <text>the document as HTML; fields as U+E000 name U+E001</text>
//     <picture name="logo.png" extension="png" bytes="1234"/>
//     <digest>BLAKE2b-256 of the text and the pictures, hexadecimal</digest>
//   </kovaria-document>
//   one NUL byte, then the original bytes of the pictures, one after the other in the order of
//   their elements.
//
// The pictures follow the XML as they are, so that a letter of many photos opens without reading
// megabytes of text. Version 1, still read, held each picture in its element as base64 and a
// SHA-256 digest, and had nothing after the XML.
//
// Every part is checked before the document is touched, so a damaged file changes nothing.
#include "MergeFields.h"
#include "PictureObjects.h"
#include "RichDocument.h"
#include "platform/core/WholeFile.h"

#include "platform/core/HeldFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace kv
{

namespace
{

// The XML root name, checked first on reading and written first on saving.
const QString kRoot = QStringLiteral("kovaria-document");
// Both field delimiters are single characters, which fieldsToText wraps around field names in the
// saved HTML and textToFields searches for on loading.
const QString kFieldOpen = QString(QChar(0xE000));
const QString kFieldClose = QString(QChar(0xE001));

// Holds everything read from a file so that nothing reaches the document until the whole file has
// passed its checks.
struct RvfContent {
    QPageLayout pageLayout;
    QFont font;
    QMap<QString, QString> properties;
    QString html;
    QMap<QString, RichDocument::Picture> pictures;
};

// Hashes the HTML, then each picture's name and bytes in the map's key order. Saving and loading
// both pass a QMap, so both hash in the same order. The page, font and properties are not covered.
QByteArray digestOf(int version, const QString &html,
                    const QMap<QString, RichDocument::Picture> &pictures)
{
    QCryptographicHash hash(version >= 2 ? QCryptographicHash::Blake2b_256
                                         : QCryptographicHash::Sha256);
    hash.addData(html.toUtf8());
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        hash.addData(it.key().toUtf8());
        hash.addData(it->data);
    }
    return hash.result().toHex();
}

QString number(double value)
{
    // Ten significant digits in 'g' form write whole sizes without decimals, for example "210",
    // and keep fractions such as "25.4".
    return QString::number(value, 'g', 10);
}

bool validExtension(const QString &extension)
{
    // Allows 1 to 5 lowercase letters or digits, so "png" passes while "PNG" and a six-character
    // extension fail.
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]{1,5}$"));
    return valid.match(extension).hasMatch();
}

// XML 1.0 cannot hold most control characters: they are dropped rather than writing a file that
// could not be read back.
QString xmlSafe(QString text)
{
    // Drops the C0 control characters other than tab, line feed and carriage return, and also
    // U+FFFE and U+FFFF.
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF;
    });
    return text;
}

// Newer is kept apart from Damaged so the caller can tell the user that a newer program is needed.
enum class ReadResult { Ok, Damaged, Newer };

ReadResult readContent(const QByteArray &data, RvfContent &out)
{
    // XML holds no NUL: one ends the XML and begins the pictures' bytes.
    const qsizetype end = data.indexOf('\0');
    // For example, with the NUL at byte 700, picture bytes are taken from 701 onward.
    qsizetype next = end < 0 ? data.size() : end + 1; // where the next picture's bytes begin
    // fromRawData wraps the bytes before the NUL without copying them, which is safe because data
    // outlives the reader.
    QXmlStreamReader xml(end < 0 ? data : QByteArray::fromRawData(data.constData(), end));
    if (!xml.readNextStartElement() || xml.name() != kRoot)
        return ReadResult::Damaged;
    bool versionOk = false;
    const int version = xml.attributes().value(QStringLiteral("version")).toInt(&versionOk);
    if (!versionOk || version < 1)
        return ReadResult::Damaged;
    // Version numbers above FormatVersion are refused before any element is read.
    if (version > RichDocument::FormatVersion)
        return ReadResult::Newer;

    bool havePage = false, haveText = false, haveDigest = false;
    QByteArray digest;
    while (xml.readNextStartElement()) {
        const auto attrs = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            bool ok = true;
            // Each measurement must parse, be finite and lie in [0, 10000). One failure leaves ok
            // false for all of them.
            auto mm = [&](const char *name) {
                bool one = false;
                const double v = attrs.value(QLatin1String(name)).toDouble(&one);
                ok = ok && one && std::isfinite(v) && v >= 0 && v < 10000;
                return v;
            };
            const double width = mm("width"), height = mm("height");
            const QMarginsF margins(mm("left"), mm("top"), mm("right"), mm("bottom"));
            // Any orientation value other than "landscape", including a missing one, reads as
            // portrait.
            const auto orientation =
                attrs.value(QStringLiteral("orientation")) == QLatin1String("landscape")
                    ? QPageLayout::Landscape
                    : QPageLayout::Portrait;
            if (!ok || width <= 0 || height <= 0)
                return ReadResult::Damaged;
            // The page is built with no margins, and StandardMode then makes setMargins check the
            // file's margins instead of taking them as they are. A refusal marks the file damaged.
            out.pageLayout = QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Millimeter),
                                         orientation, QMarginsF(), QPageLayout::Millimeter);
            out.pageLayout.setMode(QPageLayout::StandardMode);
            if (!out.pageLayout.isValid() || !out.pageLayout.setMargins(margins))
                return ReadResult::Damaged;
            havePage = true;
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("font")) {
            // The caller has already set the default letter font, so a file with no font element
            // keeps it.
            if (!out.font.fromString(xml.readElementText()))
                return ReadResult::Damaged;
        } else if (xml.name() == QLatin1String("property")) {
            const QString name = attrs.value(QStringLiteral("name")).toString();
            // A repeated property name keeps the last value, and an empty name is accepted.
            out.properties.insert(name, xml.readElementText());
        } else if (xml.name() == QLatin1String("text")) {
            if (haveText)
                return ReadResult::Damaged;
            out.html = xml.readElementText();
            haveText = true;
        } else if (xml.name() == QLatin1String("picture")) {
            const QString name = attrs.value(QStringLiteral("name")).toString();
            const QString extension = attrs.value(QStringLiteral("extension")).toString();
            // Names that are empty, hold a path separator or repeat an earlier picture are
            // refused, as are extensions validExtension rejects.
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || !validExtension(extension) ||
                name.contains(QLatin1Char('\\')) || out.pictures.contains(name))
                return ReadResult::Damaged;
            QByteArray bytes;
            if (version >= 2) {
                bool sized = false;
                const qlonglong size = attrs.value(QStringLiteral("bytes")).toLongLong(&sized);
                // In version 2 the element must be empty and its size must fit in the bytes still
                // unread. For example, after the NUL at 700 in a 1000-byte file, pictures of 200
                // and 99 bytes fill 701 to 999 exactly.
                if (!sized || size <= 0 || size > data.size() - next ||
                    !xml.readElementText().isEmpty())
                    return ReadResult::Damaged;
                bytes = data.mid(next, size);
                next += size;
            } else {
                // Version 1 pictures are base64 in the element text, and any invalid character
                // aborts the decode.
                const auto decoded = QByteArray::fromBase64Encoding(
                    xml.readElementText().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    return ReadResult::Damaged;
                bytes = *decoded;
            }
            // Its header read here once, to check it is a picture, and kept for the letter.
            auto shown = std::make_shared<const ShownPicture>(bytes);
            if (shown->isNull())
                return ReadResult::Damaged;
            out.pictures.insert(name, {std::move(bytes), extension, std::move(shown)});
        } else if (xml.name() == QLatin1String("digest")) {
            // When there are several digest elements, the last one is the one compared.
            digest = xml.readElementText().toLatin1();
            haveDigest = true;
        } else {
            xml.skipCurrentElement(); // a later minor addition: ignored
        }
        if (xml.hasError())
            return ReadResult::Damaged;
    }
    // The rest of the file must be well formed too.
    while (!xml.atEnd())
        xml.readNext();
    // The tail must be used up exactly by the version 2 pictures, a version 1 file must contain no
    // NUL, and the stored digest must equal one computed again from what was read.
    if (xml.hasError() || !havePage || !haveText || !haveDigest || next != data.size() ||
        (version < 2 && end >= 0) || digest != digestOf(version, out.html, out.pictures))
        return ReadResult::Damaged;
    return ReadResult::Ok;
}

} // namespace

QByteArray RichDocument::toRvf() const
{
    // Fields are turned into delimited text on a clone, so the document being edited keeps its
    // field objects.
    std::unique_ptr<QTextDocument> copy(m_doc->clone());
    fieldsToText(copy.get(), kFieldOpen, kFieldClose);
    const QString html = xmlSafe(copy->toHtml());

    QMap<QString, Picture> used;
    // Only pictures the text refers to and the store holds are saved, so unused ones are dropped
    // from the file.
    for (const QString &name : usedPictureNames()) {
        if (m_pictures.contains(name))
            used.insert(name, m_pictures.value(name));
    }

    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeAttribute(QStringLiteral("version"), QString::number(FormatVersion));

    const QSizeF size = m_pageLayout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF margins = m_pageLayout.margins(QPageLayout::Millimeter);
    xml.writeEmptyElement(QStringLiteral("page"));
    xml.writeAttribute(QStringLiteral("width"), number(size.width()));
    xml.writeAttribute(QStringLiteral("height"), number(size.height()));
    xml.writeAttribute(QStringLiteral("orientation"),
                       m_pageLayout.orientation() == QPageLayout::Landscape
                           ? QStringLiteral("landscape")
                           : QStringLiteral("portrait"));
    xml.writeAttribute(QStringLiteral("left"), number(margins.left()));
    xml.writeAttribute(QStringLiteral("top"), number(margins.top()));
    xml.writeAttribute(QStringLiteral("right"), number(margins.right()));
    xml.writeAttribute(QStringLiteral("bottom"), number(margins.bottom()));

    xml.writeTextElement(QStringLiteral("font"), m_doc->defaultFont().toString());
    for (auto it = m_properties.cbegin(); it != m_properties.cend(); ++it) {
        xml.writeStartElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), xmlSafe(it.key()));
        xml.writeCharacters(xmlSafe(it.value()));
        xml.writeEndElement();
    }
    xml.writeTextElement(QStringLiteral("text"), html);
    // Picture elements and the bytes appended after the NUL both walk the same map, so their order
    // matches what readContent expects.
    qsizetype pictureBytes = 0;
    for (auto it = used.cbegin(); it != used.cend(); ++it) {
        xml.writeEmptyElement(QStringLiteral("picture"));
        xml.writeAttribute(QStringLiteral("name"), it.key());
        xml.writeAttribute(QStringLiteral("extension"), it->extension);
        xml.writeAttribute(QStringLiteral("bytes"), QString::number(it->data.size()));
        pictureBytes += it->data.size();
    }
    xml.writeTextElement(QStringLiteral("digest"),
                         QString::fromLatin1(digestOf(FormatVersion, html, used)));
    xml.writeEndElement();
    xml.writeEndDocument();
    data.reserve(data.size() + 1 + pictureBytes);
    data.append('\0');
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        data.append(it->data);
    return data;
}

bool RichDocument::fromRvf(const QByteArray &data, QString *error)
{
    RvfContent content;
    // Set before parsing so a file without a font element still opens in the default letter font.
    content.font = defaultLetterFont();
    switch (readContent(data, content)) {
    case ReadResult::Ok:
        break;
    case ReadResult::Newer:
        if (error)
            *error = QStringLiteral("El documento se guardó con una versión más reciente del "
                                    "programa y no se puede abrir.");
        return false;
    case ReadResult::Damaged:
        if (error)
            *error = QStringLiteral("El documento no tiene un formato válido o está dañado.");
        return false;
    }

    // Reached only after every check has passed, so a failed read leaves the current document as
    // it was.
    clear();
    m_pageLayout = content.pageLayout;
    m_properties = content.properties;
    m_doc->setDefaultFont(content.font);
    for (auto it = content.pictures.cbegin(); it != content.pictures.cend(); ++it)
        registerResource(it.key(), m_pictures.insert(it.key(), *it).value());
    m_doc->setHtml(content.html);
    // The field delimiters in the loaded text are turned back into fields, and then the document
    // is marked unmodified because it matches its file.
    textToFields(m_doc.get(), kFieldOpen, kFieldClose);
    m_doc->setModified(false);
    return true;
}

bool RichDocument::save(const QString &path, QString *error) const
{
    QString why;
    // The whole file is produced in memory and passed to writeWholeFile in one call.
    if (!kv::writeWholeFile(path, toRvf(), &why)) {
        if (error)
            *error = QStringLiteral("No se puede guardar el archivo «%1»: %2")
                         .arg(QFileInfo(path).fileName(), why);
        return false;
    }
    // The modified flag is cleared only after a successful write.
    m_doc->setModified(false);
    return true;
}

bool RichDocument::load(const QString &path, QString *error)
{
    // A file that refuseHeldFile rejects is never opened, and that call fills in the error.
    if (kv::refuseHeldFile(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se puede abrir el archivo «%1»: %2")
                         .arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    QString why;
    // Any reason fromRvf gives is added after the file's name in the error message.
    if (!fromRvf(file.readAll(), &why)) {
        if (error)
            *error = QStringLiteral("No se puede abrir el archivo «%1». %2")
                         .arg(QFileInfo(path).fileName(), why);
        return false;
    }
    return true;
}

} // namespace kv
