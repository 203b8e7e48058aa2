#include "platform/report/ReportLayout.h"

#include "platform/report/ReportSource.h"
#include "platform/report/ReportTexts.h"

#include <algorithm>

namespace kv::report
{

QFont ReportElement::font() const
{
    QFont f(fontFamily);
    f.setPointSizeF(fontSize > 0 ? fontSize : 10);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

bool ReportElement::isText() const
{
    return kind != ElementKind::Line && kind != ElementKind::Rectangle &&
           kind != ElementKind::Picture;
}

bool ReportElement::operator==(const ReportElement &o) const
{
    return kind == o.kind && rect == o.rect && text == o.text && field == o.field &&
           format == o.format && fontFamily == o.fontFamily && fontSize == o.fontSize &&
           bold == o.bold && italic == o.italic && underline == o.underline &&
           alignment == o.alignment && wordWrap == o.wordWrap && autoHeight == o.autoHeight &&
           penWidth == o.penWidth && picture == o.picture;
}

ReportLayout ReportLayout::emptyDefault()
{
    ReportLayout l;
    l.title.enabled = false;
    l.summary.enabled = false;
    return l;
}

double ReportLayout::columnWidth() const
{
    const int n = std::max(1, columns);
    return std::max(1.0, (printableWidth() - columnGap * (n - 1)) / n);
}

QVector<BandRef> ReportLayout::bands() const
{
    QVector<BandRef> out;
    auto add = [&](BandKind k, const ReportBand &b, int g = -1) {
        if (b.enabled)
            out.append({k, g});
    };
    add(BandKind::Title, title);
    add(BandKind::PageHeader, pageHeader);
    for (int g = 0; g < groups.size(); ++g)
        add(BandKind::GroupHeader, groups[g].header, g);
    add(BandKind::Detail, detail);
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
        if (ref.group < 0 || ref.group >= groups.size())
            return nullptr;
        return ref.kind == BandKind::GroupHeader ? &groups[ref.group].header
                                                 : &groups[ref.group].footer;
    }
    return nullptr;
}

ReportBand *ReportLayout::band(BandRef ref)
{
    return const_cast<ReportBand *>(static_cast<const ReportLayout *>(this)->band(ref));
}

double ReportLayout::bandWidth(BandRef ref) const
{
    return ref.kind == BandKind::Detail ? columnWidth() : printableWidth();
}

int ReportLayout::numberElements(int firstId)
{
    // Every band, enabled or not: a disabled band keeps its elements.
    int id = firstId;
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

// Relative width of a column by the field's type and size.
double widthWeight(const SourceField &f)
{
    switch (f.type) {
    case FieldType::Money:
        return 24;
    case FieldType::Number:
        return 18;
    case FieldType::Integer:
        return 14;
    case FieldType::Date:
        return 20;
    case FieldType::DateTime:
        return 28;
    case FieldType::Time:
        return 12;
    case FieldType::Boolean:
        return 10;
    case FieldType::Memo:
        return 60;
    case FieldType::Picture:
        return 25;
    case FieldType::Text:
        break;
    }
    return std::clamp(f.size > 0 ? f.size * 1.6 : 35.0, 12.0, 55.0);
}

bool alignedRight(FieldType t)
{
    return t == FieldType::Money || t == FieldType::Number || t == FieldType::Integer;
}

} // namespace

ReportLayout makeDefaultLayout(const ReportSource &source)
{
    ReportLayout l = ReportLayout::emptyDefault();
    const QVector<SourceField> fields = source.visibleFields();
    const double width = l.printableWidth();
    double total = 0;
    for (const SourceField &f : fields)
        total += widthWeight(f);
    const double scale = total > width ? width / total : 1.0;
    const double fontSize = scale < 0.6 ? 7 : scale < 0.85 ? 8 : 9;
    const double rowHeight = fontSize * 0.5 + 1.2;

    l.pageHeader.height = rowHeight + 2;
    l.detail.height = rowHeight;
    l.pageFooter.height = 8;
    l.summary.enabled = true;
    l.summary.height = rowHeight + 3;

    auto text = [&](ElementKind kind, QRectF r, Qt::Alignment a) {
        ReportElement e;
        e.kind = kind;
        e.rect = r;
        e.alignment = a | Qt::AlignVCenter;
        e.fontSize = fontSize;
        return e;
    };

    double x = 0;
    bool anyMoney = false;
    for (const SourceField &f : fields) {
        const double w = widthWeight(f) * scale;
        const QRectF cell(x, 0, std::max(1.0, w - 1), rowHeight);
        const Qt::Alignment a = alignedRight(f.type) ? Qt::AlignRight : Qt::AlignLeft;
        ReportElement title = text(ElementKind::Text, cell, a);
        title.text = f.caption.isEmpty() ? f.name : f.caption;
        title.bold = true;
        l.pageHeader.elements.append(title);
        ReportElement value = text(ElementKind::Field, cell, a);
        value.field = f.name;
        if (f.type == FieldType::Picture)
            value.kind = ElementKind::Picture;
        l.detail.elements.append(value);
        if (f.type == FieldType::Money) {
            ReportElement sum = text(ElementKind::Sum, cell.translated(0, 2), a);
            sum.field = f.name;
            sum.bold = true;
            l.summary.elements.append(sum);
            anyMoney = true;
        }
        x += w;
    }
    ReportElement under;
    under.kind = ElementKind::Line;
    under.rect = QRectF(0, rowHeight + 0.5, width, 0);
    l.pageHeader.elements.append(under);

    ReportElement over = under;
    over.rect = QRectF(0, 1, width, 0);
    l.summary.elements.append(over);
    if (!anyMoney || fields.isEmpty() || fields.first().type != FieldType::Money) {
        // The row count goes in the first column unless a sum is already there.
        const double firstWidth = fields.isEmpty() ? 60 : widthWeight(fields.first()) * scale - 1;
        ReportElement count = text(
            ElementKind::Count, QRectF(0, 2, std::max(25.0, firstWidth), rowHeight), Qt::AlignLeft);
        count.bold = true;
        count.text = ReportTexts::text(ReportTextId::RecordCount);
        l.summary.elements.prepend(count);
    }

    ReportElement date = text(ElementKind::PrintDate, QRectF(0, 2, 40, 5), Qt::AlignLeft);
    date.fontSize = 8;
    l.pageFooter.elements.append(date);
    ReportElement page =
        text(ElementKind::PageOfPages, QRectF(width - 50, 2, 50, 5), Qt::AlignRight);
    page.fontSize = 8;
    l.pageFooter.elements.append(page);
    l.numberElements();
    return l;
}

} // namespace kv::report
