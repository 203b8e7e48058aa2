// The chart screen over the member list, the summary panel and its tiles, through the main
// window on a real association file.
#include "Comunes/ChartBuilder.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyFrameChartFrm.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/MyTableInfoFrm.h"
#include "ProgramFixture.h"
#include "TestHome.h"
#include "app/PanelResumenFrm.h"
#include "platform/widgets/DataGrid.h"

#include "Comunes/ChartEditorDlg.h"
#include "Comunes/WaitDlg.h"

#include "platform/core/HeldFiles.h"
#include "platform/core/SpanishFormat.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

using kv::charts::ChartKind;

namespace
{

// Fixture for the chart tests: SetUp installs the shipped chart definitions, starts the program,
// silences the error sound and records every error banner. The helpers write definition files, add
// three members and open the member list's chart screen or the summary panel.
class ChartsTest : public ProgramTest
{
protected:
    // The last " - " section of each error the application shows, in order; tests clear it before
    // a step and then compare it whole.
    QStringList banner;
    // Kept so TearDown can drop the lambda, which captures this, before the fixture goes away
    // while the application object may still emit.
    QMetaObject::Connection bannerConn;

    void SetUp() override
    {
        // The shipped definitions are in place before the screens are registered, as at start-up.
        QString error;
        // A fatal assertion here returns from SetUp before ProgramTest::SetUp runs, so a failed
        // install stops the test before any window exists.
        ASSERT_TRUE(TPanelResumen::InstallChartDefinitions(&error)) << qPrintable(error);
        ProgramTest::SetUp();
        AppObject->SetErrorSoundEnabled(false);
        bannerConn = QObject::connect(AppObject, &TMyApp::errorShown, [this](const QString &all) {
            // QString::section with -1 keeps the text after the last separator, e.g. "A - B - C"
            // gives "C"; a message without " - " is kept whole.
            banner << all.section(QStringLiteral(" - "), -1);
        });
    }
    void TearDown() override
    {
        // Disconnected before the base teardown, so no error raised while the program shuts down
        // reaches a fixture being destroyed.
        QObject::disconnect(bannerConn);
        ProgramTest::TearDown();
    }
    QString chartsFile(const QString &table)
    {
        // No slash is added, so the path is only right when CommonDataPath ends in a separator;
        // "Asociados" gives <CommonDataPath>Charts/Asociados.xml.
        return AppObject->CommonDataPath() + "Charts/" + table + ".xml";
    }
    void writeDefinitions(const QString &table,
                          const std::vector<kv::charts::ChartDefinition> &rows)
    {
        // The file is rewritten with exactly these rows, so any shipped definitions for that table
        // are replaced for the rest of the test.
        kv::charts::ChartDefinitions defs;
        defs.Rows = rows;
        QString error;
        // A fatal assertion inside a void helper only leaves the helper; the calling test goes on
        // unless it checks HasFatalFailure.
        ASSERT_TRUE(defs.Save(chartsFile(table), &error)) << qPrintable(error);
    }
    // The summary panel on the program's window, shown and read, as the user opens it; null when
    // the window is not shown or the panel does not open.
    TPanelResumen *showSummaryPanel()
    {
        // Written before the window is shown, so the welcome screen does not open over the panel.
        AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
        main->show();
        // Without an exposed window the tiles are never shown, and a chart drawn only on show
        // would stay pending.
        if (!QTest::qWaitForWindowExposed(main.get()))
            return nullptr;
        // The menu action opens the panel as a frame; the cast below gives null if another frame
        // ends up active.
        main->itmResumen->trigger();
        auto *panel = qobject_cast<TPanelResumen *>(main->Frames()->ActiveFrame());
        // Reads the tiles' queries now, so data inserted before the call is what the test sees.
        if (panel)
            panel->RefreshData();
        return panel;
    }
    QByteArray fileBytes(const QString &file)
    {
        QFile f(file);
        // An unreadable or missing file gives an empty array, so a before/after comparison of a
        // file that never existed still compares equal.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void addMembers()
    {
        // Balances are raw units, 10000 to the euro (see the -5 to -75 € note further down):
        // -120000 is a 12 € debt, 0 is no debt, -12345000 is a 1.234,50 € debt.
        const char *rows[][4] = {{"Ana", "Gil", "Lugo", "-120000"},
                                 {"Luis", "Paz", "Lugo", "0"},
                                 {"Eva", "Ruiz", "Ourense", "-12345000"}};
        // Two members live in Lugo and one in Ourense, and two of the three owe money; later
        // expectations depend on these counts.
        for (auto &r : rows)
            db().exec("INSERT INTO Asociados (Nombre, Apellidos, Poblacion, Saldo, IdFormaPago) "
                      "VALUES (?, ?, ?, ?, 1)",
                      {r[0], r[1], r[2], QString(r[3]).toLongLong()});
    }
    // Opens the member list and its chart screen.
    TMyFrameChart *openCharts()
    {
        main->itmAsociados->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        // EXPECT rather than ASSERT, because a fatal assertion cannot return a value; the null
        // return lets the caller assert instead.
        EXPECT_NE(list, nullptr);
        if (!list)
            return nullptr;
        // The chart action is only enabled when the table's rights include charts, which follow
        // from a definitions file existing (see the rights test).
        EXPECT_TRUE(list->actChart->isEnabled());
        list->actChart->trigger();
        // The chart screen opens as the list's child frame; the cast gives null if some other
        // frame was opened.
        return qobject_cast<TMyFrameChart *>(list->Child());
    }
};

// Walks every shipped member-list definition, draws it as each of the four types and checks that
// no error banner appears; it then checks the per-town figures of the first one.
TEST_F(ChartsTest, EachShippedDefinitionAndTypeOfTheMemberListDraws)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    addMembers();
    TMyFrameChart *charts = openCharts();
    ASSERT_NE(charts, nullptr);
    ASSERT_TRUE(charts->DefinitionsOpen());
    ASSERT_GE(charts->Definitions().Rows.size(), 2u);
    // The first definition is shown at once.
    EXPECT_EQ(charts->CurrentDefinition(), charts->Definitions().Rows.front().IdGrafico);
    for (const auto &def : charts->Definitions().Rows) {
        charts->SelectDefinition(def.IdGrafico);
        EXPECT_TRUE(charts->DataOpen()) << qPrintable(def.Titulo);
        EXPECT_EQ(charts->Chart()->title(), def.Titulo);
        EXPECT_EQ(charts->Chart()->series().size(), 1) << qPrintable(def.Titulo);
        // Bars is triggered last, so it is the type that must end up checked; the types act as
        // exclusive choices.
        for (QAction *a :
             {charts->actLineas, charts->actArea, charts->actCircular, charts->actBarras})
            a->trigger();
        EXPECT_TRUE(charts->actBarras->isChecked());
        // Saving before the next selection keeps the "save changes?" question from being asked,
        // and it writes each layout through the real save path.
        if (charts->Modified)
            charts->SaveChart();
    }
    EXPECT_TRUE(banner.isEmpty()) << qPrintable(banner.join(" | "));
    // "Asociados por población": Lugo 2, Ourense 1.
    charts->SelectDefinition(1);
    EXPECT_EQ(charts->Data().labels, QStringList({"Lugo", "Ourense"}));
    EXPECT_EQ(charts->Data().series[0].values, std::vector<double>({2, 1}));
}

// Covers a multi-column definition: the euro axis, pies for every series, the save question
// answered No, and a pie layout saved and read back by a new screen.
TEST_F(ChartsTest, TypesSaveAndTheQuestionBeforeAnotherDefinition)
{
    writeDefinitions(
        "Asociados",
        {{1, "Saldos", "SELECT Nombre, -Saldo AS Saldo, 1 AS Uno, 2 AS Dos FROM Asociados", {}},
         {2, "Solo nombres", "SELECT Nombre FROM Asociados", {}}});
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    addMembers();
    TMyFrameChart *charts = openCharts();
    ASSERT_NE(charts, nullptr);
    // A freshly drawn chart has no changes, so Save stays disabled until a type or layout changes.
    EXPECT_FALSE(charts->actSave->isEnabled());
    // A money column: the axis reads euros with Spanish thousands.
    EXPECT_TRUE(kv::charts::ValueAxisLabels(charts->Chart()).contains("1.250 €"))
        << qPrintable(kv::charts::ValueAxisLabels(charts->Chart()).join(" "));

    // Circular turns all three series into pies.
    charts->actCircular->trigger();
    // The three numeric columns Saldo, Uno and Dos each become a series, and each of them is drawn
    // as a pie.
    ASSERT_EQ(charts->Chart()->series().size(), 3);
    for (QAbstractSeries *s : charts->Chart()->series())
        EXPECT_EQ(s->type(), QAbstractSeries::SeriesTypePie);
    EXPECT_TRUE(charts->Modified);
    EXPECT_TRUE(charts->actSave->isEnabled());

    // Another definition: the question is asked once; No leaves the file as it was.
    const QByteArray before = fileBytes(chartsFile("Asociados"));
    // The scripted prompt answers the next confirmation with No.
    prompts.confirmAnswers = {false};
    charts->SelectDefinition(2);
    // Counted among all recorded prompts, so a second question or none would both fail here.
    ASSERT_EQ(std::count_if(prompts.messages.begin(), prompts.messages.end(),
                            [](const auto &m) { return m.kind == "confirm"; }),
              1);
    EXPECT_EQ(prompts.messages.back().detail, "¿Desea guardar los cambios?");
    EXPECT_EQ(fileBytes(chartsFile("Asociados")), before);
    // One column: a title and no series; nothing to save.
    EXPECT_EQ(charts->Chart()->title(), "Solo nombres");
    // With only a label column there is no value column to plot, so the chart keeps its title and
    // has no series.
    EXPECT_TRUE(charts->Chart()->series().isEmpty());
    EXPECT_FALSE(charts->actSave->isEnabled());

    // Back to the first, as a pie, saved: a new chart screen shows the pie.
    charts->SelectDefinition(1);
    // The pie was discarded by answering No, so definition 1 comes back with the default bars.
    EXPECT_EQ(charts->Layout().kind, ChartKind::Bar);
    charts->actCircular->trigger();
    charts->actSave->trigger();
    EXPECT_FALSE(charts->Modified);
    EXPECT_FALSE(charts->actSave->isEnabled());
    // Closing with nothing modified asks nothing; opening again reads the layout from the file,
    // not from this screen.
    charts->actClose->trigger();
    TMyFrameChart *again = openCharts();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Layout().kind, ChartKind::Pie);
    EXPECT_TRUE(again->actCircular->isChecked());
}

// Covers the real editor dialog driven by its widgets, and a close that asks to save, answered Yes
// and checked in the file.
TEST_F(ChartsTest, TheEditorsLayoutIsDrawnAndClosingAsksToSave)
{
    writeDefinitions("Asociados", {{1, "Saldos", "SELECT Nombre, Saldo FROM Asociados", {}}});
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    addMembers();
    TMyFrameChart *charts = openCharts();
    ASSERT_NE(charts, nullptr);
    // The real editor, run modally by "Confi&gurar": a new title typed, lines chosen, the legend
    // unticked, a colour picked, then "Aceptar" clicked.
    bool edited = false;
    // The zero timer fires inside the editor's modal event loop, because clicking btnConfig below
    // blocks until the dialog closes.
    QTimer::singleShot(0, [&edited] {
        auto *dlg = qobject_cast<TdlgChartEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Configuración del gráfico");
        // One colour button per value series, and this definition has the single value column
        // Saldo.
        ASSERT_EQ(dlg->btnColores.size(), 1);
        dlg->edtTitulo->selectAll();
        QTest::keyClicks(dlg->edtTitulo, "Deudas");
        dlg->cmbTipo->setCurrentIndex(dlg->cmbTipo->findText("Líneas"));
        // Clicked at x = 4, near the left edge, so the click lands on the check box's indicator.
        QTest::mouseClick(dlg->chkLeyenda, Qt::LeftButton, {},
                          QPoint(4, dlg->chkLeyenda->height() / 2));
        // Replaces the colour picker, so the button takes red without a colour dialog opening.
        dlg->AskColour = [](const QColor &) { return QColor("#ff0000"); };
        QTest::mouseClick(dlg->btnColores[0], Qt::LeftButton);
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
        edited = true;
    });
    QTest::mouseClick(charts->btnConfig, Qt::LeftButton);
    ASSERT_TRUE(edited);
    EXPECT_EQ(charts->Chart()->title(), "Deudas");
    EXPECT_FALSE(charts->Chart()->legend()->isVisible());
    EXPECT_TRUE(charts->actLineas->isChecked());
    EXPECT_TRUE(charts->Modified);
    // Closing asks, and Yes writes the layout into the file.
    prompts.confirmAnswers = {true};
    charts->actClose->trigger();
    kv::charts::ChartDefinitions defs;
    QString error;
    ASSERT_TRUE(defs.Load(chartsFile("Asociados"), &error));
    // The stored layout is the serialized bytes in the definition's Chart field; fromBytes gives
    // an empty optional when they cannot be read.
    const auto stored = kv::charts::ChartLayout::fromBytes(defs.Rows[0].Chart);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title, "Deudas");
    EXPECT_EQ(stored->colours, QList<QColor>({QColor("#ff0000")}));
}

// Covers queries that write, run two statements or name an unknown column, a stored layout with
// three colours for one series, and a truncated definitions file; each gives one banner and
// changes nothing.
TEST_F(ChartsTest, WritingOrBadQueriesAndFilesShowTheirMessageAndChangeNothing)
{
    kv::charts::ChartLayout tooMany;
    // Three colours against a query with one value column: the layout cannot apply, which is what
    // definition 4 exercises.
    tooMany.colours = {Qt::red, Qt::green, Qt::blue};
    writeDefinitions("Asociados",
                     {{1, "Borra", "DELETE FROM Asociados", {}},
                      {2, "Dos", "SELECT Nombre, Saldo FROM Asociados; DELETE FROM Asociados", {}},
                      {3, "Mala", "SELECT Nada FROM Asociados", {}},
                      {4, "Antigua", "SELECT Nombre, Saldo FROM Asociados", tooMany.toBytes()}});
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    addMembers();
    TMyFrameChart *charts = openCharts();
    ASSERT_NE(charts, nullptr);
    // Ids 1 to 3 are each refused with exactly one banner; after a refusal no data is open and
    // configuring or changing the type is disabled.
    for (int id : {1, 2, 3}) {
        banner.clear();
        charts->SelectDefinition(id);
        EXPECT_EQ(banner.size(), 1) << id;
        EXPECT_FALSE(charts->DataOpen());
        EXPECT_TRUE(charts->Chart()->series().isEmpty());
        EXPECT_FALSE(charts->actConfig->isEnabled());
        EXPECT_FALSE(charts->actCircular->isEnabled());
    }
    // Still three members, so neither DELETE ran, including the one after the SELECT in definition
    // 2.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 3);

    // A stored layout that no longer fits falls back to the default bars.
    banner.clear();
    charts->SelectDefinition(4);
    EXPECT_EQ(banner, QStringList({"El cambio en los datos no permite recuperar la configuración "
                                   "del gráfico"}));
    // The layout is dropped in favour of default bars, with one series for Saldo.
    EXPECT_EQ(charts->Layout().kind, ChartKind::Bar);
    EXPECT_EQ(charts->Chart()->series().size(), 1);
    charts->actClose->trigger();

    // A damaged file: the screen opens empty and says why.
    QFile f(chartsFile("Asociados"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The XML is cut off inside an element, so loading fails and the screen must open with no
    // definitions.
    f.write("<kovaria-graficos version=\"1\"><grafico");
    f.close();
    banner.clear();
    TMyFrameChart *empty = openCharts();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(banner.size(), 1);
    EXPECT_TRUE(banner.value(0).contains("dañado")) << qPrintable(banner.value(0));
    // No definitions were read, so the selector holds no entries and every type action stays
    // disabled.
    EXPECT_EQ(empty->Selector()->count(), 0);
    EXPECT_FALSE(empty->actSave->isEnabled());
    EXPECT_FALSE(empty->actBarras->isEnabled());
    empty->actBarras->trigger(); // nothing to change, nothing written
    EXPECT_FALSE(empty->Modified);
}

// Covers values SQLite turns into infinities, finite values near the double limit, a query the
// guard refuses and a five-million-character label.
TEST_F(ChartsTest, InfiniteOrOverflowingValuesAreRefusedAndAHugeLabelIsShownCut)
{
    // 1e308*10 overflows to ±infinity in SQLite, while ±1.7e308 stays finite yet is still refused
    // as too large.
    writeDefinitions("Asociados", {{1,
                                    "Infinitos",
                                    "SELECT 'Ana' AS Nombre, 1e308*10 AS Valor UNION ALL "
                                    "SELECT 'Eva', -1e308*10",
                                    {}},
                                   {2,
                                    "Desbordado",
                                    "SELECT 'Ana' AS Nombre, 1.7e308 AS Valor UNION ALL "
                                    "SELECT 'Eva', -1.7e308",
                                    {}},
                                   {3,
                                    "Etiqueta",
                                    "SELECT replace(printf('%5000000s', ''), ' ', 'x') AS Nombre, "
                                    "1 AS Valor UNION ALL SELECT 'Eva', 2",
                                    {}},
                                   {4, "Exportar", "SELECT sqlcipher_export('temp')", {}}});
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    addMembers();
    TMyFrameChart *charts = openCharts();
    ASSERT_NE(charts, nullptr);
    // A real size, so grab() paints the chart at a drawable size.
    charts->resize(800, 600);
    // Definition 3 is left out of the table because it is expected to draw; its checks follow the
    // loop.
    const struct {
        int id;
        QString message;
    } refused[] = {
        {1, "El gráfico no se puede dibujar: la columna «Valor» tiene un valor infinito en la "
            "fila 1"},
        {2, "El gráfico no se puede dibujar: la columna «Valor» tiene en la fila 1 un valor "
            "demasiado grande (1,7e+308)"},
        // The guard's refusal in Spanish, the engine's words after it.
        {4, "La consulta del gráfico no es una única consulta de lectura (SELECT): no se permite "
            "la función sqlcipher_export (not authorized to use function: sqlcipher_export)"},
    };
    // SCOPED_TRACE tags every failure in an iteration with its definition id.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.id);
        banner.clear();
        charts->SelectDefinition(c.id);
        EXPECT_EQ(banner, QStringList({c.message}));
        EXPECT_FALSE(charts->DataOpen());
        EXPECT_TRUE(charts->Chart()->series().isEmpty());
        EXPECT_FALSE(charts->actCircular->isEnabled());
        // Painting the empty chart after a refusal must work as well.
        charts->DBChart->grab(); // drawn, empty
    }

    // A label of five million characters: the data keeps it, the screen shows it cut.
    banner.clear();
    charts->SelectDefinition(3);
    EXPECT_TRUE(banner.isEmpty()) << qPrintable(banner.join(" | "));
    ASSERT_TRUE(charts->DataOpen());
    // The label is kept whole in the data, and only its display is cut.
    EXPECT_EQ(charts->Data().labels.first().size(), 5000000);
    const QStringList shown = kv::charts::CategoryLabels(charts->Chart());
    ASSERT_EQ(shown.size(), 2);
    // The shown label is kLabelLength - 1 'x' characters plus the ellipsis U+2026, kLabelLength
    // characters in all.
    EXPECT_EQ(shown[0], QString(kv::charts::kLabelLength - 1, 'x') + QChar(0x2026));
    EXPECT_EQ(shown[1], "Eva");
    EXPECT_FALSE(charts->DBChart->grab().isNull());
    charts->actCircular->trigger();
    auto *pie = qobject_cast<QPieSeries *>(charts->Chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    // Pie slice labels are held to the same length limit.
    EXPECT_LE(pie->slices().first()->label().size(), kv::charts::kLabelLength);
    EXPECT_FALSE(charts->DBChart->grab().isNull());

    // The shipped definitions come back for the tests that follow in this program.
    charts->Modified = false;
    charts->actClose->trigger();
    // Checked before removing, so the test never deletes a file outside its test home.
    ASSERT_TRUE(inTestHome(chartsFile("Asociados")));
    QFile::remove(chartsFile("Asociados"));
}

TEST_F(ChartsTest, APrintedChartCarriesItsTitle)
{
    // Skips on machines without pdftotext, which turns the PDF back into text.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    addMembers();
    TMyFrameChart *charts = openCharts();
    ASSERT_NE(charts, nullptr);
    charts->resize(800, 600);
    QString error;
    // Exports the first shipped definition, which is the per-town count.
    ASSERT_TRUE(charts->ExportPdf(path("grafico.pdf"), &error)) << qPrintable(error);
    QProcess p;
    p.start("pdftotext", {path("grafico.pdf"), "-"});
    // Waits at most 30 seconds for pdftotext to finish.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Asociados por población")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Lugo")) << qPrintable(text);
}

// A table gets the charts right only when a definitions file exists for it.
TEST_F(ChartsTest, ChartsRightFollowsTheDefinitionsFile)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    // Finds the frame manager for the given table and returns its rights, or -1 if no manager has
    // that table.
    auto rightsOf = [this](kv::data::Dataset *table) -> int {
        for (int i = 0; i < main->Frames()->Count(); ++i)
            if (auto *m = qobject_cast<TMyTableMgr *>(main->Frames()->Items(i));
                m && m->Table() == table)
                return m->Rights();
        return -1;
    };
    EXPECT_EQ(rightsOf(dm->tblFormaPago), RightAll); // a definitions file is shipped
    EXPECT_EQ(rightsOf(dm->tblNaturaleza), RightAll & ~RightCharts);
}

// Covers the four tiles: empty on a new file, then due months, debtors, coming activities and
// material out, plus the first tile's bar chart.
TEST_F(ChartsTest, SummaryPanelOpensWithTheFileAndShowsItsFourTiles)
{
    const QString file = newFile();
    ASSERT_TRUE(main->OpenDatabase(file));
    auto *panel = qobject_cast<TPanelResumen *>(main->Frames()->ActiveFrame());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->Tiles().size(), 4);
    for (TMyTableInfo *t : panel->Tiles())
        EXPECT_EQ(t->Query()->recordCount(), 0) << qPrintable(t->objectName());

    addMembers();
    // Due items in six months: the tile keeps the latest five, newest first.
    const QDate today = QDate::currentDate();
    // Six months back from the first of the current month, m = 0 being last month, with two items
    // a month: k = 0 on day 1 still fully pending, k = 1 on day 11 paid.
    for (int m = 0; m < 6; ++m) {
        // Dates start at the first of the month, so adding 10 days always stays within the same
        // month.
        const QDate d = QDate(today.year(), today.month(), 1).addMonths(-m - 1);
        for (int k = 0; k < 2; ++k)
            db().exec("INSERT INTO Vencimientos (IdAsociado, IdFormaPago, IdVencEstado, Fecha, "
                      "Descripcion, Importe, Pendiente) VALUES (1, 1, 1, ?, 'Cuota', ?, ?)",
                      {d.addDays(k * 10), 100000 * (m + 1), k == 0 ? 100000 * (m + 1) : 0});
    }
    // Only the activity three days ahead is coming; the one three days ago is past.
    db().exec("INSERT INTO Actividades (Nombre, Lugar, Inicio, Plazas) VALUES "
              "('Vela', 'Puerto', ?, 20), ('Pasada', 'Sala', ?, 5)",
              {today.addDays(3), today.addDays(-3)});
    db().exec("INSERT INTO Material (Nombre, Cantidad) VALUES ('Proyector', 1)");
    // The material action has no end date, so the projector counts as out.
    db().exec("INSERT INTO MaterialAccion (IdAsociado, IdMaterial, IdAccion, Inicio) "
              "VALUES (2, 1, 1, ?)",
              {today});
    panel->RefreshData();

    kv::data::Dataset *venc = panel->VencsPends->Query();
    // Six months were inserted but the tile keeps five, so the oldest (m = 5) drops out.
    ASSERT_EQ(venc->recordCount(), 5);
    const QDate newest = QDate(today.year(), today.month(), 1).addMonths(-1);
    EXPECT_EQ(venc->record(0).text("Mes"),
              kv::monthName(newest.month()) + " " + QString::number(newest.year()));
    // Newest month m = 0: two items of 100000 raw units make 200000 raw, which is 20 €; only the
    // first is pending, 10 €.
    EXPECT_EQ(venc->record(0).money("Total"), kv::Money::fromUnits(20));
    EXPECT_EQ(venc->record(0).money("Pendiente"), kv::Money::fromUnits(10));
    // The fifth row is m = 4: 2 × 500000 raw, 100 €.
    EXPECT_EQ(venc->record(4).money("Total"), kv::Money::fromUnits(100));

    kv::data::Dataset *debtors = panel->MyTableInfo1->Query();
    ASSERT_EQ(debtors->recordCount(), 2);
    // Ruiz owes 12345000 raw units against Gil's 120000, and Paz owes nothing, so two debtors with
    // Ruiz first.
    EXPECT_EQ(debtors->record(0).text("Apellidos"), "Ruiz"); // largest debt first
    EXPECT_EQ(panel->MyTableInfo2->Query()->recordCount(), 1);
    EXPECT_EQ(panel->MyTableInfo2->Query()->record(0).text("Nombre"), "Vela");
    ASSERT_EQ(panel->MyTableInfo3->Query()->recordCount(), 1);
    EXPECT_EQ(panel->MyTableInfo3->Query()->record(0).text("Material"), "Proyector");
    // The first tile's chart: two bar series of five months, drawn when it is shown.
    main->show();
    panel->VencsPends->btnChart->click();
    ASSERT_EQ(panel->VencsPends->Chart()->series().size(), 1);
    auto *bars = qobject_cast<QBarSeries *>(panel->VencsPends->Chart()->series().first());
    ASSERT_NE(bars, nullptr);
    // Two bar sets, one for each of the month totals, with five months each.
    EXPECT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets().first()->count(), 5);
}

// The tile's choice of grid or chart is stored in local settings, so a new window on another file
// starts from it.
TEST_F(ChartsTest, ATileRemembersItsChartAcrossARestart)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    auto *panel = qobject_cast<TPanelResumen *>(main->Frames()->ActiveFrame());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->MyTableInfo2->GridShown());
    panel->MyTableInfo2->btnChart->click();
    EXPECT_FALSE(panel->MyTableInfo2->GridShown());
    EXPECT_TRUE(panel->MyTableInfo2->btnChart->isChecked());
    // Closing the file is part of the restart.
    ASSERT_TRUE(main->CloseDatabase());

    // The next run: a new main window and panel read the setting.
    main.reset();
    dm.reset();
    ProgramTest::SetUp();
    // A different file, so what carries the choice is the settings, not the association file.
    ASSERT_TRUE(main->OpenDatabase(newFile("otra.kvr")));
    panel = qobject_cast<TPanelResumen *>(main->Frames()->ActiveFrame());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->MyTableInfo2->GridShown());
    EXPECT_TRUE(panel->MyTableInfo1->GridShown());
    panel->MyTableInfo2->btnGrid->click();
    // The setting under the tile's name is true once the grid is shown again.
    EXPECT_TRUE(AppObject->cfgMain().ReadLocalBool("MyTableInfo2", false));
}

// Checks the tile geometry at a fixed panel size worked through the margins.
TEST_F(ChartsTest, TilesFillTwoColumnsBetweenTheTitleAndTheCloseButton)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    auto *panel = qobject_cast<TPanelResumen *>(main->Frames()->ActiveFrame());
    ASSERT_NE(panel, nullptr);
    // Detached from the main window so its layout does not resize the panel.
    panel->setParent(nullptr);
    panel->lblTitle->setFixedHeight(22);
    panel->resize(624, 429);
    panel->LayoutTiles();
    // The close button sits at y 400; the tiles fill the band from 32 (10 of margin plus the 22 of
    // the title) down to 390.
    ASSERT_EQ(panel->btnClose->y(), 400);
    // Widths: (624 − 10 − 10 − 10) / 2 = 297, second column at 10 + 297 + 10 = 317; heights: (390
    // − 32 − 10) / 2 = 174, second row at 32 + 174 + 10 = 216.
    const QRect expected[] = {
        {10, 32, 297, 174}, {317, 32, 297, 174}, {10, 216, 297, 174}, {317, 216, 297, 174}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel->Tiles()[i]->geometry(), expected[i]) << i;
}

// Covers the wait window during a slow chart query, its cancel button, and that the file still
// reads and writes afterwards.
TEST_F(ChartsTest, ASlowQueryShowsTheWaitWindowAndCancelarStopsIt)
{
    // The recursive CTE counts up to two billion rows, long enough that the wait window shows
    // before it ends.
    writeDefinitions(
        "Asociados",
        {{1,
          "Lenta",
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
          "WHERE x < 2000000000) SELECT 'Todas', COUNT(*) FROM n",
          {}},
         {2, "Poblaciones", "SELECT Poblacion, COUNT(*) FROM Asociados GROUP BY 1", {}}});
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    addMembers();
    // The wait window's "Cancelar" is clicked as soon as it shows.
    QStringList waited;
    // An application-wide event filter that sees the wait window's Show event without the wait
    // code being changed.
    struct ClickCancel : QObject {
        QStringList *waited;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            auto *w = qobject_cast<TfrmMyAppWait *>(o);
            // Records title and description at the moment the window shows, before anything can
            // change them.
            if (w && e->type() == QEvent::Show) {
                *waited << w->lblTitle->text() + " / " + w->lblDesc->text();
                // The click is queued so it runs from the event loop once the window is up, not
                // inside the Show event.
                QMetaObject::invokeMethod(
                    w->btnCancel, [b = w->btnCancel] { QTest::mouseClick(b, Qt::LeftButton); },
                    Qt::QueuedConnection);
            }
            // Returning false lets every event, including the Show, go on as usual.
            return false;
        }
    } clicker;
    clicker.waited = &waited;
    // Installed only around opening the screen, so no later window is cancelled; removed before
    // the checks.
    qApp->installEventFilter(&clicker);
    TMyFrameChart *charts = openCharts(); // shows the first definition: the slow one
    qApp->removeEventFilter(&clicker);
    ASSERT_NE(charts, nullptr);
    EXPECT_EQ(waited, QStringList({"Leyendo los datos del gráfico / Lenta"}));
    // The cancel reaches the user as a single banner with the read-cancelled text.
    EXPECT_EQ(banner, QStringList({kv::charts::kReadCancelled}));
    EXPECT_FALSE(charts->DataOpen());
    EXPECT_FALSE(charts->actConfig->isEnabled());
    // The file goes on as before: another chart reads, and a new member reaches the file.
    charts->SelectDefinition(2);
    EXPECT_TRUE(charts->DataOpen());
    EXPECT_EQ(charts->Data().labels, QStringList({"Lugo", "Ourense"}));
    db().exec("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) VALUES ('Sara', 'Vidal', 1)");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 4);
}

// Covers repeated labels: each row gets its own category on the chart screen and on the debtors
// tile.
TEST_F(ChartsTest, RepeatedLabelsAreCategoriesOfTheirOwnOnTheScreenAndTheDebtorsTile)
{
    writeDefinitions(
        "Asociados",
        {{1, "Saldos", "SELECT Nombre, -Saldo AS Saldo FROM Asociados ORDER BY IdAsociado", {}}});
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    // Ana Gil appears twice with different debts; IdAsociado order keeps the insert order.
    const char *rows[][3] = {{"Ana", "Gil", "-100000"},
                             {"Luis", "Paz", "-200000"},
                             {"Ana", "Gil", "-300000"},
                             {"Eva", "Ruiz", "-400000"}};
    for (auto &r : rows)
        db().exec("INSERT INTO Asociados (Nombre, Apellidos, Saldo, IdFormaPago) "
                  "VALUES (?, ?, ?, 1)",
                  {r[0], r[1], QString(r[2]).toLongLong()});
    TMyFrameChart *charts = openCharts();
    ASSERT_NE(charts, nullptr);
    EXPECT_EQ(kv::charts::CategoryLabels(charts->Chart()),
              QStringList({"Ana", "Luis", "Ana", "Eva"}));
    auto *bars = qobject_cast<QBarSeries *>(charts->Chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().first()->count(), 4);
    // Eva's -400000 raw is negated by the query to 400000 raw, which is 40 €.
    EXPECT_EQ(bars->barSets().first()->at(3), 40);
    charts->actClose->trigger();

    // The debtors tile: one bar per debtor, two of them with the same surnames. Its chart is
    // drawn when it comes into sight, on the program's window.
    TPanelResumen *panel = showSummaryPanel();
    ASSERT_NE(panel, nullptr);
    panel->MyTableInfo1->btnChart->click();
    // The tile's chart is drawn once it is shown, so nothing stays pending after the click.
    EXPECT_FALSE(panel->MyTableInfo1->ChartPending());
    EXPECT_EQ(kv::charts::CategoryLabels(panel->MyTableInfo1->Chart()).size(), 4);
    auto *debts =
        qobject_cast<QAbstractBarSeries *>(panel->MyTableInfo1->Chart()->series().value(0));
    ASSERT_NE(debts, nullptr);
    EXPECT_EQ(debts->barSets().first()->count(), 4);
}

// A large association has thousands of small debts: the debtors tile's chart shows the largest
// of them, bars that can be read on its axis, and says how many rows it leaves to the table.
TEST_F(ChartsTest, TheDebtorsTileOfManyDebtorsShowsTheLargestReadably)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    {
        // One transaction around the 400 inserts, committed below.
        kv::data::Transaction t(db());
        for (int i = 0; i < 400; ++i)
            db().exec("INSERT INTO Asociados (Nombre, Apellidos, Saldo, IdFormaPago) "
                      "VALUES (?, ?, ?, 1)",
                      {QStringLiteral("Socio"), QStringLiteral("Deudor %1").arg(i),
                       -10000 * (5 + i % 71)}); // -5 to -75 €
        t.commit();
    }
    TPanelResumen *panel = showSummaryPanel();
    ASSERT_NE(panel, nullptr);
    TMyTableInfo *tile = panel->MyTableInfo1;
    tile->btnGrid->click();
    // With the grid shown every row is visible, so the note stays hidden.
    EXPECT_FALSE(tile->lblChartNote->isVisible()); // the grid shows every row
    tile->btnChart->click();
    EXPECT_EQ(kv::charts::CategoryLabels(tile->Chart()).size(), TMyTableInfo::kChartRows);
    auto *debts = qobject_cast<QAbstractBarSeries *>(tile->Chart()->series().value(0));
    ASSERT_NE(debts, nullptr);
    const QBarSet *bars = debts->barSets().first();
    ASSERT_EQ(bars->count(), TMyTableInfo::kChartRows);
    // 5 + i % 71 reaches 75 for i = 70, 141, 212, 283, 354 and 74 for the five i one below those,
    // so the ten largest debts are five of 75 € and five of 74 €.
    for (int i = 0; i < bars->count(); ++i)
        EXPECT_EQ(bars->at(i), i < 5 ? -75 : -74) << i; // the largest debts, nothing added up
    // The value axis ends near the largest debt, so every bar is long enough to be seen.
    for (QAbstractAxis *axis : tile->Chart()->axes(Qt::Horizontal))
        if (auto *values = qobject_cast<QCategoryAxis *>(axis)) {
            EXPECT_GE(values->min(), -100);
            EXPECT_LE(values->max(), 0);
        }
    // The note text's "10 primeras" fixes kChartRows at 10 in this build, out of 400 rows.
    EXPECT_TRUE(tile->lblChartNote->isVisible());
    EXPECT_EQ(tile->lblChartNote->text(),
              "El gráfico muestra las 10 primeras filas de 400; la tabla las muestra todas.");
    EXPECT_EQ(tile->Query()->recordCount(), 400);
    tile->btnGrid->click();
    EXPECT_FALSE(tile->lblChartNote->isVisible());
}

// "Imprimir" of a chart, printed to a file: the file goes through the one writer like the
// report's, so a file another window holds (here the sqlite3 shell, as the program holds its
// file) is refused and keeps its bytes; once it is let go, the same print writes the PDF.
TEST_F(ChartsTest, PrintingAChartToAFileAnotherWindowHoldsIsRefused)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (sqlite.isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    addMembers();
    TMyFrameChart *charts = openCharts();
    ASSERT_NE(charts, nullptr);
    const QString held = newFile(QStringLiteral("otra.kvr"));
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(sqlite, {held});
    // In SQLite's EXCLUSIVE locking mode the lock taken by BEGIN EXCLUSIVE is kept after COMMIT;
    // ".print held" signals that the lock is in place.
    holder.write("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\nCOMMIT;\n.print held\n");
    QByteArray answer;
    while (!answer.contains("held") && holder.waitForReadyRead(20000))
        answer += holder.readAll();
    // Reading stops on "held" or after 20 seconds without output.
    ASSERT_TRUE(answer.contains("held")) << answer.constData();
    const QByteArray before = fileBytes(held);

    // The preview's print, with its printer set to print to the file as the print dialog sets it.
    const auto printTo = [&](const QString &file) {
        // The preview is modal, so a 20 ms timer finds it while actPrint's trigger is still
        // blocked.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *preview = qobject_cast<QPrintPreviewDialog *>(w);
                if (!preview || !preview->isVisible())
                    continue;
                // Stopped first so that the dialog handled here is not handled again.
                poll.stop();
                // Setting PDF output and a file name on the preview's printer is what the print
                // dialog does when printing to a file.
                preview->printer()->setOutputFormat(QPrinter::PdfFormat);
                preview->printer()->setOutputFileName(file);
                preview->findChild<QPrintPreviewWidget *>()->print();
                // Rejecting the preview closes it, letting the trigger return.
                preview->reject();
            }
        });
        poll.start(20);
        // Blocks until the preview closes; the poll lambda runs inside that modal loop.
        charts->actPrint->trigger();
    };
    prompts.messages.clear();
    printTo(held);
    // Exactly one error prompt, with the print failure as its text and the locked-elsewhere text
    // in its detail.
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se ha podido imprimir el gráfico"));
    EXPECT_TRUE(prompts.messages.back().detail.contains(kv::lockedElsewhereText()))
        << qPrintable(prompts.messages.back().detail);
    EXPECT_EQ(fileBytes(held), before);

    // Closing the shell's input ends it, which releases the lock.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));
    prompts.messages.clear();
    printTo(held);
    EXPECT_EQ(prompts.count("error"), 0);
    // The same file now starts with the PDF header.
    EXPECT_TRUE(fileBytes(held).startsWith("%PDF"));
}

} // namespace
