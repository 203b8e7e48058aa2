// Painting laid-out pages on the screen, a printer or a PDF file, page by page.
#include "platform/report/ReportEngine.h"

#include "platform/core/HeldFiles.h"
#include "platform/core/WholeFile.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>

namespace kv::report
{

QString resolvedText(const PlacedItem &item, int page, int count)
{
    // The page is 0-based and printed 1-based, after the element's prefix: page 2 of a 12-page
    // report gives "Página 3 de 12", and with the count unknown "Página 3 de …".
    const QString total = count < 0 ? QStringLiteral("…") : QString::number(count);
    switch (item.element->kind) {
    case ElementKind::PageNumber:
        return item.text + QString::number(page + 1);
    case ElementKind::PageCount:
        return item.text + total;
    case ElementKind::PageOfPages:
        return item.text + QStringLiteral("Página %1 de %2").arg(page + 1).arg(total);
    default:
        return item.text;
    }
}

QStringList ReportDocument::pageTexts(int page) const
{
    QStringList out;
    // A page out of range gives an empty list; page numbers are resolved against this document's
    // whole page count.
    if (page < 0 || page >= pages.size())
        return out;
    for (const PlacedItem &item : pages[page].items)
        if (item.element->isText())
            out.append(resolvedText(item, page, pageCount()));
    return out;
}

void paintPage(QPainter &p, const ReportPage &page, int index, int pageCount, double pxPerMm)
{
    const double dpi = p.device() ? p.device()->logicalDpiY() : 96;
    // Font sizes are in points, which the device turns into pixels by its logical DPI; this scale
    // makes them follow pxPerMm instead. At 96 DPI with pxPerMm 3.78 it is 1, and doubling the
    // zoom doubles it. Without a device 96 DPI is assumed.
    const double fontScale = pxPerMm * 25.4 / dpi;
    auto px = [pxPerMm](const QRectF &r) {
        return QRectF(r.x() * pxPerMm, r.y() * pxPerMm, r.width() * pxPerMm, r.height() * pxPerMm);
    };
    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The element whose font is set on the painter; items in a row from the same element reuse it
    // without building the font again.
    const ReportElement *current = nullptr;
    QFont font;
    for (const PlacedItem &item : page.items) {
        const ReportElement &e = *item.element;
        const QRectF r = px(item.rect);
        switch (e.kind) {
        case ElementKind::Line: {
            // The pen width is turned from millimetres to pixels and kept from going negative; a
            // zero width is Qt's one-pixel cosmetic pen.
            p.setPen(QPen(Qt::black, std::max(0.0, e.penWidth * pxPerMm)));
            // The element's own size in millimetres decides the direction: a line at least as wide
            // as tall runs along the top edge, otherwise along the left edge.
            if (e.rect.width() >= e.rect.height())
                p.drawLine(r.topLeft(), r.topRight());
            else
                p.drawLine(r.topLeft(), r.bottomLeft());
            // The plain black pen is set back so the texts that follow do not inherit the line's
            // width.
            p.setPen(Qt::black);
            continue;
        }
        case ElementKind::Rectangle:
            p.setPen(QPen(Qt::black, std::max(0.0, e.penWidth * pxPerMm)));
            p.drawRect(r);
            p.setPen(Qt::black);
            continue;
        case ElementKind::Picture: {
            QImage img;
            // A picture taken from a field wins over the element's embedded one; data that does
            // not decode draws nothing. The image is scaled to fit keeping its proportions,
            // anchored top-left.
            img.loadFromData(item.picture.isEmpty() ? e.picture : item.picture);
            if (!img.isNull()) {
                const QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(r.topLeft(), s), img);
            }
            continue;
        }
        default:
            break;
        }
        const QString text = resolvedText(item, index, pageCount);
        // Empty texts are skipped before the font is touched.
        if (text.isEmpty())
            continue;
        if (current != &e) {
            current = &e;
            font = e.font();
            font.setPointSizeF(font.pointSizeF() * fontScale);
            p.setFont(font);
        }
        if (e.wordWrap || e.autoHeight) {
            p.drawText(r, int(e.alignment) | Qt::TextWordWrap, text);
        } else {
            // One line, shortened with an ellipsis when it does not fit, placed by hand: the
            // painter's own placing lays the text out a second time.
            const QFontMetricsF fm = p.fontMetrics();
            QString shown = text;
            double width = fm.horizontalAdvance(text);
            // Elided only when too wide; the width is measured again so alignment places the
            // shortened text correctly.
            if (width > r.width()) {
                shown = fm.elidedText(text, Qt::ElideRight, r.width());
                width = fm.horizontalAdvance(shown);
            }
            double x = r.left();
            // Right wins over centred when both are set; otherwise the text starts at the left
            // edge.
            if (e.alignment & Qt::AlignRight)
                x = r.right() - width;
            else if (e.alignment & Qt::AlignHCenter)
                x = r.left() + (r.width() - width) / 2;
            double top = r.top();
            // Vertical placing uses one line's height, and the baseline is that line's top plus
            // the font's ascent.
            if (e.alignment & Qt::AlignBottom)
                top = r.bottom() - fm.height();
            else if (e.alignment & Qt::AlignVCenter)
                top = r.top() + (r.height() - fm.height()) / 2;
            p.drawText(QPointF(x, top + fm.ascent()), shown);
        }
    }
    p.restore();
}

void paintPage(QPainter &p, const ReportDocument &doc, int page, double pxPerMm)
{
    // A page out of range paints nothing.
    if (page >= 0 && page < doc.pages.size())
        paintPage(p, doc.pages[page], page, doc.pageCount(), pxPerMm);
}

void preparePageLayout(const ReportLayout &layout, QPagedPaintDevice *device)
{
    // Paper wider than tall is the paper turned: A4 landscape goes to the printer as A4.
    const bool landscape = layout.pageWidth > layout.pageHeight;
    // A 297 x 210 layout becomes a 210 x 297 page size with landscape orientation.
    const QSizeF size = landscape ? QSizeF(layout.pageHeight, layout.pageWidth)
                                  : QSizeF(layout.pageWidth, layout.pageHeight);
    // ExactMatch keeps the size as given instead of snapping it to the nearest standard paper.
    const QPageSize pageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    device->setPageLayout(QPageLayout(pageSize,
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(), QPageLayout::Millimeter));
}

bool paintPages(QPainter &p, PagedReport &report, QPagedPaintDevice *device, int first, int last,
                const Progress &progress, bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    // "Página 3 de 12" needs the count before the first page is painted.
    report.countAll();
    const int count = report.pageCount();
    first = std::max(0, first);
    // A negative last means up to the end; beyond the end it is clamped to the last page.
    last = last < 0 ? count - 1 : std::min(last, count - 1);
    // The device's DPI sets the scale: a 600 DPI PDF writer gives about 23.62 pixels per
    // millimetre.
    const double pxPerMm = device->logicalDpiX() / 25.4;
    const int total = std::max(0, last - first + 1);
    bool ok = true;
    bool stopped = false;
    int done = 0;
    report.forEachPage(first, last, [&](int index, const ReportPage &page) {
        // The device starts on a sheet already, so a new sheet is asked for only before the second
        // page and later ones; if it fails, painting stops and the result is false.
        if (index > first && !device->newPage()) {
            ok = false;
            return false;
        }
        paintPage(p, page, index, count, pxPerMm);
        ++done;
        // Progress is told after each page; a false answer stops the pages and marks the run as
        // stopped.
        if (progress && !progress(done, total)) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (cancelled)
        *cancelled = stopped;
    return ok && !stopped;
}

bool paintDocument(PagedReport &report, QPagedPaintDevice *device, int first, int last,
                   const Progress &progress, bool *cancelled)
{
    // Reset before the painter begins, so a device that refuses the painter leaves it false.
    if (cancelled)
        *cancelled = false;
    QPainter p;
    if (!p.begin(device))
        return false;
    const bool ok = paintPages(p, report, device, first, last, progress, cancelled);
    // The painter is ended even when painting failed, and both results must hold.
    return p.end() && ok;
}

bool paintDocument(const ReportDocument &doc, QPagedPaintDevice *device, int first, int last)
{
    first = std::max(0, first);
    // The same clamping as for a paged report; a ReportDocument is already whole, so nothing needs
    // counting.
    last = last < 0 ? doc.pageCount() - 1 : std::min(last, doc.pageCount() - 1);
    QPainter p;
    if (!p.begin(device))
        return false;
    const double pxPerMm = device->logicalDpiX() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first && !device->newPage())
            return false;
        paintPage(p, doc, i, pxPerMm);
    }
    return p.end();
}

bool writePdfFile(const QString &path, const std::function<void(QPdfWriter &)> &prepare,
                  const std::function<bool(QPdfWriter &, bool *)> &paint, QString *error,
                  bool *cancelled, QString *detail)
{
    if (cancelled)
        *cancelled = false;
    bool stopped = false;
    kv::WholeFileWriter file(path);
    bool ok = file.open();
    if (ok) {
        QPdfWriter writer(file.device());
        writer.setCreator(QStringLiteral("Kovaria"));
        // 600 DPI unless prepare sets another resolution, as printOrWriteFile does with the
        // printer's.
        writer.setResolution(600);
        if (prepare)
            prepare(writer);
        ok = paint(writer, &stopped);
        // A painting failure that neither a stop nor the file explains gets a generic message
        // naming the path; the file is not committed.
        if (!ok && !stopped && file.errorText().isEmpty()) {
            if (error)
                *error = QStringLiteral("No se puede crear el archivo PDF «%1».")
                             .arg(QDir::toNativeSeparators(path));
            if (detail)
                detail->clear();
            return false;
        }
    }
    if (cancelled)
        *cancelled = stopped;
    // A stop by progress drops the file, whatever painting returned, and reports the cancellation
    // instead of an error.
    if (stopped) {
        file.discard();
        if (error)
            *error = QStringLiteral("Se ha cancelado la creación del archivo PDF «%1»; no se ha "
                                    "escrito el archivo.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    // The file takes its place only after painting succeeded; if that fails, its own text and the
    // system's detail become the error.
    if (ok)
        ok = file.commit();
    if (!ok) {
        if (error)
            *error = file.errorText();
        if (detail)
            *detail = file.errorDetail();
    }
    return ok;
}

bool printsToFile(const QPrinter *printer)
{
    // A preview paints the same printer, file name and all, through an engine of its own that
    // writes nothing: only the printer's PDF engine writes the file.
    return printer && printer->outputFormat() == QPrinter::PdfFormat &&
           !printer->outputFileName().isEmpty() && printer->paintEngine() &&
           printer->paintEngine()->type() == QPaintEngine::Pdf;
}

bool printOrWriteFile(QPrinter *printer, const std::function<bool(QPagedPaintDevice *)> &paint,
                      QString *error, QString *detail)
{
    // Real printers and previews are painted directly.
    if (!printsToFile(printer))
        return paint(printer);
    // The printer's own file would be written in place as it is painted: the pages go to a PDF
    // of the same paper instead, through the one writer.
    const QPageLayout layout = printer->pageLayout();
    const int resolution = printer->resolution();
    return writePdfFile(
        printer->outputFileName(),
        [&](QPdfWriter &writer) {
            writer.setResolution(resolution);
            writer.setPageLayout(layout);
            writer.setTitle(printer->docName());
        },
        [&](QPdfWriter &writer, bool *) { return paint(&writer); }, error, nullptr, detail);
}

namespace
{

// Writes a PDF of a report's paper through paint into a file that takes the place of path only
// when whole.
bool writePdf(const QString &path, const ReportLayout *layout,
              const std::function<bool(QPdfWriter &, bool *)> &paint, QString *error,
              bool *cancelled)
{
    // The error is a line of its own for a message's main line: in Spanish, without the
    // system's text.
    return writePdfFile(
        path,
        [layout](QPdfWriter &writer) {
            // A null layout (a ReportDocument without one) leaves the writer on its default paper.
            if (layout)
                preparePageLayout(*layout, &writer);
        },
        paint, error, cancelled);
}

} // namespace

bool exportPdf(PagedReport &report, const QString &path, QString *error, const Progress &progress,
               bool *cancelled, int first, int last)
{
    return writePdf(
        path, &report.layout(),
        [&](QPdfWriter &writer, bool *stopped) {
            // The stop flag goes through to paintDocument, so a stop by progress reaches
            // writePdfFile and the file is dropped.
            return paintDocument(report, &writer, first, last, progress, stopped);
        },
        error, cancelled);
}

bool exportPdf(const ReportDocument &doc, const QString &path, QString *error)
{
    return writePdf(
        path, doc.layout.get(),
        [&](QPdfWriter &writer, bool *) { return paintDocument(doc, &writer); }, error, nullptr);
}

} // namespace kv::report
