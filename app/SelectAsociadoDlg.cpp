#include "app/SelectAsociadoDlg.h"

#include "Comunes/MyApp.h"
#include "app/TableAsociadoFrm.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataGrid.h"

#include <QGroupBox>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TdlgSelectAsociado::TdlgSelectAsociado(QWidget *owner) : TfrmDialog(owner)
{
    setWindowTitle(QStringLiteral("Seleccionar asociado"));
    GroupBox1->setTitle(QStringLiteral("Buscar"));
    resize(698, 510);
    // The embedded list is part of the dialog, not a screen: no manager, no rights, no record
    // screen; it opens its own copy of the members.
    TableAso = TMyFrame::Make<TTableAsociado>(nullptr);
    TableAso->ClearEditFrameClass();
    TableAso->pnlBottom->hide();
    auto *lay = new QVBoxLayout(GroupBox1);
    if (QToolBar *bar = TableAso->Toolbar()) {
        // In toolbar mode the search lives in the list's own bar.
        bar->setParent(GroupBox1);
        lay->addWidget(bar);
        bar->show();
    }
    TableAso->setParent(GroupBox1);
    lay->addWidget(TableAso);
    connect(TableAso->DBGrid, &kv::DataGrid::rowDoubleClicked, this,
            &TdlgSelectAsociado::TableAsoDBGridDblClick);
}

TdlgSelectAsociado::~TdlgSelectAsociado()
{
    // The list goes first: it takes its search bar with it.
    delete TableAso;
}

void TdlgSelectAsociado::showEvent(QShowEvent *event)
{
    TfrmDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    TableAso->DBGrid->setMarkColumn(false);
    if (TargetField && TableAso->Table->isActive())
        TableAso->Table->locate(QStringLiteral("IdAsociado"), TargetField->value());
    TableAso->Activate();
    // Activation makes a list without record screen editable in place: the picker never edits.
    TableAso->DBGrid->setEditable(false);
    TableAso->DBGrid->setReadOnly(true);
    TableAso->DBGrid->setCurrentRow(TableAso->Table->recNo());
}

bool TdlgSelectAsociado::WriteTarget()
{
    kv::data::Dataset *list = TableAso->Table;
    if (!TargetField || !list->isActive() || list->recNo() < 0)
        return true;
    try {
        kv::data::Dataset &target = TargetField->dataset();
        if (!target.isEditing())
            target.edit();
        TargetField->setValue(list->value(QStringLiteral("IdAsociado")));
        return true;
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    return false;
}

void TdlgSelectAsociado::accept()
{
    // A member the target refuses keeps the picker open, so another can be chosen.
    if (WriteTarget())
        TfrmDialog::accept();
}

void TdlgSelectAsociado::btnOkClick()
{
    accept();
}

void TdlgSelectAsociado::TableAsoDBGridDblClick()
{
    accept();
}

bool AppendWithMember(kv::data::Dataset &ds, QWidget *owner)
{
    using kv::data::DatasetState;
    try {
        if (ds.isEditing())
            ds.post();
        ds.append();
    } catch (const kv::data::SilentAbort &) {
        return false;
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return false;
    }
    auto *dlg = new TdlgSelectAsociado(owner);
    dlg->TargetField = &ds.fieldByName(QStringLiteral("IdAsociado"));
    dlg->exec();
    if (ds.state() != DatasetState::Insert)
        return false;
    if (ds.fieldByName(QStringLiteral("IdAsociado")).asInteger() == 0) {
        ds.cancel(); // no member chosen: nothing is added
        return false;
    }
    try {
        ds.post();
        ds.edit();
        return true;
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    if (ds.state() == DatasetState::Insert)
        ds.cancel();
    return false;
}
