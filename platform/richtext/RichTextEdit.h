#pragma once
// The editing widget of a letter: a QTextEdit over a RichDocument that keeps merge fields and
// pictures whole through cut, copy, paste and drag (also between letters), keeps explicit page
// breaks from spreading to the paragraphs typed after them, reports Ctrl+click on hyperlinks and
// offers live Spanish spelling with suggestions in its context menu.
//
// The page of the letter is TextWidth pixels wide on screen, whatever the window's width; the
// text runs between the letter's page margins at that scale, so it wraps where it will wrap on
// paper.

#include <QTextEdit>

namespace kv
{

class RichDocument;
class SpellChecker;
class SpellHighlighter;

class RichTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit RichTextEdit(QWidget *parent = nullptr);
    ~RichTextEdit() override;

    // The document edited; not owned. It must outlive the editor or be replaced first.
    void setRichDocument(RichDocument *doc);
    RichDocument *richDocument() const { return m_doc; }

    // Live spelling with this checker (not owned); nullptr turns it off.
    void setSpellChecker(SpellChecker *checker);
    SpellChecker *spellChecker() const { return m_checker; }
    SpellHighlighter *spellHighlighter() const { return m_highlighter; }

    // Inserts a merge field at the caret in the current style and takes the focus.
    void insertField(const QString &name);

    static constexpr int MaxMenuSuggestions = 5;
    static constexpr int TextWidth = 784;     // pixels; the text does not follow the window's width
    static constexpr int MinColumnWidth = 40; // pixels of text left by the widest margins

    // The scale of the page on screen, and where its text begins and ends, in pixels from the
    // page's left edge (from the letter's page setup).
    double pixelsPerMm() const;
    int leftMarginPixels() const { return m_leftPx; }
    int columnWidth() const { return m_columnPx; }
    // The x of the page's left edge in the editor's own coordinates (it follows the horizontal
    // scrolling).
    int pageLeftX() const;
    // Lays the text out again between the letter's margins; call after its page setup changed.
    // Changes of the letter's content do it by themselves.
    void syncPageMargins();
    static const QString FragmentMimeType;

    // Builds the context menu for a point of the viewport (suggestions first for a misspelled
    // word); the caller owns it.
    QMenu *createSpellingMenu(const QPoint &viewportPos);

signals:
    // Ctrl+click on a hyperlink; the screen decides whether and how to open it.
    void linkActivated(const QString &href);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool moveToCell(const QKeyEvent &event);
    RichDocument *m_doc = nullptr;
    SpellChecker *m_checker = nullptr;
    SpellHighlighter *m_highlighter = nullptr;
    QMetaObject::Connection m_contentsConnection;
    int m_leftPx = -1, m_columnPx = -1;
};

} // namespace kv
