#pragma once
// TMyFrameChart: the chart screen a list screen opens with its charts command. It shows the
// chart definitions of the list's table (CommonDataPath()/Charts/<table>.xml): the user picks a
// definition, sees its query as a chart, switches between bars, lines, area and pie, configures
// it, prints it and saves the configured chart back into the definitions file.
//
// A definition's query must be one read-only SELECT and runs where it can only read; a refused,
// failing or cancelled query, or values no axis can cover (infinite or far too large), show
// their message in the error banner and an empty chart. Labels are shown cut. A chart
// shows at most a few hundred categories (the rest added up in "Otros", said in the banner). A
// definitions file that is missing, damaged, foreign or newer leaves the screen empty (the last
// three say why in the banner).

#include "Comunes/ChartDefs.h"
#include "Comunes/MyFrame.h"

class QChart;
class QChartView;
class QComboBox;
class QPaintDevice;
class QPrinter;
class QPushButton;

class TMyFrameChart : public TMyFrame
{
    Q_OBJECT
public:
    explicit TMyFrameChart(TMyFrameMgr *mgr);
    ~TMyFrameChart() override;

    void CreateNavItems() override;
    void FillToolbar() override;
    void AfterCreate() override;
    void Activate() override;
    bool CanClose() override;

    // Shows the current definition's query as a chart (its stored layout or the default bars).
    void LoadChart();
    // Empties the chart.
    void ResetChart();
    // Writes the chart's layout into the current definition and the definitions file.
    bool SaveChart();
    // "¿Desea guardar los cambios?"; Yes saves.
    void AskSave();
    // The selector changed: asks about unsaved changes, then loads the chosen definition.
    void cmbGraficoClick();
    void cmbChartOnEnter();
    // Selects a definition by key, as the user would in the selector.
    void SelectDefinition(int idGrafico);
    void SetChartKind(kv::charts::ChartKind kind);
    // Draws the chart on a printer's page (the print command previews it first).
    void PrintTo(QPrinter *printer) const;
    // Paints the chart over the whole page of device.
    bool PaintOn(QPaintDevice *device) const;
    bool ExportPdf(const QString &path, QString *error) const;

    bool Modified = false;
    QString TableName() const { return FTable; }
    QString FileName() const { return FFileName; }
    const kv::charts::ChartDefinitions &Definitions() const { return FDefinitions; }
    bool DefinitionsOpen() const { return FDefinitionsOpen; }
    // The key of the definition shown, 0 when none.
    int CurrentDefinition() const { return FCurrent; }
    bool DataOpen() const { return FDataOpen; }
    const kv::charts::ChartData &Data() const { return FData; }
    const kv::charts::ChartLayout &Layout() const { return FLayout; }
    QChart *Chart() const;
    QComboBox *Selector() const;

    QAction *actPrint = nullptr, *actConfig = nullptr, *actSave = nullptr, *actBarras = nullptr,
            *actLineas = nullptr, *actArea = nullptr, *actCircular = nullptr;
    QWidget *pnlBottom = nullptr;
    QComboBox *cmbGrafico = nullptr;
    QComboBox *cmbChart = nullptr; // toolbar mode
    QPushButton *btnConfig = nullptr, *btnPrint = nullptr, *btnClose = nullptr;
    QChartView *DBChart = nullptr;

private:
    void FillSelector(QComboBox *c);
    // Runs a definition's query, with the wait window and its "Cancelar" when it takes long.
    kv::charts::ChartData ReadData(const kv::charts::ChartDefinition &def);
    void Redraw();
    void UpdateActions();
    void actConfigExecute();
    void actPrintExecute();
    void actSaveExecute();

    QString FTable;
    QString FFileName;
    kv::charts::ChartDefinitions FDefinitions;
    bool FDefinitionsOpen = false;
    int FCurrent = 0;
    bool FDataOpen = false;
    bool FLoading = false;
    kv::charts::ChartData FData;
    kv::charts::ChartLayout FLayout;
};
