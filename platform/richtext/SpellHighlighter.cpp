#include "SpellHighlighter.h"

#include "SpellChecker.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace kv
{

namespace
{
// The state of a paragraph of a long document: checked, or left until it comes into sight.
constexpr int kChecked = 1;
constexpr int kUnchecked = -1;
// At most this many paragraphs are in sight.
constexpr int kSightBlocks = 300;
} // namespace

SpellHighlighter::SpellHighlighter(QTextEdit *editor, SpellChecker *checker)
    : QSyntaxHighlighter(editor->document()), m_editor(editor), m_checker(checker)
{
    m_typing.setSingleShot(true);
    m_typing.setInterval(TypingDelayMs);
    connect(&m_typing, &QTimer::timeout, this, &SpellHighlighter::typingPaused);
    // What is in sight changes with scrolling, with the window's size and with the text.
    const auto moved = [this] {
        m_sightKnown = false;
        checkInSight();
    };
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, moved);
    connect(editor->document(), &QTextDocument::contentsChange, this,
            [this] { m_sightKnown = false; });
    editor->viewport()->installEventFilter(this);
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

bool SpellHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_editor && watched == m_editor->viewport()) {
        m_sightKnown = false;
        checkInSight();
    }
    return QSyntaxHighlighter::eventFilter(watched, event);
}

bool SpellHighlighter::inSight(const QTextBlock &block)
{
    if (!m_editor)
        return false;
    if (!m_sightKnown) {
        const QRect view = m_editor->viewport()->rect();
        m_sightFirst =
            m_editor->cursorForPosition(QPoint(0, view.top() - view.height())).position();
        m_sightLast =
            m_editor->cursorForPosition(QPoint(view.right(), view.bottom() + view.height()))
                .position();
        // Where the text is not laid out yet, the bottom of the view may fall at its end: no more
        // paragraphs than a few screens hold are taken as in sight.
        const QTextBlock far = document()->findBlockByNumber(
            document()->findBlock(m_sightFirst).blockNumber() + kSightBlocks);
        if (far.isValid())
            m_sightLast = std::min(m_sightLast, far.position());
        m_sightKnown = true;
    }
    return block.position() <= m_sightLast && block.position() + block.length() >= m_sightFirst;
}

void SpellHighlighter::checkInSight()
{
    QTextDocument *doc = document();
    if (!doc || !m_checker || !m_editor || doc->blockCount() <= WholeCheckBlocks)
        return;
    inSight(doc->firstBlock()); // works out what is in sight
    for (QTextBlock b = doc->findBlock(m_sightFirst); b.isValid() && b.position() <= m_sightLast;
         b = b.next())
        if (b.userState() != kChecked)
            rehighlightBlock(b);
}

void SpellHighlighter::highlightBlock(const QString &text)
{
    if (!m_checker)
        return;
    if (document()->blockCount() > WholeCheckBlocks) {
        if (!inSight(currentBlock())) {
            setCurrentBlockState(kUnchecked); // checked when it comes into sight
            return;
        }
        setCurrentBlockState(kChecked);
    }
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
