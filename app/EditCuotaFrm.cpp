/*
 * Builds the record screen of one fee: form fields bound to the fee's dataset, and an embedded
 * grid over a detail dataset of subscriptions (table AsociadoCuota) that follows the fee through
 * IdCuota. Initialize has to run after the base class has given DataSource its dataset: it loads
 * what each member has pending on the fee, opens the detail, then sets up the footers and the
 * member picker button. The calculated column Pendiente reads m_pending, and its footer sums that
 * column over the loaded rows. Adding subscriptions, one at a time or all at once, first goes
 * through TryPostForDetail; posts and deletes mark AsociadoCuota for requery.
 */
#include "app/EditCuotaFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "app/DtmFrm.h"
#include "app/FeeOperations.h"
#include "app/SelectAsociadoDlg.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/ListItems.h"
#include "platform/widgets/StandardIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using kv::data::Dataset;
using kv::data::DatasetState;
using kv::data::FieldType;

TEditCuota::TEditCuota(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
{
    setProperty("HelpContext", 100);
    SetDesignName(QStringLiteral("EditCuota"));
    setMinimumSize(480, 420);
    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);

    grpDatos = new QGroupBox(QStringLiteral("Datos de la cuota"), pnlClient);
    auto *form = new QFormLayout(grpDatos);
    edtNombre = new QLineEdit(grpDatos);
    DataSource->bindLineEdit(edtNombre, QStringLiteral("Nombre"));
    edtImporte = new QLineEdit(grpDatos);
    DataSource->bindLineEdit(edtImporte, QStringLiteral("Importe"));
    cmbPer = new QComboBox(grpDatos);
    // The last argument reads the fee's current IdPeriodicidad each time it is called, so the list
    // of Periodicidad rows is tied to the value in the fee's record.
    kv::fillFromList(cmbPer, dtm->tblPeriodicidad, QStringLiteral("IdPeriodicidad"),
                     QStringLiteral("Nombre"), [this] {
                         return kv::currentFieldValue(DataSource->dataset(),
                                                      QStringLiteral("IdPeriodicidad"));
                     });
    DataSource->bindComboBox(cmbPer, QStringLiteral("IdPeriodicidad"));
    cmbInicio = new kv::NullableDateEdit(grpDatos);
    DataSource->bindDateEdit(cmbInicio, QStringLiteral("Inicio"));
    chkManual = new QCheckBox(QStringLiteral("Manual"), grpDatos);
    DataSource->bindCheckBox(chkManual, QStringLiteral("Manual"));
    form->addRow(QStringLiteral("Nombre"), edtNombre);
    form->addRow(QStringLiteral("Importe"), edtImporte);
    form->addRow(QStringLiteral("Periodicidad"), cmbPer);
    form->addRow(QStringLiteral("Fecha de inicio"), cmbInicio);
    form->addRow(QString(), chkManual);
    lay->addWidget(grpDatos);
    // Toggling Manual enables or disables the periodicity and the start date; Initialize runs the
    // same handler once so the widgets match the record that was loaded.
    connect(chkManual, &QCheckBox::toggled, this, &TEditCuota::chkManualClick);

    grpAsociados = new QGroupBox(QStringLiteral("Asociados inscritos"), pnlClient);
    auto *gl = new QVBoxLayout(grpAsociados);
    Asociados = new TMyEditTable(grpAsociados);
    Asociados->setObjectName(QStringLiteral("Asociados"));
    // The table's spare button becomes "add all members", handled by AsociadosbtnAuxClick.
    Asociados->btnAux->setToolTip(QStringLiteral("Añadir todos los asociados"));
    Asociados->btnAux->setIcon(kv::namedIcon(QStringLiteral("table")));
    Asociados->btnAux->show();
    gl->addWidget(Asociados);
    lay->addWidget(grpAsociados, 1);
    connect(Asociados->btnAux, &QToolButton::clicked, this, &TEditCuota::AsociadosbtnAuxClick);
    // The fee gets its key (with what was typed) before its first subscription, and a
    // subscription is written only with its member, picked first.
    auto add = [this] {
        if (tblAsociadoCuotaBeforeInsert() && AppendWithMember(*tblAsociadoCuota, this)) {
            Asociados->DBGrid->setCurrentRow(tblAsociadoCuota->recNo());
            Asociados->DBGrid->view()->setFocus();
        }
    };
    // The table's own handlers for its new button and menu item are cut before the replacements
    // are connected; otherwise a single click would run both.
    disconnect(Asociados->btnNew, nullptr, Asociados, nullptr);
    disconnect(Asociados->mnuNew, nullptr, Asociados, nullptr);
    connect(Asociados->btnNew, &QToolButton::clicked, this, add);
    connect(Asociados->mnuNew, &QAction::triggered, this, add);

    tblAsociadoCuota = new Dataset(dtm->Connection(), this);
    tblAsociadoCuota->setTable(QStringLiteral("AsociadoCuota"));
    // Asociado shows the ApeNom of the member whose IdAsociado matches; Activate requeries
    // dtm->tblAsociado when it is marked.
    tblAsociadoCuota->addLookupField(QStringLiteral("Asociado"), QStringLiteral("IdAsociado"),
                                     dtm->tblAsociado, QStringLiteral("IdAsociado"),
                                     QStringLiteral("ApeNom"));
    // Pendiente is not stored: it is computed per row from m_pending and is null when the row's
    // member has nothing pending.
    tblAsociadoCuota->addCalculatedField(
        QStringLiteral("Pendiente"), FieldType::Money, 0,
        [this](const kv::data::RecordView &r) { return tblAsociadoCuotaCalcFields(r); });
    tblAsociadoCuota->setFieldOrder({QStringLiteral("Asociado"), QStringLiteral("Inicio"),
                                     QStringLiteral("Fin"), QStringLiteral("Pendiente")});
    // SilentAbort cancels the insert with no further message when the fee cannot be posted.
    tblAsociadoCuota->beforeInsert = [this](Dataset &) {
        if (!tblAsociadoCuotaBeforeInsert())
            throw kv::data::SilentAbort();
    };
    tblAsociadoCuota->onNewRecord = &tblAsociadoCuotaNewRecord;
    // A subscription belongs to a member: a row without one is never written.
    tblAsociadoCuota->beforePost = [](Dataset &ds) {
        if (ds.fieldByName(QStringLiteral("IdAsociado")).asInteger() == 0) {
            AppObject->ShowError(QStringLiteral("Indique el asociado inscrito"));
            throw kv::data::SilentAbort();
        }
    };
    // After each post or delete, AsociadoCuota is marked for requery, so views that check the mark
    // with RequeryIfMarked reload it.
    tblAsociadoCuota->afterPost = [this](Dataset &) { tblAsociadoCuotaMustRefresh(); };
    tblAsociadoCuota->afterDelete = [this](Dataset &) { tblAsociadoCuotaMustRefresh(); };
}

TEditCuota::~TEditCuota()
{
    // The grids go before the datasets they show: nothing may call back into this screen while
    // the datasets close.
    for (Dataset *d : {tblAsociadoCuota})
        d->disconnect(this);
    if (Dataset *ds = DataSource->dataset())
        ds->disconnect(this);
}

void TEditCuota::Initialize()
{
    TMyFrameEdit::Initialize();
    Dataset *ds = DataSource->dataset();
    if (!ds)
        return;
    // m_pending is loaded before the detail opens, so that Pendiente, which is computed from it,
    // already has its amounts when the rows come in.
    loadPending();
    // The detail shows only the subscriptions whose IdCuota matches the fee's current record.
    tblAsociadoCuota->setMaster(ds, QStringLiteral("IdCuota"), QStringLiteral("IdCuota"));
    try {
        tblAsociadoCuota->open();
        for (const char *hidden : {"IdAsociadoCuota", "IdAsociado", "IdCuota"})
            tblAsociadoCuota->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
        for (const char *date : {"Inicio", "Fin"})
            tblAsociadoCuota->fieldByName(QString::fromLatin1(date))
                .setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    Asociados->SetDataSet(tblAsociadoCuota);
    Asociados->Model->refreshColumns();
    kv::DataGrid *grid = Asociados->DBGrid;
    const int asociado = Asociados->Model->columnOf(QStringLiteral("Asociado"));
    grid->setCountFooter(asociado, QStringLiteral("Total: %d"));
    grid->setComputedFooter(Asociados->Model->columnOf(QStringLiteral("Pendiente")),
                            QStringLiteral("%m"), [this] { return PendingTotal(); });
    // The current subscription moves to the clicked row unless a row is being edited; in that case
    // it stays put, so the picker writes into the row under edit.
    auto pick = [this](int row, const QString &typed) {
        if (row >= 0 && row != tblAsociadoCuota->recNo() && !tblAsociadoCuota->isEditing())
            tblAsociadoCuota->setRecNo(row);
        AsociadosDBGridEditButtonClick(typed);
    };
    // The button opens the picker with no search text; typing on the cell opens it with what was
    // typed.
    grid->setEllipsisButton(
        asociado, [pick](int row) { pick(row, QString()); }, pick);
    chkManualClick();
}

void TEditCuota::Activate()
{
    TMyFrameEdit::Activate();
    // The member lookups see the members added elsewhere.
    dtm->RequeryIfMarked(*dtm->tblAsociado);
}

void TEditCuota::loadPending()
{
    m_pending.clear();
    Dataset *ds = DataSource->dataset();
    // A fee that is still being inserted has no stored IdCuota yet, so nothing is queried and
    // m_pending stays empty, leaving every Pendiente blank.
    if (!ds || !ds->isActive() || ds->state() == DatasetState::Insert)
        return;
    try {
        m_pending = kv::PendingByMember(dtm->Connection(), kv::DueOrigin::Fee,
                                        ds->value(QStringLiteral("IdCuota")).toLongLong());
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
}

QVariant TEditCuota::tblAsociadoCuotaCalcFields(const kv::data::RecordView &row) const
{
    // The map is keyed by member id: a member with 12.50 pending on this fee shows 12.50, and a
    // member missing from the map shows an empty cell.
    const auto it = m_pending.constFind(row.integer(QStringLiteral("IdAsociado")));
    return it == m_pending.constEnd() ? QVariant() : QVariant::fromValue(*it);
}

kv::Money TEditCuota::PendingTotal() const
{
    kv::Money sum;
    // The sum runs over the records the detail holds for the current fee.
    for (int i = 0; i < tblAsociadoCuota->recordCount(); ++i)
        sum += tblAsociadoCuota->record(i).money(QStringLiteral("Pendiente"));
    return sum;
}

void TEditCuota::chkManualClick()
{
    // A manual fee has no periodicity or start date to edit.
    const bool periodic = !chkManual->isChecked();
    cmbPer->setEnabled(periodic);
    cmbInicio->setEnabled(periodic);
}

bool TEditCuota::tblAsociadoCuotaBeforeInsert()
{
    return TryPostForDetail();
}

void TEditCuota::tblAsociadoCuotaNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("Inicio"), QDate::currentDate());
}

void TEditCuota::tblAsociadoCuotaMustRefresh()
{
    dtm->MarkForRequery(QStringLiteral("AsociadoCuota"));
}

void TEditCuota::AsociadosDBGridEditButtonClick(const QString &typed)
{
    // The picker writes the chosen member into IdAsociado of the current subscription; the typed
    // text becomes its first search.
    TdlgSelectAsociado dlg(this);
    dlg.TargetField = &tblAsociadoCuota->fieldByName(QStringLiteral("IdAsociado"));
    dlg.SearchText = typed;
    dlg.exec();
}

void TEditCuota::AsociadosbtnAuxClick()
{
    const QDate feeStart = cmbInicio->nullableDate();
    // The date that is offered is the fee's start date, or today when the fee has none; AskDate
    // lets the user change it, and declining it adds nothing.
    QDate date = feeStart.isValid() ? feeStart : QDate::currentDate();
    if (!AppObject->AskDate(
            QStringLiteral("Añadir asociados"),
            QStringLiteral("¿Desea añadir todos los asociados no incluidos en esta cuota?"), date,
            QStringLiteral("Indique la fecha de inicio (esta operación no podrá deshacerse)")))
        return;
    // A date before the fee's start is refused: with a fee starting 01/03, a typed 15/02 shows the
    // error and adds nothing.
    if (feeStart.isValid() && feeStart > date) {
        AppObject->ShowError(
            QStringLiteral("La fecha que indicó es menor que la fecha de inicio de la cuota"));
        return;
    }
    AddAllMembers(date);
}

void TEditCuota::AddAllMembers(const QDate &inicio)
{
    // The fee is posted first, so the new subscriptions get its IdCuota.
    if (!tblAsociadoCuotaBeforeInsert())
        return;
    Dataset *ds = DataSource->dataset();
    kv::data::Connection &conn = dtm->Connection();
    // The progress range is the member count, and the callback below advances it with the count
    // done so far.
    AppObject->BeginProgress(QStringLiteral("Añadiendo asociados..."), kv::MemberCount(conn));
    // No repaint per added row: the grid shows the subscriptions once they are all in.
    Asociados->setEnabled(false);
    try {
        // A subscription under edit is posted first; if its beforePost refuses it (no member), the
        // SilentAbort it throws is caught below and no members are added.
        if (tblAsociadoCuota->isEditing())
            tblAsociadoCuota->post();
        kv::AddAllMembersToFee(conn, ds->value(QStringLiteral("IdCuota")).toLongLong(), inicio,
                               [](int done, int) { AppObject->StepProgress(done); });
        dtm->MarkForRequery(QStringLiteral("AsociadoCuota"));
        // The detail is requeried so the grid shows the rows added directly through the
        // connection.
        tblAsociadoCuota->requery();
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        // The error's detail is shown when it has one, otherwise its message.
        AppObject->ShowError(QStringLiteral("No se han podido añadir los asociados: ") +
                             (e.detail().isEmpty() ? e.message() : e.detail()));
    }
    // The grid is enabled again and the progress is closed both after success and after either of
    // the caught errors.
    Asociados->setEnabled(true);
    AppObject->EndProgress();
}
