#include "Comunes/MyFrameEdit.h"

#include "Comunes/CustomFields.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/Options.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/NavPane.h"
#include "platform/widgets/StandardIcons.h"
#include "platform/widgets/TimeField.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using kv::data::Dataset;
using kv::data::DatasetState;

namespace
{
// The record screen whose events a dataset runs last.
const char *const kHookOwner = "kvEditScreenHook";
} // namespace

TMyFrameEdit::TMyFrameEdit(TMyFrameMgr *mgr) : TMyFrame(mgr)
{
    resize(449, 297);
    DataSource = new kv::DataBinder(this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    pnlClient = new QWidget(this);
    lay->addWidget(pnlClient, 1);
    auto *buttons = new QHBoxLayout;
    btnPersFields = new QPushButton(QStringLiteral("Campos per."), this);
    btnPersFields->hide();
    buttons->addWidget(btnPersFields);
    buttons->addStretch(1);
    actOk = AddFrameAction(QStringLiteral("Aceptar"), kCatMain, kv::ImgAccept);
    actCancel = AddFrameAction(QStringLiteral("Cancelar"), kCatMain, kv::ImgCancel);
    actOk->setEnabled(false);
    actCancel->setEnabled(false);
    removeAction(actClose);
    addAction(actClose);
    SetActionCategory(actClose, kCatMain);
    // Escape is no shortcut: it reaches the screen only when no open list, calendar or cell
    // editor inside it took it first (keyPressEvent).
    for (QAction *a : {actOk, actCancel, actClose}) {
        auto *b = new QPushButton(a->icon(), a->text(), this);
        b->setMinimumSize(75, 25);
        b->setEnabled(a->isEnabled());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        buttons->addWidget(b);
        (a == actOk ? btnOk : a == actCancel ? btnCancel : btnClose) = b;
    }
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    lay->addLayout(buttons);
    connect(actOk, &QAction::triggered, this, &TMyFrameEdit::Accept);
    // A value refused as its control was left keeps "Aceptar" from saving until the user is back
    // in a control (the click on "Aceptar" itself leaves the control, so the refusal comes
    // first); the refused control is shown again.
    connect(DataSource, &kv::DataBinder::refused, this, [this](QWidget *w) { FRefused = w; });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (FRefused && now && now != FRefused && isAncestorOf(now) && now != btnOk &&
            now != btnCancel && now != btnClose && now != btnPersFields)
            FRefused = nullptr;
    });
    connect(actCancel, &QAction::triggered, this, &TMyFrameEdit::CancelRecord);
}

TMyFrameEdit::~TMyFrameEdit()
{
    if (Dataset *ds = DataSource->dataset()) {
        // A dataset of another screen gets back the events it had before this one, unless a
        // later screen hooked it since (it gives them back when it goes).
        if (ds->parent() != this && ds->property(kHookOwner).value<QObject *>() == this) {
            ds->afterPost = FPrevAfterPost;
            ds->afterCancel = FPrevAfterCancel;
            ds->withRow = FPrevWithRow;
            ds->setProperty(kHookOwner, QVariant::fromValue<QObject *>(FPrevHookOwner.data()));
        }
    }
}

void TMyFrameEdit::AfterCreate()
{
    // The buttons were made before the descendant's controls: they go last in the tab order, so
    // the first data control is the one that takes the focus.
    QWidget *last = nullptr;
    const QList<QWidget *> buttons = {btnPersFields, btnOk, btnCancel, btnClose};
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && !buttons.contains(w) && (w->focusPolicy() & Qt::TabFocus))
            last = w;
    if (last) {
        QWidget::setTabOrder(last, btnPersFields);
        for (int i = 1; i < buttons.size(); ++i)
            QWidget::setTabOrder(buttons[i - 1], buttons[i]);
    }
    TMyFrame::AfterCreate();
}

void TMyFrameEdit::SetDataSet(Dataset *ds)
{
    DataSource->setDataset(ds);
    if (ds) {
        connect(ds, &Dataset::stateChanged, this, [this](DatasetState s) {
            if (s == DatasetState::Insert)
                FInserting = true;
            if (s == DatasetState::Browse)
                FTyped = false; // saved or cancelled: what was typed went with it
            UpdateButtons();
        });
        HookEvents(ds);
        if (ds->state() == DatasetState::Insert)
            FInserting = true;
    }
    UpdateButtons();
}

void TMyFrameEdit::HookEvents(Dataset *ds)
{
    FPrevAfterPost = ds->afterPost;
    FPrevAfterCancel = ds->afterCancel;
    FPrevWithRow = ds->withRow;
    // Another screen may hook the dataset after this one and before this one is gone: the events
    // pass through a screen that is gone, and only the last screen to hook gives them back.
    FPrevHookOwner = ds->property(kHookOwner).value<QObject *>();
    ds->setProperty(kHookOwner, QVariant::fromValue<QObject *>(this));
    const QPointer<TMyFrameEdit> self(this);
    auto afterPost = ds->afterPost;
    ds->afterPost = [this, self, afterPost](Dataset &d) {
        if (afterPost)
            afterPost(d);
        if (!self)
            return;
        const bool wasInsert = FInserting;
        FInserting = false;
        // The row that was new when the screen opened gets its after-insert work exactly once,
        // whichever command posted it first.
        if (wasInsert && FMode == 0 && !FInsertPosted) {
            FInsertPosted = true;
            if (d.fieldCount() > 0)
                FNewKey = d.currentKey();
            AfterInsertPost();
        }
    };
    auto withRow = ds->withRow;
    ds->withRow = [this, self, withRow](Dataset &d) {
        if (withRow)
            withRow(d);
        if (self && FInserting && FMode == 0 && !FInsertPosted && d.state() == DatasetState::Insert)
            WithInsertPost();
    };
    auto afterCancel = ds->afterCancel;
    ds->afterCancel = [this, self, afterCancel](Dataset &d) {
        if (afterCancel)
            afterCancel(d);
        if (self)
            FInserting = false;
    };
}

Dataset *TMyFrameEdit::GetDataSet() const
{
    Dataset *ds = DataSource->dataset();
    if (!ds)
        throw kv::data::DataError(
            QStringLiteral("Se intenta acceder a Table y no ha sido asignada al DataSource"));
    return ds;
}

void TMyFrameEdit::PostForDetail()
{
    Dataset *ds = DataSource->dataset();
    if (!ds || !DataSource->flush())
        throw kv::data::SilentAbort();
    if (ds->state() == kv::data::DatasetState::Insert) {
        ds->post();
        ds->edit();
    }
}

bool TMyFrameEdit::TryPostForDetail()
{
    try {
        PostForDetail();
    } catch (const kv::data::SilentAbort &) {
        return false;
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return false;
    }
    return true;
}

void TMyFrameEdit::UpdateButtons()
{
    Dataset *ds = DataSource->dataset();
    const bool editing = (ds && ds->isEditing()) || FTyped;
    actOk->setEnabled(editing);
    actCancel->setEnabled(editing);
    actClose->setEnabled(!editing);
}

void TMyFrameEdit::Initialize()
{
    kv::spaceFormLabels(this);
    Dataset *ds = nullptr;
    try {
        ds = GetDataSet();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    FMode = 2;
    if (ds->isActive())
        FMode = ds->state() == DatasetState::Insert ? 0 : 1;
    // A date, time or lookup typed into, even before its value is taken, gives "Aceptar" (which
    // takes it) and "Cancelar" (which drops it), as any other field does.
    kv::followTyping(this, [this] {
        FTyped = true;
        UpdateButtons();
    });
    BuildCustomFields();
    UpdateButtons();
}

void TMyFrameEdit::GetDescription(QString &s)
{
    Dataset *ds = GetDataSet();
    for (int i = 0; i < ds->fieldCount(); ++i) {
        kv::data::Field *f = ds->fieldAt(i);
        if (f->type() == kv::data::FieldType::Text) {
            s = f->asString();
            return;
        }
    }
    s = ds->tableName();
}

bool TMyFrameEdit::TakeTypedDates()
{
    return kv::takeTypedValues(this);
}

bool TMyFrameEdit::HasChanges() const
{
    if (DataSource->isDirty())
        return true;
    for (const kv::NullableDateEdit *d : findChildren<kv::NullableDateEdit *>())
        if (d->isModified())
            return true;
    for (const kv::TimeEdit *t : findChildren<kv::TimeEdit *>())
        if (t->isModified())
            return true;
    if (Dataset *ds = DataSource->dataset(); ds && ds->isEditing() && ds->isModified())
        return true;
    if (FMode == 0 && FInsertPosted)
        return true; // the new row was written for its details
    for (const Dataset *owned : findChildren<Dataset *>())
        if (owned->isEditing() && owned->isModified())
            return true;
    return false;
}

void TMyFrameEdit::EscapePressed()
{
    if (actCancel->isEnabled()) {
        if (HasChanges() && !AppObject->Confirm(QStringLiteral("Cancelar"),
                                                QStringLiteral("¿Desea descartar los cambios?")))
            return;
        actCancel->trigger();
    } else if (actClose->isEnabled()) {
        actClose->trigger();
    }
}

void TMyFrameEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        EscapePressed();
        return;
    }
    TMyFrame::keyPressEvent(e);
}

bool TMyFrameEdit::FlushControls(bool withLastRefusal)
{
    const bool written = DataSource->flush();
    if (written && (!withLastRefusal || !FRefused))
        return true;
    ShowRefusedControl();
    return false;
}

void TMyFrameEdit::ShowRefusedControl()
{
    QPointer<QWidget> w = FRefused.data();
    FRefused = nullptr;
    if (!w)
        return;
    kv::showControl(w, this);
    // A control in the custom-fields dialog: the dialog opens on it.
    if (auto *dialog = qobject_cast<QDialog *>(w->window());
        dialog && dialog->parent() == this && !dialog->isVisible())
        dialog->exec();
}

void TMyFrameEdit::Accept()
{
    try {
        Dataset *ds = GetDataSet();
        if (!TakeTypedDates() || !FlushControls(true))
            return;
        if (ds->isEditing())
            ds->post();
        FTyped = false;
        // The record's own key (not the first column shown: a member's code may be empty).
        const qint64 key = ds->currentKey();
        QString s;
        GetDescription(s);
        AddRecentItem(s, key);
        Close();
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    } catch (const std::exception &e) {
        AppObject->ShowError(QString::fromUtf8(e.what()));
    }
}

void TMyFrameEdit::RemoveNewRow()
{
    // The row was posted early (a detail needed it): it goes with the detail rows it got.
    Dataset *ds = GetDataSet();
    kv::data::Transaction tr(ds->connection());
    for (Dataset *detail : findChildren<Dataset *>()) {
        if (detail->master() != ds || !detail->isActive())
            continue;
        if (detail->isEditing())
            detail->cancel();
        while (!detail->isEmpty()) {
            detail->first();
            detail->remove();
        }
    }
    ds->remove();
    tr.commit();
}

bool TMyFrameEdit::LocateNewRow(Dataset *ds)
{
    if (!FNewKey.isValid() || ds->fieldCount() == 0)
        return false;
    const qint64 key = FNewKey.toLongLong();
    if (ds->recNo() >= 0 && ds->currentKey() == key)
        return true;
    if (ds->locateKey(key))
        return true;
    // A search filter of the list may hide the new row; the list applies it again when it
    // comes back.
    if (ds->isFiltered()) {
        if (!ds->sqlFilter().isEmpty())
            ds->setSqlFilter(QString());
        if (ds->hasFilterCallback())
            ds->setFilter(nullptr);
        return ds->locateKey(key);
    }
    return false;
}

void TMyFrameEdit::CancelRecord()
{
    FRefused = nullptr; // what was refused goes with the rest
    kv::discardTypedValues(this); // and what is typed and not yet taken
    FTyped = false;
    // So does what is still being typed in a cell of the screen's grids, and a detail row
    // still being edited (one just added goes back out of the file).
    for (TMyEditTable *details : findChildren<TMyEditTable *>())
        details->Cancel();
    for (kv::DataGrid *grid : findChildren<kv::DataGrid *>())
        grid->discardCellEdit();
    try {
        Dataset *ds = GetDataSet();
        if (FMode != 0 || ds->state() == DatasetState::Insert) {
            if (ds->isEditing())
                ds->cancel();
        } else if (FInsertPosted) {
            // The new row was written early (a detail needed it, or a refresh posted it): it
            // goes, and only it, wherever the list's cursor moved since.
            if (ds->isEditing())
                ds->cancel();
            if (LocateNewRow(ds))
                RemoveNewRow();
        }
        DataSource->refresh();
        Close();
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
}

bool TMyFrameEdit::CanClose()
{
    if (!TMyFrame::CanClose())
        return false;
    // Closed by whatever way (Ctrl+F4, "Salir", another file): what is typed and not yet left
    // is taken first, as "Aceptar" takes it.
    if (!TakeTypedDates() || !FlushControls(false))
        return false;
    auto tryPost = [](Dataset *ds) {
        if (!ds->isEditing())
            return true;
        try {
            ds->post();
        } catch (const kv::data::DataError &e) {
            AppObject->ShowError(e.message());
        } catch (...) {
        }
        return !ds->isEditing();
    };
    for (Dataset *owned : findChildren<Dataset *>())
        if (!tryPost(owned))
            return false;
    if (Dataset *ds = DataSource->dataset())
        return tryPost(ds);
    return true;
}

void TMyFrameEdit::AddRecentItem(const QString &caption, qint64 key)
{
    auto *mgr = qobject_cast<TMyTableMgr *>(Mgr());
    if (!mgr || !mgr->RecentGroup() || DataSource->dataset() != mgr->GetTable())
        return;
    mgr->List()->AddRecentItem(mgr, key, caption);
}

void TMyFrameEdit::BuildCustomFields()
{
    Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive() || FCustomFields)
        return;
    QList<kv::data::Field *> fields;
    for (int i = 0; i < ds->fieldCount(); ++i)
        if (ds->fieldAt(i)->name().startsWith(QLatin1Char('_')))
            fields.append(ds->fieldAt(i));
    if (fields.isEmpty())
        return;
    QTabWidget *pages = nullptr;
    for (QTabWidget *t :
         pnlClient->findChildren<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly))
        pages = t;
    if (!pages)
        for (QTabWidget *t : findChildren<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly))
            pages = t;
    QDialog *dialog = nullptr;
    if (pages) {
        FCustomFields = new QWidget;
        pages->addTab(FCustomFields, QStringLiteral("Campos personalizados"));
    } else {
        dialog = new QDialog(this);
        dialog->setWindowTitle(QStringLiteral("Campos personalizados"));
        FCustomFields = dialog;
        btnPersFields->show();
        connect(btnPersFields, &QPushButton::clicked, dialog, &QDialog::exec);
    }
    const int clientWidth = dialog ? 300 : std::max(FCustomFields->width(), 300);
    int y = 5;
    kv::LabelCustomFields(*ds);
    for (kv::data::Field *f : fields) {
        const QString caption = kv::CustomFieldCaption(f->name());
        if (f->type() == kv::data::FieldType::Bool) {
            auto *c = new QCheckBox(caption, FCustomFields);
            c->setGeometry(5, y, 295, 20);
            DataSource->bindCheckBox(c, f->name());
            y += 40;
        } else {
            auto *l = new QLabel(caption, FCustomFields);
            l->move(5, y);
            auto *e = new QLineEdit(FCustomFields);
            l->setBuddy(e);
            e->setGeometry(5, y + 20, clientWidth - 10, 21);
            DataSource->bindLineEdit(e, f->name());
            y += 60;
        }
    }
    if (dialog) {
        auto *close =
            new QPushButton(kv::standardIcon(kv::ImgClose), QStringLiteral("Cerrar"), dialog);
        close->resize(75, 25);
        close->move(300 - close->width() - 5, y);
        close->setDefault(true);
        connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
        dialog->setFixedSize(300, y + 30);
    }
}
