// The ruler of the letters editor and the table-properties dialog.
#include "platform/richtext/Ruler.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichTextEdit.h"
#include "platform/richtext/TablePropertiesDlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPageLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{

// A ruler above an editor, as the letters screen lays them out.
struct RulerOverEditor {
    // The window owns the ruler and the editor through Qt parenting, so they are deleted with the
    // struct.
    QWidget window;
    kv::Ruler *ruler = new kv::Ruler(&window);
    kv::RichTextEdit *edit = new kv::RichTextEdit(&window);

    explicit RulerOverEditor(kv::RichDocument *letter)
    {
        auto *box = new QVBoxLayout(&window);
        // Zero spacing puts the ruler directly above the editor, as on the letters screen.
        box->setSpacing(0);
        box->addWidget(ruler);
        box->addWidget(edit);
        edit->setRichDocument(letter);
        ruler->setEditor(edit);
        window.resize(1000, 500);
        // Showing the window gives both widgets real geometry, which the global mapping in
        // textStart needs.
        window.show();
    }
    // Where the text of the letter begins, in the ruler's pixels.
    int textStart() const
    {
        // Takes the caret rectangle at the document's start in viewport coordinates and maps it
        // through global coordinates into the ruler, keeping only x.
        const QRect caret = edit->cursorRect(QTextCursor(edit->document()));
        return ruler->mapFromGlobal(edit->viewport()->mapToGlobal(caret.topLeft())).x();
    }
    void drag(double fromX, double toX)
    {
        // Presses three pixels above the ruler's bottom edge.
        const int y = kv::Ruler::Height - 3;
        QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(fromX), y));
        // A move halfway between press and release gives the ruler a drag, not a bare click.
        QTest::mouseMove(ruler, QPoint(qRound((fromX + toX) / 2), y));
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(qRound(toX), y));
    }
};

QMarginsF marginsOf(const kv::RichDocument &letter)
{
    // Margins are read in millimetres, the unit all the expected values use.
    return letter.pageLayout().margins(QPageLayout::Millimeter);
}

TEST(RulerTest, MarginsFollowTheLetterAndTheTextRunsBetweenThem)
{
    kv::RichDocument letter; // A4, 20 mm on each side
    letter.document()->setPlainText(QStringLiteral("Estimado socio:"));
    RulerOverEditor view(&letter);
    // Pixels per millimetre for an A4 page 210 mm wide drawn across TextWidth pixels.
    const double scale = kv::RichTextEdit::TextWidth / 210.0;
    kv::Ruler &ruler = *view.ruler;
    EXPECT_NEAR(ruler.leftMarginX() - ruler.pageLeft(), 20 * scale, 1);
    // The right marker stands at 210 - 20 = 190 mm from the page's left edge; the column between
    // is 170 mm.
    EXPECT_NEAR(ruler.rightMarginX() - ruler.pageLeft(), 190 * scale, 1);
    EXPECT_NEAR(view.textStart(), ruler.leftMarginX(), 2);
    EXPECT_NEAR(view.edit->columnWidth(), 170 * scale, 1);

    // A letter with other margins brings them along when it is read.
    kv::RichDocument other;
    QPageLayout layout = other.pageLayout();
    layout.setMargins(QMarginsF(35, 20, 10, 20));
    other.setPageLayout(layout);
    other.document()->setPlainText(QStringLiteral("Otra carta"));
    // Reading another letter into the one already shown must move the ruler: 35 mm on the left and
    // 210 - 10 = 200 mm for the right marker.
    ASSERT_TRUE(letter.fromRvf(other.toRvf()));
    EXPECT_NEAR(ruler.leftMarginX() - ruler.pageLeft(), 35 * scale, 1);
    EXPECT_NEAR(ruler.rightMarginX() - ruler.pageLeft(), 200 * scale, 1);
    EXPECT_NEAR(view.textStart(), ruler.leftMarginX(), 2);

    // Landscape: the same 784 pixels stand for the longer side.
    layout.setOrientation(QPageLayout::Landscape);
    layout.setMargins(QMarginsF(20, 20, 20, 20));
    letter.setPageLayout(layout);
    // The editor picks up the landscape layout through syncPageMargins; the column is then 297 -
    // 40 = 257 mm at the landscape scale.
    view.edit->syncPageMargins();
    EXPECT_NEAR(view.edit->columnWidth(), 257 * (kv::RichTextEdit::TextWidth / 297.0), 1);
}

TEST(RulerTest, DraggingAMarkerChangesThatMarginOfTheLetter)
{
    kv::RichDocument letter;
    letter.document()->setPlainText(QStringLiteral("Estimado socio:"));
    RulerOverEditor view(&letter);
    kv::Ruler &ruler = *view.ruler;
    const double scale = view.edit->pixelsPerMm();
    QSignalSpy changed(&ruler, &kv::Ruler::marginsChanged);
    // Two pixels inside each margin still hits its marker; the middle of the text hits none.
    ASSERT_EQ(ruler.markerAt(ruler.leftMarginX() + 2), kv::Ruler::Marker::Left);
    ASSERT_EQ(ruler.markerAt(ruler.rightMarginX() - 2), kv::Ruler::Marker::Right);
    EXPECT_EQ(ruler.markerAt((ruler.leftMarginX() + ruler.rightMarginX()) / 2),
              kv::Ruler::Marker::None);

    // Dragging the left marker 15 mm inward makes the left margin 20 + 15 = 35 mm, leaving a 210 -
    // 35 - 20 = 155 mm column.
    view.drag(ruler.leftMarginX(), ruler.leftMarginX() + 15 * scale);
    EXPECT_NEAR(marginsOf(letter).left(), 35, 0.5);
    EXPECT_DOUBLE_EQ(marginsOf(letter).right(), 20);
    EXPECT_TRUE(letter.document()->isModified());
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_NEAR(view.textStart(), ruler.leftMarginX(), 2);
    EXPECT_NEAR(view.edit->columnWidth(), 155 * scale, 1);

    // Dragging the right marker 10 mm inward gives 20 + 10 = 30 mm.
    view.drag(ruler.rightMarginX(), ruler.rightMarginX() - 10 * scale);
    EXPECT_NEAR(marginsOf(letter).right(), 30, 0.5);

    // Dragged past the other margin, a margin leaves the narrowest text; past the page's edge, it
    // stops at the edge.
    view.drag(ruler.rightMarginX(), ruler.pageLeft());
    EXPECT_NEAR(210 - marginsOf(letter).left() - marginsOf(letter).right(),
                kv::Ruler::MinTextWidthMm, 0.01);
    // Dragging 50 pixels beyond the page's left edge stops the left margin at zero.
    view.drag(ruler.leftMarginX(), ruler.pageLeft() - 50);
    EXPECT_DOUBLE_EQ(marginsOf(letter).left(), 0);

    // The new margins are the letter's: saved and read back with it.
    kv::RichDocument copy;
    ASSERT_TRUE(copy.fromRvf(letter.toRvf()));
    EXPECT_EQ(marginsOf(copy), marginsOf(letter));
}

TEST(TablePropertiesTest, AppliesToTheTableUnderTheCaretInOneUndoableStep)
{
    kv::RichDocument letter;
    QTextCursor c(letter.document());
    QTextTableFormat plain;
    plain.setBorder(1);
    plain.setCellPadding(2);
    QTextTable *first = c.insertTable(2, 2, plain);
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("Entre tablas"));
    QTextTable *second = c.insertTable(2, 3, plain);
    // The caret is placed in the second table's last cell, so the dialog must pick that table and
    // not the first.
    QTextCursor caret = second->cellAt(1, 2).firstCursorPosition();
    ASSERT_EQ(caret.currentTable(), second);

    kv::TablePropertiesDlg dlg(caret.currentTable());
    // A width of 0 means automatic and is shown with that word in place of the number.
    EXPECT_EQ(dlg.widthEdit->value(), 0); // "Automático"
    EXPECT_EQ(dlg.widthEdit->text(), QStringLiteral("Automático"));
    EXPECT_DOUBLE_EQ(dlg.borderEdit->value(), 1);
    EXPECT_EQ(dlg.paddingEdit->value(), 2);
    EXPECT_FALSE(dlg.background().isValid());
    dlg.widthEdit->setValue(60);
    // Index 1 is centred alignment, as the check on the table format below shows.
    dlg.alignmentCombo->setCurrentIndex(1);
    dlg.borderEdit->setValue(2.5);
    dlg.spacingEdit->setValue(3);
    dlg.paddingEdit->setValue(4);
    dlg.setBorderColor(Qt::darkRed);
    dlg.setBackground(Qt::yellow);
    // Accepting writes every setting into the table's format at once.
    dlg.accept();

    const QTextTableFormat f = second->format();
    EXPECT_EQ(f.width(), QTextLength(QTextLength::PercentageLength, 60));
    EXPECT_TRUE(f.alignment() & Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(f.border(), 2.5);
    EXPECT_DOUBLE_EQ(f.cellSpacing(), 3);
    EXPECT_DOUBLE_EQ(f.cellPadding(), 4);
    EXPECT_EQ(f.borderBrush().color(), QColor(Qt::darkRed));
    EXPECT_EQ(f.background().color(), QColor(Qt::yellow));
    // The first table keeps its border and stays without a background.
    EXPECT_DOUBLE_EQ(first->format().border(), 1);
    EXPECT_EQ(first->format().background().style(), Qt::NoBrush);
    // Only the format changes: the second table keeps its two rows and three columns.
    EXPECT_EQ(second->rows(), 2);
    EXPECT_EQ(second->columns(), 3);

    // The dialog shows what the table has now; clearing the background removes it.
    kv::TablePropertiesDlg again(second);
    EXPECT_EQ(again.widthEdit->value(), 60);
    EXPECT_EQ(again.alignmentCombo->currentIndex(), 1);
    EXPECT_EQ(again.background(), QColor(Qt::yellow));
    again.noBackgroundButton->click();
    again.accept();
    EXPECT_EQ(second->format().background().style(), Qt::NoBrush);

    // Each change is one step back.
    letter.document()->undo();
    EXPECT_EQ(second->format().background().color(), QColor(Qt::yellow));
    letter.document()->undo();
    EXPECT_DOUBLE_EQ(second->format().border(), 1);
    EXPECT_EQ(second->format().width().type(), QTextLength::VariableLength);
}

} // namespace
