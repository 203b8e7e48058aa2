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
class Dataset;
class Field;
} // namespace kv::data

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

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool WriteTarget(); // false (told) when the target refuses the member
    bool m_shown = false;
};

// "Añadir" of a grid of rows that each belong to a member (enrolments, subscriptions): appends a
// row to ds (a pending edit is saved first) and has the user pick its member in the picker
// (owner: its parent) before anything is written. Only a row with a member is written; it then
// stays in edit for its other values. False when nothing was added: the picker closed without a
// member, or the row was refused (told in the error banner).
bool AppendWithMember(kv::data::Dataset &ds, QWidget *owner);
