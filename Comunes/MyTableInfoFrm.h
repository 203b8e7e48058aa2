#pragma once
// TMyTableInfo: a summary tile. It shows one query either as a grid or as a chart, under a
// title bar with two buttons ("Ver tabla", "Ver gráfico"); the choice is remembered in the
// settings under the tile's name. The form that holds a tile gives it its query, its grid
// columns and its chart.

#include "Comunes/ChartDefs.h"

#include <QFrame>
#include <memory>

class QChart;
class QChartView;
class QLabel;
class QToolButton;
namespace kv
{
class DataGrid;
}
namespace kv::data
{
class Connection;
class Dataset;
class DatasetModel;
} // namespace kv::data

class TMyTableInfo : public QFrame
{
    Q_OBJECT
public:
    // name: the tile's component name, which names its grid layout and its setting.
    TMyTableInfo(const QString &name, const QString &title, QWidget *parent = nullptr);
    ~TMyTableInfo() override;

    // The tile's data: a read-only query on the connection. Columns: name and width in the
    // grid, in order; money columns are shown in the currency format.
    struct Column {
        QString name;
        int width = 90;
    };
    void SetQuery(kv::data::Connection &conn, const QString &sql, const QList<Column> &columns,
                  const QStringList &moneyColumns = {});
    // The same over a table's rows that meet a condition, in an order: the tile then reads
    // only the rows in sight (a large table's thousands of matching rows stay in the file).
    void SetTable(kv::data::Connection &conn, const QString &table, const QString &condition,
                  const QString &orderBy, const QList<Column> &columns,
                  const QStringList &moneyColumns = {});
    // The chart: labels from labelColumn, a series per value column, drawn as layout says.
    // Without value columns the chart stays empty.
    void SetChart(const QString &labelColumn, const QStringList &valueColumns,
                  const kv::charts::ChartLayout &layout);

    // Reads the remembered choice and opens the query (the form's loading).
    void Loaded();
    void btnGridClick();
    void btnChartClick();
    // Reads the query again and redraws the chart (a hidden chart when it is next shown); a
    // closed query is left alone.
    void RefreshTile();
    // Closes the query (the file is closing).
    void CloseTile();

    bool GridShown() const;
    kv::data::Dataset *Query() const { return FQuery.get(); }
    QChart *Chart() const;
    // True while the chart does not show the query's rows (it is drawn when shown).
    bool ChartPending() const { return FChartPending; }
    kv::DataGrid *Grid() const { return DBGrid; }

    QLabel *tbnTitle = nullptr;
    QToolButton *btnGrid = nullptr, *btnChart = nullptr;
    // Under the chart when the query has more rows than it shows: how many it shows of how many.
    QLabel *lblChartNote = nullptr;

    // A tile's chart shows the first rows of its query, as many as can be told apart on a tile:
    // the rest would thin every bar (or slice) out of sight.
    static constexpr int kChartRows = 10;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DrawChart();
    // Draws the chart now when it is shown, else when it is next shown.
    void ChartChanged();
    void ShowGrid(bool grid);
    void prepareQuery(const QList<Column> &columns, const QStringList &moneyColumns);

    kv::DataGrid *DBGrid = nullptr;
    QChartView *DBChart = nullptr;
    std::unique_ptr<kv::data::Dataset> FQuery;
    kv::data::DatasetModel *FModel = nullptr;
    QList<Column> FColumns;
    QStringList FMoney;
    QString FLabelColumn;
    QStringList FValueColumns;
    kv::charts::ChartLayout FLayout;
    bool FChartPending = true;
    QString FChartNote;
};
