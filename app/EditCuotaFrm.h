#pragma once
// TEditCuota: the record screen of one fee ("Datos de la cuota") with the members subscribed to
// it in an embedded grid ("Asociados inscritos"): the member of each subscription is chosen with
// the member picker, Pendiente shows what the member still owes on the fee's due items, and the
// grid's spare button "Añadir todos los asociados" subscribes every member not subscribed yet.

#include "Comunes/MyFrameEdit.h"
#include "platform/core/Money.h"

#include <QHash>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class TMyEditTable;
namespace kv
{
class NullableDateEdit;
}

class TEditCuota : public TMyFrameEdit
{
    Q_OBJECT
public:
    explicit TEditCuota(TMyFrameMgr *mgr);
    ~TEditCuota() override;

    void Initialize() override;
    void Activate() override;

    // Handlers.
    void chkManualClick();
    // Before a subscription is added: a fee still being inserted is posted and put back in edit,
    // so that the subscription gets its key. False when the fee cannot be posted.
    bool tblAsociadoCuotaBeforeInsert();
    static void tblAsociadoCuotaNewRecord(kv::data::Dataset &ds);
    void tblAsociadoCuotaMustRefresh();
    QVariant tblAsociadoCuotaCalcFields(const kv::data::RecordView &row) const;
    // The member picker for the current row; typed: text typed on its member cell.
    void AsociadosDBGridEditButtonClick(const QString &typed = QString());
    void AsociadosbtnAuxClick();
    // Subscribes every member not yet subscribed, from inicio; one transaction.
    void AddAllMembers(const QDate &inicio);
    // What is pending over the subscriptions shown (the footer of Pendiente).
    kv::Money PendingTotal() const;

    QGroupBox *grpDatos = nullptr, *grpAsociados = nullptr;
    QLineEdit *edtNombre = nullptr, *edtImporte = nullptr;
    QComboBox *cmbPer = nullptr;
    kv::NullableDateEdit *cmbInicio = nullptr;
    QCheckBox *chkManual = nullptr;
    TMyEditTable *Asociados = nullptr;
    kv::data::Dataset *tblAsociadoCuota = nullptr;

private:
    void loadPending();
    QHash<qint64, kv::Money> m_pending; // by member: what is pending on this fee
};
