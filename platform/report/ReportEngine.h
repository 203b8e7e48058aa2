#pragma once
// The report engine: a layout pass places the bands of every row on pages (and so counts them),
// then the pages are painted with QPainter on any device: the preview, a printer or a PDF file.

#include "platform/report/ReportLayout.h"
#include "platform/report/ReportSource.h"

#include <QByteArray>
#include <QDate>
#include <QRectF>
#include <QVector>
#include <memory>

class QPainter;
class QPagedPaintDevice;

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

// Lays the rows of source out on pages. Never fails: fields that are missing or hidden print empty.
ReportDocument layoutReport(const ReportLayout &layout, const ReportSource &source,
                            const QDate &printDate = QDate::currentDate());

// The text of a value in a display format.
QString formatValue(const QVariant &value, FieldType type, DisplayFormat format);

// Paints one page; the painter's origin is the paper's top-left corner and pxPerMm its scale.
void paintPage(QPainter &painter, const ReportDocument &doc, int page, double pxPerMm);
// Paints the pages first..last (all by default) on a paged device (printer, PDF writer), one
// sheet per page. The device's page layout must have no margins: the report draws its own.
bool paintDocument(const ReportDocument &doc, QPagedPaintDevice *device, int first = 0,
                   int last = -1);
// Sets up device with the report's paper size and no margins.
void preparePageLayout(const ReportLayout &layout, QPagedPaintDevice *device);
// Writes the report as a PDF file; on failure *error holds a Spanish message.
bool exportPdf(const ReportDocument &doc, const QString &path, QString *error);

} // namespace kv::report
