// The operations of the association data module that move money across tables. Each runs in its
// own transaction level (a savepoint inside the caller's transaction), history line included,
// so that a failure at any step leaves the file exactly as it was. The module's datasets over
// the changed tables are marked for requery afterwards; a rollback makes them read again.

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"

#include "app/UserFormat.h"
#include "platform/core/OutputText.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Dataset.h"

using kv::Money;
using kv::data::DataError;
using kv::data::Query;
using kv::data::Transaction;

namespace
{

// Prefers the error's detail text and falls back to its message only when the detail is empty.
QString errorText(const DataError &e)
{
    return e.detail().isEmpty() ? e.message() : e.detail();
}

// A stored date as its field shows it: "05/01/2010", with the time after it when one is stored.
QString storedDateText(const QString &stored)
{
    // The date-only stored form has ten characters, so anything longer carries a time; if that
    // longer text does not parse as a date and time, only the date part is shown.
    if (stored.size() > 10) {
        const QDateTime dt = kv::data::dateTimeFromSql(stored);
        if (dt.isValid())
            return kv::formatDate(dt.date()) + QLatin1Char(' ') +
                   dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    return kv::formatDate(kv::data::dateFromSql(stored));
}

// The current moment as stored ("2026-12-12 17:42:00"); worked out once a second.
QString nowText()
{
    // Both statics are shared by every call, so within the same second the cached string is
    // returned without formatting the clock again.
    static qint64 lastSecs = -1;
    static QString text;
    const qint64 secs = QDateTime::currentSecsSinceEpoch();
    if (secs != lastSecs) {
        lastSecs = secs;
        text = kv::data::dateTimeToSql(QDateTime::fromSecsSinceEpoch(secs));
    }
    return text;
}

} // namespace

// Setting tag to 1 is the stale mark; nothing is requeried here, and callers call this only after
// their transaction has committed.
void Tdtm::afterChange(std::initializer_list<kv::data::Dataset *> datasets)
{
    // Marked stale, and the open lists that follow their tables told (written here in SQL).
    for (kv::data::Dataset *ds : datasets) {
        ds->tag = 1;
        Connection().notifyTableWritten(ds->tableName(), nullptr);
    }
}

// Fills m only when the member row exists; on a missing member it returns false and leaves m as it
// was. Without names, only the payment method and balance are read.
bool Tdtm::readMember(int id, Member &m, bool withNames)
{
    Query &q = withNames ? stmt("SELECT IdFormaPago, Saldo, Nombre, Apellidos, Codigo, Empresa "
                                "FROM Asociados WHERE IdAsociado = ?")
                         : stmt("SELECT IdFormaPago, Saldo FROM Asociados WHERE IdAsociado = ?");
    q.bind(1, id);
    if (!q.next())
        return false;
    m.id = id;
    m.idFormaPago = int(q.toInt64(0));
    m.saldo = q.toMoney(1);
    if (withNames) {
        m.nombre = q.toText(2);
        m.apellidos = q.toText(3);
        m.codigo = q.toText(4);
        m.empresa = q.toText(5);
    }
    q.reset();
    return true;
}

// Any data error is swallowed and an empty name is returned, so this can be used while building an
// error message without throwing a second time.
QString Tdtm::memberNameById(int id)
{
    try {
        Member m;
        return readMember(id, m) ? apeNom(m) : QString();
    } catch (const DataError &) {
        return QString();
    }
}

// The composed name is cut to 100 characters.
QString Tdtm::apeNom(const Member &m) const
{
    return MemberName(m.nombre, m.apellidos, m.codigo, m.empresa).left(100);
}

// Resto is a payment's amount minus the sum of its links to due items; for example, a payment of
// 50 with links of 20 and 10 has 20 left. The lowest IdCobro with something left wins. On false,
// idCobro and rest are untouched.
bool Tdtm::findCreditPayment(int idAsociado, int &idCobro, Money &rest)
{
    // The member's payments that are not fully linked to due items, oldest first.
    Query &q = stmt("SELECT IdCobro, Resto FROM (SELECT c.IdCobro, c.Importe - "
                    "COALESCE((SELECT SUM(l.Importe) FROM CobroVencs l WHERE l.IdCobro = "
                    "c.IdCobro), 0) AS Resto FROM Cobros c WHERE c.IdAsociado = ?) "
                    "WHERE Resto > 0 ORDER BY IdCobro LIMIT 1");
    q.bind(1, idAsociado);
    if (!q.next())
        return false;
    idCobro = int(q.toInt64(0));
    rest = q.toMoney(1);
    q.reset();
    return true;
}

// The dataset path lets the dataset's own rules run and leaves it standing on the new row; when
// the dataset is closed or already editing, a plain INSERT is used instead.
void Tdtm::appendDueItem(int idAsociado, const QString &descripcion, int idMaterial,
                         int idActividad, int idCuota, int idFormaPago, Money importe,
                         Money pendiente, const QDate &fecha, int &newId)
{
    kv::data::Dataset &ds = *tblVencimiento;
    if (ds.isActive() && !ds.isEditing()) {
        // Through the dataset, which then stands on the new due item.
        ds.append();
        try {
            // Zero ids are left unset on the dataset path, while the SQL path below binds them as
            // 0.
            if (idCuota != 0)
                ds.setValue(QStringLiteral("IdCuota"), idCuota);
            if (idActividad != 0)
                ds.setValue(QStringLiteral("IdActividad"), idActividad);
            if (idMaterial != 0)
                ds.setValue(QStringLiteral("IdMaterial"), idMaterial);
            ds.setValue(QStringLiteral("Fecha"), fecha);
            ds.setValue(QStringLiteral("IdAsociado"), idAsociado);
            ds.setValue(QStringLiteral("IdFormaPago"), idFormaPago);
            ds.setValue(QStringLiteral("IdVencEstado"), 1);
            // The description is cut to 50 characters on both paths, here through outputText and
            // below through kv_text.
            ds.setValue(QStringLiteral("Descripcion"),
                        kv::outputText(descripcion, kv::OutputCharset::Unicode, 50));
            ds.setValue(QStringLiteral("Importe"), QVariant::fromValue(importe));
            ds.setValue(QStringLiteral("Pendiente"), QVariant::fromValue(pendiente));
            ds.post();
        } catch (...) {
            // The half-made append is cancelled so the dataset is not left in insert state, then
            // the error goes on to the caller, whose transaction level rolls back.
            if (ds.isEditing())
                ds.cancel();
            throw;
        }
        // After post the dataset stands on the new row, so its key is the id just created.
        newId = int(ds.value(QStringLiteral("IdVencimiento")).toLongLong());
        return;
    }
    Query &q = stmt("INSERT INTO Vencimientos (IdAsociado, IdCuota, IdActividad, IdMaterial, "
                    "IdFormaPago, IdVencEstado, Fecha, Descripcion, Importe, Pendiente) "
                    "VALUES (?, ?, ?, ?, ?, 1, ?, kv_text(?, 50), ?, ?)");
    q.bindValues(idAsociado, idCuota, idActividad, idMaterial, idFormaPago, fecha, descripcion,
                 importe, pendiente);
    q.exec();
    // The last insert id is read straight after the INSERT, before any other statement can insert.
    newId = int(Connection().lastInsertId());
}

// Marks no dataset, so it can run inside a caller's transaction; the caller marks tblHistorico
// after committing.
void Tdtm::addHistoryRow(const QString &accion, int idAsociado, Money importe)
{
    Query &q = stmt("INSERT INTO Historico (IdAsociado, Fecha, Accion, Importe) "
                    "VALUES (?, ?, kv_text(?, 50), ?)");
    q.bindValues(idAsociado, nowText(), accion, importe);
    q.exec();
}

// Public form of addHistoryRow that also marks the history dataset stale.
void Tdtm::AddHistory(const QString &Accion, int IdAsociado, Money Importe)
{
    addHistoryRow(Accion, IdAsociado, Importe);
    afterChange({tblHistorico});
}

// Runs in three phases: read the member, work out how much of the member's credit covers the new
// item, then write everything in one transaction. It returns the new due item's id, or 0 after
// telling the user why.
int Tdtm::CreateDueItem(int IdAsociado, const QString &Descripcion, int IdMaterial, int IdActividad,
                        int IdCuota, Money Importe, const QDate &Fecha)
{
    const QString title = QStringLiteral("Error al crear el vencimiento");
    Member m;
    try {
        if (!readMember(IdAsociado, m, false)) {
            AppObject->ShowErrorBox(title, QStringLiteral("No se ha encontrado el asociado ") +
                                               QString::number(IdAsociado));
            return 0;
        }
    } catch (const DataError &e) {
        AppObject->ShowErrorBox(title, errorText(e));
        return 0;
    }

    // The member's credit: the first payment with something left pays what it can.
    int idCobro = 0;
    Money link;
    Money pendiente = Importe;
    try {
        Money rest;
        // Credit is used only when both the balance and the amount are positive. For example,
        // Importe 30 with 20 left on the payment gives a link of 20 and 10 pending; Importe 15
        // gives a link of 15 and nothing pending.
        if (m.saldo > Money() && Importe > Money()) {
            if (!findCreditPayment(IdAsociado, idCobro, rest)) {
                AppObject->ShowErrorBox(
                    QStringLiteral("Error al añadir un vencimiento a un cobro"),
                    QStringLiteral("El asociado %1 tiene saldo positivo pero no se encuentra el "
                                   "cobro donde hizo el pago")
                        .arg(memberNameById(IdAsociado)));
                return 0;
            }
            link = kv::min(Importe, rest);
            pendiente = Importe - link;
        }
    } catch (const DataError &e) {
        AppObject->ShowErrorBox(title, QStringLiteral("Problema con el asociado %1: %2")
                                           .arg(memberNameById(IdAsociado), errorText(e)));
        return 0;
    }

    int newId = 0;
    try {
        Transaction tr(Connection());
        appendDueItem(IdAsociado, Descripcion, IdMaterial, IdActividad, IdCuota, m.idFormaPago,
                      Importe, pendiente, Fecha, newId);
        if (idCobro != 0) {
            Query &q = stmt("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                            "VALUES (?, ?, ?)");
            q.bindValues(idCobro, newId, link);
            q.exec();
        }
        // The balance drops by the whole amount, not only by the linked part, and a null balance
        // counts as 0. For example, a balance of 20 and an amount of 30 leave -10.
        Query &u = stmt("UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) - ? WHERE IdAsociado = ?");
        u.bindValues(Importe, IdAsociado);
        u.exec();
        addHistoryRow(QStringLiteral("Nuevo vcto: ") + Descripcion + QStringLiteral(" (") +
                          pendiente.toSpanish() + QStringLiteral(" pendiente)"),
                      IdAsociado, Importe);
        // Without this commit, leaving the scope discards the item, the link, the balance change
        // and the history line together.
        tr.commit();
    } catch (const DataError &e) {
        // An error thrown before post finished can leave the dataset holding the pending append.
        if (tblVencimiento->isEditing())
            tblVencimiento->cancel();
        AppObject->ShowErrorBox(title, QStringLiteral("Problema con el asociado %1: %2")
                                           .arg(memberNameById(IdAsociado), errorText(e)));
        return 0;
    } catch (const kv::data::SilentAbort &) {
        // A rule of the due items refused it and has told the user.
        if (tblVencimiento->isEditing())
            tblVencimiento->cancel();
        return 0;
    }
    // Recorded only after a successful commit, with the amount still pending after the credit.
    m_lastDueItem = DueItemResult{newId, Importe, pendiente};
    afterChange({tblAsociado, tblCobrosVencs, tblHistorico});
    // When the dataset path was used, the dataset already stands on the new row and needs no
    // requery; otherwise it is marked stale.
    if (!tblVencimiento->isActive() ||
        tblVencimiento->value(QStringLiteral("IdVencimiento")).toLongLong() != newId)
        afterChange({tblVencimiento});
    return newId;
}

// Links the current due item of tblVencimiento to the current member's first payment with credit
// left. It returns false with no failure recorded when either dataset is closed or empty, or when
// the due item is gone. Neither the balance nor the item's state is changed here.
bool Tdtm::ApplyMemberCredit()
{
    // Cleared so that ShowMoneyFailure reports only what this call recorded.
    m_lastFailure = DataError(QString());
    if (!tblAsociado->isActive() || tblAsociado->isEmpty() || !tblVencimiento->isActive() ||
        tblVencimiento->isEmpty())
        return false;
    const int idAsociado = int(tblAsociado->value(QStringLiteral("IdAsociado")).toLongLong());
    const int idVenc = int(tblVencimiento->value(QStringLiteral("IdVencimiento")).toLongLong());
    const QString name = tblAsociado->value(QStringLiteral("ApeNom")).toString();
    try {
        int idCobro = 0;
        Money rest;
        if (!findCreditPayment(idAsociado, idCobro, rest)) {
            AppObject->ShowErrorBox(
                QStringLiteral("Error al añadir un vencimiento a un cobro"),
                QStringLiteral("El asociado %1 tiene saldo positivo pero no se encuentra el "
                               "cobro donde hizo el pago")
                    .arg(name));
            return false;
        }
        Transaction tr(Connection());
        Query &p = stmt("SELECT Pendiente FROM Vencimientos WHERE IdVencimiento = ?");
        p.bind(1, idVenc);
        // Returning here leaves the level uncommitted, so it rolls back with nothing written.
        if (!p.next())
            return false;
        const Money pendiente = p.toMoney(0);
        p.reset();
        // With nothing pending, the empty level is committed and the call counts as done.
        if (pendiente <= Money()) {
            tr.commit();
            return true;
        }
        // For example, 30 pending and 20 left on the payment give a link of 20, and the item keeps
        // 10 pending.
        const Money link = kv::min(pendiente, rest);
        Query &l = stmt("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                        "VALUES (?, ?, ?)");
        l.bindValues(idCobro, idVenc, link);
        l.exec();
        Query &u = stmt("UPDATE Vencimientos SET Pendiente = Pendiente - ? "
                        "WHERE IdVencimiento = ?");
        u.bindValues(link, idVenc);
        u.exec();
        tr.commit();
    } catch (const DataError &e) {
        return failed(e);
    }
    afterChange({tblCobrosVencs, tblVencimiento});
    // The due item dataset is read again at once, so its current row shows the lowered pending
    // amount.
    RequeryIfMarked(*tblVencimiento);
    return true;
}

// Collects the whole pending amount of one due item as a new payment on today's date and settles
// the item. A missing item, nothing pending, or a missing member all end in the generic failure
// box with no reason added.
bool Tdtm::PayDueItem(int IdVencimiento)
{
    m_lastFailure = DataError(QString());
    bool ok = false;
    try {
        Query &v = stmt("SELECT IdAsociado, Pendiente, IdFormaPago, Descripcion "
                        "FROM Vencimientos WHERE IdVencimiento = ?");
        v.bind(1, IdVencimiento);
        // When the item is not found, every value falls back to zero or empty, so the amount test
        // below fails and nothing is written.
        const bool found = v.next();
        const int idAsociado = found ? int(v.toInt64(0)) : 0;
        const Money p = found ? v.toMoney(1) : Money();
        const int idFormaPago = found ? int(v.toInt64(2)) : 0;
        const QString descripcion = found ? v.toText(3) : QString();
        v.reset();
        // Money always belongs to a member: a due item whose member is gone is not collected.
        Member m;
        // The amount is tested first, so no member lookup happens for a missing or settled item.
        if (p > Money() && readMember(idAsociado, m)) {
            const QDate today = QDate::currentDate();

            Transaction tr(Connection());
            Query &c = stmt("INSERT INTO Cobros (IdAsociado, Fecha, Importe, IdFormaPago) "
                            "VALUES (?, ?, ?, ?)");
            c.bindValues(idAsociado, today, p, idFormaPago);
            c.exec();
            // The new payment's id is taken before the link INSERT, which would replace the last
            // insert id.
            const int idCobro = int(Connection().lastInsertId());
            Query &l = stmt("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                            "VALUES (?, ?, ?)");
            l.bindValues(idCobro, IdVencimiento, p);
            l.exec();
            // Settles the item in full: nothing is pending and the state becomes 2.
            Query &u = stmt("UPDATE Vencimientos SET Pendiente = 0, IdVencEstado = 2 "
                            "WHERE IdVencimiento = ?");
            u.bind(1, IdVencimiento);
            u.exec();
            // The balance counts every payment: collecting raises it by what was collected.
            Query &s =
                stmt("UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) + ? WHERE IdAsociado = ?");
            s.bindValues(p, idAsociado);
            s.exec();

            // Only a payment method whose Caja flag is set gets a cash book entry; an unknown
            // method gets none.
            Query &f = stmt("SELECT Caja FROM FormasPago WHERE IdFormaPago = ?");
            f.bind(1, idFormaPago);
            const bool methodFound = f.next();
            const bool toCash = methodFound && f.toBool(0);
            f.reset();
            if (toCash) {
                Query &k = stmt("INSERT INTO Caja (IdCobro, Fecha, Concepto, Detalle, Ingreso) "
                                "VALUES (?, ?, kv_text(?, 40), ?, ?)");
                // The concept is the member's name, cut to 40 characters by kv_text.
                k.bindValues(idCobro, today, apeNom(m),
                             QStringLiteral("Vencimiento: ") + descripcion, p);
                k.exec();
            }
            tr.commit();
            ok = true;
        }
    } catch (const DataError &e) {
        // failed records the error and returns false, so the failure box below shows its reason.
        ok = failed(e);
    }
    if (!ok) {
        ShowMoneyFailure(QStringLiteral("No se ha podido realizar el cobro"));
        return false;
    }
    afterChange({tblCobro, tblCobrosVencs, tblVencimiento, tblAsociado, tblCaja});
    return true;
}

// Both overloads record the reason and return false, so callers can write return failed(...).
bool Tdtm::failed(const DataError &e)
{
    m_lastFailure = e;
    return false;
}

bool Tdtm::failed(const QString &reason)
{
    m_lastFailure = DataError(reason);
    return false;
}

// The message is added to the title only when it is not empty. For example, a missing payment
// gives "No se ha podido realizar el cobro: El cobro ya no está en el archivo", with the detail as
// the box text.
void Tdtm::ShowMoneyFailure(const QString &what) const
{
    const QString why = m_lastFailure.message();
    AppObject->ShowErrorBox(why.isEmpty() ? what : what + QStringLiteral(": ") + why,
                            m_lastFailure.detail());
}

// Refuses a due item that is missing or linked to any payment; otherwise it gives its amount back
// to the balance, clears every reference to it, deletes it and writes a history line.
bool Tdtm::DeleteDueItem(int IdVencimiento)
{
    m_lastFailure = DataError(QString());
    try {
        Query &v = stmt("SELECT IdAsociado, Importe, Fecha FROM Vencimientos "
                        "WHERE IdVencimiento = ?");
        v.bind(1, IdVencimiento);
        if (!v.next())
            return failed(QStringLiteral("El vencimiento ya no está en el archivo"));
        const int idAsociado = int(v.toInt64(0));
        const Money importe = v.toMoney(1);
        // The date is read and formatted before reset, while the row is still current.
        const QString fecha = storedDateText(v.toText(2));
        v.reset();
        // A due item with payments keeps them: delete the payments first.
        Query &n = stmt("SELECT COUNT(*) FROM CobroVencs WHERE IdVencimiento = ?");
        n.bind(1, IdVencimiento);
        // A count query that returns no row counts as not linked.
        const bool linked = n.next() && n.toInt64(0) > 0;
        n.reset();
        if (linked)
            return failed(QStringLiteral("El vencimiento está asociado a un cobro"));

        Transaction tr(Connection());
        // Raises the balance by the whole amount, the reverse of the drop made when the item was
        // created.
        Query &s = stmt("UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) + ? WHERE IdAsociado = ?");
        s.bindValues(importe, idAsociado);
        s.exec();
        // The enrolment or reservation it charged is no longer charged.
        Query &a = stmt("UPDATE AsociadoAct SET IdVencimiento = 0 WHERE IdVencimiento = ?");
        a.bind(1, IdVencimiento);
        a.exec();
        Query &r = stmt("UPDATE Reservas SET IdVencimiento = 0 WHERE IdVencimiento = ?");
        r.bind(1, IdVencimiento);
        r.exec();
        // A SEPA debit sent for it stays as sent, naming no due item.
        Query &sent = stmt("UPDATE AdeudosSEPA SET IdVencimiento = 0 WHERE IdVencimiento = ?");
        sent.bind(1, IdVencimiento);
        sent.exec();
        Query &d = stmt("DELETE FROM Vencimientos WHERE IdVencimiento = ?");
        d.bind(1, IdVencimiento);
        d.exec();
        addHistoryRow(QStringLiteral("Eliminado vencimiento del ") + fecha, idAsociado, importe);
        tr.commit();
    } catch (const DataError &e) {
        return failed(e);
    }
    afterChange({tblAsociado, tblVencimiento, tblHistorico});
    return true;
}

// deletePayment records its own failure, and an early return leaves the level uncommitted so it
// rolls back.
bool Tdtm::DeletePayment(int IdCobro, bool Returned)
{
    m_lastFailure = DataError(QString());
    try {
        Transaction tr(Connection());
        if (!deletePayment(IdCobro, Returned))
            return false;
        tr.commit();
    } catch (const DataError &e) {
        return failed(e);
    }
    afterChange({tblCobro, tblCobrosVencs, tblVencimiento, tblAsociado, tblCaja, tblHistorico});
    return true;
}

// kFirstPayment means the earliest payment linked to the item. A paid item is returned by deleting
// that whole payment, so every due item the payment covered gets its amount back as pending and
// state 3. An unpaid item is only marked state 3.
bool Tdtm::ReturnDueItem(int IdVencimiento, QString *error, int IdCobro)
{
    m_lastFailure = DataError(QString());
    try {
        Transaction tr(Connection());
        int payment = IdCobro;
        if (payment == kFirstPayment) {
            Query &p = stmt("SELECT IdCobro FROM CobroVencs WHERE IdVencimiento = ? "
                            "ORDER BY IdCobroVenc LIMIT 1");
            p.bind(1, IdVencimiento);
            // No link at all leaves payment at 0, which takes the unpaid branch.
            payment = p.next() ? int(p.toInt64(0)) : 0;
            p.reset();
        }
        if (payment != 0) {
            if (!deletePayment(payment, true)) {
                if (error)
                    *error = QStringLiteral("No se ha encontrado el cobro del vencimiento.");
                return failed(QStringLiteral("No se ha encontrado el cobro del vencimiento"));
            }
        } else {
            // Unpaid: only marked returned; what is pending stays.
            Query &u = stmt("UPDATE Vencimientos SET IdVencEstado = 3 WHERE IdVencimiento = ?");
            u.bind(1, IdVencimiento);
            // exec gives the number of rows changed, so 0 means no such due item.
            if (u.exec() == 0) {
                if (error)
                    *error = QStringLiteral("No existe el vencimiento nº %1.").arg(IdVencimiento);
                return failed(QStringLiteral("El vencimiento ya no está en el archivo"));
            }
        }
        tr.commit();
    } catch (const DataError &e) {
        // The caller's text joins message and detail with a line break when there is a detail.
        if (error)
            *error = e.detail().isEmpty() ? e.message() : e.message() + u'\n' + e.detail();
        return failed(e);
    }
    afterChange({tblCobro, tblCobrosVencs, tblVencimiento, tblAsociado, tblCaja, tblHistorico});
    return true;
}

// Reverses one payment without a transaction of its own, so it must run inside a caller's
// transaction level. It returns false only when the payment is missing; a data error is left to
// the caller.
bool Tdtm::deletePayment(int IdCobro, bool Returned)
{
    Query &c = stmt("SELECT IdAsociado, Importe, Fecha FROM Cobros WHERE IdCobro = ?");
    c.bind(1, IdCobro);
    if (!c.next())
        return failed(QStringLiteral("El cobro ya no está en el archivo"));
    const int idAsociado = int(c.toInt64(0));
    const Money importe = c.toMoney(1);
    const QString fecha = kv::formatDate(c.toDate(2));
    c.reset();

    struct Link {
        qint64 id;
        qint64 venc;
        Money importe;
    };
    // The links are read in full and the select is reset before any of them is changed or deleted.
    std::vector<Link> links;
    Query &l = stmt("SELECT IdCobroVenc, IdVencimiento, Importe FROM CobroVencs "
                    "WHERE IdCobro = ? ORDER BY IdCobroVenc");
    l.bind(1, IdCobro);
    while (l.next())
        links.push_back({l.toInt64(0), l.toInt64(1), l.toMoney(2)});
    l.reset();
    for (const Link &k : links) {
        Query &u = stmt("UPDATE Vencimientos SET Pendiente = Pendiente + ?, IdVencEstado = ? "
                        "WHERE IdVencimiento = ?");
        // Each link's amount goes back into its own item's pending. For example, a payment of 50
        // linked as 30 to one item and 20 to another gives those items 30 and 20 back, with state
        // 3 when returned and 1 otherwise.
        u.bindValues(k.importe, Returned ? 3 : 1, k.venc);
        u.exec();
        Query &d = stmt("DELETE FROM CobroVencs WHERE IdCobroVenc = ?");
        d.bind(1, k.id);
        d.exec();
    }
    // Lowers the balance by the whole payment, the reverse of the raise made when it was
    // collected.
    Query &s = stmt("UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) - ? WHERE IdAsociado = ?");
    s.bindValues(importe, idAsociado);
    s.exec();
    // Only the earliest cash entry of the payment is deleted; if there is none, nothing is
    // deleted.
    Query &k = stmt("DELETE FROM Caja WHERE IdCaja = "
                    "(SELECT MIN(IdCaja) FROM Caja WHERE IdCobro = ?)");
    k.bind(1, IdCobro);
    k.exec();
    Query &d = stmt("DELETE FROM Cobros WHERE IdCobro = ?");
    d.bind(1, IdCobro);
    d.exec();
    addHistoryRow(QStringLiteral("Eliminado cobro del ") + fecha, idAsociado, importe);
    return true;
}

// An IdCobro of 0 means the current row of tblCobro, and nothing happens when that dataset is
// closed or empty. There is no transaction here; a missing member throws, so the caller's level
// rolls back.
void Tdtm::AddPaymentToCashBook(int IdCobro)
{
    int id = IdCobro;
    if (id == 0) {
        if (!tblCobro->isActive() || tblCobro->isEmpty())
            return;
        id = int(tblCobro->value(QStringLiteral("IdCobro")).toLongLong());
    }
    Query &c = stmt("SELECT IdAsociado, Fecha, Importe, IdFormaPago FROM Cobros "
                    "WHERE IdCobro = ?");
    c.bind(1, id);
    if (!c.next()) {
        AppObject->ShowErrorBox(QStringLiteral("Error al añadir el cobro a caja"),
                                QStringLiteral("No se ha encontrado el cobro."));
        return;
    }
    const int idAsociado = int(c.toInt64(0));
    // The stored date is passed on unchanged as the cash entry's date.
    const QVariant fecha = c.value(1);
    const Money importe = c.toMoney(2);
    const int idFormaPago = int(c.toInt64(3));
    c.reset();

    Query &f = stmt("SELECT Caja FROM FormasPago WHERE IdFormaPago = ?");
    f.bind(1, idFormaPago);
    const bool toCash = f.next() && f.toBool(0);
    f.reset();
    if (!toCash)
        return;
    // A payment in cash always has its entry, and money always belongs to a member: a payment
    // whose member is gone is refused (the caller's transaction rolls back).
    Member m;
    if (!readMember(idAsociado, m))
        throw DataError(QStringLiteral("No se puede anotar en caja un cobro sin asociado."));

    QString detalle;
    Query &l = stmt("SELECT v.Descripcion, v.Fecha, l.Importe FROM CobroVencs l "
                    "INNER JOIN Vencimientos v ON v.IdVencimiento = l.IdVencimiento "
                    "WHERE l.IdCobro = ? ORDER BY l.IdCobroVenc");
    l.bind(1, id);
    while (l.next())
        detalle += kv::UserFormat(QStringLiteral("%s del %s de %m\r\n"),
                                  {l.toText(0), storedDateText(l.toText(1)), l.toMoney(2)});
    l.reset();
    Query &k = stmt("INSERT INTO Caja (IdCobro, Fecha, Concepto, Ingreso, Detalle) "
                    "VALUES (?, ?, kv_text(?, 40), ?, ?)");
    k.bindAll({id, fecha, QStringLiteral("Cobro de ") + apeNom(m), QVariant::fromValue(importe),
               detalle});
    k.exec();
    afterChange({tblCaja});
}

// Creates a due item for each reservation of rented material (Alquiler above 0) dated before today
// that has none yet, and returns how many were created.
int Tdtm::GenerateReservationDueItems()
{
    struct Row {
        int idMaterial;
        QString nombre;
        Money alquiler;
        int idReserva;
        int idAsociado;
        QDate fecha;
    };
    std::vector<Row> rows;
    {
        // The block ends the read query before any writes begin; every row is read first.
        Query q(Connection(),
                QStringLiteral("SELECT m.IdMaterial, m.Nombre, m.Alquiler, r.IdReserva, "
                               "r.IdAsociado, r.Fecha FROM Material m INNER JOIN Reservas r "
                               "ON m.IdMaterial = r.IdMaterial WHERE m.Alquiler > 0 AND "
                               "r.Fecha < ? AND COALESCE(r.IdVencimiento, 0) = 0 "
                               "ORDER BY r.IdReserva"),
                {QDate::currentDate()});
        while (q.next())
            rows.push_back({int(q.toInt64(0)), q.toText(1), q.toMoney(2), int(q.toInt64(3)),
                            int(q.toInt64(4)), q.toDate(5)});
    }
    int count = 0;
    for (const Row &r : rows) {
        const QString descripcion = MaterialDescription(r.nombre);
        // The due item and the reservation's mark stand or fall together.
        Transaction tr(Connection());
        // CreateDueItem opens its own level inside this one and shows its own error box when it
        // returns 0.
        const int id =
            CreateDueItem(r.idAsociado, descripcion, r.idMaterial, 0, 0, r.alquiler, r.fecha);
        // On 0 the reservation stays unmarked, so a later run picks it up again.
        if (id > 0) {
            Connection().exec(QStringLiteral("UPDATE Reservas SET IdVencimiento = ? "
                                             "WHERE IdReserva = ?"),
                              {id, r.idReserva});
            ++count;
        }
        // Committed even when nothing was created; a failed CreateDueItem has already rolled back
        // its own level.
        tr.commit();
    }
    return count;
}
