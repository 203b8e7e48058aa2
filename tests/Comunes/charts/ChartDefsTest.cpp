// Chart definitions files, the read-only guard on their queries, chart data and axis labels.
#include "Comunes/ChartBuilder.h"
#include "Comunes/ChartDefs.h"
#include "TempDir.h"
#include "platform/core/Money.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <QFile>
#include <QSet>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <limits>
#include <sqlcipher/sqlite3.h>

using namespace kv::charts;

namespace
{

// Fixture: each test gets a fresh plain database file "a.kvr" in the temp folder, holding a Cuotas
// table of two rows, plus a helper that writes raw bytes as the definitions file.
class ChartDefsTest : public TempDirTest
{
protected:
    // Created in SetUp, so every query in a test body runs against the same two Cuotas rows; tests
    // that need the file closed close it themselves.
    kv::data::Connection conn;
    void SetUp() override
    {
        ASSERT_TRUE(conn.create(path("a.kvr")));
        // Importe is declared CURRENCY and stored as integers: the data test reads 12345000 back
        // as 1234.5 and 250000 as 25, so the sum 12595000 checked after the guard tests is 1259.5,
        // untouched.
        conn.execScript("CREATE TABLE Cuotas (IdCuota INTEGER PRIMARY KEY, Nombre TEXT(40), "
                        "Importe CURRENCY, Plazas LONG);"
                        "INSERT INTO Cuotas VALUES (1, 'Anual', 12345000, 3);"
                        "INSERT INTO Cuotas VALUES (2, 'Mensual', 250000, 7);");
    }
    // Truncates, so each call replaces whatever an earlier case wrote; it uses EXPECT rather than
    // ASSERT because gtest's ASSERT macros only compile in functions returning void.
    QString write(const QByteArray &text)
    {
        const QString file = path("Cuotas.xml");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return file;
    }
};

// The first row has empty layout bytes, which must come back empty rather than as a default
// layout; the second carries a full layout whose every field must compare equal after the file
// round trip.
TEST_F(ChartDefsTest, DefinitionsAndTheirLayoutSurviveASaveAndAReload)
{
    ChartDefinitions defs;
    defs.Rows.push_back({1, "Importe por cuota", "SELECT Nombre, Importe FROM Cuotas", {}});
    ChartLayout layout;
    // Angle brackets and the «» quotes must survive XML escaping in toBytes and again inside the
    // definitions file.
    layout.title = "Cuotas <y> «tarifas»";
    layout.kind = ChartKind::Pie;
    layout.colours = {QColor("#123456"), QColor("#abcdef")};
    layout.legend = false;
    layout.labels = true;
    // The "<" in this SQL must be escaped on Save and restored on Load.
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
    // IndexOf maps an IdGrafico to its position in Rows, not to the id: id 7 sits at index 1, and
    // an absent id gives -1.
    EXPECT_EQ(back.IndexOf(7), 1);
    EXPECT_EQ(back.IndexOf(3), -1);
}

TEST_F(ChartDefsTest, DamagedForeignAndNewerFilesAreRefusedWithTheirReason)
{
    // Empty text, cut-off XML, a non-numeric IdGrafico and a repeated IdGrafico all count as
    // damage; another root element is not a chart file; version 2 is newer. Every refusal must
    // leave Rows empty, so Load keeps no partial result.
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
    // The earlier file stays at Cuotas.xml while Save targets a path under folders that do not
    // exist; the check reads Cuotas.xml back byte for byte.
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

// CheckReadOnlySelect returns an empty string to allow a query and a reason otherwise. Leading
// spaces, lower case, a trailing semicolon with a comment and a CTE ahead of SELECT pass; a second
// statement (even another SELECT), a CTE feeding DELETE, an unknown table and empty text are
// refused.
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
            // Every text the check refuses must also make ReadChartData throw, so the read cannot
            // skip the check.
            EXPECT_THROW(ReadChartData(conn, QString::fromUtf8(c.sql)), kv::data::DataError)
                << c.sql;
        }
    }
    // Unchanged count and sum show that none of the refused DELETE or UPDATE texts ran.
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM Cuotas").toInt(), 2);
    EXPECT_EQ(conn.scalar("SELECT SUM(Importe) FROM Cuotas").toLongLong(), 12595000);
}

TEST_F(ChartDefsTest, DataTakesLabelsFromTheFirstColumnAndKnowsMoney)
{
    // The first column gives the labels; each further column becomes a series, flagged as money
    // when its column is money.
    ChartData d = ReadChartData(conn, "SELECT Nombre, Importe, Plazas FROM Cuotas ORDER BY IdCuota");
    EXPECT_EQ(d.labels, QStringList({"Anual", "Mensual"}));
    ASSERT_EQ(d.series.size(), 2u);
    EXPECT_TRUE(d.series[0].money); // declared CURRENCY
    EXPECT_FALSE(d.series[1].money);
    // Stored 12345000 comes back as 1234.5, so money values are divided by 10000 on reading.
    EXPECT_DOUBLE_EQ(d.series[0].values[0], 1234.5);
    EXPECT_DOUBLE_EQ(d.series[1].values[1], 7);
    // One money series out of two is enough here for a money axis; with no series at all the axis
    // is not money.
    EXPECT_TRUE(d.moneyAxis());

    // A sum named after the money column it adds is money too; a count is not.
    d = ReadChartData(conn, "SELECT 'Todas', SUM(Importe) AS Importe, COUNT(*) AS Cuotas "
                            "FROM Cuotas");
    EXPECT_TRUE(d.series[0].money);
    // 12345000 + 250000 = 12595000 stored, read as 1259.5.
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
    // Money labels are whole euros with a dot for thousands, rounded half away from zero: 1234.5
    // gives 1.235, -1234.5 gives -1.235, and 0.49 gives 0.
    EXPECT_EQ(MoneyAxisLabel(1234.5), "1.235 €");
    EXPECT_EQ(MoneyAxisLabel(-1234.5), "-1.235 €");
    EXPECT_EQ(MoneyAxisLabel(0.49), "0 €");
    EXPECT_EQ(MoneyAxisLabel(1234567), "1.234.567 €");
    // Number labels use a comma for decimals and keep only the decimals that are needed: 1500.25
    // gives "1.500,25", and 2 gives "2".
    EXPECT_EQ(NumberAxisLabel(999.5), "999,5");
    EXPECT_EQ(NumberAxisLabel(-0.5), "-0,5");
    EXPECT_EQ(NumberAxisLabel(1500.25), "1.500,25");
    EXPECT_EQ(NumberAxisLabel(2), "2");
    // The ticks must span the data, with the first at or below the low end and the last at or
    // above the high end; from 0 the first tick is exactly 0.
    const std::vector<double> ticks = NiceTicks(0, 1234.5);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks.front(), 0);
    EXPECT_GE(ticks.back(), 1234.5);
    const std::vector<double> negative = NiceTicks(-30, 10);
    EXPECT_LE(negative.front(), -30);
    // Counts of two: whole ticks only.
    EXPECT_EQ(NiceTicks(0, 2, 5), std::vector<double>({0, 0.5, 1, 1.5, 2}));
    // The same range with a fourth argument of 1 drops the half steps, so five ticks become three.
    EXPECT_EQ(NiceTicks(0, 2, 5, 1), std::vector<double>({0, 1, 2}));
}

TEST(ChartBuild, EveryTypeDrawsEverySeries)
{
    // Three money series over two labels; the largest value, 1234.5, needs a tick at 1000 on a
    // money axis.
    ChartData d;
    d.labels = {"enero", "febrero"};
    for (const char *n : {"Total", "Pendiente", "Cobrado"})
        d.series.push_back({n, {1234.5, 10}, true});
    // One chart is rebuilt for each kind, so the series counts also show that BuildChart drops the
    // previous kind's series.
    QChart chart;
    ChartLayout layout;
    for (ChartKind k : {ChartKind::Bar, ChartKind::Line, ChartKind::Area}) {
        layout.kind = k;
        BuildChart(&chart, d, layout);
        // Bars put every data series into one bar series, while line and area draw one series
        // each.
        EXPECT_EQ(chart.series().size(), k == ChartKind::Bar ? 1 : 3);
        EXPECT_TRUE(ValueAxisLabels(&chart).contains("1.000 €")) << int(k);
    }
    // A pie draws one pie series per data series and leaves the chart with no axes.
    layout.kind = ChartKind::Pie;
    BuildChart(&chart, d, layout);
    ASSERT_EQ(chart.series().size(), 3);
    for (QAbstractSeries *s : chart.series())
        EXPECT_EQ(s->type(), QAbstractSeries::SeriesTypePie);
    EXPECT_TRUE(chart.axes().isEmpty());
}

TEST_F(ChartDefsTest, TheGuardLetsTheFileOnlyReadOnEverySchemaAndThenStepsAside)
{
    // The temp table is made before the guard, so reading temp.Notas is allowed while writing to
    // or dropping it must be refused.
    conn.exec("CREATE TEMP TABLE Notas (x)");
    // The target of the refused ATTACH; checked afterwards not to exist, since an ATTACH that ran
    // would have created it.
    const QString other = path("otro.kvr");
    const struct {
        QString sql;
        bool allowed;
    } cases[] = {
        {"SELECT Nombre, SUM(Importe), strftime('%Y', 'now') FROM Cuotas GROUP BY 1", true},
        {"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 9) "
         "SELECT COUNT(*) FROM n",
         true},
        {"SELECT * FROM temp.Notas", true},
        {"SELECT sqlcipher_export('temp')", false},
        {"SELECT load_extension('libcualquiera')", false},
        {"ATTACH DATABASE '" + other + "' AS otro", false},
        {"DETACH DATABASE temp", false},
        {"CREATE TEMP TABLE Copia (x)", false},
        {"CREATE TEMP VIEW Vista AS SELECT 1", false},
        {"CREATE TEMP TRIGGER t AFTER INSERT ON Cuotas BEGIN SELECT 1; END", false},
        {"INSERT INTO temp.Notas VALUES (1)", false},
        {"DROP TABLE temp.Notas", false},
        {"INSERT INTO Cuotas (Nombre) VALUES ('Otra')", false},
        {"UPDATE Cuotas SET Importe = 0", false},
        {"DELETE FROM Cuotas", false},
        {"DROP TABLE Cuotas", false},
        {"ALTER TABLE Cuotas ADD COLUMN y", false},
        {"CREATE INDEX i ON Cuotas (Nombre)", false},
        {"PRAGMA writable_schema = 1", false},
        {"PRAGMA table_info(Cuotas)", false},
        {"PRAGMA temp_store = MEMORY", false},
        {"PRAGMA rekey = 'clave'", false},
        {"BEGIN", false},
        {"SAVEPOINT s", false},
        {"ANALYZE", false},
    };
    {
        // The guard lives only in this block; the INSERT after the block relies on its destructor
        // having removed it.
        ReadOnlyGuard guard(conn);
        for (const auto &c : cases) {
            if (c.allowed) {
                EXPECT_NO_THROW(conn.exec(c.sql)) << qPrintable(c.sql);
            } else {
                try {
                    conn.exec(c.sql);
                    ADD_FAILURE() << "allowed: " << qPrintable(c.sql);
                } catch (const kv::data::DataError &e) {
                    // Refused by the guard itself, not by some later check.
                    EXPECT_TRUE((e.code() & 0xff) == SQLITE_AUTH ||
                                e.detail().startsWith("not authorized"))
                        << qPrintable(c.sql) << ": " << qPrintable(e.detail());
                }
            }
        }
    }
    // Nothing was written, copied, attached or re-keyed.
    EXPECT_EQ(conn.scalar("SELECT GROUP_CONCAT(name) FROM sqlite_temp_master").toString(), "Notas");
    QStringList schemas;
    // Column 1 of database_list is the schema name; finding only main and temp shows that no
    // ATTACH stayed.
    for (kv::data::Query q(conn, "PRAGMA database_list"); q.next();)
        schemas << q.toText(1);
    EXPECT_EQ(schemas, QStringList({"main", "temp"}));
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM Cuotas").toInt(), 2);
    EXPECT_EQ(conn.scalar("SELECT SUM(Importe) FROM Cuotas").toLongLong(), 12595000);
    EXPECT_FALSE(QFile::exists(other));
    // The guard gone, the file writes again.
    conn.exec("INSERT INTO Cuotas (Nombre) VALUES ('Otra')");
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM Cuotas").toInt(), 3);
    conn.close();
    // The file is still plain, so neither the refused rekey nor the export put a key on it.
    EXPECT_EQ(kv::data::Connection::inspect(path("a.kvr")), kv::data::FileKind::Plain);
}

TEST_F(ChartDefsTest, AChartQueryThatWouldExportOrWriteIsRefusedAndLeavesNoCopyBehind)
{
    // The path goes into the SQL as UTF-8, behind a harmless SELECT, to check that a second
    // statement is refused.
    const QByteArray attach = "SELECT 1; ATTACH DATABASE '" + path("otro.kvr").toUtf8() + "' AS o";
    // Forbidden functions are refused even when nested in a column list or a CTE, and a write or
    // re-key is refused even behind a first SELECT.
    const char *refused[] = {
        "SELECT sqlcipher_export('temp')",
        "SELECT Nombre, sqlcipher_export('temp') FROM Cuotas",
        "WITH x AS (SELECT sqlcipher_export('temp')) SELECT * FROM x",
        "SELECT load_extension('libcualquiera')",
        "SELECT 1; PRAGMA rekey = 'clave'",
        attach.constData(),
        "SELECT 1; CREATE TEMP TABLE Cuotas (x)",
        "SELECT 1; REINDEX", // no authorizer action of its own: the read-only check refuses it
        "SELECT 1; VACUUM",
    };
    for (const char *sql : refused) {
        EXPECT_FALSE(CheckReadOnlySelect(conn, QString::fromUtf8(sql)).isEmpty()) << sql;
        EXPECT_THROW(ReadChartData(conn, QString::fromUtf8(sql)), kv::data::DataError) << sql;
    }
    // No temp object remains; a temp Cuotas would shadow the file's own table for unqualified
    // names.
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM sqlite_temp_master").toInt(), 0);
    EXPECT_FALSE(QFile::exists(path("otro.kvr")));
    // A write after them reaches the file's own table.
    conn.exec("UPDATE Cuotas SET Plazas = 9 WHERE IdCuota = 1");
    conn.close();
    ASSERT_EQ(kv::data::Connection::inspect(path("a.kvr")), kv::data::FileKind::Plain);
    kv::data::Connection again;
    ASSERT_EQ(again.open(path("a.kvr")), kv::data::OpenResult::Ok);
    EXPECT_EQ(again.scalar("SELECT Plazas FROM Cuotas WHERE IdCuota = 1").toInt(), 9);
}

TEST_F(ChartDefsTest, RefusalsAndFailuresAreToldInSpanishWithTheEnginesTextAsDetail)
{
    // Authorizer refusals use the first prefix and engine errors the second, each followed by a
    // Spanish reason with the name in «»; the engine's own text is kept as the detail, and the
    // check and the read report the same pair.
    const QString refused =
        "La consulta del gráfico no es una única consulta de lectura (SELECT): ";
    const QString invalid = "La consulta del gráfico no es válida: ";
    const struct {
        const char *sql;
        QString message;
        const char *detail; // how the engine's own text begins
    } cases[] = {
        {"SELECT sqlcipher_export('temp')", refused + "no se permite la función sqlcipher_export",
         "not authorized to use function: sqlcipher_export"},
        {"SELECT Nombre, load_extension('x') FROM Cuotas",
         refused + "no se permite la función load_extension",
         "not authorized to use function: load_extension"},
        {"SELECT * FROM pragma_database_list",
         invalid + "no existe la tabla «pragma_database_list»",
         "no such table: pragma_database_list"},
        {"SELECT Nada FROM Cuotas", invalid + "no existe la columna «Nada»",
         "no such column: Nada"},
        {"SELECT Nombre FROM Cuotas WHERE", invalid + "hay un error de sintaxis cerca de «WHERE»",
         "near \"WHERE\": syntax error"},
        {"SELECT nada(Nombre) FROM Cuotas", invalid + "no existe la función «nada»",
         "no such function: nada"},
        {"SELECT Nombre, FROM Cuotas", invalid + "hay un error de sintaxis cerca de «FROM»",
         "near \"FROM\": syntax error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        QString detail;
        EXPECT_EQ(CheckReadOnlySelect(conn, QString::fromUtf8(c.sql), &detail), c.message);
        EXPECT_TRUE(detail.startsWith(QString::fromUtf8(c.detail))) << qPrintable(detail);
        try {
            ReadChartData(conn, QString::fromUtf8(c.sql));
            ADD_FAILURE() << "read";
        } catch (const kv::data::DataError &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_TRUE(e.detail().startsWith(QString::fromUtf8(c.detail)))
                << qPrintable(e.detail());
        }
    }
    // A text the program does not know still gets a Spanish message; the engine's is the detail.
    EXPECT_EQ(QueryErrorText("something new went wrong"), "La consulta del gráfico no es válida");
}

// 1e308 * 10 overflows to infinity in SQLite; rows are counted from 1. A finite but too large
// value such as 1.7e308 is reported with its row and Spanish formatting, here the first row. 1e15
// and -1e15 still pass.
TEST_F(ChartDefsTest, ValuesNoAxisCanCoverAreRefusedWithAMessageAndNeverDrawn)
{
    const struct {
        const char *sql;
        QString message;
    } cases[] = {
        {"SELECT 'Ana' AS Nombre, 1e308 * 10 AS Valor",
         "El gráfico no se puede dibujar: la columna «Valor» tiene un valor infinito en la fila 1"},
        {"SELECT 'Ana', 5 AS Valor UNION ALL SELECT 'Eva', -1e308 * 10",
         "El gráfico no se puede dibujar: la columna «Valor» tiene un valor infinito en la fila 2"},
        {"SELECT 'Ana', 1.7e308 AS Valor UNION ALL SELECT 'Eva', -1.7e308",
         "El gráfico no se puede dibujar: la columna «Valor» tiene en la fila 1 un valor "
         "demasiado grande (1,7e+308)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            ReadChartData(conn, QString::fromUtf8(c.sql));
            ADD_FAILURE() << "read";
        } catch (const kv::data::DataError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Such data handed to the chart directly leaves it empty, whatever the type.
    ChartData data;
    data.series.push_back({"Valor", {}, false});
    // addRow appends a label and one value per series; these values skip the read's own check.
    data.addRow("Ana", {1.7e308});
    data.addRow("Eva", {-1.7e308});
    data.addRow("Luis", {std::numeric_limits<double>::infinity()});
    for (ChartKind kind : {ChartKind::Bar, ChartKind::Line, ChartKind::Area, ChartKind::Pie}) {
        QChart chart;
        ChartLayout layout;
        layout.kind = kind;
        BuildChart(&chart, data, layout);
        // BuildChart refuses such data on its own and draws no series for any kind.
        EXPECT_TRUE(chart.series().isEmpty());
    }
    // The largest values that can be drawn still are.
    EXPECT_TRUE(UndrawableValues(ReadChartData(conn, "SELECT 'Ana', 1e15 UNION ALL "
                                                     "SELECT 'Eva', -1e15"))
                    .isEmpty());
}

TEST_F(ChartDefsTest, ATransparentColourSurvivesTheLayoutAndTheFile)
{
    // A layout written with a transparent colour, as a stored chart may hold it.
    const QByteArray stored = "<grafico-diseno version=\"1\" tipo=\"barras\"><titulo>T</titulo>"
                              "<serie color=\"#f0fffff0\"/><serie color=\"#ff0000\"/>"
                              "</grafico-diseno>";
    // An eight-digit colour is read as #AARRGGBB, so its alpha is 0xf0.
    const auto layout = ChartLayout::fromBytes(stored);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->colours.size(), 2);
    EXPECT_EQ(layout->colours[0].alpha(), 0xf0);
    const QByteArray saved = layout->toBytes();
    // On writing, the transparent colour keeps its eight digits and the opaque one keeps six.
    EXPECT_TRUE(saved.contains("color=\"#f0fffff0\"")) << saved.constData();
    EXPECT_TRUE(saved.contains("color=\"#ff0000\"")) << saved.constData();

    ChartDefinitions defs;
    defs.Rows.push_back({1, "Cuotas", "SELECT Nombre, Importe FROM Cuotas", saved});
    QString error;
    ASSERT_TRUE(defs.Save(path("Cuotas.xml"), &error)) << qPrintable(error);
    ChartDefinitions back;
    ASSERT_TRUE(back.Load(path("Cuotas.xml"), &error)) << qPrintable(error);
    const auto again = ChartLayout::fromBytes(back.Rows.at(0).Chart);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->colours, layout->colours);
    // QColor::fromRgba with the same eight digits gives the alpha-carrying colour expected after
    // the file round trip.
    EXPECT_EQ(again->colours[0], QColor::fromRgba(0xf0fffff0));
}

TEST(ChartBuild, LongLabelsNamesAndTitlesAreShownCut)
{
    // Five million units stand for any over-long text in the title, a series name and a label.
    const QString huge(5000000, u'x');
    ChartData data;
    data.series.push_back({huge, {}, false});
    data.addRow(huge, {1});
    data.addRow("Corto", {2});
    ChartLayout layout;
    layout.title = huge;
    // Each shown text is cut to kLabelLength - 1 units plus an ellipsis (U+2026), so it totals
    // kLabelLength units.
    const QString cut = QString(kLabelLength - 1, u'x') + QChar(0x2026);
    for (ChartKind kind : {ChartKind::Bar, ChartKind::Line, ChartKind::Pie}) {
        layout.kind = kind;
        QChart chart;
        BuildChart(&chart, data, layout);
        EXPECT_EQ(chart.title(), cut);
        ASSERT_FALSE(chart.series().isEmpty());
        // A bar series shows the data series name as its bar set's label; other series carry it as
        // their name.
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(chart.series().first()))
            EXPECT_EQ(bars->barSets().first()->label(), cut);
        else
            EXPECT_EQ(chart.series().first()->name(), cut);
        if (kind == ChartKind::Pie) {
            auto *pie = qobject_cast<QPieSeries *>(chart.series().first());
            ASSERT_NE(pie, nullptr);
            EXPECT_EQ(pie->slices().first()->label(), cut);
        } else {
            // Category axes show the cut label next to the short one, in row order.
            EXPECT_EQ(CategoryLabels(&chart), QStringList({cut, "Corto"}));
        }
    }
    EXPECT_EQ(data.labels.first().size(), huge.size()); // the data keeps it whole
    // Cut on whole characters: a letter and its accent are not split.
    const QString accents = QString(kLabelLength - 2, u'a') + QString::fromUtf8("e\u0301e\u0301");
    // Keeping the first e would need its accent too, making kLabelLength units before the
    // ellipsis, so both are dropped.
    EXPECT_EQ(CutLabel(accents), QString(kLabelLength - 2, u'a') + QChar(0x2026));
    EXPECT_EQ(CutLabel("Corto"), "Corto");
}

TEST_F(ChartDefsTest, AQueryStoppedByItsProgressLeavesTheConnectionAsItWas)
{
    const QString slow = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                         "x < 2000000000) SELECT 'Todas', COUNT(*) FROM n";
    // The callback returns true on its first two calls and false on the third; the read must stop
    // right then and throw kReadCancelled.
    int asked = 0;
    try {
        ReadChartData(conn, slow, {}, [&asked] { return ++asked < 3; });
        ADD_FAILURE() << "the query was not stopped";
    } catch (const kv::data::DataError &e) {
        EXPECT_EQ(e.message(), kReadCancelled);
    }
    EXPECT_EQ(asked, 3);
    // No progress handler nor guard is left: a statement of the program runs to its end and
    // writes.
    EXPECT_EQ(conn.scalar("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                          "x < 200000) SELECT COUNT(*) FROM n")
                  .toInt(),
              200000);
    conn.exec("INSERT INTO Cuotas (Nombre) VALUES ('Otra')");
    // A callback that lets the query go on changes nothing of its data.
    const ChartData d = ReadChartData(
        conn,
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300000) "
        "SELECT 'Todas', COUNT(*) FROM n",
        {}, [] { return true; });
    // A callback that always returns true leaves the full count of 300000.
    EXPECT_EQ(d.series.at(0).values, std::vector<double>({300000}));
}

TEST_F(ChartDefsTest, EveryRowIsACategoryAndPastTheLimitTheRestAreAddedUp)
{
    // Repeated names and a NULL name check that each row is its own category.
    conn.execScript("CREATE TABLE Gente (Nombre TEXT(20), Cuanto LONG);"
                    "INSERT INTO Gente VALUES ('Ana', 10), ('Luis', 20), ('Ana', 30), ('Eva', 40),"
                    " (NULL, 50);");
    ChartData d = ReadChartData(conn, "SELECT Nombre, Cuanto FROM Gente ORDER BY rowid");
    // The NULL name becomes an empty label, and the two Ana rows stay two categories.
    EXPECT_EQ(d.labels, QStringList({"Ana", "Luis", "Ana", "Eva", ""}));
    EXPECT_EQ(d.series.at(0).values, std::vector<double>({10, 20, 30, 40, 50}));
    EXPECT_TRUE(d.groupedMessage().isEmpty());

    // A million rows: the first ones as read, the rest in "Otros".
    d = ReadChartData(conn, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                            "x < 1000000) SELECT 'F' || x, 1 FROM n");
    // A million rows of value 1: the first kMaxCategories - 1 are kept as read, and the last
    // category, kOthersLabel, adds up the other 1000000 - (kMaxCategories - 1) values.
    ASSERT_EQ(d.labels.size(), kMaxCategories);
    EXPECT_EQ(d.labels.front(), "F1");
    EXPECT_EQ(d.labels.at(kMaxCategories - 2), QStringLiteral("F%1").arg(kMaxCategories - 1));
    EXPECT_EQ(d.labels.back(), kOthersLabel);
    EXPECT_EQ(d.series.at(0).values.back(), 1000000 - (kMaxCategories - 1));
    EXPECT_EQ(d.groupedRows, 1000000 - (kMaxCategories - 1));
    // The total row count is written with dots for thousands.
    EXPECT_EQ(d.groupedMessage(),
              QStringLiteral("El gráfico tiene 1.000.000 filas: se muestran las %1 primeras y "
                             "las demás se suman en «Otros»")
                  .arg(kMaxCategories - 1));
}

TEST(ChartBuild, RepeatedLabelsKeepABarEachAndLongDataIsGrouped)
{
    ChartData d;
    // "Ana" appears twice, and both vertical and horizontal bars must keep four categories with
    // the values in place.
    d.labels = {"Ana", "Luis", "Ana", "Eva"};
    d.series.push_back({"Cuanto", {10, 20, 30, 40}, false});
    QChart chart;
    ChartLayout layout;
    for (bool horizontal : {false, true}) {
        layout.horizontal = horizontal;
        BuildChart(&chart, d, layout);
        // CategoryLabels gives back the texts as written, with no padding visible.
        EXPECT_EQ(CategoryLabels(&chart), d.labels);
        auto *bars = qobject_cast<QAbstractBarSeries *>(chart.series().value(0));
        ASSERT_NE(bars, nullptr);
        ASSERT_EQ(bars->barSets().first()->count(), 4);
        EXPECT_EQ(bars->barSets().first()->at(3), 40);
    }
    layout.kind = ChartKind::Line;
    BuildChart(&chart, d, layout);
    EXPECT_EQ(CategoryLabels(&chart), d.labels);

    // Texts that already carry invisible padding stay apart from the padded repeats.
    const QString padded = QStringLiteral("Ana") + QChar(0x200B);
    // A text already ending in a zero-width space keeps its place at index 1, and the repeats of
    // "Ana" and the null string are still padded into five distinct texts.
    const QStringList unique = UniqueLabels({"Ana", padded, "Ana", "Ana", QString()});
    EXPECT_EQ(QSet<QString>(unique.begin(), unique.end()).size(), 5);
    EXPECT_EQ(unique.value(1), padded);

    // Many rows (a tile over a large file): a few hundred categories, the rest added up.
    ChartData many;
    many.series.push_back({"Deuda", {}, true});
    // 11400 rows handed straight to BuildChart are grouped by it: the last of kMaxCategories
    // categories is kOthersLabel, holding 11400 - (kMaxCategories - 1).
    for (int i = 0; i < 11400; ++i) {
        many.labels << QStringLiteral("Gil");
        many.series[0].values.push_back(1);
    }
    BuildChart(&chart, many, ChartLayout{});
    const QStringList shown = CategoryLabels(&chart);
    ASSERT_EQ(shown.size(), kMaxCategories);
    EXPECT_EQ(shown.back(), kOthersLabel);
    auto *bars = qobject_cast<QAbstractBarSeries *>(chart.series().value(0));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->barSets().first()->at(kMaxCategories - 1), 11400 - (kMaxCategories - 1));
}

TEST_F(ChartDefsTest, TitlesAreCutOnWholeCharactersAndTextsSurviveASave)
{
    // An emoji at the 40th unit: the cut keeps the 39 units before it.
    const QString title = QString(39, u'a') + QStringLiteral("😀b");
    ASSERT_TRUE(title.at(39).isHighSurrogate());
    EXPECT_EQ(CutTitle(title), QString(39, u'a'));
    // With 38 letters the surrogate pair fills units 39 and 40 and stays, and only the b goes, so
    // titles are capped at 40 units with no ellipsis.
    EXPECT_EQ(CutTitle(QString(38, u'a') + QStringLiteral("😀b")), QString(38, u'a') + "😀");
    EXPECT_EQ(CutTitle("corto"), "corto");

    // CR LF, a lone CR and a LF must come back exactly; XML readers normalise line ends, so Save
    // has to encode the CRs.
    const QString sql = "SELECT Nombre,\r\n  Importe\rFROM Cuotas\n-- fin\r";
    ChartDefinitions defs;
    // The 41-unit title is cut on Save: what comes back is the 39 letters.
    defs.Rows.push_back({1, title, sql, {}});
    ChartLayout layout;
    // A CR and an emoji inside a layout title must survive the layout bytes and then the file.
    layout.title = "Línea\r1 😀";
    defs.Rows.push_back({2, "Otra", "SELECT 1", layout.toBytes()});
    QString error;
    ASSERT_TRUE(defs.Save(path("Cuotas.xml"), &error)) << qPrintable(error);
    ChartDefinitions back;
    ASSERT_TRUE(back.Load(path("Cuotas.xml"), &error)) << qPrintable(error);
    ASSERT_EQ(back.Rows.size(), 2u);
    EXPECT_EQ(back.Rows[0].Titulo, QString(39, u'a'));
    EXPECT_EQ(back.Rows[0].SQL, sql);
    EXPECT_EQ(ChartLayout::fromBytes(back.Rows[1].Chart)->title, layout.title);

    // A file written by hand with the long title: read cut, saved again, read again.
    const QString file =
        write("<kovaria-graficos version=\"1\"><grafico IdGrafico=\"3\"><Titulo>" + title.toUtf8() +
              "</Titulo><SQL>SELECT 1</SQL></grafico>"
              "</kovaria-graficos>");
    // A long title written by hand is cut on Load, and the cut result saves and reloads as one
    // row.
    ASSERT_TRUE(back.Load(file, &error)) << qPrintable(error);
    EXPECT_EQ(back.Rows[0].Titulo, QString(39, u'a'));
    ASSERT_TRUE(back.Save(file, &error)) << qPrintable(error);
    ASSERT_TRUE(back.Load(file, &error)) << qPrintable(error);
    EXPECT_EQ(back.Rows.size(), 1u);
}

TEST_F(ChartDefsTest, ATextXmlCannotHoldIsToldAndTheOldFileStays)
{
    const QByteArray old = "<kovaria-graficos version=\"1\"></kovaria-graficos>";
    const QString file = write(old);
    // A control character and a lone high surrogate cannot be written in XML 1.0; Save must refuse
    // each with a message and leave the old bytes in place.
    for (const QString &bad : {QStringLiteral("SELECT 1 -- \x01"),
                               QStringLiteral("SELECT '") + QChar(0xD83D) + QStringLiteral("'")}) {
        ChartDefinitions defs;
        defs.Rows.push_back({1, "A", bad, {}});
        QString error;
        EXPECT_FALSE(defs.Save(file, &error));
        EXPECT_TRUE(error.contains("No se puede guardar")) << qPrintable(error);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
    }
}

} // namespace
