#pragma once
// Live spelling in the editor: misspelled words get a red wavy underline on screen only (the
// underline is not part of the document, so it is neither saved, exported nor printed). While the
// user types, the word at the caret is left alone; it is checked once typing pauses, so typing
// stays fluid and a half-typed word is not flagged. A long document (a merge of thousands of
// letters) is checked where the user sees it, as it comes into sight, not all at once.

#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTimer>

class QTextEdit;

namespace kv
{

class SpellChecker;

class SpellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    SpellHighlighter(QTextEdit *editor, SpellChecker *checker);

    // Called by the editor before each key is handled.
    void noteTyping();
    bool isTyping() const { return m_typing.isActive(); }
    static constexpr int TypingDelayMs = 400;
    // A document of more paragraphs than this is checked where it is seen.
    static constexpr int WholeCheckBlocks = 2000;

protected:
    void highlightBlock(const QString &text) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void typingPaused();
    // Whether the block is on screen or within a screen of it.
    bool inSight(const QTextBlock &block);
    // Checks the paragraphs in sight that have not been checked yet.
    void checkInSight();

    QPointer<QTextEdit> m_editor;
    SpellChecker *m_checker;
    QTimer m_typing;
    // The document positions in sight, while they hold.
    int m_sightFirst = 0, m_sightLast = -1;
    bool m_sightKnown = false;
};

} // namespace kv
