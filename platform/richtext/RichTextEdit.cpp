/*
 * Wraps QTextEdit around a RichDocument so that editing, the clipboard, keys and the context menu
 * keep the letter's fields, pictures and page setup. setRichDocument wires a document in: it
 * installs the field objects, rebuilds spelling and ties contentsChanged to syncPageMargins.
 * syncPageMargins turns the page layout's millimetre margins into a left viewport margin and a
 * wrap width, at the pixelsPerMm scale, and event() paints that margin strip as paper. Clipboard
 * traffic prefers the private fragment format, then images, then QTextEdit's own handling.
 * keyPressEvent handles Ctrl+Enter page breaks and Tab between table cells before the default
 * handling, and createSpellingMenu puts suggestions ahead of the standard menu.
 */
#include "RichTextEdit.h"

#include "MergeFields.h"
#include "RichDocument.h"
#include "RichTexts.h"
#include "SpellChecker.h"
#include "SpellHighlighter.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextTable>

namespace kv
{

// This format carries the document's own serialized form (toRvf), so pasting into a letter
// restores real fields and pictures, not just the text they show.
const QString RichTextEdit::FragmentMimeType = QStringLiteral("application/x-kovaria-fragment");

RichTextEdit::RichTextEdit(QWidget *parent) : QTextEdit(parent)
{
    // Fixed pixel wrapping makes line breaks independent of the window's width; syncPageMargins
    // later narrows the width to the column between the margins.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(TextWidth);
}

RichTextEdit::~RichTextEdit() = default;

void RichTextEdit::setRichDocument(RichDocument *doc)
{
    m_doc = doc;
    setDocument(doc->document());
    // The editor's copy gets field objects with true; printDocument installs them with false on
    // its clone.
    installFieldObjects(doc->document(), true);
    // Goes through setSpellChecker, so the old highlighter is deleted and a new one is built now
    // that the document has changed.
    if (m_checker)
        setSpellChecker(m_checker);
    // Opening or merging a letter brings its own page setup along with its text.
    disconnect(m_contentsConnection);
    m_contentsConnection = connect(doc->document(), &QTextDocument::contentsChanged, this,
                                   &RichTextEdit::syncPageMargins);
    // Applies the margins at once, before any edit fires contentsChanged.
    syncPageMargins();
}

double RichTextEdit::pixelsPerMm() const
{
    const double width =
        m_doc ? m_doc->pageLayout().fullRect(QPageLayout::Millimeter).width() : 0.0;
    // Screen pixels per paper millimetre, with 210 mm used when there is no document or the width
    // is zero; for example 784 / 210 ≈ 3.73.
    return TextWidth / (width > 0 ? width : 210.0);
}

int RichTextEdit::pageLeftX() const
{
    const int margin = qRound(document()->documentMargin());
    // The viewport already sits left - margin pixels in, so adding margin and subtracting m_leftPx
    // cancels that shift. With no frame, a left margin of 94 and a document margin of 4, the
    // viewport is at x 90 and the result is 90 + 4 - 94 = 0. A negative m_leftPx (before the first
    // sync) counts as 0.
    return viewport()->geometry().x() + margin - horizontalScrollBar()->value() -
           std::max(m_leftPx, 0);
}

void RichTextEdit::syncPageMargins()
{
    if (!m_doc)
        return;
    const double scale = pixelsPerMm();
    const QMarginsF mm = m_doc->pageLayout().margins(QPageLayout::Millimeter);
    // Example at 3.73 px/mm with 25 mm margins: left = right = 93 and column = 784 - 186 = 598.
    // Left is capped at 744 so that 40 px remain; a wide right margin only floors the column at
    // MinColumnWidth.
    const int left = std::clamp(qRound(mm.left() * scale), 0, TextWidth - MinColumnWidth);
    const int right = std::max(qRound(mm.right() * scale), 0);
    const int column = std::max(TextWidth - left - right, MinColumnWidth);
    // contentsChanged fires on every keystroke, so this skips the relayout unless a margin really
    // moved; the -1 start values make the first call always pass.
    if (left == m_leftPx && column == m_columnPx)
        return;
    m_leftPx = left;
    m_columnPx = column;
    // The left margin is room beside the text; the right one is where the text wraps.
    const int margin = qRound(document()->documentMargin());
    // The document margin already lies inside the viewport, so it is taken off the viewport
    // margin. The wrap width adds it on both sides because the fixed width includes the document's
    // margins.
    setViewportMargins(std::max(left - margin, 0), 0, 0, 0);
    setLineWrapColumnOrWidth(column + 2 * margin);
    // Repaints so that event() fills the new margin strip.
    update();
}

bool RichTextEdit::event(QEvent *event)
{
    // The room of the left margin is paper too.
    if (event->type() == QEvent::Paint && viewportMargins().left() > 0) {
        QPainter painter(this);
        const QRect view = viewport()->geometry();
        painter.fillRect(QRect(view.x() - viewportMargins().left(), view.y(),
                               viewportMargins().left(), view.height()),
                         palette().base());
    }
    return QTextEdit::event(event);
}

void RichTextEdit::setSpellChecker(SpellChecker *checker)
{
    // Replacing the checker always deletes the old highlighter; a null checker leaves none.
    delete m_highlighter;
    m_highlighter = nullptr;
    m_checker = checker;
    if (checker)
        m_highlighter = new SpellHighlighter(this, checker);
}

void RichTextEdit::insertField(const QString &name)
{
    QTextCursor cursor = textCursor();
    // The caret moves only when the field was inserted, but the focus is taken either way.
    if (kv::insertField(cursor, name))
        setTextCursor(cursor);
    setFocus();
}

QMimeData *RichTextEdit::createMimeDataFromSelection() const
{
    if (!m_doc)
        return QTextEdit::createMimeDataFromSelection();
    auto *mime = new QMimeData;
    // Our own copy, fields and pictures included, for pasting into a letter.
    const std::unique_ptr<RichDocument> part = m_doc->copySelection(textCursor());
    // Serialized before fieldsToText changes the copy, so the private format keeps the real fields
    // while the HTML and plain text below get them as text between the mark's first and last
    // characters.
    mime->setData(FragmentMimeType, part->toRvf());
    // Other programs get the fields as the text they show.
    fieldsToText(part->document(), fieldMark(QString()).left(1), fieldMark(QString()).right(1));
    mime->setHtml(part->document()->toHtml());
    mime->setText(part->document()->toPlainText());
    return mime;
}

bool RichTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Images count only with a document, because pasting one stores it through addPicture.
    return source->hasFormat(FragmentMimeType) || (m_doc && source->hasImage()) ||
           QTextEdit::canInsertFromMimeData(source);
}

void RichTextEdit::insertFromMimeData(const QMimeData *source)
{
    QTextCursor cursor = textCursor();
    if (m_doc && source->hasFormat(FragmentMimeType)) {
        RichDocument pasted;
        // If the fragment can't be read, the paste falls through to the image and default
        // handling.
        if (pasted.fromRvf(source->data(FragmentMimeType))) {
            m_doc->insertDocument(cursor, pasted);
            setTextCursor(cursor);
            return;
        }
    }
    // A source that offers text as well as an image pastes as text through QTextEdit.
    if (m_doc && source->hasImage() && !source->hasText()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The image is re-encoded as PNG in memory and stored under the name addPicture answers;
        // an empty name means nothing is inserted, and there is no fallback.
        qvariant_cast<QImage>(source->imageData()).save(&buffer, "PNG");
        const QString name = m_doc->addPicture(QStringLiteral("imagen.png"), png);
        if (!name.isEmpty()) {
            m_doc->insertPictureItem(cursor, name);
            setTextCursor(cursor);
        }
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void RichTextEdit::keyPressEvent(QKeyEvent *event)
{
    // Only keys that produce text count as typing; arrows and other navigation keys don't.
    if (m_highlighter && !event->text().isEmpty())
        m_highlighter->noteTyping();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl+Enter inserts a page break in place of a new paragraph and skips the default handling.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        QTextCursor cursor = textCursor();
        RichDocument::insertPageBreak(cursor);
        setTextCursor(cursor);
        return;
    }
    // Runs before the default handling so that Tab never types a tab character into a table cell.
    if (moveToCell(*event))
        return;
    const int blockBefore = textCursor().blockNumber();
    QTextEdit::keyPressEvent(event);
    // A new paragraph copies the format of the one split; a page break must not follow it.
    QTextCursor cursor = textCursor();
    // A changed block number after Enter means a paragraph was split; only the AlwaysBefore bit is
    // cleared, and the other policy bits stay.
    if (enter && cursor.blockNumber() != blockBefore &&
        (cursor.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) {
        QTextBlockFormat format = cursor.blockFormat();
        format.setPageBreakPolicy(format.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
        cursor.setBlockFormat(format);
    }
}

bool RichTextEdit::moveToCell(const QKeyEvent &event)
{
    // Tab in a table goes to the next cell and Shift+Tab to the one before, their text selected;
    // neither types a tab into the cell. Past the first or the last cell the caret stays.
    const bool tab = event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
    if (!tab || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    QTextCursor cursor = textCursor();
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;
    const bool back = event.key() == Qt::Key_Backtab || (event.modifiers() & Qt::ShiftModifier);
    const int columns = table->columns();
    const QTextTableCell here = table->cellAt(cursor);
    // Cells are numbered row by row: with 3 columns, cell (1,2) is 5, and end is rows * 3.
    const int start = here.row() * columns + here.column();
    const int end = table->rows() * columns;
    // A cell joined over several places counts once, at its first row and column.
    for (int at = back ? start - 1 : start + 1; at >= 0 && at < end; at += back ? -1 : 1) {
        const QTextTableCell cell = table->cellAt(at / columns, at % columns);
        // A place covered by a joined cell answers that cell, whose row or column differs. For a
        // cell spanning (0,0) and (0,1), place 1 answers column 0 and is skipped.
        if (cell.row() != at / columns || cell.column() != at % columns)
            continue;
        cursor.setPosition(cell.firstCursorPosition().position());
        // Selects the whole text of the target cell, from its first to its last position.
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        break;
    }
    // True even when no cell follows, so the Tab is swallowed and the caret stays.
    return true;
}

QMenu *RichTextEdit::createSpellingMenu(const QPoint &viewportPos)
{
    // The spelling entries go ahead of the standard menu's actions.
    QMenu *menu = createStandardContextMenu(viewport()->mapToGlobal(viewportPos));
    if (!m_checker)
        return menu;
    QTextCursor at = cursorForPosition(viewportPos);
    const QTextBlock block = at.block();
    const int inBlock = at.positionInBlock();
    for (const SpellChecker::Word &w : SpellChecker::words(block.text())) {
        // The end is inclusive, so the caret counts just after the word: a word at 4 with length 5
        // matches positions 4 through 9.
        if (inBlock < w.start || inBlock > w.start + w.length)
            continue;
        const QString word = block.text().mid(w.start, w.length);
        // A correct word at the point adds no spelling entries.
        if (m_checker->isCorrect(word))
            break;
        // If the menu is empty this is null, and insertAction then appends.
        QAction *first = menu->actions().value(0);
        const int position = block.position() + w.start;
        const int length = w.length;
        auto replaceWith = [this, position, length](const QString &text) {
            QTextCursor c(document());
            c.setPosition(position + 1);
            // charFormat gives the format of the character before the cursor, so position + 1
            // reads the word's first letter and the replacement keeps the word's style rather than
            // the preceding text's.
            const QTextCharFormat style = c.charFormat();
            c.setPosition(position);
            c.setPosition(position + length, QTextCursor::KeepAnchor);
            c.insertText(text, style);
        };
        // At most MaxMenuSuggestions (5) entries.
        const QStringList suggestions = m_checker->suggestions(word, MaxMenuSuggestions);
        for (const QString &s : suggestions) {
            QAction *a = new QAction(s, menu);
            connect(a, &QAction::triggered, this, [replaceWith, s] { replaceWith(s); });
            menu->insertAction(first, a);
        }
        if (suggestions.isEmpty()) {
            QAction *none = new QAction(RichTexts::text(RichTexts::Text::NoSuggestions), menu);
            none->setEnabled(false);
            menu->insertAction(first, none);
        }
        QAction *ignore = new QAction(RichTexts::text(RichTexts::Text::IgnoreAll), menu);
        connect(ignore, &QAction::triggered, this, [this, word] {
            m_checker->ignoreAll(word);
            // Rehighlights so that the word's marks disappear everywhere in the text.
            if (m_highlighter)
                m_highlighter->rehighlight();
        });
        QAction *add = new QAction(RichTexts::text(RichTexts::Text::AddToDictionary), menu);
        connect(add, &QAction::triggered, this, [this, word] {
            QString error;
            // A failed addition shows the checker's error, but the text is still rehighlighted.
            if (!m_checker->addToUserDictionary(word, &error))
                QMessageBox::warning(this, RichTexts::text(RichTexts::Text::SpellingTitle), error);
            if (m_highlighter)
                m_highlighter->rehighlight();
        });
        // The separators set off the ignore and add pair from the suggestions and from the
        // standard actions.
        menu->insertSeparator(first);
        menu->insertAction(first, ignore);
        menu->insertAction(first, add);
        menu->insertSeparator(first);
        // Only the first word that matches the point is handled.
        break;
    }
    return menu;
}

void RichTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const QString href = anchorAt(event->position().toPoint());
        if (!href.isEmpty()) {
            // Ctrl+left click on a link emits linkActivated instead of editing; without Ctrl,
            // clicks edit as usual.
            emit linkActivated(href);
            return;
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

void RichTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createSpellingMenu(event->pos());
    // The menu is shown without blocking, so it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace kv
