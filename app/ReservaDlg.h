#pragma once
// TdlgReserva ("Reserva de material"): edits one reservation row of the agenda's dataset: the
// material, the member (with the member picker), the day, the start time, the duration and a
// comment. "Aceptar" posts the row; a refused post shows its message in the error banner and
// keeps the dialog open with the row in edit. "Cancelar" (or closing) cancels the row.

#include "Comunes/Dialog.h"
#include "platform/widgets/LookupCombo.h"

#include <QDateTime>

class QComboBox;
class QLineEdit;
class QToolButton;
namespace kv
{
class NullableDateEdit;
class TimeEdit;
} // namespace kv
namespace kv::data
{
class Dataset;
}

class TdlgReserva : public TfrmDialog
{
    Q_OBJECT
public:
    explicit TdlgReserva(QWidget *parent = nullptr);

    // Appends a row for material idMaterial from start to finish and shows the dialog; true
    // when it closed with "Aceptar" (the row is then posted). A span of 24 hours or more (whole
    // days selected) is refused in the error banner and nothing is shown.
    bool NewReservation(kv::data::Dataset *dataSet, qint64 idMaterial, const QDateTime &start,
                        const QDateTime &finish);
    // Edits the row of idReserva; false without showing anything when there is none.
    bool EditReservation(kv::data::Dataset *dataSet, qint64 idReserva);

    void btnOkClick();
    void btnCancelClick();
    void btnSelectAsociadoClick();

    kv::LookupCombo *cmbMaterial = nullptr;
    kv::LookupCombo *cmbAsociado = nullptr;
    QToolButton *btnSelectAsociado = nullptr;
    kv::NullableDateEdit *dtpFecha = nullptr;
    kv::TimeEdit *dtpInicio = nullptr;
    kv::TimeEdit *dtpDuracion = nullptr;
    QLineEdit *edtComentario = nullptr;

    // Shows the dialog modally (exec() unless a test replaces it); true on "Aceptar".
    std::function<bool(TdlgReserva *)> Run;

    // Escape, the window's close button and "Cancelar" all cancel the row.
    void reject() override;

private:
    void Bind(kv::data::Dataset *dataSet);
    void ShowRow();
    void FillLists();
    bool ShowModal();
    // The material, the member, the day and a length are required: the first missing one is
    // named in the error banner and gets the focus. A day or a time typed and not yet taken is
    // taken first; a refused one keeps the dialog open on its field.
    bool CheckRequired();

    kv::data::Dataset *m_ds = nullptr;
};
