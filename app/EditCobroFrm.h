#pragma once
// TEditCobro: the payment screen. A payment received from a member is entered here and spread
// over the member's pending due items: ">" links the current pending due item to the payment
// for what it has pending, "<" gives a link back, "Aceptar" writes the payment, applies its
// amount over the links in their order, writes the history line and the cash-book entry and
// raises the member's balance, all in one transaction; "Cancelar" writes nothing. An amount
// above what the links need is the member's credit, allowed only when the member has no other
// pending due items. A payment that already exists is shown read-only.
//
// Until "Aceptar" the new payment and its links are a draft of this screen only (see
// PaymentEntry): nothing of it is in the file, so no other screen sees it and a new payment left
// without "Aceptar" (the screen, the file or the program closed, the program killed) leaves
// nothing behind.

#include "Comunes/MyFrameEdit.h"

#include "platform/core/Money.h"
#include "platform/widgets/LookupCombo.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace kv
{
class DataGrid;
class NullableDateEdit;
class PaymentEntry;
} // namespace kv
namespace kv::data
{
class DatasetModel;
}

class TEditCobro : public TMyFrameEdit
{
    Q_OBJECT
public:
    explicit TEditCobro(TMyFrameMgr *mgr);
    ~TEditCobro() override;

    void Initialize() override;
    void Activate() override;
    void GetDescription(QString &s) override;
    bool CanClose() override;

    // Links a pending due item of the member to the payment for its whole pending amount
    // (0: the current row of the pending list). False when nothing was linked. The due-item list
    // calls it on the screen it has just opened.
    bool AddDueItem(int IdVencimiento = 0);
    // Gives the current link back to its due item.
    bool RemoveDueItem();
    // Gives every link of the payment back.
    bool RestoreLinks();
    // Whether the new payment has due items linked (what a question before discarding it asks).
    bool HasLinkedItems() const;
    // Linked due items are changes too: Escape asks before they go.
    bool HasChanges() const override;

    void actOkExecute();
    void actCancelExecute();
    void btnAddClick();
    void btnRemoveClick();
    void btnSelectAsociadoClick();
    void dbgVencDblClick();

    // The sum of the links made on this screen.
    kv::Money LinkedTotal() const { return FLinkedTotal; }
    kv::PaymentEntry *Entry() const { return FEntry; }

    kv::NullableDateEdit *dtpFecha = nullptr;
    kv::LookupCombo *cmbAsociado = nullptr;
    QToolButton *btnSelectAsociado = nullptr;
    QLineEdit *edtImporte = nullptr;
    kv::LookupCombo *cmbFormaPago = nullptr;
    QGroupBox *grpVencimientos = nullptr;
    kv::DataGrid *dbgVenc = nullptr;      // "Pendientes"
    kv::DataGrid *dbgCobroVenc = nullptr; // "Asociados a este cobro"
    QLabel *lblCobroVenc = nullptr;
    QPushButton *btnAdd = nullptr, *btnRemove = nullptr;

    // The member picker; tests replace it. Shows the picker modally for the given field.
    std::function<void(kv::data::Field *target)> PickMember;

private:
    void DataSourceDataChange();
    void UpdateEnabling();
    void FillMembers();
    void UpdateFooters();
    // The stored payment shown; 0 for a new one (its links are the screen's draft).
    int PaymentId() const;
    // Cancels a new payment: nothing of it is in the file, so only the screen forgets it.
    void DiscardNewPayment();
    // The values typed into the payment, to put back after a failed "Aceptar".
    using Typed = std::vector<std::pair<QString, QVariant>>;
    Typed TypedValues() const;
    // After a failed "Aceptar" rolled back the payment's row: it is new again with the values
    // typed.
    void ReopenPayment(const Typed &typed);
    bool IsEditing() const;

    kv::PaymentEntry *FEntry = nullptr;
    kv::data::DatasetModel *FVencModel = nullptr;
    kv::data::DatasetModel *FCobroVencModel = nullptr;
    kv::Money FLinkedTotal;
    bool FFinished = false; // accepted or cancelled
};
