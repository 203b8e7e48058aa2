#pragma once
// TEditCobro: the payment screen. A payment received from a member is entered here and spread
// over the member's pending due items: ">" links the current pending due item to the payment
// for what it has pending, "<" gives a link back, "Aceptar" applies the amount over the links in
// their order, writes the history line and the cash-book entry and raises the member's balance,
// all in one transaction; "Cancelar" gives every link back and deletes the new payment. An
// amount above what the links need is the member's credit, allowed only when the member has no
// other pending due items. A payment that already exists is shown read-only.
//
// A new payment left without "Aceptar" or "Cancelar" (the screen, the file or the program
// closed) is cancelled the same way, so the file never keeps a half-made payment.

#include "Comunes/MyFrameEdit.h"

#include "platform/core/Money.h"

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
    // (0: the current row of the pending list); a new payment is saved first. False when
    // nothing was linked. The due-item list calls it on the screen it has just opened.
    bool AddDueItem(int IdVencimiento = 0);
    // Gives the current link back to its due item.
    bool RemoveDueItem();
    // Spreads the payment's amount over its links (part of "Aceptar").
    void ApplyAmount();
    // Gives every link of the payment back.
    bool RestoreLinks();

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
    QComboBox *cmbAsociado = nullptr;
    QToolButton *btnSelectAsociado = nullptr;
    QLineEdit *edtImporte = nullptr;
    QComboBox *cmbFormaPago = nullptr;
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
    int PaymentId() const;
    // Saves the payment; a new one is remembered by its key from then on.
    void PostPayment(kv::data::Dataset *ds);
    // Cancels a new payment in one transaction: its links back and its row deleted.
    bool DiscardNewPayment();
    // The values of the payment being edited, to put back after a rollback.
    using Typed = std::vector<std::pair<QString, QVariant>>;
    Typed TypedValues() const;
    // Puts the saved payment back in edit with the values given, wherever a rollback that read
    // the list again left the cursor.
    void BackToEdit(const Typed &typed);
    // After a failed link step: told in the banner, the payment back in edit and the linked
    // total back to what the file holds.
    void RestoreAmounts(const QString &message, const kv::data::DataError &e, const Typed &typed);
    bool IsEditing() const;

    kv::PaymentEntry *FEntry = nullptr;
    kv::data::DatasetModel *FVencModel = nullptr;
    kv::data::DatasetModel *FCobroVencModel = nullptr;
    kv::Money FLinkedTotal;
    bool FFinished = false; // accepted or cancelled
    int FSavedPayment = 0;  // the new payment once saved
};
