#include "RichPrint.h"

#include "MergeFields.h"
#include "RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <memory>

namespace kv
{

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
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        text->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return pages;
}

} // namespace kv
