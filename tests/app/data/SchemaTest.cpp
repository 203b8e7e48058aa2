#include "AssocFixture.h"

#include <QFileInfo>

using kv::data::Connection;

namespace
{

// An association file as an older version of the program left it.
void makeOldFile(const QString &file, const QString &version)
{
    Connection c;
    ASSERT_TRUE(c.create(file));
    for (const QString &s : kv::schema::CreateStatements(version, QStringLiteral("1.0.4.12")))
        c.exec(s);
}

QStringList columns(Connection &c, const QString &table)
{
    return c.tableColumns(table);
}

} // namespace

class SchemaTest : public TempDirTest
{
protected:
    RecordingPrompts prompts;
};

TEST_F(SchemaTest, TemplateHoldsTheRowsTheProgramReliesOn)
{
    const QString file = path(QStringLiteral("nuevo.kvr"));
    ASSERT_TRUE(QFile::copy(templatePath(), file));
    Connection c;
    ASSERT_EQ(c.open(file), kv::data::OpenResult::Ok);
    struct Check {
        const char *sql;
        QVariant expected;
    };
    const Check checks[] = {
        {"SELECT COUNT(*) FROM Config", 1},
        {"SELECT COUNT(*) FROM Version", 1},
        {"SELECT Archivo FROM Version", QStringLiteral("1.1.2")},
        {"SELECT Nombre FROM FormasPago WHERE IdFormaPago = 1", QStringLiteral("Efectivo")},
        {"SELECT Caja FROM FormasPago WHERE IdFormaPago = 1", 1},
        {"SELECT COUNT(*) FROM VencEstados WHERE IdVencEstado IN (1, 2, 3)", 3},
        {"SELECT Meses FROM Periodicidad WHERE IdPeriodicidad = 2", 1},
        {"SELECT \"Años\" FROM Periodicidad WHERE IdPeriodicidad = 7", 1},
        {"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'", 29},
        {"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix%'", 10},
    };
    for (const Check &k : checks)
        EXPECT_EQ(c.scalar(QString::fromUtf8(k.sql)).toString(), k.expected.toString()) << k.sql;
    // Rows appended without values get 0 in numbers, money and flags.
    c.exec(QStringLiteral("INSERT INTO Caja (Fecha) VALUES ('2026-12-12')"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT IdCobro || Ingreso || Gasto || Exportado FROM Caja"))
                  .toString(),
              QStringLiteral("0000"));
}

TEST_F(SchemaTest, OlderFilesAreBroughtToTheCurrentVersionInOneOpening)
{
    const QString copy = path(QStringLiteral("plantilla.kvr"));
    ASSERT_TRUE(QFile::copy(templatePath(), copy));
    Connection tmpl;
    ASSERT_EQ(tmpl.open(copy), kv::data::OpenResult::Ok);
    for (const char *version : {"1.0.4", "1.1", "1.1.1", "1.1.2"}) {
        SCOPED_TRACE(version);
        const QString file = path(QStringLiteral("v%1.kvr").arg(QString::fromLatin1(version)));
        makeOldFile(file, QString::fromLatin1(version));
        Tdtm dm;
        ASSERT_TRUE(dm.OpenFile(file));
        EXPECT_EQ(dm.Connection().scalar(QStringLiteral("SELECT Archivo FROM Version")),
                  QStringLiteral("1.1.2"));
        EXPECT_EQ(dm.Connection().scalar(QStringLiteral("SELECT Programa FROM Version")),
                  AppObject->ExeVersion());
        for (const auto &t : kv::schema::Tables()) {
            QStringList want = columns(tmpl, t.name), got = columns(dm.Connection(), t.name);
            want.sort();
            got.sort();
            EXPECT_EQ(got, want) << qPrintable(t.name);
        }
        dm.OpenTables();
        for (const auto &e : dm.Tables())
            EXPECT_TRUE(e.dataset->isActive()) << qPrintable(e.name);
    }
    EXPECT_EQ(prompts.count("error"), 0);
}

TEST_F(SchemaTest, AFailingUpgradeStepRefusesTheFileAndKeepsItsVersion)
{
    const QString file = path(QStringLiteral("old.kvr"));
    makeOldFile(file, QStringLiteral("1.0.4"));
    Tdtm dm;
    dm.Connection().setFaultHook(
        [](const QString &s) { return s.contains(QLatin1String("\"SubctaManual\"")); });
    EXPECT_FALSE(dm.OpenFile(file));
    EXPECT_FALSE(dm.Connected());
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se puede abrir el archivo"));
    EXPECT_TRUE(prompts.messages.back().detail.contains(QLatin1String("1.1.1")));

    Connection c;
    ASSERT_EQ(c.open(file), kv::data::OpenResult::Ok);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Archivo FROM Version")), QStringLiteral("1.1.1"));
    EXPECT_FALSE(c.tableColumns(QStringLiteral("Asociados")).contains(QStringLiteral("Exportar")));
    EXPECT_TRUE(c.tableColumns(QStringLiteral("Asociados")).contains(QStringLiteral("Subcta")));
}

TEST_F(SchemaTest, UnknownVersionsAreRefusedAndLeftUnchanged)
{
    for (const char *version : {"1.2", "1.0.3", "1.1.2 "}) {
        SCOPED_TRACE(version);
        prompts.messages.clear();
        const QString file = path(QStringLiteral("x.kvr"));
        QFile::remove(file);
        makeOldFile(file, QStringLiteral("1.1.2"));
        {
            Connection c;
            ASSERT_EQ(c.open(file), kv::data::OpenResult::Ok);
            c.exec(QStringLiteral("UPDATE Version SET Archivo = ?, Programa = '3.0.0.1'"),
                   {QString::fromLatin1(version)});
        }
        const QString before = [&] {
            Connection c;
            EXPECT_EQ(c.open(file), kv::data::OpenResult::Ok);
            return dumpFile(c);
        }();
        Tdtm dm;
        EXPECT_FALSE(dm.OpenFile(file));
        EXPECT_FALSE(dm.Connected());
        ASSERT_EQ(prompts.count("error"), 1);
        EXPECT_EQ(prompts.messages.back().text,
                  QStringLiteral("Su archivo no puede ser abierto por esta versión del programa"));
        EXPECT_EQ(prompts.messages.back().detail,
                  QStringLiteral("El archivo ha sido creado con la versión 3.0.0.1 del programa "
                                 "y esta es la %1")
                      .arg(AppObject->ExeVersion()));
        Connection c;
        ASSERT_EQ(c.open(file), kv::data::OpenResult::Ok);
        EXPECT_EQ(dumpFile(c), before);
    }
}

TEST_F(SchemaTest, UpgradeStepsAddTheColumnsOfTheirVersion)
{
    const auto &steps = kv::schema::UpgradeSteps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].statements.size(), 8); // Material, Cobros, Caja, FormasPago, 4 of Config
    EXPECT_EQ(steps[1].statements.size(), 2); // Subcta, Exportado of Asociados
    EXPECT_EQ(steps[2].statements.size(), 2); // SubctaManual, Exportar of Asociados
    EXPECT_EQ(steps[2].to, QStringLiteral("1.1.2"));
}

TEST_F(SchemaTest, ADatabaseThatIsNoAssociationFileIsRefused)
{
    const QString file = path(QStringLiteral("otra.kvr"));
    {
        Connection c;
        ASSERT_TRUE(c.create(file));
        c.exec(QStringLiteral("CREATE TABLE Notas (Texto TEXT)"));
    }
    Tdtm dm;
    EXPECT_FALSE(dm.OpenFile(file));
    EXPECT_FALSE(dm.Connected());
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No se puede abrir el archivo"));
    EXPECT_TRUE(
        prompts.messages[0].detail.contains(QStringLiteral("no es un archivo de asociación")));
}
