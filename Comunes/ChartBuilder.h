#pragma once
// Draws chart data on a Qt chart in the look a layout describes: bars (vertical or horizontal),
// lines, areas or pies, one series per value column, labels from the first column. A money
// value axis reads "1.235 €".

#include "Comunes/ChartDefs.h"

#include <QColor>

class QChart;

namespace kv::charts
{

// The colour of the n-th series when the layout does not give one.
QColor DefaultSeriesColour(int n);

// Removes whatever the chart showed and draws data as layout says: every row is a category of its
// own, repeated texts included, and past kMaxCategories rows the rest are added up in one last
// category. A small chart (a summary tile) asks for fewer value ticks, so that their labels keep
// their room.
void BuildChart(QChart *chart, const ChartData &data, const ChartLayout &layout,
                int valueTicks = 5);

// The labels of the value axis as drawn (for tests and printing checks).
QStringList ValueAxisLabels(const QChart *chart);
// The categories of a bar, line or area chart as shown, one per row.
QStringList CategoryLabels(const QChart *chart);
// The labels made unique by invisible padding, in one pass: a repeated text stays a category of
// its own on an axis that keeps one category per text.
QStringList UniqueLabels(const QStringList &labels);

} // namespace kv::charts
