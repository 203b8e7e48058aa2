/*
 * Builds a RichDocument that holds every kind of content the document supports, plus helpers that
 * make encoded pictures and read the character or block format at a piece of text, and gtest
 * printers so QString and QStringList values show as text in failures. makeLetter writes through
 * one QTextCursor from start to end, so each setCharFormat, insertBlock or createList shapes what
 * is typed after it. The merge, export and print tests count on this exact content: its fields,
 * its two pictures, its page break and its page setup.
 */
#pragma once
// A letter that uses every feature of the document, for the tests of its file, merge, export and
// printing.

#include "platform/richtext/MergeFields.h"
#include "platform/richtext/RichDocument.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <memory>
#include <ostream>

// Readable QString and QStringList in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// gtest finds these overloads by name for values of these types, instead of printing their raw
// bytes.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace kvtest
{

// Encodes a solid image of one colour in the given format, 40 by 24 unless told otherwise.
inline QByteArray pictureBytes(const char *format, QColor colour, QSize size = {40, 24})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Text of the char format at the first occurrence of `text`.
inline QTextCharFormat formatOf(const QTextDocument *doc, const QString &text)
{
    // find returns a cursor selecting the match; a cursor's charFormat is that of the character
    // before its position, so reading at selectionStart + 1 gives the format of the match's first
    // character.
    QTextCursor c = doc->find(text);
    // QTextCursor needs a non-const document; the cursor here only reads.
    QTextCursor at(const_cast<QTextDocument *>(doc));
    at.setPosition(c.selectionStart() + 1);
    return at.charFormat();
}

inline QTextBlockFormat blockOf(const QTextDocument *doc, const QString &text)
{
    // The block format of the block holding the first match.
    return doc->find(text).blockFormat();
}

// "Estimado «Nombre» «Apellidos»:" in bold Arial 14, a centred paragraph, a bullet list and a
// numbered list, a hyperlink, two pictures, a page break, and a table holding a nested table with
// the field «Poblacion» in a cell.
inline std::unique_ptr<kv::RichDocument> makeLetter()
{
    auto letter = std::make_unique<kv::RichDocument>();
    QTextDocument *doc = letter->document();
    QTextCursor c(doc);

    QTextCharFormat bold;
    bold.setFontFamilies({QStringLiteral("Arial")});
    bold.setFontPointSize(14);
    bold.setFontWeight(QFont::Bold);
    // With no selection, setCharFormat sets the format for what is typed next, so the greeting and
    // both fields come out in bold Arial 14.
    c.setCharFormat(bold);
    c.insertText(QStringLiteral("Estimado "));
    kv::insertField(c, QStringLiteral("Nombre"));
    c.insertText(QStringLiteral(" "));
    kv::insertField(c, QStringLiteral("Apellidos"));
    c.insertText(QStringLiteral(":"));

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setTopMargin(12);
    centred.setIndent(1);
    centred.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    // The empty char format given to insertBlock stops the bold carrying into the new paragraph.
    c.insertBlock(centred, QTextCharFormat());
    QTextCharFormat styled;
    styled.setFontItalic(true);
    styled.setFontUnderline(true);
    styled.setForeground(QColor(0x80, 0x00, 0x00));
    styled.setBackground(QColor(0xFF, 0xFF, 0x00));
    c.insertText(QStringLiteral("cursiva subrayada"), styled);
    // This «Nombre» is typed text, not a field: merging must leave it as written in every copy.
    c.insertText(QStringLiteral(" y normal «Nombre» escrito a mano"), QTextCharFormat());

    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    c.createList(bullets);
    c.insertText(QStringLiteral("primer punto"));
    // The plain insertBlock stays in the bullet list, so "segundo punto" is its second item; the
    // next block gets a default format, which createList then turns into the numbered list.
    c.insertBlock();
    c.insertText(QStringLiteral("segundo punto"));
    c.insertBlock(QTextBlockFormat());
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    c.createList(numbers);
    c.insertText(QStringLiteral("paso uno"));

    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://www.example.org/socios"));
    link.setFontUnderline(true);
    link.setForeground(QColor(Qt::blue));
    c.insertText(QStringLiteral("nuestra web"), link);
    c.insertText(QStringLiteral(" y el logotipo "), QTextCharFormat());
    // addPicture returns the name that insertPictureItem places; the full path given for the
    // signature is kept as "Firma.jpg", the name the export test looks up.
    letter->insertPictureItem(c, letter->addPicture(QStringLiteral("logo asociación.png"),
                                                    pictureBytes("PNG", Qt::blue)));
    c.insertText(QStringLiteral(" y la firma "));
    letter->insertPictureItem(c, letter->addPicture(QStringLiteral("/home/ana/Firma.JPG"),
                                                    pictureBytes("JPG", Qt::white)));

    // The break before "Segunda página" gives the letter two printed pages, the count the print
    // tests expect for each copy.
    kv::RichDocument::insertPageBreak(c);
    c.insertText(QStringLiteral("Segunda página"));
    c.insertBlock(QTextBlockFormat());
    QTextTable *outer = c.insertTable(2, 2);
    outer->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Datos"));
    QTextCursor inner = outer->cellAt(1, 1).firstCursorPosition();
    // A 1 by 2 table nested in cell (1, 1) of the 2 by 2 table; its first cell holds the field
    // «Poblacion», which merging must replace without leaving the nested table.
    QTextTable *nested = inner.insertTable(1, 2);
    QTextCursor cell = nested->cellAt(0, 0).firstCursorPosition();
    cell.insertText(QStringLiteral("Vive en "));
    kv::insertField(cell, QStringLiteral("Poblacion"));
    nested->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("celda anidada"));

    // Letter size in landscape with margins of 15, 25, 10 and 30 millimetres, in QMarginsF's left,
    // top, right, bottom order; printing must carry this layout to the printer.
    QPageLayout page(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                     QMarginsF(15, 25, 10, 30), QPageLayout::Millimeter);
    letter->setPageLayout(page);
    letter->setProperties({{QStringLiteral("Autor"), QStringLiteral("Tesorería")},
                           {QStringLiteral("Asunto"), QStringLiteral("Cuota de 2027")}});
    return letter;
}

} // namespace kvtest
