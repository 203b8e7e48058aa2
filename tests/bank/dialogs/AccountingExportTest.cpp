// The export to the accounting product on a real association file.
#include "bank/AccountingExport.h"

#include "tests/app/data/AssocFixture.h"
#include "tests/support/DiskFull.h"
#include "tests/support/OutputTextCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <tuple>

namespace
{

// Runs the accounting export against a real association file and checks, byte for byte, the two
// text files it writes: the journal ASIENTOS.TXT and the accounts file COMPTES.TXT. SetUp stores
// the sub-accounts through the Config dataset, gives payment methods 1 and 2 their sub-accounts
// and creates the output folder. The payment and cash helpers insert rows with SQL. run exports
// March 2010 with both payments and cash. lines then reads a file back, so each test can check its
// lines, the counters in the ExportResult and the Exportado marks left in the tables.
class AccountingExport : public AssocTest
{
protected:
    void SetUp() override
    {
        AssocTest::SetUp();
        // Through the Config dataset, as the options dialog does, so the data module sees it.
        kv::data::Dataset &cfg = *dm->tblConfig;
        // The dataset must be in edit mode for setValue, and post stores the values; with
        // DigitosSubcta 8 and prefix 430, member code 12 becomes sub-account 43000012.
        cfg.edit();
        cfg.setValue("SubctaAso", "430");
        cfg.setValue("DigitosSubcta", 8);
        cfg.setValue("SubctaIngreso", "70000000");
        cfg.setValue("SubctaGasto", "62900000");
        cfg.post();
        db().exec("UPDATE FormasPago SET Subcuenta = '57000000' WHERE IdFormaPago = 1");
        db().exec("UPDATE FormasPago SET Subcuenta = '57200000' WHERE IdFormaPago = 2");
        folder = path("conta");
        QDir().mkpath(folder);
    }
    QString folder;

    // Inserts a payment and returns its new IdCobro. The amount text is parsed as Money and
    // dereferenced without a check, so it must always be parseable. The method defaults to 2,
    // which SetUp ties to 57200000.
    int payment(int member, const char *amount, const QDate &date, int method = 2)
    {
        db().exec("INSERT INTO Cobros (IdAsociado, Fecha, Importe, IdFormaPago) VALUES (?,?,?,?)",
                  {member, date,
                   QVariant::fromValue(*kv::Money::parse(QString::fromLatin1(amount))), method});
        return int(db().lastInsertId());
    }
    // Adds a cash entry dated 2010-03-20, inside run's range. IdCobro 0 ties it to no payment.
    void cash(const QString &concepto, const char *ingreso, const char *gasto)
    {
        db().exec("INSERT INTO Caja (IdCobro, Fecha, Concepto, Ingreso, Gasto) VALUES (0,?,?,?,?)",
                  {QDate(2010, 3, 20), concepto,
                   QVariant::fromValue(*kv::Money::parse(QString::fromLatin1(ingreso))),
                   QVariant::fromValue(*kv::Money::parse(QString::fromLatin1(gasto)))});
    }
    // Requeries the member table first, so members added by SQL since opening are visible to the
    // module. A caller-supplied exporter lets a test keep its own instance, as the failure test
    // does.
    ExportResult run(TAccountingExport *custom = nullptr)
    {
        dm->tblAsociado->requery();
        TAccountingExport own(*dm);
        ExportOptions o;
        o.Folder = folder;
        o.From = QDate(2010, 3, 1);
        o.To = QDate(2010, 3, 31);
        o.Cobros = o.Caja = true;
        o.ExeVersion = QStringLiteral("11.0.2.15");
        return (custom ? *custom : own).Export(o);
    }
    // A missing file gives an empty list. The file must end with CRLF; only that final pair is
    // chopped, and the split is on LF, so every line but the last keeps its trailing '\r'. That is
    // why the expected journal lines end in "\r" and the single accounts line does not.
    QList<QByteArray> lines(const char *name)
    {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray all = f.readAll();
        EXPECT_TRUE(all.endsWith("\r\n"));
        all.chop(2);
        return all.split('\n');
    }
};

} // namespace

TEST_F(AccountingExport, WritesTwoLinesPerEntryAndMarksWhatItWrote)
{
    // Member code 12 is what produces sub-account 43000012 in the journal and accounts lines.
    const int ana = addMember("Ana", "Ruiz", 2, "12");
    db().exec("UPDATE Asociados SET Exportar = 1, Poblacion = 'Cádiz', NIF = '12345678Z' "
              "WHERE IdAsociado = ?",
              {ana});
    // The stored 255000 is written as 25.5 in the journal. The fixed IdCobro 17 reappears as the
    // quoted document number in both lines of the entry.
    db().exec("INSERT INTO Cobros (IdCobro, IdAsociado, Fecha, Importe, IdFormaPago) "
              "VALUES (17, ?, '2010-03-15', 255000, 2)",
              {ana});
    cash(QStringLiteral("Material \"nuevo\"\tde oficina"), "0", "30");
    // An entry of zero in and zero out is still exported and marked. Its first line goes to the
    // income sub-account 70000000.
    cash(QStringLiteral("Nada"), "0", "0");
    payment(ana, "5", QDate(2010, 4, 1)); // outside the range

    // Three entries: the payment and the two cash rows. One header plus two lines each gives the
    // seven lines checked below.
    const ExportResult r = run();
    EXPECT_EQ(r.Entries, 3);
    EXPECT_EQ(r.Accounts, 1);
    const auto j = lines("ASIENTOS.TXT");
    ASSERT_EQ(j.size(), 7);
    EXPECT_EQ(j[0], "# App=ROZEVUVODO;AppVersion=11.;FileVersion=2\r");
    // A payment debits the member's sub-account and credits the method's sub-account, 57200000 for
    // method 2, in the next line.
    EXPECT_EQ(j[1], "1\t2010-03-15\t00\t43000012\t\"Pago del "
                    "asociado\"\t\"17\"\t25.5\t1\t0.00\t25.5\tEUR\t1\t1\r");
    EXPECT_EQ(j[2], "2\t2010-03-15\t00\t57200000\t\"Pago del "
                    "asociado\"\t\"17\"\t25.5\t0\t25.5\t0.00\tEUR\t1\t1\r");
    // TAB inside a value becomes a blank; a double quote inside a quoted value is left out.
    EXPECT_EQ(j[3], "3\t2010-03-20\t00\t62900000\t\"Material nuevo de "
                    "oficina\"\t\"\"\t30.00\t0\t30.00\t0.00\tEUR\t2\t1\r");
    EXPECT_EQ(j[4], "4\t2010-03-20\t00\t57000000\t\"Material nuevo de "
                    "oficina\"\t\"\"\t30.00\t1\t0.00\t30.00\tEUR\t2\t1\r");
    EXPECT_TRUE(j[5].startsWith("5\t2010-03-20\t00\t70000000\t\"Nada\"\t\"\"\t0\t1\t0.00\t0\t"));
    const auto c = lines("COMPTES.TXT");
    ASSERT_EQ(c.size(), 1);
    // The accounts line is the last in its file, so it has no '\r'. The accented letter of the
    // town is a single byte, and the NIF sits in the fourteenth column.
    EXPECT_EQ(c[0], QByteArray("43000012\tAna Ruiz\t\t\t\tC\xE1"
                               "diz\t\t\t\t\t\t\t12345678Z\t1\t0"));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros WHERE Exportado = 1").toInt(), 1);
    // Both cash rows are marked, the zero one included.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Caja WHERE Exportado = 1").toInt(), 2);
    EXPECT_EQ(sql("SELECT Exportado FROM Asociados WHERE IdAsociado = ?", {ana}).toInt(), 1);

    // The folder now holds link files: a new export there is refused, whatever their case.
    EXPECT_TRUE(TAccountingExport::FolderHasLinkFiles(folder));
    // A second export into the same folder throws instead of overwriting the files the first one
    // left.
    EXPECT_THROW(run(), EExportError);
}

TEST_F(AccountingExport, EveryValueStaysInItsColumnOnItsLine)
{
    // Line breaks, tabs and other control characters in every text the two files take.
    const QString broken = QStringLiteral("uno\r\ndos\ttres\ncuatro\x0b"
                                          "cinco");
    const int ana = addMember("Ana", "Ruiz", 2, "12");
    // ?1 binds the same broken text to every text column the accounts file takes, and ?2 binds the
    // member id.
    db().exec("UPDATE Asociados SET Exportar = 1, Empresa = ?1, Nombre = ?1, Apellidos = ?1, "
              "Direccion = ?1, CP = ?1, Poblacion = ?1, Provincia = ?1, Pais = ?1, TelPart = ?1, "
              "TelFax = ?1, NIF = ?1 WHERE IdAsociado = ?2",
              {broken, ana});
    payment(ana, "10", QDate(2010, 3, 15));
    cash(broken, "0", "30");
    run();
    const auto journal = lines("ASIENTOS.TXT");
    const auto accounts = lines("COMPTES.TXT");
    // One header plus two lines for each of the two entries: the payment and the cash row.
    ASSERT_EQ(journal.size(), 1 + 4);
    ASSERT_EQ(accounts.size(), 1);
    // The journal's first line is its header.
    for (const auto &[file, rows, first, tabs] :
         {std::tuple{"ASIENTOS.TXT", journal, 1, 12}, std::tuple{"COMPTES.TXT", accounts, 0, 14}})
        for (int i = first; i < rows.size(); ++i) {
            QByteArray line = rows[i];
            // Only the last line of a file lacks the '\r' that lines() leaves; it is removed here
            // so it is not counted as a control character.
            if (line.endsWith('\r'))
                line.chop(1);
            EXPECT_EQ(line.count('\t'), tabs) << file << " line " << i;
            for (const char c : line)
                EXPECT_FALSE(uchar(c) < 0x20 && c != '\t') << file << " line " << i;
        }
    EXPECT_EQ(journal[3].split('\t').value(4), "\"uno dos tres cuatro cinco\"");
}

TEST_F(AccountingExport, LeavesOutPaymentsWithoutMemberOrValidSubaccount)
{
    const int ok = addMember("Ana", "Ruiz", 2, "12");
    const int bad = addMember("Eva", "Sanz", 2, "x");
    // A manual sub-account of only three digits is not valid for eight-digit sub-accounts, so this
    // member's payment is refused.
    db().exec("UPDATE Asociados SET SubctaManual = 1, Subcta = '123' WHERE IdAsociado = ?", {bad});
    const int good = payment(ok, "10", QDate(2010, 3, 2));
    const int invalid = payment(bad, "10", QDate(2010, 3, 3));
    // No member has id 9999, so this payment has no member.
    const int orphan = payment(9999, "10", QDate(2010, 3, 4));
    const ExportResult r = run();
    EXPECT_EQ(r.Entries, 1);
    EXPECT_EQ(r.InvalidSubaccount, 1);
    EXPECT_EQ(r.MissingMember, 1);
    // Header plus the two lines of the one good payment.
    EXPECT_EQ(lines("ASIENTOS.TXT").size(), 3);
    for (auto [id, marked] : {std::pair{good, 1}, {invalid, 0}, {orphan, 0}})
        EXPECT_EQ(sql("SELECT Exportado FROM Cobros WHERE IdCobro = ?", {id}).toInt(), marked);
}

// Does not use run(), so the member table is never requeried. Both exports must read the current
// rows by themselves.
TEST_F(AccountingExport, ReadsTheFileAsItIsNowAndNeverWritesAMemberTwice)
{
    // The member table was loaded when the file opened; the member comes later, by SQL.
    ASSERT_TRUE(dm->tblAsociado->isActive());
    const int ana = addMember("Ana", "Ruiz", 2, "12");
    db().exec("UPDATE Asociados SET Exportar = 1 WHERE IdAsociado = ?", {ana});
    payment(ana, "10", QDate(2010, 3, 2));
    ExportOptions o;
    o.Folder = folder;
    o.From = QDate(2010, 3, 1);
    o.To = QDate(2010, 3, 31);
    o.Cobros = true;
    ExportResult r = TAccountingExport(*dm).Export(o);
    EXPECT_EQ(r.Entries, 1);
    EXPECT_EQ(r.Accounts, 1);
    // Column 3 of the first entry line is the member's sub-account, built from code 12.
    EXPECT_EQ(lines("ASIENTOS.TXT").value(1).split('\t').value(3), "43000012");

    // The accounting product took the files; the member's code changed since; a second export
    // while the program stays open has the new sub-account and does not send the member again.
    QFile::remove(QDir(folder).filePath("ASIENTOS.TXT"));
    QFile::remove(QDir(folder).filePath("COMPTES.TXT"));
    // Changing the code to 15 must give 43000015. The member is already marked Exportado, so no
    // account is counted or written for it.
    db().exec("UPDATE Asociados SET Codigo = '15' WHERE IdAsociado = ?", {ana});
    payment(ana, "20", QDate(2010, 3, 3));
    r = TAccountingExport(*dm).Export(o);
    EXPECT_EQ(r.Entries, 1);
    EXPECT_EQ(r.Accounts, 0);
    EXPECT_EQ(lines("ASIENTOS.TXT").value(1).split('\t').value(3), "43000015");
    // With no account to send, the accounts file is not created at all.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("COMPTES.TXT")));
}

TEST_F(AccountingExport, LeavesOutAndCountsPaymentsWhoseMethodHasNoAccount)
{
    const int ana = addMember("Ana", "Ruiz", 2, "12");
    // Method 2 now has no sub-account, so the payment made with it cannot be posted.
    db().exec("UPDATE FormasPago SET Subcuenta = '' WHERE IdFormaPago = 2");
    const int without = payment(ana, "10", QDate(2010, 3, 2));
    const int with = payment(ana, "10", QDate(2010, 3, 3), 1);
    const ExportResult r = run();
    EXPECT_EQ(r.Entries, 1);
    EXPECT_EQ(r.MissingMethodAccount, 1);
    // mid(1) skips the header; every remaining line must name a sub-account in column 3.
    for (const QByteArray &l : lines("ASIENTOS.TXT").mid(1))
        EXPECT_FALSE(l.split('\t').value(3).isEmpty()) << "no entry without its account";
    EXPECT_EQ(sql("SELECT Exportado FROM Cobros WHERE IdCobro = ?", {without}).toInt(), 0);
    EXPECT_EQ(sql("SELECT Exportado FROM Cobros WHERE IdCobro = ?", {with}).toInt(), 1);
}

TEST_F(AccountingExport, NothingToExportLeavesNoFile)
{
    const ExportResult r = run();
    EXPECT_EQ(r.Entries, 0);
    // With no entries, not even an empty journal is written.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(AccountingExport, AFailureMarksNothingAndRemovesTheFiles)
{
    const int ana = addMember("Ana", "Ruiz", 2, "12");
    db().exec("UPDATE Asociados SET Exportar = 1 WHERE IdAsociado = ?", {ana});
    payment(ana, "10", QDate(2010, 3, 2));
    const QString before = dumpFile(db());
    TAccountingExport e(*dm);
    // Makes every statement beginning "UPDATE Asociados" fail, so the export fails while marking
    // members, after its other work. The hook is cleared before the checks so that dumpFile can
    // read.
    db().setFaultHook([](const QString &s) { return s.startsWith("UPDATE Asociados"); });
    EXPECT_THROW(run(&e), EExportError);
    db().setFaultHook({});
    // The file's contents match the dump taken before the run, so every mark made before the
    // failure was undone.
    EXPECT_EQ(dumpFile(db()), before);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(AccountingExport, AFullDiskIsNamedAsTheCauseAndLeavesNothing)
{
    const int ana = addMember("Ana", "Ruiz", 2, "12");
    {
        // Enough entries for the journal to outgrow the room left on the disk.
        kv::data::Transaction tr(db());
        // 6000 payments of 10 in one transaction, spread over days 1 to 28 of March, so a single
        // commit stores them.
        for (int i = 0; i < 6000; ++i)
            payment(ana, "10", QDate(2010, 3, 1 + i % 28));
        tr.commit();
    }
    const QString before = dumpFile(db());
    ExportResult r;
    QString message;
    {
        // Room for the association file's own small changes, not for the journal.
        const DiskFullAfter full(QFileInfo(db().path()).size() + 64 * 1024);
        try {
            r = run();
        } catch (const EExportError &e) {
            message = e.Mensaje;
        }
    }
    EXPECT_TRUE(message.contains(QStringLiteral("no queda espacio en el dispositivo")))
        << qPrintable(message);
    // The message must name the real cause, not an unknown error.
    EXPECT_FALSE(message.contains(QStringLiteral("desconocido"))) << qPrintable(message);
    EXPECT_EQ(dumpFile(db()), before);
    EXPECT_TRUE(QDir(folder).isEmpty()) << qPrintable(QDir(folder).entryList().join(' '));
}

// Every text of the table as a cash concept and as a member's postcode, read back from the two
// files: in Windows-1252, what it cannot carry in its closest Latin form, never '?'.
TEST_F(AccountingExport, EveryTextIsReadBackInWindows1252)
{
    int n = 0;
    for (const kv::test::OutputTextCase &c : kv::test::kOutputTextCases) {
        const QString text = QString::fromUtf8(c.text);
        cash(text, "0", "30");
        const int member = addMember("Ana", "Ruiz", 2, QString::number(++n));
        db().exec("UPDATE Asociados SET Exportar = 1, CP = ? WHERE IdAsociado = ?", {text, member});
    }
    run();
    const auto journal = lines("ASIENTOS.TXT");
    const auto accounts = lines("COMPTES.TXT");
    int i = 0;
    for (const kv::test::OutputTextCase &c : kv::test::kOutputTextCases) {
        const QByteArray expected = QString::fromUtf8(c.latin1).toLatin1();
        EXPECT_EQ(journal.value(1 + 2 * i).split('\t').value(4), '"' + expected + '"') << c.what;
        EXPECT_EQ(accounts.value(i).split('\t').value(4), expected) << c.what;
        ++i;
    }
    // No character may come out as a question mark in either file.
    for (const QByteArray &line : journal + accounts)
        EXPECT_FALSE(line.contains('?')) << line.constData();
}

TEST(Windows1252, KeepsLatinLettersAndTheEuroSign)
{
    // Latin letters and the euro sign each become a single byte.
    EXPECT_EQ(toWindows1252(QString::fromUtf8("Peña € ñ ü")), QByteArray("Pe\xF1"
                                                                         "a \x80 \xF1 \xFC"));
    // A character outside the code page is written in a Latin form, an emoji is dropped, and
    // letters with marks lose them where the page has no such letter; digits and spaces are kept.
    EXPECT_EQ(toWindows1252(QString::fromUtf8("日 0354😀 Łódź")), QByteArray("ri 0354 L\xF3"
                                                                            "dz"));
}
