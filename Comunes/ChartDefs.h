#pragma once
// Chart definitions and chart data, without widgets.
//
// A table's chart definitions live in CommonDataPath()/Charts/<table>.xml: rows with a key
// (IdGrafico), a title (Titulo), the query that feeds the chart (SQL: the first column gives the
// labels, every further column one series) and the stored chart layout (Chart, empty when none
// was saved). The file is our own versioned XML, written through a temporary file so a failed
// save leaves the old file as it was.
//
// A definition's SQL comes from a file that any user can write and runs on the association
// file, so it must be one read-only SELECT: ReadChartData refuses anything else.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv::data
{
class Connection;
}

namespace kv::charts
{

enum class ChartKind { Bar, Line, Area, Pie };

// What the chart editor changes, stored in a definition's Chart field.
struct ChartLayout {
    QString title;
    ChartKind kind = ChartKind::Bar;
    QList<QColor> colours; // by series, in order; missing ones take the default palette
    bool legend = true;
    bool labels = false; // values shown beside the points
    bool horizontal = false;

    QByteArray toBytes() const;
    // nullopt when the bytes are not a layout of ours (or of a newer version).
    static std::optional<ChartLayout> fromBytes(const QByteArray &bytes);
    bool operator==(const ChartLayout &) const = default;
};

struct ChartDefinition {
    int IdGrafico = 0;
    QString Titulo;
    QString SQL;
    QByteArray Chart;
};

class ChartDefinitions
{
public:
    // The definitions file of a table in a folder ending in '/'.
    static QString FileFor(const QString &chartsFolder, const QString &table);

    // Reads the file; false with *error in Spanish when it is missing, damaged, foreign or of a
    // newer version (then the rows are empty).
    bool Load(const QString &path, QString *error);
    // Writes every row back; false with *error when the file could not be written whole (the
    // old file stays).
    bool Save(const QString &path, QString *error) const;

    std::vector<ChartDefinition> Rows;
    int IndexOf(int idGrafico) const;
};

// The data of a chart: labels from the first column, a series per further column.
struct ChartSeriesData {
    QString name;
    std::vector<double> values;
    bool money = false;
};
struct ChartData {
    QStringList columns;
    QStringList labels;
    std::vector<ChartSeriesData> series;
    // True when the second column holds money: the value axis then reads "1.235 €".
    bool moneyAxis() const { return !series.empty() && series.front().money; }
};

// Checks that sql is one read-only SELECT; an empty text when it is, else why not (Spanish).
QString CheckReadOnlySelect(kv::data::Connection &conn, const QString &sql);

// Runs a definition's query (after CheckReadOnlySelect) and collects its data. moneyColumns
// names columns known to hold money; a column is also money when its declared type is CURRENCY
// or when it is named after a money column of a table the query reads ("SUM(Importe) AS
// Importe"). Throws kv::data::DataError when the query fails.
ChartData ReadChartData(kv::data::Connection &conn, const QString &sql,
                        const QStringList &moneyColumns = {});

// "1.235 €": whole units rounded half away from zero, with Spanish thousands separators.
QString MoneyAxisLabel(double units);
// "1.235": the same without the currency; a value with a fraction keeps two decimals ("0,5").
QString NumberAxisLabel(double value);
// Round tick values from 0 (or the minimum below it) to cover [minValue, maxValue], at least
// minStep apart (1 for counts, so that no tick falls between two whole numbers).
std::vector<double> NiceTicks(double minValue, double maxValue, int wanted = 5,
                              double minStep = 0);

// Copies the shipped definitions files (resource folder) into chartsFolder where missing.
bool InstallChartDefinitions(const QString &resourceFolder, const QString &chartsFolder,
                             QString *error);

} // namespace kv::charts
