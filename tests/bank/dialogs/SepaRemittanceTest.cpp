// The SEPA remittance on a real association file: the message read back and validated from
// outside, its batches and sums, the mandates' sequence types over two months, an amendment,
// the character conversion and the lengths, the items left out, and the all-or-nothing rule.
#include "bank/Remittance.h"
#include "bank/SepaWriter.h"

#include "SepaFile.h"
#include "tests/app/data/AssocFixture.h"

#include <QDir>

namespace
{

// Monday 12 January 2026. Collection dates in the tests are set relative to it.
const QDate kToday(2026, 1, 12); // a Monday

// Gives the association a name with Ñ and ú, a presenter and a BIC. The tests then see these
// converted and carried into the file.
class SepaRemittance : public AssocTest
{
protected:
    void SetUp() override
    {
        AssocTest::SetUp();
        db().exec("UPDATE Config SET AsoNombre = 'Club Peña Ñandú', AsoNIF = 'G12345674', "
                  "AsoSufijo = '000', AsoPresentador = 'CLUB', "
                  "AsoIBAN = 'ES9121000418450200051332', AsoBIC = 'CAIXESBBXXX'");
    }
    // A member paying by direct debit (method 2 collects automatically) with an IBAN and a
    // mandate signed in 2025.
    int debtor(const QString &nombre, const QString &iban = "ES2121000418410200051333",
               const QString &ref = {})
    {
        // Creates the member with payment method 2. The mandate reference defaults to "M-" plus
        // the member id, for example "M-7".
        const int id = addMember(nombre, QStringLiteral("Ruiz"), 2);
        db().exec("UPDATE Asociados SET IBAN = ?, MandatoRef = ?, MandatoFecha = '2025-03-01' "
                  "WHERE IdAsociado = ?",
                  {iban, ref.isEmpty() ? QStringLiteral("M-%1").arg(id) : ref, id});
        return id;
    }
    int dueItem(int member, const char *amount, const QDate &date,
                const QString &text = QStringLiteral("Cuota"))
    {
        // The amount is parsed with a comma for decimals ("2,5" is 2.50) and dereferenced without
        // a check, so it must parse.
        const int id = dm->CreateDueItem(member, text, 0, 0, 0,
                                         *kv::Money::parse(QString::fromLatin1(amount)), date);
        EXPECT_GT(id, 0);
        return id;
    }
    // The month of `month` (a day of it) charged on `charge`, made on `today`.
    RemittanceResult run(const QString &file, const QDate &month, const QDate &charge,
                         const QDate &today, TRemittance *custom = nullptr)
    {
        // The test's own TRemittance is used when given, so a test can set BeforeCommit; otherwise
        // a local one is used.
        TRemittance own(*dm);
        TRemittance &r = custom ? *custom : own;
        r.Format = RemittanceFormat::Sepa;
        // Turns any day of a month into its first and last days. For example, 12 January 2026
        // gives 1 to 31 January.
        const QDate first(month.year(), month.month(), 1);
        return r.GenerateReceipts(first, first.addMonths(1).addDays(-1), file, charge, today);
    }
    RemittanceResult january(const QString &file)
    {
        // January sent on Monday 12 with the charge on Wednesday 14.
        return run(file, kToday, QDate(2026, 1, 14), kToday);
    }
    sepafile::File readValid(const QString &file)
    {
        // Validates before reading, so a read of an invalid file still shows the schema's
        // complaints.
        EXPECT_EQ(sepafile::validate(file), QStringList()) << qPrintable(file);
        sepafile::File f = sepafile::read(file);
        EXPECT_TRUE(f.ok);
        return f;
    }
    QStringList otherFiles()
    {
        QStringList out;
        // Lists everything in the temporary directory except names starting with "asoc.kvr". A
        // file left over from a failed run makes the list non-empty.
        for (const QString &f : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden))
            if (!f.startsWith("asoc.kvr"))
                out << f;
        return out;
    }
};

} // namespace

// January: every mandate's first collection, one FRST batch; February: the same mandates
// again, one RCUR batch. Counts and sums in the header and in each batch add up, and each
// end-to-end identifier names its due item in the debits sent.
TEST_F(SepaRemittance, TheFirstMonthGoesFirstAndTheNextRecurrentInBatchesThatAddUp)
{
    const int ana = debtor("Ana"), luis = debtor("Luis", "ES5200491500061234567890");
    const int a1 = dueItem(ana, "10", QDate(2026, 1, 5));
    const int a2 = dueItem(ana, "2,5", QDate(2026, 1, 31));
    // The three items add up to 10 + 2.50 + 1234567.89 = 1234580.39, the header and batch sums
    // checked below.
    const int l1 = dueItem(luis, "1234567,89", QDate(2026, 1, 20));
    const RemittanceResult r = january(path("enero.xml"));
    EXPECT_EQ(r.Count, 3);
    EXPECT_EQ(r.First, 3);
    EXPECT_EQ(r.Recurrent, 0);
    EXPECT_EQ(r.LeftOut, QStringList());

    sepafile::File f = readValid(path("enero.xml"));
    EXPECT_EQ(f.count, "3");
    EXPECT_EQ(f.sum, "1234580.39");
    // The creditor identifier contains the suffix "000" and the NIF "G12345674".
    EXPECT_EQ(f.initiatorId, "ES37000G12345674");
    ASSERT_EQ(f.batches.size(), 1u);
    const sepafile::Batch &b = f.batches[0];
    EXPECT_EQ(b.sequence, "FRST");
    EXPECT_EQ(b.date, "2026-01-14");
    EXPECT_EQ(b.count, "3");
    EXPECT_EQ(b.sum, "1234580.39");
    // The accented name "Club Peña Ñandú" comes out in plain letters.
    EXPECT_EQ(b.creditor, "Club Pena Nandu");
    EXPECT_EQ(b.creditorIban, "ES9121000418450200051332");
    EXPECT_EQ(b.creditorAgent, "CAIXESBBXXX");
    EXPECT_EQ(b.creditorId, "ES37000G12345674");
    ASSERT_EQ(b.debits.size(), 3u);
    const QStringList amounts{b.debits[0].amount, b.debits[1].amount, b.debits[2].amount};
    // The debits come in due date order: 5, 20 and 31 January, which puts Luis's item second.
    EXPECT_EQ(amounts, QStringList({"10.00", "1234567.89", "2.50"})); // by date
    EXPECT_EQ(b.debits[1].mandate, QStringLiteral("M-%1").arg(luis));
    EXPECT_EQ(b.debits[1].signedOn, "2025-03-01");
    EXPECT_EQ(b.debits[1].debtor, "Luis Ruiz");
    EXPECT_EQ(b.debits[1].iban, "ES5200491500061234567890");
    // No BIC was set for Luis, so his agent reads "NOTPROVIDED".
    EXPECT_EQ(b.debits[1].bic, "NOTPROVIDED");
    EXPECT_EQ(b.debits[1].ustrd, "Cuota");
    EXPECT_FALSE(b.debits[1].amended);
    // Item ids in the same date order as the debits, so each end-to-end id is matched to its due
    // item.
    const int expected[] = {a1, l1, a2};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sql("SELECT IdVencimiento FROM AdeudosSEPA WHERE EndToEndId = ?",
                      {b.debits[k].endToEnd})
                      .toInt(),
                  expected[k]);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM AdeudosSEPA WHERE Secuencia = 'FRST' AND "
                  "FechaCargo = '2026-01-14' AND Fichero LIKE '%enero.xml' AND Devuelto = 0")
                  .toInt(),
              3);
    // One concatenated string checks four columns: collected flag 1, the charge date, the IBAN and
    // the reference collected.
    EXPECT_EQ(sql("SELECT MandatoCobrado || MandatoUltimoCobro || MandatoIBANCobrado || "
                  "MandatoRefCobrada FROM Asociados WHERE IdAsociado = ?",
                  {luis})
                  .toString(),
              QStringLiteral("12026-01-14ES5200491500061234567890M-%1").arg(luis));
    // All three items are marked as sent (CSB19 = 1).
    for (int id : {a1, a2, l1})
        EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {id}).toInt(), 1);
    expectConsistent();

    // February: recurrent, and nothing of January again.
    dueItem(ana, "10", QDate(2026, 2, 5));
    dueItem(luis, "20", QDate(2026, 2, 6));
    const RemittanceResult feb =
        run(path("febrero.xml"), QDate(2026, 2, 1), QDate(2026, 2, 16), QDate(2026, 2, 12));
    EXPECT_EQ(feb.Count, 2);
    EXPECT_EQ(feb.Recurrent, 2);
    sepafile::File g = readValid(path("febrero.xml"));
    ASSERT_EQ(g.batches.size(), 1u);
    EXPECT_EQ(g.batches[0].sequence, "RCUR");
    // 10 + 20 = 30.00, in a single RCUR batch.
    EXPECT_EQ(g.sum, "30.00");
    EXPECT_NE(g.messageId, f.messageId);
    // Three January debits plus two February ones make five end-to-end ids, with none repeated.
    EXPECT_EQ(sql("SELECT COUNT(DISTINCT EndToEndId) FROM AdeudosSEPA").toInt(), 5);
    // Running February again finds nothing left to send, and no file is written.
    EXPECT_EQ(
        run(path("otra.xml"), QDate(2026, 2, 1), QDate(2026, 2, 16), QDate(2026, 2, 12)).Count, 0);
    EXPECT_FALSE(QFile::exists(path("otra.xml")));
}

// After a collection: an account changed within its bank goes RCUR with the amendment and the
// original IBAN; one moved to another bank goes FRST with "SMNDA"; a new reference is a new
// mandate, FRST without amendment. First and recurrent debits go in two batches.
TEST_F(SepaRemittance, AChangedAccountOrBankIsToldAndANewReferenceStartsANewMandate)
{
    const int same = debtor("Ana"), moved = debtor("Eva"), renamed = debtor("Sol"),
              kept = debtor("Luz");
    for (int m : {same, moved, renamed, kept})
        dueItem(m, "10", QDate(2026, 1, 5));
    ASSERT_EQ(january(path("enero.xml")).Count, 4);

    // Ana's IBAN and Eva's IBAN are changed after January's collection. Sol gets a new reference
    // and a new signing date; Luz is left as she was.
    db().exec("UPDATE Asociados SET IBAN = 'ES0321000418401111111111' WHERE IdAsociado = ?",
              {same});
    db().exec("UPDATE Asociados SET IBAN = 'ES3301822370410123456789' WHERE IdAsociado = ?",
              {moved});
    db().exec("UPDATE Asociados SET MandatoRef = 'NUEVO-1', MandatoFecha = '2026-02-01' "
              "WHERE IdAsociado = ?",
              {renamed});
    for (int m : {same, moved, renamed, kept})
        dueItem(m, "10", QDate(2026, 2, 5));
    const RemittanceResult r =
        run(path("febrero.xml"), QDate(2026, 2, 1), QDate(2026, 2, 16), QDate(2026, 2, 12));
    // Eva's and Sol's debits go first; Ana's and Luz's go recurrent.
    EXPECT_EQ(r.First, 2);
    EXPECT_EQ(r.Recurrent, 2);
    sepafile::File f = readValid(path("febrero.xml"));
    // The FRST batch is written before the RCUR batch.
    ASSERT_EQ(f.batches.size(), 2u);
    EXPECT_EQ(f.batches[0].sequence, "FRST");
    EXPECT_EQ(f.batches[1].sequence, "RCUR");
    EXPECT_EQ(f.batches[0].count, "2");
    EXPECT_EQ(f.batches[0].sum, "20.00");
    EXPECT_EQ(f.batches[1].sum, "20.00");
    EXPECT_EQ(f.sum, "40.00");
    // Debits are looked up by the member's current mandate reference, so a renamed mandate is
    // found under "NUEVO-1".
    QMap<QString, sepafile::Debit> byMandate;
    for (const auto &b : f.batches)
        for (const auto &d : b.debits)
            byMandate[d.mandate] = d;
    const auto debitOf = [&](int member) {
        return byMandate.value(
            sql("SELECT MandatoRef FROM Asociados WHERE IdAsociado = ?", {member}).toString());
    };
    EXPECT_TRUE(debitOf(same).amended);
    EXPECT_EQ(debitOf(same).originalIban, "ES2121000418410200051333");
    EXPECT_EQ(debitOf(same).iban, "ES0321000418401111111111");
    EXPECT_TRUE(debitOf(moved).amended);
    EXPECT_EQ(debitOf(moved).originalAgent, "SMNDA");
    // Moving to another bank gives no original IBAN, only "SMNDA" as the original agent.
    EXPECT_EQ(debitOf(moved).originalIban, "");
    EXPECT_FALSE(debitOf(renamed).amended);
    EXPECT_EQ(debitOf(renamed).mandate, "NUEVO-1");
    EXPECT_EQ(debitOf(renamed).signedOn, "2026-02-01");
    EXPECT_FALSE(debitOf(kept).amended);
    EXPECT_EQ(sql("SELECT Secuencia FROM AdeudosSEPA WHERE MandatoRef = 'NUEVO-1'").toString(),
              "FRST");

    // Told once: the next month goes without amendment.
    for (int m : {same, moved})
        dueItem(m, "10", QDate(2026, 3, 5));
    run(path("marzo.xml"), QDate(2026, 3, 1), QDate(2026, 3, 16), QDate(2026, 3, 12));
    sepafile::File g = readValid(path("marzo.xml"));
    ASSERT_EQ(g.batches.size(), 1u);
    EXPECT_EQ(g.batches[0].sequence, "RCUR");
    for (const auto &d : g.batches[0].debits)
        EXPECT_FALSE(d.amended) << qPrintable(d.mandate);
}

// Names and descriptions in the SEPA Latin set, never "?", each cut to its element's length.
TEST_F(SepaRemittance, TextsAreConvertedToTheSepaCharactersAndCutToTheirElements)
{
    // The name mixes letters outside the SEPA set with «» quotes and an ampersand.
    const int m = debtor(QStringLiteral("Ñandú Ærøskøbing-Müller «el Niño» & Cía"));
    db().exec("UPDATE Asociados SET Apellidos = ? WHERE IdAsociado = ?",
              {QStringLiteral("Çelik Łukasz Šťastný Ōtani Straße Gößweinstein Über"), m});
    dueItem(m, "10", QDate(2026, 1, 5), QStringLiteral("Cuota 1º trimestre — €20 “pista”\tnº7"));
    january(path("enero.xml"));
    sepafile::File f = readValid(path("enero.xml"));
    ASSERT_EQ(f.debits(), 1);
    const sepafile::Debit &d = f.batches[0].debits[0];
    // Letters are reduced to plain ones (Æ becomes AE), the quotes are dropped and & becomes +.
    // The result is cut to exactly 70 characters, ending in "Stra".
    EXPECT_EQ(d.debtor, "Nandu AEroskobing-Muller el Nino + Cia Celik Lukasz Stastny Otani Stra")
        << qPrintable(d.debtor);
    EXPECT_FALSE(d.ustrd.contains(u'?'));
    EXPECT_TRUE(d.ustrd.startsWith("Cuota 1")) << qPrintable(d.ustrd);
    // 200 "é" become 140 "e": each letter is converted, then cut to the remittance length.
    EXPECT_EQ(TSepaWriter::Text(QString(200, u'é'), TSepaWriter::kRemittanceLength),
              QString(140, u'e'));
    // Outer spaces are trimmed and the newline becomes one space.
    EXPECT_EQ(TSepaWriter::Text(QStringLiteral("  Ana\nRuiz  "), 70), QStringLiteral("Ana Ruiz"));
    // 99999999999 cents is the largest amount allowed, 999999999.99; 5 cents prints as "0.05".
    EXPECT_EQ(TSepaWriter::Amount(kv::Money::fromCents(99999999999LL)), "999999999.99");
    EXPECT_EQ(TSepaWriter::Amount(kv::Money::fromCents(5)), "0.05");
}

// What the file cannot carry is left out and named with its member and why; the rest go.
TEST_F(SepaRemittance, AnItemThatCannotBeSentIsLeftOutAndNamedAndTheOthersGo)
{
    // Members are named as "surname, name", which is how LeftOut shows them below.
    db().exec("UPDATE Config SET FormatoAsociado = '%a, %n'");
    const int ok = dueItem(debtor("Ana"), "10", QDate(2026, 1, 5));
    const int noMandate = debtor("Bea");
    // Bea has a signing date but no mandate reference.
    db().exec("UPDATE Asociados SET MandatoRef = NULL WHERE IdAsociado = ?", {noMandate});
    const int noMandateItem = dueItem(noMandate, "10", QDate(2026, 1, 6));
    const int expired = debtor("Carla");
    // Carla's mandate was last collected on 1 December 2022, over three years before this January.
    db().exec("UPDATE Asociados SET MandatoCobrado = 1, MandatoUltimoCobro = '2022-12-01', "
              "MandatoRefCobrada = MandatoRef, MandatoIBANCobrado = IBAN WHERE IdAsociado = ?",
              {expired});
    const int expiredItem = dueItem(expired, "10", QDate(2026, 1, 7));
    // Dora's IBAN has check digits that the expected message calls wrong.
    const int badIban =
        dueItem(debtor("Dora", "ES9221000418450200051332"), "10", QDate(2026, 1, 8));
    // 10,005 has a fraction of a cent; 1000000000 is above the largest amount a debit allows.
    const int subCent = dueItem(debtor("Elsa"), "10,005", QDate(2026, 1, 9));
    const int huge = dueItem(debtor("Flor"), "1000000000", QDate(2026, 1, 10));
    const QString before = dumpFile(db());

    const RemittanceResult r = january(path("enero.xml"));
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(r.SkippedOther, 5);
    const auto named = [&](const char *member, int item, const QString &why) {
        return QStringLiteral("Ruiz, %1: «Cuota» (nº %2): %3")
            .arg(QString::fromLatin1(member))
            .arg(item)
            .arg(why);
    };
    // Each entry reads member, item text, item number and reason, in the order of the items'
    // dates.
    EXPECT_EQ(
        r.LeftOut,
        QStringList(
            {named("Bea", noMandateItem,
                   "sin mandato (referencia y fecha de firma en «Datos bancarios»)"),
             named("Carla", expiredItem,
                   "mandato caducado: sin cobros desde el 01/12/2022; el asociado debe "
                   "firmar uno nuevo"),
             named("Dora", badIban, "IBAN incorrecto: los dígitos de control no son correctos"),
             named("Elsa", subCent, "el pendiente, 10,005 €, tiene fracciones de céntimo"),
             named("Flor", huge,
                   "1.000.000.000,00 € pasa de 999.999.999,99 €, lo más que admite un "
                   "adeudo SEPA")}));
    sepafile::File f = readValid(path("enero.xml"));
    ASSERT_EQ(f.debits(), 1);
    EXPECT_EQ(sql("SELECT IdVencimiento FROM AdeudosSEPA").toInt(), ok);
    // None of the left-out items is marked as sent.
    for (int id : {noMandateItem, expiredItem, badIban, subCent, huge})
        EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {id}).toInt(), 0);
    (void)before;
}

// The creditor's data and the collection date are checked before anything is written; a failure
// at any point before the commit leaves neither file nor change.
TEST_F(SepaRemittance, AWrongNifIbanOrDateOrAFailureLeavesNeitherFileNorChange)
{
    dueItem(debtor("Ana"), "10", QDate(2026, 1, 5));
    // Each case is an optional Config change, a charge date and the phrase the error must contain.
    struct Case {
        const char *config; // SQL on Config, or nullptr
        QDate charge;
        const char *says;
    } cases[] = {
        {"UPDATE Config SET AsoNIF = ''", QDate(2026, 1, 14), "campo «N.I.F.»"},
        {"UPDATE Config SET AsoNIF = 'G12345678'", QDate(2026, 1, 14), "campo «N.I.F.»"},
        {"UPDATE Config SET AsoIBAN = 'ES9121000418450200051333'", QDate(2026, 1, 14),
         "campo «IBAN»"},
        {nullptr, kToday, "posterior a hoy. La primera fecha posible es el 13/01/2026."},
        {nullptr, QDate(2026, 1, 17), "El siguiente día hábil es el 19/01/2026."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        // Each case opens its own transaction around its Config change. The later cases, with no
        // change, expect a date message, not a NIF or IBAN one.
        kv::data::Transaction tx(db());
        if (c.config)
            db().exec(QString::fromLatin1(c.config));
        // Dumped after the Config change, so the comparison sees only what the remittance did.
        const QString before = dumpFile(db());
        try {
            run(path("enero.xml"), kToday, c.charge, kToday);
            // Reached only if the remittance returns without throwing.
            ADD_FAILURE() << "written";
        } catch (const ERemittanceError &e) {
            EXPECT_TRUE(e.Mensaje.contains(QString::fromUtf8(c.says))) << qPrintable(e.Mensaje);
        }
        EXPECT_EQ(dumpFile(db()), before);
        EXPECT_EQ(otherFiles(), QStringList());
    }
    // A failure just before the commit: the file never appears and nothing is marked.
    const QString before = dumpFile(db());
    TRemittance failing(*dm);
    // The hook throws as if the disk were full. The failure must come back as ERemittanceError,
    // with no file written and no change made.
    failing.BeforeCommit = [] { throw kv::data::DataError(QStringLiteral("disco lleno")); };
    EXPECT_THROW(run(path("enero.xml"), kToday, QDate(2026, 1, 14), kToday, &failing),
                 ERemittanceError);
    EXPECT_EQ(dumpFile(db()), before);
    EXPECT_EQ(otherFiles(), QStringList());
}
