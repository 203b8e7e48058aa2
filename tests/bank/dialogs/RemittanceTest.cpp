// The remittance on a real association file: selection, the file, marks, history, automatic
// payments, and the all-or-nothing rule.
#include "bank/Remittance.h"

#include "bank/CSB19Dlg.h"

#include "tests/app/data/AssocFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace
{

// Ten January 2010 is passed as today, so the remittance period is January 2010.
const QDate kToday(2010, 1, 10);

class Remittance : public AssocTest
{
protected:
    // Each test starts with the association's own tax id, presenter name and bank account filled
    // in, so the header records can be written.
    void SetUp() override
    {
        AssocTest::SetUp();
        db().exec("UPDATE Config SET AsoNIF = 'G12345678', AsoSufijo = '000', "
                  "AsoPresentador = 'Club Peña', AsoEntidad = '2100', AsoOficina = '0123', "
                  "AsoDC = '45', AsoCuenta = '1234567890'");
    }
    // A member paying by direct debit (method 2 collects automatically) with an account.
    int debtor(const QString &nombre, const QString &cuenta = "1234567890",
               const QString &empresa = {})
    {
        const int id = addMember(nombre, QStringLiteral("Ruiz"), 2);
        // The default account 1234 5678 06 1234567890 has correct check digits, as the
        // DebtorAccount test confirms.
        db().exec("UPDATE Asociados SET BancoEntidad = '1234', BancoOficina = '5678', "
                  "BancoDC = '06', BancoCuenta = ?, Empresa = ?, Direccion = 'Mayor 1', "
                  "CP = '28001', Poblacion = 'Madrid' WHERE IdAsociado = ?",
                  {cuenta, empresa, id});
        return id;
    }
    int dueItem(int member, const char *amount, const QDate &date, int method = 2)
    {
        // The member's payment method is set before the due item is created, so a method passed
        // here, such as 1 for cash, decides whether that due item goes to the bank.
        db().exec("UPDATE Asociados SET IdFormaPago = ? WHERE IdAsociado = ?", {method, member});
        // Amounts are parsed with a comma as the decimal mark, and the parse result is
        // dereferenced without a check, so the amount text must be valid.
        const int id = dm->CreateDueItem(member, QStringLiteral("Cuota"), 0, 0, 0,
                                         *kv::Money::parse(QString::fromLatin1(amount)), date);
        EXPECT_GT(id, 0);
        return id;
    }
    RemittanceResult run(const QString &file, TRemittance *custom = nullptr)
    {
        TRemittance own(*dm);
        // A caller can pass its own TRemittance, for example one with a BeforeCommit hook;
        // otherwise a fresh one on the fixture's data module is used.
        TRemittance &r = custom ? *custom : own;
        return r.GenerateReceipts(QDate(2010, 1, 1), QDate(2010, 1, 31), file, QDate(2010, 1, 15),
                                  kToday);
    }
    // Files in the folder besides the association file and its journal.
    QStringList otherFiles()
    {
        QStringList out;
        // Hidden files are listed too, so a leftover temporary file from a failed run would
        // appear; names starting with asoc.kvr are the association file and its journal.
        for (const QString &f : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden))
            if (!f.startsWith("asoc.kvr"))
                out << f;
        return out;
    }
    QByteArray read(const QString &file)
    {
        QFile f(file);
        // An unreadable or missing file reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(Remittance, WritesMarksPaysAndRecordsTheDueItemsOfThePeriod)
{
    const int ana = debtor("Ana");
    const int empresa = debtor("Luis", "1234567890", QString::fromUtf8("Peñas S.L."));
    const int a = dueItem(ana, "10", QDate(2010, 1, 31)); // last day of the range: included
    const int b = dueItem(empresa, "15,5", QDate(2010, 1, 5));
    const int outside = dueItem(ana, "7", QDate(2010, 2, 1));
    const int cash = dueItem(ana, "3", QDate(2010, 1, 20), 1); // cash: not for the bank
    const QString file = path("remesa.txt");

    const RemittanceResult r = run(file);
    // Only the two due items of January with a bank method count: 10 plus 15,5 gives 25,5.
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(r.Total, *kv::Money::parse("25,5"));
    const QByteArray bytes = read(file);
    ASSERT_EQ(bytes.size(), (2 * 2 + 4) * 164);
    // Ordered by date: the company's receipt first, with its name upper-cased.
    EXPECT_EQ(bytes.mid(164 * 2 + 28, 11), QByteArray("PE\xA5"
                                                      "AS S.L. "));
    EXPECT_EQ(bytes.mid(164 * 2 + 98, 6), QByteArray::number(b).leftJustified(6, ' '));
    // Ana's debit is record 4, after the first receipt's debit and domicile records.
    EXPECT_EQ(bytes.mid(164 * 4 + 28, 9), QByteArray("ANA RUIZ "));
    // Record 7 is the last one, whose ten digits at offset 88 hold the total in cents: 25,5 €
    // becomes 0000002550.
    EXPECT_EQ(bytes.mid(164 * 7 + 88, 10), QByteArray("0000002550"));

    for (int id : {a, b}) {
        EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {id}).toInt(), 1);
        EXPECT_TRUE(pendiente(id).isZero()) << "automatic collection pays the due item";
    }
    for (int id : {outside, cash})
        EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {id}).toInt(), 0);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Historico WHERE Accion = 'Nuevo recibo: Cuota'").toInt(),
              2);
    expectConsistent();

    // Nothing is selected twice.
    const RemittanceResult again = run(path("otra.txt"));
    // The due items sent the first time are already marked, so the second run finds nothing and
    // writes no file.
    EXPECT_EQ(again.Count, 0);
    EXPECT_FALSE(QFile::exists(path("otra.txt")));
}

TEST_F(Remittance, SkipsMembersWithoutAValidAccountAndWritesNoFileWhenNothingIsLeft)
{
    // Three accounts, each invalid for a different reason, are given to three members named Eva,
    // one due item each.
    for (const char *cuenta : {"123456789", "1234567891", "12345A7890"}) // short, bad check, letter
        dueItem(debtor("Eva", QString::fromLatin1(cuenta)), "10", QDate(2010, 1, 10));
    // The whole database is dumped before the run, so the test can show that skipping every
    // receipt leaves no row changed and no stray file behind.
    const QString before = dumpFile(db());
    const RemittanceResult r = run(path("remesa.txt"));
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(r.SkippedAccount, 3);
    EXPECT_FALSE(QFile::exists(path("remesa.txt")));
    EXPECT_EQ(dumpFile(db()), before);
    EXPECT_EQ(otherFiles(), QStringList());
}

// The summary tells one fact per line: the total, how many due items were left out, then each
// member left out, once, as the lists name them, and why.
TEST_F(Remittance, TheSummaryNamesEachMemberLeftOutAndWhyOnALineOfItsOwn)
{
    // With the member format '%a, %n' the summary names members as surname, name.
    db().exec("UPDATE Config SET FormatoAsociado = '%a, %n'");
    // An amount of 2660 shows the thousands separator of the summary's total, 2.660,00 €.
    dueItem(debtor("Ana"), "2660", QDate(2010, 1, 10));
    const int eva = debtor("Eva", "123456789");
    dueItem(eva, "10", QDate(2010, 1, 11));
    dueItem(eva, "12", QDate(2010, 1, 12));
    // The member is renamed after her due items exist, and the summary is expected to use the new
    // name.
    db().exec("UPDATE Asociados SET Apellidos = 'Díaz Romero', Nombre = 'Elena' "
              "WHERE IdAsociado = ?",
              {eva});
    // The count of due items left out is 3, Eva's two and Luis's one, while each member is named
    // once.
    dueItem(debtor("Luis", "1234567891"), "5", QDate(2010, 1, 13));

    TdlgCSB19 dlg(*dm);
    dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
    dlg.Today = kToday;
    dlg.show(); // on the current month
    dlg.edtFilename->setText(path("remesa.txt"));
    QString title, text;
    dlg.OnSummary = [&](const QString &, const QString &t, const QString &d) {
        title = t;
        text = d;
    };
    // If generation fails, the last message prompted, with its detail, is printed to explain why.
    ASSERT_TRUE(dlg.GenerateReceipts(path("remesa.txt"), QDate(2010, 1, 15)))
        << (prompts.messages.empty()
                ? std::string()
                : (prompts.messages.back().text + u' ' + prompts.messages.back().detail)
                      .toStdString());
    EXPECT_EQ(title, QStringLiteral("Se han generado 1 recibos"));
    EXPECT_EQ(text.split(u'\n'),
              QStringList({QStringLiteral("Por un importe total de 2.660,00 €"),
                           QStringLiteral("No incluidos por cuenta incorrecta: 3"),
                           QStringLiteral("Díaz Romero, Elena: cuenta bancaria incorrecta"),
                           QStringLiteral("Ruiz, Luis: cuenta bancaria incorrecta")}));
}

TEST_F(Remittance, ADueItemOfNoMemberIsNeitherSentNorCollected)
{
    const int ana = debtor("Ana");
    const int kept = dueItem(ana, "10", QDate(2010, 1, 10));
    // Left by an older version of the program: its member no longer exists.
    const int orphan = dueItem(debtor("Eva"), "20", QDate(2010, 1, 11));
    // Moving the due item to member 999, who does not exist, leaves it without a member.
    db().exec("UPDATE Vencimientos SET IdAsociado = 999 WHERE IdVencimiento = ?", {orphan});
    const RemittanceResult r = run(path("remesa.txt"));
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {orphan}).toInt(), 0);
    EXPECT_EQ(pendiente(orphan), eur(20));
    EXPECT_TRUE(pendiente(kept).isZero());
    // No payment is recorded for any member but Ana, so the orphan due item is not collected
    // either.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros WHERE IdAsociado <> ?", {ana}).toInt(), 0);
}

TEST_F(Remittance, AFailureAtAnyPointLeavesNeitherFileNorChanges)
{
    const int ana = debtor("Ana");
    dueItem(ana, "10", QDate(2010, 1, 10));
    dueItem(ana, "20", QDate(2010, 1, 11));
    const QString file = path("remesa.txt");
    // A previous remittance file already exists, and it must come through both failures unchanged.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous remittance");
    old.close();
    const QString before = dumpFile(db());

    // Before the commit, after the file is written and the marks made.
    {
        TRemittance r(*dm);
        // The hook throws at the last moment, after the file is written and the marks made, which
        // tests that everything is still undone.
        r.BeforeCommit = [] { throw ERemittanceError(QStringLiteral("disco lleno")); };
        EXPECT_THROW(run(file, &r), ERemittanceError);
    }
    EXPECT_EQ(dumpFile(db()), before);
    EXPECT_EQ(read(file), QByteArray("previous remittance"));

    // The database refuses the automatic payment of the second receipt.
    int statements = 0;
    // The hook fails the second statement that mentions Cobros, the automatic payment of the
    // second receipt, so the first payment has already run when the failure occurs.
    db().setFaultHook([&](const QString &s) { return s.contains("Cobros") && ++statements == 2; });
    EXPECT_THROW(run(file), ERemittanceError);
    db().setFaultHook({});
    EXPECT_EQ(dumpFile(db()), before);
    EXPECT_EQ(read(file), QByteArray("previous remittance"));
    // Only the old file is left in the folder, so no temporary output remains after the failure.
    EXPECT_EQ(otherFiles(), QStringList{"remesa.txt"});

    // And then it works, replacing the old file.
    EXPECT_EQ(run(file).Count, 2);
    // Two receipts give 2 times 2 plus 4, so eight records.
    EXPECT_EQ(read(file).size(), 8 * 164);
    expectConsistent();
}

TEST_F(Remittance, ADueItemOfLessThanACentIsLeftOutAndNamedAndTheOthersAreSent)
{
    db().exec("UPDATE Config SET FormatoAsociado = '%a, %n'");
    dueItem(debtor("Ana"), "10", QDate(2010, 1, 10));
    // Pendiente is kept with four decimals, so 0,0049 € is stored as 49 and rounds to zero cents.
    const int subCent = dueItem(debtor("Eva"), "0,0049", QDate(2010, 1, 11));
    dueItem(debtor("Luis"), "5", QDate(2010, 1, 12));

    TdlgCSB19 dlg(*dm);
    dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
    dlg.Today = kToday;
    dlg.show();
    dlg.edtFilename->setText(path("remesa.txt"));
    QString text;
    dlg.OnSummary = [&](const QString &, const QString &, const QString &d) { text = d; };
    ASSERT_TRUE(dlg.GenerateReceipts(path("remesa.txt"), QDate(2010, 1, 15)));
    EXPECT_EQ(prompts.count("error"), 0);
    EXPECT_EQ(text.split(u'\n'),
              QStringList(
                  {QStringLiteral("Por un importe total de 15,00 €"),
                   QStringLiteral("No incluidos por tener pendiente menos de un céntimo: 1"),
                   QStringLiteral("Ruiz, Eva: «Cuota» (nº %1), pendiente 0,0049 €").arg(subCent)}));
    // Two debits with their domicile records, the headers and totals.
    EXPECT_EQ(read(path("remesa.txt")).size(), (2 * 2 + 4) * 164);
    // The due item left out stays unmarked and keeps its whole pending amount.
    EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {subCent}).toInt(), 0);
    EXPECT_EQ(
        sql("SELECT Pendiente FROM Vencimientos WHERE IdVencimiento = ?", {subCent}).toLongLong(),
        49);
    expectConsistent();
}

// An amount larger than a receipt's ten digits of cents, or one that would take the file's
// total past them, leaves its due item out, named; the others are sent.
TEST_F(Remittance, AnItemTheFileCannotCarryIsLeftOutAndNamedAndTheOthersGo)
{
    db().exec("UPDATE Config SET FormatoAsociado = '%a, %n'");
    const int ana = dueItem(debtor("Ana"), "10", QDate(2010, 1, 10));
    const int huge = dueItem(debtor("Eva"), "100000000", QDate(2010, 1, 11));
    // In date order Ana's 10 € is sent first and then Luz's 99.999.980 €, which makes 99.999.990
    // €; Sol's 10 € would bring the total to 100.000.000 €, past the limit of 99.999.999,99 €.
    const int most = dueItem(debtor("Luz"), "99999980", QDate(2010, 1, 12));
    const int past = dueItem(debtor("Sol"), "10", QDate(2010, 1, 13)); // the total would pass
    const RemittanceResult r = run(path("remesa.txt"));
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(r.Total, *kv::Money::parse("99999990"));
    EXPECT_EQ(r.SkippedOther, 2);
    EXPECT_EQ(r.LeftOut,
              QStringList({QStringLiteral("Ruiz, Eva: «Cuota» (nº %1): 100.000.000,00 € pasa de "
                                          "99.999.999,99 €, lo más que admite un recibo CSB 19")
                               .arg(huge),
                           QStringLiteral("Ruiz, Sol: «Cuota» (nº %1): con 10,00 € el total del "
                                          "fichero pasaría de 99.999.999,99 €, lo más que admite "
                                          "un fichero CSB 19")
                               .arg(past)}));
    EXPECT_EQ(read(path("remesa.txt")).size(), (2 * 2 + 4) * 164);
    for (int id : {ana, most})
        EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {id}).toInt(), 1);
    for (int id : {huge, past})
        EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {id}).toInt(), 0);
    expectConsistent();
}

TEST_F(Remittance, RefusesToWriteOverTheOpenAssociationFile)
{
    dueItem(debtor("Ana"), "10", QDate(2010, 1, 10));
    // The output path is the open association file itself, and the remittance must throw without
    // touching it.
    EXPECT_THROW(run(db().path()), ERemittanceError);
    expectConsistent();
}

TEST(DebtorAccount, NeedsFourPartsOfDigitsWithRightCheckDigits)
{
    // These are the same bank, branch and account as the test debtors, with 06 as the correct
    // check digits; 07 fails, as does the wrong split into three and five digits.
    EXPECT_TRUE(IsValidDebtorAccount("1234", "5678", "06", "1234567890"));
    EXPECT_FALSE(IsValidDebtorAccount("1234", "5678", "07", "1234567890"));
    EXPECT_FALSE(IsValidDebtorAccount("123", "45678", "06", "1234567890"));
    EXPECT_FALSE(IsValidDebtorAccount("ABCD", "EFGH", "00", "IJKLMNOPQR"));
    // A line end would break the file's records; it counts as no digit, not as a zero.
    EXPECT_FALSE(IsValidDebtorAccount("1234", "5678", "06", "123456789\n"));
    EXPECT_FALSE(IsValidDebtorAccount("123\n", "5678", "06", "1234567890"));
}
