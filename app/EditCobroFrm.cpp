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
const QString kAmountAboveLinks = QStringLiteral(
    "El importe a cobrar es mayor que la suma de vtos. asociados (Como tiene vencimientos "
    "pendientes el importe solo puede ser igual o menor)");
const QString kAmountNotPositive = QStringLiteral("El importe del cobro debe ser mayor que cero");
const QString kNoMember = QStringLiteral("Debe indicar el asociado del cobro");
const QString kNoDate = QStringLiteral("Debe indicar la fecha del cobro");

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
    QObject::connect(grid, &kv::DataGrid::currentRowChanged, context, [ds](int row) {
        if (ds->isActive() && row >= 0 && row != ds->recNo())
            ds->setRecNo(row);
    });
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
    FEntry = new kv::PaymentEntry(*dtm, this);
    PickMember = [this](kv::data::Field *target) {
        auto *dlg = new TdlgSelectAsociado(this);
        dlg->TargetField = target;
        dlg->exec();
    };

    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    dtpFecha = new kv::NullableDateEdit(pnlClient);
    dtpFecha->setNullable(false); // an entry always has its date
    DataSource->bindDateEdit(dtpFecha, QStringLiteral("Fecha"));
    cmbAsociado = new QComboBox(pnlClient);
    cmbAsociado->setMinimumContentsLength(30);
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
    cmbFormaPago = new QComboBox(pnlClient);
    if (Dataset *formas = dtm->tblFormaPago; formas && formas->isActive())
        for (int i = 0; i < formas->recordCount(); ++i)
            cmbFormaPago->addItem(formas->record(i).text(QStringLiteral("Nombre")),
                                  formas->record(i).integer(QStringLiteral("IdFormaPago")));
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
    const QSignalBlocker block(cmbAsociado);
    cmbAsociado->clear();
    Dataset *members = dtm->tblAsociado;
    if (!members || !members->isActive())
        return;
    for (int i = 0; i < members->recordCount(); ++i) {
        const kv::data::RecordView r = members->record(i);
        cmbAsociado->addItem(r.text(QStringLiteral("ApeNom")),
                             r.integer(QStringLiteral("IdAsociado")));
    }
}

void TEditCobro::Initialize()
{
    TMyFrameEdit::Initialize();
    Dataset *ds = DataSource->dataset();
    if (!ds)
        return;
    auto changed = [this] { DataSourceDataChange(); };
    connect(ds, &Dataset::fieldChanged, this, changed);
    connect(ds, &Dataset::scrolled, this, changed);
    connect(ds, &Dataset::reset, this, changed);
    connect(ds, &Dataset::stateChanged, this, changed);
    DataSourceDataChange();
}

void TEditCobro::Activate()
{
    Dataset *members = dtm->tblAsociado;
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
    const kv::data::Field *member = ds->findField(QStringLiteral("Asociado"));
    s = ds->fieldByName(QStringLiteral("Importe")).displayText() + QStringLiteral(" de ") +
        (member ? member->displayText() : cmbAsociado->currentText());
}

bool TEditCobro::IsEditing() const
{
    const Dataset *ds = DataSource->dataset();
    return ds && ds->isEditing();
}

int TEditCobro::PaymentId() const
{
    // The payment this screen saved, wherever a refresh or a search of the list left the cursor.
    if (FSavedPayment != 0)
        return FSavedPayment;
    const Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive() || ds->state() == DatasetState::Insert || ds->recNo() < 0)
        return 0;
    return int(ds->fieldByName(QStringLiteral("IdCobro")).asInteger());
}

void TEditCobro::PostPayment(Dataset *ds)
{
    const bool inserting = ds->state() == DatasetState::Insert;
    ds->post();
    if (inserting && Mode() == 0)
        FSavedPayment = int(ds->fieldByName(QStringLiteral("IdCobro")).asInteger());
}

void TEditCobro::DataSourceDataChange()
{
    Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive())
        return;
    try {
        const int member = ds->state() == DatasetState::Insert || ds->recNo() >= 0
                               ? int(ds->fieldByName(QStringLiteral("IdAsociado")).asInteger())
                               : 0;
        FEntry->FollowMember(member);
        FEntry->FollowPayment(PaymentId());
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    UpdateEnabling();
}

void TEditCobro::UpdateEnabling()
{
    const bool editing = IsEditing();
    const bool links = FEntry->Links->isActive() && FEntry->Links->recordCount() > 0;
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

TEditCobro::Typed TEditCobro::TypedValues() const
{
    Typed typed;
    const Dataset *ds = DataSource->dataset();
    if (ds && ds->isEditing())
        for (int i = 0; i < ds->fieldCount(); ++i)
            if (const kv::data::Field *f = ds->fieldAt(i);
                f->kind() == kv::data::FieldKind::Data && !f->isReadOnly())
                typed.emplace_back(f->name(), f->value());
    return typed;
}

void TEditCobro::BackToEdit(const Typed &typed)
{
    Dataset *ds = DataSource->dataset();
    const int id = PaymentId();
    if (!ds || !ds->isActive() || id == 0 || ds->state() == DatasetState::Insert)
        return;
    const QString key = QStringLiteral("IdCobro");
    try {
        // A rollback reads the list again; its search may hide the payment, and the edit of a
        // hidden row is dropped.
        bool onIt = ds->recNo() >= 0 && ds->fieldByName(key).asInteger() == id;
        if (!onIt && ds->isEditing())
            return; // another row is being edited: not ours to touch
        if (!onIt)
            onIt = ds->locate(key, id);
        if (!onIt && ds->isFiltered()) {
            ds->setFilter(nullptr);
            onIt = ds->locate(key, id);
        }
        if (!onIt || ds->isEditing())
            return;
        ds->edit();
        for (const auto &[name, value] : typed)
            ds->setValue(name, value);
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    } catch (const kv::data::SilentAbort &) {
    }
}

void TEditCobro::RestoreAmounts(const QString &message, const kv::data::DataError &e,
                                const Typed &typed)
{
    AppObject->ShowError(message + QStringLiteral(": ") + e.message());
    BackToEdit(typed);
    try {
        FLinkedTotal = FEntry->StoredLinkedTotal(PaymentId());
        FEntry->Reread();
    } catch (const kv::data::DataError &) {
        // The rollback has already read the grids again.
    }
    UpdateEnabling();
}

bool TEditCobro::AddDueItem(int IdVencimiento)
{
    Dataset *ds = nullptr;
    try {
        ds = GetDataSet();
        // The link needs the payment's key: a new payment is saved and stays in edit.
        if (ds->state() == DatasetState::Insert) {
            if (!DataSource->flush())
                return false;
            PostPayment(ds);
            ds->edit();
        }
        FEntry->FollowMember(int(ds->fieldByName(QStringLiteral("IdAsociado")).asInteger()));
        FEntry->FollowPayment(PaymentId());
    } catch (const kv::data::SilentAbort &) {
        return false;
    } catch (const kv::data::DataError &e) {
        TMyFrameTable::TablePostError(e);
        return false;
    }
    Dataset *pending = FEntry->Pending;
    if (IdVencimiento != 0) {
        // Only a due item of this member with something pending can be linked.
        if (!pending->locate(QStringLiteral("IdVencimiento"), IdVencimiento))
            return false;
    } else if (pending->recNo() < 0) {
        return false;
    }
    const int venc = int(pending->fieldByName(QStringLiteral("IdVencimiento")).asInteger());
    const Typed typed = TypedValues();
    Money linked;
    try {
        linked = FEntry->LinkDueItem(PaymentId(), venc);
        FEntry->Reread();
    } catch (const kv::data::DataError &e) {
        RestoreAmounts(QStringLiteral("No se ha podido añadir el vencimiento al cobro"), e, typed);
        return false;
    }
    FLinkedTotal += linked;
    UpdateEnabling();
    return !linked.isZero();
}

bool TEditCobro::RemoveDueItem()
{
    Dataset *links = FEntry->Links;
    if (!links->isActive() || links->recNo() < 0)
        return false;
    const qint64 id = links->fieldByName(QStringLiteral("IdCobroVenc")).asInteger();
    bool found = false;
    Money amount;
    const Typed typed = TypedValues();
    try {
        amount = FEntry->UnlinkDueItem(id, &found);
        if (found) {
            FLinkedTotal -= amount;
            Dataset *ds = GetDataSet();
            if (ds->isEditing()) {
                kv::data::Field &importe = ds->fieldByName(QStringLiteral("Importe"));
                importe.setMoney(importe.asMoney() - amount);
            }
        }
        FEntry->Reread();
    } catch (const kv::data::DataError &e) {
        RestoreAmounts(QStringLiteral("No se ha podido quitar el vencimiento del cobro"), e, typed);
        return false;
    }
    UpdateEnabling();
    return true;
}

void TEditCobro::ApplyAmount()
{
    FEntry->ApplyAmount(PaymentId());
}

bool TEditCobro::RestoreLinks()
{
    const Typed typed = TypedValues();
    try {
        FEntry->RestoreLinks(PaymentId());
        FLinkedTotal = Money();
        FEntry->Reread();
    } catch (const kv::data::DataError &e) {
        RestoreAmounts(QStringLiteral("No se han podido devolver los vencimientos del cobro"), e,
                       typed);
        return false;
    }
    UpdateEnabling();
    return true;
}

void TEditCobro::btnAddClick()
{
    if (!btnAdd->isEnabled() || !DataSource->flush())
        return;
    Dataset *ds = DataSource->dataset();
    const Money before = ds->fieldByName(QStringLiteral("Importe")).asMoney();
    const Money totalBefore = FLinkedTotal;
    // The amount grows by what is linked, and only once the link is in the file.
    if (!AddDueItem(0))
        return;
    const Money linked = FLinkedTotal - totalBefore;
    try {
        if (!ds->isEditing())
            ds->edit();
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
    DataSourceDataChange();
}

void TEditCobro::actOkExecute()
{
    Dataset *ds = nullptr;
    try {
        ds = GetDataSet();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    if (!DataSource->flush())
        return;
    auto focusAmount = [this] {
        edtImporte->setFocus();
        edtImporte->selectAll();
    };
    // A payment of nothing (or less) would give the linked due items more than they owe; one
    // without member or date could not be told apart in the balance, the cash book or the
    // accounting files.
    if (ds->fieldByName(QStringLiteral("Importe")).asMoney() <= Money()) {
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
        if (ds->isEditing())
            PostPayment(ds);
    } catch (const kv::data::SilentAbort &) {
        return;
    } catch (const kv::data::DataError &e) {
        TMyFrameTable::TablePostError(e);
        return;
    }
    const Money importe = ds->fieldByName(QStringLiteral("Importe")).asMoney();
    try {
        FEntry->Reread();
    } catch (const kv::data::DataError &) {
    }
    if (importe > FLinkedTotal && FEntry->Pending->recordCount() > 0) {
        AppObject->ShowError(kAmountAboveLinks);
        BackToEdit({});
        focusAmount();
        return;
    }
    for (const char *table : {"Cobros", "Vencimientos", "CobroVencs"})
        dtm->MarkForRequery(QString::fromLatin1(table));
    const Typed saved = {{QStringLiteral("Importe"), QVariant::fromValue(importe)}};
    try {
        FEntry->AcceptPayment(PaymentId());
    } catch (const kv::data::DataError &e) {
        // Nothing of it reached the file: the payment stays as it was, in edit.
        AppObject->ShowErrorBox(QStringLiteral("No se ha podido aceptar el cobro"),
                                e.detail().isEmpty() ? e.message() : e.detail());
        BackToEdit(saved);
        UpdateEnabling();
        return;
    }
    FFinished = true;
    Accept();
}

bool TEditCobro::DiscardNewPayment()
{
    Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive())
        return true;
    if (ds->state() == DatasetState::Insert) {
        // Never saved: nothing of it is in the file.
        ds->cancel();
        return true;
    }
    const int id = PaymentId();
    if (id == 0)
        return true;
    // What the user typed since the last save comes back should the cancelling fail.
    const Typed typed = TypedValues();
    try {
        if (ds->isEditing())
            ds->cancel();
        kv::data::Transaction tr(ds->connection());
        FEntry->RestoreLinks(id);
        const bool current =
            !ds->isEditing() &&
            ((ds->recNo() >= 0 && ds->fieldByName(QStringLiteral("IdCobro")).asInteger() == id) ||
             ds->locate(QStringLiteral("IdCobro"), id));
        if (current)
            ds->remove();
        else
            ds->connection().exec(QStringLiteral("DELETE FROM Cobros WHERE IdCobro = ?"), {id});
        tr.commit();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowErrorBox(QStringLiteral("No se ha podido cancelar el cobro"),
                                e.detail().isEmpty() ? e.message() : e.detail());
        BackToEdit(typed);
        UpdateEnabling();
        return false;
    }
    FLinkedTotal = Money();
    FSavedPayment = 0;
    dtm->MarkForRequery(QStringLiteral("Cobros"));
    return true;
}

void TEditCobro::actCancelExecute()
{
    if (Mode() != 0) {
        CancelRecord();
        return;
    }
    if (!DiscardNewPayment())
        return;
    FFinished = true;
    DataSource->refresh();
    Close();
}

bool TEditCobro::CanClose()
{
    if (!FFinished && Mode() == 0 && IsInitialized()) {
        // Left without "Aceptar" or "Cancelar": the new payment is cancelled.
        if (!DiscardNewPayment())
            return false;
        FFinished = true;
    }
    return TMyFrameEdit::CanClose();
}
