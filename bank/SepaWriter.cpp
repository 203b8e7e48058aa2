/*
 * Writes the pain.008 message through a QXmlStreamWriter aimed at an in-memory QString, and moves
 * that text to the file as UTF-8 each time it passes a block, so memory holds about one block at a
 * time. Open resets the buffer, writer and counters. Begin and BeginBatch write their headers
 * through the writer, Debit appends its markup by hand to the same text, and EndBatch and Finish
 * compare the debits and cents written with what was announced. Any write failure or mismatch
 * closes the file as it stands and throws ESepaError. The calls depend on the writer's open
 * elements, so they must come in the header's order.
 */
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

// Integer division drops any part of a cent, toward zero for negative amounts as well.
qint64 cents(kv::Money m)
{
    return m.raw() / (kv::Money::kScale / 100);
}

} // namespace

TSepaWriter::TSepaWriter() = default;
TSepaWriter::~TSepaWriter() = default;

// Works on the absolute cents and puts the sign back in front, so -5 cents gives "-0.05". For
// 123450 cents: 123450 / 100 = 1234, then the digits 5 and 0 give "1234.50".
QString TSepaWriter::Amount(kv::Money amount)
{
    const qint64 c = cents(amount);
    const qint64 a = c < 0 ? -c : c;
    QString s = QString::number(a / 100);
    s += u'.';
    s += QChar(u'0' + int(a % 100 / 10));
    s += QChar(u'0' + int(a % 10));
    return c < 0 ? u'-' + s : s;
}

// Conversion comes first, so replaced signs are collapsed with the other blanks. The cut comes
// after collapsing, so a run of blanks counts as one character. The last trim drops a blank left
// at the cut, so the result can be shorter than length.
QString TSepaWriter::Text(const QString &text, int length)
{
    // Blanks at the ends carry nothing, runs of blanks (a sign with no place in the set is one)
    // count as one, and a text of blanks only is no text.
    return kv::outputText(text, kv::OutputCharset::SepaLatin).simplified().left(length).trimmed();
}

// Closing a file that is still open lets one writer be reused. The held-file refusal is checked
// before the name is set, so a refused file is never truncated. errno is cleared so the reason
// given belongs to this open.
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
    // A block plus a margin, because spill only empties the text once it reaches kBlock; the text
    // then rarely reallocates.
    m_text.reserve(kBlock + (1 << 14));
    // A new writer for each file, so no open element or error flag of an earlier message carries
    // over.
    m_writer = std::make_unique<QXmlStreamWriter>(&m_text);
    m_count = m_batchCount = 0;
    m_sum = m_batchSum = 0;
    m_inBatch = false;
}

void TSepaWriter::element(const char *name, const QString &text)
{
    m_writer->writeTextElement(QLatin1String(name), text);
}

// The BIC is trimmed and uppercased. An empty or blank one becomes Othr/Id "NOTPROVIDED" inside
// FinInstnId.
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

// Without all, nothing moves until the text holds kBlock (262144) characters; with all, any
// nonempty rest is written. A short write closes the file and throws, with the text left
// unwritten.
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

// Spills first, so a failing write shows up as the file's error. Then both the writer's and the
// file's error states are tested.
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

// The creditor is kept for every batch header. The announced count and cents are kept for Finish
// to compare with.
void TSepaWriter::Begin(const QString &messageId, const QDateTime &created, int count,
                        kv::Money sum, const SepaCreditor &creditor)
{
    m_creditor = creditor;
    m_announced = count;
    m_announcedSum = cents(sum);
    // Written into the text by hand, because the writer writes into that same string. It says
    // UTF-8, which matches spill's toUtf8.
    m_text += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    m_writer->writeDefaultNamespace(QLatin1String(kNamespace));
    // The default namespace is declared first, so Document and everything under it are written
    // without a prefix.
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
    // The header usually stays in the text, because check only spills once a block is full.
    check();
}

// Only the batch's own counters are reset; the group's keep adding up across batches.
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
    // Written as given, not converted or cut like the other texts.
    element("SeqTp", sequenceType);
    m_writer->writeEndElement(); // PmtTpInf
    element("ReqdColltnDt", collectionDate.toString(Qt::ISODate));
    m_writer->writeStartElement(QStringLiteral("Cdtr"));
    element("Nm", Text(m_creditor.Name, kNameLength));
    m_writer->writeEndElement();
    // The IBAN goes out as given, not through Text.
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
    // The debits are most of the message: each is written here straight into the writer's text
    // (its start tag closed, between two of its elements), with the same escaping, instead of
    // through some forty calls of the writer. The message's order and cardinality are the
    // writer's own for the rest; the tests validate the whole against the message's schema.
    QString &o = m_text;
    // open and close write bare tags. text escapes only &, < and >, which is all that element
    // content needs. Attribute quoting never comes up here.
    const auto open = [&o](QLatin1StringView name) {
        o += u'<';
        o += name;
        o += u'>';
    };
    const auto close = [&o](QLatin1StringView name) {
        o += QLatin1StringView("</");
        o += name;
        o += u'>';
    };
    const auto text = [&o, &open, &close](QLatin1StringView name, const QString &value) {
        open(name);
        for (const QChar c : value) {
            switch (c.unicode()) {
            case u'&':
                o += QLatin1StringView("&amp;");
                break;
            case u'<':
                o += QLatin1StringView("&lt;");
                break;
            case u'>':
                o += QLatin1StringView("&gt;");
                break;
            default:
                o += c;
            }
        }
        close(name);
    };
    const auto agentOf = [&](QLatin1StringView name, const QString &bic) {
        open(name);
        open(QLatin1StringView("FinInstnId"));
        const QString b = bic.trimmed().toUpper();
        if (!b.isEmpty()) {
            text(QLatin1StringView("BIC"), b);
        } else {
            open(QLatin1StringView("Othr"));
            text(QLatin1StringView("Id"), QStringLiteral("NOTPROVIDED"));
            close(QLatin1StringView("Othr"));
        }
        close(QLatin1StringView("FinInstnId"));
        close(name);
    };
    const auto accountOf = [&](QLatin1StringView name, const QString &iban) {
        open(name);
        open(QLatin1StringView("Id"));
        text(QLatin1StringView("IBAN"), iban);
        close(QLatin1StringView("Id"));
        close(name);
    };
    open(QLatin1StringView("DrctDbtTxInf"));
    open(QLatin1StringView("PmtId"));
    text(QLatin1StringView("EndToEndId"), Text(d.EndToEndId, kIdLength));
    close(QLatin1StringView("PmtId"));
    // The amount from Amount holds only digits, a point and possibly a minus, so it needs no
    // escaping.
    o += QLatin1StringView("<InstdAmt Ccy=\"EUR\">");
    o += Amount(d.Amount);
    close(QLatin1StringView("InstdAmt"));
    open(QLatin1StringView("DrctDbtTx"));
    open(QLatin1StringView("MndtRltdInf"));
    text(QLatin1StringView("MndtId"), Text(d.MandateId, kIdLength));
    // An invalid MandateSigned gives an empty string here.
    text(QLatin1StringView("DtOfSgntr"), d.MandateSigned.toString(Qt::ISODate));
    // When NewBank is set, only "SMNDA" is written and any OriginalIban is left out.
    if (d.amended()) {
        text(QLatin1StringView("AmdmntInd"), QStringLiteral("true"));
        open(QLatin1StringView("AmdmntInfDtls"));
        if (!d.NewBank) {
            accountOf(QLatin1StringView("OrgnlDbtrAcct"), d.OriginalIban);
        } else {
            open(QLatin1StringView("OrgnlDbtrAgt"));
            open(QLatin1StringView("FinInstnId"));
            open(QLatin1StringView("Othr"));
            text(QLatin1StringView("Id"), QStringLiteral("SMNDA"));
            close(QLatin1StringView("Othr"));
            close(QLatin1StringView("FinInstnId"));
            close(QLatin1StringView("OrgnlDbtrAgt"));
        }
        close(QLatin1StringView("AmdmntInfDtls"));
    } else {
        text(QLatin1StringView("AmdmntInd"), QStringLiteral("false"));
    }
    close(QLatin1StringView("MndtRltdInf"));
    close(QLatin1StringView("DrctDbtTx"));
    agentOf(QLatin1StringView("DbtrAgt"), d.DebtorBic);
    open(QLatin1StringView("Dbtr"));
    text(QLatin1StringView("Nm"), Text(d.DebtorName, kNameLength));
    close(QLatin1StringView("Dbtr"));
    accountOf(QLatin1StringView("DbtrAcct"), d.DebtorIban);
    // An empty or all-blank remittance leaves out RmtInf altogether.
    const QString ustrd = Text(d.Remittance, kRemittanceLength);
    if (!ustrd.isEmpty()) {
        open(QLatin1StringView("RmtInf"));
        text(QLatin1StringView("Ustrd"), ustrd);
        close(QLatin1StringView("RmtInf"));
    }
    close(QLatin1StringView("DrctDbtTxInf"));
    // Each debit adds to both the group's and the batch's totals. spill then only writes once a
    // block is full.
    ++m_count;
    ++m_batchCount;
    m_sum += cents(d.Amount);
    m_batchSum += cents(d.Amount);
    spill(false);
}

// The writer's element stack still has PmtInf open, because the debits bypassed it, so this closes
// the batch. check runs before the totals, so a file error is reported first. A sum mismatch with
// equal counts gives the same message with two equal numbers.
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
    // check's spill(false) leaves up to a block behind; this writes the rest before the totals and
    // the flush.
    spill(true);
    // The totals are compared only after every byte is in the file.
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
