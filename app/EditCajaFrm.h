#pragma once
// TEditCaja: a cash-book entry. It holds either an income or an expense: each amount edit is
// open only while the other amount is 0. An entry made by a payment keeps the payment's date and
// amount; only its concept and detail can be changed.

#include "Comunes/MyFrameEdit.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
namespace kv
{
class NullableDateEdit;
}

class TEditCaja : public TMyFrameEdit
{
    Q_OBJECT
public:
    explicit TEditCaja(TMyFrameMgr *mgr);

    void Initialize() override;
    void GetDescription(QString &s) override;

    void edtIngresoExit();
    void edtGastoExit();
    void UpdateAmountEdits();

    QGroupBox *grpApunte = nullptr, *grpDetalle = nullptr;
    kv::NullableDateEdit *dtpFecha = nullptr;
    QLineEdit *edtConcepto = nullptr, *edtIngreso = nullptr, *edtGasto = nullptr;
    QPlainTextEdit *dbmDetalle = nullptr;

private:
    bool FByPayment = false;
};
