#pragma once
// A report template: page, bands and the elements placed on them. Lengths are millimetres;
// element positions are relative to their band's top and to the left of the printable area (of
// the column, for the detail band in several columns).

#include <QByteArray>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QVector>

namespace kv::report
{

class ReportSource;

enum class ElementKind {
    Text,        // static text
    Field,       // a field of the current row
    Sum,         // sum of a field over the band's scope (group, page or whole report)
    Count,       // number of rows over the band's scope
    PageNumber,  // "3"
    PageCount,   // "12"
    PageOfPages, // "Página 3 de 12"
    PrintDate,   // the date of printing, dd/mm/yyyy
    Line,        // a line along the top edge, or the left edge when narrower than tall
    Rectangle,
    Picture // an embedded picture, or the picture of a field
};

enum class DisplayFormat {
    Auto,          // by the field's type
    Plain,         // the value as text
    Money,         // "1.234,50 €"
    MoneyNoSymbol, // "1.234,50"
    Integer,       // "1.234"
    Date,          // "05/01/2010"
    DateTime,      // "05/01/2010 17:42"
    Time           // "17:42"
};

struct ReportElement {
    int id = 0; // identifies the element while the template is open; not stored
    ElementKind kind = ElementKind::Text;
    QRectF rect;
    QString text;  // static text; before the value of fields, sums, counts, page numbers, dates
    QString field; // Field, Sum, Picture from a field
    DisplayFormat format = DisplayFormat::Auto;
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    bool autoHeight = false; // grows the band to hold all of the text (memo fields)
    double penWidth = 0.25;  // lines and rectangles
    QByteArray picture;      // PNG of a Picture element without a field

    QFont font() const;
    bool isText() const;
    bool operator==(const ReportElement &o) const;
};

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, Summary };

struct ReportBand {
    bool enabled = true;
    double height = 13.229;
    QVector<ReportElement> elements;
    bool operator==(const ReportBand &) const = default;
};

// Breaks when the field's value changes from one row to the next; its footer sums over the group.
struct ReportGroup {
    QString field;
    bool newPage = false; // each group starts on a new page
    ReportBand header;
    ReportBand footer;
    bool operator==(const ReportGroup &) const = default;
};

struct BandRef {
    BandKind kind = BandKind::Detail;
    int group = -1; // index into groups for group bands
    bool operator==(const BandRef &) const = default;
};

struct ReportLayout {
    double pageWidth = 210;
    double pageHeight = 297;
    double marginLeft = 6.35;
    double marginTop = 6.35;
    double marginRight = 6.35;
    double marginBottom = 6.35;
    int columns = 1;      // detail columns (address labels)
    double columnGap = 0; // between detail columns
    ReportBand title;
    ReportBand pageHeader;
    ReportBand detail;
    ReportBand pageFooter;
    ReportBand summary;
    QVector<ReportGroup> groups; // outermost first

    // A4 with header, detail and footer bands, nothing on them.
    static ReportLayout emptyDefault();

    double printableWidth() const { return pageWidth - marginLeft - marginRight; }
    double printableHeight() const { return pageHeight - marginTop - marginBottom; }
    double columnWidth() const;
    // Enabled bands in the order they appear on the page.
    QVector<BandRef> bands() const;
    ReportBand *band(BandRef ref);
    const ReportBand *band(BandRef ref) const;
    // Width available to the elements of a band.
    double bandWidth(BandRef ref) const;
    // Gives every element a distinct id; returns the next free id.
    int numberElements(int firstId = 1);
    bool operator==(const ReportLayout &o) const = default;
};

QString bandTitle(const ReportLayout &layout, BandRef ref); // "Detalle", "Cabecera de grupo: Mes"

// The least height of the detail band, in millimetres: each row is printed below the last.
inline constexpr double kMinDetailHeight = 0.5;
// Why a layout cannot be printed as drawn, or an empty text: a detail band lower than
// kMinDetailHeight (every row would print over the last), another band of no height that
// holds elements, a band taller than the page's printable height, an element taller than its
// band that does not grow with its text, or an element outside its band or the page's printable
// width. The text names the element and its band. A template is refused on opening for it.
QString layoutFault(const ReportLayout &layout);
// The first field the layout prints, sums or groups by that the source does not have (compared
// without regard to case), or an empty text when it has them all.
QString fieldMissingFrom(const ReportLayout &layout, const ReportSource &source);

// A tabular list of the source's visible fields (ListLayout.h): column titles in the page
// header, one line per row, money columns summed at the end, printing date and page of pages in
// the footer.
ReportLayout makeDefaultLayout(const ReportSource &source);

} // namespace kv::report
