#include "platform/report/ListLayout.h"

#include "platform/report/ReportEngine.h"
#include "platform/report/ReportSource.h"
#include "platform/report/ReportTexts.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>

namespace kv::report
{

namespace
{

constexpr double kFontSize = 8;
constexpr double kRowHeight = kFontSize * 0.5 + 1.2;
constexpr double kGap = 2;          // between neighbouring columns
constexpr double kMaxWidth = 70;    // longer texts are shortened with "…"
constexpr double kSqueezeFrom = 30; // narrower columns keep the width they ask for
constexpr double kSqueeze = 0.85;   // how far a wider column may be narrowed
constexpr double kMaxGrow = 1.5;    // how far a column may be widened to fill the line
constexpr double kTitleHeight = 10;
constexpr int kMeasuredRows = 1000; // the rows whose values size the columns

// Text is measured as the engine lays it out, on a 1200 dpi device.
double textWidth(const QString &text, bool bold)
{
    static const QImage device = [] {
        QImage i(1, 1, QImage::Format_Mono);
        i.setDotsPerMeterX(47244);
        i.setDotsPerMeterY(47244);
        return i;
    }();
    ReportElement e;
    e.fontSize = kFontSize;
    e.bold = bold;
    const QFontMetricsF fm(e.font(), &device);
    return fm.horizontalAdvance(text) * 25.4 / 1200;
}

// Width of a column by the field's type and size.
double widthByType(const SourceField &f)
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

// The width the widest value of each column needs, in millimetres, among the first rows of the
// source, as the values print (a money column also fits the sum of those rows, in bold).
QVector<double> valueWidths(const ReportSource &source, const QVector<int> &fields)
{
    const QVector<SourceField> all = source.fields();
    QVector<double> widths(fields.size(), 0);
    QVector<qint64> sums(fields.size(), 0);
    for (int row = 0; row < kMeasuredRows && source.hasRow(row); ++row) {
        for (int i = 0; i < fields.size(); ++i) {
            const SourceField &f = all.at(fields[i]);
            if (f.type == FieldType::Picture || f.type == FieldType::Memo)
                continue;
            const QVariant v = source.value(row, fields[i]);
            if (f.type == FieldType::Money)
                sums[i] += v.toLongLong();
            const QString text = formatValue(v, f.type, DisplayFormat::Auto);
            if (!text.isEmpty())
                widths[i] = std::max(widths[i], textWidth(text, false));
        }
    }
    for (int i = 0; i < fields.size(); ++i)
        if (all.at(fields[i]).type == FieldType::Money && sums[i] != 0)
            widths[i] = std::max(
                widths[i],
                textWidth(formatValue(QVariant(sums[i]), FieldType::Money, DisplayFormat::Auto),
                          true));
    return widths;
}

bool alignedRight(FieldType t)
{
    return t == FieldType::Money || t == FieldType::Number || t == FieldType::Integer;
}

struct Column {
    SourceField field;
    QString title;
    QString band;
    double wanted = 0;   // the width asked for
    double readable = 0; // the least width it keeps
    double width = 0;    // the width given
    double x = 0;
    int line = 0;
};

// Puts the columns on lines no wider than width, each line's columns keeping at least their
// readable width, and returns the number of lines. With keepBands the columns of a band stay
// on one line when they fit one.
int breakLines(QVector<Column> &cols, double width, bool keepBands)
{
    int line = 0;
    double used = 0;
    for (int i = 0; i < cols.size(); ++i) {
        Column &c = cols[i];
        double need = c.readable;
        const bool startsBand = !c.band.isEmpty() && (i == 0 || cols[i - 1].band != c.band);
        if (keepBands && startsBand) {
            double run = 0;
            for (int j = i; j < cols.size() && cols[j].band == c.band; ++j)
                run += cols[j].readable;
            if (run <= width + 1e-6)
                need = run;
        }
        if (used > 0 && used + need > width + 1e-6) {
            ++line;
            used = 0;
        }
        c.line = line;
        used += c.readable;
    }
    return cols.isEmpty() ? 1 : line + 1;
}

// Shares the width among the columns of one line in proportion to the widths they ask for,
// never below their readable widths.
void fitLine(QVector<Column *> &line, double width)
{
    double wanted = 0;
    for (const Column *c : line)
        wanted += c->wanted;
    if (wanted <= width) {
        const double grow = std::min(kMaxGrow, width / std::max(1.0, wanted));
        for (Column *c : line)
            c->width = c->wanted * grow;
    } else {
        QVector<bool> fixed(line.size(), false);
        for (bool again = true; again;) {
            again = false;
            double fixedWidth = 0, freeWanted = 0;
            for (int i = 0; i < line.size(); ++i) {
                if (fixed[i])
                    fixedWidth += line[i]->readable;
                else
                    freeWanted += line[i]->wanted;
            }
            const double scale = freeWanted > 0 ? (width - fixedWidth) / freeWanted : 1;
            for (int i = 0; i < line.size(); ++i) {
                if (fixed[i])
                    continue;
                line[i]->width = line[i]->wanted * scale;
                if (line[i]->width < line[i]->readable) {
                    line[i]->width = line[i]->readable;
                    fixed[i] = true;
                    again = true;
                }
            }
        }
    }
    double x = 0;
    for (Column *c : line) {
        c->x = x;
        x += c->width;
    }
}

ReportElement textElement(ElementKind kind, const QRectF &rect, Qt::Alignment a)
{
    ReportElement e;
    e.kind = kind;
    e.rect = rect;
    e.alignment = a | Qt::AlignVCenter;
    e.fontSize = kFontSize;
    return e;
}

ReportElement lineElement(double x, double y, double width, double pen = 0.25)
{
    ReportElement e;
    e.kind = ElementKind::Line;
    e.rect = QRectF(x, y, width, 0);
    e.penWidth = pen;
    return e;
}

} // namespace

QVector<ListColumn> defaultListColumns(const ReportSource &source)
{
    QVector<ListColumn> out;
    for (const SourceField &f : source.visibleFields())
        out.append({f.name, QString(), widthByType(f), QString()});
    return out;
}

ReportLayout makeListLayout(const ReportSource &source, const QVector<ListColumn> &columns,
                            const QString &title)
{
    QVector<int> fieldIndexes;
    for (const ListColumn &lc : columns)
        if (const int index = source.visibleFieldIndex(lc.field); index >= 0)
            fieldIndexes.append(index);
    const QVector<double> valueWidth = valueWidths(source, fieldIndexes);
    QVector<Column> cols;
    for (const ListColumn &lc : columns) {
        const int index = source.visibleFieldIndex(lc.field);
        if (index < 0)
            continue;
        const double widest = valueWidth.at(cols.size());
        Column c;
        c.field = source.fields().at(index);
        c.title = !lc.title.isEmpty()          ? lc.title
                  : !c.field.caption.isEmpty() ? c.field.caption
                                               : c.field.name;
        c.band = lc.band;
        c.wanted = std::min(kMaxWidth, lc.width > 0 ? lc.width : widthByType(c.field));
        // Never narrower than the heading, so that every heading can be read whole.
        const double heading = std::min(kMaxWidth, textWidth(c.title, true) + kGap + 0.5);
        // Nor narrower than its widest value, up to a limit past which a value is shortened:
        // a row that does not fit goes on another line rather than cutting a tax number, a
        // date or an amount.
        const double value = std::min(kMaxWidth, widest > 0 ? widest + kGap + 0.5 : 0.0);
        c.readable =
            std::max({heading, value, std::min(c.wanted, kSqueezeFrom), c.wanted * kSqueeze});
        c.wanted = std::max(c.wanted, c.readable);
        cols.append(c);
    }

    // A band's caption is never wider than its columns together.
    for (int i = 0; i < cols.size();) {
        int end = i + 1;
        double run = cols[i].readable;
        for (; end < cols.size() && !cols[i].band.isEmpty() && cols[end].band == cols[i].band;
             ++end)
            run += cols[end].readable;
        const double caption =
            cols[i].band.isEmpty() ? 0 : std::min(kMaxWidth, textWidth(cols[i].band, true) + kGap);
        if (caption > run) {
            Column &last = cols[end - 1];
            last.readable += caption - run;
            last.wanted = std::max(last.wanted, last.readable);
        }
        i = end;
    }

    ReportLayout l = ReportLayout::emptyDefault();
    double readable = 0;
    for (const Column &c : cols)
        readable += c.readable;
    if (readable > l.printableWidth() + 1e-6)
        std::swap(l.pageWidth, l.pageHeight); // landscape
    const double width = l.printableWidth();
    // Bands are kept whole on their lines unless that takes more lines.
    QVector<Column> keptBands = cols;
    const int lines = breakLines(cols, width, false);
    if (breakLines(keptBands, width, true) == lines)
        cols = keptBands;
    for (int i = 0; i < lines; ++i) {
        QVector<Column *> line;
        for (Column &c : cols)
            if (c.line == i)
                line.append(&c);
        fitLine(line, width);
    }
    // The headings of a line: the band captions when the line has bands, then the titles.
    QVector<double> captionTop(lines + 1, 0);
    {
        QVector<bool> banded(lines, false);
        for (const Column &c : std::as_const(cols))
            banded[c.line] = banded[c.line] || !c.band.isEmpty();
        for (int i = 0; i < lines; ++i)
            captionTop[i + 1] = captionTop[i] + kRowHeight * (banded[i] ? 2 : 1);
    }
    const double headingsHeight = captionTop[lines];

    if (!title.isEmpty()) {
        l.title.enabled = true;
        l.title.height = kTitleHeight;
        ReportElement t = textElement(ElementKind::Text, QRectF(0, 0, width, 7), Qt::AlignLeft);
        t.text = title;
        t.fontSize = 12;
        t.bold = true;
        l.title.elements.append(t);
    }
    l.pageHeader.height = headingsHeight + 2;
    l.detail.height = lines * kRowHeight + (lines > 1 ? 1 : 0);
    l.pageFooter.height = 8;
    l.summary.enabled = true;
    l.summary.height = lines * kRowHeight + 3;

    bool anyMoney = false;
    for (int i = 0; i < cols.size(); ++i) {
        const Column &c = cols[i];
        const Qt::Alignment a = alignedRight(c.field.type) ? Qt::AlignRight : Qt::AlignLeft;
        const double cellWidth = std::max(1.0, c.width - kGap);
        ReportElement heading =
            textElement(ElementKind::Text,
                        QRectF(c.x, captionTop[c.line + 1] - kRowHeight, cellWidth, kRowHeight), a);
        heading.text = c.title;
        heading.bold = true;
        l.pageHeader.elements.append(heading);

        const QRectF cell(c.x, c.line * kRowHeight, cellWidth, kRowHeight);
        ReportElement value = textElement(ElementKind::Field, cell, a);
        value.field = c.field.name;
        if (c.field.type == FieldType::Picture)
            value.kind = ElementKind::Picture;
        l.detail.elements.append(value);
        if (c.field.type == FieldType::Money) {
            ReportElement sum = textElement(ElementKind::Sum, cell.translated(0, 2), a);
            sum.field = c.field.name;
            sum.bold = true;
            l.summary.elements.append(sum);
            anyMoney = true;
        }
    }
    // A band caption spans the neighbouring columns of its band on one line; a caption wider
    // than its columns takes the free room beside them.
    struct Run {
        int line;
        double x0, x1;
        QString caption;
    };
    QVector<Run> runs;
    for (int i = 0; i < cols.size(); ++i) {
        const Column &c = cols[i];
        if (c.band.isEmpty())
            continue;
        if (i > 0 && cols[i - 1].band == c.band && cols[i - 1].line == c.line)
            runs.last().x1 = c.x + c.width - kGap;
        else
            runs.append({c.line, c.x, c.x + c.width - kGap, c.band});
    }
    for (int k = 0; k < runs.size(); ++k) {
        const Run &r = runs[k];
        const double top = captionTop[r.line];
        l.pageHeader.elements.append(lineElement(r.x0, top + kRowHeight - 0.3, r.x1 - r.x0, 0.1));
        const double need = textWidth(r.caption, true) + 0.5;
        double x0 = r.x0, x1 = r.x1;
        if (x1 - x0 < need) {
            const bool nextOnLine = k + 1 < runs.size() && runs[k + 1].line == r.line;
            const bool previousOnLine = k > 0 && runs[k - 1].line == r.line;
            x1 = std::min(nextOnLine ? runs[k + 1].x0 - kGap : width, x0 + need);
            x0 = std::max(previousOnLine ? runs[k - 1].x1 + kGap : 0.0, x1 - need);
        }
        ReportElement caption =
            textElement(ElementKind::Text, QRectF(x0, top, x1 - x0, kRowHeight), Qt::AlignHCenter);
        caption.text = r.caption;
        caption.bold = true;
        l.pageHeader.elements.append(caption);
    }
    l.pageHeader.elements.append(lineElement(0, headingsHeight + 0.5, width));
    if (lines > 1) // rows of several lines are told apart by a thin rule
        l.detail.elements.append(lineElement(0, lines * kRowHeight + 0.5, width, 0.1));

    l.summary.elements.append(lineElement(0, 1, width));
    if (!anyMoney || cols.isEmpty() || cols.first().field.type != FieldType::Money) {
        // The row count goes in the first column unless a sum is already there.
        const double firstWidth = cols.isEmpty() ? 60 : cols.first().width - kGap;
        ReportElement count =
            textElement(ElementKind::Count, QRectF(0, 2, std::max(25.0, firstWidth), kRowHeight),
                        Qt::AlignLeft);
        count.bold = true;
        count.text = ReportTexts::text(ReportTextId::RecordCount);
        l.summary.elements.prepend(count);
    }

    ReportElement date = textElement(ElementKind::PrintDate, QRectF(0, 2, 40, 5), Qt::AlignLeft);
    l.pageFooter.elements.append(date);
    ReportElement page =
        textElement(ElementKind::PageOfPages, QRectF(width - 50, 2, 50, 5), Qt::AlignRight);
    l.pageFooter.elements.append(page);
    l.numberElements();
    return l;
}

ReportLayout makeDefaultLayout(const ReportSource &source)
{
    return makeListLayout(source, defaultListColumns(source));
}

} // namespace kv::report
