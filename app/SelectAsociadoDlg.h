#pragma once
// TdlgSelectAsociado: the modal member picker "Seleccionar asociado". The caller sets
// TargetField to a field of its own dataset that holds a member id and shows the dialog; on
// "Aceptar" or a double click on a row the dialog writes the chosen member's IdAsociado into
// that field. It frees itself when closed.

#include "Comunes/Dialog.h"

#include <QPointer>

class TTableAsociado;
namespace kv::data
{
class Field;
}

class TdlgSelectAsociado : public TfrmDialog
{
    Q_OBJECT
public:
    explicit TdlgSelectAsociado(QWidget *owner = nullptr);
    ~TdlgSelectAsociado() override;

    kv::data::Field *TargetField = nullptr;

    TTableAsociado *TableAso = nullptr;

    void btnOkClick();
    void TableAsoDBGridDblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void WriteTarget();
    bool m_shown = false;
};
