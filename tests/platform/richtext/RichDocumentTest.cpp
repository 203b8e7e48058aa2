// The letter's document: its ".rvf" file and its merge fields.
#include "LetterFixture.h"
#include "tests/support/DiskFull.h"
#include "tests/support/TempDir.h"

#include "platform/richtext/PictureObjects.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

using kv::installFieldObjects;
using kv::RichDocument;
using kvtest::blockOf;
using kvtest::formatOf;
using kvtest::makeLetter;

namespace
{

// Field names found by walking the positions of the document, fields counted each time.
QStringList fieldOccurrences(const QTextDocument *doc)
{
    // Appends a field's name once per character of its fragment, not once per fragment. Each field
    // is one character, and adjacent fields with identical formats can share one fragment. For
    // example, two neighbouring «Nombre» fields in a fragment of length 2 give the name twice.
    QStringList names;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (kv::isFieldFormat(it.fragment().charFormat()))
                for (int i = 0; i < it.fragment().length(); ++i)
                    names << kv::fieldName(it.fragment().charFormat());
    return names;
}

// The tests below use path() and tmp from TempDirTest; this subclass only gives them their own
// fixture name.
class RvfFileTest : public TempDirTest
{
};

TEST_F(RvfFileTest, RoundTripKeepsEveryFeature)
{
    // makeLetter builds the letter every assertion below checks: styled text, lists, a link, a
    // page break, a nested table, three merge fields, a typed mark, two pictures, page setup and
    // properties.
    auto letter = makeLetter();
    QString error;
    // The error text is streamed into the failure message, so it only shows when the save is
    // refused.
    ASSERT_TRUE(letter->save(path("carta.rvf"), &error)) << error.toStdString();

    RichDocument loaded;
    ASSERT_TRUE(loaded.load(path("carta.rvf"), &error)) << error.toStdString();
    const QTextDocument *doc = loaded.document();

    EXPECT_EQ(doc->toPlainText(), letter->document()->toPlainText());
    // A freshly loaded letter must not count as modified, or it would ask to be saved before
    // anything was changed.
    EXPECT_FALSE(doc->isModified());
    // A second trip through the file changes nothing more.
    RichDocument again;
    // Loading the in-memory serialisation of the loaded letter must give identical HTML, so
    // writing and reading reach a fixed point after one trip.
    ASSERT_TRUE(again.fromRvf(loaded.toRvf()));
    EXPECT_EQ(again.document()->toHtml(), doc->toHtml());

    // Character styles.
    const QTextCharFormat bold = formatOf(doc, QStringLiteral("Estimado"));
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_EQ(bold.fontPointSize(), 14);
    EXPECT_EQ(bold.fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    const QTextCharFormat styled = formatOf(doc, QStringLiteral("cursiva"));
    EXPECT_TRUE(styled.fontItalic());
    EXPECT_TRUE(styled.fontUnderline());
    EXPECT_EQ(styled.foreground().color(), QColor(0x80, 0, 0));
    EXPECT_EQ(styled.background().color(), QColor(0xFF, 0xFF, 0));
    // Paragraph styles and lists.
    const QTextBlockFormat centred = blockOf(doc, QStringLiteral("cursiva"));
    // The alignment is masked to its horizontal bits because the flags may also carry vertical
    // alignment.
    EXPECT_EQ(centred.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(centred.topMargin(), 12);
    EXPECT_EQ(centred.indent(), 1);
    EXPECT_EQ(centred.lineHeight(), 150);
    QTextList *bullets = doc->find(QStringLiteral("segundo punto")).block().textList();
    ASSERT_NE(bullets, nullptr);
    EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(bullets->count(), 2);
    QTextList *numbers = doc->find(QStringLiteral("paso uno")).block().textList();
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->format().style(), QTextListFormat::ListDecimal);
    // Hyperlink, page break, nested table.
    const QTextCharFormat link = formatOf(doc, QStringLiteral("nuestra web"));
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://www.example.org/socios"));
    EXPECT_TRUE(blockOf(doc, QStringLiteral("Segunda página")).pageBreakPolicy() &
                QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor inNested = doc->find(QStringLiteral("celda anidada"));
    QTextTable *nested = inNested.currentTable();
    ASSERT_NE(nested, nullptr);
    // The nested table's parent frame is not the root frame but is itself a QTextTable, so the
    // inner table survives inside a cell of the outer one.
    ASSERT_NE(nested->parentFrame(), doc->rootFrame());
    EXPECT_NE(qobject_cast<QTextTable *>(nested->parentFrame()), nullptr);

    // Merge fields come back as fields, in place, typed marks stay text.
    EXPECT_EQ(fieldOccurrences(doc),
              QStringList({QStringLiteral("Nombre"), QStringLiteral("Apellidos"),
                           QStringLiteral("Poblacion")}));
    // The mark typed as text comes back as ordinary characters in its place; fieldOccurrences
    // above shows it is not counted as a field.
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("«Nombre» escrito a mano")));
    EXPECT_EQ(formatOf(doc, QStringLiteral("Estimado")).fontWeight(), QFont::Bold);

    // Pictures with their names and bytes; page setup and properties.
    EXPECT_EQ(loaded.usedPictureNames(),
              QStringList({QStringLiteral("logo asociación.png"), QStringLiteral("Firma.jpg")}));
    // For each used picture, the saved bytes must match the original's, and the QTextDocument must
    // hold a decodable image resource under the picture's name as URL. The names include a space,
    // non-ASCII letters and mixed case.
    for (const QString &name : loaded.usedPictureNames()) {
        EXPECT_EQ(loaded.pictures().value(name).data, letter->pictures().value(name).data);
        EXPECT_FALSE(
            doc->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().isNull());
    }
    // Besides being equivalent to the original layout, the page size must still be identified as
    // US Letter, not just a page of the same dimensions.
    EXPECT_TRUE(loaded.pageLayout().isEquivalentTo(letter->pageLayout()));
    EXPECT_EQ(loaded.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(loaded.properties(), letter->properties());
}

TEST_F(RvfFileTest, SavingOnAFullDiskReportsItAndKeepsTheOldFile)
{
    // The same file is first saved normally, so there is an old version for the failed save to
    // leave alone.
    const QString file = path(QStringLiteral("carta.rvf"));
    RichDocument letter;
    letter.document()->setPlainText(QStringLiteral("Estimado socio:"));
    ASSERT_TRUE(letter.save(file));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();

    // Six thousand characters make the new file larger than the 1500 bytes given to DiskFullAfter,
    // so the save cannot finish inside that scope.
    letter.document()->setPlainText(QString(6000, QLatin1Char('a')));
    QString error;
    {
        // The guard lives only in this block; the error check, the reread and the directory
        // listing below run with normal writes.
        const DiskFullAfter full(1500);
        EXPECT_FALSE(letter.save(file, &error));
    }
    EXPECT_TRUE(error.contains(QStringLiteral("no queda espacio"))) << error.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before) << "the old letter stays as it was";
    RichDocument reread;
    EXPECT_TRUE(reread.load(file));
    // Hidden files are listed too: after the failed save the folder must hold only carta.rvf, with
    // no partial or temporary file left behind.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"carta.rvf"});
}

TEST_F(RvfFileTest, DamagedOrForeignFileIsRefusedAndDocumentKept)
{
    // Every damaged case is a copy of one good serialisation, changed in a single way.
    const QByteArray good = makeLetter()->toRvf();
    QByteArray flipped = good;
    // Changing one letter of the text inside the XML must be enough to make the file refused, so
    // the format checks its own contents, not just its structure.
    flipped[flipped.indexOf("Estimado") + 2] = 'X';
    QByteArray newer = good;
    // Rewriting the version attribute to 7 gives a file that claims a newer format; it expects its
    // own message instead of the generic invalid-format one.
    newer.replace(QStringLiteral("version=\"%1\"").arg(RichDocument::FormatVersion).toLatin1(),
                  "version=\"7\"");
    // The pictures' bytes follow the XML: one too few or one too many is a damaged file.
    QByteArray shortPicture = good;
    shortPicture.chop(1);
    QByteArray extraByte = good + QByteArray(1, '\0');
    QByteArray badPicture = good;
    // A picture name that climbs out of its folder with "../" must be refused, not resolved.
    badPicture.replace("name=\"Firma.jpg\"", "name=\"../Firma.jpg\"");
    QByteArray badExtension = good;
    // An extension holding path separators is refused the same way as a bad name.
    badExtension.replace("extension=\"jpg\"", "extension=\"/../x\"");

    const struct {
        const char *what;
        QByteArray data;
        const char *message;
    } cases[] = {
        {"empty", QByteArray(), "no tiene un formato válido"},
        {"truncated", good.left(good.size() / 2), "no tiene un formato válido"},
        {"one byte changed", flipped, "no tiene un formato válido"},
        {"old binary document", QByteArray::fromHex("2d3820312031 0a 010203 00ff"),
         "no tiene un formato válido"},
        {"other xml", "<?xml version=\"1.0\"?><html><body/></html>", "no tiene un formato válido"},
        {"newer version", newer, "versión más reciente"},
        {"a picture's last byte missing", shortPicture, "no tiene un formato válido"},
        {"a byte after the pictures", extraByte, "no tiene un formato válido"},
        {"picture outside its folder", badPicture, "no tiene un formato válido"},
        {"bad picture extension", badExtension, "no tiene un formato válido"},
    };
    // For each case, the bytes are written to mala.rvf and loaded into a freshly built letter.
    // Load must fail with the file name in «» and the case's message. The letter's HTML and its
    // two pictures must stay exactly as before: a refused file never half-replaces the open
    // document.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(path("mala.rvf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Opening with WriteOnly truncates, so each case replaces the previous case's bytes in the
        // same file.
        file.write(c.data);
        file.close();

        auto current = makeLetter();
        const QString before = current->document()->toHtml();
        QString error;
        EXPECT_FALSE(current->load(path("mala.rvf"), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("«mala.rvf»"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        EXPECT_EQ(current->document()->toHtml(), before);
        EXPECT_EQ(current->usedPictureNames().size(), 2);
    }
}

// A letter as the program wrote it before its pictures followed the XML: each picture in its
// element as base64, and a SHA-256 digest.
QByteArray versionOneLetter(const QString &html, const QString &name, const QByteArray &picture)
{
    // The digest covers the HTML in UTF-8, then the picture name in UTF-8, then the raw picture
    // bytes; the loader accepts this file, so it must hash the same sequence.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(html.toUtf8());
    hash.addData(name.toUtf8());
    hash.addData(picture);
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("kovaria-document"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeEmptyElement(QStringLiteral("page"));
    for (const char *a : {"width", "height"})
        xml.writeAttribute(QLatin1String(a), QLatin1String(a[0] == 'w' ? "210" : "297"));
    for (const char *a : {"left", "top", "right", "bottom"})
        xml.writeAttribute(QLatin1String(a), QStringLiteral("20"));
    xml.writeTextElement(QStringLiteral("text"), html);
    xml.writeStartElement(QStringLiteral("picture"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("extension"), QStringLiteral("png"));
    // In this earlier layout the picture is the element's character data in base64, not raw bytes
    // after the XML.
    xml.writeCharacters(QString::fromLatin1(picture.toBase64()));
    xml.writeEndElement();
    // The digest is written as hex after the picture, as the last child of the root element.
    xml.writeTextElement(QStringLiteral("digest"), QString::fromLatin1(hash.result().toHex()));
    xml.writeEndElement();
    return data;
}

TEST_F(RvfFileTest, LetterOfTheEarlierFormatOpensWithItsPictureAndIsSavedInTheNewOne)
{
    // A 30 by 20 red PNG, small enough to compare byte for byte after each trip.
    const QByteArray logo = kvtest::pictureBytes("PNG", Qt::red, {30, 20});
    const QString html = QStringLiteral("<p>Hola <img src=\"logo.png\" /></p>");
    QFile file(path("antigua.rvf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(versionOneLetter(html, QStringLiteral("logo.png"), logo));
    file.close();

    RichDocument loaded;
    QString error;
    ASSERT_TRUE(loaded.load(path("antigua.rvf"), &error)) << error.toStdString();
    EXPECT_EQ(loaded.usedPictureNames(), QStringList{QStringLiteral("logo.png")});
    EXPECT_EQ(loaded.pictures().value(QStringLiteral("logo.png")).data, logo);

    // Saved again, the picture's bytes follow the XML as they are, and read back the same.
    ASSERT_TRUE(loaded.save(path("nueva.rvf"), &error)) << error.toStdString();
    QFile saved(path("nueva.rvf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The re-saved file ends with the PNG's raw bytes, and its base64 form appears nowhere, so the
    // earlier inline encoding is not carried over.
    EXPECT_TRUE(bytes.endsWith(logo));
    EXPECT_FALSE(bytes.contains(logo.toBase64()));
    RichDocument again;
    ASSERT_TRUE(again.load(path("nueva.rvf"), &error)) << error.toStdString();
    EXPECT_EQ(again.pictures().value(QStringLiteral("logo.png")).data, logo);
}

TEST_F(RvfFileTest, ALargePhotoTakesItsOwnSizeAndIsDrawnFromFewerPixels)
{
    // A photo three times the largest side the screen decodes, in two colours: left half blue,
    // right half yellow.
    QImage photo(3 * kv::ShownPicture::kLargestShownSide, 900, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    // The temporary QPainter is destroyed at the end of this statement, which finishes the yellow
    // fill before the photo is saved.
    QPainter(&photo).fillRect(photo.width() / 2, 0, photo.width() / 2, photo.height(), Qt::yellow);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 90 blurs colours slightly, which is why the checks below use thresholds, not
    // exact colours.
    ASSERT_TRUE(photo.save(&buffer, "JPEG", 90));

    RichDocument letter;
    QTextCursor c(letter.document());
    letter.insertPictureItem(c, letter.addPicture(QStringLiteral("foto.jpg"), jpeg));
    ASSERT_EQ(letter.usedPictureNames(), QStringList{QStringLiteral("foto.jpg")});
    RichDocument loaded;
    ASSERT_TRUE(loaded.fromRvf(letter.toRvf()));

    for (const RichDocument *doc : {&letter, &loaded}) {
        // The text lays the photo out at its own size...
        const QSizeF laid = doc->document()->documentLayout()->documentSize();
        EXPECT_GE(laid.width(), photo.width());
        EXPECT_GE(laid.height(), photo.height());
        // ... and the photo, drawn into a tenth of it, shows its two halves.
        QImage shown(int(laid.width() / 10), int(laid.height() / 10), QImage::Format_RGB32);
        shown.fill(Qt::white);
        QPainter p(&shown);
        p.scale(0.1, 0.1);
        doc->document()->drawContents(&p);
        p.end();
        // Row height/20 is the photo's middle row at a tenth of the scale; with 900 rows, y is 45,
        // standing for row 450.
        const int y = photo.height() / 20;
        // Width/40 is a quarter of the photo's width at a tenth of the scale, inside the blue
        // half; width*3/40 below is three quarters, inside the yellow half.
        EXPECT_EQ(shown.pixelColor(photo.width() / 40, y).blue() > 200, true);
        const QColor right = shown.pixelColor(photo.width() * 3 / 40, y);
        EXPECT_TRUE(right.red() > 200 && right.green() > 200 && right.blue() < 80)
            << right.name().toStdString();
        // What the screen decodes is never larger than its largest side.
        const QImage decoded = kv::shownPicture(doc->document(), QStringLiteral("foto.jpg"))
                                   ->image(photo.size(), false);
        EXPECT_LE(std::max(decoded.width(), decoded.height()), kv::ShownPicture::kLargestShownSide);
        // A printer or a PDF gets every pixel the place needs.
        EXPECT_EQ(kv::shownPicture(doc->document(), QStringLiteral("foto.jpg"))
                      ->image(photo.size(), true)
                      .size(),
                  photo.size());
    }
}

TEST_F(RvfFileTest, LetterNeverReadsPicturesFromOutsideItsFile)
{
    QImage outside(8, 8, QImage::Format_RGB32);
    outside.fill(Qt::red);
    ASSERT_TRUE(outside.save(path("ajena.png")));
    // A file URL to a real image on disk, outside the letter's own pictures.
    const QString src = QUrl::fromLocalFile(path("ajena.png")).toString();

    RichDocument crafted;
    // The crafted letter points at that file through ordinary HTML, not through addPicture.
    crafted.document()->setHtml(QStringLiteral("<p>Hola <img src=\"%1\" /></p>").arg(src));
    RichDocument loaded;
    ASSERT_TRUE(loaded.fromRvf(crafted.toRvf()));
    // Both the crafted letter and the one read back from it register no pictures, and a lookup of
    // the file URL yields neither decodable bytes nor a QImage, so the file on disk is never read.
    for (const RichDocument *doc : {&crafted, &loaded}) {
        EXPECT_TRUE(doc->pictures().isEmpty());
        const QVariant shown = doc->document()->resource(QTextDocument::ImageResource, QUrl(src));
        EXPECT_TRUE(QImage::fromData(shown.toByteArray()).isNull());
        EXPECT_TRUE(shown.value<QImage>().isNull());
    }
}

TEST_F(RvfFileTest, FailedSaveLeavesTheOldFile)
{
    auto letter = makeLetter();
    ASSERT_TRUE(letter->save(path("carta.rvf")));
    QFile old(path("carta.rvf"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();

    QString error;
    // Saving into a folder that does not exist fails, and the message names only the file, not its
    // full path.
    EXPECT_FALSE(letter->save(path("no/existe/carta.rvf"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se puede guardar el archivo «carta.rvf»")));

    // The file is made read-only and the folder non-writable, so neither overwriting in place nor
    // writing a new file beside it can work.
    QFile::setPermissions(path("carta.rvf"), QFile::ReadOwner);
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::ExeOwner);
    letter->document()->setPlainText(QStringLiteral("otra cosa"));
    const bool saved = letter->save(path("carta.rvf"));
    // Write permission on the folder comes back right after the attempt, so the fixture can still
    // remove its files; the file itself stays readable.
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The old contents are only compared when the save was really refused.
    if (!saved) { // running as root writes anyway
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), before);
    }
}

TEST(MergeFieldTest, FieldIsOneAtomicItemShownAsItsMark)
{
    RichDocument letter;
    QTextCursor c(letter.document());
    c.insertText(QStringLiteral("Hola "));
    ASSERT_TRUE(kv::insertField(c, QStringLiteral("Nombre")));
    c.insertText(QStringLiteral("!"));
    // A name of only spaces is refused and inserts nothing, which the character count below
    // confirms.
    EXPECT_FALSE(kv::insertField(c, QStringLiteral("  ")));

    // One character: a single backspace or delete removes it whole, the caret steps over it.
    EXPECT_EQ(letter.document()->characterCount(), 5 + 1 + 1 + 1);
    // Position 5 is just before the field; one NextCharacter lands on 6, past the whole field, and
    // the backspace then removes it in one step.
    c.setPosition(5);
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(c.position(), 6);
    c.deletePreviousChar();
    EXPECT_EQ(letter.document()->toPlainText(), QStringLiteral("Hola !"));
    EXPECT_TRUE(kv::listFields(letter.document()).isEmpty());

    // Typed as text, a mark is no field.
    c.insertText(QStringLiteral("«Nombre»"));
    EXPECT_TRUE(kv::listFields(letter.document()).isEmpty());
    // fieldMark wraps the name in guillemets, the same text that was typed above and that
    // listFields ignores.
    EXPECT_EQ(kv::fieldMark(QStringLiteral("Nombre")), QStringLiteral("«Nombre»"));
}

TEST(MergeFieldTest, AnyFieldNameSurvivesTheFile)
{
    // The names include a space, a non-ASCII letter, guillemets inside the name and a private-use
    // character.
    const QStringList names = {"Nombre", "Fecha alta", "Año", "a»b«c", "x\uE000y"};
    RichDocument letter;
    QTextCursor c(letter.document());
    for (const QString &name : names) {
        kv::insertField(c, name);
        c.insertText(QStringLiteral(" "));
    }
    RichDocument loaded;
    ASSERT_TRUE(loaded.fromRvf(letter.toRvf()));
    // Every name comes back unchanged except the last, whose private-use character is dropped,
    // leaving "xy".
    EXPECT_EQ(kv::listFields(loaded.document()),
              QStringList({"Nombre", "Fecha alta", "Año", "a»b«c", "xy"}));
}

TEST(MergeFieldTest, FieldTakesTheStyleAroundIt)
{
    RichDocument letter;
    QTextCursor c(letter.document());
    QTextCharFormat red;
    red.setForeground(Qt::red);
    red.setFontItalic(true);
    c.insertText(QStringLiteral("Sr. "), red);
    kv::insertField(c, QStringLiteral("Apellidos"));
    // Position 5 is just after the field, which sits at 4 after "Sr. "; QTextCursor::charFormat
    // returns the format of the character before the cursor, so this reads the field's format.
    c.setPosition(5);
    const QTextCharFormat field = c.charFormat();
    EXPECT_TRUE(kv::isFieldFormat(field));
    EXPECT_EQ(field.foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(field.fontItalic());
}

TEST(MergeFieldTest, FieldTakesTheRoomOfItsTypedMark)
{
    QTextCharFormat big;
    big.setFontFamilies({QStringLiteral("DejaVu Serif")});
    big.setFontPointSize(20);
    big.setFontWeight(QFont::Bold);
    // Runs once with no style and once with a large bold serif font, so the match below does not
    // depend on one font.
    for (const QTextCharFormat &style : {QTextCharFormat(), big}) {
        RichDocument letter;
        QTextCursor c(letter.document());
        c.insertText(QStringLiteral("Sr. "), style);
        kv::insertField(c, QStringLiteral("Apellidos"));
        c.insertBlock();
        c.insertText(QStringLiteral("Sr. «Apellidos»"), style);
        // The same in a table cell, where no style is set at all.
        QTextTable *table = c.insertTable(2, 1);
        // The table cells get no format at all: one holds a field, the other the typed mark.
        QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
        kv::insertField(cell, QStringLiteral("Apellidos"));
        table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("«Apellidos»"));
        // Setting a text width lays the document out, so each block's layout has a first line to
        // measure.
        letter.document()->setTextWidth(600);

        auto width = [&](const QTextBlock &b) { return b.layout()->lineAt(0).naturalTextWidth(); };
        // The first block holds the field, the next the same text typed with its mark; width and
        // ascent must agree within a pixel.
        const QTextBlock field = letter.document()->firstBlock(), typed = field.next();
        EXPECT_NEAR(width(field), width(typed), 1.0);
        EXPECT_NEAR(field.layout()->lineAt(0).ascent(), typed.layout()->lineAt(0).ascent(), 1.0);
        EXPECT_NEAR(width(table->cellAt(0, 0).firstCursorPosition().block()),
                    width(table->cellAt(1, 0).firstCursorPosition().block()), 1.0);
    }
}

// The ink of a block drawn alone: its left, right, top and bottom relative to the block.
QRect inkOf(const QImage &image, const QRectF &block)
{
    // Collects the bounding box of dark pixels as a union of one-pixel rectangles. It stays empty
    // if the block has no ink. y is made relative to the block's top so two blocks can be
    // compared; x stays absolute.
    QRect ink;
    for (int y = int(block.top()); y < int(block.bottom()); ++y)
        for (int x = int(block.left()); x < int(block.right()); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y - int(block.top()), 1, 1);
    return ink;
}

TEST(MergeFieldTest, FieldPrintsLikeItsTypedMarkWhateverTheDeviceFont)
{
    const QFont appFont = QApplication::font();
    // A small application font stands in for the device font the field might otherwise use when
    // printed.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 6));
    RichDocument letter;
    installFieldObjects(letter.document(), false);
    QTextCursor c(letter.document());
    kv::insertField(c, QStringLiteral("Apellidos"));
    c.insertBlock();
    c.insertText(QStringLiteral("«Apellidos»"));
    letter.document()->setTextWidth(400);
    QImage image(400, int(letter.document()->size().height()) + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The painter is confined to this block, so painting ends before the font is restored and
        // the image is read.
        letter.document()->drawContents(&painter);
    }
    // The application font goes back right after painting, so later tests see the usual font.
    QApplication::setFont(appFont);

    auto rect = [&](const QTextBlock &b) {
        return letter.document()->documentLayout()->blockBoundingRect(b);
    };
    const QRect field = inkOf(image, rect(letter.document()->firstBlock()));
    const QRect typed = inkOf(image, rect(letter.document()->firstBlock().next()));
    // Without ink in the typed block, two empty rectangles would compare equal and the test would
    // prove nothing.
    ASSERT_FALSE(typed.isEmpty());
    EXPECT_NEAR(field.left(), typed.left(), 1);
    EXPECT_NEAR(field.right(), typed.right(), 1);
    EXPECT_NEAR(field.top(), typed.top(), 1);
    EXPECT_NEAR(field.bottom(), typed.bottom(), 1);
}

TEST(MergeFieldTest, ListAndReplaceFieldsEverywhereWithoutTouchingOtherText)
{
    auto letter = makeLetter();
    QTextDocument *doc = letter->document();
    EXPECT_EQ(kv::listFields(doc),
              QStringList({QStringLiteral("Nombre"), QStringLiteral("Apellidos"),
                           QStringLiteral("Poblacion")}));

    // Names match without regard to case; a field with no value stays a field.
    const int replaced =
        kv::replaceFields(doc, {{QStringLiteral("NOMBRE"), QStringLiteral("Ana")},
                                {QStringLiteral("poblacion"), QStringLiteral("Málaga & Co <1>")},
                                {QStringLiteral("Email"), QStringLiteral("x@y.es")}});
    // NOMBRE and poblacion match despite case; Email is not in the letter and replaces nothing, so
    // the count is 2. Apellidos has no value and stays a field.
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(kv::listFields(doc), QStringList({QStringLiteral("Apellidos")}));
    // The remaining field shows in plain text as U+FFFC, the object replacement character.
    EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("Estimado Ana \uFFFC:")));
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("normal «Nombre» escrito")));
    // The value goes in as literal text: the ampersand and angle brackets are neither escaped nor
    // read as markup.
    EXPECT_FALSE(doc->find(QStringLiteral("Vive en Málaga & Co <1>")).isNull());
    // The value takes the field's style.
    EXPECT_EQ(formatOf(doc, QStringLiteral("Ana")).fontWeight(), QFont::Bold);
    // The value keeps the field's bold but is ordinary text, no longer a field.
    EXPECT_FALSE(kv::isFieldFormat(formatOf(doc, QStringLiteral("Ana"))));
}

} // namespace
