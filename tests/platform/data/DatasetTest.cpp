/*
 * Exercises Dataset over the fixture's file. It covers how fields are typed from declared column
 * types and how written values are converted, cut and checked. It also covers walking, locating
 * and filtering records, Spanish ordering, appending and inserting, and event hooks that refuse.
 * Further tests cover calculated and lookup fields, datasets that follow a table, master and
 * detail links, rollback and failed writes, and read-only queries. Most tests use socios, opened
 * on Socios in SetUp. Writes go through the dataset, and the result is checked with the fixture's
 * column and dump helpers, which read the file with their own queries.
 */
#include "DataFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kv::data;
using kv::Money;

namespace
{

// Gathers the text of one field for every record the dataset counts, so an active filter narrows
// the list.
QStringList names(Dataset &ds, const QString &field = QStringLiteral("Nombre"))
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.record(r).text(field);
    return out;
}

} // namespace

class DatasetTest : public DataFixture
{
protected:
    Dataset socios{conn};
    void SetUp() override
    {
        DataFixture::SetUp();
        socios.setTable(QStringLiteral("Socios"));
        socios.open();
    }
};

TEST_F(DatasetTest, FieldsAreTypedFromTheDeclaredColumnTypes)
{
    // The declared SQL types map to field types. INTEGER PRIMARY KEY AUTOINCREMENT becomes an
    // AutoInc key. TEXT(10) becomes Text with size 10. MEMO, CURRENCY, DATETIME, YESNO and BLOB
    // each get their own type. BYTE and LONG both become Integer, and isByte tells BYTE apart.
    struct Case {
        const char *field;
        FieldType type;
        int size;
    } cases[] = {
        {"IdSocio", FieldType::AutoInc, 0}, {"Nombre", FieldType::Text, 10},
        {"Notas", FieldType::Memo, 0},      {"Saldo", FieldType::Money, 0},
        {"Alta", FieldType::DateTime, 0},   {"Activo", FieldType::Bool, 0},
        {"Hijos", FieldType::Integer, 0},   {"Foto", FieldType::Blob, 0},
        {"IdTipo", FieldType::Integer, 0},
    };
    for (const Case &c : cases) {
        const Field &f = socios.fieldByName(QString::fromUtf8(c.field));
        EXPECT_EQ(f.type(), c.type) << c.field;
        EXPECT_EQ(f.size(), c.size) << c.field;
    }
    EXPECT_TRUE(socios.fieldByName(QStringLiteral("IdSocio")).isKey());
    EXPECT_TRUE(socios.fieldByName(QStringLiteral("Hijos")).isByte());
    // findField matches names without regard to case: "idsocio" finds the key field.
    EXPECT_EQ(socios.keyField(), socios.findField(QStringLiteral("idsocio")));

    // The first row as the user sees it.
    EXPECT_EQ(socios["Saldo"].asMoney(), Money::fromCents(1250));
    EXPECT_EQ(socios["Saldo"].displayText(), QStringLiteral("12,50 €"));
    socios.next();
    EXPECT_EQ(socios["Saldo"].displayText(), QStringLiteral("-3,00 €"));
    EXPECT_EQ(socios["Alta"].value(), QVariant(QDate(2011, 2, 6)));
    EXPECT_EQ(socios["Alta"].displayText(), QStringLiteral("06/02/2011"));
    // The display format changes only the shown text, not the stored date.
    socios["Alta"].setDisplayFormat(QStringLiteral("MM/yyyy"));
    EXPECT_EQ(socios["Alta"].displayText(), QStringLiteral("02/2011"));
    EXPECT_EQ(socios["Activo"].displayText(), QStringLiteral("No"));
    EXPECT_EQ(socios["IdSocio"].value(), QVariant::fromValue<qint64>(2));
    // An unknown name throws rather than returning an empty field.
    EXPECT_THROW(socios.fieldByName(QStringLiteral("Nada")), DataError);

    // A table that lacks a column its owner relies on does not open.
    Dataset other(conn);
    other.setTable(QStringLiteral("Socios"));
    // Expected columns are matched without regard to case, so "nombre" passes. The first missing
    // one is named in the error, and the dataset stays closed.
    other.setExpectedColumns({QStringLiteral("nombre"), QStringLiteral("Subcta")});
    try {
        other.open();
        ADD_FAILURE();
    } catch (const DataError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Falta la columna Subcta en Socios."));
    }
    EXPECT_FALSE(other.isActive());
}

TEST_F(DatasetTest, WrittenValuesAreConvertedCutAndCheckedAgainstTheField)
{
    socios.edit();
    struct Case {
        const char *field;
        QVariant in;
        // Nombre is TEXT(10), so the long name is cut to ten characters, trailing space included.
        // The money text 1.234,56 is stored as 12345600. A raw Money is stored as is. Day-first
        // date text is stored as ISO text, and a date-time keeps its time to seconds. An
        // impossible date, non-numeric text, or a byte above 255 is refused. An empty string on an
        // integer field stores NULL.
        const char *stored; // as read back from the file; nullptr when refused
    } cases[] = {
        {"Nombre", QStringLiteral("Bartolomé de las Casas"), "Bartolomé "},
        {"Saldo", QStringLiteral("1.234,56"), "12345600"},
        {"Saldo", QVariant::fromValue(Money::fromRaw(-5)), "-5"},
        {"Saldo", QStringLiteral("doce"), nullptr},
        {"Alta", QStringLiteral("5/1/2010"), "2010-01-05"},
        {"Alta", QDateTime(QDate(2026, 12, 12), QTime(17, 42)), "2026-12-12 17:42:00"},
        {"Alta", QStringLiteral("31/02/2010"), nullptr},
        {"Activo", true, "1"},
        {"Hijos", 255, "255"},
        {"Hijos", 256, nullptr},
        {"Hijos", QStringLiteral("3"), "3"},
        {"Hijos", QStringLiteral("tres"), nullptr},
        {"IdTipo", QStringLiteral(""), "<null>"},
    };
    for (const Case &c : cases) {
        const QString field = QString::fromUtf8(c.field);
        const QVariant before = socios[field].value();
        // A refused value throws and leaves the field holding what it held before.
        if (!c.stored) {
            EXPECT_THROW(socios[field].setValue(c.in), DataError) << c.field;
            EXPECT_EQ(socios[field].value(), before) << c.field;
            continue;
        }
        socios[field].setValue(c.in);
        // Each accepted case is posted and the dataset re-enters edit, so the file is read back
        // after every single write.
        socios.post();
        EXPECT_EQ(column(QStringLiteral("SELECT \"%1\" FROM Socios WHERE IdSocio = 1").arg(field))
                      .value(0),
                  QString::fromUtf8(c.stored))
            << c.field;
        socios.edit();
    }
    socios.cancel();
    // The autoincrement key cannot be set, and no field can be set outside an edit or insert.
    EXPECT_THROW(socios["IdSocio"].setValue(9), DataError);
    EXPECT_THROW(socios["Nombre"].setValue(QStringLiteral("x")), DataError); // not editing
}

TEST_F(DatasetTest, WalksLocatesAndFilters)
{
    // A freshly opened dataset sits on its first row, with bof true.
    EXPECT_TRUE(socios.bof());
    QStringList seen;
    for (socios.first(); !socios.eof(); socios.next())
        seen << socios["Nombre"].asString();
    EXPECT_EQ(seen, names(socios));
    EXPECT_EQ(socios.recordCount(), 5);
    socios.last();
    // recNo counts from zero: the last of five records is 4.
    EXPECT_EQ(socios.recNo(), 4);
    socios.prior();
    EXPECT_EQ(socios.recNo(), 3);

    // Case-insensitive search still tells ñ from n: ñÚñez finds Ñúñez (key 3), not Núñez.
    EXPECT_TRUE(
        socios.locate(QStringLiteral("Nombre"), QStringLiteral("ñÚñez"), LocateCaseInsensitive));
    EXPECT_EQ(socios["IdSocio"].asInteger(), 3);
    // Partial matching keeps accents: Núñez does not begin with Nu because ú differs from u, so
    // Nuño is found.
    EXPECT_TRUE(socios.locate(QStringLiteral("Nombre"), QStringLiteral("Nu"), LocatePartialKey));
    EXPECT_EQ(socios["Nombre"].asString(), QStringLiteral("Nuño"));
    // Without options the search is case-sensitive; a failed search leaves the current row where
    // it was.
    EXPECT_FALSE(socios.locate(QStringLiteral("Nombre"), QStringLiteral("nuño")));
    EXPECT_EQ(socios["Nombre"].asString(), QStringLiteral("Nuño")); // unchanged when not found
    // Several fields are matched together; the text 12,5 compares equal to the stored balance
    // 12,50.
    EXPECT_TRUE(socios.locate({QStringLiteral("IdTipo"), QStringLiteral("Saldo")},
                              {1, QStringLiteral("12,5")}));
    EXPECT_EQ(socios["IdSocio"].asInteger(), 1);
    EXPECT_EQ(socios.lookup(QStringLiteral("IdSocio"), 2, QStringLiteral("Nombre")),
              QVariant(QStringLiteral("Álvarez")));

    // The filter keeps IdTipo 1, and locate no longer sees rows it hides, such as Álvarez.
    socios.setFilter([](const RecordView &r) { return r.integer(QStringLiteral("IdTipo")) == 1; });
    EXPECT_EQ(names(socios), (QStringList{QStringLiteral("Benítez"), QStringLiteral("Ñúñez"),
                                          QStringLiteral("Nuño")}));
    EXPECT_FALSE(socios.locate(QStringLiteral("Nombre"), QStringLiteral("Álvarez")));
    // A null filter shows all five rows again.
    socios.setFilter(nullptr);
    EXPECT_EQ(socios.recordCount(), 5);
}

TEST_F(DatasetTest, OrdersNamesTheSpanishWayAndRequeryKeepsTheCurrentRow)
{
    socios.close();
    // The order is set while the dataset is closed and takes effect on open.
    socios.setOrderBy(QStringLiteral("Nombre"));
    socios.open();
    // Spanish collation puts Á with A and sorts N before Ñ. Accents only break ties, so Núñez (e)
    // comes before Nuño (o).
    EXPECT_EQ(names(socios), (QStringList{QStringLiteral("Álvarez"), QStringLiteral("Benítez"),
                                          QStringLiteral("Núñez"), QStringLiteral("Nuño"),
                                          QStringLiteral("Ñúñez")}));
    ASSERT_TRUE(socios.locate(QStringLiteral("Nombre"), QStringLiteral("Nuño")));
    conn.exec(QStringLiteral("INSERT INTO Socios (Nombre) VALUES ('Abad')"));
    // The inserted Abad shifts every position, yet requery keeps Nuño as the current row.
    socios.requery();
    EXPECT_EQ(socios.recordCount(), 6);
    EXPECT_EQ(socios["Nombre"].asString(), QStringLiteral("Nuño"));
    // With Saldo descending, 125000 (Benítez) is first and -30000 (Álvarez) is last.
    socios.setOrderBy(QStringLiteral("Saldo DESC, Nombre"));
    socios.requery();
    EXPECT_EQ(names(socios).first(), QStringLiteral("Benítez"));
    EXPECT_EQ(names(socios).last(), QStringLiteral("Álvarez"));
}

TEST_F(DatasetTest, AppendedRowsTakeDefaultsAndTheirKey)
{
    // append moves the state to Insert and post returns it to Browse, so stateChanged fires twice.
    QSignalSpy states(&socios, &Dataset::stateChanged);
    // The hook runs during append after defaults are set; its own change does not count as a
    // modification, as isModified shows.
    socios.onNewRecord = [](Dataset &ds) { ds["Notas"].setValue(QStringLiteral("nuevo")); };
    socios.append();
    EXPECT_EQ(socios.state(), DatasetState::Insert);
    EXPECT_EQ(socios["Saldo"].asMoney(), Money());
    EXPECT_FALSE(socios["Activo"].asBool());
    EXPECT_FALSE(socios.isModified());
    socios["Nombre"].setValue(QStringLiteral("Zoilo"));
    socios.post();
    EXPECT_EQ(socios.state(), DatasetState::Browse);
    EXPECT_EQ(states.count(), 2);
    // The file assigns key 6 and the row sits last, at position 5.
    EXPECT_EQ(socios["IdSocio"].asInteger(), 6);
    EXPECT_EQ(socios.recNo(), 5);
    // The stored row holds the hook's note, the name, and the declared defaults for the rest.
    EXPECT_EQ(dump(QStringLiteral("Socios")).last(),
              QStringLiteral("6|Zoilo|nuevo|0|<null>|0|0|<null>|0"));

    // Insert puts the new row before the current one; cancel leaves nothing behind.
    socios.first();
    // insert places the new row before the current one; cancel removes it and returns to Benítez.
    socios.insert();
    socios["Nombre"].setValue(QStringLiteral("Primero"));
    socios.cancel();
    EXPECT_EQ(socios.recordCount(), 6);
    EXPECT_EQ(socios["Nombre"].asString(), QStringLiteral("Benítez"));
    socios.insert();
    socios["Nombre"].setValue(QStringLiteral("Primero"));
    socios.post();
    // A posted insert stays where it was placed, at position 0, instead of moving to the end.
    EXPECT_EQ(socios.recNo(), 0);
    EXPECT_EQ(names(socios).first(), QStringLiteral("Primero"));
}

TEST_F(DatasetTest, EventsRefuseAndLeaveRowAndFileAsTheyWere)
{
    // Snapshot used later to prove that every refusal below wrote nothing.
    const QStringList before = dump(QStringLiteral("Socios"));

    // beforePost refusing keeps the edit open with the user's values.
    socios.beforePost = [](Dataset &ds) {
        if (ds["Saldo"].asMoney() < Money())
            throw DataError(QStringLiteral("El saldo no puede ser negativo"));
    };
    socios.edit();
    socios["Saldo"].setValue(QStringLiteral("-1"));
    EXPECT_THROW(socios.post(), DataError);
    EXPECT_EQ(socios.state(), DatasetState::Edit);
    EXPECT_EQ(socios["Saldo"].asMoney(), Money::fromUnits(-1));
    socios.cancel();
    EXPECT_EQ(socios["Saldo"].asMoney(), Money::fromCents(1250));

    // A silent abort before delete keeps the row.
    socios.beforeDelete = [](Dataset &ds) {
        if (ds["IdSocio"].asInteger() == 1)
            throw SilentAbort();
    };
    // SilentAbort passes out of remove unchanged, and the row stays.
    EXPECT_THROW(socios.remove(), SilentAbort);
    EXPECT_EQ(socios.recordCount(), 5);

    // A field rule refusing keeps the old value; a rule that only warns keeps the new one.
    int warnings = 0;
    // A throwing rule refuses the value. A rule that returns normally lets the value through, so
    // counting calls serves as a warning.
    socios["Nombre"].onValidate = [](Field &, const QVariant &v) {
        if (v.toString().isEmpty())
            throw DataError(QStringLiteral("Indique el nombre"));
    };
    socios["Notas"].onValidate = [&](Field &, const QVariant &) { ++warnings; };
    socios.edit();
    EXPECT_THROW(socios["Nombre"].setValue(QString()), DataError);
    EXPECT_EQ(socios["Nombre"].asString(), QStringLiteral("Benítez"));
    socios["Notas"].setValue(QStringLiteral("aviso"));
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(socios["Notas"].asString(), QStringLiteral("aviso"));
    socios.cancel();

    // onNewRecord refusing leaves no insert pending; a required field blocks the post.
    socios.onNewRecord = [](Dataset &) { throw SilentAbort(); };
    EXPECT_THROW(socios.append(), SilentAbort);
    EXPECT_EQ(socios.state(), DatasetState::Browse);
    socios.onNewRecord = nullptr;
    socios["Nombre"].setRequired(true);
    socios.append();
    // With Nombre required and left empty, post throws.
    EXPECT_THROW(socios.post(), DataError);
    socios.cancel();

    EXPECT_EQ(dump(QStringLiteral("Socios")), before);

    // Other rows delete, with the after events.
    int afterDeletes = 0;
    socios.afterDelete = [&](Dataset &) { ++afterDeletes; };
    // Deleting the last row (Nuño) leaves four rows, with the new last one, position 3, current.
    socios.last();
    socios.remove();
    EXPECT_EQ(afterDeletes, 1);
    EXPECT_EQ(socios.recordCount(), 4);
    EXPECT_EQ(socios.recNo(), 3);
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM Socios")).value(0), QStringLiteral("4"));
}

TEST_F(DatasetTest, CalculatedAndLookupFieldsFollowTheRow)
{
    Dataset tipos(conn);
    tipos.setTable(QStringLiteral("Tipos"));
    tipos.open();
    socios.close();
    // The calculated field has size 12, so "Benítez (12,50 €)" is cut to "Benítez (12,". Like any
    // calculated field it cannot be written.
    socios.addCalculatedField(QStringLiteral("Ficha"), FieldType::Text, 12,
                              [](const RecordView &r) {
                                  return r.text(QStringLiteral("Nombre")) + QStringLiteral(" (") +
                                         r.text(QStringLiteral("Saldo")) + QLatin1Char(')');
                              });
    // Tipo maps this dataset's IdTipo to the Nombre of the Tipos row with the same IdTipo.
    socios.addLookupField(QStringLiteral("Tipo"), QStringLiteral("IdTipo"), &tipos,
                          QStringLiteral("IdTipo"), QStringLiteral("Nombre"));
    // Named fields come first; the rest follow in table order, so IdSocio is third.
    socios.setFieldOrder({QStringLiteral("Nombre"), QStringLiteral("Tipo")});
    socios.open();
    EXPECT_EQ(
        socios.fieldNames().mid(0, 3),
        (QStringList{QStringLiteral("Nombre"), QStringLiteral("Tipo"), QStringLiteral("IdSocio")}));
    EXPECT_EQ(socios["Ficha"].asString(), QStringLiteral("Benítez (12,")); // cut to 12
    EXPECT_TRUE(socios["Ficha"].isReadOnly());
    EXPECT_EQ(socios["Tipo"].asString(), QStringLiteral("Numerario"));
    socios.next();
    EXPECT_EQ(socios["Tipo"].asString(), QStringLiteral("Honorario"));
    socios.edit();
    socios["Nombre"].setValue(QStringLiteral("Ana"));
    // Calculated and lookup values follow edits before posting. "Ana (-3,00 €" is again exactly
    // twelve characters.
    socios["IdTipo"].setValue(1);
    EXPECT_EQ(socios["Ficha"].asString(), QStringLiteral("Ana (-3,00 €"));
    EXPECT_EQ(socios["Tipo"].asString(), QStringLiteral("Numerario"));
    // A lookup field is read-only.
    EXPECT_THROW(socios["Tipo"].setValue(QStringLiteral("x")), DataError);
    socios.post();
    socios.locate(QStringLiteral("Nombre"), QStringLiteral("Núñez"));
    // An IdTipo with no match gives a null lookup.
    EXPECT_TRUE(socios["Tipo"].isNull()); // IdTipo 0 refers to nothing
}

TEST_F(DatasetTest, AListThatFollowsItsTableReadsWhatOtherDatasetsWrite)
{
    // The list the drop-downs show, and the screen that edits the same table.
    Dataset list(conn), other(conn), screen(conn);
    for (Dataset *ds : {&list, &other, &screen}) {
        ds->setTable(QStringLiteral("Tipos"));
        ds->open();
    }
    // Only list follows the table; other keeps its rows until it is asked to requery.
    list.setFollowsTable(true);
    const QStringList before = names(list);
    QSignalSpy resets(&list, &Dataset::reset);

    screen.append();
    screen.setValue(QStringLiteral("Nombre"), QStringLiteral("Protector"));
    screen.post();
    EXPECT_EQ(names(list), before + QStringList{QStringLiteral("Protector")});
    EXPECT_EQ(names(other), before) << "a dataset that does not follow waits for its requery";

    screen.last();
    screen.edit();
    screen.setValue(QStringLiteral("Nombre"), QStringLiteral("Protectora"));
    screen.post();
    EXPECT_EQ(names(list).last(), QStringLiteral("Protectora"));

    // A row of its own being edited is not overrun; once posted, the list reads what it missed.
    list.first();
    list.edit();
    list.setValue(QStringLiteral("Nombre"), QStringLiteral("Numeraria"));
    screen.last();
    screen.remove();
    EXPECT_TRUE(list.isEditing());
    EXPECT_EQ(list.value(QStringLiteral("Nombre")).toString(), QStringLiteral("Numeraria"));
    list.post();
    other.requery();
    EXPECT_EQ(names(list), names(other));
    EXPECT_FALSE(names(list).contains(QStringLiteral("Protectora")));
    // One reset at least for each of screen's three writes: append, edit and delete.
    EXPECT_GE(resets.count(), 3);
}

TEST_F(DatasetTest, DetailFollowsItsMasterAndNewDetailRowsTakeTheMasterKey)
{
    Dataset cuotas(conn);
    cuotas.setTable(QStringLiteral("Cuotas"));
    // Cuotas shows only rows whose IdSocio equals the current socios row's IdSocio, and it
    // re-reads them as socios moves.
    cuotas.setMaster(&socios, QStringLiteral("IdSocio"), QStringLiteral("IdSocio"));
    cuotas.open();
    // Socio 1 has two fees. Socio 2 has one fee of 50000, which is 5 units. Socio 3 has none.
    EXPECT_EQ(cuotas.recordCount(), 2);
    socios.next();
    EXPECT_EQ(cuotas.recordCount(), 1);
    EXPECT_EQ(cuotas["Importe"].asMoney(), Money::fromUnits(5));
    socios.next();
    EXPECT_EQ(cuotas.recordCount(), 0);
    cuotas.append();
    // A new detail row takes the master's key, here 3.
    EXPECT_EQ(cuotas["IdSocio"].asInteger(), 3);
    cuotas["Importe"].setValue(QStringLiteral("7,5"));
    cuotas.post();
    socios.first();
    socios.locate(QStringLiteral("IdSocio"), 3);
    EXPECT_EQ(cuotas.recordCount(), 1);
    EXPECT_EQ(
        column(QStringLiteral("SELECT IdSocio || ':' || Importe FROM Cuotas WHERE IdCuota = 4"))
            .value(0),
        QStringLiteral("3:75000"));
    // A master being inserted has no key yet: its detail shows nothing.
    socios.append();
    EXPECT_EQ(cuotas.recordCount(), 0);
    socios.cancel();
    EXPECT_EQ(cuotas.recordCount(), 1);
}

TEST_F(DatasetTest, BeforeInsertCanRefuseOrPostTheMasterFirst)
{
    Dataset cuotas(conn);
    cuotas.setTable(QStringLiteral("Cuotas"));
    cuotas.setMaster(&socios, QStringLiteral("IdSocio"), QStringLiteral("IdSocio"));
    cuotas.open();
    const QStringList before = dump(QStringLiteral("Cuotas"));

    // Refused: no new row, no state change, nothing written.
    cuotas.beforeInsert = [](Dataset &) { throw DataError(QStringLiteral("No se puede.")); };
    int newRecords = 0;
    cuotas.onNewRecord = [&](Dataset &) { ++newRecords; };
    EXPECT_THROW(cuotas.append(), DataError);
    cuotas.beforeInsert = [](Dataset &) { throw SilentAbort(); };
    EXPECT_THROW(cuotas.insert(), SilentAbort);
    EXPECT_EQ(cuotas.state(), DatasetState::Browse);
    EXPECT_EQ(newRecords, 0);
    EXPECT_EQ(cuotas.recordCount(), 2);
    EXPECT_EQ(dump(QStringLiteral("Cuotas")), before);

    // A master still being inserted is posted first, so the detail row takes its new key.
    cuotas.beforeInsert = [](Dataset &ds) {
        if (ds.master()->state() == DatasetState::Insert)
            ds.master()->post();
    };
    socios.append();
    socios["Nombre"].setValue(QStringLiteral("Nuevo"));
    cuotas.append();
    EXPECT_EQ(socios.state(), DatasetState::Browse);
    const qint64 newKey = socios["IdSocio"].asInteger();
    EXPECT_GT(newKey, 5);
    EXPECT_EQ(cuotas["IdSocio"].asInteger(), newKey);
    cuotas["Importe"].setValue(QStringLiteral("2"));
    cuotas.post();
    EXPECT_EQ(column(QStringLiteral("SELECT Importe FROM Cuotas WHERE IdSocio = ?"), {newKey}),
              QStringList{QStringLiteral("20000")});
}

TEST_F(DatasetTest, RollingBackAnyLevelMakesDatasetsReadTheFileAgain)
{
    Dataset tipos(conn);
    tipos.setTable(QStringLiteral("Tipos"));
    tipos.open();
    QSignalSpy resets(&socios, &Dataset::reset);
    {
        Transaction outer(conn);
        socios.edit();
        socios["Saldo"].setValue(QStringLiteral("99"));
        socios.post();
        {
            Transaction inner(conn);
            tipos.append();
            tipos["Nombre"].setValue(QStringLiteral("Juvenil"));
            tipos.post();
            EXPECT_EQ(tipos.recordCount(), 3);
        } // inner level rolls back: the new type is gone, the balance stays
        EXPECT_EQ(tipos.recordCount(), 2);
        EXPECT_EQ(socios["Saldo"].asMoney(), Money::fromUnits(99));
        EXPECT_GE(resets.count(), 1);
    } // the outer level rolls back too
    EXPECT_EQ(socios["Saldo"].asMoney(), Money::fromCents(1250));
    EXPECT_EQ(socios["IdSocio"].asInteger(), 1);
    EXPECT_EQ(tipos.recordCount(), 2);
}

TEST_F(DatasetTest, AFailedWriteLeavesTheEditOpenAndTheFileUnchanged)
{
    const QStringList before = dump(QStringLiteral("Socios"));
    // The hook makes every statement beginning with UPDATE fail. post throws, but the edit stays
    // open with the user's value until cancel restores the stored one.
    conn.setFaultHook([](const QString &sql) { return sql.startsWith(QLatin1String("UPDATE")); });
    socios.edit();
    socios["Nombre"].setValue(QStringLiteral("Cambiado"));
    EXPECT_THROW(socios.post(), DataError);
    EXPECT_EQ(socios.state(), DatasetState::Edit);
    EXPECT_EQ(socios["Nombre"].asString(), QStringLiteral("Cambiado"));
    conn.setFaultHook(nullptr);
    socios.cancel();
    EXPECT_EQ(socios["Nombre"].asString(), QStringLiteral("Benítez"));
    EXPECT_EQ(dump(QStringLiteral("Socios")), before);

    // A row appended inside a transaction that fails later disappears from the dataset.
    try {
        Transaction t(conn);
        socios.append();
        socios["Nombre"].setValue(QStringLiteral("Fantasma"));
        socios.post();
        conn.setFaultHook([](const QString &) { return true; });
        conn.exec(QStringLiteral("UPDATE Socios SET Saldo = 0"));
        t.commit();
    } catch (const DataError &) {
    }
    conn.setFaultHook(nullptr);
    EXPECT_FALSE(socios.locate(QStringLiteral("Nombre"), QStringLiteral("Fantasma")));
    EXPECT_EQ(socios.recordCount(), 5);
    EXPECT_EQ(dump(QStringLiteral("Socios")), before);
}

TEST_F(DataFixture, QueriesAreReadOnlyAndTakeTypesAndParameters)
{
    // Importe > 1 unit (10000 raw) keeps all three fees, so socio 1 totals 30 units and socio 2
    // totals 5. With 10 units, only the 200000 fee passes, totalling 20,00. SUM has no declared
    // type, hence setFieldType.
    Dataset q(conn);
    q.setQuery(
        QStringLiteral(
            "SELECT IdSocio, SUM(Importe) AS Total FROM Cuotas WHERE Importe > ? GROUP BY IdSocio"),
        {QVariant::fromValue(Money::fromUnits(1))});
    q.setFieldType(QStringLiteral("Total"), FieldType::Money);
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q["Total"].asMoney(), Money::fromUnits(30));
    EXPECT_EQ(q.rowId(), 1);
    // A query is not editable, and edit throws rather than entering a state it cannot post.
    EXPECT_FALSE(q.isEditable());
    EXPECT_THROW(q.edit(), DataError);
    q.close();
    q.setParams({QVariant::fromValue(Money::fromUnits(10))});
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q["Total"].displayText(), QStringLiteral("20,00 €"));
}
