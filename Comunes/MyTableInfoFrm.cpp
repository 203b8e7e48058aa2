/*
 * Shows one query as a grid or as a chart inside a tile with a two-button title bar. SetQuery or
 * SetTable builds the tile's dataset and SetChart stores how to chart it; both must come before
 * Loaded, which opens the dataset, orders and hides its fields, and attaches the grid model once.
 * The chart is drawn lazily: ChartChanged only marks it pending unless the chart view is visible,
 * and the event filter draws it when the view is next shown. RefreshTile re-reads an open query
 * and CloseTile saves the grid layout and closes it.
 */
#include "Comunes/MyTableInfoFrm.h"

#include "Comunes/ChartBuilder.h"
#include "Comunes/Config.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Dataset.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/StandardIcons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <algorithm>

namespace
{
// One layout store shared by every tile; each grid's layout is kept under its tile's object name.
TConfigGridLayoutStore gridLayouts;
} // namespace

TMyTableInfo::TMyTableInfo(const QString &name, const QString &title, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(name);
    resize(298, 209);
    setAutoFillBackground(true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(25);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::ToolTipBase);
    auto *barLay = new QHBoxLayout(bar);
    barLay->setContentsMargins(2, 0, 2, 0);
    btnGrid = new QToolButton(bar);
    btnGrid->setAutoRaise(true);
    btnGrid->setCheckable(true);
    btnGrid->setToolTip(QStringLiteral("Ver tabla"));
    btnGrid->setIcon(kv::standardIcon(kv::ImgStretch));
    tbnTitle = new QLabel(title, bar);
    tbnTitle->setAlignment(Qt::AlignCenter);
    tbnTitle->setForegroundRole(QPalette::ToolTipText);
    QFont bold = tbnTitle->font();
    bold.setBold(true);
    tbnTitle->setFont(bold);
    btnChart = new QToolButton(bar);
    btnChart->setAutoRaise(true);
    btnChart->setCheckable(true);
    btnChart->setToolTip(QStringLiteral("Ver gráfico"));
    btnChart->setIcon(kv::standardIcon(kv::ImgCharts));
    // An exclusive group parented to the tile, so exactly one of the two buttons is checked at a
    // time.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(btnGrid);
    group->addButton(btnChart);
    // Grid checked first to match the chart view, which starts hidden.
    btnGrid->setChecked(true);
    barLay->addWidget(btnGrid);
    barLay->addWidget(tbnTitle, 1);
    barLay->addWidget(btnChart);
    lay->addWidget(bar);

    DBGrid = new kv::DataGrid(this);
    DBGrid->setReadOnly(true);
    DBGrid->setStretch(true);
    DBGrid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->view()->setBackgroundRole(QPalette::ToolTipBase);
    lay->addWidget(DBGrid, 1);

    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    DBChart = new QChartView(chart, this);
    DBChart->setRenderHint(QPainter::Antialiasing);
    DBChart->hide();
    // Lets eventFilter see the chart view's Show event, which draws a pending chart.
    DBChart->installEventFilter(this);
    lay->addWidget(DBChart, 1);
    lblChartNote = new QLabel(this);
    lblChartNote->setAlignment(Qt::AlignCenter);
    lblChartNote->setWordWrap(true);
    lblChartNote->setAutoFillBackground(true);
    lblChartNote->setBackgroundRole(QPalette::Base);
    lblChartNote->hide();
    lay->addWidget(lblChartNote);

    connect(btnGrid, &QToolButton::clicked, this, &TMyTableInfo::btnGridClick);
    connect(btnChart, &QToolButton::clicked, this, &TMyTableInfo::btnChartClick);
}

TMyTableInfo::~TMyTableInfo()
{
    // The model exists only once Loaded has opened the query, so a tile that never loaded saves no
    // layout.
    if (FModel)
        DBGrid->saveLayout();
}

void TMyTableInfo::SetQuery(kv::data::Connection &conn, const QString &sql,
                            const QList<Column> &columns, const QStringList &moneyColumns)
{
    // Each call replaces the tile's dataset with a new one on conn.
    FQuery = std::make_unique<kv::data::Dataset>(conn);
    FQuery->setQuery(sql);
    prepareQuery(columns, moneyColumns);
}

void TMyTableInfo::SetTable(kv::data::Connection &conn, const QString &table,
                            const QString &condition, const QString &orderBy,
                            const QList<Column> &columns, const QStringList &moneyColumns)
{
    FQuery = std::make_unique<kv::data::Dataset>(conn);
    FQuery->setTable(table);
    FQuery->setWhere(condition);
    FQuery->setOrderBy(orderBy);
    prepareQuery(columns, moneyColumns);
}

void TMyTableInfo::prepareQuery(const QList<Column> &columns, const QStringList &moneyColumns)
{
    FColumns = columns;
    FMoney = moneyColumns;
    FQuery->setObjectName(objectName());
    FQuery->setReadOnly(true);
    // Money types are set before the dataset is opened in Loaded.
    for (const QString &m : moneyColumns)
        FQuery->setFieldType(m, kv::data::FieldType::Money);
}

void TMyTableInfo::SetChart(const QString &labelColumn, const QStringList &valueColumns,
                            const kv::charts::ChartLayout &layout)
{
    FLabelColumn = labelColumn;
    FValueColumns = valueColumns;
    FLayout = layout;
}

void TMyTableInfo::Loaded()
{
    // The view choice is applied before the query check, so a tile without a query still shows its
    // remembered grid or chart (grid when nothing is stored).
    ShowGrid(AppObject->cfgMain().ReadLocalBool(objectName(), true));
    if (!FQuery)
        return;
    try {
        FQuery->open();
    } catch (const std::exception &e) {
        AppObject->ShowError(e);
        // On a failed open no model is attached and the chart stays pending.
        return;
    }
    QStringList order;
    for (const Column &c : FColumns)
        order << c.name;
    // Fields follow the order of FColumns; any field not named there is hidden, with names matched
    // regardless of case.
    FQuery->setFieldOrder(order);
    for (int i = 0; i < FQuery->fieldCount(); ++i)
        FQuery->fieldAt(i)->setVisible(order.contains(FQuery->fieldAt(i)->name(),
                                                      Qt::CaseInsensitive));
    // The model is created only on the first successful load; column widths go by position in
    // FColumns, which matches the field order just set.
    if (!FModel) {
        FModel = new kv::data::DatasetModel(FQuery.get(), this);
        DBGrid->setModel(FModel);
        for (int i = 0; i < FColumns.size(); ++i)
            DBGrid->setColumnWidth(i, FColumns[i].width);
        // The given widths are set first, then the saved layout is restored under the tile's name.
        DBGrid->setLayoutStore(&gridLayouts, objectName());
        DBGrid->restoreLayout();
    }
    ChartChanged();
}

void TMyTableInfo::ChartChanged()
{
    // Marked pending first, so a hidden chart is drawn by the event filter when it comes into
    // view.
    FChartPending = true;
    if (DBChart->isVisible())
        DrawChart();
}

bool TMyTableInfo::eventFilter(QObject *watched, QEvent *event)
{
    // A chart left to draw is drawn as it comes into sight.
    if (watched == DBChart && event->type() == QEvent::Show && FChartPending && FQuery &&
        FQuery->isActive())
        DrawChart();
    // The base result is returned, so the Show event is never consumed here.
    return QFrame::eventFilter(watched, event);
}

void TMyTableInfo::DrawChart()
{
    kv::charts::ChartData chartData;
    // With no open query or no value columns the data stays empty and BuildChart still runs,
    // leaving an empty chart.
    if (FQuery && FQuery->isActive() && !FValueColumns.isEmpty()) {
        for (const QString &v : FValueColumns) {
            kv::charts::ChartSeriesData s;
            s.name = v;
            // One series per value column; a column listed among the money columns, in any case,
            // is read as money.
            s.money = FMoney.contains(v, Qt::CaseInsensitive);
            chartData.series.push_back(std::move(s));
        }
        const int rows = FQuery->recordCount();
        // At most kChartRows rows are charted; the grid still shows them all.
        for (int r = 0; r < std::min(rows, kChartRows); ++r) {
            const kv::data::RecordView row = FQuery->record(r);
            chartData.labels << row.text(FLabelColumn);
            for (std::size_t i = 0; i < chartData.series.size(); ++i) {
                kv::charts::ChartSeriesData &s = chartData.series[i];
                s.values.push_back(s.money ? double(row.money(s.name).raw()) / 10000.0
                                           : row.value(s.name).toDouble());
            }
        }
    }
    // The count is taken again outside the branch, so the note reflects the query even when there
    // are no value columns. For example, 25 rows give "las 10 primeras filas de 25"; 10 or fewer
    // rows clear the note.
    const int rows = FQuery && FQuery->isActive() ? FQuery->recordCount() : 0;
    FChartNote = rows > kChartRows
                     ? QStringLiteral("El gráfico muestra las %1 primeras filas de %2; la tabla "
                                      "las muestra todas.")
                           .arg(kChartRows)
                           .arg(kv::formatCount(rows))
                     : QString();
    lblChartNote->setText(FChartNote);
    // isHidden follows the chart view's own show or hide state, so the note is right even while
    // the tile itself is off screen.
    lblChartNote->setVisible(!FChartNote.isEmpty() && !DBChart->isHidden());
    kv::charts::BuildChart(Chart(), chartData, FLayout, 2);
    Chart()->setTitle(QString()); // the tile's bar holds the title
    // Cleared only after a full draw, so a chart that was never drawn stays pending.
    FChartPending = false;
}

QChart *TMyTableInfo::Chart() const
{
    return DBChart->chart();
}

bool TMyTableInfo::GridShown() const
{
    // Uses isHidden rather than isVisible, so the answer holds even while the tile is not on
    // screen.
    return !DBGrid->isHidden();
}

void TMyTableInfo::ShowGrid(bool grid)
{
    DBGrid->setVisible(grid);
    DBChart->setVisible(!grid);
    // The note shows with the chart only when the last draw left text in it.
    lblChartNote->setVisible(!grid && !FChartNote.isEmpty());
    btnGrid->setChecked(grid);
    btnChart->setChecked(!grid);
}

void TMyTableInfo::btnGridClick()
{
    ShowGrid(true);
    // Stored under the tile's object name, the same key Loaded reads.
    AppObject->cfgMain().WriteLocal(objectName(), true);
}

void TMyTableInfo::btnChartClick()
{
    ShowGrid(false);
    AppObject->cfgMain().WriteLocal(objectName(), false);
}

void TMyTableInfo::RefreshTile()
{
    // A closed query is left alone and the chart is not marked pending.
    if (!FQuery || !FQuery->isActive())
        return;
    try {
        FQuery->requery();
    } catch (const std::exception &e) {
        AppObject->ShowError(e);
    }
    ChartChanged();
}

void TMyTableInfo::CloseTile()
{
    // The model stays attached after closing; only the dataset is closed.
    if (FModel)
        DBGrid->saveLayout();
    if (FQuery)
        FQuery->close();
}
