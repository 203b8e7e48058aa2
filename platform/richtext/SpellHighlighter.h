#pragma once
// Live spelling in the editor: misspelled words get a red wavy underline on screen only (the
// underline is not part of the document, so it is neither saved, exported nor printed). While the
// user types, the word at the caret is left alone; it is checked once typing pauses, so typing
// stays fluid and a half-typed word is not flagged.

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

protected:
    void highlightBlock(const QString &text) override;

private:
    void typingPaused();

    QPointer<QTextEdit> m_editor;
    SpellChecker *m_checker;
    QTimer m_typing;
};

} // namespace kv
