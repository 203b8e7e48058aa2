/*
 * Reads a bank's SEPA answer file, either a pain.002 status report or a camt.054 debit
 * notification, into a SepaReturnsFile. It lists each returned debit with its EndToEndId, reason
 * code, amount, date and line, counts the accepted ones, and notes batches or remittances rejected
 * as a whole. ReadSepaReturns checks Document and the message element, then hands the stream to
 * one of two readers through readBody, which calls their start() and end(). Each reader keeps a
 * stack of open container names, matched by within(), to know where a leaf lies. Leaves are read
 * whole in start() and never pushed. Any malformed part throws ESepaReturnsError, so nothing comes
 * back from a file read only in part.
 */
#include "bank/SepaReturns.h"

#include "platform/core/HeldFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <initializer_list>

namespace
{

// The reason codes of the SEPA Core Direct Debit R-transactions (rejects, returns, refunds,
// refusals), as the EPC's guidance on their reason codes lists them, in Spanish.
const struct {
    // Looked up by exact, linear match of the trimmed code; the order here is the order
    // SepaReasonCodes returns.
    const char *code;
    const char *text;
} kReasons[] = {
    {"AC01", "Número de cuenta incorrecto"},
    {"AC04", "Cuenta cancelada"},
    {"AC06", "Cuenta bloqueada"},
    {"AC13", "Tipo de cuenta del deudor no válido"},
    {"AG01", "Operación no permitida en la cuenta"},
    {"AG02", "Código de operación no válido"},
    {"AM04", "Fondos insuficientes"},
    {"AM05", "Adeudo duplicado"},
    {"BE05", "Acreedor no reconocido"},
    {"CNOR", "Entidad del acreedor no registrada"},
    {"DNOR", "Entidad del deudor no registrada"},
    {"ED05", "Liquidación fallida"},
    {"FF01", "Formato de fichero no válido"},
    {"MD01", "Sin mandato"},
    {"MD02", "Mandato sin datos obligatorios"},
    {"MD06", "Devolución solicitada por el deudor"},
    {"MD07", "Deudor fallecido"},
    {"MS02", "Rechazado por el deudor"},
    {"MS03", "Motivo no indicado por la entidad"},
    {"RC01", "Código BIC incorrecto"},
    {"RR01", "Falta la cuenta o el ID del deudor"},
    {"RR02", "Sin nombre o dirección del deudor"},
    {"RR03", "Sin nombre o dirección del acreedor"},
    {"RR04", "Motivo normativo"},
    {"SL01", "Servicio específico de la entidad"},
    {"SL11", "Acreedor no autorizado por el deudor"},
    {"SL12", "Acreedor bloqueado por el deudor"},
    {"SL13", "Superado el nº de adeudos permitido"},
    {"SL14", "Supera el importe máximo del deudor"},
    {"FOCR", "Tras una solicitud de anulación"},
    {"DUPL", "Pago duplicado"},
    {"TECH", "Problema técnico"},
    {"FRAD", "Origen fraudulento"},
    {"CUST", "Solicitado por el deudor"},
    {"UPAY", "Pago indebido"},
};

using Reader = QXmlStreamReader;

// True when the open elements end with the given names (the element being read not included).
bool within(const QStringList &open, std::initializer_list<const char *> tail)
{
    // A tail longer than the stack never matches. Example: open = [CstmrPmtStsRpt,
    // OrgnlPmtInfAndSts, StsRsnInf, Rsn] with tail {StsRsnInf, Rsn} starts at i = 2, and both
    // names match.
    if (qsizetype(tail.size()) > open.size())
        return false;
    qsizetype i = open.size() - qsizetype(tail.size());
    for (const char *name : tail)
        if (open[i++] != QLatin1String(name))
            return false;
    return true;
}

// An ISO 20022 amount ("12.5", "1234.56"): digits, at most five decimals.
kv::Money parseAmount(const QString &text, int line)
{
    // Up to 13 whole digits and up to five decimals; a sign, a comma or an exponent fails to match
    // and throws with the line number.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,13})(?:\\.(\\d{1,5}))?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        throw ESepaReturnsError(
            QStringLiteral("El importe «%1» de la línea %2 no es un importe válido.")
                .arg(text.trimmed().left(40))
                .arg(line));
    // The fraction is padded or cut to four digits: "12.5" gives "5000", so raw = 12 * kScale +
    // 5000.
    const QString frac = (m.captured(2) + QStringLiteral("0000")).left(4);
    const QString extra = m.captured(2).mid(4);
    // A fifth decimal is allowed only as 0: "1.23450" reads as 1.2345, while "1.23451" throws.
    if (!extra.isEmpty() && extra != QStringLiteral("0"))
        throw ESepaReturnsError(
            QStringLiteral("El importe «%1» de la línea %2 tiene más decimales de los que admite.")
                .arg(text.trimmed())
                .arg(line));
    return kv::Money::fromRaw(m.captured(1).toLongLong() * kv::Money::kScale + frac.toLongLong());
}

// "2026-12-14" or "2026-12-14T10:30:00" (with or without a zone): the date; invalid otherwise.
QDate parseDate(const QString &text)
{
    // Only the first ten characters are parsed, so any time and zone after the date are ignored; a
    // short or malformed text gives an invalid QDate, which callers test with isValid.
    return QDate::fromString(text.trimmed().left(10), Qt::ISODate);
}

// The text of the current element, which has no children.
QString leafText(Reader &xml)
{
    // A child element inside a leaf sets a reader error instead of being skipped; readBody checks
    // hasError after each start().
    return xml.readElementText(Reader::ErrorOnUnexpectedElement).trimmed();
}

bool isNotProvided(const QString &id)
{
    // NOTPROVIDED is the ISO 20022 placeholder for a missing end-to-end reference, so it counts as
    // no reference and makes a returned debit throw.
    return id.isEmpty() || id == QStringLiteral("NOTPROVIDED");
}

ESepaReturnsError missingReference(int line)
{
    return ESepaReturnsError(QStringLiteral("La operación devuelta de la línea %1 no lleva la "
                                            "referencia del adeudo (EndToEndId).")
                                 .arg(line));
}

// pain.002.001.03: CstmrPmtStsRpt / GrpHdr, OrgnlGrpInfAndSts, OrgnlPmtInfAndSts* /
// TxInfAndSts*. A transaction without a status of its own has that of its batch or, failing
// that, of the group; the same for its reason.
struct StatusReportReader {
    // The stack starts with the message element, which ReadSepaReturns has already read.
    StatusReportReader(Reader &x, SepaReturnsFile &o, const QString &message)
        : xml(x), out(o), open{message}
    {
    }
    Reader &xml;
    SepaReturnsFile &out;
    QStringList open;
    QDate reportDate;
    // Group fields are set once per file; batch fields are reset at each OrgnlPmtInfAndSts start,
    // so they never leak into the next batch.
    QString groupId, groupStatus, groupReason;
    QString batchId, batchStatus, batchReason;
    // Counts of TxInfAndSts in the current batch and in the whole file; end() uses them to tell a
    // batch or remittance rejected with no transactions listed.
    int batchTransactions = 0, transactions = 0;
    struct Tx {
        QString id, status, reason;
        kv::Money amount;
        bool hasAmount = false;
        QDate date;
        int line = 0;
    } tx;

    void start()
    {
        const QString name = xml.name().toString();
        // The report's creation date becomes the return date of each rejected debit.
        if (within(open, {"GrpHdr"}) && name == QStringLiteral("CreDtTm")) {
            reportDate = parseDate(leafText(xml));
            return;
        }
        if (within(open, {"OrgnlGrpInfAndSts"})) {
            if (name == QStringLiteral("OrgnlMsgId")) {
                groupId = leafText(xml);
                return;
            }
            if (name == QStringLiteral("GrpSts")) {
                groupStatus = leafText(xml);
                return;
            }
        }
        // Only the first Cd or Prtry is kept; later StsRsnInf blocks cannot overwrite the reason.
        if (within(open, {"OrgnlGrpInfAndSts", "StsRsnInf", "Rsn"}) && isCode(name)) {
            if (groupReason.isEmpty())
                groupReason = leafText(xml);
            return;
        }
        // There is no return after the reset, so the batch element still reaches the push at the
        // end of start().
        if (name == QStringLiteral("OrgnlPmtInfAndSts")) {
            batchId.clear();
            batchStatus.clear();
            batchReason.clear();
            batchTransactions = 0;
        }
        if (within(open, {"OrgnlPmtInfAndSts"})) {
            if (name == QStringLiteral("OrgnlPmtInfId")) {
                batchId = leafText(xml);
                return;
            }
            if (name == QStringLiteral("PmtInfSts")) {
                batchStatus = leafText(xml);
                return;
            }
        }
        if (within(open, {"OrgnlPmtInfAndSts", "StsRsnInf", "Rsn"}) && isCode(name)) {
            if (batchReason.isEmpty())
                batchReason = leafText(xml);
            return;
        }
        // The line first points at TxInfAndSts and is moved to OrgnlEndToEndId when that appears,
        // so errors name the line of the reference.
        if (name == QStringLiteral("TxInfAndSts")) {
            tx = Tx();
            tx.line = int(xml.lineNumber());
        }
        if (within(open, {"TxInfAndSts"})) {
            if (name == QStringLiteral("OrgnlEndToEndId")) {
                tx.line = int(xml.lineNumber());
                tx.id = leafText(xml);
                return;
            }
            if (name == QStringLiteral("TxSts")) {
                tx.status = leafText(xml);
                return;
            }
        }
        if (within(open, {"TxInfAndSts", "StsRsnInf", "Rsn"}) && isCode(name)) {
            if (tx.reason.isEmpty())
                tx.reason = leafText(xml);
            return;
        }
        // Only the instructed amount under OrgnlTxRef/Amt is taken; a malformed one throws and
        // stops the whole read.
        if (within(open, {"TxInfAndSts", "OrgnlTxRef", "Amt"}) &&
            name == QStringLiteral("InstdAmt")) {
            const int line = int(xml.lineNumber());
            tx.amount = parseAmount(leafText(xml), line);
            tx.hasAmount = true;
            return;
        }
        if (within(open, {"TxInfAndSts", "OrgnlTxRef"}) && name == QStringLiteral("ReqdColltnDt")) {
            tx.date = parseDate(leafText(xml));
            return;
        }
        // Every element not consumed as a leaf is pushed, unknown ones included, so the stack
        // follows the nesting and end() can always pop.
        open << name;
    }

    static bool isCode(const QString &name)
    {
        return name == QStringLiteral("Cd") || name == QStringLiteral("Prtry");
    }

    void end()
    {
        const QString name = open.takeLast();
        if (name == QStringLiteral("TxInfAndSts")) {
            ++transactions;
            ++batchTransactions;
            // The status falls back from the transaction to its batch and then to the group: with
            // no TxSts and PmtInfSts RJCT, the debit is a rejection.
            const QString status = !tx.status.isEmpty()     ? tx.status
                                   : !batchStatus.isEmpty() ? batchStatus
                                                            : groupStatus;
            // Any status other than RJCT, or none at all, counts as accepted and yields no return.
            if (status != QStringLiteral("RJCT")) {
                ++out.Aceptados;
                return;
            }
            // A rejection without a reference aborts the read with its line, rather than being
            // dropped.
            if (isNotProvided(tx.id))
                throw missingReference(tx.line);
            SepaReturn r;
            r.EndToEndId = tx.id;
            r.Motivo = !tx.reason.isEmpty()     ? tx.reason
                       : !batchReason.isEmpty() ? batchReason
                                                : groupReason;
            r.Importe = tx.amount;
            r.HasImporte = tx.hasAmount;
            // The day of the report; the collection date asked for when the report has none.
            r.Fecha = reportDate.isValid() ? reportDate : tx.date;
            r.Linea = tx.line;
            out.Devoluciones << r;
        } else if (name == QStringLiteral("OrgnlPmtInfAndSts")) {
            // Only a batch rejected with no transaction of its own listed is reported whole; one
            // with rejected transactions already yielded them one by one.
            if (batchStatus == QStringLiteral("RJCT") && batchTransactions == 0)
                out.RechazosGlobales << QStringLiteral("Lote «%1» rechazado entero: %2")
                                            .arg(batchId, SepaReasonText(batchReason));
        } else if (name == QStringLiteral("CstmrPmtStsRpt")) {
            // The remittance is reported whole only when no transaction was listed and no batch
            // rejection was noted already.
            if (groupStatus == QStringLiteral("RJCT") && transactions == 0 &&
                out.RechazosGlobales.isEmpty())
                out.RechazosGlobales << QStringLiteral("Remesa «%1» rechazada entera: %2")
                                            .arg(groupId, SepaReasonText(groupReason));
        }
    }
};

// camt.054.001.02: BkToCstmrDbtCdtNtfctn / GrpHdr, Ntfctn* / Ntry* / NtryDtls* / TxDtls*. A
// transaction is a return when it carries return information (RtrInf), or its entry is a
// reversal (RvslInd true) or a debit of the creditor's account; the credits of the collection
// itself are left alone. A transaction without an amount of its own has its entry's when it is
// the entry's only one.
struct NotificationReader {
    // Same stack start as the status report; the message element is already open.
    NotificationReader(Reader &x, SepaReturnsFile &o, const QString &message)
        : xml(x), out(o), open{message}
    {
    }
    Reader &xml;
    SepaReturnsFile &out;
    QStringList open;
    QDate messageDate;
    struct Entry {
        kv::Money amount;
        bool hasAmount = false;
        QString creditDebit;
        bool reversal = false;
        QDate booked, value;
    } entry;
    struct Tx {
        QString id, reason, creditDebit;
        bool hasReturnInfo = false;
        kv::Money amount, instructed;
        bool hasAmount = false, hasInstructed = false;
        int line = 0;
    } tx;
    // TxDtls are held until their Ntry ends, because the decision uses the entry's reversal flag
    // and side, and the amount fallback needs the entry's count.
    QList<Tx> entryTxs;

    void start()
    {
        const QString name = xml.name().toString();
        if (within(open, {"GrpHdr"}) && name == QStringLiteral("CreDtTm")) {
            messageDate = parseDate(leafText(xml));
            return;
        }
        // Each entry starts clean, so a flag or amount of the previous entry never applies here.
        if (name == QStringLiteral("Ntry")) {
            entry = Entry();
            entryTxs.clear();
        }
        if (within(open, {"Ntry"})) {
            if (name == QStringLiteral("Amt")) {
                const int line = int(xml.lineNumber());
                entry.amount = parseAmount(leafText(xml), line);
                entry.hasAmount = true;
                return;
            }
            if (name == QStringLiteral("CdtDbtInd")) {
                entry.creditDebit = leafText(xml);
                return;
            }
            if (name == QStringLiteral("RvslInd")) {
                const QString v = leafText(xml);
                entry.reversal = v == QStringLiteral("true") || v == QStringLiteral("1");
                return;
            }
        }
        // The date sits in a child (Dt or DtTm) whose name is not checked; open.last() tells
        // whether it is the booking date or the value date.
        if (within(open, {"Ntry", "BookgDt"}) || within(open, {"Ntry", "ValDt"})) {
            const bool booked = open.last() == QStringLiteral("BookgDt");
            const QDate d = parseDate(leafText(xml));
            (booked ? entry.booked : entry.value) = d;
            return;
        }
        if (name == QStringLiteral("TxDtls")) {
            tx = Tx();
            tx.line = int(xml.lineNumber());
        }
        if (within(open, {"TxDtls", "Refs"}) && name == QStringLiteral("EndToEndId")) {
            tx.line = int(xml.lineNumber());
            tx.id = leafText(xml);
            return;
        }
        if (within(open, {"TxDtls"})) {
            // RtrInf is only noted, with no return, so it is pushed and its Rsn codes are reached
            // below.
            if (name == QStringLiteral("RtrInf"))
                tx.hasReturnInfo = true;
            if (name == QStringLiteral("CdtDbtInd")) {
                tx.creditDebit = leafText(xml);
                return;
            }
            if (name == QStringLiteral("Amt")) {
                const int line = int(xml.lineNumber());
                tx.amount = parseAmount(leafText(xml), line);
                tx.hasAmount = true;
                return;
            }
        }
        // A later amount overwrites an earlier one of the same kind; end() prefers the transaction
        // amount over the instructed one.
        if ((within(open, {"TxDtls", "AmtDtls", "TxAmt"}) ||
             within(open, {"TxDtls", "AmtDtls", "InstdAmt"})) &&
            name == QStringLiteral("Amt")) {
            const bool instructed = open.last() == QStringLiteral("InstdAmt");
            const int line = int(xml.lineNumber());
            const kv::Money m = parseAmount(leafText(xml), line);
            if (instructed) {
                tx.instructed = m;
                tx.hasInstructed = true;
            } else {
                tx.amount = m;
                tx.hasAmount = true;
            }
            return;
        }
        if (within(open, {"TxDtls", "RtrInf", "Rsn"}) &&
            (name == QStringLiteral("Cd") || name == QStringLiteral("Prtry"))) {
            if (tx.reason.isEmpty())
                tx.reason = leafText(xml);
            return;
        }
        open << name;
    }

    void end()
    {
        const QString name = open.takeLast();
        if (name == QStringLiteral("TxDtls")) {
            entryTxs << tx;
            return;
        }
        if (name != QStringLiteral("Ntry"))
            return;
        for (const Tx &t : entryTxs) {
            // A transaction's own CdtDbtInd overrides its entry's.
            const QString cd = t.creditDebit.isEmpty() ? entry.creditDebit : t.creditDebit;
            // Example: an entry marked CRDT, with no reversal and no RtrInf, is a collection
            // credit and only counted as accepted.
            const bool returned = t.hasReturnInfo || entry.reversal || cd == QStringLiteral("DBIT");
            if (!returned) {
                ++out.Aceptados;
                continue;
            }
            if (isNotProvided(t.id))
                throw missingReference(t.line);
            SepaReturn r;
            r.EndToEndId = t.id;
            r.Motivo = t.reason;
            if (t.hasAmount || t.hasInstructed) {
                r.Importe = t.hasAmount ? t.amount : t.instructed;
                r.HasImporte = true;
            } else if (entryTxs.size() == 1 && entry.hasAmount) {
                r.Importe = entry.amount;
                r.HasImporte = true;
            }
            // The date falls back from the booking date to the value date and then to the
            // message's creation date.
            r.Fecha = entry.booked.isValid()  ? entry.booked
                      : entry.value.isValid() ? entry.value
                                              : messageDate;
            r.Linea = t.line;
            out.Devoluciones << r;
        }
        // An Ntry without any TxDtls yields nothing at all.
        entryTxs.clear();
    }
};

// depth counts pushed containers from 1 for the message element; leaves read inside start()
// consume their own end tags, so they change neither depth nor the stack.
template <class R> void readBody(R &r)
{
    Reader &xml = r.xml;
    // The message element itself is open already.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const Reader::TokenType t = xml.readNext();
        if (t == Reader::StartElement) {
            const qsizetype before = r.open.size();
            r.start();
            // A reader error raised inside start() stops the walk here; the caller turns it into
            // ESepaReturnsError.
            if (xml.hasError())
                return;
            if (r.open.size() > before)
                ++depth;
        } else if (t == Reader::EndElement) {
            --depth;
            // The message element's own end tag brings depth to 0 and gets no end() call here.
            if (depth > 0)
                r.end();
        }
    }
}

} // namespace

SepaReturnsFile ReadSepaReturns(QIODevice &device)
{
    Reader xml(&device);
    SepaReturnsFile out;
    auto malformed = [&xml]() {
        return ESepaReturnsError(
            QStringLiteral(
                "El archivo no es un XML bien formado: error en la línea %1, columna %2.")
                .arg(xml.lineNumber())
                .arg(xml.columnNumber()),
            xml.errorString());
    };
    const QString notAMessage = QStringLiteral(
        "El archivo no es un informe de estado de pagos (pain.002) ni una notificación de "
        "adeudos (camt.054) del banco.");
    // False means either broken XML or no element at all; the two get different messages.
    if (!xml.readNextStartElement()) {
        if (xml.hasError())
            throw malformed();
        throw ESepaReturnsError(notAMessage);
    }
    if (xml.name() != QStringLiteral("Document"))
        throw ESepaReturnsError(notAMessage, xml.name().toString());
    if (!xml.readNextStartElement()) {
        if (xml.hasError())
            throw malformed();
        throw ESepaReturnsError(notAMessage);
    }
    const QString message = xml.name().toString();
    if (message == QStringLiteral("CstmrPmtStsRpt")) {
        out.Tipo = SepaReturnsFile::StatusReport;
        StatusReportReader r(xml, out, message);
        readBody(r);
        // readBody stops before the message's end(), so it is called here when only the message is
        // left open; this is where a remittance rejected whole is recorded. The notification
        // reader's end() does nothing for its message element.
        if (!xml.hasError() && r.open.size() == 1)
            r.end();
    } else if (message == QStringLiteral("BkToCstmrDbtCdtNtfctn")) {
        out.Tipo = SepaReturnsFile::DebitNotification;
        NotificationReader r(xml, out, message);
        readBody(r);
    } else {
        throw ESepaReturnsError(notAMessage, message);
    }
    // The rest of the file must be well formed too: a file cut short is not read in part.
    while (!xml.hasError() && !xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        throw malformed();
    return out;
}

SepaReturnsFile ReadSepaReturnsFile(const QString &fileName)
{
    QString held;
    // When kv::refuseHeldFile refuses the file, its message becomes the error and the file is not
    // opened.
    if (kv::refuseHeldFile(fileName, &held))
        throw ESepaReturnsError(held);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ESepaReturnsError(
            QStringLiteral("No se puede abrir el archivo %1").arg(QFileInfo(fileName).fileName()),
            f.errorString());
    return ReadSepaReturns(f);
}

// "AM04" gives "AM04 Fondos insuficientes", "XX99" gives "XX99 Motivo no reconocido", and an empty
// or blank code gives "Sin motivo indicado".
QString SepaReasonText(const QString &code)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return QStringLiteral("Sin motivo indicado");
    for (const auto &r : kReasons)
        if (c == QLatin1String(r.code))
            return c + u' ' + QString::fromUtf8(r.text);
    return c + QStringLiteral(" Motivo no reconocido");
}

QStringList SepaReasonCodes()
{
    QStringList out;
    for (const auto &r : kReasons)
        out << QString::fromLatin1(r.code);
    return out;
}
