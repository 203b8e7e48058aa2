/*
 * Builds the word-processor screen: a kv::RichDocument shown in a kv::RichTextEdit under a ruler,
 * with a spell checker, a set of frame actions and a toolbar made from those actions. The
 * constructor creates the widgets, registers the actions and wires them to the view or to the
 * screen's methods, then starts an empty document. The view's format and caret signals keep the
 * combos and check states in step with the text; the guard flag stops that refresh from being
 * written back into the text. New, open, save and close pass through SaveQuery while the document
 * is modified. DocumentFileName and FHasFileName decide where Save writes and what the status bar
 * shows.
 */
#include "Comunes/MyFrameEditorFrm.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFramePrintPreviewFrm.h"
#include "platform/core/HeldFiles.h"
#include "platform/report/ReportEngine.h"
#include "platform/richtext/MergeFields.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/RichTextEdit.h"
#include "platform/richtext/RichTexts.h"
#include "platform/richtext/Ruler.h"
#include "platform/richtext/SpellChecker.h"
#include "platform/richtext/SpellDialog.h"
#include "platform/richtext/TablePropertiesDlg.h"
#include "platform/widgets/StandardIcons.h"

#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStyle>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{
// Action categories: BuildEditorToolbar starts a new separated group wherever the category changes
// from one action to the next.
const QString kCatFile = QStringLiteral("RVE File");
const QString kCatPage = QStringLiteral("Page");
const QString kCatEdit = QStringLiteral("RVE Edit");
const QString kCatText = QStringLiteral("RVE Text");
const QString kCatPara = QStringLiteral("RVE Paragraph");
const QString kCatList = QStringLiteral("RVE List");

// Icons from the running style, for actions with no kv standard image.
QIcon styleIcon(QStyle::StandardPixmap p)
{
    return QApplication::style()->standardIcon(p);
}
} // namespace

TMyFrameEditor::TMyFrameEditor(TMyFrameMgr *mgr)
    : TMyFrame(mgr), Document(std::make_unique<kv::RichDocument>())
{
    // The screen is one horizontal box, so descendants can add panels beside pnlEditor; the
    // editor's own column puts the ruler above the text.
    SetDesignName(QStringLiteral("MyFrameEditor"));
    FrameLayout = new QHBoxLayout(this);
    FrameLayout->setContentsMargins(0, 0, 0, 0);
    pnlEditor = new QWidget(this);
    auto *box = new QVBoxLayout(pnlEditor);
    box->setContentsMargins(0, 0, 0, 0);
    RichView = new kv::RichTextEdit(pnlEditor);
    RichView->setObjectName(QStringLiteral("RichView"));
    RichView->setRichDocument(Document.get());
    Ruler = new kv::Ruler(pnlEditor);
    Ruler->setObjectName(QStringLiteral("Ruler"));
    Ruler->setEditor(RichView);
    // No spacing, so the ruler sits directly on the text it measures.
    box->setSpacing(0);
    box->addWidget(Ruler);
    box->addWidget(RichView);
    FrameLayout->addWidget(pnlEditor, 1);

    // The user's own words stay in the common data folder, beside the program's other data.
    Spelling = std::make_unique<kv::SpellChecker>(kv::SpellChecker::defaultDictionaryBase(),
                                                  AppObject->CommonDataPath() +
                                                      QStringLiteral("Usuario.dic"));
    // The view uses the checker owned here; DocumentFileChange sets it again to restart live
    // spelling.
    RichView->setSpellChecker(Spelling.get());

    using A = kv::RichTexts::Action;
    // Registers one frame action with the caption and hint from kv::RichTexts; an empty key leaves
    // the action without a shortcut, and check makes it a toggle whose checked state the handlers
    // read.
    auto add = [this](A action, const QString &category, const QKeySequence &key = {},
                      bool check = false) {
        QAction *a = AddFrameAction(kv::RichTexts::caption(action), category, -1,
                                    kv::RichTexts::hint(action));
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setCheckable(check);
        return a;
    };
    rvActionNew1 = add(A::New, kCatFile, QKeySequence::New);
    rvActionNew1->setIcon(kv::standardIcon(kv::ImgNew));
    rvActionOpen1 = add(A::Open, kCatFile, QKeySequence::Open);
    rvActionOpen1->setIcon(kv::standardIcon(kv::ImgOpen));
    rvActionSave1 = add(A::Save, kCatFile, QKeySequence::Save);
    rvActionSave1->setIcon(styleIcon(QStyle::SP_DialogSaveButton));
    rvActionSaveAs1 = add(A::SaveAs, kCatFile);
    // kCatNavBar actions are skipped by BuildEditorToolbar, so page setup, font dialog, picture,
    // table and page break are not on the editor bar.
    rvActionPageSetup1 = add(A::PageSetup, kCatNavBar);
    rvActionPrint1 = add(A::Print, kCatPage, QKeySequence::Print);
    rvActionPrint1->setIcon(kv::standardIcon(kv::ImgPrint));
    actPreview = add(A::Preview, kCatPage);
    actPreview->setIcon(kv::standardIcon(kv::ImgView));
    rvActionSpell1 = add(A::Spelling, kCatPage, QKeySequence(Qt::Key_F7));
    rvActionCut1 = add(A::Cut, kCatEdit, QKeySequence::Cut);
    rvActionCopy1 = add(A::Copy, kCatEdit, QKeySequence::Copy);
    rvActionPaste1 = add(A::Paste, kCatEdit, QKeySequence::Paste);
    rvActionPaste1->setIcon(kv::standardIcon(kv::ImgPaste));
    rvActionUndo1 = add(A::Undo, kCatEdit, QKeySequence(Qt::CTRL | Qt::Key_Z));
    rvActionRedo1 = add(A::Redo, kCatEdit, QKeySequence(Qt::CTRL | Qt::Key_Y));
    rvActionFind1 = add(A::Find, kCatEdit, QKeySequence::Find);
    rvActionFindNext1 = add(A::FindNext, kCatEdit, QKeySequence(Qt::Key_F3));
    rvActionReplace1 = add(A::Replace, kCatEdit, QKeySequence(Qt::CTRL | Qt::Key_H));
    rvActionFontEx1 = add(A::Font, kCatNavBar);
    rvActionFontBold1 = add(A::Bold, kCatText, QKeySequence::Bold, true);
    rvActionFontItalic1 = add(A::Italic, kCatText, QKeySequence::Italic, true);
    rvActionFontUnderline1 = add(A::Underline, kCatText, QKeySequence::Underline, true);
    rvActionFontColor1 = add(A::TextColor, kCatText);
    rvActionAlignLeft1 = add(A::AlignLeft, kCatPara, {}, true);
    rvActionAlignCenter1 = add(A::AlignCenter, kCatPara, {}, true);
    rvActionAlignRight1 = add(A::AlignRight, kCatPara, {}, true);
    rvActionAlignJustify1 = add(A::AlignJustify, kCatPara, {}, true);
    rvActionParaNumbering1 = add(A::Numbering, kCatList, {}, true);
    rvActionParaBullets1 = add(A::Bullets, kCatList, {}, true);
    rvActionIndentDec1 = add(A::IndentDec, kCatList);
    rvActionIndentInc1 = add(A::IndentInc, kCatList);
    rvActionInsertPicture1 = add(A::InsertPicture, kCatNavBar);
    rvActionInsertTable1 = add(A::InsertTable, kCatNavBar);
    rvActionTableProperties1 = add(A::TableProperties, kCatNavBar);
    // Disabled until the caret enters a table; the cursorPositionChanged handler below switches
    // it.
    rvActionTableProperties1->setEnabled(false);
    rvActionInsertPageBreak1 =
        add(A::InsertPageBreak, kCatNavBar, QKeySequence(Qt::CTRL | Qt::Key_Return));

    // The group is exclusive, so checking one alignment unchecks the others, matching what
    // UpdateParagraphChecks shows.
    auto *align = new QActionGroup(this);
    for (QAction *a :
         {rvActionAlignLeft1, rvActionAlignCenter1, rvActionAlignRight1, rvActionAlignJustify1})
        align->addAction(a);

    // A new document only after SaveQuery has dealt with unsaved changes; Cancel in the query
    // keeps the current letter.
    connect(rvActionNew1, &QAction::triggered, this, [this] {
        if (SaveQuery())
            NewDocument();
    });
    // Open also asks to save first; a cancelled file dialog leaves the current document as it was.
    connect(rvActionOpen1, &QAction::triggered, this, [this] {
        if (!SaveQuery())
            return;
        const QString file = AskFileName(false);
        if (!file.isEmpty())
            OpenDocument(file);
    });
    connect(rvActionSave1, &QAction::triggered, this, &TMyFrameEditor::Save);
    connect(rvActionSaveAs1, &QAction::triggered, this, &TMyFrameEditor::SaveAs);
    connect(rvActionPageSetup1, &QAction::triggered, this, &TMyFrameEditor::PageSetup);
    connect(rvActionPrint1, &QAction::triggered, this, &TMyFrameEditor::PrintDocument);
    connect(actPreview, &QAction::triggered, this, &TMyFrameEditor::ShowPreview);
    connect(rvActionSpell1, &QAction::triggered, this, &TMyFrameEditor::ShowSpelling);
    connect(rvActionCut1, &QAction::triggered, RichView, &QTextEdit::cut);
    connect(rvActionCopy1, &QAction::triggered, RichView, &QTextEdit::copy);
    connect(rvActionPaste1, &QAction::triggered, RichView, &QTextEdit::paste);
    connect(rvActionUndo1, &QAction::triggered, RichView, &QTextEdit::undo);
    connect(rvActionRedo1, &QAction::triggered, RichView, &QTextEdit::redo);
    connect(rvActionFind1, &QAction::triggered, this, [this] { Find(false); });
    connect(rvActionFindNext1, &QAction::triggered, this, [this] { Find(true); });
    connect(rvActionReplace1, &QAction::triggered, this, &TMyFrameEditor::Replace);
    // The font dialog starts on the caret's font; only an accepted dialog merges the chosen font
    // into the selection.
    connect(rvActionFontEx1, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, RichView->currentFont(), this,
                                             kv::RichTexts::text(kv::RichTexts::Text::FontTitle));
        if (ok) {
            QTextCharFormat fmt;
            fmt.setFont(f);
            RichView->mergeCurrentCharFormat(fmt);
        }
    });
    // The triggered argument is the action's new checked state, so the same action switches bold
    // on and off.
    connect(rvActionFontBold1, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat fmt;
        fmt.setFontWeight(on ? QFont::Bold : QFont::Normal);
        RichView->mergeCurrentCharFormat(fmt);
    });
    connect(rvActionFontItalic1, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat fmt;
        fmt.setFontItalic(on);
        RichView->mergeCurrentCharFormat(fmt);
    });
    connect(rvActionFontUnderline1, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat fmt;
        fmt.setFontUnderline(on);
        RichView->mergeCurrentCharFormat(fmt);
    });
    connect(rvActionFontColor1, &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(
            RichView->textColor(), this, kv::RichTexts::text(kv::RichTexts::Text::TextColorTitle));
        if (c.isValid()) {
            QTextCharFormat fmt;
            fmt.setForeground(c);
            RichView->mergeCurrentCharFormat(fmt);
        }
    });
    // Left and right carry AlignAbsolute, so they keep their side even in right-to-left text.
    const std::pair<QAction *, Qt::Alignment> aligns[] = {
        {rvActionAlignLeft1, Qt::AlignLeft | Qt::AlignAbsolute},
        {rvActionAlignCenter1, Qt::AlignHCenter},
        {rvActionAlignRight1, Qt::AlignRight | Qt::AlignAbsolute},
        {rvActionAlignJustify1, Qt::AlignJustify}};
    for (const auto &[action, alignment] : aligns)
        connect(action, &QAction::triggered, this,
                [this, al = alignment] { RichView->setAlignment(al); });
    connect(rvActionParaNumbering1, &QAction::triggered, this,
            [this] { ToggleList(QTextListFormat::ListDecimal); });
    connect(rvActionParaBullets1, &QAction::triggered, this,
            [this] { ToggleList(QTextListFormat::ListDisc); });
    connect(rvActionIndentDec1, &QAction::triggered, this, [this] { ChangeIndent(-1); });
    connect(rvActionIndentInc1, &QAction::triggered, this, [this] { ChangeIndent(1); });
    connect(rvActionInsertPicture1, &QAction::triggered, this, &TMyFrameEditor::InsertPicture);
    connect(rvActionInsertTable1, &QAction::triggered, this, &TMyFrameEditor::InsertTable);
    connect(rvActionTableProperties1, &QAction::triggered, this, &TMyFrameEditor::TableProperties);
    connect(rvActionInsertPageBreak1, &QAction::triggered, this, [this] {
        QTextCursor c = RichView->textCursor();
        kv::RichDocument::insertPageBreak(c);
        RichView->setTextCursor(c);
    });
    // Each change of format at the caret refreshes the font combos and the style checks; each
    // caret move refreshes the alignment and list checks.
    connect(RichView, &QTextEdit::currentCharFormatChanged, this,
            &TMyFrameEditor::CurTextStyleChanged);
    connect(RichView, &QTextEdit::cursorPositionChanged, this,
            &TMyFrameEditor::UpdateParagraphChecks);
    connect(RichView, &QTextEdit::cursorPositionChanged, this, [this] {
        rvActionTableProperties1->setEnabled(RichView->textCursor().currentTable() != nullptr);
    });

    // The toolbar must exist before NewDocument, which calls CurTextStyleChanged and so writes
    // into cmbFontName and cmbFontSize, created only by AddFontCombos.
    BuildEditorToolbar();
    NewDocument();
}

TMyFrameEditor::~TMyFrameEditor() = default;

// The editor bar stays hidden after creation; only Activate shows it.
void TMyFrameEditor::AfterCreate()
{
    TMyFrame::AfterCreate();
    if (EditorBar)
        EditorBar->hide();
}

// Puts every action not in kCatNavBar on the screen's toolbar in ActionList order, with a
// separator at each change of category. Seeding last with the first action's category keeps a
// separator from leading the bar, and the empty check covers a first action that was skipped.
void TMyFrameEditor::BuildEditorToolbar()
{
    CreateToolbar();
    EditorBar = Toolbar();
    EditorBar->setWindowTitle(kv::RichTexts::text(kv::RichTexts::Text::EditorBar));
    EditorBar->hide();
    QString last = ActionCategory(ActionList().first());
    for (QAction *a : ActionList()) {
        // The font combos go just before the bold action, so they open the text-style group.
        if (a == rvActionFontBold1)
            AddFontCombos();
        const QString cat = ActionCategory(a);
        if (cat == kCatNavBar)
            continue;
        if (cat != last) {
            if (!EditorBar->actions().isEmpty())
                EditorBar->addSeparator();
            last = cat;
        }
        EditorBar->addAction(a);
    }
}

// Creates the editable font-name combo filled with the system's families and the size combo filled
// with FontSizes(); NoInsert keeps typed entries out of the lists. Both apply only on
// textActivated, that is when the user picks an entry or presses Enter.
void TMyFrameEditor::AddFontCombos()
{
    EditorBar->addSeparator();
    cmbFontName = new QComboBox(EditorBar);
    cmbFontName->setObjectName(QStringLiteral("cmbFontName"));
    cmbFontName->setToolTip(kv::RichTexts::text(kv::RichTexts::Text::FontNameHint));
    cmbFontName->setEditable(true);
    cmbFontName->addItems(QFontDatabase::families());
    cmbFontName->setInsertPolicy(QComboBox::NoInsert);
    EditorBar->addWidget(cmbFontName);
    cmbFontSize = new QComboBox(EditorBar);
    cmbFontSize->setObjectName(QStringLiteral("cmbFontSize"));
    cmbFontSize->setToolTip(kv::RichTexts::text(kv::RichTexts::Text::FontSizeHint));
    cmbFontSize->setEditable(true);
    cmbFontSize->setInsertPolicy(QComboBox::NoInsert);
    cmbFontSize->setFixedWidth(50);
    cmbFontSize->addItems(FontSizes());
    EditorBar->addWidget(cmbFontSize);
    connect(cmbFontName, &QComboBox::textActivated, this, &TMyFrameEditor::FontNameChange);
    connect(cmbFontSize, &QComboBox::textActivated, this, &TMyFrameEditor::FontSizeChange);
}

// Merges the combo's family into the selection; returns while CurTextStyleChanged is filling the
// combos or when the text is empty.
void TMyFrameEditor::FontNameChange()
{
    if (UpdatingFontCombos || cmbFontName->currentText().isEmpty())
        return;
    QTextCharFormat fmt;
    fmt.setFontFamilies(QStringList{cmbFontName->currentText()});
    RichView->mergeCurrentCharFormat(fmt);
}

// Takes the trimmed text as whole points; "12 " gives 12, while "abc", "0" or "-3" give 10. A
// fractional entry such as "10.5" fails toInt and also gives 10.
void TMyFrameEditor::FontSizeChange()
{
    if (UpdatingFontCombos)
        return;
    bool ok = false;
    int size = cmbFontSize->currentText().trimmed().toInt(&ok);
    if (!ok || size <= 0)
        size = 10;
    QTextCharFormat fmt;
    fmt.setFontPointSize(size);
    RichView->mergeCurrentCharFormat(fmt);
}

// Shows the caret's format in the controls. The flag is set around setEditText so the size and
// name handlers return instead of merging the shown values back. The size is rounded with qRound,
// so 10.5 points shows as 11.
void TMyFrameEditor::CurTextStyleChanged()
{
    const QTextCharFormat fmt = RichView->currentCharFormat();
    const QFont f = fmt.font();
    UpdatingFontCombos = true;
    cmbFontName->setEditText(f.family());
    cmbFontSize->setEditText(QString::number(qRound(f.pointSizeF())));
    UpdatingFontCombos = false;
    rvActionFontBold1->setChecked(f.bold());
    rvActionFontItalic1->setChecked(f.italic());
    rvActionFontUnderline1->setChecked(f.underline());
}

// Left is checked whenever none of the center, right or justify bits is set, which also covers the
// default leading alignment. Without a list the style is 0, a value neither list style uses, so
// both list checks clear.
void TMyFrameEditor::UpdateParagraphChecks()
{
    const Qt::Alignment al = RichView->alignment();
    rvActionAlignCenter1->setChecked(al & Qt::AlignHCenter);
    rvActionAlignRight1->setChecked(al & Qt::AlignRight);
    rvActionAlignJustify1->setChecked(al & Qt::AlignJustify);
    rvActionAlignLeft1->setChecked(!(al & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    const QTextList *list = RichView->textCursor().currentList();
    const int style = list ? list->format().style() : 0;
    rvActionParaNumbering1->setChecked(style == QTextListFormat::ListDecimal);
    rvActionParaBullets1->setChecked(style == QTextListFormat::ListDisc);
}

// Toggles the caret's paragraph in a list of the given style, all in one undo step. In a list of
// the same style the paragraph is removed from it; in no list or a list of another style a new
// list of this style is created.
void TMyFrameEditor::ToggleList(int style)
{
    QTextCursor c = RichView->textCursor();
    c.beginEditBlock();
    QTextList *list = c.currentList();
    if (list && list->format().style() == style) {
        // Leaving the list: the paragraph goes back to plain text.
        QTextBlockFormat bf = c.blockFormat();
        // Clearing the object index and indent makes the paragraph plain again and not indented as
        // the list left it.
        bf.setObjectIndex(-1);
        bf.setIndent(0);
        list->remove(c.block());
        c.setBlockFormat(bf);
    } else {
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::Style(style));
        c.createList(lf);
    }
    c.endEditBlock();
    UpdateParagraphChecks();
}

// Moves the paragraph's indent level by delta within 0..MaxIndent / indent width. With an indent
// width of 40, the top level is 200 / 40 = 5: level 5 plus 1 stays 5, level 0 minus 1 stays 0. A
// width that rounds to 0 keeps every paragraph at level 0.
void TMyFrameEditor::ChangeIndent(int delta)
{
    QTextCursor c = RichView->textCursor();
    QTextBlockFormat bf = c.blockFormat();
    const int step = qRound(Document->document()->indentWidth());
    const int maxLevel = step > 0 ? MaxIndent / step : 0;
    bf.setIndent(std::clamp(bf.indent() + delta, 0, maxLevel));
    c.setBlockFormat(bf);
}

// Resets to an empty letter in the default letter font. The modified flag is cleared after the
// font is set, so a new document needs no save query. With no file name, Save goes through SaveAs.
void TMyFrameEditor::NewDocument()
{
    Document->clear();
    RichView->setCurrentFont(kv::RichDocument::defaultLetterFont());
    Document->document()->setModified(false);
    FHasFileName = false;
    DocumentFileChange(kv::RichDocument::defaultFileName());
    CurTextStyleChanged();
    MarginsChanged();
}

// On a read failure the error is shown and false returned before the modified flag, file name or
// FHasFileName change.
bool TMyFrameEditor::OpenDocument(const QString &fileName)
{
    QString error;
    if (!Document->load(fileName, &error)) {
        AppObject->ShowErrorBox(error);
        return false;
    }
    Document->document()->setModified(false);
    FHasFileName = true;
    DocumentFileChange(fileName);
    CurTextStyleChanged();
    MarginsChanged();
    return true;
}

// After a failed write the document stays modified and keeps its name. DocumentFileChange runs
// only for a new name, so a plain Save does not reset the status text or live spelling.
bool TMyFrameEditor::SaveDocument(const QString &fileName)
{
    QString error;
    if (!Document->save(fileName, &error)) {
        AppObject->ShowErrorBox(error);
        return false;
    }
    Document->document()->setModified(false);
    FHasFileName = true;
    if (fileName != DocumentFileName)
        DocumentFileChange(fileName);
    return true;
}

// Without a file of its own the document goes through SaveAs; false when the user cancels or
// writing fails.
bool TMyFrameEditor::Save()
{
    return FHasFileName ? SaveDocument(DocumentFileName) : SaveAs();
}

// A name without a suffix gets the default extension: "carta" becomes "carta." followed by
// defaultExtension().
bool TMyFrameEditor::SaveAs()
{
    QString file = AskFileName(true);
    if (file.isEmpty())
        return false;
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + kv::RichDocument::defaultExtension();
    return SaveDocument(file);
}

// FileNamePrompt, when set, replaces both dialogs. The save dialog starts on the document's file,
// or on the default name for a letter without one; the open dialog starts with no path.
QString TMyFrameEditor::AskFileName(bool forSave)
{
    if (FileNamePrompt)
        return FileNamePrompt(forSave);
    const QString start = FHasFileName ? DocumentFileName : kv::RichDocument::defaultFileName();
    return forSave
               ? QFileDialog::getSaveFileName(this,
                                              kv::RichTexts::text(kv::RichTexts::Text::SaveAsTitle),
                                              start, kv::RichDocument::fileFilter())
               : QFileDialog::getOpenFileName(this,
                                              kv::RichTexts::text(kv::RichTexts::Text::OpenTitle),
                                              QString(), kv::RichDocument::fileFilter());
}

// True for an unmodified document. Otherwise Yes saves and returns whether saving succeeded, so a
// cancelled Save As also keeps the screen; No drops the changes and returns true; Cancel, or any
// other answer of SaveQueryPrompt, returns false.
bool TMyFrameEditor::SaveQuery()
{
    if (!Document->document()->isModified())
        return true;
    const QString name = QFileInfo(DocumentFileName).fileName();
    int answer;
    if (SaveQueryPrompt) {
        answer = SaveQueryPrompt(name);
    } else {
        answer = QMessageBox::question(
            this, kv::RichTexts::text(kv::RichTexts::Text::SaveQueryTitle),
            kv::RichTexts::text(kv::RichTexts::Text::SaveQuery).arg(name),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    }
    if (answer == QMessageBox::Yes)
        return Save();
    return answer == QMessageBox::No;
}

// The base class decides first; the save query appears only when it would allow closing.
bool TMyFrameEditor::CanClose()
{
    return TMyFrame::CanClose() && SaveQuery();
}

// The status bar shows the name only while the screen is visible and Child() gives nothing; live
// spelling is reset only when the view has a checker.
void TMyFrameEditor::DocumentFileChange(const QString &fileName)
{
    DocumentFileName = fileName;
    if (isVisible() && !Child())
        AppObject->SetStatusInfo(fileName);
    // Live spelling starts again over the new text.
    if (RichView->spellChecker())
        RichView->setSpellChecker(Spelling.get());
}

// A screen that has a child returns right after the base activation and leaves the status text,
// editor bar and focus alone.
void TMyFrameEditor::Activate()
{
    TMyFrame::Activate();
    if (Child())
        return;
    AppObject->SetStatusInfo(DocumentFileName);
    if (EditorBar)
        EditorBar->show();
    RichView->setFocus();
}

// Clears the status text and hides the bar that Activate showed.
void TMyFrameEditor::Deactivate()
{
    TMyFrame::Deactivate();
    AppObject->SetStatusInfo(QString());
    if (EditorBar)
        EditorBar->hide();
}

// The printer is seeded with the document's layout, so the dialog opens on the current paper and
// margins.
void TMyFrameEditor::PageSetup()
{
    QPrinter printer;
    printer.setPageLayout(Document->pageLayout());
    QPageSetupDialog dlg(&printer, this);
    if (dlg.exec() == QDialog::Accepted)
        SetPageLayout(printer.pageLayout());
}

// An unchanged layout returns early, so closing the dialog with OK but no change does not mark the
// document modified. A changed one marks it and realigns the text and the ruler.
void TMyFrameEditor::SetPageLayout(const QPageLayout &layout)
{
    if (layout == Document->pageLayout())
        return;
    Document->setPageLayout(layout);
    Document->document()->setModified(true);
    MarginsChanged();
}

void TMyFrameEditor::MarginsChanged()
{
    RichView->syncPageMargins();
    Ruler->update();
}

// Does nothing outside a table, as when the action fires before its enabled state was refreshed.
void TMyFrameEditor::TableProperties()
{
    QTextTable *table = RichView->textCursor().currentTable();
    if (!table)
        return;
    kv::TablePropertiesDlg dlg(table, this);
    dlg.exec();
}

// Prints with the document's page layout, starting from the print dialog; a cancelled dialog
// prints nothing.
void TMyFrameEditor::PrintDocument()
{
    QPrinter printer;
    printer.setPageLayout(Document->pageLayout());
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Printed to a file, the letter goes through the one writer like every other file.
    QString error, detail;
    // The painter callback succeeds only when printDocument returns a positive count; on failure
    // the box shows the error, followed by the detail on a new line when there is one.
    if (!kv::report::printOrWriteFile(
            &printer,
            [this](QPagedPaintDevice *device) { return kv::printDocument(*Document, device) > 0; },
            &error, &detail))
        AppObject->ShowErrorBox(QStringLiteral("No se ha podido imprimir la carta"),
                                detail.isEmpty() ? error : error + u'\n' + detail);
}

// Opens the preview as this screen's child; returns when OpenChild gives nothing or another class.
// The preview reuses this screen's print action, so printing from it goes through PrintDocument.
void TMyFrameEditor::ShowPreview()
{
    auto *preview =
        qobject_cast<TMyFramePrintPreview *>(OpenChild(FrameClass<TMyFramePrintPreview>()));
    if (!preview)
        return;
    preview->PrintAction = rvActionPrint1;
    preview->SetDocument(Document.get());
}

// A modeless dialog that deletes itself on close, working on this view with the screen's checker.
void TMyFrameEditor::ShowSpelling()
{
    auto *dlg = new kv::SpellDialog(RichView, Spelling.get(), this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
}

// Find Next prompts too while no text has been searched yet. A cancelled or empty prompt keeps the
// previous search text. The search runs from the caret through QTextEdit::find, and the message
// appears when no further match is found.
void TMyFrameEditor::Find(bool again)
{
    if (!again || FFindText.isEmpty()) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, kv::RichTexts::text(kv::RichTexts::Text::FindTitle),
                                  kv::RichTexts::text(kv::RichTexts::Text::FindPrompt),
                                  QLineEdit::Normal, FFindText, &ok);
        if (!ok || text.isEmpty())
            return;
        FFindText = text;
    }
    if (!RichView->find(FFindText))
        AppObject->ShowInfo(kv::RichTexts::text(kv::RichTexts::Text::FindTitle),
                            kv::RichTexts::text(kv::RichTexts::Text::NotFound).arg(FFindText));
}

// Replaces every match in the whole document, not only from the caret. An empty replacement is
// allowed and deletes the matches, while a cancelled second prompt changes nothing.
void TMyFrameEditor::Replace()
{
    bool ok = false;
    const QString what = QInputDialog::getText(
        this, kv::RichTexts::text(kv::RichTexts::Text::ReplaceTitle),
        kv::RichTexts::text(kv::RichTexts::Text::FindPrompt), QLineEdit::Normal, FFindText, &ok);
    if (!ok || what.isEmpty())
        return;
    const QString with = QInputDialog::getText(
        this, kv::RichTexts::text(kv::RichTexts::Text::ReplaceTitle),
        kv::RichTexts::text(kv::RichTexts::Text::ReplaceWith), QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    FFindText = what;
    QTextDocument *doc = Document->document();
    QTextCursor edit(doc);
    // One edit block makes the whole replacement a single undo step.
    edit.beginEditBlock();
    // Each search resumes after the inserted text. Replacing "a" with "aa" in "aba" gives "aabaa"
    // and stops, instead of matching its own insertions.
    for (QTextCursor c = doc->find(what); !c.isNull(); c = doc->find(what, c))
        c.insertText(with);
    edit.endEditBlock();
}

// A cancelled dialog inserts nothing; a picture that insertPicture refuses is reported with its
// error.
void TMyFrameEditor::InsertPicture()
{
    const QString file = QFileDialog::getOpenFileName(
        this, kv::RichTexts::text(kv::RichTexts::Text::InsertPictureTitle), QString(),
        kv::RichTexts::text(kv::RichTexts::Text::PictureFilter));
    if (file.isEmpty())
        return;
    QTextCursor c = RichView->textCursor();
    QString error;
    if (!Document->insertPicture(c, file, &error))
        AppObject->ShowErrorBox(error);
}

// Rows 1 to 100 and columns 1 to 20, each 2 by default; cancelling either prompt inserts nothing.
void TMyFrameEditor::InsertTable()
{
    bool ok = false;
    const int rows = QInputDialog::getInt(
        this, kv::RichTexts::text(kv::RichTexts::Text::InsertTableTitle),
        kv::RichTexts::text(kv::RichTexts::Text::TableRows), 2, 1, 100, 1, &ok);
    if (!ok)
        return;
    const int cols = QInputDialog::getInt(
        this, kv::RichTexts::text(kv::RichTexts::Text::InsertTableTitle),
        kv::RichTexts::text(kv::RichTexts::Text::TableColumns), 2, 1, 20, 1, &ok);
    if (!ok)
        return;
    QTextCursor cursor = RichView->textCursor();
    kv::RichDocument::insertTable(cursor, rows, cols);
    // The cursor as insertTable leaves it becomes the view's caret.
    RichView->setTextCursor(cursor);
}
