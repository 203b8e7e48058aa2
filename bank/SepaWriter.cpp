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

// The size of the blocks written to the file.
constexpr int kBlock = 1 << 18;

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
    // The writer writes into a text, moved to the file in blocks as UTF-8: far fewer and larger
    // writes than one per piece of markup.
    m_text.clear();
    m_text.reserve(kBlock + (1 << 14));
    m_writer = std::make_unique<QXmlStreamWriter>(&m_text);
    m_count = m_batchCount = 0;
    m_sum = m_batchSum = 0;
    m_inBatch = false;
}

void TSepaWriter::element(const char *name, const QString &text)
{
    m_writer->writeTextElement(QLatin1String(name), text);
}

void TSepaWriter::agent(const char *name, const QString &bic)
{
    m_writer->writeStartElement(QLatin1String(name));
    m_writer->writeStartElement(QStringLiteral("FinInstnId"));
    const QString b = bic.trimmed().toUpper();
    if (!b.isEmpty()) {
        element("BIC", b);
    } else {
        m_writer->writeStartElement(QStringLiteral("Othr"));
        element("Id", QStringLiteral("NOTPROVIDED"));
        m_writer->writeEndElement();
    }
    m_writer->writeEndElement();
    m_writer->writeEndElement();
}

void TSepaWriter::account(const char *name, const QString &iban)
{
    m_writer->writeStartElement(QLatin1String(name));
    m_writer->writeStartElement(QStringLiteral("Id"));
    element("IBAN", iban);
    m_writer->writeEndElement();
    m_writer->writeEndElement();
}

void TSepaWriter::spill(bool all)
{
    if (m_text.isEmpty() || (!all && m_text.size() < kBlock))
        return;
    const QByteArray bytes = m_text.toUtf8();
    errno = 0;
    if (m_file.write(bytes) != bytes.size()) {
        const QString why = kv::writeFailureReason(m_file, errno);
        m_file.close();
        throw ESepaError(
            QStringLiteral("No se pudo escribir el fichero %1: %2").arg(m_file.fileName(), why));
    }
    m_text.resize(0); // keeps its room
}

void TSepaWriter::check()
{
    spill(false);
    errno = 0;
    if (m_writer->hasError() || m_file.error() != QFileDevice::NoError) {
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
    m_text += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    m_writer->writeDefaultNamespace(QLatin1String(kNamespace));
    m_writer->writeStartElement(QLatin1String(kNamespace), QStringLiteral("Document"));
    m_writer->writeStartElement(QStringLiteral("CstmrDrctDbtInitn"));
    m_writer->writeStartElement(QStringLiteral("GrpHdr"));
    element("MsgId", Text(messageId, kIdLength));
    element("CreDtTm", created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    element("NbOfTxs", QString::number(count));
    element("CtrlSum", Amount(sum));
    m_writer->writeStartElement(QStringLiteral("InitgPty"));
    element("Nm", Text(creditor.Name, kNameLength));
    m_writer->writeStartElement(QStringLiteral("Id"));
    m_writer->writeStartElement(QStringLiteral("OrgId"));
    m_writer->writeStartElement(QStringLiteral("Othr"));
    element("Id", Text(creditor.Identifier, kIdLength));
    m_writer->writeEndElement(); // Othr
    m_writer->writeEndElement(); // OrgId
    m_writer->writeEndElement(); // Id
    m_writer->writeEndElement(); // InitgPty
    m_writer->writeEndElement(); // GrpHdr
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
    m_writer->writeStartElement(QStringLiteral("PmtInf"));
    element("PmtInfId", Text(batchId, kIdLength));
    element("PmtMtd", QStringLiteral("DD"));
    element("BtchBookg", QStringLiteral("true"));
    element("NbOfTxs", QString::number(count));
    element("CtrlSum", Amount(sum));
    m_writer->writeStartElement(QStringLiteral("PmtTpInf"));
    m_writer->writeStartElement(QStringLiteral("SvcLvl"));
    element("Cd", QStringLiteral("SEPA"));
    m_writer->writeEndElement();
    m_writer->writeStartElement(QStringLiteral("LclInstrm"));
    element("Cd", QStringLiteral("CORE"));
    m_writer->writeEndElement();
    element("SeqTp", sequenceType);
    m_writer->writeEndElement(); // PmtTpInf
    element("ReqdColltnDt", collectionDate.toString(Qt::ISODate));
    m_writer->writeStartElement(QStringLiteral("Cdtr"));
    element("Nm", Text(m_creditor.Name, kNameLength));
    m_writer->writeEndElement();
    account("CdtrAcct", m_creditor.Iban);
    agent("CdtrAgt", m_creditor.Bic);
    element("ChrgBr", QStringLiteral("SLEV"));
    m_writer->writeStartElement(QStringLiteral("CdtrSchmeId"));
    m_writer->writeStartElement(QStringLiteral("Id"));
    m_writer->writeStartElement(QStringLiteral("PrvtId"));
    m_writer->writeStartElement(QStringLiteral("Othr"));
    element("Id", Text(m_creditor.Identifier, kIdLength));
    m_writer->writeStartElement(QStringLiteral("SchmeNm"));
    element("Prtry", QStringLiteral("SEPA"));
    m_writer->writeEndElement(); // SchmeNm
    m_writer->writeEndElement(); // Othr
    m_writer->writeEndElement(); // PrvtId
    m_writer->writeEndElement(); // Id
    m_writer->writeEndElement(); // CdtrSchmeId
}

void TSepaWriter::Debit(const SepaDebit &d)
{
    m_writer->writeStartElement(QStringLiteral("DrctDbtTxInf"));
    m_writer->writeStartElement(QStringLiteral("PmtId"));
    element("EndToEndId", Text(d.EndToEndId, kIdLength));
    m_writer->writeEndElement();
    m_writer->writeStartElement(QStringLiteral("InstdAmt"));
    m_writer->writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
    m_writer->writeCharacters(Amount(d.Amount));
    m_writer->writeEndElement();
    m_writer->writeStartElement(QStringLiteral("DrctDbtTx"));
    m_writer->writeStartElement(QStringLiteral("MndtRltdInf"));
    element("MndtId", Text(d.MandateId, kIdLength));
    element("DtOfSgntr", d.MandateSigned.toString(Qt::ISODate));
    if (d.amended()) {
        element("AmdmntInd", QStringLiteral("true"));
        m_writer->writeStartElement(QStringLiteral("AmdmntInfDtls"));
        if (!d.NewBank) {
            account("OrgnlDbtrAcct", d.OriginalIban);
        } else {
            m_writer->writeStartElement(QStringLiteral("OrgnlDbtrAgt"));
            m_writer->writeStartElement(QStringLiteral("FinInstnId"));
            m_writer->writeStartElement(QStringLiteral("Othr"));
            element("Id", QStringLiteral("SMNDA"));
            m_writer->writeEndElement();
            m_writer->writeEndElement();
            m_writer->writeEndElement();
        }
        m_writer->writeEndElement(); // AmdmntInfDtls
    } else {
        element("AmdmntInd", QStringLiteral("false"));
    }
    m_writer->writeEndElement(); // MndtRltdInf
    m_writer->writeEndElement(); // DrctDbtTx
    agent("DbtrAgt", d.DebtorBic);
    m_writer->writeStartElement(QStringLiteral("Dbtr"));
    element("Nm", Text(d.DebtorName, kNameLength));
    m_writer->writeEndElement();
    account("DbtrAcct", d.DebtorIban);
    const QString ustrd = Text(d.Remittance, kRemittanceLength);
    if (!ustrd.isEmpty()) {
        m_writer->writeStartElement(QStringLiteral("RmtInf"));
        element("Ustrd", ustrd);
        m_writer->writeEndElement();
    }
    m_writer->writeEndElement(); // DrctDbtTxInf
    ++m_count;
    ++m_batchCount;
    m_sum += cents(d.Amount);
    m_batchSum += cents(d.Amount);
    spill(false);
}

void TSepaWriter::EndBatch()
{
    m_writer->writeEndElement(); // PmtInf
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
    m_writer->writeEndElement(); // CstmrDrctDbtInitn
    m_writer->writeEndElement(); // Document
    m_writer->writeEndDocument();
    m_text += u'\n';
    check();
    spill(true);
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
