#include "app/SelectAsociadoDlg.h"

#include "Comunes/MyApp.h"
#include "app/TableAsociadoFrm.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/LookupCombo.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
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
    TableAso->DBGrid->view()->installEventFilter(this);
    for (QLineEdit *search : {TableAso->edtSearch, TableAso->FBarText})
        if (search)
            search->installEventFilter(this);
}

QLineEdit *TdlgSelectAsociado::SearchBox() const
{
    return TableAso->FBarText ? TableAso->FBarText : TableAso->edtSearch;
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
    // A member is looked for by name: by surnames, the list's order, unless the user chose
    // another field before.
    QComboBox *field = TableAso->FBarField ? TableAso->FBarField : TableAso->cmbSearchField;
    if (field->currentIndex() < 0)
        if (const int surnames = field->findData(QStringLiteral("Apellidos")); surnames >= 0) {
            field->setCurrentIndex(surnames);
            emit field->activated(surnames);
        }
    if (TargetField && TableAso->Table->isActive())
        TableAso->Table->locate(QStringLiteral("IdAsociado"), TargetField->value());
    TableAso->Activate();
    // Activation makes a list without record screen editable in place: the picker never edits.
    TableAso->DBGrid->setEditable(false);
    TableAso->DBGrid->setReadOnly(true);
    TableAso->DBGrid->setCurrentRow(TableAso->Table->recNo());
    if (QLineEdit *search = SearchBox(); search->isEnabled()) {
        if (!SearchText.isEmpty())
            search->setText(SearchText);
        search->setFocus();
    }
}

void TdlgSelectAsociado::setVisible(bool visible)
{
    TfrmDialog::setVisible(visible);
    // Showing a dialog selects the text of its focus: what was typed goes on, not over it.
    if (QLineEdit *search = SearchBox(); visible && !SearchText.isEmpty()) {
        search->deselect();
        search->end(false);
    }
}

bool TdlgSelectAsociado::eventFilter(QObject *watched, QEvent *event)
{
    // A key typed on the list goes on into the search: the list is narrowed by the whole text
    // typed, never searched letter by letter from the highlighted row.
    if (watched == TableAso->DBGrid->view() && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const QString text = ke->text();
        QLineEdit *search = SearchBox();
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && search->isEnabled()) {
            search->setFocus();
            search->end(false);
            search->insert(text);
            return true;
        }
    }
    // Return in the search: the member the search names, the one row it leaves.
    if ((watched == TableAso->edtSearch || watched == TableAso->FBarText) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TakeSearched();
            return true;
        }
    }
    return TfrmDialog::eventFilter(watched, event);
}

bool TdlgSelectAsociado::ApplyPendingSearch()
{
    if (!TableAso->TimerFilter.isActive())
        return false;
    TableAso->TimerFilter.stop();
    TableAso->ApplyFilter();
    return true;
}

void TdlgSelectAsociado::TakeSearched()
{
    ApplyPendingSearch();
    kv::data::Dataset *list = TableAso->Table;
    try {
        if (SearchBox()->text().isEmpty() || !list->isActive() || list->recordCount() != 1)
            return; // nothing chosen; the picker stays open on what matches
        list->first();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    if (WriteTarget())
        TfrmDialog::accept();
}

bool TdlgSelectAsociado::WriteTarget()
{
    kv::data::Dataset *list = TableAso->Table;
    if (!list->isActive() || list->recNo() < 0)
        return false;
    if (!TargetField)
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
    // A search typed and not yet applied is applied first: the row highlighted before it is not
    // what the user asked for, so only the member the search names is taken.
    if (ApplyPendingSearch()) {
        TakeSearched();
        return;
    }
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

kv::LookupCombo *NewMemberLookup(QWidget *parent)
{
    auto *combo = new kv::LookupCombo(parent);
    combo->setMessages(QStringLiteral("«%1» no corresponde a ningún asociado"),
                       QStringLiteral("«%1» corresponde a varios asociados: elija uno de la lista"));
    return combo;
}

void FillMemberLookup(kv::LookupCombo *combo, kv::data::Dataset *members)
{
    const QSignalBlocker block(combo);
    combo->clear();
    if (!members || !members->isActive())
        return;
    for (int i = 0; i < members->recordCount(); ++i) {
        const kv::data::RecordView r = members->record(i);
        combo->addItem(r.text(QStringLiteral("ApeNom")), r.integer(QStringLiteral("IdAsociado")));
    }
}
