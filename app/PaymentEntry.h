#pragma once
// The bookkeeping behind the payment screen, without any window: the member's pending list and
// the links of the payment as datasets for the screen's grids, and the steps that move money
// between them.
//
// A payment being entered is a draft that lives here and nowhere else: ">" and "<" change only
// the draft (the linked due item leaves the pending list and shows what it would still have
// pending), nothing of it is in the file, so no other screen, report or export can see, delete
// or return it, and a program that dies leaves no trace of it. AcceptPayment writes the whole
// payment (its links, the amount spread over them, the history line, the cash-book entry and
// the member's balance) in one transaction, or nothing when a step fails.
//
// Amounts follow the rule of the due items: Pendiente is always its Importe less the amounts of
// its links, so a due item paid by the payment loses from its Pendiente what its link takes.

#include "platform/core/Money.h"

#include <QObject>

#include <vector>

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

    // The links shown, in the order they were made: Fecha, Descripcion, Total (the due item's
    // Importe), Pendiente (what the due item has pending once the link is counted) and Importe
    // (the link's amount); IdVencimiento and Orden are hidden. For a new payment they are the
    // draft's links; for a stored payment, its links in the file.
    data::Dataset *Links = nullptr;
    // The member's due items with something pending that the draft has not linked, by date
    // ("Pendientes").
    data::Dataset *Pending = nullptr;

    // A link of the draft: the due item and the amount it takes (all it had pending).
    struct DraftLink {
        qint64 venc = 0;
        Money amount;
    };
    const std::vector<DraftLink> &Draft() const { return m_draft; }
    bool HasDraftLinks() const { return !m_draft.empty(); }

    // The member whose due items are shown (0: none).
    int Member() const { return m_member; }
    // The stored payment whose links are shown (0: the draft).
    int Payment() const { return m_payment; }
    // Reads the member's pending list again when the member is another one than the one shown.
    void FollowMember(int idAsociado);
    // Shows the links of a stored payment, or the draft's (0).
    void FollowPayment(int idCobro);
    // Reads the pending list and the links again.
    void Reread();

    // Adds the due item to the draft for what it has pending; returns that amount (0 when the
    // due item is not one of the member's with something pending, or is already linked).
    Money LinkDueItem(int idVencimiento);
    // Takes the due item's link out of the draft and returns its amount. found tells whether
    // the due item is still one of the member's in the file; the link goes either way.
    Money UnlinkDueItem(qint64 idVencimiento, bool *found = nullptr);
    // Empties the draft.
    void ClearDraft();

    // Writes the payment idCobro, just inserted by the caller inside its transaction, as
    // "Aceptar" keeps it: the draft's links in their order paid in full while the amount lasts,
    // the link that meets the end of it cut to what is left (its due item keeps the rest
    // pending), the links after it left out; the history line "Nuevo cobro del"; the cash-book
    // entry when its method goes there; the member's balance raised by the whole amount. One
    // transaction level; throws kv::data::DataError after rolling it back, among others when a
    // linked due item changed in the file since it was linked.
    void AcceptPayment(int idCobro);

private:
    void ShowLinks();

    Tdtm &m_dm;
    int m_member = -1;
    int m_payment = -1;
    std::vector<DraftLink> m_draft;
};

} // namespace kv
