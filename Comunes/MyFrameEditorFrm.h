#pragma once
// TMyFrameEditor: the word-processor screen. A letter (kv::RichDocument, saved as ".rvf") edited
// in a kv::RichTextEdit, with the screen's own toolbar "Procesador de textos" (file, printing,
// editing, font name and size, text styles, alignment, lists), live and dialog spelling in Spanish
// with the user's words in the common data folder, page setup, printing and a print preview
// (TMyFramePrintPreview) opened as the screen's child. Knows nothing of associations: the letters
// screen derives from it.

#include "Comunes/MyFrame.h"

#include <functional>
#include <memory>

class QComboBox;
class QHBoxLayout;
class QPageLayout;
class QPrinter;
namespace kv
{
class RichDocument;
class RichTextEdit;
class Ruler;
class SpellChecker;
} // namespace kv

class TMyFrameEditor : public TMyFrame
{
    Q_OBJECT
public:
    explicit TMyFrameEditor(TMyFrameMgr *mgr);
    ~TMyFrameEditor() override;

    void AfterCreate() override;
    void Activate() override;
    void Deactivate() override;
    // The save query: true for a document without changes; for a modified one the user chooses
    // to save it (true when saving succeeded), to drop the changes (true) or to cancel (false).
    bool CanClose() override;
    bool SaveQuery();

    // Loads a letter; a file that cannot be read is reported and the current document stays.
    bool OpenDocument(const QString &fileName);
    // Writes the letter to the file and makes it the document's file.
    bool SaveDocument(const QString &fileName);
    // Save: to the document's file, or as a new file when it has none yet.
    bool Save();
    bool SaveAs();
    // Clears the editor: an empty letter in the single text style of a new document.
    void NewDocument();
    bool HasFileName() const { return FHasFileName; }

    // Applies the text of the combos to the selection (the size 10 when it is no number).
    void FontNameChange();
    void FontSizeChange();
    // The page setup of the letter (the page setup dialog's answer); the ruler and the text
    // follow its margins.
    void SetPageLayout(const QPageLayout &layout);
    // The properties dialog of the table under the caret (enabled only inside a table).
    void TableProperties();

    // Answers of the user, replaceable (tests, automation). SaveQueryPrompt answers
    // QMessageBox::Yes, No or Cancel for the file name; FileNamePrompt answers a path (empty:
    // cancelled) to open or, with forSave, to save.
    std::function<int(const QString &fileName)> SaveQueryPrompt;
    std::function<QString(bool forSave)> FileNamePrompt;

    QWidget *pnlEditor = nullptr;
    kv::Ruler *Ruler = nullptr; // the page's margins, above the text
    kv::RichTextEdit *RichView = nullptr;
    std::unique_ptr<kv::RichDocument> Document;
    std::unique_ptr<kv::SpellChecker> Spelling;
    QToolBar *EditorBar = nullptr;
    QComboBox *cmbFontName = nullptr;
    QComboBox *cmbFontSize = nullptr;
    QString DocumentFileName;
    // The screen's box: descendants may put panels beside the editor.
    QHBoxLayout *FrameLayout = nullptr;

    QAction *rvActionNew1 = nullptr, *rvActionOpen1 = nullptr, *rvActionSave1 = nullptr,
            *rvActionSaveAs1 = nullptr, *rvActionPageSetup1 = nullptr, *rvActionPrint1 = nullptr,
            *actPreview = nullptr, *rvActionSpell1 = nullptr, *rvActionCut1 = nullptr,
            *rvActionCopy1 = nullptr, *rvActionPaste1 = nullptr, *rvActionUndo1 = nullptr,
            *rvActionRedo1 = nullptr, *rvActionFind1 = nullptr, *rvActionFindNext1 = nullptr,
            *rvActionReplace1 = nullptr, *rvActionFontEx1 = nullptr, *rvActionFontBold1 = nullptr,
            *rvActionFontItalic1 = nullptr, *rvActionFontUnderline1 = nullptr,
            *rvActionFontColor1 = nullptr, *rvActionAlignLeft1 = nullptr,
            *rvActionAlignCenter1 = nullptr, *rvActionAlignRight1 = nullptr,
            *rvActionAlignJustify1 = nullptr, *rvActionParaNumbering1 = nullptr,
            *rvActionParaBullets1 = nullptr, *rvActionIndentDec1 = nullptr,
            *rvActionIndentInc1 = nullptr, *rvActionInsertPicture1 = nullptr,
            *rvActionInsertTable1 = nullptr, *rvActionTableProperties1 = nullptr,
            *rvActionInsertPageBreak1 = nullptr;

    static constexpr int MaxIndent = 200; // pixels
    static QStringList FontSizes() { return {"8", "9", "10", "11", "12", "14", "16"}; }

protected:
    // Called whenever the document's file name changes (new, open, save as).
    virtual void DocumentFileChange(const QString &fileName);

private:
    void BuildEditorToolbar();
    void AddFontCombos();
    void CurTextStyleChanged();
    void UpdateParagraphChecks();
    void ToggleList(int style);
    void ChangeIndent(int delta);
    void PrintDocument();
    void PageSetup();
    void MarginsChanged();
    void ShowPreview();
    void ShowSpelling();
    void Find(bool again);
    void Replace();
    void InsertPicture();
    void InsertTable();
    QString AskFileName(bool forSave);

    bool FHasFileName = false;
    bool UpdatingFontCombos = false;
    QString FFindText;
};
