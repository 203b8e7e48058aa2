// The remittance file, byte by byte, against the record layouts of Cuaderno 19.
#include "bank/QNTNorma19CSB.h"

#include "support/OutputTextCases.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{

// A run of n blanks, used to pad expected record fields.
QByteArray blanks(int n)
{
    return QByteArray(n, ' ');
}

// w writes remesa.txt, and SetUp writes the presenter and ordering-party headers, so each test
// starts with two records already in the file. Messages the writer shows are kept in prompts.
class CSB19Writer : public TempDirTest
{
protected:
    RecordingPrompts prompts;
    TQNTNorma19CSB w;

    void SetUp() override
    {
        w.NomFichero = path("remesa.txt");
        w.Norma = 19;
        // The file name and norm are set before the file is opened.
        w.AbrirFichero();
        // Given in lowercase with dots and a dash, yet the records carry "B12345678" and the field
        // itself ends up rewritten the same way.
        w.PresentadorNIF = "b-12.345.678";
        w.PresentadorSufijo = "000";
        // The name is written in upper case with accents dropped and the ñ as byte 0xA5, padded to
        // 40 columns (see kName).
        w.PresentadorNombre = QString::fromUtf8("Asociación Peña Álamo");
        w.EntidadReceptora = "2100";
        w.OficinaReceptora = "0123";
        w.FechaConfeccion = QDate(2010, 1, 10);
        w.CabeceraPresentador();
        w.OrdenanteNIF = "B12345678";
        w.OrdenanteSufijo = "1";
        w.OrdenanteNombre = QString::fromUtf8("Asociación Peña Álamo");
        w.EntidadOrdenante = "2100";
        w.OficinaOrdenante = "0123";
        w.DCOrdenante = "45";
        w.CuentaOrdenante = "1234567890";
        w.FechaCargo = QDate(2010, 1, 15);
        w.CabeceraOrdenante();
    }

    // Sets every debtor field and writes one debit. The domicile fields are set only when domicile
    // is true, and those debits add a 5686 record after the 5680 one.
    void debit(const QString &ref, const QString &holder, const char *amount, bool domicile)
    {
        w.CodigoReferencia = ref;
        w.NombreTitular = holder;
        w.EntidadDomiciliar = "1234";
        w.OficinaDomiciliar = "5678";
        w.DCDomiciliar = "06";
        w.CuentaDomiciliar = "1234567890";
        // The amount is parsed with a decimal comma: "12,5" becomes 1250 cents and "7,25" becomes
        // 725.
        w.ImporteEuros = *kv::Money::parse(amount);
        w.CodigoDevolucion = "000042";
        w.ReferenciaInterna = "R1";
        w.Conceptos[0] = QString::fromUtf8("Cuota enero José");
        if (domicile) {
            w.DomicilioNombre = holder;
            w.DomicilioDireccion = "C/ Mayor 1";
            w.DomicilioPlaza = "Madrid";
            w.DomicilioCP = "28001";
        }
        w.RegistroIndividual();
    }

    // A second writer on its own file, opened.
    void open(TQNTNorma19CSB &x, const char *name, int norma = 19)
    {
        // Like w's own setup, but this writer writes no headers. Each test writes what it needs.
        x.NomFichero = path(QString::fromLatin1(name));
        x.Norma = norma;
        x.AbrirFichero();
    }
    // The least a debit needs besides its amount.
    static void minimalDebit(TQNTNorma19CSB &x)
    {
        x.CodigoReferencia = "1";
        x.NombreTitular = "Y";
        x.EntidadDomiciliar = x.OficinaDomiciliar = x.CuentaDomiciliar = "1";
    }
    // A presenter header ending in a single LF instead of CR LF.
    static void presenterWithLfOnly(TQNTNorma19CSB &x)
    {
        // Every other record ends in CR LF, so writing this header must fail with error 6.
        x.FinLinea = "\n";
        x.PresentadorNIF = "B1";
        x.PresentadorNombre = "P";
        x.EntidadReceptora = x.OficinaReceptora = "1";
    }

    // Splits w's file into 164-byte pieces, each a 162-byte record plus CR LF, and returns only
    // the record bodies.
    QList<QByteArray> records()
    {
        QFile f(w.NomFichero);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        // A size that is not a multiple of 164 means some record has the wrong length.
        EXPECT_EQ(all.size() % 164, 0);
        QList<QByteArray> out;
        for (int i = 0; i + 164 <= all.size(); i += 164) {
            EXPECT_EQ(all.mid(i + 162, 2), QByteArray("\r\n")) << "record " << i / 164;
            out << all.mid(i, 162);
        }
        return out;
    }
};

// 21 characters plus 19 blanks fill the 40-column name field.
const QByteArray kName = QByteArray("ASOCIACION PE\xA5"
                                    "A ALAMO") +
                         QByteArray(19, ' ');

} // namespace

TEST_F(CSB19Writer, WritesHeadersDebitsAndTotalsByteForByte)
{
    debit("4711", QString::fromUtf8("Muñoz Pérez, José"), "12,5", true);
    debit("4712", "Ana Ruiz", "7,25", true);
    w.TotalGeneral();
    const auto r = records();
    // 2 headers + 2 debits × 2 records + the ordering-party total + the general total = 8.
    ASSERT_EQ(r.size(), 2 * 2 + 4); // N debits with domicile records give 2N + 4 records

    // Presenter header: code, NIF, suffix 000, creation date as ddmmyy (100110 for 10 Jan 2010),
    // then name, bank and branch. The fields add up to 162 bytes.
    EXPECT_EQ(r[0], "5180"
                    "B12345678"
                    "000"
                    "100110" +
                        blanks(6) + kName + blanks(20) +
                        "2100"
                        "0123" +
                        blanks(66));
    // Ordering-party header: suffix "1" padded with zeros to 001, creation date then charge date,
    // then name and the full account (bank, branch, check digits, number).
    EXPECT_EQ(r[1], "5380"
                    "B12345678"
                    "001"
                    "100110"
                    "150110" +
                        kName +
                        "2100"
                        "0123"
                        "45"
                        "1234567890" +
                        blanks(8) + "01" + blanks(64));
    // 17 characters plus 23 blanks give the 40-column name field.
    const QByteArray holder = QByteArray("MU\xA5OZ PEREZ, JOSE") + QByteArray(23, ' ');
    // The reference "4711" is padded with zeros on the right to 12 digits. 12,50 € is written as
    // 10-digit cents, 0000001250. The concept is upper-cased without accents and padded to 40.
    EXPECT_EQ(r[2], "5680"
                    "B12345678"
                    "001"
                    "471100000000" +
                        holder +
                        "1234"
                        "5678"
                        "06"
                        "1234567890"
                        "0000001250"
                        "000042"
                        "R1        " +
                        QByteArray("CUOTA ENERO JOSE") + blanks(24) + blanks(8));
    // The domicile record carries the same debtor reference as its debit record.
    EXPECT_EQ(r[3], "5686"
                    "B12345678"
                    "001"
                    "471100000000" +
                        holder + QByteArray("C/ MAYOR 1") + blanks(30) + QByteArray("MADRID") +
                        blanks(29) + "28001" + blanks(14));
    // The amount starts at byte 88 (4+9+3+12+40+4+4+2+10): 7,25 € as 725 cents.
    EXPECT_EQ(r[4].mid(88, 10), "0000000725");
    // Ordering party's total: its sum, its debits and its records (header to itself).
    EXPECT_EQ(r[6], "5880"
                    "B12345678"
                    "001" +
                        blanks(72) + "0000001975" + blanks(6) +
                        "0000000002"
                        "0000000006" +
                        blanks(38));
    // General total: one ordering party (0001), 1250 + 725 = 1975 cents, 2 debits and all 8
    // records, counting itself.
    EXPECT_EQ(r[7], "5980"
                    "B12345678"
                    "000" +
                        blanks(52) + "0001" + blanks(16) + "0000001975" + blanks(6) +
                        "0000000002"
                        "0000000008" +
                        blanks(38));
    // TotalImporte is in cents.
    EXPECT_EQ(w.TotalImporte(), 1975);
    // The presenter NIF field itself now holds the upper-case form, without dots or dash.
    EXPECT_EQ(w.PresentadorNIF, "B12345678");
}

// Every text of the table, read back from the file: the holder's name of the debit record and
// the domicile record carry the bank letters of the text, never a question mark.
TEST_F(CSB19Writer, EveryTextIsReadBackInBankLetters)
{
    // Each debit carries a domicile record, so debit records fall at indexes 2, 4, 6 and so on.
    for (const kv::test::OutputTextCase &c : kv::test::kOutputTextCases) {
        debit("1", QString::fromUtf8(c.text), "1", true);
    }
    w.TotalGeneral();
    const auto r = records();
    int i = 0;
    for (const kv::test::OutputTextCase &c : kv::test::kOutputTextCases) {
        // QList::value returns an empty array past the end, so a missing record fails the
        // comparison instead of crashing.
        const QByteArray debitRecord = r.value(2 + 2 * i);
        const QByteArray expected = c.bank + blanks(40 - int(c.bank.size()));
        EXPECT_EQ(debitRecord.mid(28, 40), expected) << c.what;
        EXPECT_FALSE(debitRecord.contains('?')) << c.what;
        ++i;
    }
}

TEST_F(CSB19Writer, ConceptRecordsAndLongNames)
{
    // Set before debit(), which sets only Conceptos[0].
    w.Conceptos[3] = "cuarto";
    w.Conceptos[13] = QString::fromUtf8("decimocuarto ñ");
    debit("0", QString(45, 'x'), "0,01", false);
    w.TotalGeneral();
    const auto r = records();
    // 2 headers + debit + 5681 + 5685 + 2 totals = 7. Concept records with every slot empty are
    // not written.
    ASSERT_EQ(r.size(), 2 + 3 + 2); // debit + records 81 and 85, no domicile
    EXPECT_EQ(r[2].mid(16, 12), "000000000000");
    // The reference "0" is padded with zeros to 12 digits. 0,01 € is written as 0000000001.
    EXPECT_EQ(r[2].mid(28, 40), QByteArray(40, 'X')); // a 45-character name keeps its first 40
    EXPECT_EQ(r[2].mid(88, 10), "0000000001");
    EXPECT_EQ(r[3].left(4), "5681");
    // A concept record repeats the debit's reference field.
    EXPECT_EQ(r[3].mid(16, 12), "000000000000");
    // Three 40-column slots. Conceptos[3] lands in the third, and the first two are blank because
    // their concepts are empty.
    EXPECT_EQ(r[3].mid(28, 120), blanks(80) + QByteArray("CUARTO") + blanks(34));
    EXPECT_EQ(r[4].left(4), "5685");
    // Upper-cased, with the ñ as byte 0xA5, the same as in names.
    EXPECT_EQ(r[4].mid(28, 40), QByteArray("DECIMOCUARTO \xA5") + blanks(26));
}

TEST_F(CSB19Writer, Norm58PutsTheChargeDateAtTheEndOfEachDebit)
{
    TQNTNorma19CSB n58;
    // Norm 58 with no presenter header, so the ordering-party header is the file's first record.
    open(n58, "n58.txt", 58);
    n58.OrdenanteNIF = "B12345678";
    n58.OrdenanteNombre = "X";
    n58.EntidadOrdenante = n58.OficinaOrdenante = "1";
    n58.CuentaOrdenante = "1";
    n58.FechaConfeccion = QDate(2010, 1, 10);
    n58.FechaCargo = QDate(2010, 1, 15);
    n58.CabeceraOrdenante();
    minimalDebit(n58);
    n58.ImporteEuros = kv::Money::fromUnits(3);
    n58.RegistroIndividual();
    n58.TotalGeneral();
    QFile f(n58.NomFichero);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_EQ(all.mid(0, 4), "5370");
    // In the norm-19 header these bytes hold the charge date. Here they stay blank.
    EXPECT_EQ(all.mid(22, 6), blanks(6));
    EXPECT_EQ(all.mid(96, 2), "06");
    // The debit is the second record, and its last 8 bytes hold the charge date followed by two
    // blanks.
    EXPECT_EQ(all.mid(164 + 154, 8), "150110  ");
}

TEST_F(CSB19Writer, RefusesAmountsThatAreNotAPositiveTenDigitCentCount)
{
    struct Case {
        const char *amount;
        int error;
    } cases[] = {{"0", 27}, {"-12,5", 28}, {"100000000", 29}, {"0,004", 27}};
    for (const auto &c : cases) {
        TQNTNorma19CSB x;
        open(x, "x.txt");
        minimalDebit(x);
        x.ImporteEuros = *kv::Money::parse(c.amount);
        try {
            x.RegistroIndividual();
            // Reaching this line means RegistroIndividual did not throw.
            ADD_FAILURE() << c.amount << " was written";
        } catch (const ECSB19Error &e) {
            EXPECT_EQ(e.Numero, c.error) << c.amount;
            EXPECT_EQ(e.Mensaje,
                      QStringLiteral("Error en la generación del fichero %1").arg(c.error));
        }
        // The error number stays on the writer after the exception.
        EXPECT_EQ(x.UltimoError, c.error);
    }
}

TEST_F(CSB19Writer, RefusesADebitThatTakesTheTotalsPastTenDigitsOfCents)
{
    TQNTNorma19CSB x;
    open(x, "big.txt");
    minimalDebit(x);
    x.ImporteEuros = *kv::Money::parse("60000000");
    x.RegistroIndividual();
    minimalDebit(x);
    x.ImporteEuros = *kv::Money::parse("39999999,99");
    // 60000000 + 39999999,99 = 9999999999 cents, the largest 10-digit total.
    x.RegistroIndividual(); // 99.999.999,99 in all: the largest total there is
    minimalDebit(x);
    x.ImporteEuros = *kv::Money::parse("0,01");
    try {
        x.RegistroIndividual();
        ADD_FAILURE() << "a total of 100.000.000,00 was written";
    } catch (const ECSB19Error &e) {
        EXPECT_EQ(e.Numero, 29);
    }
    // The refused debit added nothing to the total.
    EXPECT_EQ(x.TotalImporte(), 9999999999LL);
}

TEST_F(CSB19Writer, MissingDataIsShownAndMarkedButTheRecordIsWritten)
{
    w.CodigoReferencia = "9";
    w.EntidadDomiciliar = w.OficinaDomiciliar = "1";
    w.CuentaDomiciliar = "2";
    w.ImporteEuros = kv::Money::fromUnits(1);
    // The holder name is empty. The writer reports it once through prompts and still writes the
    // record.
    w.RegistroIndividual(); // no holder name
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("Faltan datos al procesar el siguiente registro:"));
    const QStringList lines = prompts.messages[0].detail.split("\r\n");
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[1], QStringLiteral("Nombre Titular:     <--"));
    w.TotalGeneral();
    // The mark itself is written into the debit record's name field.
    EXPECT_EQ(records()[2].mid(28, 40), QByteArray("<--") + blanks(37));
}

TEST_F(CSB19Writer, AWrongLineEndIsAGenerationErrorUnlessHandled)
{
    TQNTNorma19CSB x;
    open(x, "lf.txt");
    presenterWithLfOnly(x);
    EXPECT_THROW(x.CabeceraPresentador(), ECSB19Error);
    EXPECT_EQ(x.UltimoError, 6);

    TQNTNorma19CSB y;
    std::vector<int> seen;
    // With a handler set, the error goes to it with UltimoError already holding 6, and
    // CabeceraPresentador does not throw.
    y.EnCasoError = [&](TQNTNorma19CSB &s) { seen.push_back(s.UltimoError); };
    open(y, "lf2.txt");
    presenterWithLfOnly(y);
    y.CabeceraPresentador();
    EXPECT_EQ(seen, std::vector<int>{6});
}

TEST_F(CSB19Writer, AFileThatCannotBeCreatedIsAnError)
{
    TQNTNorma19CSB x;
    // A folder that does not exist, so the file cannot be created.
    x.NomFichero = path("no/such/folder/remesa.txt");
    x.Norma = 19;
    EXPECT_THROW(x.AbrirFichero(), ECSB19Error);
}

using CSB19Records = TempDirTest;

TEST_F(CSB19Records, EveryKindIsOneLineOfItsLengthWhateverItsTextsHold)
{
    // Each text a record takes carries line breaks and tabs, in plain ASCII and with accents
    // (the two ways a value is written).
    const QString broken[] = {QStringLiteral("Ana\nMaría\r\nRamírez"),
                              QStringLiteral("CALLE MAYOR 1\n2 B\tEXT"),
                              QStringLiteral("A\rB\x0b"
                                             "C\x7f"
                                             "D")};
    int n = 0;
    // Both procedures run with each broken text, six files in all, and n keeps their names apart.
    for (const auto procedure : {TQNTNorma19CSB::prPrimero, TQNTNorma19CSB::prSegundo})
        for (const QString &text : broken) {
            SCOPED_TRACE(text.toStdString());
            TQNTNorma19CSB x;
            x.NomFichero = path(QStringLiteral("remesa%1.txt").arg(++n));
            x.Norma = 19;
            x.Procedimiento = procedure;
            x.AbrirFichero();
            x.PresentadorNIF = "B12345678";
            // The suffix holds a line break too.
            x.PresentadorSufijo = "0\n0";
            x.PresentadorNombre = text;
            x.EntidadReceptora = "2100";
            x.OficinaReceptora = "0123";
            x.FechaConfeccion = QDate(2010, 1, 10);
            x.CabeceraPresentador();
            x.OrdenanteNIF = "B12345678";
            x.OrdenanteSufijo = "1";
            x.OrdenanteNombre = text;
            x.EntidadOrdenante = "2100";
            x.OficinaOrdenante = "0123";
            x.DCOrdenante = "45";
            x.CuentaOrdenante = "1234567890";
            x.FechaCargo = QDate(2010, 1, 15);
            x.CabeceraOrdenante();
            x.CodigoReferencia = text;
            x.NombreTitular = text;
            x.EntidadDomiciliar = "1234";
            x.OficinaDomiciliar = "5678";
            x.DCDomiciliar = "06";
            x.CuentaDomiciliar = "1234567890";
            x.ImporteEuros = kv::Money::fromUnits(10);
            x.CodigoDevolucion = text;
            x.ReferenciaInterna = text;
            x.ConceptoProc2 = text;
            for (QString &c : x.Conceptos)
                c = text;
            x.DomicilioNombre = x.DomicilioDireccion = x.DomicilioPlaza = x.DomicilioCP = text;
            x.RegistroIndividual();
            x.TotalGeneral();

            QFile f(x.NomFichero);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray all = f.readAll();
            // With every concept filled, the first procedure writes 2+1+5+1+2 = 11 records and the
            // second writes 2+1+1+2 = 6.
            const int expected =
                procedure == TQNTNorma19CSB::prPrimero ? 2 + 1 + 5 + 1 + 2 : 2 + 1 + 1 + 2;
            ASSERT_EQ(all.size(), expected * 164);
            for (int i = 0; i < expected; ++i) {
                const QByteArray record = all.mid(i * 164, 164);
                EXPECT_TRUE(record.endsWith("\r\n")) << "record " << i;
                // Any control byte below 0x20, or 0x7F, anywhere in the 162-byte body fails the
                // check.
                for (const char c : record.left(162))
                    EXPECT_FALSE(uchar(c) < 0x20 || uchar(c) == 0x7F)
                        << "record " << i << " holds byte " << int(uchar(c));
            }
            // The holder's name as the bank reads it: its lines joined by blanks.
            if (text.startsWith(QLatin1String("Ana"))) {
                // The debit is the third record. "\n" and "\r\n" each become one blank, so the
                // name reads "ANA MARIA RAMIREZ".
                EXPECT_EQ(all.mid(2 * 164 + 28, 40),
                          QByteArray("ANA MARIA RAMIREZ") + QByteArray(23, ' '));
            }
        }
}
