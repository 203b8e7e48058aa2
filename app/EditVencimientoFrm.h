#pragma once
// TEditVencimiento: a due item, read-only. Page "Vencimiento" shows its fields; page "Cobros"
// lists the payments that cover it (each with the payment's whole amount).

#include "Comunes/MyFrameEdit.h"

class QLineEdit;
class QTabWidget;
namespace kv
{
class DataGrid;
class NullableDateEdit;
} // namespace kv

class TEditVencimiento : public TMyFrameEdit
{
    Q_OBJECT
public:
    explicit TEditVencimiento(TMyFrameMgr *mgr);

    void Activate() override;
    void GetDescription(QString &s) override;
    void TabSheet2Show();

    QTabWidget *PageControl = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr;
    QLineEdit *edtAsociado = nullptr, *edtDescripcion = nullptr, *edtFormaPago = nullptr,
              *edtImporte = nullptr, *edtPendiente = nullptr, *edtEstado = nullptr;
    kv::NullableDateEdit *dtpFecha = nullptr;
    kv::DataGrid *dbgCobros = nullptr;
    kv::data::Dataset *qryCobros = nullptr;
};
