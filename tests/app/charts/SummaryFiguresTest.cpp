// The summary panel's figures against plain SQL on the demo association and on a generated large
// one (in small), its hidden charts drawn only when shown, and its tiles after the due-item
// generation dialog, through the main window.
#include "Comunes/FrameMgr.h"
#include "Comunes/MyTableInfoFrm.h"
#include "ProgramFixture.h"
#include "app/GenVencFrm.h"
#include "app/PanelResumenFrm.h"
#include "platform/core/SpanishFormat.h"
#include "platform/widgets/DateField.h"

#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <algorithm>

namespace
{

struct SummaryFile {
    const char *name;
    // Makes the association in the folder; returns its path, empty when it cannot.
    QString (*make)(const QString &folder);
};

QString copyOfTheDemo(const QString &folder)
{
    const QString demo =
        qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/app/Comunidad Las Palmeras.kvr");
    const QString file = folder + QStringLiteral("/demo.kvr");
    if (!QFile::copy(demo, file))
        return {};
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

QString generatedLargeShape(const QString &folder)
{
    // The large association's generator with fewer members: the same shape of history.
    const QString file = folder + QStringLiteral("/grande.kvr");
    QProcess p;
    p.start(qEnvironmentVariable("KV_BINARY_DIR") +
                QStringLiteral("/tools/bigfile/kv_make_bigfile"),
            {templatePath(), file, QStringLiteral("--members"), QStringLiteral("300")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return file;
}

class SummaryFiguresTest : public ProgramTest, public ::testing::WithParamInterface<SummaryFile>
{
protected:
    TPanelResumen *openPanel()
    {
        const QString file = GetParam().make(path(QString()));
        EXPECT_FALSE(file.isEmpty()) << GetParam().name;
        if (file.isEmpty() || !main->OpenDatabase(file))
            return nullptr;
        return qobject_cast<TPanelResumen *>(main->Frames()->ActiveFrame());
    }
    // A column of a dataset's rows, every row read.
    static QStringList texts(kv::data::Dataset &ds, const QString &field)
    {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.record(r).text(field);
        return out;
    }
    QStringList sqlTexts(const QString &sqlText)
    {
        QStringList out;
        kv::data::Query q(db(), sqlText);
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.columnCount(); ++c)
                cells << q.value(c).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

TEST_P(SummaryFiguresTest, EachTileShowsWhatPlainSqlSums)
{
    TPanelResumen *panel = openPanel();
    ASSERT_NE(panel, nullptr);

    // The latest five months with due items, newest first, with their totals.
    QStringList months;
    for (const QString &row :
         sqlTexts("SELECT substr(Fecha, 1, 7), SUM(Importe), SUM(Pendiente) FROM Vencimientos "
                  "GROUP BY substr(Fecha, 1, 7) ORDER BY substr(Fecha, 1, 7) DESC LIMIT 5")) {
        const QStringList c = row.split(QLatin1Char('|'));
        const QDate month = QDate::fromString(c[0] + QStringLiteral("-01"), Qt::ISODate);
        months << kv::monthName(month.month()) + QLatin1Char(' ') + QString::number(month.year()) +
                      QLatin1Char('|') + c[1] + QLatin1Char('|') + c[2];
    }
    ASSERT_EQ(months.size(), 5);
    kv::data::Dataset &venc = *panel->VencsPends->Query();
    QStringList shown;
    for (int r = 0; r < venc.recordCount(); ++r)
        shown << venc.record(r).text(QStringLiteral("Mes")) + QLatin1Char('|') +
                     QString::number(venc.record(r).money(QStringLiteral("Total")).raw()) +
                     QLatin1Char('|') +
                     QString::number(venc.record(r).money(QStringLiteral("Pendiente")).raw());
    EXPECT_EQ(shown, months);

    // Every debtor, largest debt first.
    kv::data::Dataset &debtors = *panel->MyTableInfo1->Query();
    const QStringList owing = sqlTexts("SELECT Apellidos, Saldo FROM Asociados WHERE Saldo < 0 "
                                       "ORDER BY Saldo, rowid");
    ASSERT_GT(owing.size(), 20);
    QStringList listed;
    for (int r = 0; r < debtors.recordCount(); ++r)
        listed << debtors.record(r).text(QStringLiteral("Apellidos")) + QLatin1Char('|') +
                      QString::number(debtors.record(r).money(QStringLiteral("Saldo")).raw());
    EXPECT_EQ(listed, owing);

    // The coming activities and the material out, in their order.
    EXPECT_EQ(texts(*panel->MyTableInfo2->Query(), QStringLiteral("Nombre")),
              sqlTexts("SELECT Nombre FROM Actividades WHERE Inicio >= date('now', 'localtime') "
                       "ORDER BY Inicio, rowid"));
    EXPECT_EQ(texts(*panel->MyTableInfo3->Query(), QStringLiteral("Material")),
              sqlTexts("SELECT Material.Nombre FROM MaterialAccion JOIN Material USING "
                       "(IdMaterial) JOIN Asociados USING (IdAsociado) WHERE Fin IS NULL "
                       "ORDER BY MaterialAccion.Inicio, MaterialAccion.rowid"));
}

TEST_P(SummaryFiguresTest, AHiddenChartIsDrawnWhenShownWithTheTilesRows)
{
    TPanelResumen *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    main->show();
    TMyTableInfo *tile = panel->MyTableInfo1;
    ASSERT_TRUE(tile->GridShown());
    EXPECT_TRUE(tile->ChartPending());
    EXPECT_TRUE(tile->Chart()->series().isEmpty());
    const int debtors = int(sql("SELECT COUNT(*) FROM Asociados WHERE Saldo < 0").toInt());

    tile->btnChart->click();
    EXPECT_FALSE(tile->ChartPending());
    ASSERT_EQ(tile->Chart()->series().size(), 1);
    auto *bars = qobject_cast<QAbstractBarSeries *>(tile->Chart()->series().first());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 1);
    // The largest debts, as many as a tile shows; a line says how many the table holds.
    EXPECT_EQ(bars->barSets().first()->count(), std::min(debtors, TMyTableInfo::kChartRows));
    EXPECT_EQ(tile->lblChartNote->isVisible(), debtors > TMyTableInfo::kChartRows);

    // Back to the grid: a refresh leaves the chart to be drawn when it is shown again.
    tile->btnGrid->click();
    panel->RefreshData();
    EXPECT_TRUE(tile->ChartPending());
    tile->btnChart->click();
    EXPECT_FALSE(tile->ChartPending());
    tile->btnGrid->click();
}

INSTANTIATE_TEST_SUITE_P(Files, SummaryFiguresTest,
                         ::testing::Values(SummaryFile{"Demo", copyOfTheDemo},
                                           SummaryFile{"GeneratedLarge", generatedLargeShape}),
                         [](const auto &param) { return std::string(param.param.name); });

class SummaryAfterGenerationTest : public ProgramTest
{
protected:
    void TearDown() override
    {
        AppObject->RefreshPending = false;
        ProgramTest::TearDown();
    }
};

TEST_F(SummaryAfterGenerationTest, TheTilesShowTheNewMonthAsSoonAsTheProcessEnds)
{
    // The window shown as the user has it, with the file open (no welcome screen in the way).
    AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    main->show();
    auto *panel = qobject_cast<TPanelResumen *>(main->Frames()->ActiveFrame());
    ASSERT_NE(panel, nullptr);
    panel->VencsPends->btnChart->click(); // its chart in sight as well
    ASSERT_EQ(panel->VencsPends->Query()->recordCount(), 0);

    db().exec("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) VALUES ('Ana', 'Gil', 1)");
    db().exec("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio) "
              "VALUES ('Mensual', 120000, 2, '2026-01-01')");
    db().exec("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (1, 1)");

    // The real dialog, run as the program runs it; the user ticks the fee and accepts.
    auto *dlg = new TfrmGenVenc(*dm, main.get());
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    int monthsAtSummary = -1;
    QString totalAtSummary;
    int barsAtSummary = -1;
    dlg->OnSummary = [&](const QString &, const QString &, const QString &) {
        // What the panel behind the summary box shows while the user reads it.
        kv::data::Dataset &venc = *panel->VencsPends->Query();
        monthsAtSummary = venc.recordCount();
        totalAtSummary = venc.recordCount() > 0
                             ? venc.record(0).money(QStringLiteral("Total")).toSpanish()
                             : QString();
        const auto series = panel->VencsPends->Chart()->series();
        auto *bars =
            series.isEmpty() ? nullptr : qobject_cast<QAbstractBarSeries *>(series.first());
        barsAtSummary = bars && !bars->barSets().isEmpty() ? bars->barSets().first()->count() : 0;
    };
    QTimer::singleShot(0, dlg, [dlg] {
        dlg->cmbDate->setDate(QDate(2026, 3, 15));
        for (int i = 0; i < dlg->ListBox->count(); ++i)
            dlg->ListBox->item(i)->setCheckState(Qt::Checked);
        if (!dlg->btnOk->isEnabled()) {
            ADD_FAILURE() << "the fee is not offered";
            dlg->reject();
            return;
        }
        dlg->btnOk->click();
    });
    dlg->exec();

    EXPECT_EQ(monthsAtSummary, 1);
    EXPECT_EQ(totalAtSummary, QStringLiteral("12,00 €"));
    EXPECT_EQ(barsAtSummary, 1);
    EXPECT_EQ(panel->VencsPends->Query()->recordCount(), 1);
}

} // namespace
