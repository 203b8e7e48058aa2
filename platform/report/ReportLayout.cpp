/*
 * Implements the template's own rules: each element's font, the order and lookup of bands, element
 * numbering and the checks made before a template is used. bands() lists the enabled bands in page
 * order, and band() turns each BandRef back into its band, so layoutFault and fieldMissingFrom
 * walk the same list and stop at the first problem found, returning a Spanish sentence or a field
 * name, or an empty text when there is none. numberElements walks every band, enabled or not, to
 * hand out ids.
 */
#include "platform/report/ReportLayout.h"

#include "platform/report/ReportSource.h"
#include "platform/report/ReportTexts.h"

#include <algorithm>

namespace kv::report
{

QFont ReportElement::font() const
{
    QFont f(fontFamily);
    // A size of zero or below falls back to 10 points, so an element saved without a size still
    // prints readably.
    f.setPointSizeF(fontSize > 0 ? fontSize : 10);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // Printed text is laid out letter by letter, without ligatures, so that the text of a PDF
    // reads as it was typed ("Oficina", not with an "fi" glyph) whatever fonts are installed.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

bool ReportElement::isText() const
{
    // Fields, sums, counts, page numbers and dates all count as text here; painting and pageTexts
    // use this to tell drawn shapes from printed words.
    return kind != ElementKind::Line && kind != ElementKind::Rectangle &&
           kind != ElementKind::Picture;
}

bool ReportElement::operator==(const ReportElement &o) const
{
    // The id is left out on purpose of the comparison: two copies of an element numbered
    // differently in the designer still compare equal.
    return kind == o.kind && rect == o.rect && text == o.text && field == o.field &&
           format == o.format && fontFamily == o.fontFamily && fontSize == o.fontSize &&
           bold == o.bold && italic == o.italic && underline == o.underline &&
           alignment == o.alignment && wordWrap == o.wordWrap && autoHeight == o.autoHeight &&
           penWidth == o.penWidth && picture == o.picture;
}

ReportLayout ReportLayout::emptyDefault()
{
    ReportLayout l;
    // Default bands are enabled, so this leaves page header, detail and page footer on, with no
    // groups.
    l.title.enabled = false;
    l.summary.enabled = false;
    return l;
}

double ReportLayout::columnWidth() const
{
    // Fewer than one column counts as one. Example: A4 printable width 197.3 mm, 3 columns, gap 2
    // gives (197.3 - 4) / 3 = 64.43 mm; the result never drops below 1 mm even when the gaps eat
    // the whole width.
    const int n = std::max(1, columns);
    return std::max(1.0, (printableWidth() - columnGap * (n - 1)) / n);
}

QVector<BandRef> ReportLayout::bands() const
{
    QVector<BandRef> out;
    // Disabled bands are left out; bands that belong to no group carry group -1.
    auto add = [&](BandKind k, const ReportBand &b, int g = -1) {
        if (b.enabled)
            out.append({k, g});
    };
    add(BandKind::Title, title);
    add(BandKind::PageHeader, pageHeader);
    for (int g = 0; g < groups.size(); ++g)
        add(BandKind::GroupHeader, groups[g].header, g);
    add(BandKind::Detail, detail);
    // Footers go innermost first so they close the groups in reverse: with groups Year, Month the
    // order is header Year, header Month, detail, footer Month, footer Year.
    for (int g = int(groups.size()) - 1; g >= 0; --g)
        add(BandKind::GroupFooter, groups[g].footer, g);
    add(BandKind::Summary, summary);
    add(BandKind::PageFooter, pageFooter);
    return out;
}

const ReportBand *ReportLayout::band(BandRef ref) const
{
    switch (ref.kind) {
    case BandKind::Title:
        return &title;
    case BandKind::PageHeader:
        return &pageHeader;
    case BandKind::Detail:
        return &detail;
    case BandKind::PageFooter:
        return &pageFooter;
    case BandKind::Summary:
        return &summary;
    case BandKind::GroupHeader:
    case BandKind::GroupFooter:
        // A group index out of range yields null; callers such as layoutFault and fieldMissingFrom
        // skip it.
        if (ref.group < 0 || ref.group >= groups.size())
            return nullptr;
        return ref.kind == BandKind::GroupHeader ? &groups[ref.group].header
                                                 : &groups[ref.group].footer;
    }
    // Reached only for a kind value outside the enumeration.
    return nullptr;
}

ReportBand *ReportLayout::band(BandRef ref)
{
    // Reuses the const lookup; casting the constness away is sound because this overload is only
    // called on a non-const layout.
    return const_cast<ReportBand *>(static_cast<const ReportLayout *>(this)->band(ref));
}

double ReportLayout::bandWidth(BandRef ref) const
{
    // Only the detail band narrows to one column; every other band spans the whole printable
    // width.
    return ref.kind == BandKind::Detail ? columnWidth() : printableWidth();
}

int ReportLayout::numberElements(int firstId)
{
    // Every band, enabled or not: a disabled band keeps its elements.
    int id = firstId;
    // Ids run on from firstId in band order: firstId 1 with five elements in all leaves ids 1 to 5
    // and returns 6.
    auto number = [&id](ReportBand &b) {
        for (ReportElement &e : b.elements)
            e.id = id++;
    };
    number(title);
    number(pageHeader);
    for (ReportGroup &g : groups)
        number(g.header);
    number(detail);
    for (ReportGroup &g : groups)
        number(g.footer);
    number(summary);
    number(pageFooter);
    return id;
}

QString bandTitle(const ReportLayout &layout, BandRef ref)
{
    // The group's field fills the title of group bands only; an index out of range leaves it
    // empty.
    const QString field = ref.group >= 0 && ref.group < layout.groups.size()
                              ? layout.groups[ref.group].field
                              : QString();
    switch (ref.kind) {
    case BandKind::Title:
        return ReportTexts::text(ReportTextId::TitleBand);
    case BandKind::PageHeader:
        return ReportTexts::text(ReportTextId::PageHeaderBand);
    case BandKind::GroupHeader:
        return ReportTexts::text(ReportTextId::GroupHeaderBand).arg(field);
    case BandKind::Detail:
        return ReportTexts::text(ReportTextId::DetailBand);
    case BandKind::GroupFooter:
        return ReportTexts::text(ReportTextId::GroupFooterBand).arg(field);
    case BandKind::PageFooter:
        return ReportTexts::text(ReportTextId::PageFooterBand);
    case BandKind::Summary:
        return ReportTexts::text(ReportTextId::SummaryBand);
    }
    return {};
}

namespace
{

// An element as the user knows it in the designer: its kind and what it shows.
QString elementName(const ReportElement &e)
{
    const auto named = [](const char *kind, const QString &what) {
        // With nothing to show the kind stands alone ("el campo"); otherwise it is followed by the
        // quoted text or field, texts cut to 40 characters.
        return what.isEmpty() ? QString::fromUtf8(kind)
                              : QStringLiteral("%1 «%2»").arg(QString::fromUtf8(kind), what);
    };
    switch (e.kind) {
    case ElementKind::Text:
        return named("el texto", e.text.left(40));
    case ElementKind::Field:
        return named("el campo", e.field);
    case ElementKind::Sum:
        return named("la suma de", e.field);
    case ElementKind::Count:
        return named("la cuenta", e.text.left(40));
    case ElementKind::PageNumber:
    case ElementKind::PageCount:
    case ElementKind::PageOfPages:
        return QStringLiteral("el número de página");
    case ElementKind::PrintDate:
        return QStringLiteral("la fecha");
    case ElementKind::Line:
        return QStringLiteral("la línea");
    case ElementKind::Rectangle:
        return QStringLiteral("el recuadro");
    case ElementKind::Picture:
        return named("la imagen", e.field);
    }
    return {};
}

QString millimetres(double v)
{
    // One decimal with a Spanish decimal comma: 13.229 prints as "13,2 mm".
    return QString::number(v, 'f', 1).replace(u'.', u',') + QStringLiteral(" mm");
}

} // namespace

QString layoutFault(const ReportLayout &layout)
{
    // A hundredth of a millimetre of slack: positions are stored rounded.
    constexpr double kSlack = 0.01;
    // Only enabled bands are checked, in page order, and the first fault found is the one
    // returned.
    for (const BandRef &ref : layout.bands()) {
        const ReportBand *b = layout.band(ref);
        if (!b)
            continue;
        const QString band = bandTitle(layout, ref);
        // Written as a negated comparison, so a NaN height fails this test as well as a low one.
        if (ref.kind == BandKind::Detail && !(b->height >= kMinDetailHeight))
            return QStringLiteral("la banda «%1» no tiene altura: cada registro se imprimiría "
                                  "encima del anterior")
                .arg(band);
        // A band of no height is allowed when it is empty (except the detail band, checked above).
        if (!b->elements.isEmpty() && !(b->height > 0))
            return QStringLiteral("la banda «%1» no tiene altura y contiene elementos").arg(band);
        // With A4 and 6.35 mm margins the printable height is 284.3 mm.
        if (b->height > layout.printableHeight() + kSlack)
            return QStringLiteral("la banda «%1» mide %2 de alto y no cabe en la página, que deja "
                                  "%3 para imprimir")
                .arg(band, millimetres(b->height), millimetres(layout.printableHeight()));
        const double width = layout.bandWidth(ref);
        for (const ReportElement &e : b->elements) {
            const QRectF &r = e.rect;
            // A text that grows with its content may reach below the band, since the band grows
            // with it; its top must still lie inside.
            const bool stretches = e.autoHeight && e.isText();
            if (r.height() > b->height + kSlack && !stretches)
                return QStringLiteral("%1 de la banda «%2» mide %3 de alto y la banda %4; no "
                                      "crece con su texto")
                    .arg(elementName(e), band, millimetres(r.height()), millimetres(b->height));
            if (r.top() < -kSlack || r.top() > b->height + kSlack ||
                (r.bottom() > b->height + kSlack && !stretches))
                return QStringLiteral("%1 está fuera de la banda «%2»: empieza a %3 de su borde "
                                      "superior y la banda mide %4 de alto")
                    .arg(elementName(e), band, millimetres(r.top()), millimetres(b->height));
            // The width is the column width for the detail band, so an element fitting the page
            // can still fall outside a narrow column.
            if (r.left() < -kSlack || r.right() > width + kSlack)
                return QStringLiteral("%1 de la banda «%2» está fuera de la página: va de %3 a "
                                      "%4 y el ancho para imprimir es %5")
                    .arg(elementName(e), band, millimetres(r.left()), millimetres(r.right()),
                         millimetres(width));
        }
    }
    return {};
}

QString fieldMissingFrom(const ReportLayout &layout, const ReportSource &source)
{
    // Groups are checked first, then the elements of enabled bands in page order; disabled bands
    // are not checked.
    const QVector<SourceField> fields = source.fields();
    const auto has = [&fields](const QString &name) {
        return std::any_of(fields.begin(), fields.end(), [&name](const SourceField &f) {
            return f.name.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    for (const ReportGroup &g : layout.groups)
        if (!has(g.field))
            return g.field;
    for (const BandRef &ref : layout.bands())
        if (const ReportBand *b = layout.band(ref))
            for (const ReportElement &e : b->elements) {
                // Text, Count, page numbers and dates need no field; a Picture needs one only when
                // it names a field instead of holding its own picture.
                const bool usesField = e.kind == ElementKind::Field || e.kind == ElementKind::Sum ||
                                       (e.kind == ElementKind::Picture && !e.field.isEmpty());
                if (usesField && !has(e.field))
                    return e.field;
            }
    return {};
}

} // namespace kv::report
