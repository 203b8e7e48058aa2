// Custom fields on a real association file: added with their column types, deleted by
// rebuilding the table with its rows, keys, indexes and key counter; refused names never reach
// a statement.
#include "ProgramFixture.h"

#include "Comunes/CustomFields.h"

#include <sqlcipher/sqlite3.h>

using kv::CustomFieldType;

namespace
{

// Fixture that gives each test its own writable copy of the template association file, opened on
// conn; the two helpers read the schema back through that same connection.
class CustomFieldsTest : public TempDirTest
{
protected:
    kv::data::Connection conn;
    void SetUp() override
    {
        const QString file = path(QStringLiteral("campos.kvr"));
        // The template is copied so no test changes it; QFile::copy does not overwrite, so an
        // existing file stops the test here.
        ASSERT_TRUE(QFile::copy(templatePath(), file));
        // Owner read and write are set so the copy can be written whatever permissions it came
        // with.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_EQ(conn.open(file), kv::data::OpenResult::Ok);
    }
    // Returns the declared type of the column, e.g. "VarChar(40)", or an empty string when the
    // table has no such column, so a missing column fails the comparison instead of throwing.
    QString declaredType(const QString &table, const QString &column)
    {
        kv::data::Query q(conn, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        while (q.next())
            if (q.value(QStringLiteral("name")).toString() == column)
                return q.value(QStringLiteral("type")).toString();
        return {};
    }
    // Lists each table, index and trigger attached to the table as "type name" lines sorted by
    // type then name; two snapshots match only when the same objects exist, though their SQL is
    // not compared.
    QString schemaOf(const QString &table)
    {
        QString out;
        kv::data::Query q(conn,
                          QStringLiteral("SELECT type, name FROM sqlite_master WHERE tbl_name = ? "
                                         "ORDER BY type, name"),
                          {table});
        while (q.next())
            out += q.toText(0) + u' ' + q.toText(1) + u'\n';
        return out;
    }
};

} // namespace

TEST_F(CustomFieldsTest, AddedFieldsGetTheirColumnTypeAndAreListedBack)
{
    struct Case {
        QString name;
        CustomFieldType type;
        int size;
        QString declared;
    };
    // Only Text uses its size, so the other types pass 1 and declare no size; the last case has a
    // non-ASCII name and the largest accepted size.
    const Case cases[] = {
        {QStringLiteral("Notas"), CustomFieldType::Text, 40, QStringLiteral("VarChar(40)")},
        {QStringLiteral("Importe2"), CustomFieldType::Double, 1, QStringLiteral("Double")},
        {QStringLiteral("Hermanos"), CustomFieldType::Integer, 1, QStringLiteral("Integer")},
        {QStringLiteral("Socio_Fundador"), CustomFieldType::Logical, 1, QStringLiteral("Logical")},
        {QStringLiteral("Año"), CustomFieldType::Text, 255, QStringLiteral("VarChar(255)")},
    };
    for (const Case &c : cases) {
        kv::AddCustomField(conn, QStringLiteral("Asociados"), c.name, c.type, c.size);
        // The column is stored under the field name with a leading underscore: "Notas" becomes
        // "_Notas".
        EXPECT_EQ(declaredType(QStringLiteral("Asociados"), u'_' + c.name), c.declared);
    }
    const auto fields = kv::CustomFieldsOf(conn, QStringLiteral("Asociados"));
    ASSERT_EQ(fields.size(), std::size(cases));
    // Compared by index, so the list must come back in the order the fields were added and without
    // the underscore.
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].name, cases[i].name);
        EXPECT_EQ(fields[i].type, cases[i].type);
    }
    // The size 40 is read back from the declared "VarChar(40)".
    EXPECT_EQ(fields[0].size, 40);
    EXPECT_TRUE(kv::CustomFieldsOf(conn, QStringLiteral("Cuotas")).empty());
    EXPECT_TRUE(kv::CustomFieldTables(conn).contains(QStringLiteral("Asociados")));
    // The listing is per table: Cuotas has none, and SQLite's own key table is never offered.
    EXPECT_FALSE(kv::CustomFieldTables(conn).contains(QStringLiteral("sqlite_sequence")));
}

TEST_F(CustomFieldsTest, RefusedNamesSizesAndTablesChangeNothing)
{
    // Added first so that "NOTAS" below clashes with it in a different letter case.
    kv::AddCustomField(conn, QStringLiteral("Asociados"), QStringLiteral("Notas"),
                       CustomFieldType::Text, 40);
    // Snapshot of schema objects and columns, compared after every refusal.
    const QString before = schemaOf(QStringLiteral("Asociados")) +
                           conn.tableColumns(QStringLiteral("Asociados")).join(u',');
    struct Case {
        QString table, name;
        int size;
    };
    // Empty name, space, quote and bracket injections, leading digit, case-insensitive duplicate,
    // sizes 0 and 256 on either side of the accepted 1 to 255, unknown table and injected table
    // name.
    const Case cases[] = {
        {QStringLiteral("Asociados"), QString(), 10},
        {QStringLiteral("Asociados"), QStringLiteral("Mi campo"), 10},
        {QStringLiteral("Asociados"), QStringLiteral("x\" TEXT, \"y"), 10},
        {QStringLiteral("Asociados"), QStringLiteral("a]; DROP TABLE Cuotas; --"), 10},
        {QStringLiteral("Asociados"), QStringLiteral("1campo"), 10},
        {QStringLiteral("Asociados"), QStringLiteral("NOTAS"), 10}, // exists, in another case
        {QStringLiteral("Asociados"), QStringLiteral("Largo"), 0},
        {QStringLiteral("Asociados"), QStringLiteral("Largo"), 256},
        {QStringLiteral("NoExiste"), QStringLiteral("Campo"), 10},
        {QStringLiteral("Asociados; DROP TABLE Cuotas"), QStringLiteral("Campo"), 10},
    };
    for (const Case &c : cases)
        EXPECT_THROW(kv::AddCustomField(conn, c.table, c.name, CustomFieldType::Text, c.size),
                     kv::ECustomFieldError)
            << qPrintable(c.name);
    EXPECT_EQ(schemaOf(QStringLiteral("Asociados")) +
                  conn.tableColumns(QStringLiteral("Asociados")).join(u','),
              before);
    // Cuotas still exists, so neither injected DROP reached the database.
    EXPECT_TRUE(conn.tableExists(QStringLiteral("Cuotas")));
}

TEST_F(CustomFieldsTest, DeletingAFieldKeepsRowsKeysIndexesAndTheKeyCounter)
{
    const QString table = QStringLiteral("Vencimientos");
    kv::AddCustomField(conn, table, QStringLiteral("Ref"), CustomFieldType::Text, 20);
    // Two fields, so one is left after the deletion (checked below).
    kv::AddCustomField(conn, table, QStringLiteral("Nota"), CustomFieldType::Text, 20);
    // The test relies on these rows getting keys 1 to 5.
    for (int i = 1; i <= 5; ++i)
        conn.exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado, Descripcion, Importe, "
                                 "_Ref, _Nota) VALUES (?, ?, ?, ?, ?)"),
                  {i, QStringLiteral("Cuota %1").arg(i), i * 10000, QStringLiteral("R%1").arg(i),
                   QStringLiteral("N%1").arg(i)});
    // With key 5 gone the highest key left is 4, so a lowered counter would give 5 next instead of
    // 6.
    conn.exec(QStringLiteral("DELETE FROM Vencimientos WHERE IdVencimiento IN (2, 5)"));
    const QString indexes = schemaOf(table);
    // Every row in key order without _Ref, so the text is the same before and after the rebuild.
    const QString keep = QStringLiteral(
        "SELECT group_concat(IdVencimiento || ':' || Descripcion || ':' || Importe || ':' || "
        "_Nota, ',') FROM (SELECT * FROM Vencimientos ORDER BY IdVencimiento)");
    const QString rows = conn.scalar(keep).toString();

    kv::DeleteCustomField(conn, table, QStringLiteral("Ref"));

    EXPECT_FALSE(conn.tableColumns(table).contains(QStringLiteral("_Ref")));
    EXPECT_EQ(conn.scalar(keep).toString(), rows);
    EXPECT_EQ(schemaOf(table), indexes);
    // The counter is not lowered to the highest key left: deleted keys are not given again.
    conn.exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado) VALUES (9)"));
    EXPECT_EQ(conn.lastInsertId(), 6);
    EXPECT_EQ(kv::CustomFieldsOf(conn, table).size(), 1u);
    EXPECT_EQ(conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
}

TEST_F(CustomFieldsTest, DeletingAMissingFieldOrAColumnOfTheProgramIsRefused)
{
    const QString before = schemaOf(QStringLiteral("Asociados"));
    EXPECT_THROW(kv::DeleteCustomField(conn, QStringLiteral("Asociados"), QStringLiteral("Nada")),
                 kv::ECustomFieldError);
    // "Nombre" is the program's column; the custom field would be "_Nombre".
    EXPECT_THROW(kv::DeleteCustomField(conn, QStringLiteral("Asociados"), QStringLiteral("Nombre")),
                 kv::ECustomFieldError);
    EXPECT_TRUE(conn.tableColumns(QStringLiteral("Asociados")).contains(QStringLiteral("Nombre")));
    EXPECT_EQ(schemaOf(QStringLiteral("Asociados")), before);
}

TEST_F(CustomFieldsTest, AFailedRebuildLeavesTheTableAsItWas)
{
    kv::AddCustomField(conn, QStringLiteral("Cuotas"), QStringLiteral("Extra"),
                       CustomFieldType::Integer, 1);
    conn.exec(QStringLiteral("INSERT INTO Cuotas (Nombre, _Extra) VALUES ('Anual', 7)"));
    // Any statement starting with DROP fails, so the rebuild fails after the new table is made but
    // before the old one is dropped.
    conn.setFaultHook([](const QString &sql) { return sql.startsWith(QLatin1String("DROP")); });
    EXPECT_THROW(kv::DeleteCustomField(conn, QStringLiteral("Cuotas"), QStringLiteral("Extra")),
                 kv::ECustomFieldError);
    conn.setFaultHook(nullptr);
    EXPECT_EQ(
        conn.scalar(QStringLiteral("SELECT _Extra FROM Cuotas WHERE Nombre = 'Anual'")).toInt(), 7);
    // The temporary table of the rebuild is not left behind.
    EXPECT_FALSE(conn.tableExists(QStringLiteral("kv_rebuild_Cuotas")));
}

TEST_F(CustomFieldsTest, WritesAfterAFieldChangeSurviveClosingTheFile)
{
    const QString file = conn.path();
    // Each write opens a transaction, inserts one row and commits.
    auto write = [&](const QString &nombre) {
        kv::data::Transaction t(conn);
        conn.exec(QStringLiteral("INSERT INTO Cuotas (Nombre) VALUES (?)"), {nombre});
        t.commit();
    };
    write(QStringLiteral("Antes")); // the connection keeps its transaction statements prepared
    kv::AddCustomField(conn, QStringLiteral("Asociados"), QStringLiteral("Notas"),
                       CustomFieldType::Text, 20);
    write(QStringLiteral("Tras añadir"));
    kv::DeleteCustomField(conn, QStringLiteral("Asociados"), QStringLiteral("Notas"));
    write(QStringLiteral("Tras eliminar"));
    // No transaction is left open: the wrapper's depth is 0 and SQLite itself is in autocommit
    // mode.
    EXPECT_EQ(conn.transactionDepth(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(conn.handle()));

    conn.close();
    // Reopening the file proves that the three commits reached it rather than staying in an open
    // transaction.
    ASSERT_EQ(conn.open(file), kv::data::OpenResult::Ok);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT group_concat(Nombre, '|') FROM (SELECT Nombre "
                                         "FROM Cuotas WHERE Nombre LIKE 'Tras%' OR Nombre = "
                                         "'Antes' ORDER BY IdCuota)"))
                  .toString(),
              QStringLiteral("Antes|Tras añadir|Tras eliminar"));
}
