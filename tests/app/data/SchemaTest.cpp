/*
 * Tests that association files are made from the template and brought to the current version when
 * opened. Older files are built from the schema's own create statements for a chosen version, then
 * opened through Tdtm, which either upgrades them or refuses them with an error prompt captured in
 * `prompts`. The upgraded columns are compared with the template's, and a dump taken before and
 * after shows that a refused file is left unchanged. A fault hook on the connection makes one
 * upgrade statement fail, showing that the version stays at the last step that completed.
 */
#include "AssocFixture.h"

#include <QFileInfo>

using kv::data::Connection;
using kv::data::Query;

namespace
{

// An association file as an older version of the program left it.
void makeOldFile(const QString &file, const QString &version)
{
    Connection c;
    ASSERT_TRUE(c.create(file));
    // The statements build the tables of that version, so to OpenFile the file looks like one an
    // older program left.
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
    // Captures each message the program shows; the tests count the "error" ones and read the last
    // one's text and detail.
    RecordingPrompts prompts;
};

TEST_F(SchemaTest, TemplateHoldsTheRowsTheProgramReliesOn)
{
    const QString file = path(QStringLiteral("nuevo.kvr"));
    // The checks run on a copy, so the insert at the end never touches the template itself.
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
        {"SELECT Archivo FROM Version", QStringLiteral("1.1.3")},
        {"SELECT Nombre FROM FormasPago WHERE IdFormaPago = 1", QStringLiteral("Efectivo")},
        {"SELECT Caja FROM FormasPago WHERE IdFormaPago = 1", 1},
        {"SELECT COUNT(*) FROM VencEstados WHERE IdVencEstado IN (1, 2, 3)", 3},
        {"SELECT Meses FROM Periodicidad WHERE IdPeriodicidad = 2", 1},
        {"SELECT \"Años\" FROM Periodicidad WHERE IdPeriodicidad = 7", 1},
        {"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'", 30},
        {"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix%'", 11},
    };
    // Both sides are compared as strings, so an expected integer 1 matches a scalar read back as 1
    // or "1".
    for (const Check &k : checks)
        EXPECT_EQ(c.scalar(QString::fromUtf8(k.sql)).toString(), k.expected.toString()) << k.sql;
    // Rows appended without values get 0 in numbers, money and flags.
    c.exec(QStringLiteral("INSERT INTO Caja (Fecha) VALUES ('2026-12-12')"));
    // With each of the four columns defaulting to 0 the concatenation is "0000"; in SQLite a NULL
    // in any one of them makes the whole concatenation NULL.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT IdCobro || Ingreso || Gasto || Exportado FROM Caja"))
                  .toString(),
              QStringLiteral("0000"));
}

TEST_F(SchemaTest, OlderFilesAreBroughtToTheCurrentVersionInOneOpening)
{
    const QString copy = path(QStringLiteral("plantilla.kvr"));
    ASSERT_TRUE(QFile::copy(templatePath(), copy));
    Connection tmpl;
    // The template copy is the reference for every table's column list in the loop below.
    ASSERT_EQ(tmpl.open(copy), kv::data::OpenResult::Ok);
    // Runs every version from the oldest through the current one; "1.1.3" needs no step, but it
    // must still open and match.
    for (const char *version : {"1.0.4", "1.1", "1.1.1", "1.1.2", "1.1.3"}) {
        SCOPED_TRACE(version);
        const QString file = path(QStringLiteral("v%1.kvr").arg(QString::fromLatin1(version)));
        makeOldFile(file, QString::fromLatin1(version));
        Tdtm dm;
        ASSERT_TRUE(dm.OpenFile(file));
        EXPECT_EQ(dm.Connection().scalar(QStringLiteral("SELECT Archivo FROM Version")),
                  QStringLiteral("1.1.3"));
        EXPECT_EQ(dm.Connection().scalar(QStringLiteral("SELECT Programa FROM Version")),
                  AppObject->ExeVersion());
        for (const auto &t : kv::schema::Tables()) {
            // Both lists are sorted before comparing, because columns added by upgrade steps come
            // last in the table while the template may list them elsewhere.
            QStringList want = columns(tmpl, t.name), got = columns(dm.Connection(), t.name);
            want.sort();
            got.sort();
            EXPECT_EQ(got, want) << qPrintable(t.name);
        }
        // Every dataset being active shows that the module's queries run against the upgraded
        // columns.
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
    // Only the statement naming "SubctaManual" fails; by the step sizes checked below, that column
    // belongs to the step leading to 1.1.2, so the two earlier steps complete.
    dm.Connection().setFaultHook(
        [](const QString &s) { return s.contains(QLatin1String("\"SubctaManual\"")); });
    EXPECT_FALSE(dm.OpenFile(file));
    EXPECT_FALSE(dm.Connected());
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se puede abrir el archivo"));
    // The detail names the version the file was left at, the last one reached before the failing
    // step.
    EXPECT_TRUE(prompts.messages.back().detail.contains(QLatin1String("1.1.1")));

    Connection c;
    ASSERT_EQ(c.open(file), kv::data::OpenResult::Ok);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Archivo FROM Version")), QStringLiteral("1.1.1"));
    // Exportar belongs to the same failed step as SubctaManual, so its absence shows that step is
    // undone as a whole, while Subcta from the previous step stays.
    EXPECT_FALSE(c.tableColumns(QStringLiteral("Asociados")).contains(QStringLiteral("Exportar")));
    EXPECT_TRUE(c.tableColumns(QStringLiteral("Asociados")).contains(QStringLiteral("Subcta")));
}

TEST_F(SchemaTest, UnknownVersionsAreRefusedAndLeftUnchanged)
{
    // Neither a newer version, an older one, nor a known version with a trailing space is
    // accepted, so the version must match exactly, untrimmed.
    for (const char *version : {"1.2", "1.0.3", "1.1.2 "}) {
        SCOPED_TRACE(version);
        prompts.messages.clear();
        const QString file = path(QStringLiteral("x.kvr"));
        // The same file name is reused on each pass, so the previous pass's file is removed before
        // a new one is built.
        QFile::remove(file);
        makeOldFile(file, QStringLiteral("1.1.3"));
        {
            Connection c;
            ASSERT_EQ(c.open(file), kv::data::OpenResult::Ok);
            // Programa is the value the refusal detail quotes as the version that made the file.
            c.exec(QStringLiteral("UPDATE Version SET Archivo = ?, Programa = '3.0.0.1'"),
                   {QString::fromLatin1(version)});
        }
        // The dump is taken through its own connection, closed before Tdtm opens the file.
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
    // One step per version after 1.0.4: 1.1, 1.1.1, 1.1.2 and 1.1.3.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].statements.size(), 8); // Material, Cobros, Caja, FormasPago, 4 of Config
    EXPECT_EQ(steps[1].statements.size(), 2); // Subcta, Exportado of Asociados
    EXPECT_EQ(steps[2].statements.size(), 2); // SubctaManual, Exportar of Asociados
    EXPECT_EQ(steps[2].to, QStringLiteral("1.1.2"));
    // 2 of Config, 8 of Asociados, the debits sent and their index, then the IBANs of the
    // members and of the association and the members' mandates.
    EXPECT_EQ(steps[3].statements.size(), 2 + 8 + 2 + 3);
    EXPECT_EQ(steps[3].to, QStringLiteral("1.1.3"));
}

// A file of the version before mandates: each account gets its IBAN from its four parts, each
// member paying by direct debit a mandate made from the code, signed on 31/10/2009.
TEST_F(SchemaTest, AnUpgradedFileHasIBANsAndAMandateForEachMemberPayingByDirectDebit)
{
    const QString file = path(QStringLiteral("v112.kvr"));
    // 1.1.2 is the version before the step that adds IBANs and mandates.
    makeOldFile(file, QStringLiteral("1.1.2"));
    {
        Connection c;
        ASSERT_EQ(c.open(file), kv::data::OpenResult::Ok);
        c.exec(QStringLiteral("UPDATE Config SET AsoEntidad = '2100', AsoOficina = '0418', "
                              "AsoDC = '45', AsoCuenta = '0200051332'"));
        struct Member {
            const char *codigo;
            int formaPago;
            const char *entidad, *oficina, *dc, *cuenta;
        };
        // Each row tests one rule: a plain code becomes the mandate reference, cash payers get no
        // mandate, and a non-plain, shared or empty code makes the reference "KV-" plus the
        // member's id. A 9-digit account or a letter O where a digit belongs gives no IBAN.
        const Member members[] = {
            {"00001", 2, "2100", "0418", "45", "0200051332"}, // plain code, direct debit
            {"00002", 1, "0049", "1500", "05", "1234567890"}, // cash: an IBAN, no mandate
            {"A-7", 2, "2100", "0418", "45", "020005133"},    // not a plain code, 9 digits
            {"dup", 2, "", "", "", ""},                       // shared code
            {"DUP", 2, "21OO", "0418", "45", "0200051332"},   // shared code, a letter O
            {"", 2, nullptr, nullptr, nullptr, nullptr},      // no code, no account
        };
        for (const Member &m : members)
            c.exec(QStringLiteral("INSERT INTO Asociados (Codigo, IdFormaPago, BancoEntidad, "
                                  "BancoOficina, BancoDC, BancoCuenta) VALUES (?, ?, ?, ?, ?, ?)"),
                   {QString::fromLatin1(m.codigo), m.formaPago,
                    m.entidad ? QVariant(QString::fromLatin1(m.entidad)) : QVariant(),
                    m.oficina ? QVariant(QString::fromLatin1(m.oficina)) : QVariant(),
                    m.dc ? QVariant(QString::fromLatin1(m.dc)) : QVariant(),
                    m.cuenta ? QVariant(QString::fromLatin1(m.cuenta)) : QVariant()});
    }
    Tdtm dm;
    ASSERT_TRUE(dm.OpenFile(file));
    auto &c = dm.Connection();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT AsoIBAN FROM Config")),
              QStringLiteral("ES9121000418450200051332"));
    struct Expected {
        int id;
        QVariant iban, ref, date;
    };
    // The comparisons below go through toString, so `none` matches a NULL and an empty text alike.
    const QVariant none;
    const QString migrated = QStringLiteral("2009-10-31");
    const Expected expected[] = {
        {1, QStringLiteral("ES9121000418450200051332"), QStringLiteral("00001"), migrated},
        {2, QStringLiteral("ES1700491500051234567890"), none, none},
        {3, none, QStringLiteral("KV-3"), migrated},
        {4, none, QStringLiteral("KV-4"), migrated},
        {5, none, QStringLiteral("KV-5"), migrated},
        {6, none, QStringLiteral("KV-6"), migrated},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.id);
        // substr keeps only the date part, the first 10 characters, whatever time part the stored
        // value may have.
        Query q(c, QStringLiteral("SELECT IBAN, MandatoRef, substr(MandatoFecha, 1, 10), "
                                  "MandatoCobrado FROM Asociados WHERE IdAsociado = ?"));
        q.bind(1, e.id);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), e.iban.toString());
        EXPECT_EQ(q.value(1).toString(), e.ref.toString());
        EXPECT_EQ(q.value(2).toString(), e.date.toString());
        EXPECT_EQ(q.toInt64(3), 0) << "the first collection of a migrated mandate goes FRST";
    }
    // Making mandates records no debits as sent.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM AdeudosSEPA")).toInt(), 0);
}

TEST_F(SchemaTest, ADatabaseThatIsNoAssociationFileIsRefused)
{
    const QString file = path(QStringLiteral("otra.kvr"));
    {
        Connection c;
        ASSERT_TRUE(c.create(file));
        // The file is a valid database holding only an unrelated table, so the refusal comes from
        // its contents and not from the opening.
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
