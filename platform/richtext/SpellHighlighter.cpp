#include "SpellHighlighter.h"

#include "SpellChecker.h"

#include <QTextEdit>

namespace kv
{

SpellHighlighter::SpellHighlighter(QTextEdit *editor, SpellChecker *checker)
    : QSyntaxHighlighter(editor->document()), m_editor(editor), m_checker(checker)
{
    m_typing.setSingleShot(true);
    m_typing.setInterval(TypingDelayMs);
    connect(&m_typing, &QTimer::timeout, this, &SpellHighlighter::typingPaused);
}

void SpellHighlighter::noteTyping()
{
    m_typing.start();
}

void SpellHighlighter::typingPaused()
{
    if (m_editor)
        rehighlightBlock(m_editor->textCursor().block());
}

void SpellHighlighter::highlightBlock(const QString &text)
{
    if (!m_checker)
        return;
    int caret = -1;
    if (m_typing.isActive() && m_editor) {
        const QTextCursor cursor = m_editor->textCursor();
        if (cursor.block() == currentBlock())
            caret = cursor.positionInBlock();
    }
    QTextCharFormat wrong;
    wrong.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    wrong.setUnderlineColor(Qt::red);
    for (const SpellChecker::Word &w : SpellChecker::words(text)) {
        if (caret >= w.start && caret <= w.start + w.length)
            continue; // the word being typed
        if (!m_checker->isCorrect(text.mid(w.start, w.length)))
            setFormat(w.start, w.length, wrong);
    }
}

} // namespace kv
