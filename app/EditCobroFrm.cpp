/*
 * Edits a member's payment: the date, member, amount and payment method sit in a form above two
 * grids of due items. One grid lists the member's pending items and the other lists those linked
 * to this payment; both are fed by a kv::PaymentEntry that holds the links as a draft. Each change
 * to the payment row makes DataSourceDataChange aim the entry at the current member and payment,
 * and UpdateEnabling then sets the buttons and the grid footers. The add and remove buttons link
 * or unlink a due item, moving FLinkedTotal and the amount by the linked sum. OK runs
 * actOkExecute, which checks the row and then posts it and accepts the links in one transaction;
 * Cancel runs actCancelExecute, which throws away a new payment's draft.
 */
#include "app/EditCobroFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "app/DtmFrm.h"
#include "app/MoneyLists.h"
#include "app/PaymentEntry.h"
#include "app/SelectAsociadoDlg.h"
#include "app/TableAsociadoFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/ListItems.h"
#include "platform/widgets/LookupCombo.h"
#include "platform/widgets/StandardIcons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using kv::Money;
using kv::data::Dataset;
using kv::data::DatasetState;

namespace
{
// actOkExecute shows this when the amount is above the linked total while the member still has
// pending due items.
const QString kAmountAboveLinks = QStringLiteral(
    "El importe a cobrar es mayor que la suma de vtos. asociados (Como tiene vencimientos "
    "pendientes el importe solo puede ser igual o menor)");
const QString kAmountNotPositive = QStringLiteral("El importe del cobro debe ser mayor que cero");
const QString kNoMember = QStringLiteral("Debe indicar el asociado del cobro");
const QString kNoDate = QStringLiteral("Debe indicar la fecha del cobro");

// Each due-item grid is read-only and selects one whole row, so its current row is the due item
// that the buttons and the double-click act on.
kv::DataGrid *readOnlyGrid(QWidget *parent, kv::data::DatasetModel *model)
{
    auto *g = new kv::DataGrid(parent);
    g->setReadOnly(true);
    g->setModel(model);
    g->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setStretch(true);
    return g;
}

// The grid and its dataset stand on the same row.
void followCursor(QObject *context, kv::DataGrid *grid, Dataset *ds)
{
    // From grid to dataset: a row picked in the grid moves the dataset's cursor. Nothing is done
    // when the cursor is already there, so this connection and the one below do not keep setting
    // each other.
    QObject::connect(grid, &kv::DataGrid::currentRowChanged, context, [ds](int row) {
        if (ds->isActive() && row >= 0 && row != ds->recNo())
            ds->setRecNo(row);
    });
    // From dataset to grid: after a scroll or a reset, the grid moves to the dataset's cursor. A
    // dataset with no current row (recNo below 0) leaves the grid where it is.
    auto toGrid = [grid, ds] {
        if (ds->recNo() >= 0 && grid->currentRow() != ds->recNo())
            grid->setCurrentRow(ds->recNo());
    };
    QObject::connect(ds, &Dataset::scrolled, context, toGrid);
    QObject::connect(ds, &Dataset::reset, context, toGrid);
}

} // namespace

TEditCobro::TEditCobro(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
{
    SetDesignName(QStringLiteral("EditCobro"));
    setMinimumSize(450, 300);
    setProperty("HelpContext", 130);
    // FEntry is built on the data module and parented to this screen. Its Pending and Links
    // datasets feed both grid models below, so it has to exist before them.
    FEntry = new kv::PaymentEntry(*dtm, this);
    // btnSelectAsociadoClick calls this with the IdAsociado field, and the selector dialog writes
    // the chosen member into that field.
    PickMember = [this](kv::data::Field *target) {
        TdlgSelectAsociado dlg(this);
        dlg.TargetField = target;
        dlg.exec();
    };

    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    dtpFecha = new kv::NullableDateEdit(pnlClient);
    dtpFecha->setNullable(false); // an entry always has its date
    DataSource->bindDateEdit(dtpFecha, QStringLiteral("Fecha"));
    cmbAsociado = NewMemberLookup(pnlClient);
    cmbAsociado->setMinimumContentsLength(30);
    // Activate refills this list only when the member table has been marked for requery.
    FillMembers();
    DataSource->bindComboBox(cmbAsociado, QStringLiteral("IdAsociado"));
    btnSelectAsociado = new QToolButton(pnlClient);
    btnSelectAsociado->setIcon(kv::standardIcon(kv::ImgView));
    btnSelectAsociado->setAutoRaise(true);
    btnSelectAsociado->setToolTip(QStringLiteral("Buscar asociado"));
    auto *member = new QHBoxLayout;
    member->addWidget(cmbAsociado, 1);
    member->addWidget(btnSelectAsociado);
    edtImporte = new QLineEdit(pnlClient);
    DataSource->bindLineEdit(edtImporte, QStringLiteral("Importe"));
    cmbFormaPago = new kv::LookupCombo(pnlClient);
    cmbFormaPago->setMessages(
        QStringLiteral("«%1» no corresponde a ninguna forma de pago"),
        QStringLiteral("«%1» corresponde a varias formas de pago: elija una de la lista"));
    cmbFormaPago->setRequired(true, QStringLiteral("Debe indicar una forma de pago"));
    kv::fillFromList(cmbFormaPago, dtm->tblFormaPago, QStringLiteral("IdFormaPago"),
                     QStringLiteral("Nombre"), [this] {
                         return kv::currentFieldValue(DataSource->dataset(),
                                                      QStringLiteral("IdFormaPago"));
                     });
    DataSource->bindComboBox(cmbFormaPago, QStringLiteral("IdFormaPago"));
    form->addRow(QStringLiteral("Fecha"), dtpFecha);
    form->addRow(QStringLiteral("Asociado"), member);
    form->addRow(QStringLiteral("Importe"), edtImporte);
    form->addRow(QStringLiteral("Forma de pago"), cmbFormaPago);
    lay->addLayout(form);

    grpVencimientos = new QGroupBox(QStringLiteral("Vencimientos"), pnlClient);
    auto *grp = new QHBoxLayout(grpVencimientos);
    FVencModel = new kv::data::DatasetModel(FEntry->Pending, this);
    FCobroVencModel = new kv::data::DatasetModel(FEntry->Links, this);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Pendientes"), grpVencimientos));
    dbgVenc = readOnlyGrid(grpVencimientos, FVencModel);
    left->addWidget(dbgVenc, 1);
    auto *middle = new QVBoxLayout;
    btnAdd = new QPushButton(QStringLiteral(">"), grpVencimientos);
    btnAdd->setToolTip(QStringLiteral("Añadir al cobro"));
    btnRemove = new QPushButton(QStringLiteral("<"), grpVencimientos);
    btnRemove->setToolTip(QStringLiteral("Eliminar del cobro"));
    for (QPushButton *b : {btnAdd, btnRemove}) {
        b->setFixedWidth(25);
        // Both buttons start disabled. UpdateEnabling opens them once the payment is being edited
        // and the matching grid has rows.
        b->setEnabled(false);
    }
    middle->addStretch(1);
    middle->addWidget(btnAdd);
    middle->addWidget(btnRemove);
    middle->addStretch(1);
    auto *right = new QVBoxLayout;
    lblCobroVenc = new QLabel(QStringLiteral("Asociados a este cobro"), grpVencimientos);
    right->addWidget(lblCobroVenc);
    dbgCobroVenc = readOnlyGrid(grpVencimientos, FCobroVencModel);
    // A link whose due item still has something pending shows it in red.
    dbgCobroVenc->view()->setItemDelegate(new TMoneyColourDelegate(
        QStringLiteral("Pendiente"), [](Money m) { return !m.isZero(); }, dbgCobroVenc));
    right->addWidget(dbgCobroVenc, 1);
    grp->addLayout(left, 1);
    grp->addLayout(middle);
    grp->addLayout(right, 1);
    lay->addWidget(grpVencimientos, 1);

    followCursor(this, dbgVenc, FEntry->Pending);
    followCursor(this, dbgCobroVenc, FEntry->Links);
    // Any reset, removal or insertion in either dataset re-runs UpdateEnabling, so the buttons and
    // footers follow each link and unlink.
    for (Dataset *ds : {FEntry->Pending, FEntry->Links}) {
        connect(ds, &Dataset::reset, this, &TEditCobro::UpdateEnabling);
        connect(ds, &Dataset::rowRemoved, this, &TEditCobro::UpdateEnabling);
        connect(ds, &Dataset::rowInserted, this, &TEditCobro::UpdateEnabling);
    }
    connect(btnAdd, &QPushButton::clicked, this, &TEditCobro::btnAddClick);
    connect(btnRemove, &QPushButton::clicked, this, &TEditCobro::btnRemoveClick);
    connect(btnSelectAsociado, &QToolButton::clicked, this, &TEditCobro::btnSelectAsociadoClick);
    connect(dbgVenc, &kv::DataGrid::rowDoubleClicked, this, &TEditCobro::dbgVencDblClick);
    // OK and Cancel are the payment's own.
    disconnect(actOk, &QAction::triggered, this, &TMyFrameEdit::Accept);
    disconnect(actCancel, &QAction::triggered, this, &TMyFrameEdit::CancelRecord);
    connect(actOk, &QAction::triggered, this, &TEditCobro::actOkExecute);
    connect(actCancel, &QAction::triggered, this, &TEditCobro::actCancelExecute);
}

TEditCobro::~TEditCobro() = default;

void TEditCobro::FillMembers()
{
    FillMemberLookup(cmbAsociado, dtm->tblAsociado);
}

void TEditCobro::Initialize()
{
    TMyFrameEdit::Initialize();
    Dataset *ds = DataSource->dataset();
    if (!ds)
        return;
    // Each field change, scroll, reset or state change of the payment row re-runs
    // DataSourceDataChange. That call re-aims the draft at the member and payment now shown.
    auto changed = [this] { DataSourceDataChange(); };
    connect(ds, &Dataset::fieldChanged, this, changed);
    connect(ds, &Dataset::scrolled, this, changed);
    connect(ds, &Dataset::reset, this, changed);
    connect(ds, &Dataset::stateChanged, this, changed);
    // This first call fills the grids for the row that the screen opens on.
    DataSourceDataChange();
}

void TEditCobro::Activate()
{
    Dataset *members = dtm->tblAsociado;
    // The member table is requeried, the combo refilled and the bound controls refreshed only when
    // the table has been marked for requery.
    if (members && dtm->IsMarked(*members)) {
        dtm->RequeryIfMarked(*members);
        FillMembers();
        DataSource->refresh();
    }
    Dataset *ds = DataSource->dataset();
    if (ds && ds->isActive() && !ds->isEditing()) {
        // A payment that exists is only looked at: undoing it is deleting it from the list.
        for (QWidget *w :
             std::initializer_list<QWidget *>{dtpFecha, cmbAsociado, btnSelectAsociado, edtImporte,
                                              cmbFormaPago, btnAdd, btnRemove})
            w->setEnabled(false);
    }
    TMyFrameEdit::Activate();
}

void TEditCobro::GetDescription(QString &s)
{
    Dataset *ds = GetDataSet();
    // findField gives null when the dataset has no Asociado field; the combo's text then names the
    // member. The result reads as the amount, " de ", then the member.
    const kv::data::Field *member = ds->findField(QStringLiteral("Asociado"));
    s = ds->fieldByName(QStringLiteral("Importe")).displayText() + QStringLiteral(" de ") +
        (member ? member->displayText() : cmbAsociado->currentText());
}

bool TEditCobro::IsEditing() const
{
    const Dataset *ds = DataSource->dataset();
    return ds && ds->isEditing();
}

bool TEditCobro::HasChanges() const
{
    // Draft links count as a change even when no field of the row was touched.
    return HasLinkedItems() || TMyFrameEdit::HasChanges();
}

bool TEditCobro::HasLinkedItems() const
{
    return FEntry->HasDraftLinks();
}

int TEditCobro::PaymentId() const
{
    // A new payment is not in the file until "Aceptar": its links are the screen's draft.
    const Dataset *ds = DataSource->dataset();
    // A result of 0 tells FollowPayment that there is no stored payment to follow. This happens
    // for a new-payment screen (Mode 0), for a missing or inactive dataset, while inserting, and
    // when there is no current row.
    if (Mode() == 0 || !ds || !ds->isActive() || ds->state() == DatasetState::Insert ||
        ds->recNo() < 0)
        return 0;
    return int(ds->fieldByName(QStringLiteral("IdCobro")).asInteger());
}

void TEditCobro::DataSourceDataChange()
{
    Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive())
        return;
    try {
        // The member id is read only while inserting or when standing on a row; otherwise 0 is
        // used.
        const int member = ds->state() == DatasetState::Insert || ds->recNo() >= 0
                               ? int(ds->fieldByName(QStringLiteral("IdAsociado")).asInteger())
                               : 0;
        FEntry->FollowMember(member);
        FEntry->FollowPayment(PaymentId());
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    // UpdateEnabling runs even after an error, so the buttons match whatever the datasets now
    // hold.
    UpdateEnabling();
}

void TEditCobro::UpdateEnabling()
{
    const bool editing = IsEditing();
    const bool links = FEntry->Links->isActive() && FEntry->Links->recordCount() > 0;
    // Adding needs edit mode and at least one pending due item. Removing needs edit mode and at
    // least one link.
    btnAdd->setEnabled(editing && FEntry->Pending->isActive() &&
                       FEntry->Pending->recordCount() > 0);
    // The member cannot change once a due item is linked.
    cmbAsociado->setEnabled(editing && !links);
    btnSelectAsociado->setEnabled(editing && !links);
    btnRemove->setEnabled(editing && links);
    UpdateFooters();
}

void TEditCobro::UpdateFooters()
{
    const QString pendiente = QStringLiteral("Pendiente");
    const QString importe = QStringLiteral("Importe");
    // A footer is written only for an active dataset. Pending gets the sum of its Pendiente
    // column, and Links gets the sums of both Pendiente and Importe.
    if (FEntry->Pending->isActive())
        dbgVenc->setFooterText(FVencModel->columnOf(pendiente),
                               kv::SumOf(*FEntry->Pending, pendiente).toSpanish());
    if (FEntry->Links->isActive()) {
        dbgCobroVenc->setFooterText(FCobroVencModel->columnOf(pendiente),
                                    kv::SumOf(*FEntry->Links, pendiente).toSpanish());
        dbgCobroVenc->setFooterText(FCobroVencModel->columnOf(importe),
                                    kv::SumOf(*FEntry->Links, importe).toSpanish());
    }
}

// Takes a snapshot of the row's editable data fields (Data kind, not read-only, not key) by name.
// The snapshot is taken only while editing and is empty otherwise; ReopenPayment uses it after a
// failed accept.
TEditCobro::Typed TEditCobro::TypedValues() const
{
    Typed typed;
    const Dataset *ds = DataSource->dataset();
    if (ds && ds->isEditing())
        for (int i = 0; i < ds->fieldCount(); ++i)
            if (const kv::data::Field *f = ds->fieldAt(i);
                f->kind() == kv::data::FieldKind::Data && !f->isReadOnly() && !f->isKey())
                typed.emplace_back(f->name(), f->value());
    return typed;
}

void TEditCobro::ReopenPayment(const Typed &typed)
{
    Dataset *ds = DataSource->dataset();
    // Gives the typed values back after a failed accept by appending a row and writing each saved
    // field into it. Nothing happens without an active dataset or while the row is still being
    // inserted.
    if (!ds || !ds->isActive() || ds->state() == DatasetState::Insert)
        return;
    try {
        if (ds->isEditing())
            return; // another row is being edited: not ours to touch
        ds->append();
        for (const auto &[name, value] : typed)
            ds->setValue(name, value);
    } catch (const kv::data::DataError &e) {
        // A DataError is shown to the user, while a SilentAbort is dropped without a message.
        AppObject->ShowError(e.message());
    } catch (const kv::data::SilentAbort &) {
    }
}

bool TEditCobro::AddDueItem(int IdVencimiento)
{
    Dataset *ds = DataSource->dataset();
    // Linking is refused outside edit mode. The entry is then re-aimed at the member in IdAsociado
    // with no stored payment, so Pending lists that member's items.
    if (!ds || !IsEditing())
        return false;
    try {
        FEntry->FollowMember(int(ds->fieldByName(QStringLiteral("IdAsociado")).asInteger()));
        FEntry->FollowPayment(0);
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return false;
    }
    Dataset *pending = FEntry->Pending;
    // With IdVencimiento 0 the current Pending row is linked, as the add button does. Any other id
    // must be found among Pending first.
    if (IdVencimiento != 0) {
        // Only a due item of this member with something pending can be linked.
        if (!pending->locate(QStringLiteral("IdVencimiento"), IdVencimiento))
            return false;
    } else if (pending->recNo() < 0) {
        return false;
    }
    const int venc = int(pending->fieldByName(QStringLiteral("IdVencimiento")).asInteger());
    Money linked;
    try {
        linked = FEntry->LinkDueItem(venc);
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(QStringLiteral("No se ha podido añadir el vencimiento al cobro: ") +
                             e.message());
        UpdateEnabling();
        return false;
    }
    // LinkDueItem returns the amount it linked. For example, linking an item with 40 pending moves
    // FLinkedTotal from 0 to 40 and returns true; a link of zero returns false.
    FLinkedTotal += linked;
    UpdateEnabling();
    return !linked.isZero();
}

bool TEditCobro::RemoveDueItem()
{
    Dataset *links = FEntry->Links;
    if (!IsEditing() || !links->isActive() || links->recNo() < 0)
        return false;
    // The current Links row names the due item to unlink.
    const qint64 venc = links->fieldByName(QStringLiteral("IdVencimiento")).asInteger();
    try {
        bool found = false;
        const Money amount = FEntry->UnlinkDueItem(venc, &found);
        // Only a link that UnlinkDueItem found lowers both FLinkedTotal and Importe, by the same
        // amount. For example, Importe 100 and an unlinked 40 leave Importe at 60.
        if (found) {
            FLinkedTotal -= amount;
            kv::data::Field &importe = GetDataSet()->fieldByName(QStringLiteral("Importe"));
            importe.setMoney(importe.asMoney() - amount);
        }
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(QStringLiteral("No se ha podido quitar el vencimiento del cobro: ") +
                             e.message());
        UpdateEnabling();
        return false;
    }
    UpdateEnabling();
    return true;
}

// Clears the draft and resets FLinkedTotal. It returns true even when ClearDraft fails; that error
// is only shown.
bool TEditCobro::RestoreLinks()
{
    try {
        FEntry->ClearDraft();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    FLinkedTotal = Money();
    UpdateEnabling();
    return true;
}

void TEditCobro::btnAddClick()
{
    // Nothing happens when the button is disabled or when DataSource->flush fails.
    if (!btnAdd->isEnabled() || !DataSource->flush())
        return;
    Dataset *ds = DataSource->dataset();
    const Money before = ds->fieldByName(QStringLiteral("Importe")).asMoney();
    const Money totalBefore = FLinkedTotal;
    // The amount grows by what is linked.
    if (!AddDueItem(0))
        return;
    // For example, Importe 50 and FLinkedTotal 50 before, then a link of 30: FLinkedTotal becomes
    // 80, linked is 30, and Importe is set to 80.
    const Money linked = FLinkedTotal - totalBefore;
    try {
        ds->fieldByName(QStringLiteral("Importe")).setMoney(before + linked);
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
}

void TEditCobro::btnRemoveClick()
{
    if (!btnRemove->isEnabled() || !DataSource->flush())
        return;
    RemoveDueItem();
}

void TEditCobro::dbgVencDblClick()
{
    if (btnAdd->isEnabled())
        btnAddClick();
}

void TEditCobro::btnSelectAsociadoClick()
{
    Dataset *ds = DataSource->dataset();
    if (!ds || !IsEditing() || !btnSelectAsociado->isEnabled())
        return;
    PickMember(&ds->fieldByName(QStringLiteral("IdAsociado")));
    // Re-aims the draft right away, so Pending lists the newly picked member's items.
    DataSourceDataChange();
}

void TEditCobro::actOkExecute()
{
    Dataset *ds = nullptr;
    try {
        // GetDataSet can throw DataError; the error is shown and OK does nothing more.
        ds = GetDataSet();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    // A date or a lookup whose typed text names nothing keeps the payment open on it.
    if (!IsEditing() || !kv::takeTypedValues(this) || !DataSource->flush())
        return;
    auto focusAmount = [this] {
        edtImporte->setFocus();
        edtImporte->selectAll();
    };
    // A payment of nothing (or less) would give the linked due items more than they owe; one
    // without member or date could not be told apart in the balance, the cash book or the
    // accounting files.
    const Money importe = ds->fieldByName(QStringLiteral("Importe")).asMoney();
    // Money() is zero, so both zero and negative amounts are refused here.
    if (importe <= Money()) {
        AppObject->ShowError(kAmountNotPositive);
        focusAmount();
        return;
    }
    if (ds->fieldByName(QStringLiteral("IdAsociado")).asInteger() == 0) {
        AppObject->ShowError(kNoMember);
        cmbAsociado->setFocus();
        return;
    }
    if (ds->fieldByName(QStringLiteral("Fecha")).isNull()) {
        AppObject->ShowError(kNoDate);
        dtpFecha->setFocus();
        return;
    }
    try {
        // Pending is read again before the check below, so the count of the member's pending items
        // is current.
        FEntry->Reread();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    // For example, links totalling 80 with an amount of 100 are refused while the member has
    // pending items. With none pending, an amount above the links is accepted.
    if (importe > FLinkedTotal && FEntry->Pending->recordCount() > 0) {
        AppObject->ShowError(kAmountAboveLinks);
        focusAmount();
        return;
    }
    // The payment's row, its links, the spread of its amount, the history line, the cash-book
    // entry and the balance: all of it or, should any step fail, nothing.
    const Typed typed = TypedValues();
    // posted tells which step failed. A failure before the post goes to TablePostError; one after
    // it shows a box with the error's detail, or its message when the detail is empty.
    bool posted = false;
    try {
        // commit is reached only after both the post and AcceptPayment succeed.
        kv::data::Transaction tr(ds->connection());
        ds->post();
        posted = true;
        FEntry->AcceptPayment(int(ds->fieldByName(QStringLiteral("IdCobro")).asInteger()));
        tr.commit();
    } catch (const kv::data::SilentAbort &) {
        // On either failure the snapshot taken before the post is written back into a reopened
        // row, so the user's values are not lost.
        ReopenPayment(typed);
        UpdateEnabling();
        return;
    } catch (const kv::data::DataError &e) {
        ReopenPayment(typed);
        UpdateEnabling();
        if (!posted)
            TMyFrameTable::TablePostError(e);
        else
            AppObject->ShowErrorBox(QStringLiteral("No se ha podido aceptar el cobro"),
                                    e.detail().isEmpty() ? e.message() : e.detail());
        return;
    }
    // Marks these three tables so that other screens requery them.
    for (const char *table : {"Cobros", "Vencimientos", "CobroVencs"})
        dtm->MarkForRequery(QString::fromLatin1(table));
    // FFinished is set before Accept. If the screen closes, CanClose then does not discard the
    // payment just accepted.
    FFinished = true;
    Accept();
    // The member's balance, the due items and the cash book of the other open screens.
    AppObject->RefreshPending = true;
}

void TEditCobro::DiscardNewPayment()
{
    Dataset *ds = DataSource->dataset();
    // Only a row still being inserted is cancelled; the draft is cleared in every case.
    if (ds && ds->isActive() && ds->state() == DatasetState::Insert)
        ds->cancel();
    try {
        FEntry->ClearDraft();
    } catch (const kv::data::DataError &) {
        // Only the grids are read again; the draft is empty whatever they show.
    }
    // FLinkedTotal returns to zero along with the draft.
    FLinkedTotal = Money();
}

void TEditCobro::actCancelExecute()
{
    // An existing payment goes through the base CancelRecord. A new one discards its draft, is
    // marked finished, refreshes the bound controls and closes.
    if (Mode() != 0) {
        CancelRecord();
        return;
    }
    DiscardNewPayment();
    FFinished = true;
    DataSource->refresh();
    Close();
}

bool TEditCobro::CanClose()
{
    // This applies only to a new-payment screen that has been initialized and was not ended by OK
    // or Cancel.
    if (!FFinished && Mode() == 0 && IsInitialized()) {
        // Left without "Aceptar" or "Cancelar": the new payment is forgotten.
        DiscardNewPayment();
        FFinished = true;
    }
    return TMyFrameEdit::CanClose();
}
