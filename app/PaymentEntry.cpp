/*
 * Keeps the payment being entered as an in-memory list of due-item links and mirrors it into two
 * datasets for the screen. Pending lists the member's due items with something pending and filters
 * out the ones the draft already holds. Links is rebuilt as a query over literal rows joined to
 * Vencimientos, showing either the draft or a stored payment's links. FollowMember and
 * FollowPayment choose what is shown; LinkDueItem, UnlinkDueItem and ClearDraft change the draft
 * and then refresh both datasets through Reread. AcceptPayment checks the stored payment and every
 * linked due item again, then writes everything in one transaction and finally marks the touched
 * tables for rereading.
 */
#include "app/PaymentEntry.h"

#include "app/DtmFrm.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Dataset.h"

#include <algorithm>

using kv::data::DataError;
using kv::data::Dataset;
using kv::data::FieldType;
using kv::data::Query;
using kv::data::Transaction;

namespace
{
// The member is a bound parameter, set to 0 until FollowMember names a member.
const QString kPendingWhere = QStringLiteral("IdAsociado = ? AND Pendiente > 0");

const QString kDueOfMember =
    QStringLiteral("SELECT Pendiente FROM Vencimientos WHERE IdVencimiento = ? AND IdAsociado = ?");
// Read inside AcceptPayment's transaction to see the due item as it stands now, not as it was when
// it was linked.
const QString kDueNow = QStringLiteral(
    "SELECT IdAsociado, Pendiente, Descripcion FROM Vencimientos WHERE IdVencimiento = ?");
// Ordered by IdCobroVenc, so the links come back in the order AcceptPayment inserted them.
const QString kStoredLinks = QStringLiteral(
    "SELECT IdVencimiento, Importe FROM CobroVencs WHERE IdCobro = ? ORDER BY IdCobroVenc");
const QString kInsertLink =
    QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) VALUES (?, ?, ?)");
// What the link takes leaves the due item; one that is left with nothing pending is paid.
const QString kPayDueItem =
    QStringLiteral("UPDATE Vencimientos SET Pendiente = Pendiente - ?, "
                   "IdVencEstado = CASE WHEN Pendiente = ? THEN 2 ELSE IdVencEstado END "
                   "WHERE IdVencimiento = ?");
const QString kPayment =
    QStringLiteral("SELECT IdAsociado, Fecha, Importe FROM Cobros WHERE IdCobro = ?");
const QString kMemberExists = QStringLiteral("SELECT COUNT(*) FROM Asociados WHERE IdAsociado = ?");
// COALESCE makes a NULL balance count as zero, so the first payment sets the balance instead of
// leaving it NULL.
const QString kRaiseBalance =
    QStringLiteral("UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) + ? WHERE IdAsociado = ?");

// The links shown: one row of values per link (order, due item, amount, what the link takes
// from the due item's stored Pendiente: all of it for a draft link, nothing for a stored one),
// with the due item's date, description, amount and pending amount.
QString linksSql(std::size_t rows)
{
    // Only the first row names the columns; each row binds four values, so the parameter count is
    // rows × 4.
    QStringList values;
    for (std::size_t i = 0; i < rows; ++i)
        values << (i == 0 ? QStringLiteral("SELECT ? AS Orden, ? AS IdVencimiento, ? AS Importe, "
                                           "? AS Tomado")
                          : QStringLiteral("SELECT ?, ?, ?, ?"));
    // With no links, WHERE 0 gives the column names but no rows, so the dataset still has its
    // fields when it is opened empty.
    const QString d = rows == 0
                          ? QStringLiteral("SELECT 0 AS Orden, 0 AS IdVencimiento, 0 AS Importe, "
                                           "0 AS Tomado WHERE 0")
                          : values.join(QStringLiteral(" UNION ALL "));
    // Pendiente subtracts Tomado: a draft link of 50 on a due item with 50 pending shows 0. A
    // stored payment that took 30 of 50 finds 20 already in the file and binds Tomado 0, so it
    // shows 20. The LEFT JOIN keeps a link whose due item is gone, with empty due-item columns.
    return QStringLiteral("SELECT d.Orden AS Orden, d.IdVencimiento AS IdVencimiento, "
                          "v.Fecha AS Fecha, v.Descripcion AS Descripcion, v.Importe AS Total, "
                          "v.Pendiente - d.Tomado AS Pendiente, d.Importe AS Importe FROM (") +
           d + QStringLiteral(") d LEFT JOIN Vencimientos v ON v.IdVencimiento = d.IdVencimiento");
}

QVariant money(kv::Money m)
{
    return QVariant::fromValue(m);
}

// Requeries an open dataset and opens a closed one, so callers need not know which state it is in.
void readAgain(Dataset *ds)
{
    if (ds->isActive())
        ds->requery();
    else
        ds->open();
}

void hideAllBut(Dataset *ds, const QStringList &shown)
{
    for (int i = 0; i < ds->fieldCount(); ++i)
        ds->fieldAt(i)->setVisible(shown.contains(ds->fieldAt(i)->name()));
}
} // namespace

namespace kv
{

PaymentEntry::PaymentEntry(Tdtm &dm, QObject *parent) : QObject(parent), m_dm(dm)
{
    data::Connection &conn = dm.Connection();
    Pending = new Dataset(conn, this);
    Pending->setTable(QStringLiteral("Vencimientos"));
    Pending->setReadOnly(true);
    // The filter callback runs per record and searches the draft linearly, so it stays correct
    // however the draft changes, as long as Reread follows.
    Pending->setWhere(kPendingWhere, {0});
    Pending->setOrderBy(QStringLiteral("Fecha"));
    // A due item in the draft has nothing left to link.
    Pending->setFilter([this](const data::RecordView &r) {
        const qint64 id = r.integer(QStringLiteral("IdVencimiento"));
        return std::none_of(m_draft.begin(), m_draft.end(),
                            [id](const DraftLink &l) { return l.venc == id; });
    });

    Links = new Dataset(conn, this);
    Links->setObjectName(QStringLiteral("CobroVencs"));
    // The columns come from bound values and a join, so their types are set here rather than taken
    // from a table.
    for (const char *name : {"Orden", "IdVencimiento"})
        Links->setFieldType(QString::fromLatin1(name), FieldType::Integer);
    Links->setFieldType(QStringLiteral("Fecha"), FieldType::DateTime);
    Links->setFieldType(QStringLiteral("Descripcion"), FieldType::Text);
    for (const char *name : {"Total", "Pendiente", "Importe"})
        Links->setFieldType(QString::fromLatin1(name), FieldType::Money);
    Links->setQuery(linksSql(0));
    Links->setOrderBy(QStringLiteral("Orden"));

    // Opened empty, so that the fields and their formats exist before the grids are built.
    Pending->open();
    Links->open();
    hideAllBut(Pending, {QStringLiteral("Fecha"), QStringLiteral("Descripcion"),
                         QStringLiteral("Pendiente")});
    hideAllBut(Links,
               {QStringLiteral("Fecha"), QStringLiteral("Descripcion"), QStringLiteral("Total"),
                QStringLiteral("Pendiente"), QStringLiteral("Importe")});
    for (Dataset *ds : {Pending, Links}) {
        ds->fieldByName(QStringLiteral("Fecha")).setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        ds->fieldByName(QStringLiteral("Descripcion"))
            .setDisplayLabel(QStringLiteral("Descripción"));
    }
}

// Shows the stored payment's links when m_payment is above 0, otherwise the draft. Parameters go
// four per link: a 1-based order, the due item, the amount, and Tomado (zero for stored links).
// The current row is restored afterwards when it is still in range, so a refresh does not move the
// grid back to the start.
void PaymentEntry::ShowLinks()
{
    std::vector<DraftLink> shown;
    bool stored = m_payment > 0;
    if (stored) {
        Query q(m_dm.Connection(), kStoredLinks, {m_payment});
        while (q.next())
            shown.push_back({q.toInt64(0), q.toMoney(1)});
    }
    const std::vector<DraftLink> &links = stored ? shown : m_draft;
    QVariantList params;
    for (std::size_t i = 0; i < links.size(); ++i)
        params << qint64(i + 1) << links[i].venc << money(links[i].amount)
               << money(stored ? Money() : links[i].amount);
    const int row = Links->isActive() ? Links->recNo() : -1;
    Links->setQuery(linksSql(links.size()), params);
    Links->open();
    if (row > 0 && row < Links->recordCount())
        Links->setRecNo(row);
}

void PaymentEntry::FollowMember(int idAsociado)
{
    // m_member starts at -1, so the first call loads even for member 0; repeating the current
    // member reloads nothing.
    if (idAsociado == m_member)
        return;
    m_member = idAsociado;
    Pending->setWhere(kPendingWhere, {idAsociado});
    // The where parameter changed, so the dataset is closed and opened again rather than
    // requeried.
    if (Pending->isActive())
        Pending->close();
    Pending->open();
    ShowLinks(); // the due items' texts
}

void PaymentEntry::FollowPayment(int idCobro)
{
    if (idCobro == m_payment)
        return;
    m_payment = idCobro;
    ShowLinks();
}

void PaymentEntry::Reread()
{
    readAgain(Pending);
    ShowLinks();
}

// The amount is read with the member as a condition, so another member's due item, or a missing
// one, gives no row and 0. Example: a due item with 45 pending is drafted for 45; Reread then
// drops it from Pending and shows it in Links with 0 pending.
Money PaymentEntry::LinkDueItem(int idVencimiento)
{
    const bool linked = std::any_of(m_draft.begin(), m_draft.end(),
                                    [&](const DraftLink &l) { return l.venc == idVencimiento; });
    if (linked || m_member <= 0)
        return Money();
    Money pending;
    {
        Query p(m_dm.Connection(), kDueOfMember, {idVencimiento, m_member});
        if (p.next())
            pending = p.toMoney(0);
    }
    if (pending <= Money())
        return Money();
    m_draft.push_back({idVencimiento, pending});
    Reread();
    return pending;
}

Money PaymentEntry::UnlinkDueItem(qint64 idVencimiento, bool *found)
{
    const auto it = std::find_if(m_draft.begin(), m_draft.end(),
                                 [&](const DraftLink &l) { return l.venc == idVencimiento; });
    // found is cleared first, so an item that is not in the draft reports false.
    if (found)
        *found = false;
    if (it == m_draft.end())
        return Money();
    const Money amount = it->amount;
    m_draft.erase(it);
    if (found) {
        // A due item deleted or moved to another member since it was linked is not given back.
        Query p(m_dm.Connection(), kDueOfMember, {idVencimiento, m_member});
        *found = p.next();
    }
    Reread();
    return amount;
}

void PaymentEntry::ClearDraft()
{
    m_draft.clear();
    Reread();
}

void PaymentEntry::AcceptPayment(int idCobro)
{
    data::Connection &conn = m_dm.Connection();
    {
        // A throw leaves this scope before commit, and the Transaction object rolls everything
        // back.
        Transaction tr(conn);
        int idAsociado = 0;
        QDate fecha;
        Money importe;
        {
            Query p(conn, kPayment, {idCobro});
            if (!p.next())
                throw DataError(QStringLiteral("No se ha encontrado el cobro."));
            idAsociado = int(p.toInt64(0));
            fecha = p.toDate(1);
            importe = p.toMoney(2);
        }
        if (importe <= Money())
            throw DataError(QStringLiteral("El importe del cobro debe ser mayor que cero"));
        if (conn.scalar(kMemberExists, {idAsociado}).toLongLong() == 0)
            throw DataError(QStringLiteral("No se ha encontrado el asociado del cobro."));
        // The amount is spread in draft order. With 100 paid and links of 60, 50 and 30, the parts
        // are 60, 40 and 0: the second due item keeps 10 pending and the third is skipped
        // untouched.
        Money rest = importe;
        for (const DraftLink &l : m_draft) {
            const Money part = kv::min(l.amount, rest);
            if (part.isZero())
                continue; // the amount ended before this due item: it keeps all it had pending
            {
                // Another screen may have paid, returned or deleted it since it was linked.
                Query v(conn, kDueNow, {l.venc});
                if (!v.next())
                    throw DataError(QStringLiteral(
                        "Uno de los vencimientos del cobro ya no existe; quítelo del cobro."));
                // A different member, or less pending than was drafted, stops the payment; more
                // pending than drafted is accepted.
                if (v.toInt64(0) != idAsociado || v.toMoney(1) < l.amount)
                    throw DataError(
                        QStringLiteral("El vencimiento \"%1\" ha cambiado desde que se añadió "
                                       "al cobro; quítelo y vuelva a añadirlo.")
                            .arg(v.toText(2)));
            }
            conn.exec(kInsertLink, {idCobro, l.venc, money(part)});
            // The part is bound twice: SQL evaluates the CASE on the old Pendiente, so the state
            // changes only when the part equals all that was pending.
            conn.exec(kPayDueItem, {money(part), money(part), l.venc});
            rest -= part;
        }
        m_dm.AddHistory(QStringLiteral("Nuevo cobro del ") + formatDate(fecha), idAsociado,
                        importe);
        m_dm.AddPaymentToCashBook(idCobro);
        // What the due items do not take stays as the member's credit.
        conn.exec(kRaiseBalance, {money(importe), idAsociado});
        tr.commit();
    }
    // Reached only after the commit; the draft itself is left as it is.
    for (const char *table : {"Cobros", "Vencimientos", "CobroVencs", "Asociados", "Caja"})
        m_dm.MarkForRequery(QString::fromLatin1(table));
}

} // namespace kv
