#include "RichPrint.h"

#include "MergeFields.h"
#include "RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>

#include <memory>

namespace kv
{

namespace
{
// A fraction of a device unit, far below any line's height.
constexpr qreal kEdge = 0.5;
} // namespace

int printDocument(const RichDocument &doc, QPagedPaintDevice *device)
{
    device->setPageLayout(doc.pageLayout());

    std::unique_ptr<RichDocument> copy = doc.clone();
    QTextDocument *text = copy->document();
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
        text->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return pages;
}

} // namespace kv
