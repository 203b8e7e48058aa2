#include "RichPrint.h"

#include "MergeFields.h"
#include "RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace kv
{

namespace
{
// A fraction of a device unit, far below any line's height.
constexpr qreal kEdge = 0.5;

// The paragraph of the body (not of a table) that runs on from the page above across the top edge
// y of a page: some of its lines start above y and some on or below it.
QTextBlock blockAcross(const QTextDocument *text, qreal y)
{
    for (auto it = text->rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (!b.isValid() || !b.layout() || b.layout()->lineCount() < 2)
            continue;
        const qreal top = text->documentLayout()->blockBoundingRect(b).top();
        const QTextLayout *lines = b.layout();
        if (top + lines->lineAt(0).y() >= y - kEdge)
            break;
        const QTextLine last = lines->lineAt(lines->lineCount() - 1);
        if (top + last.y() >= y - kEdge)
            return b;
    }
    return {};
}
} // namespace

int printDocument(const RichDocument &doc, QPagedPaintDevice *device)
{
    device->setPageLayout(doc.pageLayout());

    std::unique_ptr<RichDocument> copy = doc.clone();
    QTextDocument *text = copy->document();
    // Printed text is laid out letter by letter, without ligatures, so that a PDF's text reads
    // as it was typed whatever fonts are installed.
    QFont base = text->defaultFont();
    base.setStyleStrategy(QFont::PreferNoShaping);
    text->setDefaultFont(base);
    QTextCharFormat unshaped;
    unshaped.setFontStyleStrategy(QFont::PreferNoShaping);
    QTextCursor all(text);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(unshaped);
    installFieldObjects(text, false);
    text->documentLayout()->setPaintDevice(device);
    QTextFrameFormat root = text->rootFrame()->frameFormat();
    root.setMargin(0);
    text->rootFrame()->setFrameFormat(root);
    // The painter's origin is the top left corner inside the margins.
    const QSizeF body(device->width(), device->height());
    text->setPageSize(body);

    const int pages = text->pageCount();
    QPainter painter(device);
    if (!painter.isActive())
        return 0;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            device->newPage();
        const QRectF view(0, page * body.height(), body.width(), body.height());
        painter.save();
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        // The layout draws every block that touches the clip, edges included, and a block after a
        // page break starts exactly on the previous page's bottom edge: painted into the margin
        // it is hidden by the painter's clip but still written into a PDF's text, so the next
        // member's greeting would end each merged letter. Only what lies inside the page is drawn.
        context.clip = view.adjusted(0, kEdge, 0, -kEdge);
        context.palette.setColor(QPalette::Text, Qt::black);
        // The layout also draws, into the top margin, the last line above the clip of a paragraph
        // that runs across the page's top edge. Such a paragraph's lines on this page are drawn
        // here one by one, and the layout draws what follows it.
        if (const QTextBlock across = blockAcross(text, view.top()); across.isValid()) {
            const QRectF rect = text->documentLayout()->blockBoundingRect(across);
            const QTextLayout *lines = across.layout();
            painter.setPen(Qt::black);
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const qreal top = rect.top() + line.y();
                if (top >= view.top() - kEdge && top < view.bottom() - kEdge)
                    line.draw(&painter, rect.topLeft());
            }
            context.clip.setTop(std::max(context.clip.top(), rect.bottom() + kEdge));
        }
        if (context.clip.height() > 0)
            text->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return pages;
}

} // namespace kv
