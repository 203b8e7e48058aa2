/*
 * Checks a written direct debit file in two separate steps. validate builds the embedded schema
 * with libxml2 and returns every complaint as "line N: message". read then walks the same file
 * with QXmlStreamReader into File, Batch and Debit values. It keeps a stack of element names and
 * matches each text node by its path below CstmrDrctDbtInitn. It adds a Batch at each PmtInf start
 * and a Debit at each DrctDbtTxInf start, so text always goes to the last one added. read checks
 * only that the XML is well formed, so tests call validate before trusting what read returns.
 */
#pragma once
// A SEPA direct debit file read back from outside the program: validated by libxml2 against a
// schema written here (the parts of pain.008.001.02 the program writes, in their order and
// cardinality, with the EPC's limits on lengths, characters and amounts), then read into plain
// values for the checks.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <vector>

namespace sepafile
{

// The types are narrower than general XML strings: Id35 takes no spaces, while Text70 and Text140
// do. Amounts need at most two decimals, from 0.01 to 999999999.99. DD, SEPA, CORE, SLEV and the
// EUR currency are fixed values. SeqTp takes only FRST or RCUR, so any other sequence type makes
// validate fail.
inline const char *const kSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns="urn:iso:std:iso:20022:tech:xsd:pain.008.001.02"
  xmlns:xs="http://www.w3.org/2001/XMLSchema"
  targetNamespace="urn:iso:std:iso:20022:tech:xsd:pain.008.001.02"
  elementFormDefault="qualified">
 <xs:element name="Document"><xs:complexType><xs:sequence>
  <xs:element name="CstmrDrctDbtInitn"><xs:complexType><xs:sequence>
   <xs:element name="GrpHdr" type="GroupHeader"/>
   <xs:element name="PmtInf" type="PaymentInstruction" maxOccurs="unbounded"/>
  </xs:sequence></xs:complexType></xs:element>
 </xs:sequence></xs:complexType></xs:element>
 <xs:simpleType name="Id35"><xs:restriction base="xs:string">
  <xs:minLength value="1"/><xs:maxLength value="35"/>
  <xs:pattern value="[A-Za-z0-9/\-?:().,'+]+"/></xs:restriction></xs:simpleType>
 <xs:simpleType name="Text70"><xs:restriction base="xs:string">
  <xs:minLength value="1"/><xs:maxLength value="70"/>
  <xs:pattern value="[A-Za-z0-9/\-?:().,'+ ]+"/></xs:restriction></xs:simpleType>
 <xs:simpleType name="Text140"><xs:restriction base="xs:string">
  <xs:minLength value="1"/><xs:maxLength value="140"/>
  <xs:pattern value="[A-Za-z0-9/\-?:().,'+ ]+"/></xs:restriction></xs:simpleType>
 <xs:simpleType name="Sum"><xs:restriction base="xs:decimal">
  <xs:fractionDigits value="2"/><xs:totalDigits value="18"/></xs:restriction></xs:simpleType>
 <xs:simpleType name="Amount"><xs:restriction base="xs:decimal">
  <xs:fractionDigits value="2"/><xs:minInclusive value="0.01"/>
  <xs:maxInclusive value="999999999.99"/></xs:restriction></xs:simpleType>
 <xs:simpleType name="Count"><xs:restriction base="xs:string">
  <xs:pattern value="[0-9]{1,15}"/></xs:restriction></xs:simpleType>
 <xs:simpleType name="IBAN"><xs:restriction base="xs:string">
  <xs:pattern value="[A-Z]{2,2}[0-9]{2,2}[a-zA-Z0-9]{1,30}"/></xs:restriction></xs:simpleType>
 <xs:simpleType name="BIC"><xs:restriction base="xs:string">
  <xs:pattern value="[A-Z]{6,6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3,3}){0,1}"/></xs:restriction></xs:simpleType>
 <xs:complexType name="GroupHeader"><xs:sequence>
  <xs:element name="MsgId" type="Id35"/>
  <xs:element name="CreDtTm" type="xs:dateTime"/>
  <xs:element name="NbOfTxs" type="Count"/>
  <xs:element name="CtrlSum" type="Sum"/>
  <xs:element name="InitgPty"><xs:complexType><xs:sequence>
   <xs:element name="Nm" type="Text70"/>
   <xs:element name="Id"><xs:complexType><xs:sequence>
    <xs:element name="OrgId"><xs:complexType><xs:sequence>
     <xs:element name="Othr"><xs:complexType><xs:sequence>
      <xs:element name="Id" type="Id35"/>
     </xs:sequence></xs:complexType></xs:element>
    </xs:sequence></xs:complexType></xs:element>
   </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
 </xs:sequence></xs:complexType>
 <xs:complexType name="Account"><xs:sequence>
  <xs:element name="Id"><xs:complexType><xs:sequence>
   <xs:element name="IBAN" type="IBAN"/></xs:sequence></xs:complexType></xs:element>
 </xs:sequence></xs:complexType>
 <xs:complexType name="Agent"><xs:sequence>
  <xs:element name="FinInstnId"><xs:complexType><xs:choice>
   <xs:element name="BIC" type="BIC"/>
   <xs:element name="Othr"><xs:complexType><xs:sequence>
    <xs:element name="Id" type="Id35"/></xs:sequence></xs:complexType></xs:element>
  </xs:choice></xs:complexType></xs:element>
 </xs:sequence></xs:complexType>
 <xs:complexType name="Party"><xs:sequence>
  <xs:element name="Nm" type="Text70"/>
 </xs:sequence></xs:complexType>
 <xs:complexType name="Code"><xs:sequence>
  <xs:element name="Cd" type="xs:string"/></xs:sequence></xs:complexType>
 <xs:complexType name="PaymentInstruction"><xs:sequence>
  <xs:element name="PmtInfId" type="Id35"/>
  <xs:element name="PmtMtd" fixed="DD" type="xs:string"/>
  <xs:element name="BtchBookg" type="xs:boolean" minOccurs="0"/>
  <xs:element name="NbOfTxs" type="Count"/>
  <xs:element name="CtrlSum" type="Sum"/>
  <xs:element name="PmtTpInf"><xs:complexType><xs:sequence>
   <xs:element name="SvcLvl"><xs:complexType><xs:sequence>
    <xs:element name="Cd" fixed="SEPA" type="xs:string"/></xs:sequence></xs:complexType></xs:element>
   <xs:element name="LclInstrm"><xs:complexType><xs:sequence>
    <xs:element name="Cd" fixed="CORE" type="xs:string"/></xs:sequence></xs:complexType></xs:element>
   <xs:element name="SeqTp"><xs:simpleType><xs:restriction base="xs:string">
    <xs:enumeration value="FRST"/><xs:enumeration value="RCUR"/>
   </xs:restriction></xs:simpleType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
  <xs:element name="ReqdColltnDt" type="xs:date"/>
  <xs:element name="Cdtr" type="Party"/>
  <xs:element name="CdtrAcct" type="Account"/>
  <xs:element name="CdtrAgt" type="Agent"/>
  <xs:element name="ChrgBr" fixed="SLEV" type="xs:string"/>
  <xs:element name="CdtrSchmeId"><xs:complexType><xs:sequence>
   <xs:element name="Id"><xs:complexType><xs:sequence>
    <xs:element name="PrvtId"><xs:complexType><xs:sequence>
     <xs:element name="Othr"><xs:complexType><xs:sequence>
      <xs:element name="Id" type="Id35"/>
      <xs:element name="SchmeNm"><xs:complexType><xs:sequence>
       <xs:element name="Prtry" fixed="SEPA" type="xs:string"/>
      </xs:sequence></xs:complexType></xs:element>
     </xs:sequence></xs:complexType></xs:element>
    </xs:sequence></xs:complexType></xs:element>
   </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
  <xs:element name="DrctDbtTxInf" maxOccurs="unbounded"><xs:complexType><xs:sequence>
   <xs:element name="PmtId"><xs:complexType><xs:sequence>
    <xs:element name="EndToEndId" type="Id35"/></xs:sequence></xs:complexType></xs:element>
   <xs:element name="InstdAmt"><xs:complexType><xs:simpleContent>
    <xs:extension base="Amount">
     <xs:attribute name="Ccy" type="xs:string" fixed="EUR" use="required"/>
    </xs:extension></xs:simpleContent></xs:complexType></xs:element>
   <xs:element name="DrctDbtTx"><xs:complexType><xs:sequence>
    <xs:element name="MndtRltdInf"><xs:complexType><xs:sequence>
     <xs:element name="MndtId" type="Id35"/>
     <xs:element name="DtOfSgntr" type="xs:date"/>
     <xs:element name="AmdmntInd" type="xs:boolean" minOccurs="0"/>
     <xs:element name="AmdmntInfDtls" minOccurs="0"><xs:complexType><xs:sequence>
      <xs:element name="OrgnlMndtId" type="Id35" minOccurs="0"/>
      <xs:element name="OrgnlDbtrAcct" type="Account" minOccurs="0"/>
      <xs:element name="OrgnlDbtrAgt" type="Agent" minOccurs="0"/>
     </xs:sequence></xs:complexType></xs:element>
    </xs:sequence></xs:complexType></xs:element>
   </xs:sequence></xs:complexType></xs:element>
   <xs:element name="DbtrAgt" type="Agent"/>
   <xs:element name="Dbtr" type="Party"/>
   <xs:element name="DbtrAcct" type="Account"/>
   <xs:element name="RmtInf" minOccurs="0"><xs:complexType><xs:sequence>
    <xs:element name="Ustrd" type="Text140"/></xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
 </xs:sequence></xs:complexType>
</xs:schema>
)";

// The schema's complaints about the file; empty when it is valid.
inline QStringList validate(const QString &file)
{
    // The schema is parsed again on every call. Its parser context is needed only until
    // xmlSchemaParse returns, so it is freed straight away.
    QStringList errors;
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewMemParserCtxt(kSchema, int(strlen(kSchema)));
    xmlSchemaPtr schema = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    // A schema that does not build comes back as a single message, so the caller still gets a
    // non-empty list rather than a false pass.
    if (!schema)
        return {QStringLiteral("the test's schema does not parse")};
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
    // The callback is a lambda with no captures, so it can convert to the C function pointer
    // libxml2 expects. The error list reaches it through the context pointer passed as the last
    // argument.
    xmlSchemaSetValidStructuredErrors(
        vc,
        [](void *ctx, xmlErrorPtr e) {
            static_cast<QStringList *>(ctx)->append(
                QStringLiteral("line %1: %2").arg(e->line).arg(QString::fromUtf8(e->message)));
        },
        &errors);
    // The last argument of xmlSchemaValidateFile is 0, which passes no options.
    const int rc = xmlSchemaValidateFile(vc, QFile::encodeName(file).constData(), 0);
    // A non-zero result that produced no messages still adds one entry, so an empty list always
    // means rc was 0.
    if (rc != 0 && errors.isEmpty())
        errors << QStringLiteral("not valid (%1)").arg(rc);
    // The validation context is freed before the schema it was built from.
    xmlSchemaFreeValidCtxt(vc);
    xmlSchemaFree(schema);
    return errors;
}

// Every field is the element's text as written, such as "25.00" for an amount. The amendment
// fields stay empty unless AmdmntInfDtls carries them.
struct Debit {
    QString endToEnd, amount, mandate, signedOn, debtor, iban, bic, ustrd;
    bool amended = false;
    QString originalIban, originalAgent;
};
// Batch holds one PmtInf: its header values and its debits in document order.
struct Batch {
    QString id, sequence, date, count, sum, creditor, creditorIban, creditorAgent, creditorId;
    std::vector<Debit> debits;
};
// ok stays false when the file cannot be opened, and also after an XML read error.
struct File {
    QString messageId, count, sum, initiator, initiatorId;
    std::vector<Batch> batches;
    bool ok = false;
    // Adds up the debits of all batches. For example, a FRST batch of 2 and a RCUR batch of 2 give
    // 4.
    int debits() const
    {
        int n = 0;
        for (const Batch &b : batches)
            n += int(b.debits.size());
        return n;
    }
};

// The file read element by element by its path from the root.
inline File read(const QString &file)
{
    // A file that cannot be opened returns out untouched: no batches, and ok false.
    File out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader x(&f);
    // Holds the local names of the open elements from the root. For example, Document,
    // CstmrDrctDbtInitn, PmtInf.
    QStringList path;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            // name() gives the local name without the namespace, so paths read the same whatever
            // prefix the file uses.
            path << x.name().toString();
            const QString p = path.join(u'/');
            // A DrctDbtTxInf is assumed to sit inside a PmtInf, because batches.back() needs a
            // batch to exist.
            if (p.endsWith(QLatin1String("CstmrDrctDbtInitn/PmtInf")))
                out.batches.emplace_back();
            else if (p.endsWith(QLatin1String("PmtInf/DrctDbtTxInf")))
                out.batches.back().debits.emplace_back();
            // The new debit or batch is only a placeholder here; its text nodes fill it later.
            continue;
        }
        if (x.isEndElement()) {
            // Closing an element pops its name, so the path always matches the element the next
            // text belongs to.
            path.removeLast();
            continue;
        }
        // Whitespace-only text between elements is skipped, so indentation never overwrites a
        // value.
        if (!x.isCharacters() || x.isWhitespace())
            continue;
        // Keeps what follows the first "CstmrDrctDbtInitn/". For example,
        // "Document/CstmrDrctDbtInitn/GrpHdr/MsgId" becomes "GrpHdr/MsgId".
        const QString p = path.join(u'/').section(QLatin1String("CstmrDrctDbtInitn/"), 1);
        const QString t = x.text().toString();
        if (p == QLatin1String("GrpHdr/MsgId"))
            out.messageId = t;
        else if (p == QLatin1String("GrpHdr/NbOfTxs"))
            out.count = t;
        else if (p == QLatin1String("GrpHdr/CtrlSum"))
            out.sum = t;
        else if (p == QLatin1String("GrpHdr/InitgPty/Nm"))
            out.initiator = t;
        else if (p == QLatin1String("GrpHdr/InitgPty/Id/OrgId/Othr/Id"))
            out.initiatorId = t;
        // Group header text has been stored above; only text under a payment instruction goes on.
        if (!p.startsWith(QLatin1String("PmtInf/")))
            continue;
        Batch &b = out.batches.back();
        // Drops the 7 characters of "PmtInf/". For example, "PmtInf/PmtTpInf/SeqTp" becomes
        // "PmtTpInf/SeqTp".
        const QString q = p.mid(7);
        if (q == QLatin1String("PmtInfId"))
            b.id = t;
        else if (q == QLatin1String("PmtTpInf/SeqTp"))
            b.sequence = t;
        else if (q == QLatin1String("ReqdColltnDt"))
            b.date = t;
        else if (q == QLatin1String("NbOfTxs"))
            b.count = t;
        else if (q == QLatin1String("CtrlSum"))
            b.sum = t;
        else if (q == QLatin1String("Cdtr/Nm"))
            b.creditor = t;
        else if (q == QLatin1String("CdtrAcct/Id/IBAN"))
            b.creditorIban = t;
        else if (q.startsWith(QLatin1String("CdtrAgt/FinInstnId/")))
            b.creditorAgent = t;
        else if (q == QLatin1String("CdtrSchmeId/Id/PrvtId/Othr/Id"))
            b.creditorId = t;
        // Batch fields have been stored above; only text inside a transaction goes on to the
        // debit.
        if (!q.startsWith(QLatin1String("DrctDbtTxInf/")))
            continue;
        Debit &d = b.debits.back();
        // Drops the 13 characters of "DrctDbtTxInf/", leaving paths such as "PmtId/EndToEndId".
        const QString r = q.mid(13);
        const QString m = QStringLiteral("DrctDbtTx/MndtRltdInf/");
        if (r == QLatin1String("PmtId/EndToEndId"))
            d.endToEnd = t;
        else if (r == QLatin1String("InstdAmt"))
            d.amount = t;
        else if (r == m + QLatin1String("MndtId"))
            d.mandate = t;
        else if (r == m + QLatin1String("DtOfSgntr"))
            d.signedOn = t;
        else if (r == m + QLatin1String("AmdmntInd"))
            d.amended = t == QLatin1String("true");
        else if (r == m + QLatin1String("AmdmntInfDtls/OrgnlDbtrAcct/Id/IBAN"))
            d.originalIban = t;
        else if (r == m + QLatin1String("AmdmntInfDtls/OrgnlDbtrAgt/FinInstnId/Othr/Id"))
            d.originalAgent = t;
        else if (r.startsWith(QLatin1String("DbtrAgt/FinInstnId/")))
            d.bic = t;
        else if (r == QLatin1String("Dbtr/Nm"))
            d.debtor = t;
        else if (r == QLatin1String("DbtrAcct/Id/IBAN"))
            d.iban = t;
        else if (r == QLatin1String("RmtInf/Ustrd"))
            d.ustrd = t;
    }
    // This reflects only XML parsing errors; schema conformance is what validate checks.
    out.ok = !x.hasError();
    return out;
}

} // namespace sepafile
