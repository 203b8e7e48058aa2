// The remittance marks, records and collects its receipts set-based; what it writes is exactly
// what marking, writing the history line of and collecting one receipt after the other writes:
// the same rows, the same order of ids, the same texts and amounts.
#include "bank/Remittance.h"

#include "tests/app/data/AssocFixture.h"

#include <QFile>

namespace
{

const QDate kToday(2010, 1, 10);

// The receipts one after the other, as the remittance has always recorded them.
void recordOneByOne(Tdtm &dm)
{
    kv::data::Connection &db = dm.Connection();
    struct Row {
        int id, member;
        QString descripcion;
        kv::Money pendiente;
        bool autoCobrar, valid;
    };
    std::vector<Row> rows;
    // The query selects pending, unmarked due items of a method that sends receipts, dated in
    // January 2010, ordered by date and then id, the order the file uses.
    kv::data::Query q(
        db, QStringLiteral("SELECT V.IdVencimiento, V.IdAsociado, V.Descripcion, V.Pendiente, "
                           "FP.AutoCobrar, A.BancoEntidad, A.BancoOficina, A.BancoDC, "
                           "A.BancoCuenta FROM Vencimientos V INNER JOIN Asociados A ON "
                           "A.IdAsociado = V.IdAsociado INNER JOIN FormasPago FP ON "
                           "FP.IdFormaPago = V.IdFormaPago WHERE V.Pendiente > 0 AND "
                           "COALESCE(V.CSB19, 0) = 0 AND COALESCE(FP.CSB19, 0) <> 0 AND "
                           "substr(V.Fecha, 1, 10) BETWEEN '2010-01-01' AND '2010-01-31' "
                           "ORDER BY V.Fecha, V.IdVencimiento"));
    while (q.next())
        rows.push_back({int(q.toInt64(0)), int(q.toInt64(1)), q.toText(2), q.toMoney(3),
                        q.toBool(4),
                        IsValidDebtorAccount(q.toText(5), q.toText(6), q.toText(7), q.toText(8))});
    // All marks, history lines and payments are made inside one transaction and committed together
    // at the end.
    kv::data::Transaction tx(db);
    for (const Row &r : rows) {
        if (!r.valid)
            continue;
        db.exec(QStringLiteral("UPDATE Vencimientos SET CSB19 = 1 WHERE IdVencimiento = ?"),
                {r.id});
        dm.AddHistory(QStringLiteral("Nuevo recibo: %1").arg(r.descripcion), r.member, r.pendiente);
        // A due item is paid at once only when its payment method collects automatically.
        if (r.autoCobrar) {
            ASSERT_TRUE(dm.PayDueItem(r.id));
        }
    }
    tx.commit();
}

class RemittanceWriting : public AssocTest
{
protected:
    int member(const QString &nombre, int method, const QString &cuenta = "1234567890")
    {
        const int id = addMember(nombre, QStringLiteral("Núñez"), method, nombre.left(3));
        db().exec("UPDATE Asociados SET BancoEntidad = '1234', BancoOficina = '5678', "
                  "BancoDC = '06', BancoCuenta = ?, Direccion = 'Mayor 1', CP = '28001', "
                  "Poblacion = 'Madrid' WHERE IdAsociado = ?",
                  {cuenta, id});
        return id;
    }
    void dueItem(int member, double amount, const QDate &date, const QString &text = "Cuota")
    {
        EXPECT_GT(dm->CreateDueItem(member, text, 0, 0, 0, eur(amount), date), 0);
    }
    // Every row, the history's time of day of the lines after `from` left out.
    QString rows(Tdtm &d, qint64 from)
    {
        // History lines written after `from` have their date overwritten with a fixed text,
        // because the two runs write them at different moments and the dumps would otherwise
        // differ.
        d.Connection().exec(QStringLiteral("UPDATE Historico SET Fecha = 'ahora' WHERE "
                                           "IdHistorico > ?"),
                            {from});
        return dumpFile(d.Connection());
    }
};

} // namespace

TEST_F(RemittanceWriting, SetBasedRecordsWhatOneReceiptAfterTheOtherRecords)
{
    db().exec("UPDATE Config SET AsoNIF = 'G12345678', AsoSufijo = '000', "
              "AsoPresentador = 'Club', AsoEntidad = '2100', AsoOficina = '0123', AsoDC = '45', "
              "AsoCuenta = '1234567890'");
    // Bank methods: one collected at once into the cash book, one not collected at once.
    db().exec("INSERT INTO FormasPago (IdFormaPago, Nombre, CSB19, AutoCobrar, Caja) VALUES "
              "(4, 'Recibo con caja', 1, 1, 1), (5, 'Recibo sin cobro', 1, 0, 0)");
    const int ana = member("Ana", 2), luis = member("Luis", 4), eva = member("Eva", 5);
    const int sin = member("Sin cuenta", 2, "123456789");
    const int credito = member("Crédito", 4);
    // A payment of 12 € made beforehand becomes the member's credit, so the 30 € due item is
    // created with only 18 € pending.
    addPayment(credito, eur(12));
    dueItem(ana, 10, {2010, 1, 20});
    // The description is too long for a history line, so both ways must shorten it in the same
    // way.
    dueItem(luis, 15.5, {2010, 1, 5},
            QStringLiteral("Cuota con un texto muy largo que no cabe "
                           "en la línea del histórico"));
    dueItem(eva, 7, {2010, 1, 5});
    dueItem(sin, 9, {2010, 1, 6});
    dueItem(ana, 20, {2010, 1, 5});
    dueItem(credito, 30, {2010, 1, 7}); // 12 covered by credit: 18 pending
    dueItem(luis, 4, {2010, 1, 7});
    dueItem(ana, 3, {2010, 2, 1}); // outside the period
    // The highest history id before any run marks where the rows written by the runs begin.
    const qint64 history =
        sql(QStringLiteral("SELECT MAX(IdHistorico) FROM Historico")).toLongLong();
    // The data module is closed before the file is copied, so both copies hold the same committed
    // state.
    dm->Close();

    const auto copy = [&](const char *name) {
        const QString f = path(QString::fromLatin1(name));
        EXPECT_TRUE(QFile::copy(path("asoc.kvr"), f));
        return f;
    };
    const QString a = copy("a.kvr"), b = copy("b.kvr");
    QString setBased, oneByOne;
    {
        Tdtm d;
        ASSERT_TRUE(d.OpenFile(a));
        d.OpenTables();
        TRemittance r(d);
        const RemittanceResult res = r.GenerateReceipts({2010, 1, 1}, {2010, 1, 31},
                                                        path("remesa.txt"), {2010, 1, 15}, kToday);
        // Six due items qualify: Ana's 10 and 20, Luis's 15,5 and 4, Eva's 7 and the member with
        // credit's 18; the member without a valid account is skipped and the February due item
        // lies outside the range.
        EXPECT_EQ(res.Count, 6);
        EXPECT_EQ(res.SkippedAccount, 1);
        const kv::ConsistencyReport report = kv::CheckConsistency(d.Connection());
        EXPECT_TRUE(report.ok()) << qPrintable(report.problems.join(u'\n'));
        setBased = rows(d, history);
    }
    {
        Tdtm d;
        ASSERT_TRUE(d.OpenFile(b));
        d.OpenTables();
        recordOneByOne(d);
        oneByOne = rows(d, history);
    }
    EXPECT_EQ(prompts.count("error"), 0);
    EXPECT_TRUE(setBased == oneByOne);
    // When the dumps differ, the first differing line is reported on its own, so a failure shows
    // where the two ways diverge.
    const QStringList x = setBased.split(u'\n'), y = oneByOne.split(u'\n');
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
        if (x[i] != y[i]) {
            ADD_FAILURE() << "line " << i << ":\n  set-based:  " << qPrintable(x[i])
                          << "\n  one by one: " << qPrintable(y[i]);
            break;
        }
    // The cash book got the automatic collections of its method, in order.
    EXPECT_NE(setBased.indexOf(QStringLiteral("Vencimiento: Cuota con un texto")), -1);
}
