/*
 * Shows one chart definition at a time for the manager's table. Definitions come from a per-table
 * file under the common data path's Charts folder and are listed in a selector (the bottom combo,
 * or a toolbar combo in toolbar mode). Picking one runs its SQL through ReadData and draws the
 * result with BuildChart and the stored layout. The type actions and the editor dialog change
 * FLayout in memory and set Modified; SaveChart writes the layout back to the file, and AskSave
 * offers that before switching definitions or closing. UpdateActions enables the commands only
 * while data is open, and printing and PDF export both draw through PaintOn.
 */
#include "Comunes/MyFrameChartFrm.h"

#include "Comunes/ChartBuilder.h"
#include "Comunes/ChartEditorDlg.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyDatamodule.h"
#include "Comunes/WaitDlg.h"
#include "platform/core/HeldFiles.h"
#include "platform/data/Dataset.h"
#include "platform/report/ReportEngine.h"
#include "platform/widgets/StandardIcons.h"

#include <QActionGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

using kv::charts::ChartKind;

namespace
{
// Category of the chart-type actions in toolbar mode, so they form a toolbar group of their own.
const QString kCatTipo = QStringLiteral("Tipo");
// A chart's query that runs longer than this shows the wait window.
constexpr qint64 kWaitAfterMs = 300;
// Shown when a stored layout has more colours than the query now returns series.
const QString kLayoutLost =
    QStringLiteral("El cambio en los datos no permite recuperar la configuración del gráfico");
} // namespace

TMyFrameChart::TMyFrameChart(TMyFrameMgr *mgr) : TMyFrame(mgr)
{
    actPrint = AddFrameAction(QStringLiteral("&Imprimir"), kCatMain, kv::ImgPrint);
    actConfig = AddFrameAction(QStringLiteral("Confi&gurar"), kCatMain, kv::ImgEdit);
    actSave = AddFrameAction(QStringLiteral("&Guardar"), kCatMain, kv::ImgAccept,
                             QStringLiteral("Guarda los cambios realizados al gráfico"));
    actSave->setEnabled(false);
    // The close command comes after the screen's own main commands.
    removeAction(actClose);
    SetActionCategory(actClose, kCatMain);
    addAction(actClose);
    // Type actions start as checkable navigation actions; the QActionGroup below makes them
    // exclusive.
    auto typeAction = [this](const QString &caption, const QString &hint, ChartKind kind) {
        QAction *a = AddFrameAction(caption, kCatNavBar, -1, hint);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, kind] { SetChartKind(kind); });
        return a;
    };
    actBarras = typeAction(QStringLiteral("&Barras"), QStringLiteral("Cambiar a tipo barras"),
                           ChartKind::Bar);
    actLineas = typeAction(QStringLiteral("Líneas"), QStringLiteral("Cambiar a tipo líneas"),
                           ChartKind::Line);
    actArea =
        typeAction(QStringLiteral("Área"), QStringLiteral("Cambiar a tipo área"), ChartKind::Area);
    actCircular = typeAction(QStringLiteral("Circular"), QStringLiteral("Cambiar a tipo circular"),
                             ChartKind::Pie);
    auto *types = new QActionGroup(this);
    for (QAction *a : {actBarras, actLineas, actArea, actCircular})
        types->addAction(a);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    DBChart = new QChartView(new QChart, this);
    DBChart->setRenderHint(QPainter::Antialiasing);
    DBChart->setContextMenuPolicy(Qt::CustomContextMenu);
    lay->addWidget(DBChart, 1);
    // The menu is built on each request and destroyed when exec returns.
    connect(DBChart, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu mnuChart(this);
        mnuChart.addAction(actConfig);
        mnuChart.addAction(actPrint);
        mnuChart.addSeparator();
        mnuChart.addAction(actClose);
        mnuChart.exec(DBChart->mapToGlobal(pos));
    });

    pnlBottom = new QWidget(this);
    pnlBottom->setFixedHeight(32);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 2, 4, 2);
    cmbGrafico = new QComboBox(pnlBottom);
    cmbGrafico->setMinimumWidth(201);
    cmbGrafico->setSizeAdjustPolicy(QComboBox::AdjustToContents); // each chart's title whole
    bottom->addWidget(cmbGrafico);
    bottom->addStretch(1);
    // Bottom-panel buttons follow only the action's enabled state, not its text or visibility.
    auto button = [this, bottom](QAction *a) {
        auto *b = new QPushButton(a->icon(), a->text(), pnlBottom);
        b->setEnabled(a->isEnabled());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
        bottom->addWidget(b);
        return b;
    };
    btnConfig = button(actConfig);
    btnPrint = button(actPrint);
    btnClose = button(actClose);
    lay->addWidget(pnlBottom);

    connect(actConfig, &QAction::triggered, this, &TMyFrameChart::actConfigExecute);
    connect(actPrint, &QAction::triggered, this, &TMyFrameChart::actPrintExecute);
    connect(actSave, &QAction::triggered, this, &TMyFrameChart::actSaveExecute);

    // Without a table manager, FTable stays empty: the design name is just "frmChart" and no
    // definitions are loaded.
    auto *tm = qobject_cast<TMyTableMgr *>(mgr);
    if (tm && tm->GetTable())
        FTable = tm->GetTable()->tableName();
    SetDesignName(QStringLiteral("frmChart") + FTable);
    FFileName = kv::charts::ChartDefinitions::FileFor(
        AppObject->CommonDataPath() + QStringLiteral("Charts/"), FTable);
    if (!FTable.isEmpty() && QFile::exists(FFileName)) {
        QString error;
        // If loading fails, the error is shown and FDefinitions keeps whatever Load left in it.
        FDefinitionsOpen = FDefinitions.Load(FFileName, &error);
        if (!FDefinitionsOpen)
            AppObject->ShowError(error);
    }
    // Filled with no selection, so the first Activate picks the first definition.
    FillSelector(cmbGrafico);
    connect(cmbGrafico, &QComboBox::currentIndexChanged, this, &TMyFrameChart::cmbGraficoClick);
    UpdateActions();
}

TMyFrameChart::~TMyFrameChart() = default;

void TMyFrameChart::AfterCreate()
{
    TMyFrame::AfterCreate(); // the navigation items first: they take the main commands
    // Runs after the base CreateNavItems has moved the main commands to the navigation pane, so
    // FillToolbar skips them and places only the "Tipo" group.
    if (ToolbarMode()) {
        pnlBottom->hide();
        BuildToolbar();
    }
}

void TMyFrameChart::CreateNavItems()
{
    // In toolbar mode the chart types are toolbar buttons of their own group and the main
    // commands go to the navigation pane.
    if (ToolbarMode()) {
        for (QAction *a : actions()) {
            const QString cat = ActionCategory(a);
            if (cat == kCatNavBar)
                SetActionCategory(a, kCatTipo);
            else if (cat == kCatMain && a->isVisible())
                SetActionCategory(a, kCatNavBar);
        }
    }
    TMyFrame::CreateNavItems();
}

// The toolbar combo comes before the actions and, once made, becomes the Selector; cmbGrafico
// stays in the hidden bottom panel.
void TMyFrameChart::FillToolbar()
{
    if (Toolbar()) {
        cmbChart = AddToolbarCombo(QStringLiteral("Gráfico"));
        cmbChart->setMinimumWidth(180);
        FillSelector(cmbChart);
        cmbChart->installEventFilter(this);
        connect(cmbChart, &QComboBox::currentIndexChanged, this, &TMyFrameChart::cmbGraficoClick);
    }
    TMyFrame::FillToolbar();
}

void TMyFrameChart::FillSelector(QComboBox *c)
{
    // Signals are blocked so refilling does not load a chart; the index is left at -1.
    const QSignalBlocker block(c);
    c->clear();
    for (const kv::charts::ChartDefinition &d : FDefinitions.Rows)
        c->addItem(d.Titulo, d.IdGrafico);
    c->setCurrentIndex(-1);
}

QComboBox *TMyFrameChart::Selector() const
{
    return cmbChart ? cmbChart : cmbGrafico;
}

QChart *TMyFrameChart::Chart() const
{
    return DBChart->chart();
}

// Each return to the screen reloads the current chart. A first activation with nothing selected
// selects the first definition.
void TMyFrameChart::Activate()
{
    if (FDataOpen && !Child())
        LoadChart(); // the data may have changed while the screen was away
    if (!FDefinitions.Rows.empty() && Selector()->currentIndex() < 0 && !Child())
        SelectDefinition(FDefinitions.Rows.front().IdGrafico);
    UpdateActions();
    TMyFrame::Activate();
}

// Changing the index emits currentIndexChanged, which runs cmbGraficoClick. An index that is
// already current emits nothing, so the reload is called directly.
void TMyFrameChart::SelectDefinition(int idGrafico)
{
    const int i = Selector()->findData(idGrafico);
    if (i < 0)
        return;
    if (Selector()->currentIndex() == i)
        cmbGraficoClick();
    else
        Selector()->setCurrentIndex(i); // runs cmbGraficoClick
}

void TMyFrameChart::cmbGraficoClick()
{
    if (FLoading)
        return;
    const QVariant key = Selector()->currentData();
    if (!key.isValid())
        return;
    // Unsaved changes of the definition shown are offered before another one is loaded.
    if (Modified && key.toInt() != FCurrent)
        AskSave();
    Modified = false;
    FCurrent = key.toInt();
    LoadChart();
}

// Offers to save pending changes, then clears Modified either way.
void TMyFrameChart::cmbChartOnEnter()
{
    if (Modified)
        AskSave();
    Modified = false;
    UpdateActions();
}

void TMyFrameChart::ResetChart()
{
    FData = {};
    FDataOpen = false;
    FLayout = {};
    // QChart::removeAxis hands each axis back to the caller, so it is deleted here.
    Chart()->removeAllSeries();
    for (QAbstractAxis *a : Chart()->axes()) {
        Chart()->removeAxis(a);
        delete a;
    }
    Chart()->setTitle(QString());
}

void TMyFrameChart::LoadChart()
{
    ResetChart();
    const int row = FDefinitions.IndexOf(FCurrent);
    // A missing definition or an unconnected database leaves an empty chart with FDataOpen false,
    // so the commands stay disabled.
    if (row < 0) {
        UpdateActions();
        return;
    }
    kv::charts::ChartDefinition &def = FDefinitions.Rows[std::size_t(row)];
    TMyDatamodule *dm = AppObject->Datamodule();
    if (!dm || !dm->Connected()) {
        UpdateActions();
        return;
    }
    try {
        FData = ReadData(def);
        FDataOpen = true;
    } catch (const kv::data::DataError &e) {
        // The Spanish reason, with the database engine's own words after it when it gave any.
        AppObject->ShowError(e.detail().isEmpty() || e.detail() == e.message()
                                 ? e.message()
                                 : e.message() + QStringLiteral(" (") +
                                       kv::charts::CutLabel(e.detail()) + ')');
        UpdateActions();
        return;
    } catch (const std::exception &e) {
        AppObject->ShowError(e);
        UpdateActions();
        return;
    }
    if (!FData.groupedMessage().isEmpty())
        AppObject->ShowError(FData.groupedMessage());
    kv::charts::ChartLayout layout;
    layout.title = def.Titulo;
    if (!def.Chart.isEmpty()) {
        const auto stored = kv::charts::ChartLayout::fromBytes(def.Chart);
        // A stored layout is used only if it parses and has no more colours than there are series.
        // Example: 3 colours and 2 series drop it, and clearing def.Chart in memory means the next
        // save writes the new layout.
        if (stored && stored->colours.size() <= qsizetype(FData.series.size())) {
            layout = *stored;
        } else {
            // The stored layout no longer fits the query: it is dropped at the next save.
            AppObject->ShowError(kLayoutLost);
            def.Chart.clear();
        }
    }
    FLayout = layout;
    Redraw();
}

kv::charts::ChartData TMyFrameChart::ReadData(const kv::charts::ChartDefinition &def)
{
    // A query that takes long shows the wait window, whose "Cancelar" stops it. Meanwhile the
    // window takes clicks and keys but runs no timers and draws no other window: nothing else
    // may use the file while the query is running on it.
    TWaitDlg wait;
    wait.HoldOtherWindows();
    QElapsedTimer clock;
    clock.start();
    // For the first 300 ms the query runs with no window and the callback answers true. After
    // that, the wait window is started with Cancelar, and SetProgress's answer is passed back to
    // ReadChartData.
    const auto progress = [&]() {
        if (!wait.IsShowing()) {
            if (clock.elapsed() < kWaitAfterMs)
                return true;
            wait.Start(QStringLiteral("Leyendo los datos del gráfico"), def.Titulo);
            wait.AllowCancel();
        }
        return wait.SetProgress(0, 0);
    };
    return kv::charts::ReadChartData(AppObject->Datamodule()->Connection(), def.SQL, {}, progress);
}

void TMyFrameChart::Redraw()
{
    kv::charts::BuildChart(Chart(), FData, FLayout);
    UpdateActions();
}

void TMyFrameChart::UpdateActions()
{
    // Save is enabled only for an existing definition with unsaved changes. A type action is
    // checked only when data is open and that type is the current one.
    const bool loaded = FDefinitions.IndexOf(FCurrent) >= 0;
    actConfig->setEnabled(FDataOpen);
    actPrint->setEnabled(FDataOpen);
    actSave->setEnabled(loaded && Modified);
    const std::pair<QAction *, ChartKind> types[] = {{actBarras, ChartKind::Bar},
                                                     {actLineas, ChartKind::Line},
                                                     {actArea, ChartKind::Area},
                                                     {actCircular, ChartKind::Pie}};
    for (const auto &[a, kind] : types) {
        a->setEnabled(FDataOpen);
        a->setChecked(FDataOpen && FLayout.kind == kind);
    }
}

void TMyFrameChart::SetChartKind(ChartKind kind)
{
    // Ignored until data is open; a type change counts as an unsaved change.
    if (!FDataOpen)
        return;
    FLayout.kind = kind;
    Modified = true;
    Redraw();
}

void TMyFrameChart::actConfigExecute()
{
    if (!FDataOpen)
        return;
    QStringList series;
    for (const auto &s : FData.series)
        series << kv::charts::CutLabel(s.name);
    {
        // Owned here and read after exec(): the dialog does not delete itself on closing.
        TdlgChartEditor dlg(FLayout, series, this);
        if (dlg.exec() == QDialog::Accepted)
            FLayout = dlg.Layout();
    }
    // Modified is set and the chart redrawn whether the dialog was accepted or not.
    Modified = true;
    Redraw();
}

bool TMyFrameChart::PaintOn(QPaintDevice *device) const
{
    // The chart is laid out at a page size of its own, whatever the size of the screen.
    QPainter painter(device);
    if (!painter.isActive())
        return false;
    const QRect page = painter.viewport();
    QChart *chart = Chart();
    const QRectF shown = chart->geometry();
    // The scaling keeps the 1000:700 ratio, so the layout is always 1000×700 logical units.
    // Example: a 9000×6000 viewport gives a render target of about 8571×6000 at its top-left.
    QSizeF size(1000, 700);
    size.scale(page.size(), Qt::KeepAspectRatio);
    size *= 1000.0 / size.width();
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    if (chart->layout())
        chart->layout()->activate();
    QSizeF target = size;
    target.scale(page.size(), Qt::KeepAspectRatio);
    chart->scene()->render(&painter, QRectF(page.topLeft(), target), chart->geometry());
    // The on-screen geometry is restored after rendering; the result is whether the painter ended
    // without error.
    chart->setGeometry(shown);
    return painter.end();
}

void TMyFrameChart::PrintTo(QPrinter *printer) const
{
    // Printed to a file, the chart goes through the one writer: a file this window or another
    // holds is refused when it would be replaced, and a failure leaves the old file.
    QString error, detail;
    if (!kv::report::printOrWriteFile(
            printer, [this](QPagedPaintDevice *device) { return PaintOn(device); }, &error,
            &detail))
        AppObject->ShowErrorBox(QStringLiteral("No se ha podido imprimir el gráfico"),
                                detail.isEmpty() ? error : error + u'\n' + detail);
}

bool TMyFrameChart::ExportPdf(const QString &path, QString *error) const
{
    // The writer is set to landscape before painting, as printing is.
    return kv::report::writePdfFile(
        path, [](QPdfWriter &writer) { writer.setPageOrientation(QPageLayout::Landscape); },
        [this](QPdfWriter &writer, bool *) { return PaintOn(&writer); }, error);
}

void TMyFrameChart::actPrintExecute()
{
    if (!FDataOpen)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Vista previa del gráfico"));
    // The preview calls PrintTo each time it needs pages, both for the preview and for the final
    // print.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { PrintTo(p); });
    preview.exec();
}

bool TMyFrameChart::SaveChart()
{
    const int row = FDefinitions.IndexOf(FCurrent);
    if (row < 0)
        return false;
    // The old bytes are restored if writing the file fails, so memory matches the file; Modified
    // is cleared only on success.
    const QByteArray before = FDefinitions.Rows[std::size_t(row)].Chart;
    FDefinitions.Rows[std::size_t(row)].Chart = FLayout.toBytes();
    QString error;
    if (!FDefinitions.Save(FFileName, &error)) {
        FDefinitions.Rows[std::size_t(row)].Chart = before;
        AppObject->ShowErrorBox(error);
        return false;
    }
    Modified = false;
    UpdateActions();
    return true;
}

void TMyFrameChart::actSaveExecute()
{
    SaveChart();
}

void TMyFrameChart::AskSave()
{
    // Saved only when confirmed; declining keeps the file as it was.
    if (AppObject->Confirm(QStringLiteral("Guardar cambios"),
                           QStringLiteral("El gráfico ha sido modificado"),
                           QStringLiteral("¿Desea guardar los cambios?")))
        SaveChart();
}

bool TMyFrameChart::CanClose()
{
    // The child is asked first. Saving is offered either way, and the answer returned is the
    // child's, so the chart itself never refuses to close.
    const bool result = TMyFrame::CanClose();
    if (Modified)
        AskSave();
    Modified = false;
    return result;
}
