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
// file, so it must be one read-only SELECT: ReadChartData refuses anything else, and runs it
// under ReadOnlyGuard, which lets the file do nothing but read while the query runs.

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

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

// The longest title a definition keeps, in UTF-16 units; a longer one is cut on whole characters.
constexpr int kTitleLength = 40;
// A title cut to kTitleLength units without splitting a character.
QString CutTitle(const QString &title);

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
// A chart shows at most this many categories: the rows beyond kMaxCategories - 1 are added up
// in one last category, kOthersLabel.
constexpr int kMaxCategories = 300;
inline const QString kOthersLabel = QStringLiteral("Otros");

struct ChartData {
    QStringList columns;
    QStringList labels; // one per row, repeated texts included: every row is its own category
    std::vector<ChartSeriesData> series;
    // The rows added up in the last category, kOthersLabel (0 when every row has its own).
    qint64 groupedRows = 0;
    // True when the second column holds money: the value axis then reads "1.235 €".
    bool moneyAxis() const { return !series.empty() && series.front().money; }
    // Adds a row (one value per series); past kMaxCategories rows they are added up.
    void addRow(const QString &label, const std::vector<double> &values);
    // The same data with at most kMaxCategories categories.
    ChartData grouped() const;
    // "El gráfico tiene %1 filas: ..." when rows were added up, else empty.
    QString groupedMessage() const;
};

// Asked now and then while a chart's query runs; false stops the query.
using ReadProgress = std::function<bool()>;

// While it lives, the connection runs nothing but reads: every statement prepared meanwhile, on
// any schema (main or temp), is refused unless it only reads tables and calls the functions a
// chart needs (no writing, attaching, exporting, pragma, transaction or change of schema). With
// a progress callback, the running statement stops when the callback answers false. Destroying
// the guard puts the connection back as it was.
class ReadOnlyGuard
{
public:
    explicit ReadOnlyGuard(kv::data::Connection &conn, ReadProgress progress = {});
    ~ReadOnlyGuard();
    ReadOnlyGuard(const ReadOnlyGuard &) = delete;
    ReadOnlyGuard &operator=(const ReadOnlyGuard &) = delete;

    // True once the progress callback stopped the statement.
    bool Cancelled() const { return m_cancelled; }
    // What the guard refused last ("ATTACH", "función sqlcipher_export"...), empty when nothing.
    const QString &Refused() const { return m_refused; }

private:
    static int authorize(void *self, int action, const char *a, const char *b, const char *db,
                         const char *trigger);
    static int progress(void *self);
    sqlite3 *m_db = nullptr;
    ReadProgress m_progress;
    QElapsedTimer m_clock;
    qint64 m_lastAsked = 0;
    bool m_cancelled = false;
    QString m_refused;
};

// Checks that sql is one read-only SELECT; an empty text when it is, else why not (Spanish),
// with the database engine's own text in *detail when it gave one.
QString CheckReadOnlySelect(kv::data::Connection &conn, const QString &sql,
                            QString *detail = nullptr);
// A chart query's failure told in Spanish from the database engine's text ("no such table: X").
QString QueryErrorText(const QString &engineText);

// The message of a chart reading stopped by its progress callback.
extern const QString kReadCancelled;

// Runs a definition's query (after CheckReadOnlySelect, under ReadOnlyGuard) and collects its
// data, at most kMaxCategories categories. moneyColumns names columns known to hold money; a
// column is also money when its declared type is CURRENCY or when it is named after a money
// column of a table the query reads ("SUM(Importe) AS Importe"). progress is asked now and then
// while the query runs; when it answers false the reading stops with kReadCancelled. Throws
// kv::data::DataError when the query fails, is refused or is stopped, or when its values cannot
// be drawn (UndrawableValues).
ChartData ReadChartData(kv::data::Connection &conn, const QString &sql,
                        const QStringList &moneyColumns = {}, const ReadProgress &progress = {});

// The largest magnitude a chart draws. A value beyond it, or an infinite one, leaves no room for
// an axis that says what it shows: the chart is refused with a message.
constexpr double kMaxChartValue = 1e15;
// Empty when every value of data can be drawn, else why not (Spanish).
QString UndrawableValues(const ChartData &data);

// The longest label, series name or title a chart shows, in characters; a longer one is cut on
// whole characters and ends in "…" (the data keeps it whole).
constexpr int kLabelLength = 80;
QString CutLabel(const QString &label);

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
