/*
 * Exports a rich document as an HTML file with its pictures as separate files beside it.
 * exportHtml works on a clone, so the caller's document is never changed. On the clone, merge
 * fields become their «name» text and each used picture is written as base plus a number.
 * renameImages then points the image formats at those file names. The generated HTML has each img
 * tag on a line of its own and a charset declaration added when Qt left none, and is written in
 * UTF-8.
 */
#include "HtmlExport.h"

#include "MergeFields.h"
#include "RichDocument.h"
#include "platform/core/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace kv
{

namespace
{

// Wraps writeWholeFile and adds the native path to the message.
bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    QString why;
    if (writeWholeFile(path, data, &why))
        return true;
    if (error)
        *error = QStringLiteral("No se puede escribir el archivo «%1»: %2")
                     .arg(QDir::toNativeSeparators(path), why);
    return false;
}

// Gives every image item of the document the name of its exported file.
void renameImages(QTextDocument *doc, const QMap<QString, QString> &exportName)
{
    struct Item {
        int position, length;
        QTextImageFormat format;
    };
    // Formats are collected first and applied afterwards, because setCharFormat can merge or split
    // the very fragments being iterated.
    std::vector<Item> items;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            // An image without an exported file keeps its name.
            image.setName(exportName.value(image.name(), image.name()));
            items.push_back({fragment.position(), fragment.length(), image});
        }
    }
    for (const Item &item : items) {
        QTextCursor cursor(doc);
        cursor.setPosition(item.position);
        cursor.setPosition(item.position + item.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(item.format);
    }
}

// Puts each <img> tag on a line of its own. The line breaks sit inside comments, so they add no
// space to the text (paragraphs keep white space as written).
QString imagesOnOwnLines(const QString &html)
{
    // \b stops the match at words such as <imgx; [^>]* takes the attributes up to the first '>'.
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"));
    QString out;
    qsizetype last = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        out += QStringLiteral("<!--\n-->") + m.captured() + QStringLiteral("<!--\n-->");
        last = m.capturedEnd();
    }
    out += html.mid(last);
    return out;
}

} // namespace

bool exportHtml(const RichDocument &doc, const QString &htmlPath, const QString &title,
                QString *error)
{
    const QFileInfo target(htmlPath);
    const QDir folder = target.absoluteDir();
    const QString base = target.completeBaseName();

    std::unique_ptr<RichDocument> copy = doc.clone();
    QTextDocument *text = copy->document();
    // The delimiters come from fieldMark itself: fieldMark("") is "«»", so open is "«" and close
    // is "»".
    fieldsToText(text, fieldMark(QString()).left(1), fieldMark(QString()).right(1));

    QMap<QString, QString> exportName;
    int number = 0;
    // A name missing from pictures() uses no number, so the numbers stay consecutive: for base
    // "carta" the files are carta1.png, carta2.jpg and so on.
    for (const QString &name : copy->usedPictureNames()) {
        const auto picture = copy->pictures().constFind(name);
        if (picture == copy->pictures().cend())
            continue;
        const QString fileName = QStringLiteral("%1%2.%3").arg(base).arg(++number).arg(
            picture->extension.isEmpty() ? QStringLiteral("png") : picture->extension);
        // Stops at the first picture that cannot be written; files already written stay on disk.
        if (!writeFile(folder.filePath(fileName), picture->data, error))
            return false;
        exportName.insert(name, fileName);
    }
    renameImages(text, exportName);

    // fileName() drops any folder part of the title: "docs/Carta" becomes "Carta".
    text->setMetaInformation(QTextDocument::DocumentTitle, QFileInfo(title).fileName());
    QString html = imagesOnOwnLines(text->toHtml());
    // The check is loose: "charset" anywhere in the HTML, even in the text, keeps the meta tag
    // out.
    if (!html.contains(QLatin1String("charset"), Qt::CaseInsensitive))
        html.replace(QLatin1String("<head>"),
                     QLatin1String("<head><meta http-equiv=\"Content-Type\" "
                                   "content=\"text/html; charset=utf-8\" />"));
    return writeFile(target.absoluteFilePath(), html.toUtf8(), error);
}

} // namespace kv
