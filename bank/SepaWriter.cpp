#include "bank/SepaWriter.h"

#include "platform/core/HeldFiles.h"
#include "platform/core/OutputText.h"
#include "platform/core/WholeFile.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace
{

qint64 cents(kv::Money m)
{
    return m.raw() / (kv::Money::kScale / 100);
}

} // namespace

TSepaWriter::TSepaWriter() = default;
TSepaWriter::~TSepaWriter() = default;

QString TSepaWriter::Amount(kv::Money amount)
{
    const qint64 c = cents(amount);
    const qint64 a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

QString TSepaWriter::Text(const QString &text, int length)
{
    // Blanks at the ends carry nothing, runs of blanks (a sign with no place in the set is one)
    // count as one, and a text of blanks only is no text.
    return kv::outputText(text, kv::OutputCharset::SepaLatin).simplified().left(length).trimmed();
}

void TSepaWriter::Open(const QString &fileName)
{
    if (m_file.isOpen())
        m_file.close();
    if (const QString why = kv::heldFileRefusal(fileName); !why.isEmpty())
        throw ESepaError(why);
    m_file.setFileName(fileName);
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ESepaError(QStringLiteral("No se puede crear el fichero %1: %2")
                             .arg(fileName, kv::writeFailureReason(m_file, errno)));
    m_xml.setDevice(&m_file);
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(1);
    m_count = m_batchCount = 0;
    m_sum = m_batchSum = 0;
    m_inBatch = false;
}

void TSepaWriter::element(const char *name, const QString &text)
{
    m_xml.writeTextElement(QLatin1String(name), text);
}

void TSepaWriter::agent(const char *name, const QString &bic)
{
    m_xml.writeStartElement(QLatin1String(name));
    m_xml.writeStartElement(QStringLiteral("FinInstnId"));
    const QString b = bic.trimmed().toUpper();
    if (!b.isEmpty()) {
        element("BIC", b);
    } else {
        m_xml.writeStartElement(QStringLiteral("Othr"));
        element("Id", QStringLiteral("NOTPROVIDED"));
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement();
    m_xml.writeEndElement();
}

void TSepaWriter::account(const char *name, const QString &iban)
{
    m_xml.writeStartElement(QLatin1String(name));
    m_xml.writeStartElement(QStringLiteral("Id"));
    element("IBAN", iban);
    m_xml.writeEndElement();
    m_xml.writeEndElement();
}

void TSepaWriter::check()
{
    errno = 0;
    if (m_xml.hasError() || m_file.error() != QFileDevice::NoError) {
        const QString why = kv::writeFailureReason(m_file, errno);
        m_file.close();
        throw ESepaError(
            QStringLiteral("No se pudo escribir el fichero %1: %2").arg(m_file.fileName(), why));
    }
}

void TSepaWriter::Begin(const QString &messageId, const QDateTime &created, int count,
                        kv::Money sum, const SepaCreditor &creditor)
{
    m_creditor = creditor;
    m_announced = count;
    m_announcedSum = cents(sum);
    m_xml.writeStartDocument();
    m_xml.writeDefaultNamespace(QLatin1String(kNamespace));
    m_xml.writeStartElement(QLatin1String(kNamespace), QStringLiteral("Document"));
    m_xml.writeStartElement(QStringLiteral("CstmrDrctDbtInitn"));
    m_xml.writeStartElement(QStringLiteral("GrpHdr"));
    element("MsgId", Text(messageId, kIdLength));
    element("CreDtTm", created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    element("NbOfTxs", QString::number(count));
    element("CtrlSum", Amount(sum));
    m_xml.writeStartElement(QStringLiteral("InitgPty"));
    element("Nm", Text(creditor.Name, kNameLength));
    m_xml.writeStartElement(QStringLiteral("Id"));
    m_xml.writeStartElement(QStringLiteral("OrgId"));
    m_xml.writeStartElement(QStringLiteral("Othr"));
    element("Id", Text(creditor.Identifier, kIdLength));
    m_xml.writeEndElement(); // Othr
    m_xml.writeEndElement(); // OrgId
    m_xml.writeEndElement(); // Id
    m_xml.writeEndElement(); // InitgPty
    m_xml.writeEndElement(); // GrpHdr
    check();
}

void TSepaWriter::BeginBatch(const QString &batchId, const QString &sequenceType,
                             const QDate &collectionDate, int count, kv::Money sum)
{
    m_inBatch = true;
    m_batchCount = 0;
    m_batchSum = 0;
    m_batchAnnounced = count;
    m_batchAnnouncedSum = cents(sum);
    m_xml.writeStartElement(QStringLiteral("PmtInf"));
    element("PmtInfId", Text(batchId, kIdLength));
    element("PmtMtd", QStringLiteral("DD"));
    element("BtchBookg", QStringLiteral("true"));
    element("NbOfTxs", QString::number(count));
    element("CtrlSum", Amount(sum));
    m_xml.writeStartElement(QStringLiteral("PmtTpInf"));
    m_xml.writeStartElement(QStringLiteral("SvcLvl"));
    element("Cd", QStringLiteral("SEPA"));
    m_xml.writeEndElement();
    m_xml.writeStartElement(QStringLiteral("LclInstrm"));
    element("Cd", QStringLiteral("CORE"));
    m_xml.writeEndElement();
    element("SeqTp", sequenceType);
    m_xml.writeEndElement(); // PmtTpInf
    element("ReqdColltnDt", collectionDate.toString(Qt::ISODate));
    m_xml.writeStartElement(QStringLiteral("Cdtr"));
    element("Nm", Text(m_creditor.Name, kNameLength));
    m_xml.writeEndElement();
    account("CdtrAcct", m_creditor.Iban);
    agent("CdtrAgt", m_creditor.Bic);
    element("ChrgBr", QStringLiteral("SLEV"));
    m_xml.writeStartElement(QStringLiteral("CdtrSchmeId"));
    m_xml.writeStartElement(QStringLiteral("Id"));
    m_xml.writeStartElement(QStringLiteral("PrvtId"));
    m_xml.writeStartElement(QStringLiteral("Othr"));
    element("Id", Text(m_creditor.Identifier, kIdLength));
    m_xml.writeStartElement(QStringLiteral("SchmeNm"));
    element("Prtry", QStringLiteral("SEPA"));
    m_xml.writeEndElement(); // SchmeNm
    m_xml.writeEndElement(); // Othr
    m_xml.writeEndElement(); // PrvtId
    m_xml.writeEndElement(); // Id
    m_xml.writeEndElement(); // CdtrSchmeId
}

void TSepaWriter::Debit(const SepaDebit &d)
{
    m_xml.writeStartElement(QStringLiteral("DrctDbtTxInf"));
    m_xml.writeStartElement(QStringLiteral("PmtId"));
    element("EndToEndId", Text(d.EndToEndId, kIdLength));
    m_xml.writeEndElement();
    m_xml.writeStartElement(QStringLiteral("InstdAmt"));
    m_xml.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
    m_xml.writeCharacters(Amount(d.Amount));
    m_xml.writeEndElement();
    m_xml.writeStartElement(QStringLiteral("DrctDbtTx"));
    m_xml.writeStartElement(QStringLiteral("MndtRltdInf"));
    element("MndtId", Text(d.MandateId, kIdLength));
    element("DtOfSgntr", d.MandateSigned.toString(Qt::ISODate));
    if (d.amended()) {
        element("AmdmntInd", QStringLiteral("true"));
        m_xml.writeStartElement(QStringLiteral("AmdmntInfDtls"));
        if (!d.NewBank) {
            account("OrgnlDbtrAcct", d.OriginalIban);
        } else {
            m_xml.writeStartElement(QStringLiteral("OrgnlDbtrAgt"));
            m_xml.writeStartElement(QStringLiteral("FinInstnId"));
            m_xml.writeStartElement(QStringLiteral("Othr"));
            element("Id", QStringLiteral("SMNDA"));
            m_xml.writeEndElement();
            m_xml.writeEndElement();
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement(); // AmdmntInfDtls
    } else {
        element("AmdmntInd", QStringLiteral("false"));
    }
    m_xml.writeEndElement(); // MndtRltdInf
    m_xml.writeEndElement(); // DrctDbtTx
    agent("DbtrAgt", d.DebtorBic);
    m_xml.writeStartElement(QStringLiteral("Dbtr"));
    element("Nm", Text(d.DebtorName, kNameLength));
    m_xml.writeEndElement();
    account("DbtrAcct", d.DebtorIban);
    const QString ustrd = Text(d.Remittance, kRemittanceLength);
    if (!ustrd.isEmpty()) {
        m_xml.writeStartElement(QStringLiteral("RmtInf"));
        element("Ustrd", ustrd);
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement(); // DrctDbtTxInf
    ++m_count;
    ++m_batchCount;
    m_sum += cents(d.Amount);
    m_batchSum += cents(d.Amount);
    if (m_file.error() != QFileDevice::NoError)
        check();
}

void TSepaWriter::EndBatch()
{
    m_xml.writeEndElement(); // PmtInf
    m_inBatch = false;
    check();
    if (m_batchCount != m_batchAnnounced || m_batchSum != m_batchAnnouncedSum) {
        m_file.close();
        throw ESepaError(QStringLiteral("El lote de adeudos no suma lo anunciado en su cabecera "
                                        "(%1 adeudos anunciados, %2 escritos)")
                             .arg(m_batchAnnounced)
                             .arg(m_batchCount));
    }
}

void TSepaWriter::Finish()
{
    m_xml.writeEndElement(); // CstmrDrctDbtInitn
    m_xml.writeEndElement(); // Document
    m_xml.writeEndDocument();
    check();
    if (m_count != m_announced || m_sum != m_announcedSum) {
        m_file.close();
        throw ESepaError(QStringLiteral("El fichero de adeudos no suma lo anunciado en su "
                                        "cabecera (%1 adeudos anunciados, %2 escritos)")
                             .arg(m_announced)
                             .arg(m_count));
    }
    errno = 0;
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError) {
        const QString why = kv::writeFailureReason(m_file, errno);
        m_file.close();
        throw ESepaError(
            QStringLiteral("No se pudo escribir el fichero %1: %2").arg(m_file.fileName(), why));
    }
    m_file.close();
}
