#pragma once
// The bookkeeping behind the payment screen, without any window: the member's due items, the
// links of the payment being entered and the member's pending list as datasets for the screen's
// grids, and the steps that move money between them. Each step runs in one transaction level
// (a savepoint inside the caller's) and throws kv::data::DataError when it fails, after rolling
// back, so the file is left exactly as it was; the screen decides what to tell the user.
//
// Amounts follow the rule of the due items: Pendiente is always its Importe less the amounts of
// its links, so giving a link back adds its amount to the due item's Pendiente.

#include "platform/core/Money.h"

#include <QObject>

class Tdtm;
namespace kv::data
{
class Dataset;
}

namespace kv
{

class PaymentEntry : public QObject
{
    Q_OBJECT
public:
    explicit PaymentEntry(Tdtm &dm, QObject *parent = nullptr);

    // Every due item of the payment's member (table Vencimientos).
    data::Dataset *Venc = nullptr;
    // The links of the payment (table CobroVencs) with the lookups Fecha, Descripcion, Total
    // and Pendiente from Venc; in the order they were made.
    data::Dataset *Links = nullptr;
    // The member's due items with something pending, by date ("Pendientes").
    data::Dataset *Pending = nullptr;

    // The member whose due items are shown (0: none).
    int Member() const { return m_member; }
    int Payment() const { return m_payment; }
    // Reads the member's due items and pending list again when the member is another one than
    // the one shown; the links follow.
    void FollowMember(int idAsociado);
    // Reads the links of another payment (0: none).
    void FollowPayment(int idCobro);
    // Reads the member's due items, the pending list and the links again.
    void Reread();

    // Links the due item to the payment for what it has pending and leaves it with nothing
    // pending; returns the amount linked (0 when the due item has nothing pending).
    Money LinkDueItem(int idCobro, int idVencimiento);
    // Gives a link's amount back to its due item and deletes the link. found tells whether the
    // due item is one of the member's; the link goes either way. Returns the link's amount.
    Money UnlinkDueItem(qint64 idCobroVenc, bool *found = nullptr);
    // Gives every link of the payment back to its due item and deletes the links.
    void RestoreLinks(int idCobro);
    // Spreads the payment's stored amount over its links in the order they were made: paid in
    // full while the amount lasts, the link that meets the end of it cut to what is left (its
    // due item keeps the rest pending), the links after it given back.
    void ApplyAmount(int idCobro);
    // Accepts a payment that is saved: the amount applied, the history line "Nuevo cobro del",
    // the cash-book entry when its method goes there and the member's balance raised by the
    // whole amount, all in one transaction.
    void AcceptPayment(int idCobro);
    // The sum of the payment's stored links.
    Money StoredLinkedTotal(int idCobro);

private:
    Tdtm &m_dm;
    int m_member = -1;
    int m_payment = -1;
};

} // namespace kv
