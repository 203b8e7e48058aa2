#include "platform/report/ReportEngine.h"

#include "platform/core/Money.h"
#include "platform/core/SpanishFormat.h"
#include "platform/core/WholeFile.h"

#include <QDir>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kv::report
{

namespace
{

const QLocale &spanish()
{
    static const QLocale l(QLocale::Spanish, QLocale::Spain);
    return l;
}

QString number(double v)
{
    const bool whole = std::abs(v - std::round(v)) < 1e-9;
    return spanish().toString(v, 'f', whole ? 0 : 2);
}

Money toMoney(const QVariant &v, FieldType type)
{
    if (type == FieldType::Money)
        return Money::fromRaw(v.toLongLong());
    if (type == FieldType::Integer)
        return Money::fromUnits(v.toLongLong());
    if (v.typeId() == QMetaType::QString)
        return Money::parse(v.toString()).value_or(Money());
    return Money::fromRaw(std::llround(v.toDouble() * Money::kScale));
}

QString timeText(const QTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
}

// Measures text the way a 1200 dpi device lays it out.
const QPaintDevice &referenceDevice()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_Mono);
        i.setDotsPerMeterX(47244);
        i.setDotsPerMeterY(47244);
        return i;
    }();
    return image;
}

constexpr double kRefPxPerMm = 1200 / 25.4;

// Sums of the fields that Sum elements name, over a run of rows.
struct Totals {
    QVector<qint64> whole; // money raw or integers
    QVector<double> real;
    int rows = 0;
};

class Layouter
{
public:
    Layouter(const ReportLayout &layout, const ReportSource &source, ReportDocument &out)
        : L(layout), src(source), doc(out), fields(source.fields())
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].visible)
                fieldIndex.insert(fields[i].name.toLower(), i);
        for (const ReportGroup &g : L.groups)
            groupField.append(indexOf(g.field));
        pageTotals = emptyTotals();
        reportTotals = emptyTotals();
        groupTotals.resize(L.groups.size());
        limit = L.printableHeight() - (L.pageFooter.enabled ? L.pageFooter.height : 0);
    }

    void run()
    {
        const int rows = src.rowCount();
        // The title opens the first page, above the page header and its column titles.
        startPage(!L.title.enabled);
        if (L.title.enabled) {
            whole(0, rows, &reportTotals);
            place(BandKind::Title, L.title, -1, &reportTotals, -1);
            pageHeader();
        }
        // Running totals for the report from here on.
        reportTotals = emptyTotals();
        QVector<QString> keys(L.groups.size());
        QVector<int> groupStart(L.groups.size(), 0);
        for (int r = 0; r < rows; ++r) {
            int changed = int(L.groups.size());
            for (int g = 0; g < L.groups.size(); ++g) {
                const QString k = keyOf(r, g);
                if (r == 0 || (changed == L.groups.size() && k != keys[g]))
                    changed = std::min(changed, g);
                keys[g] = k;
            }
            if (r > 0)
                for (int g = int(L.groups.size()) - 1; g >= changed; --g)
                    groupFooter(g, r - 1);
            for (int g = changed; g < L.groups.size(); ++g)
                groupHeader(g, r, rows, keys);
            detail(r);
        }
        if (rows > 0)
            for (int g = int(L.groups.size()) - 1; g >= 0; --g)
                groupFooter(g, rows - 1);
        if (L.summary.enabled) {
            flushColumns();
            place(BandKind::Summary, L.summary, -1, &reportTotals, rows - 1);
        }
        finishPage();
    }

private:
    int indexOf(const QString &name) const { return fieldIndex.value(name.toLower(), -1); }

    Totals emptyTotals() const
    {
        Totals t;
        t.whole.resize(fields.size());
        t.real.resize(fields.size());
        return t;
    }

    void add(Totals &t, int row) const
    {
        ++t.rows;
        for (int f : std::as_const(summed)) {
            const QVariant v = src.value(row, f);
            if (v.isNull())
                continue;
            if (fields[f].type == FieldType::Money || fields[f].type == FieldType::Integer)
                t.whole[f] += v.toLongLong();
            else
                t.real[f] += v.toDouble();
        }
    }

    void whole(int begin, int end, Totals *t) const
    {
        *t = emptyTotals();
        for (int r = begin; r < end; ++r)
            add(*t, r);
    }

    QString keyOf(int row, int group) const
    {
        const int f = groupField[group];
        if (f < 0)
            return {};
        return formatValue(src.value(row, f), fields[f].type, DisplayFormat::Auto);
    }

    void groupHeader(int g, int row, int rows, const QVector<QString> &keys)
    {
        // The group's rows, for sums shown in its header and footer.
        int end = row + 1;
        for (; end < rows; ++end) {
            bool same = true;
            for (int k = 0; k <= g && same; ++k)
                same = keyOf(end, k) == keys[k];
            if (!same)
                break;
        }
        whole(row, end, &groupTotals[g]);
        flushColumns();
        if (L.groups[g].newPage && row > 0 && !pageEmpty)
            newPage();
        const ReportBand &b = L.groups[g].header;
        if (b.enabled) {
            // Keep a header with the first row of its group.
            const double need = b.height + (L.detail.enabled ? L.detail.height : 0);
            if (y + need > limit + 1e-6 && !pageEmpty)
                newPage();
            place(BandKind::GroupHeader, b, g, &groupTotals[g], row);
        }
    }

    void groupFooter(int g, int lastRow)
    {
        const ReportBand &b = L.groups[g].footer;
        if (!b.enabled)
            return;
        flushColumns();
        place(BandKind::GroupFooter, b, g, &groupTotals[g], lastRow);
    }

    void detail(int row)
    {
        if (!L.detail.enabled) {
            add(pageTotals, row);
            add(reportTotals, row);
            return;
        }
        const double h = bandHeight(L.detail, row);
        if (column == 0 && y + h > limit + 1e-6 && !pageEmpty)
            newPage();
        add(pageTotals, row);
        add(reportTotals, row);
        const double x = L.marginLeft + column * (L.columnWidth() + L.columnGap);
        emitBand(L.detail, row, x, &reportTotals, h);
        rowHeight = std::max(rowHeight, h);
        pageEmpty = false;
        if (++column >= std::max(1, L.columns))
            flushColumns();
    }

    void flushColumns()
    {
        if (column == 0)
            return;
        y += rowHeight;
        column = 0;
        rowHeight = 0;
    }

    // Places a whole-width band, on a new page when it does not fit.
    void place(BandKind, const ReportBand &b, int, const Totals *totals, int row)
    {
        const double h = bandHeight(b, row);
        if (y + h > limit + 1e-6 && !pageEmpty)
            newPage();
        emitBand(b, row, L.marginLeft, totals, h);
        y += h;
        pageEmpty = false;
    }

    double bandHeight(const ReportBand &b, int row) const
    {
        double h = b.height;
        for (const ReportElement &e : b.elements) {
            if (!e.autoHeight || !e.isText())
                continue;
            const QString t = textOf(e, row, nullptr);
            if (t.isEmpty())
                continue;
            const QFontMetricsF fm(e.font(), &referenceDevice());
            const QRectF r = fm.boundingRect(QRectF(0, 0, e.rect.width() * kRefPxPerMm, 1e7),
                                             int(e.alignment) | Qt::TextWordWrap, t);
            h = std::max(h, e.rect.y() + r.height() / kRefPxPerMm + 0.5);
        }
        return h;
    }

    void emitBand(const ReportBand &b, int row, double x, const Totals *totals, double height)
    {
        ReportPage &page = doc.pages.last();
        for (const ReportElement &e : b.elements) {
            PlacedItem item;
            item.element = &e;
            item.rect = e.rect.translated(x, L.marginTop + y);
            if (e.autoHeight && e.isText())
                item.rect.setHeight(std::max(e.rect.height(), height - e.rect.y()));
            if (e.kind == ElementKind::Picture) {
                if (!e.field.isEmpty()) {
                    const int f = indexOf(e.field);
                    if (f < 0 || row < 0)
                        continue;
                    item.picture = src.value(row, f).toByteArray();
                    if (item.picture.isEmpty())
                        continue;
                }
            } else if (e.isText()) {
                item.text = textOf(e, row, totals);
                if (isPageScoped(b) && (e.kind == ElementKind::Sum || e.kind == ElementKind::Count))
                    pendingPageTotals.append(int(page.items.size()));
            }
            page.items.append(item);
        }
    }

    bool isPageScoped(const ReportBand &b) const
    {
        return &b == &L.pageHeader || &b == &L.pageFooter;
    }

    QString textOf(const ReportElement &e, int row, const Totals *totals) const
    {
        switch (e.kind) {
        case ElementKind::Text:
            return e.text;
        case ElementKind::Field: {
            const int f = indexOf(e.field);
            if (f < 0 || row < 0)
                return {};
            const QString v = formatValue(src.value(row, f), fields[f].type, e.format);
            return v.isEmpty() ? v : e.text + v;
        }
        case ElementKind::Sum:
        case ElementKind::Count:
            return totals ? e.text + totalText(e, *totals) : QString();
        case ElementKind::PrintDate:
            return e.text + formatDate(doc.printDate);
        case ElementKind::PageNumber:
        case ElementKind::PageCount:
        case ElementKind::PageOfPages:
            return e.text;
        case ElementKind::Line:
        case ElementKind::Rectangle:
        case ElementKind::Picture:
            break;
        }
        return {};
    }

    QString totalText(const ReportElement &e, const Totals &t) const
    {
        if (e.kind == ElementKind::Count)
            return QString::number(t.rows);
        const int f = indexOf(e.field);
        if (f < 0)
            return {};
        const FieldType type = fields[f].type;
        if (type == FieldType::Money)
            return formatValue(QVariant(t.whole[f]), type, e.format);
        if (type == FieldType::Integer)
            return formatValue(QVariant(t.whole[f]), type,
                               e.format == DisplayFormat::Auto ? DisplayFormat::Integer : e.format);
        return formatValue(QVariant(t.real[f]), FieldType::Number, e.format);
    }

    void startPage(bool withHeader = true)
    {
        doc.pages.append(ReportPage());
        y = 0;
        pageEmpty = true;
        pageTotals = emptyTotals();
        pendingPageTotals.clear();
        if (withHeader)
            pageHeader();
    }

    void pageHeader()
    {
        if (L.pageHeader.enabled) {
            const double h = bandHeight(L.pageHeader, -1);
            emitBand(L.pageHeader, -1, L.marginLeft, &pageTotals, h);
            y += h;
        }
    }

    void finishPage()
    {
        flushColumns();
        ReportPage &page = doc.pages.last();
        if (L.pageFooter.enabled) {
            y = L.printableHeight() - L.pageFooter.height;
            emitBand(L.pageFooter, -1, L.marginLeft, &pageTotals, L.pageFooter.height);
        }
        for (int i : std::as_const(pendingPageTotals)) {
            PlacedItem &item = page.items[i];
            item.text = item.element->text + totalText(*item.element, pageTotals);
        }
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

public:
    void collectSummedFields()
    {
        QVector<bool> used(fields.size(), false);
        auto scan = [&](const ReportBand &b) {
            for (const ReportElement &e : b.elements)
                if (e.kind == ElementKind::Sum) {
                    const int f = indexOf(e.field);
                    if (f >= 0)
                        used[f] = true;
                }
        };
        for (const BandRef &ref : L.bands())
            scan(*L.band(ref));
        for (int f = 0; f < used.size(); ++f)
            if (used[f])
                summed.append(f);
    }

private:
    const ReportLayout &L;
    const ReportSource &src;
    ReportDocument &doc;
    QVector<SourceField> fields;
    QHash<QString, int> fieldIndex;
    QVector<int> groupField;
    QVector<int> summed;
    Totals pageTotals, reportTotals;
    QVector<Totals> groupTotals;
    QVector<int> pendingPageTotals;
    double limit = 0;
    double y = 0;
    bool pageEmpty = true;
    int column = 0;
    double rowHeight = 0;
};

} // namespace

QString formatValue(const QVariant &v, FieldType type, DisplayFormat format)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (format) {
    case DisplayFormat::Money:
    case DisplayFormat::MoneyNoSymbol:
        if (type == FieldType::Date || type == FieldType::DateTime || type == FieldType::Boolean)
            break;
        return toMoney(v, type).toSpanish(format == DisplayFormat::Money);
    case DisplayFormat::Integer:
        if (type == FieldType::Money)
            return spanish().toString(toMoney(v, type).raw() / Money::kScale);
        return spanish().toString(std::llround(v.toDouble()));
    case DisplayFormat::Date:
        return formatDate(v.toDate().isValid() ? v.toDate() : v.toDateTime().date());
    case DisplayFormat::DateTime:
        return formatDateTime(v.toDateTime());
    case DisplayFormat::Time:
        return timeText(v.typeId() == QMetaType::QTime ? v.toTime() : v.toDateTime().time());
    case DisplayFormat::Plain:
        return v.toString();
    case DisplayFormat::Auto:
        break;
    }
    switch (type) {
    case FieldType::Money:
        return Money::fromRaw(v.toLongLong()).toSpanish();
    case FieldType::Number:
        return number(v.toDouble());
    case FieldType::Integer:
        return QString::number(v.toLongLong());
    case FieldType::Date:
        return formatDate(v.toDate().isValid() ? v.toDate() : v.toDateTime().date());
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? formatDate(dt.date()) : formatDateTime(dt);
    }
    case FieldType::Time:
        return timeText(v.toTime());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case FieldType::Picture:
        return {};
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    return v.toString();
}

ReportDocument layoutReport(const ReportLayout &layout, const ReportSource &source,
                            const QDate &printDate)
{
    ReportDocument doc;
    auto owned = std::make_shared<ReportLayout>(layout);
    doc.layout = owned;
    doc.printDate = printDate;
    Layouter l(*owned, source, doc);
    l.collectSummedFields();
    l.run();
    return doc;
}

namespace
{

QString resolvedText(const PlacedItem &item, int page, int count)
{
    switch (item.element->kind) {
    case ElementKind::PageNumber:
        return item.text + QString::number(page + 1);
    case ElementKind::PageCount:
        return item.text + QString::number(count);
    case ElementKind::PageOfPages:
        return item.text + QStringLiteral("Página %1 de %2").arg(page + 1).arg(count);
    default:
        return item.text;
    }
}

} // namespace

QStringList ReportDocument::pageTexts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pages.size())
        return out;
    for (const PlacedItem &item : pages[page].items)
        if (item.element->isText())
            out.append(resolvedText(item, page, pageCount()));
    return out;
}

void paintPage(QPainter &p, const ReportDocument &doc, int page, double pxPerMm)
{
    if (page < 0 || page >= doc.pages.size())
        return;
    const double dpi = p.device() ? p.device()->logicalDpiY() : 96;
    const double fontScale = pxPerMm * 25.4 / dpi;
    auto px = [pxPerMm](const QRectF &r) {
        return QRectF(r.x() * pxPerMm, r.y() * pxPerMm, r.width() * pxPerMm, r.height() * pxPerMm);
    };
    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    const ReportElement *current = nullptr;
    QFont font;
    for (const PlacedItem &item : doc.pages[page].items) {
        const ReportElement &e = *item.element;
        const QRectF r = px(item.rect);
        switch (e.kind) {
        case ElementKind::Line: {
            p.setPen(QPen(Qt::black, std::max(0.0, e.penWidth * pxPerMm)));
            if (e.rect.width() >= e.rect.height())
                p.drawLine(r.topLeft(), r.topRight());
            else
                p.drawLine(r.topLeft(), r.bottomLeft());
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
        const QString text = resolvedText(item, page, doc.pageCount());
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
            // One line, shortened with an ellipsis when it does not fit.
            const QFontMetricsF fm = p.fontMetrics();
            const QString shown = fm.horizontalAdvance(text) > r.width()
                                      ? fm.elidedText(text, Qt::ElideRight, r.width())
                                      : text;
            p.drawText(r, int(e.alignment) | Qt::TextSingleLine | Qt::TextDontClip, shown);
        }
    }
    p.restore();
}

void preparePageLayout(const ReportLayout &layout, QPagedPaintDevice *device)
{
    // Paper wider than tall is the paper turned: A4 landscape goes to the printer as A4.
    const bool landscape = layout.pageWidth > layout.pageHeight;
    const QSizeF size = landscape ? QSizeF(layout.pageHeight, layout.pageWidth)
                                  : QSizeF(layout.pageWidth, layout.pageHeight);
    const QPageSize pageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    device->setPageLayout(QPageLayout(pageSize,
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(), QPageLayout::Millimeter));
}

bool paintDocument(const ReportDocument &doc, QPagedPaintDevice *device, int first, int last)
{
    first = std::max(0, first);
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

bool exportPdf(const ReportDocument &doc, const QString &path, QString *error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Kovaria"));
        writer.setResolution(600);
        if (doc.layout)
            preparePageLayout(*doc.layout, &writer);
        ok = paintDocument(doc, &writer);
    }
    QString why = file.errorString();
    ok = ok && commitWholeFile(file, &why);
    if (!ok && error)
        *error = QStringLiteral("No se puede crear el archivo PDF «%1»: %2")
                     .arg(QDir::toNativeSeparators(path), why);
    return ok;
}

} // namespace kv::report
