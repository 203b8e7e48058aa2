#pragma once
// TdlgSelectAsociado: the modal member picker "Seleccionar asociado". The caller sets
// TargetField to a field of its own dataset that holds a member id and shows the dialog; on
// "Aceptar" or a double click on a row the dialog writes the chosen member's IdAsociado into
// that field. It frees itself when closed.
//
// The member is typed into the list's search, which has the focus when the picker opens (by
// surnames when no search field was chosen before); a key typed on the list goes on into the
// search, so the whole text typed narrows the list. Return in the search takes a member only
// when the search has narrowed the list to one; otherwise nothing is written and the picker
// stays open on what matches. A row picked in the list (the arrows, a click) is taken by
// "Aceptar", Return or a double click.

#include "Comunes/Dialog.h"

#include <QPointer>

class QLineEdit;

class TTableAsociado;
namespace kv
{
class LookupCombo;
}
namespace kv::data
{
class Dataset;
class Field;
} // namespace kv::data

class TdlgSelectAsociado : public TfrmDialog
{
    Q_OBJECT
public:
    explicit TdlgSelectAsociado(QWidget *owner = nullptr);
    ~TdlgSelectAsociado() override;

    kv::data::Field *TargetField = nullptr;
    // Text typed before the picker opened (on a grid's member cell): the search starts with it.
    QString SearchText;

    TTableAsociado *TableAso = nullptr;

    void btnOkClick();
    void TableAsoDBGridDblClick();

    // The text box of the list's search.
    QLineEdit *SearchBox() const;

    void setVisible(bool visible) override;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool WriteTarget(); // false (told) when the target refuses the member
    // Applies a search typed and not yet applied; false when there was none.
    bool ApplyPendingSearch();
    // Takes the one member the search leaves; with none or several the picker stays open.
    void TakeSearched();
    bool m_shown = false;
};

// "Añadir" of a grid of rows that each belong to a member (enrolments, subscriptions): appends a
// row to ds (a pending edit is saved first) and has the user pick its member in the picker
// (owner: its parent) before anything is written. Only a row with a member is written; it then
// stays in edit for its other values. False when nothing was added: the picker closed without a
// member, or the row was refused (told in the error banner).
bool AppendWithMember(kv::data::Dataset &ds, QWidget *owner);

// The member drop-down of the screens a member is typed into (payment, reservation): a
// LookupCombo over every member of members by display name, the id as each item's data. It takes
// the member the typed text names, never the one merely highlighted. Fill it again with
// FillMemberLookup when the members change.
kv::LookupCombo *NewMemberLookup(QWidget *parent);
void FillMemberLookup(kv::LookupCombo *combo, kv::data::Dataset *members);
