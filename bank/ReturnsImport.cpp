/*
 * Imports a SEPA returns file inside one database transaction. Each returned debit is looked up by
 * its EndToEndId among the debits the remittance sent. When found, its due item is returned,
 * undoing the bank's automatic collection when one matches, and the debit is marked returned with
 * a history line. Debits never sent, debits already imported and due items already returned by
 * hand are listed but left alone. Once every debit is handled, mandates whose first collection
 * came back are reset so their next debit is sent as FRST again. The summary functions turn the
 * result into the text shown to the user.
 */
#include "bank/ReturnsImport.h"

#include "app/DtmFrm.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <QSet>

namespace
{

// The debit the remittance sent under an EndToEndId.
const char *const kSentDebitSql =
    "SELECT IdAdeudoSEPA, IdVencimiento, IdAsociado, MandatoRef, Secuencia, Importe, "
    "COALESCE(Devuelto, 0), Motivo, FechaDevolucion FROM AdeudosSEPA WHERE EndToEndId = ?";
// Its due item and member, as the lists name them.
const char *const kDueItemSql =
    "SELECT V.Descripcion, V.IdVencEstado, A.Nombre, A.Apellidos, A.Codigo, A.Empresa "
    "FROM Vencimientos V LEFT JOIN Asociados A ON A.IdAsociado = V.IdAsociado "
    "WHERE V.IdVencimiento = ?";
// Used only when the due item no longer exists, so the member can still be named through the
// debit's own IdAsociado.
const char *const kMemberSql =
    "SELECT Nombre, Apellidos, Codigo, Empresa FROM Asociados WHERE IdAsociado = ?";
// The collection the remittance made of the debit, when its payment method collects at once:
// a payment by a method that collects remittances at once, of the debit's amount, wholly for
// this due item (the newest such). A payment the member made by other means is not the bank's
// to undo. With it, whether it is exported and how many due items it covers.
const char *const kPaymentSql = "SELECT C.IdCobro, COALESCE(C.Exportado, 0), "
                                "(SELECT COUNT(*) FROM CobroVencs L2 WHERE L2.IdCobro = C.IdCobro) "
                                "FROM CobroVencs L INNER JOIN Cobros C ON C.IdCobro = L.IdCobro "
                                "INNER JOIN FormasPago F ON F.IdFormaPago = C.IdFormaPago "
                                "WHERE L.IdVencimiento = ?1 AND L.Importe = ?2 AND C.Importe = ?2 "
                                "AND COALESCE(F.AutoCobrar, 0) <> 0 AND COALESCE(F.CSB19, 0) <> 0 "
                                "ORDER BY C.IdCobro DESC LIMIT 1";
// Setting Devuelto to 1 is what makes a second import of the same file list the debit under
// YaDevueltos instead of returning its due item twice.
const char *const kMarkReturnedSql =
    "UPDATE AdeudosSEPA SET Devuelto = 1, Motivo = ?, FechaDevolucion = ? WHERE IdAdeudoSEPA = ?";
// A mandate whose first collection came back, with no other of its debits standing, has not
// been collected: its next debit is a first one again.
const char *const kFirstAgainSql =
    "UPDATE Asociados SET MandatoCobrado = 0 WHERE IdAsociado = ?1 AND MandatoRef = ?2 "
    "AND COALESCE(MandatoCobrado, 0) <> 0 AND NOT EXISTS (SELECT 1 FROM AdeudosSEPA "
    "WHERE IdAsociado = ?1 AND MandatoRef = ?2 AND COALESCE(Devuelto, 0) = 0)";

// Gives the message alone, or the message and its detail on two lines when a detail exists.
QString errorDetail(const kv::data::DataError &e)
{
    return e.detail().isEmpty() ? e.message() : e.message() + u'\n' + e.detail();
}

// Names the debit by member, falling back to the EndToEndId when no member was found, then adds
// any notes in parentheses joined by "; ". For example, a gone due item whose payment was exported
// gets both notes in one parenthesis.
QString debitLine(const ReturnsImportResult::Debit &d)
{
    QString line = QStringLiteral("%1: «%2» %3, %4")
                       .arg(d.Asociado.isEmpty() ? d.EndToEndId : d.Asociado, d.Descripcion,
                            d.Importe.toSpanish(), d.Motivo);
    QStringList notes;
    if (d.DueItemGone)
        notes << QStringLiteral("el vencimiento ya no existe");
    if (d.AlreadyReturned)
        notes << QStringLiteral("el vencimiento ya estaba devuelto");
    // OthersReturned counts the payment's other due items: 1 takes the singular wording, and 2
    // reads "otros 2 vencimientos".
    if (d.OthersReturned == 1)
        notes << QStringLiteral("se devuelve con él otro vencimiento del mismo cobro");
    else if (d.OthersReturned > 1)
        notes << QStringLiteral("se devuelven con él otros %1 vencimientos del mismo cobro")
                     .arg(d.OthersReturned);
    if (d.Exported)
        notes << QStringLiteral("el cobro ya se había exportado a contabilidad: anule el asiento "
                                "en el programa de contabilidad");
    if (d.FirstAgain)
        notes << QStringLiteral("el mandato vuelve a enviarse como FRST");
    if (!notes.isEmpty())
        line += QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + u')';
    return line;
}

} // namespace

TReturnsImport::TReturnsImport(Tdtm &dataModule) : m_dtm(dataModule) {}

// A reading failure keeps its message and detail, rewrapped so that callers catch a single
// exception type.
ReturnsImportResult TReturnsImport::ImportFile(const QString &fileName, const QDate &today)
{
    SepaReturnsFile file;
    try {
        file = ReadSepaReturnsFile(fileName);
    } catch (const ESepaReturnsError &e) {
        throw EReturnsImportError(e.Mensaje, e.Detalle);
    }
    return Import(file, today);
}

ReturnsImportResult TReturnsImport::Import(const SepaReturnsFile &file, const QDate &today)
{
    ReturnsImportResult out;
    out.Aceptados = file.Aceptados;
    out.RechazosGlobales = file.RechazosGlobales;
    kv::data::Connection &conn = m_dtm.Connection();
    const QString failed =
        QStringLiteral("No se han podido importar las devoluciones: no se ha cambiado nada.");
    // The member of each first collection returned, with the mandate it was sent under.
    QList<std::pair<int, QString>> firsts;
    try {
        kv::data::Transaction tx(conn);
        for (const SepaReturn &r : file.Devoluciones) {
            ReturnsImportResult::Debit d;
            d.EndToEndId = r.EndToEndId;
            d.Motivo = SepaReasonText(r.Motivo);
            // Uses the return date from the file when it has one, otherwise today.
            d.Fecha = r.Fecha.isValid() ? r.Fecha : today;

            kv::data::Query &sent = conn.statement(kSentDebitSql);
            sent.bind(1, r.EndToEndId);
            // A debit no remittance sent is reported with its reason and skipped, and nothing in
            // the database changes for it.
            if (!sent.next()) {
                // Each cached statement is reset after reading, so the next use of the same SQL
                // can bind again.
                sent.reset();
                out.Desconocidos << QStringLiteral("%1: %2").arg(r.EndToEndId, d.Motivo);
                continue;
            }
            const qint64 idAdeudo = sent.toInt64(0);
            d.IdVencimiento = int(sent.toInt64(1));
            d.IdAsociado = int(sent.toInt64(2));
            const QString mandato = sent.toText(3);
            const bool first = sent.toText(4) == QStringLiteral("FRST");
            d.Importe = sent.toMoney(5);
            const bool returnedBefore = sent.toBool(6);
            // A debit imported before keeps the reason and date stored the first time, so the
            // report shows those rather than the new file's.
            if (returnedBefore) {
                // What the earlier import recorded stays as it was.
                if (!sent.isNull(7))
                    d.Motivo = SepaReasonText(sent.toText(7));
                if (!sent.isNull(8))
                    d.Fecha = sent.toDate(8);
            }
            sent.reset();

            kv::data::Query &item = conn.statement(kDueItemSql);
            item.bind(1, d.IdVencimiento);
            // Stays 0 when the due item is missing, so only an existing item can count as returned
            // by hand.
            int estado = 0;
            if (item.next()) {
                d.Descripcion = item.toText(0);
                estado = int(item.toInt64(1));
                d.Asociado = m_dtm.MemberName(item.toText(2), item.toText(3), item.toText(4),
                                              item.toText(5));
            } else {
                d.DueItemGone = true;
            }
            item.reset();
            if (d.DueItemGone) {
                kv::data::Query &m = conn.statement(kMemberSql);
                m.bind(1, d.IdAsociado);
                if (m.next())
                    d.Asociado =
                        m_dtm.MemberName(m.toText(0), m.toText(1), m.toText(2), m.toText(3));
                m.reset();
            }
            // Already-imported debits are neither marked again nor queued for the FRST reset.
            if (returnedBefore) {
                out.YaDevueltos << d;
                continue;
            }

            // State 3 means the due item was returned by hand. The debit is still marked and its
            // history written, but the due item itself is not touched.
            if (!d.DueItemGone && estado == 3) {
                // Returned by hand already ("Devolver"): returning it again would undo a
                // payment taken since.
                d.AlreadyReturned = true;
            } else if (!d.DueItemGone) {
                kv::data::Query &p = conn.statement(kPaymentSql);
                p.bindValues(d.IdVencimiento, d.Importe);
                // Stays 0 when no automatic collection of exactly the debit's amount is found, and
                // is passed on as such.
                int payment = 0;
                if (p.next()) {
                    payment = int(p.toInt64(0));
                    d.Exported = p.toBool(1);
                    // The count includes this due item, so a payment covering 3 due items gives 2.
                    d.OthersReturned = int(p.toInt64(2)) - 1;
                }
                p.reset();
                QString error;
                // A failure throws before the commit, naming the due item and the debit, so no
                // earlier debit of the file is committed either.
                if (!m_dtm.ReturnDueItem(d.IdVencimiento, &error, payment))
                    throw EReturnsImportError(
                        failed, QStringLiteral("No se ha podido devolver el vencimiento nº %1 "
                                               "(adeudo %2): %3")
                                    .arg(d.IdVencimiento)
                                    .arg(r.EndToEndId, error));
            }
            kv::data::Query &mark = conn.statement(kMarkReturnedSql);
            // Only the first four characters of the trimmed reason code are stored.
            mark.bindValues(r.Motivo.trimmed().left(4), d.Fecha, idAdeudo);
            mark.exec();
            // The history text is cut to 50 characters.
            m_dtm.AddHistory((QStringLiteral("Devuelto ") + d.Motivo).left(50), d.IdAsociado,
                             d.Importe);
            if (first)
                firsts << std::pair{d.IdAsociado, mandato};
            out.Devueltos << d;
        }
        // After every debit of the file: a later debit of the same mandate in the same file
        // counts as returned too.
        QSet<int> firstAgain;
        // This runs after the loop, so a later debit of the same mandate in the file is already
        // marked returned when NOT EXISTS checks it. A non-zero exec count means the member's
        // mandate was reset.
        for (const auto &[member, mandato] : firsts) {
            kv::data::Query &u = conn.statement(kFirstAgainSql);
            u.bindValues(member, mandato);
            if (u.exec() > 0)
                firstAgain.insert(member);
        }
        // The flag is kept per member, so every returned debit of that member carries the FRST
        // note.
        for (ReturnsImportResult::Debit &d : out.Devueltos)
            d.FirstAgain = firstAgain.contains(d.IdAsociado);
        // Runs after all changes and just before the commit, so a throw here leaves nothing
        // committed.
        if (BeforeCommit)
            BeforeCommit();
        tx.commit();
    } catch (const kv::data::DataError &e) {
        throw EReturnsImportError(failed, errorDetail(e));
    }
    return out;
}

QString ReturnsSummaryTitle(const ReturnsImportResult &r)
{
    const int n = int(r.Devueltos.size());
    // Picks the singular title only for exactly one returned debit; zero uses the plural.
    return n == 1 ? QStringLiteral("1 adeudo devuelto")
                  : QStringLiteral("%1 adeudos devueltos").arg(n);
}

// Sections appear only when non-empty, in a fixed order: returned, unknown, already imported,
// file-level rejections, then the accepted count. When every one is empty, a single line says the
// file has no returned debits.
QString ReturnsSummaryText(const ReturnsImportResult &r)
{
    QStringList lines;
    if (!r.Devueltos.isEmpty()) {
        lines << QStringLiteral("Devueltos (el vencimiento vuelve a estar pendiente):");
        for (const auto &d : r.Devueltos)
            lines << QStringLiteral("- ") + debitLine(d);
    }
    if (!r.Desconocidos.isEmpty()) {
        lines << QStringLiteral("No enviados por ninguna remesa de esta asociación (no se ha "
                                "hecho nada con ellos):");
        for (const QString &s : r.Desconocidos)
            lines << QStringLiteral("- ") + s;
    }
    if (!r.YaDevueltos.isEmpty()) {
        lines << QStringLiteral("Ya importados antes (sin cambios):");
        for (const auto &d : r.YaDevueltos)
            lines << QStringLiteral("- ") + debitLine(d);
    }
    if (!r.RechazosGlobales.isEmpty()) {
        lines << QStringLiteral("Rechazos sin detalle de adeudos (revise la remesa con su "
                                "banco):");
        for (const QString &s : r.RechazosGlobales)
            lines << QStringLiteral("- ") + s;
    }
    if (r.Aceptados > 0)
        lines << (r.Aceptados == 1 ? QStringLiteral("1 adeudo aceptado o cobrado, sin cambios.")
                                   : QStringLiteral("%1 adeudos aceptados o cobrados, sin cambios.")
                                         .arg(r.Aceptados));
    if (lines.isEmpty())
        lines << QStringLiteral("El archivo no contiene adeudos devueltos.");
    return lines.join(u'\n');
}
