#include "Comunes/ChartBuilder.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace kv::charts
{

namespace
{

const QColor kPalette[] = {QColor(0x4f, 0x81, 0xbd), QColor(0xc0, 0x50, 0x4d),
                           QColor(0x9b, 0xbb, 0x59), QColor(0x80, 0x64, 0xa2),
                           QColor(0x4b, 0xac, 0xc6), QColor(0xf7, 0x96, 0x46)};

const QChar kPadding(0x200B);

QColor colourOf(const ChartLayout &layout, int n)
{
    return n < layout.colours.size() ? layout.colours[n] : DefaultSeriesColour(n);
}

// The value axis: round ticks labelled by our own formatter, so money reads "1.235 €" whatever
// the machine's locale.
QAbstractAxis *valueAxis(const ChartData &data, int wanted)
{
    double lo = 0, hi = 0;
    bool whole = true; // counts: no tick between two whole numbers
    for (const ChartSeriesData &s : data.series)
        for (double v : s.values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            whole = whole && v == std::floor(v);
        }
    std::vector<double> ticks = NiceTicks(lo, hi, wanted, whole ? 1.0 : 0.0);
    if (ticks.size() < 2)
        ticks = {0.0, 1.0}; // values no axis can cover are not drawn (see BuildChart)
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(ticks.front());
    axis->setRange(ticks.front(), ticks.back());
    const bool money = data.moneyAxis();
    QStringList labels;
    for (double t : ticks)
        labels << (money ? MoneyAxisLabel(t) : NumberAxisLabel(t));
    labels = UniqueLabels(labels);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        axis->append(labels[qsizetype(i)], ticks[i]);
    return axis;
}

void buildPies(QChart *chart, const ChartData &data, const ChartLayout &layout)
{
    const int n = int(data.series.size());
    for (int i = 0; i < n; ++i) {
        const ChartSeriesData &s = data.series[std::size_t(i)];
        auto *pie = new QPieSeries;
        pie->setName(CutLabel(s.name));
        pie->setPieSize(n > 1 ? 0.9 / n : 0.7);
        pie->setHorizontalPosition((i + 0.5) / n);
        for (std::size_t r = 0; r < s.values.size(); ++r) {
            const QString label = CutLabel(data.labels.value(int(r)));
            QPieSlice *slice = pie->append(label, std::max(0.0, s.values[r]));
            slice->setLabelVisible(layout.labels);
            if (layout.labels)
                slice->setLabel(label + QStringLiteral(": ") +
                                (s.money ? MoneyAxisLabel(s.values[r])
                                         : NumberAxisLabel(s.values[r])));
            slice->setColor(colourOf(layout, int(r)));
        }
        chart->addSeries(pie);
    }
}

} // namespace

QStringList UniqueLabels(const QStringList &labels)
{
    // An axis keeps one category per text: a repeated text gets invisible padding, one more
    // zero-width space for each time it came before, so that every row keeps its own category.
    // One pass, with the padding each text needs next and the texts already given.
    QHash<QString, int> nextPadding;
    QSet<QString> used;
    nextPadding.reserve(labels.size());
    used.reserve(labels.size());
    QStringList out;
    out.reserve(labels.size());
    for (const QString &label : labels) {
        const QString base = label.isNull() ? QStringLiteral("") : label;
        int &padding = nextPadding[base];
        QString unique = base + QString(padding, kPadding);
        while (used.contains(unique)) { // a text that came with padding of its own
            unique += kPadding;
            ++padding;
        }
        ++padding;
        used.insert(unique);
        out << unique;
    }
    return out;
}

QColor DefaultSeriesColour(int n)
{
    return kPalette[std::size_t(n) % std::size(kPalette)];
}

void BuildChart(QChart *chart, const ChartData &data, const ChartLayout &layout, int valueTicks)
{
    if (data.labels.size() > kMaxCategories) {
        BuildChart(chart, data.grouped(), layout, valueTicks);
        return;
    }
    chart->removeAllSeries();
    for (QAbstractAxis *a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    chart->setTitle(CutLabel(layout.title));
    chart->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    chart->setLocalizeNumbers(true);
    chart->legend()->setVisible(layout.legend);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Values no axis can cover (infinite, or too large to label) are not drawn at all; the
    // screen says why when it reads them.
    if (data.series.empty() || !UndrawableValues(data).isEmpty())
        return;
    if (layout.kind == ChartKind::Pie) {
        buildPies(chart, data, layout);
        return;
    }

    // Labels are shown cut to a sensible length: a huge text would take the window's time and
    // memory to lay out, and could not be read on an axis anyway.
    QStringList shown;
    shown.reserve(data.labels.size());
    for (const QString &label : data.labels)
        shown << CutLabel(label);
    auto *categories = new QBarCategoryAxis;
    categories->append(UniqueLabels(shown));
    QAbstractAxis *values = valueAxis(data, valueTicks);
    const bool horizontal = layout.kind == ChartKind::Bar && layout.horizontal;
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);

    if (layout.kind == ChartKind::Bar) {
        QAbstractBarSeries *bars = horizontal ? static_cast<QAbstractBarSeries *>(
                                                    new QHorizontalBarSeries)
                                              : new QBarSeries;
        for (std::size_t i = 0; i < data.series.size(); ++i) {
            const ChartSeriesData &s = data.series[i];
            auto *set = new QBarSet(CutLabel(s.name));
            for (double v : s.values)
                set->append(v);
            set->setColor(colourOf(layout, int(i)));
            bars->append(set);
        }
        bars->setLabelsVisible(layout.labels);
        chart->addSeries(bars);
        bars->attachAxis(categories);
        bars->attachAxis(values);
        return;
    }

    for (std::size_t i = 0; i < data.series.size(); ++i) {
        const ChartSeriesData &s = data.series[i];
        auto *line = new QLineSeries;
        line->setName(CutLabel(s.name));
        for (std::size_t r = 0; r < s.values.size(); ++r)
            line->append(double(r), s.values[r]);
        const QColor colour = colourOf(layout, int(i));
        QAbstractSeries *series = line;
        if (layout.kind == ChartKind::Area) {
            auto *area = new QAreaSeries(line);
            line->setParent(area); // the area does not own its border line
            area->setName(CutLabel(s.name));
            QColor fill = colour;
            fill.setAlpha(160);
            area->setBrush(fill);
            area->setPen(QPen(colour, 2));
            area->setPointLabelsVisible(layout.labels);
            series = area;
        } else {
            line->setPen(QPen(colour, 2));
            line->setPointsVisible(true);
            line->setPointLabelsVisible(layout.labels);
            line->setPointLabelsFormat(QStringLiteral("@yPoint"));
        }
        chart->addSeries(series);
        series->attachAxis(categories);
        series->attachAxis(values);
    }
}

QStringList CategoryLabels(const QChart *chart)
{
    for (QAbstractAxis *a : chart->axes())
        if (auto *c = qobject_cast<QBarCategoryAxis *>(a)) {
            QStringList out = c->categories();
            for (QString &s : out)
                s.remove(kPadding);
            return out;
        }
    return {};
}

QStringList ValueAxisLabels(const QChart *chart)
{
    for (QAbstractAxis *a : chart->axes())
        if (auto *c = qobject_cast<QCategoryAxis *>(a)) {
            QStringList out = c->categoriesLabels();
            for (QString &s : out)
                s.remove(kPadding);
            return out;
        }
    return {};
}

} // namespace kv::charts
