/*
 * Turns a report layout and the rows of its source into pages of placed items, and converts field
 * values into Spanish display text. A Context holds what every pass shares: the field index, which
 * fields are summed, each group's key field and the cached title sums. A Layouter walks the rows
 * once, placing title, group headers, detail rows, group footers and summary, and breaking pages
 * as bands overflow. PagedReport first runs a counting pass, in chunks if wanted, that keeps
 * nothing but notes a LayoutState at each new page. Later passes resume from the nearest noted
 * state before the wanted page instead of laying out every page before it.
 */
#include "platform/report/ReportEngine.h"

#include "platform/core/Money.h"
#include "platform/core/OutputText.h"
#include "platform/core/SpanishFormat.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace kv::report
{

namespace
{

// Built once and reused by every number and money conversion.
const QLocale &spanish()
{
    static const QLocale l(QLocale::Spanish, QLocale::Spain);
    return l;
}

QString number(double v)
{
    // Values within 1e-9 of a whole number print without decimals, others with two: 3.0000000001
    // gives "3", 2.5 gives "2,50".
    const bool whole = std::abs(v - std::round(v)) < 1e-9;
    return spanish().toString(v, 'f', whole ? 0 : 2);
}

// Money fields already hold the raw scaled amount, while integers are whole units. Text is parsed,
// and text that cannot be parsed becomes a default Money. Anything else is read as a double and
// rounded to the raw scale.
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
    // The 1×1 monochrome image is never drawn on. It only lends its resolution to the font metrics
    // used for measuring.
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_Mono);
        i.setDotsPerMeterX(47244);
        i.setDotsPerMeterY(47244);
        return i;
    }();
    return image;
}

// Converts element widths in millimetres to reference pixels and measured heights back to
// millimetres.
constexpr double kRefPxPerMm = 1200 / 25.4;

// Sums of the fields that Sum elements name, over a run of rows.
struct Totals {
    // Both vectors are indexed by field index and sized to all fields by emptyTotals, but only the
    // fields in Context::summed are ever added to.
    QVector<qint64> whole; // money raw or integers
    QVector<double> real;
    // Counts every row added, including rows whose summed values are null; Count elements print
    // this.
    int rows = 0;
};

// A disabled band never needs sums. Otherwise one Sum or Count element is enough.
bool showsTotals(const ReportBand &b)
{
    if (!b.enabled)
        return false;
    for (const ReportElement &e : b.elements)
        if (e.kind == ElementKind::Sum || e.kind == ElementKind::Count)
            return true;
    return false;
}

// What every pass over one report shares: the layout, the source's fields and which of them are
// summed, and the sums over every row that a title shows (read once, when first needed).
struct Context {
    Context(const ReportLayout &layout, const ReportSource &source, const QDate &date)
        : L(layout), src(source), printDate(date), fields(source.fields())
    {
        // Only visible fields are indexed, keyed by lower-case name, so lookups ignore case and
        // hidden or unknown names give -1.
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].visible)
                fieldIndex.insert(fields[i].name.toLower(), i);
        for (const ReportGroup &g : L.groups) {
            // An unknown group field gives -1, which keyOf turns into an empty key, so that group
            // changes only at the first row.
            groupField.append(indexOf(g.field));
            headerTotals.append(showsTotals(g.header));
            footerTotals.append(showsTotals(g.footer));
        }
        // The height body bands may fill on each page; the page footer's height is kept free for
        // it.
        limit = L.printableHeight() - (L.pageFooter.enabled ? L.pageFooter.height : 0);
        // Collects, once each and in field order, every field named by a Sum element in any band,
        // so add() reads only those values.
        QVector<bool> used(fields.size(), false);
        for (const BandRef &ref : L.bands())
            for (const ReportElement &e : L.band(ref)->elements)
                if (e.kind == ElementKind::Sum) {
                    const int f = indexOf(e.field);
                    if (f >= 0)
                        used[f] = true;
                }
        for (int f = 0; f < used.size(); ++f)
            if (used[f])
                summed.append(f);
    }

    int indexOf(const QString &name) const { return fieldIndex.value(name.toLower(), -1); }

    Totals emptyTotals() const
    {
        Totals t;
        t.whole.resize(fields.size());
        t.real.resize(fields.size());
        return t;
    }

    // A null value is skipped but the row still counts. Money and integer fields are summed
    // exactly as 64-bit integers, and the rest as doubles.
    void add(Totals &t, int row) const
    {
        ++t.rows;
        for (int f : summed) {
            const QVariant v = src.value(row, f);
            if (v.isNull())
                continue;
            if (fields[f].type == FieldType::Money || fields[f].type == FieldType::Integer)
                t.whole[f] += v.toLongLong();
            else
                t.real[f] += v.toDouble();
        }
    }

    // Half-open range: rows begin up to but not including end.
    Totals whole(int begin, int end) const
    {
        Totals t = emptyTotals();
        for (int r = begin; r < end; ++r)
            add(t, r);
        return t;
    }

    Totals all() const
    {
        Totals t = emptyTotals();
        for (int r = 0; src.hasRow(r); ++r)
            add(t, r);
        return t;
    }

    // Computed on first use and cached in the mutable member, so the rows are read for it only
    // once; countResult and adoptCount carry it between reports.
    const Totals &titleTotals() const
    {
        if (!titleSums)
            titleSums = showsTotals(L.title) ? all() : emptyTotals();
        return *titleSums;
    }

    // The key is the value's Auto text, so two values that format alike (a midnight DateTime and
    // the same Date) belong to one group.
    QString keyOf(int row, int group) const
    {
        const int f = groupField[group];
        if (f < 0)
            return {};
        return formatValue(src.value(row, f), fields[f].type, DisplayFormat::Auto);
    }

    const ReportLayout &L;
    const ReportSource &src;
    QDate printDate;
    QVector<SourceField> fields;
    QHash<QString, int> fieldIndex;
    QVector<int> groupField;
    QVector<bool> headerTotals; // the group's header shows sums: they are read ahead
    QVector<bool> footerTotals; // the group's footer shows sums
    QVector<int> summed;
    double limit = 0;
    mutable std::optional<Totals> titleSums;
};

// Where a pass stands between two rows: enough to go on from there.
struct LayoutState {
    int row = 0;  // the next row
    int page = 0; // the page being filled
    // The height already filled on the current page, measured from the top margin in layout
    // millimetres.
    double y = 0;
    bool pageEmpty = true;
    // The next column of a multi-column detail line; rowHeight is the tallest detail band placed
    // in that line so far.
    int column = 0;
    double rowHeight = 0;
    Totals pageTotals, reportTotals;
    QVector<Totals> groupTotals;
    QVector<QString> keys; // group keys of the row before
};

using PageSink = std::function<bool(int, const ReportPage &)>;

// One pass over the rows. It builds the items of the pages first..last only, hands each to the
// sink when it is finished and stops after the last; other pages are only measured. A counting
// pass notes its state at the first row boundary of every page.
class Layouter
{
public:
    // A counting pass passes INT_MAX for both bounds, so no page is kept and only the measuring
    // runs.
    Layouter(const Context &context, int first, int last, const PageSink *sink,
             QVector<LayoutState> *checkpoints)
        : C(context), L(context.L), m_first(first), m_last(last), m_sink(sink),
          m_checkpoints(checkpoints)
    {
    }

    // From the first page: the title opens it, above the page header and its column titles.
    void begin()
    {
        s = LayoutState();
        s.reportTotals = C.emptyTotals();
        s.groupTotals.fill(C.emptyTotals(), L.groups.size());
        s.keys.resize(L.groups.size());
        // With a title, the first page starts bare, and the page header is placed below the title.
        startPage(!L.title.enabled);
        if (L.title.enabled) {
            const Totals &all = C.titleTotals();
            // Row -1: the title is not tied to a row, so its field elements print nothing.
            place(L.title, &all, -1);
            pageHeader();
        }
    }

    // From a state noted between two rows of an earlier page than the first wanted.
    void resume(const LayoutState &state)
    {
        // The copied state holds everything needed to continue. Items already built on that page
        // are dropped, since the resumed page lies before the first page wanted and is not kept.
        s = state;
        m_page.items.clear();
        m_pendingPageTotals.clear();
    }

    // Lays out at most maxRows more rows (all when negative); true when the report is finished or
    // the pass has stopped.
    bool step(int maxRows)
    {
        const int G = int(L.groups.size());
        for (int n = 0; !m_stop && (maxRows < 0 || n < maxRows) && C.src.hasRow(s.row); ++n) {
            // Notes the state before the first row processed on each page. A page begun and
            // finished while one row's bands are placed gets no checkpoint.
            if (m_checkpoints && (m_checkpoints->isEmpty() || m_checkpoints->last().page != s.page))
                m_checkpoints->append(s);
            const int r = s.row;
            // changed ends as the outermost group whose key differs from the row before, or G when
            // none does. With groups country and city, (ES, Madrid) → (ES, Bilbao) gives 1, and →
            // (FR, Madrid) gives 0.
            int changed = G;
            for (int g = 0; g < G; ++g) {
                QString k = C.keyOf(r, g);
                if (r == 0 || (changed == G && k != s.keys[g]))
                    changed = std::min(changed, g);
                s.keys[g] = std::move(k);
            }
            // Groups close innermost first, ending at the previous row; they then reopen outermost
            // first at this row.
            if (r > 0)
                for (int g = G - 1; g >= changed; --g)
                    groupFooter(g, r - 1);
            for (int g = changed; g < G; ++g)
                groupHeader(g, r);
            detail(r);
            s.row = r + 1;
        }
        if (m_stop)
            return true;
        if (C.src.hasRow(s.row))
            return false;
        // Runs once. It closes every open group and places the summary with the report sums. With
        // no rows at all, lastRow is -1 and no footer is placed, but finishPage still produces
        // page 0.
        if (!m_ended) {
            m_ended = true;
            const int lastRow = s.row - 1;
            if (lastRow >= 0)
                for (int g = G - 1; g >= 0; --g)
                    groupFooter(g, lastRow);
            if (L.summary.enabled) {
                flushColumns();
                place(L.summary, &s.reportTotals, lastRow);
            }
            finishPage();
        }
        return true;
    }

    const LayoutState &state() const { return s; }
    bool ended() const { return m_ended; }
    bool cancelled() const { return m_cancelled; }

private:
    // Pages outside first..last, and all pages after a stop, are only measured.
    bool keeping() const { return !m_stop && s.page >= m_first && s.page <= m_last; }

    void groupHeader(int g, int row)
    {
        // When the header shows sums, the rows ahead are scanned up to the first one whose keys of
        // this or any outer level differ. The group's sums are complete before the header is
        // placed, and the footer prints the same totals.
        if (C.headerTotals[g]) {
            // The group's rows, for sums shown in its header and footer.
            int end = row + 1;
            for (; C.src.hasRow(end); ++end) {
                bool same = true;
                for (int k = 0; k <= g && same; ++k)
                    same = C.keyOf(end, k) == s.keys[k];
                if (!same)
                    break;
            }
            s.groupTotals[g] = C.whole(row, end);
        } else if (C.footerTotals[g]) {
            // A footer-only group starts empty; addRow adds each row as it is laid out.
            s.groupTotals[g] = C.emptyTotals(); // summed row by row below
        }
        flushColumns();
        // A group that starts on a new page skips the break for the first row and on a page still
        // empty, which would otherwise leave a blank page.
        if (L.groups[g].newPage && row > 0 && !s.pageEmpty)
            newPage();
        const ReportBand &b = L.groups[g].header;
        if (b.enabled) {
            // Keep a header with the first row of its group.
            const double need = b.height + (L.detail.enabled ? L.detail.height : 0);
            if (s.y + need > C.limit + 1e-6 && !s.pageEmpty)
                newPage();
            place(b, &s.groupTotals[g], row);
        }
    }

    void groupFooter(int g, int lastRow)
    {
        const ReportBand &b = L.groups[g].footer;
        if (!b.enabled)
            return;
        flushColumns();
        place(b, &s.groupTotals[g], lastRow);
    }

    void addRow(int row)
    {
        C.add(s.pageTotals, row);
        C.add(s.reportTotals, row);
        for (int g = 0; g < L.groups.size(); ++g)
            if (!C.headerTotals[g] && C.footerTotals[g])
                C.add(s.groupTotals[g], row);
    }

    void detail(int row)
    {
        // A disabled detail band still feeds the totals.
        if (!L.detail.enabled) {
            addRow(row);
            return;
        }
        const double h = bandHeight(L.detail, row);
        // Only the first column of a line can break the page, so the other columns of that line
        // share its page.
        if (s.column == 0 && s.y + h > C.limit + 1e-6 && !s.pageEmpty)
            newPage();
        // The row is added before the band is emitted, so Sum elements in the detail show a
        // running report total that includes this row.
        addRow(row);
        const double x = L.marginLeft + s.column * (L.columnWidth() + L.columnGap);
        emitBand(L.detail, row, x, &s.reportTotals, h);
        s.rowHeight = std::max(s.rowHeight, h);
        s.pageEmpty = false;
        // A column count of zero or less acts as one column.
        if (++s.column >= std::max(1, L.columns))
            flushColumns();
    }

    void flushColumns()
    {
        if (s.column == 0)
            return;
        // A finished multi-column line advances y by its tallest band; headers and footers call
        // this first so they start below a partial line.
        s.y += s.rowHeight;
        s.column = 0;
        s.rowHeight = 0;
    }

    // Places a whole-width band, on a new page when it does not fit.
    void place(const ReportBand &b, const Totals *totals, int row)
    {
        const double h = bandHeight(b, row);
        // On an empty page the band is placed even if taller than the space, so an oversized band
        // cannot cause endless page breaks.
        if (s.y + h > C.limit + 1e-6 && !s.pageEmpty)
            newPage();
        emitBand(b, row, L.marginLeft, totals, h);
        s.y += h;
        s.pageEmpty = false;
    }

    double bandHeight(const ReportBand &b, int row) const
    {
        // A band never shrinks below its set height. Each growing text element is measured
        // word-wrapped at its width, and the band reaches its top offset plus the text height plus
        // 0.5 mm. At y 2 with text 10 mm tall, the band is at least 12.5 mm.
        double h = b.height;
        for (const ReportElement &e : b.elements) {
            if (!e.autoHeight || !e.isText())
                continue;
            // No totals are passed, so Sum and Count elements measure as empty and never grow a
            // band.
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
        // Nothing is built for pages not kept; callers still advance y, so the measuring stays the
        // same.
        if (!keeping())
            return;
        for (const ReportElement &e : b.elements) {
            PlacedItem item;
            item.element = &e;
            item.rect = e.rect.translated(x, L.marginTop + s.y);
            if (e.autoHeight && e.isText())
                item.rect.setHeight(std::max(e.rect.height(), height - e.rect.y()));
            if (e.kind == ElementKind::Picture) {
                // A picture bound to a field is left out when the field is unknown, there is no
                // row, or the value holds no bytes; an unbound picture is always placed.
                if (!e.field.isEmpty()) {
                    const int f = C.indexOf(e.field);
                    if (f < 0 || row < 0)
                        continue;
                    item.picture = C.src.value(row, f).toByteArray();
                    if (item.picture.isEmpty())
                        continue;
                }
            } else if (e.isText()) {
                item.text = textOf(e, row, totals);
                // Page sums are not final until the page ends, so their item indices are kept for
                // finishPage to rewrite.
                if (isPageScoped(b) && (e.kind == ElementKind::Sum || e.kind == ElementKind::Count))
                    m_pendingPageTotals.append(int(m_page.items.size()));
            }
            m_page.items.append(item);
        }
    }

    bool isPageScoped(const ReportBand &b) const
    {
        // Compares addresses, so only the bands of this very layout count as page-scoped.
        return &b == &L.pageHeader || &b == &L.pageFooter;
    }

    // Every text an element prints goes through the one conversion of output texts: an element of
    // several lines (word wrap or growing) keeps the text's lines as lines, an element of one
    // line shows each line break as a blank (a house number "1⏎2 B" never reads "12 B").
    QString textOf(const ReportElement &e, int row, const Totals *totals) const
    {
        const QString t = rawTextOf(e, row, totals);
        return e.wordWrap || e.autoHeight ? kv::outputLines(t)
                                          : kv::outputText(t, kv::OutputCharset::Unicode);
    }

    QString rawTextOf(const ReportElement &e, int row, const Totals *totals) const
    {
        switch (e.kind) {
        case ElementKind::Text:
            return e.text;
        case ElementKind::Field: {
            const int f = C.indexOf(e.field);
            if (f < 0 || row < 0)
                return {};
            const QString v = formatValue(C.src.value(row, f), C.fields[f].type, e.format);
            // An empty value prints nothing, not even the element's leading text.
            return v.isEmpty() ? v : e.text + v;
        }
        case ElementKind::Sum:
        case ElementKind::Count:
            return totals ? e.text + totalText(e, *totals) : QString();
        case ElementKind::PrintDate:
            return e.text + formatDate(C.printDate);
        case ElementKind::PageNumber:
        case ElementKind::PageCount:
        case ElementKind::PageOfPages:
            // Only the leading text is given here; pageTexts passes these items through
            // resolvedText with the page index and page count.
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
        const int f = C.indexOf(e.field);
        if (f < 0)
            return {};
        const FieldType type = C.fields[f].type;
        if (type == FieldType::Money)
            return formatValue(QVariant(t.whole[f]), type, e.format);
        // An integer sum in Auto format is shown as Integer, through the Spanish locale, rather
        // than as plain digits.
        if (type == FieldType::Integer)
            return formatValue(QVariant(t.whole[f]), type,
                               e.format == DisplayFormat::Auto ? DisplayFormat::Integer : e.format);
        return formatValue(QVariant(t.real[f]), FieldType::Number, e.format);
    }

    void startPage(bool withHeader = true)
    {
        m_page.items.clear();
        m_pendingPageTotals.clear();
        s.y = 0;
        s.pageEmpty = true;
        s.pageTotals = C.emptyTotals();
        // Page totals restart on every page, and the page header does not mark the page as filled.
        if (withHeader)
            pageHeader();
    }

    void pageHeader()
    {
        if (L.pageHeader.enabled) {
            const double h = bandHeight(L.pageHeader, -1);
            emitBand(L.pageHeader, -1, L.marginLeft, &s.pageTotals, h);
            s.y += h;
        }
    }

    void finishPage()
    {
        flushColumns();
        if (L.pageFooter.enabled) {
            // The footer always sits at the bottom of the printable area at its set height,
            // whatever y had reached.
            s.y = L.printableHeight() - L.pageFooter.height;
            emitBand(L.pageFooter, -1, L.marginLeft, &s.pageTotals, L.pageFooter.height);
        }
        if (!keeping())
            return;
        // Now that the page's rows are all added, the page header and footer sums get their final
        // text.
        for (int i : std::as_const(m_pendingPageTotals)) {
            PlacedItem &item = m_page.items[i];
            item.text = item.element->text + totalText(*item.element, s.pageTotals);
        }
        if (m_sink && !(*m_sink)(s.page, m_page)) {
            m_cancelled = true;
            m_stop = true;
        }
        // Stops the pass right after the last wanted page, so later rows are never read.
        if (s.page >= m_last)
            m_stop = true;
    }

    void newPage()
    {
        finishPage();
        ++s.page;
        startPage();
    }

    const Context &C;
    const ReportLayout &L;
    const int m_first, m_last;
    const PageSink *m_sink;
    QVector<LayoutState> *m_checkpoints;
    LayoutState s;
    ReportPage m_page;
    QVector<int> m_pendingPageTotals;
    bool m_stop = false;
    bool m_cancelled = false;
    bool m_ended = false;
};

} // namespace

QString formatValue(const QVariant &v, FieldType type, DisplayFormat format)
{
    // Null or invalid values print as empty text.
    if (v.isNull() || !v.isValid())
        return {};
    switch (format) {
    case DisplayFormat::Money:
    case DisplayFormat::MoneyNoSymbol:
        // Money formats do not apply to dates, date-times or booleans; these fall through to their
        // type's Auto text.
        if (type == FieldType::Date || type == FieldType::DateTime || type == FieldType::Boolean)
            break;
        return toMoney(v, type).toSpanish(format == DisplayFormat::Money);
    case DisplayFormat::Integer:
        if (type == FieldType::Money)
            return spanish().toString(toMoney(v, type).raw() / Money::kScale);
        // Any other type is rounded to the nearest whole number.
        return spanish().toString(std::llround(v.toDouble()));
    case DisplayFormat::Date:
        // A value that does not hold a date is tried as a date-time and its date is shown.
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
        // A date-time at exactly midnight shows only its date.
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
    // Text and memo fields, and any format not handled above, print the value's own text.
    return v.toString();
}

// A finished count that adoptCount can hand to another PagedReport. Its states hold row indices
// and positions, so they only fit the same layout over the same rows.
struct PagedReport::Count {
    QVector<LayoutState> checkpoints;
    int pageCount = -1;
    int countedRows = 0;
    std::optional<Totals> titleSums;
};

struct PagedReport::Private {
    // layout is declared before context, so the copy exists before Context keeps a reference into
    // it; the shared copy also outlives the report in the documents.
    Private(const ReportLayout &l, const ReportSource &source, const QDate &date)
        : layout(std::make_shared<const ReportLayout>(l)), context(*layout, source, date)
    {
    }
    std::shared_ptr<const ReportLayout> layout;
    Context context;
    QVector<LayoutState> checkpoints; // the state at the first row boundary of each page
    std::unique_ptr<Layouter> counter;
    int pageCount = -1;
    int countedRows = 0; // every row, once counted
};

PagedReport::PagedReport(const ReportLayout &layout, const ReportSource &source,
                         const QDate &printDate)
    : d(std::make_unique<Private>(layout, source, printDate))
{
}

PagedReport::~PagedReport() = default;

const ReportLayout &PagedReport::layout() const
{
    return *d->layout;
}

std::shared_ptr<const ReportLayout> PagedReport::sharedLayout() const
{
    return d->layout;
}

QDate PagedReport::printDate() const
{
    return d->context.printDate;
}

int PagedReport::rowCount() const
{
    return d->context.src.expectedRows();
}

bool PagedReport::count(int rows)
{
    // Once counted, nothing more is done.
    if (d->pageCount >= 0)
        return true;
    if (!d->counter) {
        // The counter persists between calls, so each call goes on where the last one stopped and
        // adds to the same checkpoints.
        d->counter =
            std::make_unique<Layouter>(d->context, INT_MAX, INT_MAX, nullptr, &d->checkpoints);
        d->counter->begin();
    }
    // At least one row per call; false while rows remain. When done, the page count is the last
    // page's index plus one.
    if (!d->counter->step(std::max(1, rows)))
        return false;
    d->pageCount = d->counter->state().page + 1;
    d->countedRows = d->counter->state().row;
    d->counter.reset();
    return true;
}

bool PagedReport::countAll(const Progress &progress)
{
    // Counts 2000 rows at a time. Between chunks, progress gets counted and expected rows, and
    // returning false stops with false; the unfinished counter stays, so a later count goes on
    // from there.
    while (!count(2000))
        if (progress && !progress(countedRows(), rowCount()))
            return false;
    return true;
}

std::shared_ptr<const PagedReport::Count> PagedReport::countResult() const
{
    if (d->pageCount < 0)
        return nullptr;
    auto out = std::make_shared<Count>();
    out->checkpoints = d->checkpoints;
    out->pageCount = d->pageCount;
    out->countedRows = d->countedRows;
    out->titleSums = d->context.titleSums;
    return out;
}

void PagedReport::adoptCount(std::shared_ptr<const Count> count)
{
    if (!count)
        return;
    // A running count is dropped; cached title sums are taken only when the count holds them.
    d->counter.reset();
    d->checkpoints = count->checkpoints;
    d->pageCount = count->pageCount;
    d->countedRows = count->countedRows;
    if (count->titleSums)
        d->context.titleSums = count->titleSums;
}

bool PagedReport::isCounted() const
{
    return d->pageCount >= 0;
}

int PagedReport::countedRows() const
{
    if (d->pageCount >= 0)
        return d->countedRows;
    return d->counter ? d->counter->state().row : 0;
}

int PagedReport::knownPages() const
{
    if (d->pageCount >= 0)
        return d->pageCount;
    // While counting, the pages reached so far, never less than one.
    return d->counter ? d->counter->state().page + 1 : 1;
}

int PagedReport::pageCount() const
{
    // -1 until counting has finished.
    return d->pageCount;
}

bool PagedReport::forEachPage(int first, int last,
                              const std::function<bool(int, const ReportPage &)> &sink) const
{
    // A negative last means through the end of the report; an empty range calls the sink for no
    // page.
    first = std::max(0, first);
    if (last < 0)
        last = INT_MAX;
    if (last < first)
        return true;
    Layouter pass(d->context, first, last, &sink, nullptr);
    // Go on from the last noted state on a page before the first wanted.
    const auto &cps = d->checkpoints;
    // Finds the last checkpoint on a page before first. With checkpoints on pages 0 to 3 and first
    // 3, the pass resumes from page 2's state. Without counting, there are none and the pass
    // starts from the beginning.
    const auto after =
        std::upper_bound(cps.begin(), cps.end(), first - 1,
                         [](int page, const LayoutState &s) { return page < s.page; });
    if (first > 0 && after != cps.begin())
        pass.resume(*(after - 1));
    else
        pass.begin();
    pass.step(-1);
    // False only when the sink cancelled.
    return !pass.cancelled();
}

ReportPage PagedReport::page(int index) const
{
    ReportPage out;
    if (index < 0)
        return out;
    // An index past the last page never reaches the sink, so the page returned is empty.
    forEachPage(index, index, [&out](int, const ReportPage &p) {
        out = p;
        return true;
    });
    return out;
}

QStringList PagedReport::pageTexts(int index) const
{
    QStringList out;
    // Texts in item order; lines, rectangles and pictures are skipped.
    for (const PlacedItem &item : page(index).items)
        if (item.element->isText())
            out.append(resolvedText(item, index, pageCount()));
    return out;
}

ReportDocument layoutReport(const ReportLayout &layout, const ReportSource &source,
                            const QDate &printDate)
{
    PagedReport report(layout, source, printDate);
    // Counts every row in one go, without progress, so pageCount is known before the pages are
    // built in a second pass.
    report.countAll();
    ReportDocument doc;
    doc.layout = report.sharedLayout();
    doc.printDate = printDate;
    doc.pages.reserve(report.pageCount());
    report.forEachPage(0, -1, [&doc](int, const ReportPage &p) {
        doc.pages.append(p);
        return true;
    });
    return doc;
}

} // namespace kv::report
