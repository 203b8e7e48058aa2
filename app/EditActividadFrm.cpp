/*
 * Runs the record screen of one activity on the screen's own dataset, with tariffs (tblTarifaAct)
 * and enrolments (tblAsociadoAct) as two linked detail datasets that the constructor creates and
 * Initialize opens. Each detail's insert, post and delete hooks either let the operation go on or
 * stop it by throwing SilentAbort, which the handlers here catch without showing a second message.
 * The start and end fields are not bound to controls: showDates copies each stored DateTime into a
 * date edit and a time edit, and writeDate joins the two edits back into the field. A per-member
 * map of pending amounts, loaded once in Initialize, feeds the calculated "Pendiente" column.
 * Charging an enrolment first writes every pending edit, then charges it and requeries the
 * enrolments.
 */
#include "app/EditActividadFrm.h"

#include "Comunes/AccessibleNames.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyEditPicture.h"
#include "Comunes/MyEditTable.h"
#include "app/DeletionRules.h"
#include "app/DtmFrm.h"
#include "app/FeeOperations.h"
#include "app/SelectAsociadoDlg.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/ListItems.h"
#include "platform/widgets/StandardIcons.h"
#include "platform/widgets/TimeField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using kv::data::Dataset;
using kv::data::DatasetState;
using kv::data::FieldType;

namespace
{

// A deletion its rule refuses is told in the banner and stops.
void refuseDeletion(const kv::DeletionCheck &check)
{
    // An empty refusal means the rule allows the deletion, and the caller's delete goes on.
    if (check.refusal.isEmpty())
        return;
    AppObject->ShowError(check.refusal);
    // Thrown after the message, so the delete stops before anything is removed.
    throw kv::data::SilentAbort();
}

} // namespace

TEditActividad::TEditActividad(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
{
    setProperty("HelpContext", 110);
    SetDesignName(QStringLiteral("EditActividad"));
    setMinimumSize(520, 520);
    kv::data::Connection &conn = dtm->Connection();
    // Parented to the screen, so each detail dataset is destroyed with it.
    tblTarifaAct = new Dataset(conn, this);
    tblTarifaAct->setTable(QStringLiteral("TarifasAct"));
    tblTarifaAct->setFieldOrder({QStringLiteral("Nombre"), QStringLiteral("Importe")});
    // Turns a false guard into an abort, so an insert started from anywhere on the grid goes
    // through the same check as the toolbar button wired in buildGeneral.
    tblTarifaAct->beforeInsert = [this](Dataset &) {
        if (!tblTarifaActBeforeInsert())
            throw kv::data::SilentAbort();
    };
    tblTarifaAct->onNewRecord = [this](Dataset &ds) { tblTarifaActNewRecord(ds); };
    // A tariff goes with its enrolments, unless a due item charges one of them; the caller's
    // transaction holds both.
    tblTarifaAct->beforeDelete = [](Dataset &ds) {
        // The key is read before anything is removed, because the refusal check and the enrolment
        // delete both need it.
        const qint64 id = ds.fieldByName(QStringLiteral("IdTarifaAct")).asInteger();
        // A refusal throws here, so no enrolment is removed when the tariff is kept.
        refuseDeletion(kv::CheckTariffDeletion(ds.connection(), id));
        kv::DeleteTariffEnrolments(ds.connection(), id);
        // Enrolment rows have changed outside tblAsociadoAct, so the table is marked for a later
        // requery.
        dtm->MarkForRequery(QStringLiteral("AsociadoAct"));
    };
    tblAsociadoAct = new Dataset(conn, this);
    tblAsociadoAct->setTable(QStringLiteral("AsociadoAct"));
    // The "Asociado" column shows ApeNom of the dtm->tblAsociado row whose key equals the
    // enrolment's IdAsociado.
    tblAsociadoAct->addLookupField(QStringLiteral("Asociado"), QStringLiteral("IdAsociado"),
                                   dtm->tblAsociado, QStringLiteral("IdAsociado"),
                                   QStringLiteral("ApeNom"));
    // Read from m_pending through tblAsociadoActCalcFields, so the column shows only what
    // loadPending last loaded.
    tblAsociadoAct->addCalculatedField(
        QStringLiteral("Pendiente"), FieldType::Money, 0,
        [this](const kv::data::RecordView &r) { return tblAsociadoActCalcFields(r); });
    tblAsociadoAct->setFieldOrder(
        {QStringLiteral("Asociado"), QStringLiteral("Cantidad"), QStringLiteral("Pendiente")});
    tblAsociadoAct->beforeInsert = [this](Dataset &) {
        if (!tblAsociadoActBeforeInsert())
            throw kv::data::SilentAbort();
    };
    // Plain function pointer: the handler is static and needs nothing from the screen.
    tblAsociadoAct->onNewRecord = &tblAsociadoActNewRecord;
    // An enrolment belongs to a member: a row without one is never written.
    tblAsociadoAct->beforePost = [](Dataset &ds) {
        // 0 is the value a row holds while no member has been chosen for it.
        if (ds.fieldByName(QStringLiteral("IdAsociado")).asInteger() == 0) {
            AppObject->ShowError(QStringLiteral("Indique el asociado inscrito"));
            throw kv::data::SilentAbort();
        }
    };
    tblAsociadoAct->beforeDelete = [](Dataset &ds) {
        refuseDeletion(kv::CheckEnrolmentDeletion(
            ds.connection(), ds.fieldByName(QStringLiteral("IdAsociadoAct")).asInteger()));
    };
    // Each written or removed enrolment changes AsociadoAct, which is marked the same way as in
    // the tariff delete.
    auto mustRefresh = [](Dataset &) { dtm->MarkForRequery(QStringLiteral("AsociadoAct")); };
    tblAsociadoAct->afterPost = mustRefresh;
    tblAsociadoAct->afterDelete = mustRefresh;

    // The tab widget fills pnlClient with no margins.
    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(pnlClient);
    lay->addWidget(PageControl);
    tabGeneral = buildGeneral();
    tabNotas = new QWidget;
    auto *nl = new QVBoxLayout(tabNotas);
    auto *notas = new QGroupBox(QStringLiteral("Notas"), tabNotas);
    auto *gl = new QVBoxLayout(notas);
    dbmNotas = new QPlainTextEdit(notas);
    DataSource->bindMemo(dbmNotas, QStringLiteral("Notas"));
    gl->addWidget(dbmNotas);
    nl->addWidget(notas, 1);
    auto *foto = new QGroupBox(QStringLiteral("Foto"), tabNotas);
    auto *fl = new QVBoxLayout(foto);
    frmFoto = new TMyEditPicture(foto);
    frmFoto->SetDataSource(DataSource, QStringLiteral("Foto"));
    fl->addWidget(frmFoto);
    nl->addWidget(foto, 1);
    PageControl->addTab(tabGeneral, QStringLiteral("General"));
    PageControl->addTab(tabNotas, QStringLiteral("Notas y foto"));
}

QWidget *TEditActividad::buildGeneral()
{
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    grpDatos = new QGroupBox(QStringLiteral("Datos de la actividad"), page);
    auto *form = new QFormLayout(grpDatos);
    auto lineEdit = [this](const QString &field, QWidget *parent) {
        auto *e = new QLineEdit(parent);
        DataSource->bindLineEdit(e, field);
        return e;
    };
    edtNombre = lineEdit(QStringLiteral("Nombre"), grpDatos);
    edtLugar = lineEdit(QStringLiteral("Lugar"), grpDatos);
    cmbTipo = new QComboBox(grpDatos);
    // Fills the combo with the Nombre of each dtm->tblTipoAct row, keyed by IdTipoAct; the lambda
    // supplies the record's current IdTipoAct whenever the list asks for it.
    kv::fillFromList(
        cmbTipo, dtm->tblTipoAct, QStringLiteral("IdTipoAct"), QStringLiteral("Nombre"), [this] {
            return kv::currentFieldValue(DataSource->dataset(), QStringLiteral("IdTipoAct"));
        });
    DataSource->bindComboBox(cmbTipo, QStringLiteral("IdTipoAct"));
    // The date and time edits are not bound to the dataset: a change in either one rewrites the
    // whole DateTime field through writeDate. date and time are references, so the member pointers
    // passed in are set to the new widgets.
    auto dateTimeRow = [this, grpDatos = grpDatos](kv::NullableDateEdit *&date, kv::TimeEdit *&time,
                                                   const QString &field) {
        auto *row = new QHBoxLayout;
        date = new kv::NullableDateEdit(grpDatos);
        time = new kv::TimeEdit(grpDatos);
        row->addWidget(date, 1);
        row->addWidget(time);
        connect(date, &kv::NullableDateEdit::dateChanged, this,
                [this, field, date, time] { writeDate(field, date, time); });
        connect(time, &kv::TimeEdit::timeChanged, this,
                [this, field, date, time] { writeDate(field, date, time); });
        return row;
    };
    auto *inicio = dateTimeRow(dtpInicio, tmInicio, QStringLiteral("Inicio"));
    auto *fin = dateTimeRow(dtpFin, tmFin, QStringLiteral("Fin"));
    // The row's label names its date; the time beside it has a name of its own.
    kv::setOwnAccessibleName(tmInicio, QStringLiteral("Hora de inicio"));
    kv::setOwnAccessibleName(tmFin, QStringLiteral("Hora de fin"));
    edtPlazas = lineEdit(QStringLiteral("Plazas"), grpDatos);
    edtDeposito = lineEdit(QStringLiteral("Deposito"), grpDatos);
    form->addRow(QStringLiteral("Nombre"), edtNombre);
    form->addRow(QStringLiteral("Lugar"), edtLugar);
    form->addRow(QStringLiteral("Tipo"), cmbTipo);
    form->addRow(QStringLiteral("Inicio"), inicio);
    form->addRow(QStringLiteral("Fin"), fin);
    form->addRow(QStringLiteral("Plazas"), edtPlazas);
    form->addRow(QStringLiteral("Depósito"), edtDeposito);
    lay->addWidget(grpDatos);

    auto *details = new QHBoxLayout;
    grpTarifas = new QGroupBox(QStringLiteral("Tarifas"), page);
    auto *tl = new QVBoxLayout(grpTarifas);
    Tarifas = new TMyEditTable(grpTarifas);
    Tarifas->setObjectName(QStringLiteral("Tarifas"));
    tl->addWidget(Tarifas);
    details->addWidget(grpTarifas, 1);
    grpAsociados = new QGroupBox(QStringLiteral("Asociados inscritos"), page);
    auto *al = new QVBoxLayout(grpAsociados);
    Asociados = new TMyEditTable(grpAsociados);
    Asociados->setObjectName(QStringLiteral("Asociados"));
    // The grid's spare button becomes the charge button; AsociadosDataSourceDataChange enables it.
    Asociados->btnAux->setToolTip(QStringLiteral("Cobrar actividad al asociado"));
    Asociados->btnAux->setText(QStringLiteral("€"));
    Asociados->btnAux->show();
    al->addWidget(Asociados);
    details->addWidget(grpAsociados, 1);
    lay->addLayout(details, 1);
    connect(Asociados->btnAux, &QToolButton::clicked, this, &TEditActividad::AsociadosbtnAuxClick);
    // A new activity gets its key (with what was typed) before its first tariff, and a new
    // tariff before its first enrolment.
    auto addThrough = [this](TMyEditTable *grid, bool (TEditActividad::*beforeInsert)()) {
        auto add = [this, grid, beforeInsert] {
            if ((this->*beforeInsert)())
                grid->Add();
        };
        // Drops the grid's own handlers on the button and menu item; without this, one click would
        // add a row even when the guard refuses.
        disconnect(grid->btnNew, nullptr, grid, nullptr);
        disconnect(grid->mnuNew, nullptr, grid, nullptr);
        connect(grid->btnNew, &QToolButton::clicked, this, add);
        connect(grid->mnuNew, &QAction::triggered, this, add);
    };
    addThrough(Tarifas, &TEditActividad::tblTarifaActBeforeInsert);
    // Enrolments skip addThrough: AddEnrolment runs the guard and also picks the member.
    disconnect(Asociados->btnNew, nullptr, Asociados, nullptr);
    disconnect(Asociados->mnuNew, nullptr, Asociados, nullptr);
    connect(Asociados->btnNew, &QToolButton::clicked, this, &TEditActividad::AddEnrolment);
    connect(Asociados->mnuNew, &QAction::triggered, this, &TEditActividad::AddEnrolment);
    return page;
}

TEditActividad::~TEditActividad()
{
    // The grids go before the datasets they show: nothing may call back into this screen while
    // the datasets close.
    for (Dataset *d : {tblTarifaAct, tblAsociadoAct})
        d->disconnect(this);
    // The screen's own dataset was connected to this screen in Initialize, and those connections
    // are dropped here too.
    if (Dataset *ds = DataSource->dataset())
        ds->disconnect(this);
}

void TEditActividad::Initialize()
{
    // The base Initialize runs first; without a dataset the details are never linked or opened.
    TMyFrameEdit::Initialize();
    Dataset *ds = DataSource->dataset();
    if (!ds)
        return;
    // Loaded before the enrolments open, so their first calculated "Pendiente" values already see
    // the map.
    loadPending();
    // Tariffs follow the current activity by IdActividad, and enrolments follow the current tariff
    // by IdTarifaAct.
    tblTarifaAct->setMaster(ds, QStringLiteral("IdActividad"), QStringLiteral("IdActividad"));
    tblAsociadoAct->setMaster(tblTarifaAct, QStringLiteral("IdTarifaAct"),
                              QStringLiteral("IdTarifaAct"));
    try {
        tblTarifaAct->open();
        // Fields exist only once the dataset is open, so the keys are hidden after open().
        for (const char *hidden : {"IdTarifaAct", "IdActividad"})
            tblTarifaAct->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
        tblAsociadoAct->open();
        for (const char *hidden : {"IdAsociadoAct", "IdAsociado", "IdTarifaAct", "IdVencimiento"})
            tblAsociadoAct->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    Tarifas->SetDataSet(tblTarifaAct);
    Tarifas->Model->refreshColumns();
    Asociados->SetDataSet(tblAsociadoAct);
    Asociados->Model->refreshColumns();
    // Moves to the clicked row only when no enrolment is being edited, so an unwritten row is
    // never left behind by the picker; a negative row keeps the current one.
    auto pick = [this](int row, const QString &typed) {
        if (row >= 0 && row != tblAsociadoAct->recNo() && !tblAsociadoAct->isEditing())
            tblAsociadoAct->setRecNo(row);
        AsociadosDBGridEditButtonClick(typed);
    };
    // The ellipsis button opens the picker with no text; typing on the cell opens it with what was
    // typed.
    Asociados->DBGrid->setEllipsisButton(
        Asociados->Model->columnOf(QStringLiteral("Asociado")),
        [pick](int row) { pick(row, QString()); }, pick);
    // The quantity cell offers 1 to 5 to choose from.
    Asociados->DBGrid->setPickList(Asociados->Model->columnOf(QStringLiteral("Cantidad")),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                    QStringLiteral("4"), QStringLiteral("5")});

    // Any change of rows, row or state of a dataset runs the handler.
    auto follow = [this](Dataset *d, void (TEditActividad::*handler)()) {
        connect(d, &Dataset::reset, this, handler);
        connect(d, &Dataset::scrolled, this, handler);
        connect(d, &Dataset::stateChanged, this, handler);
        connect(d, &Dataset::rowInserted, this, handler);
        connect(d, &Dataset::rowRemoved, this, handler);
        connect(d, &Dataset::rowChanged, this, handler);
    };
    follow(tblTarifaAct, &TEditActividad::TarifasDataSourceDataChange);
    follow(tblAsociadoAct, &TEditActividad::AsociadosDataSourceDataChange);
    // Row or state changes of the activity itself reload the date and time edits.
    follow(ds, &TEditActividad::showDates);
    // Catches field writes that move no row, such as the end moved by dtpInicioChange.
    connect(ds, &Dataset::fieldChanged, this, [this](kv::data::Field *f) {
        if (f->name() == QLatin1String("Inicio") || f->name() == QLatin1String("Fin"))
            showDates();
    });
    // The initial sync of dates, titles and button states, since no signal has fired yet.
    showDates();
    TarifasDataSourceDataChange();
    AsociadosDataSourceDataChange();
}

void TEditActividad::Activate()
{
    TMyFrameEdit::Activate();
    // dtm->tblAsociado is requeried only if something has marked it.
    dtm->RequeryIfMarked(*dtm->tblAsociado);
}

void TEditActividad::loadPending()
{
    // Cleared first, so an activity that fails to load or is new shows no stale amounts.
    m_pending.clear();
    Dataset *ds = DataSource->dataset();
    // A new activity is skipped: it has no stored key to look up dues by.
    if (!ds || !ds->isActive() || ds->state() == DatasetState::Insert)
        return;
    try {
        m_pending = kv::PendingByMember(dtm->Connection(), kv::DueOrigin::Activity,
                                        ds->value(QStringLiteral("IdActividad")).toLongLong());
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
}

QVariant TEditActividad::tblAsociadoActCalcFields(const kv::data::RecordView &row) const
{
    // A member with nothing pending gets a null value, so its cell shows empty instead of an
    // amount.
    const auto it = m_pending.constFind(row.integer(QStringLiteral("IdAsociado")));
    return it == m_pending.constEnd() ? QVariant() : QVariant::fromValue(*it);
}

// --- Dates ---------------------------------------------------------------------------------

void TEditActividad::showDates()
{
    Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive())
        return;
    // With no current row and no record being inserted, both pairs of edits are cleared.
    const bool hasRow = ds->isEditing() || ds->recNo() >= 0;
    // Setting the widgets fires their change signals; the flag makes writeDate ignore them.
    m_loadingDates = true;
    for (auto [field, date, time] :
         {std::tuple{"Inicio", dtpInicio, tmInicio}, std::tuple{"Fin", dtpFin, tmFin}}) {
        const QDateTime v =
            hasRow ? ds->fieldByName(QString::fromLatin1(field)).asDateTime() : QDateTime();
        date->setNullableDate(v.isValid() ? v.date() : QDate());
        // A null field shows an empty date and a time of 00:00.
        time->setTime(v.isValid() ? v.time() : QTime(0, 0));
    }
    m_loadingDates = false;
}

void TEditActividad::writeDate(const QString &field, kv::NullableDateEdit *date, kv::TimeEdit *time)
{
    Dataset *ds = DataSource->dataset();
    // Ignores the change signals raised while showDates fills the widgets.
    if (m_loadingDates || !ds || !ds->isActive())
        return;
    // Both taken before the record is put in edit: that shows the stored values again.
    const QDate d = date->nullableDate();
    const QTime t = time->time();
    try {
        if (!ds->isEditing())
            ds->edit();
        // An empty date stores null whatever the time: a time of 18:30 with no date leaves the
        // field null.
        ds->setValue(field, d.isValid() ? QVariant(QDateTime(d, t)) : QVariant());
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    // Only a new start can leave the end before it.
    if (field == QLatin1String("Inicio"))
        dtpInicioChange();
    // Reloads the edits from the field, so they match what was actually stored, including a
    // refused edit or an end that was moved.
    showDates();
}

void TEditActividad::dtpInicioChange()
{
    Dataset *ds = DataSource->dataset();
    const QDate start = dtpInicio->nullableDate();
    if (!ds || !ds->isEditing() || !start.isValid())
        return;
    const QDateTime inicio(start, tmInicio->time());
    const QDate end = dtpFin->nullableDate();
    // The end stays when it is set and not before the start: with both on the same day, a start of
    // 10:00 and an end of 12:00 stay as they are.
    if (end.isValid() && QDateTime(end, tmFin->time()) >= inicio)
        return;
    try {
        // Otherwise the end becomes the start: an end of 09:00 against a start of 10:00 on the
        // same day becomes 10:00 on that day, and an empty end gets the start as well.
        ds->setValue(QStringLiteral("Fin"), inicio);
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
}

// --- Tariffs and enrolments --------------------------------------------------------------

bool TEditActividad::tblTarifaActBeforeInsert()
{
    // False when the activity cannot be written; the callers then add nothing.
    return TryPostForDetail();
}

void TEditActividad::tblTarifaActNewRecord(Dataset &ds)
{
    // Copies the activity key into the new tariff, which links it to its master.
    if (Dataset *act = DataSource->dataset())
        ds.setValue(QStringLiteral("IdActividad"), act->value(QStringLiteral("IdActividad")));
    // The price starts with a Money value instead of null.
    ds.setValue(QStringLiteral("Importe"), QVariant::fromValue(kv::Money()));
}

bool TEditActividad::tblAsociadoActBeforeInsert()
{
    try {
        // Only a tariff still being inserted is written, since it has no key for enrolments to
        // link to until then; a stored tariff being edited stays in edit.
        if (tblTarifaAct->state() == DatasetState::Insert)
            tblTarifaAct->post();
    } catch (const kv::data::SilentAbort &) {
        return false;
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return false;
    }
    return true;
}

void TEditActividad::tblAsociadoActNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("IdVencimiento"), 0);
    ds.setValue(QStringLiteral("Cantidad"), 1);
}

void TEditActividad::TarifasDataSourceDataChange()
{
    Tarifas->DataSourceDataChange();
    // No enrolment can be added, and the enrolment grid is disabled, until the activity has at
    // least one tariff.
    const bool tariffs = tblTarifaAct->isActive() && tblTarifaAct->recordCount() > 0;
    Asociados->btnNew->setEnabled(tariffs);
    Asociados->mnuNew->setEnabled(tariffs);
    Asociados->DBGrid->setEnabled(tariffs);
    // A tariff still being typed counts as current, so the title follows its name while it is
    // inserted.
    const bool onTariff = tariffs && (tblTarifaAct->isEditing() || tblTarifaAct->recNo() >= 0);
    // For a tariff named X, the title reads: Asociados inscritos a la tarifa "X".
    grpAsociados->setTitle(
        onTariff ? QStringLiteral("Asociados inscritos a la tarifa \"") +
                       tblTarifaAct->fieldByName(QStringLiteral("Nombre")).asString() + u'"'
                 : QStringLiteral("Asociados inscritos"));
}

void TEditActividad::AsociadosDataSourceDataChange()
{
    Asociados->DataSourceDataChange();
    const bool rows = tblAsociadoAct->isActive() && tblAsociadoAct->recordCount() > 0 &&
                      (tblAsociadoAct->isEditing() || tblAsociadoAct->recNo() >= 0);
    // Charging is offered only on a current enrolment whose IdVencimiento is 0; an enrolment
    // holding a due-item id cannot be charged again from here.
    Asociados->btnAux->setEnabled(
        rows && tblAsociadoAct->fieldByName(QStringLiteral("IdVencimiento")).asInteger() == 0);
}

void TEditActividad::AsociadosDBGridEditButtonClick(const QString &typed)
{
    TdlgSelectAsociado dlg(this);
    // The modal picker writes the chosen member straight into the current enrolment's IdAsociado.
    dlg.TargetField = &tblAsociadoAct->fieldByName(QStringLiteral("IdAsociado"));
    dlg.SearchText = typed;
    dlg.exec();
}

void TEditActividad::AddEnrolment()
{
    // A tariff still being inserted is written first, or the enrolment is not added.
    if (!tblAsociadoActBeforeInsert())
        return;
    // Written with its member, it stays in edit for its quantity.
    if (AppendWithMember(*tblAsociadoAct, this)) {
        // Selects the new row and gives the grid focus, so the quantity can be typed at once.
        Asociados->DBGrid->setCurrentRow(tblAsociadoAct->recNo());
        Asociados->DBGrid->view()->setFocus();
    }
    // Runs whether or not a row was added, so the charge button matches the current row.
    AsociadosDataSourceDataChange();
}

void TEditActividad::AsociadosbtnAuxClick()
{
    if (!AppObject->Confirm(
            QStringLiteral("Cobrar"),
            QStringLiteral("¿Está seguro que desea anotar como cobrada esta actividad para el "
                           "asociado seleccionado?"),
            QStringLiteral("Se generará un vencimiento y un cobro para el mismo.")))
        return;
    // The result is not used: ChargeEnrolment refreshes the button state itself.
    ChargeEnrolment();
}

bool TEditActividad::ChargeEnrolment()
{
    // With no enrolments there is nothing to charge.
    if (!tblAsociadoAct->isActive() || tblAsociadoAct->recordCount() == 0)
        return false;
    qint64 id = 0;
    try {
        // The enrolment is charged as the file holds it: pending edits of the controls, of the
        // tariff (a price just typed) and of the enrolment go in first.
        if (!DataSource->flush())
            return false;
        // A new enrolment gets its IdAsociadoAct only once it is written, so the post must come
        // before the key is read.
        if (tblAsociadoAct->isEditing())
            tblAsociadoAct->post();
        id = tblAsociadoAct->fieldByName(QStringLiteral("IdAsociadoAct")).asInteger();
        if (tblTarifaAct->isEditing())
            tblTarifaAct->post();
    } catch (const kv::data::SilentAbort &) {
        return false;
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return false;
    }
    // A nonzero result from kv::ChargeEnrolment counts as charged.
    const bool charged = kv::ChargeEnrolment(*dtm, id) != 0;
    if (charged) {
        // Requeried so the row shows what the charge stored, then the cursor is put back on the
        // same enrolment, which the requery may have moved.
        tblAsociadoAct->requery();
        tblAsociadoAct->locate(QStringLiteral("IdAsociadoAct"), id);
        AppObject->RefreshPending = true; // the due item, payment and cash entry made
    }
    AsociadosDataSourceDataChange();
    return charged;
}
