/*
 * Implements the letter on top of a text document made by newLetterTextDocument, with merge fields
 * installed and a map of pictures by name. Each picture's ShownPicture is handed to the text
 * through registerResource, so image items draw from the letter's own bytes. addPicture decides
 * every picture's name. insertDocument, copySelection, append and clone carry pictures along with
 * the text. insertDocument adds the source's pictures before inserting its text, so image items
 * whose name had to change can be rewritten inside the inserted range.
 */
#include "RichDocument.h"

#include "MergeFields.h"
#include "PictureObjects.h"
#include "platform/core/HeldFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace kv
{

namespace
{

// QTextDocument::clone() of a letter, still a letter.
std::unique_ptr<QTextDocument> cloneLetter(const QTextDocument *source)
{
    // The copy is made by newLetterTextDocument because showPicture and shownPicture act only on a
    // letter's own text document.
    std::unique_ptr<QTextDocument> copy = newLetterTextDocument();
    copy->setDefaultFont(source->defaultFont());
    copy->setDefaultTextOption(source->defaultTextOption());
    copy->setIndentWidth(source->indentWidth());
    copy->setMetaInformation(QTextDocument::DocumentTitle,
                             source->metaInformation(QTextDocument::DocumentTitle));
    if (!source->isEmpty())
        QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(source));
    // The root frame's format is copied separately, after the text.
    copy->rootFrame()->setFrameFormat(source->rootFrame()->frameFormat());
    return copy;
}

} // namespace

RichDocument::RichDocument() : m_doc(newLetterTextDocument())
{
    // Fields here take the on-screen look, the default of installFieldObjects.
    installFieldObjects(m_doc.get());
    clear();
}

RichDocument::~RichDocument() = default;

QFont RichDocument::defaultLetterFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(12);
    return font;
}

QPageLayout RichDocument::defaultPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

void RichDocument::clear()
{
    m_doc->clear();
    // The default font is set again after the document is emptied, so a new letter starts in
    // Tahoma 12.
    m_doc->setDefaultFont(defaultLetterFont());
    m_doc->setMetaInformation(QTextDocument::DocumentTitle, QString());
    m_pageLayout = defaultPageLayout();
    m_properties.clear();
    m_pictures.clear();
    // The text also forgets its pictures, so no image item keeps drawing a picture the map no
    // longer holds.
    forgetPictures(m_doc.get());
    // Marked unmodified last, so the resets above do not count as edits.
    m_doc->setModified(false);
}

QStringList RichDocument::usedPictureNames() const
{
    QStringList names;
    // Document blocks run in order and include the blocks inside table cells. Names compare
    // exactly here, unlike field names.
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                if (!names.contains(name))
                    names << name;
            }
        }
    }
    return names;
}

void RichDocument::registerResource(const QString &name, Picture &picture)
{
    // A picture already shared by a copy keeps its ShownPicture, so its header is read only once.
    if (!picture.shown)
        picture.shown = std::make_shared<const ShownPicture>(picture.data);
    showPicture(m_doc.get(), name, picture.shown);
}

QString RichDocument::addPicture(const QString &fileName, const QByteArray &data,
                                 std::shared_ptr<const ShownPicture> shown)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    // When no image reader recognises the bytes, the file is no picture and gets no name.
    if (format.isEmpty())
        return {};

    // Only the file-name part is used, so folders never enter the name. For example,
    // "/tmp/Foto.PNG" gives base "Foto" and extension "png".
    const QFileInfo info(QFileInfo(fileName).fileName());
    QString base = info.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("imagen");
    QString extension = info.suffix().toLower();
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]{1,5}$"));
    // An extension that is empty, longer than five characters or not plain letters and digits is
    // replaced by the detected format, with "jpeg" written as "jpg". For example, "scan" holding
    // PNG bytes becomes "scan.png".
    if (!valid.match(extension).hasMatch())
        extension = format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);

    // Bytes shared with a copy of this letter are the same without reading them through.
    const auto taken = [this, &data](const QString &n) {
        // A name is taken only by a picture with different bytes. When both arrays point to the
        // same storage and have the same size, the full byte comparison is skipped.
        const auto it = m_pictures.constFind(n);
        return it != m_pictures.cend() &&
               !(it->data.constData() == data.constData() && it->data.size() == data.size()) &&
               it->data != data;
    };
    QString name = base + QLatin1Char('.') + extension;
    // For example, when "logo.png" holds other bytes, the next names tried are "logo (2).png",
    // then "logo (3).png", and so on.
    for (int n = 2; taken(name); ++n)
        name = QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(extension);
    // When the name already holds these same bytes, nothing is stored again and the existing name
    // is answered.
    if (!m_pictures.contains(name)) {
        // The same bytes under the same name are shown already; new ones are read once.
        Picture picture{data, extension,
                        shown ? std::move(shown) : std::make_shared<const ShownPicture>(data)};
        // A header with no usable size leaves the map unchanged and answers an empty name.
        if (picture.shown->isNull())
            return {};
        // The picture is registered as it is stored in the map, so the entry keeps its
        // ShownPicture.
        registerResource(name, m_pictures.insert(name, std::move(picture)).value());
    }
    return name;
}

void RichDocument::insertPictureItem(QTextCursor &cursor, const QString &name)
{
    QTextImageFormat format;
    format.setName(name);
    cursor.insertImage(format);
}

bool RichDocument::insertPicture(QTextCursor &cursor, const QString &filePath, QString *error)
{
    if (kv::refuseHeldFile(filePath, error))
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se puede abrir el archivo «%1»: %2")
                         .arg(QFileInfo(filePath).fileName(), file.errorString());
        return false;
    }
    // The full path is passed, but addPicture keeps only its file name.
    const QString name = addPicture(filePath, file.readAll());
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("El archivo «%1» no contiene una imagen que se pueda leer.")
                         .arg(QFileInfo(filePath).fileName());
        return false;
    }
    insertPictureItem(cursor, name);
    return true;
}

void RichDocument::insertDocument(QTextCursor &cursor, const RichDocument &source)
{
    // Maps each source picture name to the different name it got in this document.
    QMap<QString, QString> renamed;
    for (const QString &name : source.usedPictureNames()) {
        const auto picture = source.m_pictures.constFind(name);
        if (picture == source.m_pictures.cend())
            continue;
        // The source's ShownPicture is passed along, so its bytes are not read again.
        const QString given = addPicture(name, picture->data, picture->shown);
        if (!given.isEmpty() && given != name)
            renamed.insert(name, given);
    }

    // The insertion and the renaming form one edit block, so an undo reverts both together.
    cursor.beginEditBlock();
    const int start = cursor.position();
    cursor.insertFragment(QTextDocumentFragment(source.m_doc.get()));
    const int end = cursor.position();
    if (!renamed.isEmpty()) {
        struct Item {
            int position, length;
            QTextImageFormat format;
        };
        // Items are collected first and changed afterwards, because setting formats while walking
        // fragments can split or merge them under the iteration.
        std::vector<Item> items;
        for (QTextBlock block = m_doc->findBlock(start); block.isValid() && block.position() <= end;
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextImageFormat image = fragment.charFormat().toImageFormat();
                // Image items outside the inserted range may carry the old name for this
                // document's own picture, so they keep it.
                if (!fragment.charFormat().isImageFormat() || !renamed.contains(image.name()) ||
                    fragment.position() < start || fragment.position() >= end)
                    continue;
                image.setName(renamed.value(image.name()));
                items.push_back({fragment.position(), fragment.length(), image});
            }
        }
        for (const Item &item : items) {
            QTextCursor c(m_doc.get());
            c.setPosition(item.position);
            c.setPosition(item.position + item.length, QTextCursor::KeepAnchor);
            // Each item gets its whole format back with only the name changed, so its width and
            // height stay as they were.
            c.setCharFormat(item.format);
        }
    }
    cursor.endEditBlock();
}

std::unique_ptr<RichDocument> RichDocument::copySelection(const QTextCursor &cursor) const
{
    auto part = std::make_unique<RichDocument>();
    // The new document starts with clear's defaults. Copying the font keeps unstyled text of the
    // selection looking the same.
    part->m_doc->setDefaultFont(m_doc->defaultFont());
    QTextCursor(part->m_doc.get()).insertFragment(cursor.selection());
    // Only pictures the selection actually uses are copied, and they share their ShownPicture.
    for (const QString &name : part->usedPictureNames()) {
        const auto picture = m_pictures.constFind(name);
        if (picture != m_pictures.cend())
            part->registerResource(name, part->m_pictures.insert(name, *picture).value());
    }
    // The page setup comes along; the properties do not.
    part->m_pageLayout = m_pageLayout;
    return part;
}

void RichDocument::append(const RichDocument &source)
{
    const bool wasEmpty = m_doc->isEmpty();
    if (wasEmpty)
        m_pageLayout = source.m_pageLayout;
    QTextCursor cursor(m_doc.get());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!wasEmpty)
        cursor.insertBlock(source.m_doc->begin().blockFormat(), source.m_doc->begin().charFormat());
    const int start = cursor.position();
    insertDocument(cursor, source);
    if (!wasEmpty) {
        // Every copy starts on a new page.
        QTextCursor first(m_doc.get());
        first.setPosition(start);
        QTextBlockFormat format = first.blockFormat();
        // The page break is OR-ed into the existing policy, so an "always after" break already on
        // that block is kept.
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        first.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

void RichDocument::insertPageBreak(QTextCursor &cursor)
{
    QTextBlockFormat format = cursor.blockFormat();
    // This replaces the cursor block's break policy, so the new paragraph carries only a break
    // before it.
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(format);
}

void RichDocument::swap(RichDocument &other) noexcept
{
    std::swap(m_doc, other.m_doc);
    std::swap(m_pageLayout, other.m_pageLayout);
    std::swap(m_properties, other.m_properties);
    std::swap(m_pictures, other.m_pictures);
}

void RichDocument::insertTable(QTextCursor &cursor, int rows, int columns)
{
    // Zero or negative sizes insert nothing.
    if (rows < 1 || columns < 1)
        return;
    // Without widths an empty column would be as narrow as its padding.
    QTextTableFormat format;
    format.setBorder(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // For example, three columns get 33.33 % each.
    format.setColumnWidthConstraints(
        QList<QTextLength>(columns, QTextLength(QTextLength::PercentageLength, 100.0 / columns)));
    cursor.insertTable(rows, columns, format);
}

std::unique_ptr<RichDocument> RichDocument::clone() const
{
    auto copy = std::make_unique<RichDocument>();
    // The copy replaces the document its constructor made, so merge fields must be installed again
    // on the new one.
    copy->m_doc = cloneLetter(m_doc.get());
    installFieldObjects(copy->m_doc.get());
    copy->m_pageLayout = m_pageLayout;
    copy->m_properties = m_properties;
    copy->m_pictures = m_pictures;
    // Every picture is registered, used or not, and each shares the original's ShownPicture.
    for (auto it = copy->m_pictures.begin(); it != copy->m_pictures.end(); ++it)
        copy->registerResource(it.key(), *it);
    return copy;
}

} // namespace kv
