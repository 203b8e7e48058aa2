#pragma once
// TMyFrameEdit: the record screen. It edits the current row of the dataset that its list screen
// (or another opener) hands it, with "Aceptar", "Cancelar" and "Cerrar" enabled by the dataset's
// state, posts pending edits before closing, removes a cancelled new row (with the detail rows it
// already has) and leaves an entry in the pane's recent items when "Aceptar" posts a row of the
// list's table. Columns whose name begins with "_" get controls of their own, on a tab
// "Campos personalizados" or in a dialog.
//
// Descendants: put their controls in pnlClient (bound through DataSource, the binder), own their
// detail datasets as children, override GetDescription and AfterInsertPost.

#include "Comunes/MyFrame.h"

#include "platform/data/Dataset.h"

#include <QPointer>

class QDialog;
class QPushButton;
namespace kv
{
class DataBinder;
}

class TMyFrameEdit : public TMyFrame
{
    Q_OBJECT
public:
    explicit TMyFrameEdit(TMyFrameMgr *mgr);
    ~TMyFrameEdit() override;

    // Virtual operations added to those of TMyFrame.
    virtual void GetDescription(QString &s);
    // Runs once when the row that was new at the first activation is first posted, whatever
    // posts it ("Aceptar", a detail grid that needs the row, ...).
    virtual void AfterInsertPost() {}
    // Runs inside the transaction that writes the row that was new at the first activation,
    // right after its statement: what it writes lands with the row or not at all.
    virtual void WithInsertPost() {}

    void AfterCreate() override;
    void Initialize() override;
    bool CanClose() override;

    void SetDataSet(kv::data::Dataset *ds);
    // The dataset of DataSource; throws DataError when none was assigned.
    kv::data::Dataset *GetDataSet() const;
    void AddRecentItem(const QString &caption, qint64 key);
    // Before a detail grid adds a row: the controls' pending values go into the row, and a row
    // still being inserted is saved and stays in edit, so that the detail can take its key.
    // Throws SilentAbort when a control refuses its value, DataError when the row is refused.
    void PostForDetail();
    // The same, showing a refusal in the error banner; false when the detail must not be added.
    bool TryPostForDetail();
    void Accept();       // "Aceptar"
    void CancelRecord(); // "Cancelar"
    // Whether the user has changed something that "Cancelar" would discard: a typed value, a
    // changed field, a new row written early for its details. Descendants with changes kept
    // elsewhere add theirs.
    virtual bool HasChanges() const;
    // Escape that no open list, calendar or cell editor took: "Cerrar" when nothing is being
    // edited; "Cancelar" while editing, after asking "¿Desea descartar los cambios?" when
    // something was changed.
    void EscapePressed();
    int Mode() const { return FMode; }
    QWidget *CustomFields() const { return FCustomFields; }

    kv::DataBinder *DataSource = nullptr;
    QWidget *pnlClient = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnClose = nullptr,
                *btnPersFields = nullptr;
    QAction *actOk = nullptr, *actCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    // Takes the dates, times and lookups typed in the screen's fields; false when one was
    // refused (it is shown, its text as typed).
    bool TakeTypedDates();
    // Writes the controls' pending values into the row; false, with the refused control shown
    // again (its page turned to, its text selected), when a value was refused, or, with
    // withLastRefusal, when the value refused as its control was last left still stands.
    bool FlushControls(bool withLastRefusal);
    void ShowRefusedControl();
    void UpdateButtons();
    void BuildCustomFields();
    void HookEvents(kv::data::Dataset *ds);
    void RemoveNewRow();
    // Puts the dataset on the row this screen created, wherever a refresh or a filter left it.
    bool LocateNewRow(kv::data::Dataset *ds);
    int FMode = 2;
    QVariant FNewKey; // the key of the row this screen created, once it was written
    QWidget *FCustomFields = nullptr;
    QPointer<QWidget> FRefused; // the control whose value was refused when it was left
    bool FInserting = false;
    bool FInsertPosted = false;
    bool FTyped = false; // a date, time or lookup typed into, its value perhaps not yet taken
    std::function<void(kv::data::Dataset &)> FPrevAfterPost, FPrevAfterCancel, FPrevWithRow;
    QPointer<QObject> FPrevHookOwner; // the screen that hooked the dataset before this one
};
