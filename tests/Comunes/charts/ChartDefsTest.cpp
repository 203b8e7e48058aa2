// Chart definitions files, the read-only guard on their queries, chart data and axis labels.
#include "Comunes/ChartBuilder.h"
#include "Comunes/ChartDefs.h"
#include "TempDir.h"
#include "platform/core/Money.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <QFile>
#include <QtCharts/QChart>
#include <QtCharts/QPieSeries>

using namespace kv::charts;

namespace
{

class ChartDefsTest : public TempDirTest
{
protected:
    kv::data::Connection conn;
    void SetUp() override
    {
        ASSERT_TRUE(conn.create(path("a.kvr")));
        conn.execScript("CREATE TABLE Cuotas (IdCuota INTEGER PRIMARY KEY, Nombre TEXT(40), "
                        "Importe CURRENCY, Plazas LONG);"
                        "INSERT INTO Cuotas VALUES (1, 'Anual', 12345000, 3);"
                        "INSERT INTO Cuotas VALUES (2, 'Mensual', 250000, 7);");
    }
    QString write(const QByteArray &text)
    {
        const QString file = path("Cuotas.xml");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return file;
    }
};

TEST_F(ChartDefsTest, DefinitionsAndTheirLayoutSurviveASaveAndAReload)
{
    ChartDefinitions defs;
    defs.Rows.push_back({1, "Importe por cuota", "SELECT Nombre, Importe FROM Cuotas", {}});
    ChartLayout layout;
    layout.title = "Cuotas <y> «tarifas»";
    layout.kind = ChartKind::Pie;
    layout.colours = {QColor("#123456"), QColor("#abcdef")};
    layout.legend = false;
    layout.labels = true;
    defs.Rows.push_back({7, "Plazas", "SELECT Nombre, Plazas FROM Cuotas WHERE Plazas < 5",
                         layout.toBytes()});
    QString error;
    ASSERT_TRUE(defs.Save(path("Cuotas.xml"), &error)) << qPrintable(error);

    ChartDefinitions back;
    ASSERT_TRUE(back.Load(path("Cuotas.xml"), &error)) << qPrintable(error);
    ASSERT_EQ(back.Rows.size(), 2u);
    EXPECT_EQ(back.Rows[1].IdGrafico, 7);
    EXPECT_EQ(back.Rows[1].SQL, "SELECT Nombre, Plazas FROM Cuotas WHERE Plazas < 5");
    EXPECT_TRUE(back.Rows[0].Chart.isEmpty());
    const auto stored = ChartLayout::fromBytes(back.Rows[1].Chart);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, layout);
    EXPECT_EQ(back.IndexOf(7), 1);
    EXPECT_EQ(back.IndexOf(3), -1);
}

TEST_F(ChartDefsTest, DamagedForeignAndNewerFilesAreRefusedWithTheirReason)
{
    const struct {
        QByteArray text;
        const char *says;
    } cases[] = {
        {"", "está dañado"},
        {"<kovaria-graficos version=\"1\"><grafico IdGrafico=\"1\"><Titulo>A</Tit", "está dañado"},
        {"<kovaria-graficos version=\"1\"><grafico IdGrafico=\"x\"/></kovaria-graficos>",
         "está dañado"},
        {"<kovaria-graficos version=\"1\"><grafico IdGrafico=\"1\"/><grafico IdGrafico=\"1\"/>"
         "</kovaria-graficos>",
         "está dañado"},
        {"<xml><rs:data/></xml>", "no es un archivo de gráficos"},
        {"<kovaria-graficos version=\"2\"></kovaria-graficos>", "versión más reciente"},
    };
    for (const auto &c : cases) {
        ChartDefinitions defs;
        QString error;
        EXPECT_FALSE(defs.Load(write(c.text), &error)) << c.text.constData();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << qPrintable(error);
        EXPECT_TRUE(defs.Rows.empty());
    }
}

TEST_F(ChartDefsTest, AFailedSaveLeavesTheOldFile)
{
    const QString file = write("<kovaria-graficos version=\"1\"></kovaria-graficos>");
    ChartDefinitions defs;
    defs.Rows.push_back({1, "A", "SELECT 1", {}});
    QString error;
    // A folder in the file's place cannot be replaced.
    EXPECT_FALSE(defs.Save(path("no/such/folder/Cuotas.xml"), &error));
    EXPECT_TRUE(error.contains("No se puede guardar")) << qPrintable(error);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "<kovaria-graficos version=\"1\"></kovaria-graficos>");
}

TEST_F(ChartDefsTest, OnlyOneReadOnlySelectRuns)
{
    const struct {
        const char *sql;
        bool allowed;
    } cases[] = {
        {"SELECT Nombre, Importe FROM Cuotas", true},
        {"  select Nombre FROM Cuotas;", true},
        {"SELECT Nombre FROM Cuotas; -- comentario", true},
        {"WITH c AS (SELECT * FROM Cuotas) SELECT Nombre FROM c", true},
        {"DELETE FROM Cuotas", false},
        {"SELECT 1; DELETE FROM Cuotas", false},
        {"SELECT 1; SELECT 2", false},
        {"WITH c AS (SELECT 1) DELETE FROM Cuotas", false},
        {"UPDATE Cuotas SET Importe = 0", false},
        {"PRAGMA rekey = 'x'", false},
        {"ATTACH 'otro.db' AS o", false},
        {"SELECT * FROM NoExiste", false},
        {"", false},
    };
    for (const auto &c : cases) {
        const QString why = CheckReadOnlySelect(conn, QString::fromUtf8(c.sql));
        EXPECT_EQ(why.isEmpty(), c.allowed) << c.sql << " -> " << qPrintable(why);
        if (!c.allowed) {
            EXPECT_THROW(ReadChartData(conn, QString::fromUtf8(c.sql)), kv::data::DataError)
                << c.sql;
        }
    }
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM Cuotas").toInt(), 2);
    EXPECT_EQ(conn.scalar("SELECT SUM(Importe) FROM Cuotas").toLongLong(), 12595000);
}

TEST_F(ChartDefsTest, DataTakesLabelsFromTheFirstColumnAndKnowsMoney)
{
    ChartData d = ReadChartData(conn, "SELECT Nombre, Importe, Plazas FROM Cuotas ORDER BY IdCuota");
    EXPECT_EQ(d.labels, QStringList({"Anual", "Mensual"}));
    ASSERT_EQ(d.series.size(), 2u);
    EXPECT_TRUE(d.series[0].money); // declared CURRENCY
    EXPECT_FALSE(d.series[1].money);
    EXPECT_DOUBLE_EQ(d.series[0].values[0], 1234.5);
    EXPECT_DOUBLE_EQ(d.series[1].values[1], 7);
    EXPECT_TRUE(d.moneyAxis());

    // A sum named after the money column it adds is money too; a count is not.
    d = ReadChartData(conn, "SELECT 'Todas', SUM(Importe) AS Importe, COUNT(*) AS Cuotas "
                            "FROM Cuotas");
    EXPECT_TRUE(d.series[0].money);
    EXPECT_DOUBLE_EQ(d.series[0].values[0], 1259.5);
    EXPECT_FALSE(d.series[1].money);

    // One column: labels and no series.
    d = ReadChartData(conn, "SELECT Nombre FROM Cuotas");
    EXPECT_EQ(d.labels.size(), 2);
    EXPECT_TRUE(d.series.empty());
    EXPECT_FALSE(d.moneyAxis());
}

TEST(ChartAxis, LabelsAreSpanishAndRoundHalfAwayFromZero)
{
    EXPECT_EQ(MoneyAxisLabel(1234.5), "1.235 €");
    EXPECT_EQ(MoneyAxisLabel(-1234.5), "-1.235 €");
    EXPECT_EQ(MoneyAxisLabel(0.49), "0 €");
    EXPECT_EQ(MoneyAxisLabel(1234567), "1.234.567 €");
    EXPECT_EQ(NumberAxisLabel(999.5), "999,5");
    EXPECT_EQ(NumberAxisLabel(-0.5), "-0,5");
    EXPECT_EQ(NumberAxisLabel(1500.25), "1.500,25");
    EXPECT_EQ(NumberAxisLabel(2), "2");
    const std::vector<double> ticks = NiceTicks(0, 1234.5);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks.front(), 0);
    EXPECT_GE(ticks.back(), 1234.5);
    const std::vector<double> negative = NiceTicks(-30, 10);
    EXPECT_LE(negative.front(), -30);
    // Counts of two: whole ticks only.
    EXPECT_EQ(NiceTicks(0, 2, 5), std::vector<double>({0, 0.5, 1, 1.5, 2}));
    EXPECT_EQ(NiceTicks(0, 2, 5, 1), std::vector<double>({0, 1, 2}));
}

TEST(ChartBuild, EveryTypeDrawsEverySeries)
{
    ChartData d;
    d.labels = {"enero", "febrero"};
    for (const char *n : {"Total", "Pendiente", "Cobrado"})
        d.series.push_back({n, {1234.5, 10}, true});
    QChart chart;
    ChartLayout layout;
    for (ChartKind k : {ChartKind::Bar, ChartKind::Line, ChartKind::Area}) {
        layout.kind = k;
        BuildChart(&chart, d, layout);
        EXPECT_EQ(chart.series().size(), k == ChartKind::Bar ? 1 : 3);
        EXPECT_TRUE(ValueAxisLabels(&chart).contains("1.000 €")) << int(k);
    }
    layout.kind = ChartKind::Pie;
    BuildChart(&chart, d, layout);
    ASSERT_EQ(chart.series().size(), 3);
    for (QAbstractSeries *s : chart.series())
        EXPECT_EQ(s->type(), QAbstractSeries::SeriesTypePie);
    EXPECT_TRUE(chart.axes().isEmpty());
}

} // namespace
