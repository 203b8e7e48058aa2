#include "app/PaymentEntry.h"

#include "app/DtmFrm.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Dataset.h"

#include <vector>

using kv::data::DataError;
using kv::data::Dataset;
using kv::data::Query;
using kv::data::Transaction;

namespace
{
const QString kMemberWhere = QStringLiteral("IdAsociado = ?");
const QString kPendingWhere = QStringLiteral("IdAsociado = ? AND Pendiente > 0");
const QString kLinksWhere = QStringLiteral("IdCobro = ?");

const QString kDuePending =
    QStringLiteral("SELECT Pendiente FROM Vencimientos WHERE IdVencimiento = ?");
const QString kInsertLink =
    QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) VALUES (?, ?, ?)");
const QString kLowerPending =
    QStringLiteral("UPDATE Vencimientos SET Pendiente = Pendiente - ? WHERE IdVencimiento = ?");
const QString kRaisePending =
    QStringLiteral("UPDATE Vencimientos SET Pendiente = Pendiente + ? WHERE IdVencimiento = ?");
const QString kMarkPaid =
    QStringLiteral("UPDATE Vencimientos SET IdVencEstado = 2 WHERE IdVencimiento = ?");
const QString kLink =
    QStringLiteral("SELECT IdVencimiento, Importe FROM CobroVencs WHERE IdCobroVenc = ?");
const QString kDueExists =
    QStringLiteral("SELECT COUNT(*) FROM Vencimientos WHERE IdVencimiento = ?");
const QString kDeleteLink = QStringLiteral("DELETE FROM CobroVencs WHERE IdCobroVenc = ?");
const QString kCutLink = QStringLiteral("UPDATE CobroVencs SET Importe = ? WHERE IdCobroVenc = ?");
const QString kLinksOf = QStringLiteral("SELECT IdCobroVenc, IdVencimiento, Importe "
                                        "FROM CobroVencs WHERE IdCobro = ? ORDER BY IdCobroVenc");
// Every due item of the payment gets back what its links took, then the links go.
const QString kRestoreAll = QStringLiteral(
    "UPDATE Vencimientos SET Pendiente = Pendiente + (SELECT SUM(l.Importe) FROM CobroVencs l "
    "WHERE l.IdCobro = ? AND l.IdVencimiento = Vencimientos.IdVencimiento) "
    "WHERE IdVencimiento IN (SELECT IdVencimiento FROM CobroVencs WHERE IdCobro = ?)");
const QString kDeleteLinksOf = QStringLiteral("DELETE FROM CobroVencs WHERE IdCobro = ?");
const QString kLinkedSum =
    QStringLiteral("SELECT COALESCE(SUM(Importe), 0) FROM CobroVencs WHERE IdCobro = ?");
const QString kPayment =
    QStringLiteral("SELECT IdAsociado, Fecha, Importe FROM Cobros WHERE IdCobro = ?");
const QString kRaiseBalance =
    QStringLiteral("UPDATE Asociados SET Saldo = Saldo + ? WHERE IdAsociado = ?");

QVariant money(kv::Money m)
{
    return QVariant::fromValue(m);
}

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
    Venc = new Dataset(conn, this);
    Venc->setTable(QStringLiteral("Vencimientos"));
    Venc->setReadOnly(true);
    Venc->setWhere(kMemberWhere, {0});
    Venc->open(); // empty; the lookups below take the types of its fields

    Pending = new Dataset(conn, this);
    Pending->setTable(QStringLiteral("Vencimientos"));
    Pending->setReadOnly(true);
    Pending->setWhere(kPendingWhere, {0});
    Pending->setOrderBy(QStringLiteral("Fecha"));

    Links = new Dataset(conn, this);
    Links->setTable(QStringLiteral("CobroVencs"));
    Links->setReadOnly(true);
    Links->setWhere(kLinksWhere, {0});
    Links->setOrderBy(QStringLiteral("IdCobroVenc"));
    const std::pair<const char *, const char *> lookups[] = {{"Fecha", "Fecha"},
                                                             {"Descripcion", "Descripcion"},
                                                             {"Total", "Importe"},
                                                             {"Pendiente", "Pendiente"}};
    for (const auto &[name, result] : lookups)
        Links->addLookupField(QString::fromLatin1(name), QStringLiteral("IdVencimiento"), Venc,
                              QStringLiteral("IdVencimiento"), QString::fromLatin1(result));

    // Opened empty, so that the fields and their formats exist before the grids are built.
    for (Dataset *ds : {Pending, Links})
        ds->open();
    Links->setFieldOrder({QStringLiteral("Fecha"), QStringLiteral("Descripcion"),
                          QStringLiteral("Total"), QStringLiteral("Pendiente"),
                          QStringLiteral("Importe")});
    hideAllBut(Pending, {QStringLiteral("Fecha"), QStringLiteral("Descripcion"),
                         QStringLiteral("Pendiente")});
    hideAllBut(Links,
               {QStringLiteral("Fecha"), QStringLiteral("Descripcion"), QStringLiteral("Total"),
                QStringLiteral("Pendiente"), QStringLiteral("Importe")});
    for (Dataset *ds : {Venc, Pending, Links}) {
        ds->fieldByName(QStringLiteral("Fecha")).setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        ds->fieldByName(QStringLiteral("Descripcion"))
            .setDisplayLabel(QStringLiteral("Descripción"));
    }
}

void PaymentEntry::FollowMember(int idAsociado)
{
    if (idAsociado == m_member)
        return;
    m_member = idAsociado;
    Venc->setWhere(kMemberWhere, {idAsociado});
    Pending->setWhere(kPendingWhere, {idAsociado});
    readAgain(Venc);
    readAgain(Pending);
    readAgain(Links); // its lookups read the member's due items
}

void PaymentEntry::FollowPayment(int idCobro)
{
    if (idCobro == m_payment)
        return;
    m_payment = idCobro;
    Links->setWhere(kLinksWhere, {idCobro});
    readAgain(Links);
}

void PaymentEntry::Reread()
{
    readAgain(Venc);
    readAgain(Pending);
    readAgain(Links);
}

Money PaymentEntry::LinkDueItem(int idCobro, int idVencimiento)
{
    data::Connection &conn = m_dm.Connection();
    Money linked;
    {
        Transaction tr(conn);
        {
            Query p(conn, kDuePending, {idVencimiento});
            if (p.next())
                linked = p.toMoney(0);
        }
        if (linked > Money()) {
            conn.exec(kInsertLink, {idCobro, idVencimiento, money(linked)});
            conn.exec(kLowerPending, {money(linked), idVencimiento});
        } else {
            linked = Money();
        }
        tr.commit();
    }
    m_dm.MarkForRequery(QStringLiteral("CobroVencs"));
    m_dm.MarkForRequery(QStringLiteral("Vencimientos"));
    return linked;
}

Money PaymentEntry::UnlinkDueItem(qint64 idCobroVenc, bool *found)
{
    data::Connection &conn = m_dm.Connection();
    Money amount;
    bool dueFound = false;
    {
        Transaction tr(conn);
        qint64 venc = 0;
        bool linkFound = false;
        {
            Query l(conn, kLink, {idCobroVenc});
            if ((linkFound = l.next())) {
                venc = l.toInt64(0);
                amount = l.toMoney(1);
            }
        }
        if (linkFound) {
            // A link keeps its due item's Pendiente honest: what it took goes back, whichever
            // member the due item belongs to now.
            dueFound = conn.scalar(kDueExists, {venc}).toLongLong() > 0;
            if (dueFound)
                conn.exec(kRaisePending, {money(amount), venc});
            conn.exec(kDeleteLink, {idCobroVenc});
        }
        tr.commit();
    }
    if (found)
        *found = dueFound;
    m_dm.MarkForRequery(QStringLiteral("CobroVencs"));
    m_dm.MarkForRequery(QStringLiteral("Vencimientos"));
    return amount;
}

void PaymentEntry::RestoreLinks(int idCobro)
{
    data::Connection &conn = m_dm.Connection();
    {
        Transaction tr(conn);
        conn.exec(kRestoreAll, {idCobro, idCobro});
        conn.exec(kDeleteLinksOf, {idCobro});
        tr.commit();
    }
    m_dm.MarkForRequery(QStringLiteral("CobroVencs"));
    m_dm.MarkForRequery(QStringLiteral("Vencimientos"));
}

void PaymentEntry::ApplyAmount(int idCobro)
{
    data::Connection &conn = m_dm.Connection();
    Transaction tr(conn);
    Money rest;
    {
        Query p(conn, kPayment, {idCobro});
        if (!p.next())
            throw DataError(QStringLiteral("No se ha encontrado el cobro."));
        rest = p.toMoney(2);
    }
    if (rest <= Money())
        throw DataError(QStringLiteral("El importe del cobro debe ser mayor que cero"));
    struct Link {
        qint64 id;
        qint64 venc;
        Money amount;
    };
    std::vector<Link> links;
    {
        Query q(conn, kLinksOf, {idCobro});
        while (q.next())
            links.push_back({q.toInt64(0), q.toInt64(1), q.toMoney(2)});
    }
    for (const Link &l : links) {
        if (l.amount <= rest) {
            conn.exec(kMarkPaid, {l.venc});
            rest -= l.amount;
        } else if (!rest.isZero()) {
            // The amount ends inside this due item: it keeps the rest pending.
            conn.exec(kRaisePending, {money(l.amount - rest), l.venc});
            conn.exec(kCutLink, {money(rest), l.id});
            rest = Money();
        } else {
            UnlinkDueItem(l.id);
        }
    }
    tr.commit();
}

void PaymentEntry::AcceptPayment(int idCobro)
{
    data::Connection &conn = m_dm.Connection();
    {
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
        ApplyAmount(idCobro);
        m_dm.AddHistory(QStringLiteral("Nuevo cobro del ") + formatDate(fecha), idAsociado,
                        importe);
        m_dm.AddPaymentToCashBook(idCobro);
        // What the due items do not take stays as the member's credit.
        conn.exec(kRaiseBalance, {money(importe), idAsociado});
        tr.commit();
    }
    for (const char *table : {"Cobros", "Vencimientos", "CobroVencs", "Asociados", "Caja"})
        m_dm.MarkForRequery(QString::fromLatin1(table));
}

Money PaymentEntry::StoredLinkedTotal(int idCobro)
{
    Query q(m_dm.Connection(), kLinkedSum, {idCobro});
    return q.next() ? q.toMoney(0) : Money();
}

} // namespace kv
