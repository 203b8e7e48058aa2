/*
 * Edits one row of a reservations dataset in a modal dialog. NewReservation appends a row filled
 * from a selected time span, and EditReservation finds an existing row and puts it in edit. Both
 * first Bind, which keeps the dataset and refills the material and member lists, and then
 * ShowModal, which copies the row into the controls and runs the dialog through Run. OK checks the
 * controls, writes them back into the row and posts it; any failure leaves the row in edit and the
 * dialog open. Every way of closing without OK passes through reject, which cancels the pending
 * edit.
 */
#include "app/ReservaDlg.h"

#include "app/ReservationOperations.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/SelectAsociadoDlg.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/LookupCombo.h"
#include "platform/widgets/StandardIcons.h"
#include "platform/widgets/TimeField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using kv::data::Dataset;

// The form is built inside GroupBox1 of the base dialog. The tab order is set from the material
// list to the member list, so focus moves from one to the other even though the member list shares
// its row with a button.
TdlgReserva::TdlgReserva(QWidget *parent) : TfrmDialog(parent)
{
    setWindowTitle(QStringLiteral("Reserva de material"));
    setProperty("HelpContext", 200);
    auto *form = new QFormLayout(GroupBox1);
    cmbMaterial = new kv::LookupCombo(GroupBox1);
    cmbMaterial->setMessages(
        QStringLiteral("«%1» no corresponde a ningún material"),
        QStringLiteral("«%1» corresponde a varios materiales: elija uno de la lista"));
    form->addRow(QStringLiteral("Material"), cmbMaterial);
    auto *member = new QHBoxLayout;
    cmbAsociado = NewMemberLookup(GroupBox1);
    cmbAsociado->setMinimumWidth(260);
    btnSelectAsociado = new QToolButton(GroupBox1);
    btnSelectAsociado->setAutoRaise(true);
    btnSelectAsociado->setToolTip(QStringLiteral("Buscar asociado"));
    btnSelectAsociado->setIcon(kv::standardIcon(kv::ImgView));
    member->addWidget(cmbAsociado, 1);
    member->addWidget(btnSelectAsociado);
    form->addRow(QStringLiteral("Asociado"), member);
    dtpFecha = new kv::NullableDateEdit(GroupBox1);
    form->addRow(QStringLiteral("Fecha"), dtpFecha);
    dtpInicio = new kv::TimeEdit(GroupBox1);
    form->addRow(QStringLiteral("Hora"), dtpInicio);
    dtpDuracion = new kv::TimeEdit(GroupBox1);
    form->addRow(QStringLiteral("Duración"), dtpDuracion);
    edtComentario = new QLineEdit(GroupBox1);
    edtComentario->setMaxLength(50);
    form->addRow(QStringLiteral("Comentario"), edtComentario);
    setTabOrder(cmbMaterial, cmbAsociado);

    // Whatever the base class had connected from OK and Cancel to this dialog is dropped first, so
    // that a click runs only the handlers below: OK checks and posts the row, and Cancel goes
    // through the reject override.
    disconnect(btnOk, nullptr, this, nullptr);
    disconnect(btnCancel, nullptr, this, nullptr);
    connect(btnOk, &QPushButton::clicked, this, &TdlgReserva::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TdlgReserva::btnCancelClick);
    connect(btnSelectAsociado, &QToolButton::clicked, this, &TdlgReserva::btnSelectAsociadoClick);
    // ShowModal calls through Run, which by default runs the dialog modally and reports whether it
    // was accepted; other code may replace it.
    Run = [](TdlgReserva *d) { return d->exec() == QDialog::Accepted; };
}

// Both lists are cleared before they are filled, so a dialog bound again does not show each entry
// twice. Without a data module both lists stay empty.
void TdlgReserva::FillLists()
{
    // Every material, reservable or not, and every member by display name.
    cmbMaterial->clear();
    cmbAsociado->clear();
    if (!dtm)
        return;
    kv::data::Query m(
        dtm->Connection(),
        QStringLiteral("SELECT IdMaterial, Nombre FROM Material ORDER BY Nombre COLLATE ES"));
    // Each item holds IdMaterial as its data. ShowRow finds an item with findData on that value,
    // and CheckRequired and btnOkClick read it back with currentData.
    while (m.next())
        cmbMaterial->addItem(m.toText(1), m.toInt64(0));
    FillMemberLookup(cmbAsociado, dtm->tblAsociado);
}

void TdlgReserva::Bind(Dataset *dataSet)
{
    m_ds = dataSet;
    FillLists();
}

void TdlgReserva::ShowRow()
{
    // findData gives -1 when the row's id is in no item, for example a new row with no member yet,
    // and index -1 leaves the list with no selection.
    cmbMaterial->setCurrentIndex(cmbMaterial->findData(m_ds->value(QStringLiteral("IdMaterial"))));
    cmbAsociado->setCurrentIndex(cmbAsociado->findData(m_ds->value(QStringLiteral("IdAsociado"))));
    dtpFecha->setNullableDate(m_ds->fieldByName(QStringLiteral("Fecha")).asDate());
    dtpInicio->setTime(kv::ReservationTime(m_ds->value(QStringLiteral("Inicio"))));
    dtpDuracion->setTime(kv::ReservationTime(m_ds->value(QStringLiteral("Duracion"))));
    edtComentario->setText(m_ds->fieldByName(QStringLiteral("Comentario")).asString());
}

bool TdlgReserva::ShowModal()
{
    ShowRow();
    cmbMaterial->setFocus();
    return Run(this);
}

// Negative spans become 0. A span of 10:00 to 11:30 gives 5400 seconds and a duration of 01:30. A
// zero span is accepted here and later refused by CheckRequired, which does not allow 00:00.
bool TdlgReserva::NewReservation(Dataset *dataSet, qint64 idMaterial, const QDateTime &start,
                                 const QDateTime &finish)
{
    // The length of the selection: whole days selected (a day of the month view is 24 hours)
    // cannot be a reservation's length, which never reaches a day.
    const qint64 secs = qMax<qint64>(0, start.secsTo(finish));
    if (kv::ReservationTooLong(secs)) {
        AppObject->ShowError(QStringLiteral("Una reserva no puede durar 24 horas o más: elija sus "
                                            "horas en la vista de día o de semana"));
        return false;
    }
    // Bind comes before append so that the lists are already filled when ShowModal shows the new
    // row. IdVencimiento starts at 0, and the member is left for the user to choose.
    Bind(dataSet);
    dataSet->append();
    dataSet->setValue(QStringLiteral("IdMaterial"), idMaterial);
    dataSet->setValue(QStringLiteral("IdVencimiento"), 0);
    dataSet->setValue(QStringLiteral("Fecha"), start.date());
    dataSet->setValue(QStringLiteral("Inicio"), start.time());
    dataSet->setValue(QStringLiteral("Duracion"), QTime(0, 0).addSecs(int(secs)));
    return ShowModal();
}

bool TdlgReserva::EditReservation(Dataset *dataSet, qint64 idReserva)
{
    Bind(dataSet);
    // When the id is not found, false is returned without showing the dialog and without putting
    // any row in edit.
    if (!dataSet->locate(QStringLiteral("IdReserva"), idReserva))
        return false;
    dataSet->edit();
    return ShowModal();
}

// The checks run in a fixed order: typed dates and times, then typed lookups, then the required
// values. The first check that fails sets the focus and ends the check, so the user sees one
// message at a time.
bool TdlgReserva::CheckRequired()
{
    // A day or a time typed or cleared and not yet left is taken first (a refused text keeps
    // the dialog open on the field, told by the field itself).
    const std::pair<QLineEdit *, std::function<bool()>> typed[] = {
        {dtpFecha, [this] { return dtpFecha->commitText(); }},
        {dtpInicio, [this] { return dtpInicio->commitText(); }},
        {dtpDuracion, [this] { return dtpDuracion->commitText(); }},
    };
    // commitText returning false means the field refused its text and has told the user. The text
    // is selected so that the next key press replaces it.
    for (const auto &[control, take] : typed)
        if (!take()) {
            control->setFocus();
            control->selectAll();
            return false;
        }
    // Likewise a material or a member typed and not yet left: only what its text names is taken.
    for (kv::LookupCombo *lookup : {cmbMaterial, cmbAsociado})
        if (!lookup->commitText()) {
            lookup->setFocus();
            return false;
        }
    // A reservation belongs to a member, takes a material and has a day: without any of them it
    // would be stored where no view shows it and charged to nobody.
    const struct {
        // currentData of a list with no selection gives no value, and toLongLong reads that as 0,
        // which counts as missing. The start time is not checked, because 00:00 is a valid start.
        bool missing;
        QWidget *control;
        const char *text;
    } required[] = {
        {cmbMaterial->currentData().toLongLong() == 0, cmbMaterial,
         "Indique el material de la reserva"},
        {cmbAsociado->currentData().toLongLong() == 0, cmbAsociado,
         "Indique el asociado de la reserva"},
        {!dtpFecha->nullableDate().isValid(), dtpFecha, "Indique la fecha de la reserva"},
        {dtpDuracion->time() == QTime(0, 0), dtpDuracion,
         "La reserva no puede durar 00:00: indique su «Duración»"},
    };
    for (const auto &r : required)
        if (r.missing) {
            AppObject->ShowError(QString::fromUtf8(r.text));
            r.control->setFocus();
            return false;
        }
    return true;
}

// The controls are copied into the row only after every check has passed, so a refused OK leaves
// the row as it was.
void TdlgReserva::btnOkClick()
{
    if (!CheckRequired())
        return; // the row stays in edit, the dialog open
    try {
        m_ds->setValue(QStringLiteral("IdMaterial"), cmbMaterial->currentData());
        m_ds->setValue(QStringLiteral("IdAsociado"), cmbAsociado->currentData());
        m_ds->setValue(QStringLiteral("Fecha"), dtpFecha->nullableDate());
        m_ds->setValue(QStringLiteral("Comentario"), edtComentario->text());
        m_ds->setValue(QStringLiteral("Inicio"), dtpInicio->time());
        m_ds->setValue(QStringLiteral("Duracion"), dtpDuracion->time());
        // post may throw SilentAbort, which closes nothing and shows nothing. A DataError shows
        // its message. In both cases accept is skipped.
        m_ds->post();
        accept();
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message()); // the row stays in edit, the dialog open
    }
}

void TdlgReserva::btnCancelClick()
{
    reject();
}

// The Escape key and the window's close button also reach this method, so every way out without OK
// cancels the row's pending insert or edit. m_ds is null when no row was ever bound.
void TdlgReserva::reject()
{
    if (m_ds && m_ds->isEditing())
        m_ds->cancel();
    TfrmDialog::reject();
}

// The picker writes the chosen member straight into the row's IdAsociado field through
// TargetField. The member list is then set again from the row, so that it shows the member the row
// now holds.
void TdlgReserva::btnSelectAsociadoClick()
{
    if (!m_ds)
        return;
    TdlgSelectAsociado picker(this);
    picker.TargetField = &m_ds->fieldByName(QStringLiteral("IdAsociado"));
    picker.exec();
    cmbAsociado->setCurrentIndex(cmbAsociado->findData(m_ds->value(QStringLiteral("IdAsociado"))));
}
