// The printed lists' queries against an association file: which rows each one lists, in which
// order, and what the due-item list sums and calls each row.
#include "AssocFixture.h"
#include "Comunes/DatasetReportSource.h"
#include "app/ReportsDtm.h"
#include "platform/core/SpanishFormat.h"

using kv::data::Dataset;

namespace
{

// Each test gets AssocTest's database plus a new TdtmReports built on it, so the report queries
// see only the rows that test inserts.
class ReportQueries : public AssocTest
{
protected:
    void SetUp() override
    {
        AssocTest::SetUp();
        // Built after the base SetUp has run, on the same db() that the tests fill.
        reports = std::make_unique<TdtmReports>(db());
    }
    // Each row's values of the named fields, joined by '|'.
    QStringList rows(Dataset *q, const QStringList &fields)
    {
        // Each cell is formatted by its own field, so the expectations hold printed text such as
        // "-25,00 €" rather than raw values.
        q->open();
        QStringList out;
        for (int r = 0; r < q->recordCount(); ++r) {
            QStringList cells;
            for (const QString &f : fields)
                cells << q->fieldByName(f).format(q->record(r).value(f));
            // An empty cell leaves two bars side by side, or a trailing bar when it is last, as
            // with "9,00 €|" for a due item of no kind.
            out << cells.join(u'|');
        }
        return out;
    }
    // Only the value and the id are bound. The column name is placed into the SQL text itself. An
    // id with no row updates nothing.
    void setMember(int id, const QString &column, const QVariant &value)
    {
        // column is one of this test's constants
        db().exec(QStringLiteral("UPDATE Asociados SET %1 = ? WHERE IdAsociado = ?").arg(column),
                  {value, id});
    }
    void addDueItem(int member, const QDate &fecha, kv::Money importe, const QVariant &cuota,
                    const QVariant &actividad, const QVariant &material)
    {
        // Pendiente starts equal to Importe, so each item is wholly unpaid, and payment form and
        // state are both fixed at 1. The cuota, actividad and material values are stored exactly
        // as given, so a test can store 0 or null.
        db().exec(QStringLiteral(
                      "INSERT INTO Vencimientos (IdAsociado, Fecha, Importe, Pendiente, IdCuota, "
                      "IdActividad, IdMaterial, IdFormaPago, IdVencEstado) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1)"),
                  {member, fecha, QVariant::fromValue(importe), QVariant::fromValue(importe), cuota,
                   actividad, material});
    }
    std::unique_ptr<TdtmReports> reports;
};

TEST_F(ReportQueries, DebtorsAreMembersWithANegativeBalanceByName)
{
    const int zoe = addMember("Zoe", "Vidal");
    const int ana = addMember("ana", "Ruiz");
    const int cero = addMember("Luis", "Sanz");
    const int credito = addMember("Marta", "Gil");
    // One cent below zero is the smallest debt, and it must still be listed.
    setMember(zoe, "Saldo", QVariant::fromValue(eur(-0.01)));
    setMember(ana, "Saldo", QVariant::fromValue(eur(-25)));
    // A zero balance and a positive balance must both be left out.
    setMember(cero, "Saldo", QVariant::fromValue(eur(0)));
    setMember(credito, "Saldo", QVariant::fromValue(eur(3)));
    // In plain byte order 'Z' sorts before 'a'. "ana" coming first shows that names are compared
    // without regard to case.
    EXPECT_EQ(rows(reports->qryAsociadosDeudores, {"Nombre", "Apellidos", "Saldo"}),
              QStringList({"ana|Ruiz|-25,00 €", "Zoe|Vidal|-0,01 €"}));
}

TEST_F(ReportQueries, LabelsNeedAnAddressAndAKnownTitle)
{
    // The lowest title id that exists, so the listed members carry a title the query can find, and
    // trName is the text expected in each label.
    const int tr = sql("SELECT MIN(IdTratamiento) FROM Tratamientos").toInt();
    const QString trName =
        sql("SELECT Nombre FROM Tratamientos WHERE IdTratamiento = ?", {tr}).toString();
    struct Case {
        const char *nombre, *apellidos, *direccion;
        int tratamiento;
    } cases[] = {{"Pilar", "Ortiz", "C/ Mayor 1", tr},
                 {"Ángel", "Bravo", "Pza. Sol 2", tr},
                 {"Sin", "Dirección", "", tr},
                 {"Otro", "Tratamiento", "C/ Luna 3", 9999}};
    // The last two cases differ from a listed member in one thing each: an empty address, or a
    // title id (9999) that the expected result leaves out.
    for (const Case &c : cases) {
        const int id = addMember(QString::fromUtf8(c.nombre), QString::fromUtf8(c.apellidos));
        setMember(id, "Direccion", QString::fromUtf8(c.direccion));
        setMember(id, "IdTratamiento", c.tratamiento);
    }
    // Direccion is never set on this member, so it stays as addMember left it, and the member must
    // not be listed.
    addMember("Nadie", "Nulo"); // no address at all
    // Nombre prints first name and surname joined by a blank. "Ángel" comes before "Pilar"
    // although it was inserted second.
    EXPECT_EQ(rows(reports->qryEtiquetasAsociados, {"Tratamiento", "Nombre", "Direccion"}),
              QStringList({trName + QString::fromUtf8("|Ángel Bravo|Pza. Sol 2"),
                           trName + "|Pilar Ortiz|C/ Mayor 1"}));
}

TEST_F(ReportQueries, DueItemsAreSummedPerMemberDateAndKind)
{
    const int a = addMember("Ana", "Ruiz", 1, "A1");
    // A second member with the same code and name, so a per-member grouping must keep its sums
    // apart from a's.
    const int b = addMember("Ana", "Ruiz", 1, "A1"); // same printed columns, another member
    const QDate d1(2026, 3, 5), d2(2026, 3, 20);
    addDueItem(a, d1, eur(10), 1, 0, 0);
    addDueItem(a, d1, eur(2.5), 1, 0, 0);        // same member, date and kind: summed
    addDueItem(a, d2, eur(7), 1, 0, 0);          // same month, another date: its own row
    addDueItem(b, d1, eur(4), 0, 0, 3);          // material only
    addDueItem(b, d2, eur(1), 0, 5, QVariant()); // activity, empty material
    addDueItem(b, d2, eur(9), 0, 0, 0);          // no origin
    Dataset *q = reports->qryVencimientosAsociados;
    // Ordered by date; rows of one date and surname come in no set order.
    const QStringList got = rows(q, {"Codigo", "Mes", "Total", "TotalPdt", "Tipo"});
    // Five groups: a on d1 (10 + 2,50 = 12,50), b on d1, a on d2, b's activity item on d2, and b's
    // item of no origin on d2.
    ASSERT_EQ(got.size(), 5);
    // The first two rows are those of 5 March and the other three those of 20 March. Sorting each
    // half makes the check independent of order within a date.
    QStringList first = got.mid(0, 2), second = got.mid(2);
    first.sort();
    second.sort();
    EXPECT_EQ(first, QStringList({"A1|marzo 2026|12,50 €|12,50 €|Cuota",
                                  "A1|marzo 2026|4,00 €|4,00 €|Material"}));
    EXPECT_EQ(second,
              QStringList({"A1|marzo 2026|1,00 €|1,00 €|Actividad",
                           "A1|marzo 2026|7,00 €|7,00 €|Cuota", "A1|marzo 2026|9,00 €|9,00 €|"}));
    QStringList fields;
    // Hidden fields are left out, so this checks both which columns a report prints and their
    // order.
    for (int i = 0; i < q->fieldCount(); ++i)
        if (q->fieldAt(i)->isVisible())
            fields << q->fieldAt(i)->name();
    EXPECT_EQ(fields, QStringList({"Codigo", "NIF", "Empresa", "Nombre", "Apellidos", "Mes",
                                   "Total", "TotalPdt", "Tipo"}));
}

TEST_F(ReportQueries, ReservationsFromTodayOnByDate)
{
    const int m = addMember("Eva", "Lago");
    db().exec("INSERT INTO Material (Nombre) VALUES ('Pista de tenis')");
    const int mat = int(db().lastInsertId());
    const QDate today = QDate::currentDate();
    // Inserted out of date order, so the expected order can only come from the query. The day
    // before today must be dropped and today kept.
    for (const QDate &d : {today.addDays(3), today.addDays(-1), today})
        db().exec("INSERT INTO Reservas (IdMaterial, IdAsociado, Fecha, Comentario) "
                  "VALUES (?, ?, ?, 'x')",
                  {mat, m, d});
    EXPECT_EQ(rows(reports->qryReservasMaterial, {"Material", "Fecha", "Nombre"}),
              QStringList({"Pista de tenis|" + kv::formatDate(today) + "|Eva",
                           "Pista de tenis|" + kv::formatDate(today.addDays(3)) + "|Eva"}));
}

TEST_F(ReportQueries, EnrolmentsByActivityWithTheirTariff)
{
    const int m = addMember("Eva", "Lago");
    struct Act {
        const char *nombre, *tarifa;
        double importe;
    } acts[] = {{"Yoga", "Mensual", 20}, {"Ajedrez", "Anual", 35.5}};
    for (const Act &a : acts) {
        db().exec("INSERT INTO Actividades (Nombre, Lugar) VALUES (?, 'Sede')",
                  {QString::fromUtf8(a.nombre)});
        const qint64 act = db().lastInsertId();
        db().exec("INSERT INTO TarifasAct (IdActividad, Nombre, Importe) VALUES (?, ?, ?)",
                  {act, QString::fromUtf8(a.tarifa), QVariant::fromValue(eur(a.importe))});
        const qint64 tar = db().lastInsertId();
        db().exec("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, Cantidad) VALUES (?, ?, 2)",
                  {m, tar});
    }
    // An activity with no tariff and no enrolment must not appear. The two listed activities come
    // out by name, Ajedrez before Yoga.
    db().exec("INSERT INTO Actividades (Nombre) VALUES ('Sin alumnos')");
    EXPECT_EQ(rows(reports->qryAsociadosActividad, {"Actividad", "Tarifa", "Importe", "Cantidad"}),
              QStringList({"Ajedrez|Anual|35,50 €|2", "Yoga|Mensual|20,00 €|2"}));
}

} // namespace

// A report reads the due items one date at a time, holding only the rows read last: the rows
// and their order are the whole query's, and a row asked for again after the window has moved
// on is read again from its date.
TEST_F(ReportQueries, DueItemsReportReadByDateGivesTheWholeQuerysRows)
{
    // Out of order on purpose: the query must return January, then February, then March, 1500 rows
    // each.
    const QDate dates[] = {QDate(2026, 3, 1), QDate(2026, 1, 1), QDate(2026, 2, 1)};
    {
        kv::data::Transaction t(db());
        // All 4500 inserts run in one transaction, committed once.
        for (int i = 0; i < 1500; ++i) {
            // Surnames count down from Apellido1499 to Apellido0000. Padding to four digits makes
            // text order equal number order, so within a date the surname order reverses insertion
            // order.
            const int m = addMember(QStringLiteral("Socio"),
                                    QStringLiteral("Apellido%1").arg(1499 - i, 4, 10, QChar('0')),
                                    1, QString::number(i));
            for (int d = 0; d < 3; ++d)
                addDueItem(m, dates[d], eur(1 + (i + d) % 7), (i + d) % 3 == 0 ? 1 : 0,
                           (i + d) % 3 == 1 ? 2 : 0, (i + d) % 3 == 2 ? 3 : 0);
        }
        t.commit();
    }
    const QStringList fields{"Codigo", "Apellidos", "Mes", "Total", "Tipo"};
    TdtmReports whole(db());
    // A separate TdtmReports read the ordinary way gives the reference rows.
    const QStringList expected = rows(whole.qryVencimientosAsociados, fields);
    ASSERT_EQ(expected.size(), 4500);

    Dataset *q = reports->qryVencimientosAsociados;
    // Set before open so that the open itself does not read all the rows.
    q->setReadOnDemand(true);
    q->open();
    const DatasetReportSource source(*q);
    ASSERT_TRUE(source.isStreamed());
    QVector<int> at;
    for (const QString &f : fields)
        at << source.visibleFieldIndex(f);
    auto row = [&](int r) {
        QStringList cells;
        for (int k = 0; k < fields.size(); ++k) {
            const QVariant v = source.value(r, at[k]);
            // Total comes back as raw cents and is printed with toSpanish to match the text that
            // rows() produced.
            cells << (fields[k] == "Total" ? kv::Money::fromRaw(v.toLongLong()).toSpanish()
                                           : v.toString());
        }
        return cells.join(u'|');
    };
    QStringList got;
    for (int r = 0; source.hasRow(r); ++r) {
        got << row(r);
        // Row 4200 lies in March (rows 3000 to 4499). Row 10 lies in January and row 1600 in
        // February, both behind the window.
        if (r == 4200) {
            // A page shown again meanwhile: rows behind, of two dates.
            EXPECT_EQ(row(10), expected[10]);
            EXPECT_EQ(row(1600), expected[1600]);
        }
    }
    EXPECT_EQ(got, expected);
    // The count is checked only after the last row has been read.
    EXPECT_EQ(source.rowCount(), 4500);
    EXPECT_EQ(row(0), expected.first()); // read again from its date
    EXPECT_EQ(row(2999), expected[2999]);
    // All rows were read through the source, so the dataset still reports rows pending.
    EXPECT_TRUE(q->rowsPending()); // the dataset itself never held the rows
}
