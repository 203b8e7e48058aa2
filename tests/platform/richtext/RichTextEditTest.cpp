// The editing widget: fields and pictures through the clipboard, explicit page breaks.
#include "platform/richtext/RichTextEdit.h"
#include "LetterFixture.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace
{

// Opens the clipboard hooks of the editor to the test.
class Editor : public kv::RichTextEdit
{
public:
    using RichTextEdit::createMimeDataFromSelection;
    using RichTextEdit::insertFromMimeData;
};

bool breaksBefore(const QTextBlock &b)
{
    // True when the block's page-break policy includes the AlwaysBefore bit, whatever other bits
    // are set.
    return b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

TEST(RichTextEditTest, CopyAndPasteKeepFieldsWholeAndGiveOtherProgramsTheirMarks)
{
    auto letter = kvtest::makeLetter();
    Editor edit;
    edit.setRichDocument(letter.get());
    QTextCursor first(letter->document());
    // Selects the whole first paragraph, which holds "Estimado" and the Nombre and Apellidos
    // fields.
    first.select(QTextCursor::BlockUnderCursor);
    edit.setTextCursor(first);
    std::unique_ptr<QMimeData> copied(edit.createMimeDataFromSelection());
    // Other programs get the fields as their marks in plain text, and the HTML carries the marks
    // too.
    EXPECT_EQ(copied->text(), QStringLiteral("Estimado «Nombre» «Apellidos»:"));
    EXPECT_TRUE(copied->html().contains(QStringLiteral("«Nombre»")));

    // Pasted into another letter, the fields are fields again and typed marks stay text.
    kv::RichDocument other;
    Editor target;
    target.setRichDocument(&other);
    // A typed mark already in the target shows that pasting turns only the copied fields back into
    // fields.
    target.insertPlainText(QStringLiteral("«Nombre» escrito; "));
    target.insertFromMimeData(copied.get());
    EXPECT_EQ(kv::listFields(other.document()),
              QStringList({QStringLiteral("Nombre"), QStringLiteral("Apellidos")}));
    EXPECT_EQ(kvtest::formatOf(other.document(), QStringLiteral("Estimado")).fontWeight(),
              QFont::Bold);

    // The pictures come along into the other letter.
    QTextCursor pictures(letter->document());
    // Selects from "nuestra web" to the end of its paragraph, a stretch that carries both of the
    // letter's pictures.
    pictures.setPosition(letter->document()->find(QStringLiteral("nuestra web")).selectionStart());
    pictures.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit.setTextCursor(pictures);
    std::unique_ptr<QMimeData> withPictures(edit.createMimeDataFromSelection());
    target.insertFromMimeData(withPictures.get());
    // The pasted pictures join the target letter under the same names and with the same bytes.
    EXPECT_EQ(other.usedPictureNames(), letter->usedPictureNames());
    for (const QString &name : other.usedPictureNames())
        EXPECT_EQ(other.pictures().value(name).data, letter->pictures().value(name).data);

    // Plain text from elsewhere holding a mark makes no field.
    QMimeData plain;
    plain.setText(QStringLiteral(" y «Email»"));
    target.insertFromMimeData(&plain);
    // Pasting plain text that holds «Email» leaves the count at the two fields pasted before.
    EXPECT_EQ(kv::listFields(other.document()).size(), 2);
}

TEST(RichTextEditTest, PastedImageBecomesAPictureOfTheLetter)
{
    kv::RichDocument letter;
    Editor edit;
    edit.setRichDocument(&letter);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    QMimeData data;
    data.setImageData(image);
    // Raw image data in the clipboard becomes a picture named "imagen.png", stored as bytes that
    // decode back to red.
    edit.insertFromMimeData(&data);
    ASSERT_EQ(letter.usedPictureNames(), QStringList({QStringLiteral("imagen.png")}));
    EXPECT_EQ(QImage::fromData(letter.pictures().value("imagen.png").data).pixelColor(5, 5),
              QColor(Qt::red));
}

TEST(RichTextEditTest, PageBreakStartsOnePageAndDoesNotSpread)
{
    kv::RichDocument letter;
    Editor edit;
    edit.setRichDocument(&letter);
    QTest::keyClicks(&edit, QStringLiteral("uno"));
    // Ctrl+Return starts a new block that breaks before itself.
    QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(&edit, QStringLiteral("dos"));
    // A plain Return after the break splits "dos" again; the test requires "tres" not to carry the
    // break.
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, QStringLiteral("tres"));

    std::vector<std::pair<QString, bool>> blocks;
    for (QTextBlock b = letter.document()->begin(); b.isValid(); b = b.next())
        blocks.emplace_back(b.text(), breaksBefore(b));
    EXPECT_EQ(blocks, (std::vector<std::pair<QString, bool>>{
                          {"uno", false}, {"dos", true}, {"tres", false}}));
}

TEST(RichTextEditTest, CtrlClickOnHyperlinkIsReported)
{
    auto letter = kvtest::makeLetter();
    Editor edit;
    // The editor is sized and shown so that the document is laid out and cursorRect gives real
    // coordinates.
    edit.resize(900, 600);
    edit.setRichDocument(letter.get());
    edit.show();
    QTextCursor link = letter->document()->find(QStringLiteral("nuestra web"));
    // Three characters into the link, well inside its text.
    link.setPosition(link.selectionStart() + 3);
    const QPoint at = edit.cursorRect(link).center();
    QSignalSpy spy(&edit, &kv::RichTextEdit::linkActivated);
    // A plain click emits nothing; only Ctrl+click emits linkActivated, once, with the link's
    // href.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("https://www.example.org/socios"));
}

TEST(RichTextEditTest, FieldIsDeletedWholeByOneKey)
{
    kv::RichDocument letter;
    Editor edit;
    edit.setRichDocument(&letter);
    QTest::keyClicks(&edit, QStringLiteral("Hola "));
    edit.insertField(QStringLiteral("Nombre"));
    QTest::keyClicks(&edit, QStringLiteral("!"));
    // Left puts the caret just after the field, before "!", so Backspace hits the field.
    QTest::keyClick(&edit, Qt::Key_Left);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(letter.document()->toPlainText(), QStringLiteral("Hola !"));
}

} // namespace
