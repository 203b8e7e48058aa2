// The bank's status reports (pain.002.001.03) and debit notifications (camt.054.001.02) read
// back: which debits were rejected or returned, with their reasons, amounts and dates; the
// accepted ones left alone; any namespace prefix; a malformed file refused naming its line.
#include "bank/SepaReturns.h"

#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

namespace
{

} // namespace

// With this overload in scope, gtest shows QString values in failure messages as quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace
{

// Reads from an in-memory QBuffer opened read-only, so parsing is tested without files; an
// ESepaReturnsError from ReadSepaReturns reaches the caller unchanged.
SepaReturnsFile read(const QByteArray &xml)
{
    QBuffer b;
    b.setData(xml);
    b.open(QIODevice::ReadOnly);
    return ReadSepaReturns(b);
}

// A status report: the group partly accepted; the first batch's debits each with a status of
// their own, the second batch rejected whole with its debits listed without a status.
const QByteArray kStatusReport = R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:pain.002.001.03" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <CstmrPmtStsRpt>
    <GrpHdr>
      <MsgId>STS-2026-001</MsgId>
      <CreDtTm>2026-12-03T09:15:00</CreDtTm>
      <InitgPty><Id><OrgId><BICOrBEI>CAIXESBBXXX</BICOrBEI></OrgId></Id></InitgPty>
    </GrpHdr>
    <OrgnlGrpInfAndSts>
      <OrgnlMsgId>REMESA-20261201</OrgnlMsgId>
      <OrgnlMsgNmId>pain.008.001.02</OrgnlMsgNmId>
      <OrgnlNbOfTxs>5</OrgnlNbOfTxs>
      <GrpSts>PART</GrpSts>
    </OrgnlGrpInfAndSts>
    <OrgnlPmtInfAndSts>
      <OrgnlPmtInfId>LOTE-FRST</OrgnlPmtInfId>
      <TxInfAndSts>
        <StsId>1</StsId>
        <OrgnlEndToEndId>KV-000001</OrgnlEndToEndId>
        <TxSts>RJCT</TxSts>
        <StsRsnInf>
          <Orgtr><Nm>Banco</Nm></Orgtr>
          <Rsn><Cd>AM04</Cd></Rsn>
        </StsRsnInf>
        <OrgnlTxRef>
          <Amt><InstdAmt Ccy="EUR">30.5</InstdAmt></Amt>
          <ReqdColltnDt>2026-12-01</ReqdColltnDt>
        </OrgnlTxRef>
      </TxInfAndSts>
      <TxInfAndSts>
        <OrgnlEndToEndId>KV-000002</OrgnlEndToEndId>
        <TxSts>ACCP</TxSts>
      </TxInfAndSts>
      <TxInfAndSts>
        <OrgnlEndToEndId>KV-000003</OrgnlEndToEndId>
        <TxSts>RJCT</TxSts>
        <StsRsnInf><Rsn><Prtry>MD01</Prtry></Rsn></StsRsnInf>
      </TxInfAndSts>
    </OrgnlPmtInfAndSts>
    <OrgnlPmtInfAndSts>
      <OrgnlPmtInfId>LOTE-RCUR</OrgnlPmtInfId>
      <PmtInfSts>RJCT</PmtInfSts>
      <StsRsnInf><Rsn><Cd>AC04</Cd></Rsn></StsRsnInf>
      <TxInfAndSts>
        <OrgnlEndToEndId>KV-000004</OrgnlEndToEndId>
        <OrgnlTxRef><Amt><InstdAmt Ccy="EUR">1234.56</InstdAmt></Amt></OrgnlTxRef>
      </TxInfAndSts>
      <TxInfAndSts>
        <OrgnlEndToEndId>KV-000005</OrgnlEndToEndId>
        <TxSts>RJCT</TxSts>
        <StsRsnInf><Rsn><Cd>MS02</Cd></Rsn></StsRsnInf>
      </TxInfAndSts>
    </OrgnlPmtInfAndSts>
  </CstmrPmtStsRpt>
</Document>
)";

// One expected returned debit; cents of -1 means no amount was given, and a line of 0 or less
// leaves the source line unchecked.
struct Expected {
    const char *id, *reason;
    qint64 cents; // -1: no amount given
    QDate date;
    int line;
};

// Compares the returns in order; the size is asserted first so that a short list stops the helper
// before indexing past its end.
void expectReturns(const SepaReturnsFile &f, std::initializer_list<Expected> expected)
{
    ASSERT_EQ(f.Devoluciones.size(), qsizetype(expected.size()));
    int i = 0;
    for (const Expected &e : expected) {
        const SepaReturn &r = f.Devoluciones[i++];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(r.EndToEndId, QString::fromLatin1(e.id));
        EXPECT_EQ(r.Motivo, QString::fromLatin1(e.reason));
        // HasImporte records whether the file gave an amount at all, so Importe is compared only
        // when it did.
        EXPECT_EQ(r.HasImporte, e.cents >= 0);
        if (e.cents >= 0) {
            EXPECT_EQ(r.Importe, kv::Money::fromCents(e.cents));
        }
        EXPECT_EQ(r.Fecha, e.date);
        if (e.line > 0) {
            EXPECT_EQ(r.Linea, e.line);
        }
    }
}

// In the status report, KV-000003 takes its reason from Prtry rather than Cd; KV-000004 has no
// status of its own and takes the rejection and AC04 of its batch; KV-000005 keeps its own MS02
// over the batch's AC04. The reject date is the report's CreDtTm date for all four, not the
// ReqdColltnDt of 1 December, and 30.5 euros reads as 3050 cents.
TEST(SepaReturnsReader, StatusReportGivesTheRejectedDebitsWithTheReasonOfTheirOwnOrOfTheirBatch)
{
    const SepaReturnsFile f = read(kStatusReport);
    EXPECT_EQ(f.Tipo, SepaReturnsFile::StatusReport);
    const QDate day(2026, 12, 3); // the report's own date
    expectReturns(f, {{"KV-000001", "AM04", 3050, day, 19},
                      {"KV-000003", "MD01", -1, day, 0},
                      {"KV-000004", "AC04", 123456, day, 0},
                      {"KV-000005", "MS02", -1, day, 0}});
    EXPECT_EQ(f.Aceptados, 1); // KV-000002
    // GrpSts is PART, so no rejection of the whole remittance is reported.
    EXPECT_TRUE(f.RechazosGlobales.isEmpty());
}

// Builds a copy of the report where every element carries the prefix p: bound to the message
// namespace, and expects the same reading.
TEST(SepaReturnsReader, PrefixedNamespacesReadTheSame)
{
    QByteArray prefixed = kStatusReport;
    prefixed.replace("<Document xmlns=", "<p:Document xmlns:p=");
    prefixed.replace("</Document>", "</p:Document>");
    // Every element of the message in the prefix.
    QByteArray out;
    // After each '<' not starting a declaration, a closing tag or an already prefixed name, p: is
    // inserted; a '/' straight after '<' gets the prefix inserted the same way, which covers
    // closing tags.
    for (int i = 0; i < prefixed.size(); ++i) {
        out += prefixed[i];
        if (prefixed[i] == '<' && i + 1 < prefixed.size() && prefixed[i + 1] != '?' &&
            prefixed[i + 1] != '/' && prefixed.mid(i + 1, 2) != "p:")
            out += "p:";
        if (prefixed[i] == '/' && i > 0 && prefixed[i - 1] == '<' && prefixed.mid(i + 1, 2) != "p:")
            out += "p:";
    }
    // Confirms the rewrite reached inner elements before the reader is tried on it.
    ASSERT_TRUE(out.contains("<p:OrgnlEndToEndId>KV-000001</p:OrgnlEndToEndId>"));
    const SepaReturnsFile f = read(out);
    ASSERT_EQ(f.Devoluciones.size(), 4);
    EXPECT_EQ(f.Devoluciones[0].EndToEndId, "KV-000001");
    EXPECT_EQ(f.Devoluciones[0].Motivo, "AM04");
    EXPECT_EQ(f.Aceptados, 1);
}

// A group status of RJCT with no transactions listed gives no returns, only a message naming the
// remittance's OrgnlMsgId and the reason code with its Spanish text.
TEST(SepaReturnsReader, WholeRemittanceRejectedWithoutItsDebitsIsToldApart)
{
    const SepaReturnsFile f = read(R"(<?xml version="1.0"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:pain.002.001.03"><CstmrPmtStsRpt>
<GrpHdr><MsgId>S1</MsgId><CreDtTm>2026-12-03T09:15:00</CreDtTm></GrpHdr>
<OrgnlGrpInfAndSts><OrgnlMsgId>REMESA-7</OrgnlMsgId><OrgnlMsgNmId>pain.008.001.02</OrgnlMsgNmId>
<GrpSts>RJCT</GrpSts><StsRsnInf><Rsn><Cd>FF01</Cd></Rsn></StsRsnInf></OrgnlGrpInfAndSts>
</CstmrPmtStsRpt></Document>)");
    EXPECT_TRUE(f.Devoluciones.isEmpty());
    EXPECT_EQ(f.RechazosGlobales,
              QStringList{"Remesa «REMESA-7» rechazada entera: FF01 Formato de fichero no válido"});
}

// A creditor's debit notification: the collection's own credit is left alone; a returned debit
// (a debit entry with return information), a reversal of the credit and a refund are returns.
const QByteArray kNotification = R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.054.001.02">
  <BkToCstmrDbtCdtNtfctn>
    <GrpHdr><MsgId>NTF-1</MsgId><CreDtTm>2026-12-20T08:00:00+01:00</CreDtTm></GrpHdr>
    <Ntfctn>
      <Id>N1</Id>
      <Acct><Id><IBAN>ES9121000418450200051332</IBAN></Id></Acct>
      <Ntry>
        <Amt Ccy="EUR">80.00</Amt>
        <CdtDbtInd>CRDT</CdtDbtInd>
        <Sts>BOOK</Sts>
        <BookgDt><Dt>2026-12-01</Dt></BookgDt>
        <NtryDtls>
          <TxDtls><Refs><EndToEndId>KV-000010</EndToEndId></Refs></TxDtls>
          <TxDtls><Refs><EndToEndId>KV-000011</EndToEndId></Refs></TxDtls>
        </NtryDtls>
      </Ntry>
      <Ntry>
        <Amt Ccy="EUR">70.00</Amt>
        <CdtDbtInd>DBIT</CdtDbtInd>
        <Sts>BOOK</Sts>
        <BookgDt><Dt>2026-12-15</Dt></BookgDt>
        <ValDt><Dt>2026-12-16</Dt></ValDt>
        <BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RDDT</Cd><SubFmlyCd>UPDD</SubFmlyCd></Fmly></Domn></BkTxCd>
        <NtryDtls>
          <TxDtls>
            <Refs><MsgId>REMESA-1</MsgId><EndToEndId>KV-000012</EndToEndId></Refs>
            <AmtDtls><TxAmt><Amt Ccy="EUR">45.00</Amt></TxAmt></AmtDtls>
            <RtrInf><Rsn><Cd>MD06</Cd></Rsn><AddtlInf>Devolucion</AddtlInf></RtrInf>
          </TxDtls>
          <TxDtls>
            <Refs><EndToEndId>KV-000013</EndToEndId></Refs>
            <AmtDtls><InstdAmt><Amt Ccy="EUR">25.00</Amt></InstdAmt></AmtDtls>
            <RtrInf><Rsn><Cd>AC04</Cd></Rsn></RtrInf>
          </TxDtls>
        </NtryDtls>
      </Ntry>
      <Ntry>
        <Amt Ccy="EUR">12.34</Amt>
        <CdtDbtInd>CRDT</CdtDbtInd>
        <RvslInd>true</RvslInd>
        <Sts>BOOK</Sts>
        <ValDt><Dt>2026-12-18</Dt></ValDt>
        <NtryDtls><TxDtls><Refs><EndToEndId>KV-000014</EndToEndId></Refs></TxDtls></NtryDtls>
      </Ntry>
    </Ntfctn>
  </BkToCstmrDbtCdtNtfctn>
</Document>
)";

// The credit entry counts its two debits as accepted; the debit entry gives one return per TxDtls,
// with the amount from TxAmt or else InstdAmt and its booking date of the 15th rather than the
// value date of the 16th; the reversed credit has no booking date and one transaction, so it takes
// the value date and the entry amount of 12.34.
TEST(SepaReturnsReader, DebitNotificationGivesTheReturnedAndReversedDebits)
{
    const SepaReturnsFile f = read(kNotification);
    EXPECT_EQ(f.Tipo, SepaReturnsFile::DebitNotification);
    expectReturns(f, {{"KV-000012", "MD06", 4500, QDate(2026, 12, 15), 27},
                      {"KV-000013", "AC04", 2500, QDate(2026, 12, 15), 0},
                      // The entry's amount and value date: its only debit, no reason given.
                      {"KV-000014", "", 1234, QDate(2026, 12, 18), 0}});
    EXPECT_EQ(f.Aceptados, 2);
}

// Each bad file is refused with a Spanish message that says where; nothing is read from it.
TEST(SepaReturnsReader, MalformedOrForeignFilesAreRefusedNamingTheLine)
{
    QByteArray cut = kStatusReport.left(kStatusReport.indexOf("<OrgnlEndToEndId>KV-000003"));
    QByteArray mismatched = kStatusReport;
    mismatched.replace("<TxSts>ACCP</TxSts>", "<TxSts>ACCP</TxStatus>");
    QByteArray badAmount = kStatusReport;
    badAmount.replace(">30.5<", ">30,50<");
    QByteArray noReference = kNotification;
    noReference.replace("<EndToEndId>KV-000013</EndToEndId>",
                        "<EndToEndId>NOTPROVIDED</EndToEndId>");
    const struct {
        const char *name;
        QByteArray xml;
        const char *message;
    } cases[] = {
        {"cortado", cut, "El archivo no es un XML bien formado: error en la línea 35, columna 8."},
        {"etiqueta", mismatched,
         "El archivo no es un XML bien formado: error en la línea 32, columna 30."},
        {"vacío", "", "El archivo no es un XML bien formado: error en la línea 1, columna 0."},
        {"otro XML", "<?xml version=\"1.0\"?><html><body/></html>",
         "El archivo no es un informe de estado de pagos (pain.002) ni una notificación de "
         "adeudos (camt.054) del banco."},
        {"la remesa",
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\">"
         "<CstmrDrctDbtInitn/></Document>",
         "El archivo no es un informe de estado de pagos (pain.002) ni una notificación de "
         "adeudos (camt.054) del banco."},
        {"importe", badAmount, "El importe «30,50» de la línea 26 no es un importe válido."},
        {"sin referencia", noReference,
         "La operación devuelta de la línea 32 no lleva la referencia del adeudo (EndToEndId)."},
    };
    // Each case must throw ESepaReturnsError; reaching ADD_FAILURE means the file was accepted,
    // and any other exception escapes and fails the test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read(c.xml);
            ADD_FAILURE() << "read";
        } catch (const ESepaReturnsError &e) {
            EXPECT_EQ(e.Mensaje, QString::fromUtf8(c.message));
        }
    }
}

// Fixture from TempDirTest, which supplies path() for the files written here.
class SepaReturnsFileTest : public TempDirTest
{
};

TEST_F(SepaReturnsFileTest, AFileIsReadAndAMissingOneIsTold)
{
    QFile f(path("devoluciones.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kNotification);
    f.close();
    // The file gives the same three returns as reading kNotification from memory.
    EXPECT_EQ(ReadSepaReturnsFile(path("devoluciones.xml")).Devoluciones.size(), 3);
    try {
        ReadSepaReturnsFile(path("no-existe.xml"));
        ADD_FAILURE() << "read";
    } catch (const ESepaReturnsError &e) {
        // The message names the missing file as no-existe.xml alone.
        EXPECT_EQ(e.Mensaje, "No se puede abrir el archivo no-existe.xml");
    }
}

TEST(SepaReasons, TheReasonsReadInSpanishAndAnUnknownCodeShowsAsItself)
{
    const struct {
        const char *code, *text;
    } cases[] = {
        {"AM04", "AM04 Fondos insuficientes"},
        {"MD01", "MD01 Sin mandato"},
        {"AC04", "AC04 Cuenta cancelada"},
        {"MS02", "MS02 Rechazado por el deudor"},
        {"MD06", "MD06 Devolución solicitada por el deudor"},
        {"ZZ99", "ZZ99 Motivo no reconocido"},
        {" AM04 ", "AM04 Fondos insuficientes"},
        {"", "Sin motivo indicado"},
    };
    // Codes are trimmed before lookup, an unknown code keeps the code with a generic text, and an
    // empty code gets its own wording.
    for (const auto &c : cases)
        EXPECT_EQ(SepaReasonText(QString::fromLatin1(c.code)), QString::fromUtf8(c.text)) << c.code;

    // The R-transaction codes of the core scheme, each known once, each with a text that fits a
    // history line after "Devuelto ".
    const QStringList codes = SepaReasonCodes();
    // Each of these thirty codes must appear exactly once in SepaReasonCodes.
    for (const char *code :
         {"AC01", "AC04", "AC06", "AC13", "AG01", "AG02", "AM04", "AM05", "BE05", "CNOR",
          "DNOR", "FF01", "MD01", "MD02", "MD06", "MD07", "MS02", "MS03", "RC01", "RR01",
          "RR02", "RR03", "RR04", "SL01", "FOCR", "DUPL", "TECH", "FRAD", "CUST", "UPAY"})
        EXPECT_EQ(codes.count(QString::fromLatin1(code)), 1) << code;
    // Every listed code must have a real text, and "Devuelto " is 9 characters, so the text plus
    // that prefix must fit in 50.
    for (const QString &code : codes) {
        const QString text = SepaReasonText(code);
        EXPECT_FALSE(text.endsWith("Motivo no reconocido")) << qPrintable(code);
        EXPECT_LE(text.size() + 9, 50) << qPrintable(text);
    }
}

} // namespace
