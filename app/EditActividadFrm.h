#pragma once
// TEditActividad: the record screen of one activity. Page "General": the activity's data, its
// tariffs ("Tarifas") and the members enrolled in the current tariff ("Asociados inscritos a la
// tarifa ..."), a master-detail chain activity -> tariffs -> enrolments; the enrolment grid's
// spare button "Cobrar actividad al asociado" charges the current enrolment at once (a due item
// and its payment). Page "Notas y foto": the notes and the picture.

#include "Comunes/MyFrameEdit.h"
#include "platform/core/Money.h"

#include <QHash>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TMyEditPicture;
class TMyEditTable;
namespace kv
{
class NullableDateEdit;
class TimeEdit;
} // namespace kv

class TEditActividad : public TMyFrameEdit
{
    Q_OBJECT
public:
    explicit TEditActividad(TMyFrameMgr *mgr);
    ~TEditActividad() override;

    void Initialize() override;
    void Activate() override;

    // Handlers.
    // The start changed: an end before it moves to the start.
    void dtpInicioChange();
    // A new activity is posted (and put back in edit) before its first tariff.
    bool tblTarifaActBeforeInsert();
    void tblTarifaActNewRecord(kv::data::Dataset &ds);
    // A tariff still being inserted is posted before its first enrolment.
    bool tblAsociadoActBeforeInsert();
    static void tblAsociadoActNewRecord(kv::data::Dataset &ds);
    QVariant tblAsociadoActCalcFields(const kv::data::RecordView &row) const;
    void TarifasDataSourceDataChange();
    void AsociadosDataSourceDataChange();
    // The member picker for the current row; typed: text typed on its member cell.
    void AsociadosDBGridEditButtonClick(const QString &typed = QString());
    // "Añadir" of the enrolment grid: the member is picked first, and the row is written only
    // with one (picker closed without a member: nothing is added).
    void AddEnrolment();
    void AsociadosbtnAuxClick();
    // Charges the current enrolment (see kv::ChargeEnrolment); true when it was charged.
    bool ChargeEnrolment();

    QTabWidget *PageControl = nullptr;
    QWidget *tabGeneral = nullptr, *tabNotas = nullptr;
    QGroupBox *grpDatos = nullptr, *grpTarifas = nullptr, *grpAsociados = nullptr;
    QLineEdit *edtNombre = nullptr, *edtLugar = nullptr, *edtPlazas = nullptr,
              *edtDeposito = nullptr;
    QComboBox *cmbTipo = nullptr;
    kv::NullableDateEdit *dtpInicio = nullptr, *dtpFin = nullptr;
    kv::TimeEdit *tmInicio = nullptr, *tmFin = nullptr;
    QPlainTextEdit *dbmNotas = nullptr;
    TMyEditPicture *frmFoto = nullptr;
    TMyEditTable *Tarifas = nullptr, *Asociados = nullptr;
    kv::data::Dataset *tblTarifaAct = nullptr;
    kv::data::Dataset *tblAsociadoAct = nullptr;

private:
    QWidget *buildGeneral();
    void showDates();
    void writeDate(const QString &field, kv::NullableDateEdit *date, kv::TimeEdit *time);
    void loadPending();
    bool m_loadingDates = false;
    QHash<qint64, kv::Money> m_pending; // by member: what is pending on this activity
};
