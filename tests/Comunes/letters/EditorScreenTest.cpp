// The word-processor screen: saving and opening letters through the screen, the save query on
// closing, the font-size combo and the print preview's page commands.
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameEditorFrm.h"
#include "Comunes/MyFramePrintPreviewFrm.h"
#include "Comunes/Options.h"
#include "RecordingPrompts.h"
#include "TempDir.h"
#include "platform/richtext/MergeFields.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichTextEdit.h"
#include "platform/richtext/Ruler.h"
#include "platform/richtext/TablePropertiesDlg.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintPreviewWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace
{

class EditorScreenTest : public TempDirTest
{
protected:
    RecordingPrompts prompts;
    // The editor frame is built through TMyFrame::Make with no parent, and the unique_ptr owns it
    // for the test.
    std::unique_ptr<TMyFrameEditor> ed{TMyFrame::Make<TMyFrameEditor>(nullptr)};

    EditorScreenTest()
    {
        // The option is defined only if it is not there yet, then set to 0, so every test starts
        // from the same value whatever an earlier test stored.
        if (!AppObject->Options().IsDefined("TableActionsPos"))
            AppObject->Options().Define("TableActionsPos", 0);
        AppObject->Options().SetValue("TableActionsPos", 0);
    }
    QTextDocument *doc() const { return ed->Document->document(); }
    void type(const QString &text)
    {
        // textCursor() returns a copy, so the moved cursor is set back; the next call then types
        // after this text.
        QTextCursor c = ed->RichView->textCursor();
        c.insertText(text);
        ed->RichView->setTextCursor(c);
    }
    // Saves to the given name through "Guardar" of a letter that has no file yet.
    void saveAs(const QString &name)
    {
        // Replaces the file dialog with a fixed path in the test directory; the bool argument is
        // ignored here.
        ed->FileNamePrompt = [this, name](bool) { return path(name); };
        ed->rvActionSave1->trigger();
    }
};

TEST_F(EditorScreenTest, SavedLetterOpensAgainWithItsTextFieldAndFileName)
{
    ed->Activate();
    QSignalSpy status(AppObject, &TMyApp::statusInfoChanged);
    // A letter without a file carries the default name "Documento1.rvf".
    EXPECT_EQ(ed->DocumentFileName, "Documento1.rvf");
    type("Estimado ");
    ed->RichView->insertField("Nombre");
    type(":");
    // The prompt returns "carta" without an extension, and the file is written as "carta.rvf".
    saveAs("carta"); // the extension is added
    const QString file = path("carta.rvf");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(doc()->isModified());
    ASSERT_FALSE(status.isEmpty());
    // Each status change carries the letter's file path as its first argument.
    EXPECT_EQ(status.last().at(0).toString(), file);

    // The letter was just saved and is unmodified, so New clears it at once and brings back the
    // default name.
    ed->rvActionNew1->trigger();
    EXPECT_TRUE(doc()->isEmpty());
    EXPECT_EQ(ed->DocumentFileName, "Documento1.rvf");

    // Opening restores the text, the merge field and the file name, and the document reads as
    // unmodified.
    ASSERT_TRUE(ed->OpenDocument(file));
    EXPECT_EQ(ed->DocumentFileName, file);
    EXPECT_EQ(kv::listFields(doc()), QStringList{"Nombre"});
    EXPECT_TRUE(doc()->toPlainText().startsWith("Estimado "));
    EXPECT_TRUE(doc()->toPlainText().endsWith(":"));
    EXPECT_FALSE(doc()->isModified());
    EXPECT_EQ(status.last().at(0).toString(), file);

    // "Guardar" now writes to the same file without asking.
    ed->RichView->setTextCursor(QTextCursor(doc()));
    type("Hola ");
    // Any call fails the test: a letter that already has a file must be saved to it without asking
    // for a name.
    ed->FileNamePrompt = [](bool) -> QString {
        ADD_FAILURE() << "asked for a name";
        return {};
    };
    EXPECT_TRUE(ed->Save());
    // A separate RichDocument reads the file back, so the check is on the bytes on disk, not on
    // the editor's copy.
    kv::RichDocument again;
    ASSERT_TRUE(again.load(file));
    EXPECT_TRUE(again.document()->toPlainText().startsWith("Hola Estimado"));
}

TEST_F(EditorScreenTest, DamagedFileIsReportedAndTheDocumentStays)
{
    type("Texto que no se pierde");
    QFile bad(path("roto.rvf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("esto no es una carta");
    bad.close();
    // The open fails with one error, and the current text and file name stay as they were.
    EXPECT_FALSE(ed->OpenDocument(bad.fileName()));
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(doc()->toPlainText(), "Texto que no se pierde");
    EXPECT_EQ(ed->DocumentFileName, "Documento1.rvf");
}

TEST_F(EditorScreenTest, SaveQueryOnCloseFollowsTheAnswer)
{
    EXPECT_TRUE(ed->CanClose()); // nothing changed: no question
    type("Cambios");
    int asked = 0;
    int answer = QMessageBox::Cancel;
    // The name is checked only on the first question, because after the save below the letter is
    // called "guardada.rvf".
    ed->SaveQueryPrompt = [&](const QString &name) {
        if (++asked == 1) {
            EXPECT_EQ(name, "Documento1.rvf");
        }
        return answer;
    };
    // Cancel keeps the screen open and the changed text in place.
    EXPECT_FALSE(ed->CanClose());
    EXPECT_EQ(doc()->toPlainText(), "Cambios");

    answer = QMessageBox::Yes;
    // An empty name stands for a cancelled save dialog: the answer was Yes, but with nothing saved
    // the screen may not close.
    ed->FileNamePrompt = [](bool) { return QString(); }; // the save dialog is cancelled
    EXPECT_FALSE(ed->CanClose());

    ed->FileNamePrompt = [this](bool forSave) {
        EXPECT_TRUE(forSave);
        return path("guardada.rvf");
    };
    // Yes with a name saves the letter and lets the screen close.
    EXPECT_TRUE(ed->CanClose());
    EXPECT_TRUE(QFile::exists(path("guardada.rvf")));

    type(" y más");
    answer = QMessageBox::No;
    // No lets the screen close without saving the new change.
    EXPECT_TRUE(ed->CanClose());
    // Four questions, one for each CanClose after the text changed; the first CanClose came before
    // any change and asked nothing.
    EXPECT_EQ(asked, 4);
}

TEST_F(EditorScreenTest, FontSizeComboAppliesTypedSizeOrTen)
{
    type("Texto");
    const struct {
        const char *typed;
        int size;
    } cases[] = {{"13", 13}, {"abc", 10}, {"16", 16}};
    for (const auto &c : cases) {
        // The whole text is selected so the size applies to all of it; position 2 is then checked
        // inside "Texto".
        ed->RichView->selectAll();
        ed->cmbFontSize->setEditText(c.typed);
        ed->FontSizeChange();
        QTextCursor cur(doc());
        cur.setPosition(2);
        EXPECT_EQ(cur.charFormat().fontPointSize(), c.size) << c.typed;
    }
    // Moving into the text shows its size in the combo without changing the text.
    QTextCursor c = ed->RichView->textCursor();
    c.movePosition(QTextCursor::End);
    ed->RichView->setTextCursor(c);
    EXPECT_EQ(ed->cmbFontSize->currentText(), "16");
    // The combo still holds only the fixed list of sizes: typed sizes such as 13 are not added to
    // its items.
    EXPECT_EQ(ed->cmbFontSize->count(), TMyFrameEditor::FontSizes().size());
}

TEST_F(EditorScreenTest, PreviewPagesAndZoom)
{
    type("Una página");
    ed->Activate();
    // The preview opens as the editor's child and prints through the editor's own print action.
    ed->actPreview->trigger();
    auto *preview = qobject_cast<TMyFramePrintPreview *>(ed->Child());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->PrintAction, ed->rvActionPrint1);
    EXPECT_EQ(preview->PageText(), "Página 1 de 1");
    // With one page, none of the page commands leads anywhere, so all four are disabled.
    for (QAction *a : {preview->actFirst, preview->actPrevious, preview->actNext, preview->actLast})
        EXPECT_FALSE(a->isEnabled());
    // Three zoom commands in a row end in fit-in-view.
    for (int i = 0; i < 3; ++i)
        preview->actZoom->trigger();
    EXPECT_EQ(preview->RVPrintPreview->zoomMode(), QPrintPreviewWidget::FitInView);
    preview->actClose->trigger();
    // Closing the preview leaves the editor without a child.
    EXPECT_EQ(ed->Child(), nullptr);

    // Two pages: moving forward and back enables the commands that still lead somewhere.
    QTextCursor c = ed->RichView->textCursor();
    c.movePosition(QTextCursor::End);
    // The page break puts "Segunda" on a second page, so the preview counts 2 pages.
    kv::RichDocument::insertPageBreak(c);
    c.insertText("Segunda");
    ed->actPreview->trigger();
    preview = qobject_cast<TMyFramePrintPreview *>(ed->Child());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->PageText(), "Página 1 de 2");
    EXPECT_TRUE(preview->actNext->isEnabled());
    preview->actLast->trigger();
    EXPECT_EQ(preview->PageText(), "Página 2 de 2");
    ASSERT_NE(preview->stPages, nullptr); // toolbar mode: the counter is on the toolbar
    EXPECT_EQ(preview->stPages->text(), "Página 2 de 2");
    EXPECT_FALSE(preview->actNext->isEnabled());
    // On the last page only the commands that go back stay enabled.
    EXPECT_TRUE(preview->actPrevious->isEnabled());
}

} // namespace

TEST_F(EditorScreenTest, TablePropertiesWorkOnTheTableUnderTheCaret)
{
    QTextCursor c = ed->RichView->textCursor();
    c.insertText("Cuotas:");
    QTextTable *table = c.insertTable(2, 2);
    c.movePosition(QTextCursor::End);
    c.insertText("Un saludo");
    ed->RichView->setTextCursor(c);
    // The caret sits after the table, so the command is off; inside a cell it is on.
    EXPECT_FALSE(ed->rvActionTableProperties1->isEnabled());

    ed->RichView->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    ASSERT_TRUE(ed->rvActionTableProperties1->isEnabled());
    int shown = 0;
    // The properties dialog runs modally and trigger() does not return until it closes, so a timer
    // polls every 10 ms for it and fills and accepts it from inside.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<kv::TablePropertiesDlg *>(QApplication::activeModalWidget())) {
            ++shown;
            EXPECT_EQ(d->windowTitle(), "Propiedades de la tabla");
            d->widthEdit->setValue(80);
            d->accept();
        }
    });
    poll.start(10);
    ed->rvActionTableProperties1->trigger();
    EXPECT_EQ(shown, 1);
    // The width entered in the dialog, 80, is applied to the table as a percentage.
    EXPECT_EQ(table->format().width(), QTextLength(QTextLength::PercentageLength, 80));
    EXPECT_TRUE(doc()->isModified());
}

// A new table's columns share the text's width; Tab moves on to the next cell and Shift+Tab back
// to the one before, its text selected, and neither types a tab into a cell.
TEST_F(EditorScreenTest, TabMovesBetweenTheCellsOfANewTableWhoseColumnsShareTheWidth)
{
    // Shown at a fixed size, the editor lays out the text at a real width, so the pixel positions
    // below mean something.
    ed->resize(1200, 600);
    ed->show();
    // Taken in order by the two number dialogs that inserting a table opens: 2 rows, then 2
    // columns.
    QList<int> answers = {2, 2}; // rows, columns
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            d && !answers.isEmpty()) {
            d->setIntValue(answers.takeFirst());
            d->accept();
        }
    });
    poll.start(10);
    ed->rvActionInsertTable1->trigger();
    // Stopped once the table is in, so no later dialog gets an answer meant for these.
    poll.stop();
    ASSERT_EQ(doc()->rootFrame()->childFrames().size(), 1);
    auto *table = qobject_cast<QTextTable *>(doc()->rootFrame()->childFrames().first());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columns(), 2);
    ed->RichView->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    QAbstractTextDocumentLayout *layout = doc()->documentLayout();
    const QRectF whole = layout->frameBoundingRect(table);
    const double second =
        layout->blockBoundingRect(table->cellAt(0, 1).firstCursorPosition().block()).left();
    const double first =
        layout->blockBoundingRect(table->cellAt(0, 0).firstCursorPosition().block()).left();
    // The second column starts half the table's width after the first, within 4 pixels, so the two
    // columns are equally wide.
    EXPECT_NEAR(second - first, whole.width() / 2, 4);
    // The new table fills the text column's width.
    EXPECT_NEAR(whole.width(), ed->RichView->columnWidth(), 4);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *typed;
    } steps[] = {
        {Qt::Key_unknown, Qt::NoModifier, "Cuota"},
        {Qt::Key_Tab, Qt::NoModifier, "uno"},
        {Qt::Key_Tab, Qt::NoModifier, "dos"},
        {Qt::Key_Tab, Qt::NoModifier, "tres"},
        {Qt::Key_Tab, Qt::NoModifier, "!"},             // the last cell: the caret stays
        {Qt::Key_Backtab, Qt::ShiftModifier, "cuatro"}, // "dos" selected and replaced
        {Qt::Key_Backtab, Qt::ShiftModifier, ""},       // up to "uno"
        {Qt::Key_Backtab, Qt::ShiftModifier, ""},       // "Cuota"
        {Qt::Key_Backtab, Qt::ShiftModifier, "Nombre"}, // the first cell: it stays selected
    };
    for (const auto &step : steps) {
        if (step.key != Qt::Key_unknown)
            QTest::keyClick(ed->RichView, step.key, step.modifiers);
        QTest::keyClicks(ed->RichView, QString::fromUtf8(step.typed));
    }
    // Selects from the cell's first to its last caret position to read the whole text of one cell.
    auto cell = [table](int row, int column) {
        const QTextTableCell c = table->cellAt(row, column);
        QTextCursor all = c.firstCursorPosition();
        all.setPosition(c.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return all.selectedText();
    };
    // Backtab selected "Cuota" in the first cell, and typing "Nombre" replaced it.
    EXPECT_EQ(cell(0, 0), QStringLiteral("Nombre"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("uno"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("cuatro"));
    // Tab in the last cell stays there, so "!" ends up after "tres".
    EXPECT_EQ(cell(1, 1), QStringLiteral("tres!"));

    // The shared widths are kept in the letter's file.
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    // Saving and loading keeps the equal column widths and the 100 percent table width.
    ASSERT_TRUE(ed->Document->save(path("tabla.rvf")));
    kv::RichDocument again;
    ASSERT_TRUE(again.load(path("tabla.rvf")));
    ASSERT_EQ(again.document()->rootFrame()->childFrames().size(), 1);
    auto *kept = qobject_cast<QTextTable *>(again.document()->rootFrame()->childFrames().first());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->format().columnWidthConstraints(), widths);
    EXPECT_EQ(kept->format().width(), QTextLength(QTextLength::PercentageLength, 100));
}

TEST_F(EditorScreenTest, RulerShowsTheMarginsOfTheOpenLetterAndOfThePageSetup)
{
    ed->resize(1200, 600);
    ed->show();
    // Pixels per millimetre turn the ruler's distance between page edge and margin into
    // millimetres; the checks allow 0.3 mm.
    const double scale = ed->RichView->pixelsPerMm();
    auto leftMm = [this, scale] {
        return (ed->Ruler->leftMarginX() - ed->Ruler->pageLeft()) / scale;
    };
    // A new letter has a 20 mm left margin.
    EXPECT_NEAR(leftMm(), 20, 0.3);

    kv::RichDocument letter;
    QPageLayout layout = letter.pageLayout();
    // QMarginsF takes left, top, right, bottom, so only the left margin becomes 40 mm.
    layout.setMargins(QMarginsF(40, 20, 20, 20));
    letter.setPageLayout(layout);
    letter.document()->setPlainText("Carta con márgenes anchos");
    ASSERT_TRUE(letter.save(path("anchos.rvf")));
    ASSERT_TRUE(ed->OpenDocument(path("anchos.rvf")));
    EXPECT_NEAR(leftMm(), 40, 0.3);

    layout.setMargins(QMarginsF(25, 20, 20, 20));
    // A page setup changes the ruler too and counts as a change to the letter.
    ed->SetPageLayout(layout);
    EXPECT_NEAR(leftMm(), 25, 0.3);
    EXPECT_TRUE(doc()->isModified());

    // No discards the changed letter, and New brings back the default 20 mm margin.
    ed->SaveQueryPrompt = [](const QString &) { return int(QMessageBox::No); };
    ed->rvActionNew1->trigger();
    EXPECT_NEAR(leftMm(), 20, 0.3);
}
