#pragma once
// The report engine. A report is laid out as a stream: a first pass goes through the rows once,
// counting the pages and noting where each begins (the row and the running sums there), and any
// page is laid out again from that note when it is shown or painted. So a report of a million
// rows holds one page of placed items at a time, and the preview, the printer and the PDF writer
// go through it page by page. Pages are painted with QPainter on any device.

#include "platform/report/ReportLayout.h"
#include "platform/report/ReportSource.h"

#include <QByteArray>
#include <QDate>
#include <QRectF>
#include <QVector>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

namespace kv::report
{

// One element placed on a page. Page numbers and counts are filled in when the page is painted.
struct PlacedItem {
    const ReportElement *element = nullptr; // kind and style
    QRectF rect;                            // millimetres from the paper's top-left corner
    QString text;                           // the text to print (for page numbers, the prefix)
    QByteArray picture;                     // the picture of a picture field
};

struct ReportPage {
    QVector<PlacedItem> items;
};

// Told after each step of long work (rows counted, pages written) with how far it has got out
// of how much; returning false asks the work to stop.
using Progress = std::function<bool(int done, int total)>;

// A report laid out page by page over its source. The source (and so its rows) must outlive it
// and stay unchanged while it is used. Never fails: fields that are missing or hidden print
// empty.
class PagedReport
{
public:
    PagedReport(const ReportLayout &layout, const ReportSource &source,
                const QDate &printDate = QDate::currentDate());
    ~PagedReport();
    PagedReport(const PagedReport &) = delete;
    PagedReport &operator=(const PagedReport &) = delete;

    const ReportLayout &layout() const;
    // The layout the placed items point to; it lives as long as any holder of it.
    std::shared_ptr<const ReportLayout> sharedLayout() const;
    QDate printDate() const;
    int rowCount() const;

    // --- The first pass ---
    // Goes through about `rows` more rows; true once every row has been through.
    bool count(int rows);
    // Finishes the first pass; false when progress (told rows done of rows) stopped it, which
    // leaves it where it got to.
    bool countAll(const Progress &progress = {});
    bool isCounted() const;
    int countedRows() const;
    // The pages begun so far: all of them once counted.
    int knownPages() const;
    // -1 until counted.
    int pageCount() const;

    // What the first pass found (the page count and where each page begins), to be handed to
    // another report of the same layout over the same rows so that it need not count again.
    struct Count;
    // Null until counted.
    std::shared_ptr<const Count> countResult() const;
    // Takes a count made by another report; the caller vouches that the layout and the rows are
    // the same. Ignored when null.
    void adoptCount(std::shared_ptr<const Count> count);

    // --- Pages ---
    // Lays out the pages first..last (0-based; the last one there is when last is beyond it) one
    // at a time, handing each to sink; false when sink returned false.
    bool forEachPage(int first, int last,
                     const std::function<bool(int page, const ReportPage &)> &sink) const;
    // One page; empty past the last one.
    ReportPage page(int index) const;
    // The page's text items in the order they are painted, with page numbers filled in.
    QStringList pageTexts(int index) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A report laid out whole, every page held: for small reports and tests.
class ReportDocument
{
public:
    std::shared_ptr<const ReportLayout> layout; // the elements the items point to
    QVector<ReportPage> pages;
    QDate printDate;

    int pageCount() const { return int(pages.size()); }
    // The page's text items in the order they are painted, with page numbers filled in.
    QStringList pageTexts(int page) const;
};

// Lays every row of source out on pages and keeps them.
ReportDocument layoutReport(const ReportLayout &layout, const ReportSource &source,
                            const QDate &printDate = QDate::currentDate());

// The text of a value in a display format.
QString formatValue(const QVariant &value, FieldType type, DisplayFormat format);

// The text of a placed item with its page number (0-based page) and page count filled in; a
// count below 0 (not known yet) prints as "…".
QString resolvedText(const PlacedItem &item, int page, int count);

// Paints one page; the painter's origin is the paper's top-left corner and pxPerMm its scale.
void paintPage(QPainter &painter, const ReportPage &page, int index, int pageCount, double pxPerMm);
void paintPage(QPainter &painter, const ReportDocument &doc, int page, double pxPerMm);

// Sets up device with the report's paper size and no margins.
void preparePageLayout(const ReportLayout &layout, QPagedPaintDevice *device);

// Paints the pages first..last (0-based, all by default) on a paged device (printer, PDF
// writer), one sheet per page, telling progress the pages done of those asked for. The device's
// page layout must have no margins: the report draws its own. The report is counted first when
// it is not yet. False when painting failed or progress stopped it (*cancelled then true).
bool paintDocument(PagedReport &report, QPagedPaintDevice *device, int first = 0, int last = -1,
                   const Progress &progress = {}, bool *cancelled = nullptr);
// The same on a painter already begun on device, so that a printer can be aborted before the
// painter ends.
bool paintPages(QPainter &painter, PagedReport &report, QPagedPaintDevice *device, int first,
                int last, const Progress &progress, bool *cancelled);
bool paintDocument(const ReportDocument &doc, QPagedPaintDevice *device, int first = 0,
                   int last = -1);

// Writes pages first..last (all by default) as a PDF file that appears whole or not at all: a
// failure or a stop by progress leaves no new file and any old one as it was, with a Spanish
// message in *error (and *cancelled true when progress stopped it).
bool exportPdf(PagedReport &report, const QString &path, QString *error,
               const Progress &progress = {}, bool *cancelled = nullptr, int first = 0,
               int last = -1);
bool exportPdf(const ReportDocument &doc, const QString &path, QString *error);

// The one way a PDF file is made: written whole through kv::WholeFileWriter (a file another
// window holds refused at the moment of replacing, the old file kept on any failure). prepare
// sets up the writer's paper; paint may stop (*stopped). *error says why in Spanish, *detail
// holds the system's text.
bool writePdfFile(const QString &path, const std::function<void(QPdfWriter &)> &prepare,
                  const std::function<bool(QPdfWriter &, bool *)> &paint, QString *error,
                  bool *cancelled = nullptr, QString *detail = nullptr);
// True when printer writes a file (the print dialog's printing to a file).
bool printsToFile(const QPrinter *printer);
// Every print of the program goes through here: to a printer it paints the printer; to a file
// it paints a PDF of the same paper through writePdfFile, never the printer's own file.
bool printOrWriteFile(QPrinter *printer, const std::function<bool(QPagedPaintDevice *)> &paint,
                      QString *error, QString *detail = nullptr);

} // namespace kv::report
