#pragma once
// TfrmMyOptions: the framework's options dialog "Opciones del programa". It edits the framework's
// options (recent items, position of the table controls, dimming of the main window) and the
// custom fields of the database tables (page "Campos personalizados"). Programs derive their
// own options dialog from it: override LoadControls, TakeValues and btnOkClick. "Aceptar" first
// takes every value (TakeValues) and only then stores them (btnOkClick): a refused value keeps
// the dialog open on its control with the text as typed, and nothing is stored.

#include "Comunes/Dialog.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
namespace kv::data
{
class Connection;
}

class TfrmMyOptions : public TfrmDialog
{
    Q_OBJECT
public:
    explicit TfrmMyOptions(QWidget *parent = nullptr);

    // Fills the controls from the option store (at show and after "Defecto").
    virtual void LoadControls();
    // Takes the values typed in the controls without storing anything; false, with the refused
    // control shown (its page turned to, its text selected), keeps the dialog open.
    virtual bool TakeValues();
    // Stores the values. False keeps the dialog open (the reason was already told).
    virtual bool btnOkClick();

    // Sets the help topic of a page (F1 in the dialog opens the topic of the page shown).
    static void SetPageHelpContext(QWidget *page, int helpContext);

    QTabWidget *PageControl = nullptr;
    QWidget *tabGeneral = nullptr;
    QWidget *tabApariencia = nullptr;
    QWidget *tabPersFields = nullptr;
    QPushButton *btnDefault = nullptr;
    QSpinBox *edtItmRec = nullptr;
    QButtonGroup *rgTableActionsPos = nullptr;
    QCheckBox *chkDimMainForm = nullptr;
    QListWidget *lbxTables = nullptr;
    QListWidget *lbxFields = nullptr;
    QToolButton *btnAddField = nullptr;
    QToolButton *btnDelField = nullptr;
    QLineEdit *edtFieldName = nullptr;
    QComboBox *cmbFieldType = nullptr;
    QSpinBox *edtFieldSize = nullptr;
    QPushButton *btnSaveField = nullptr;
    QLabel *lblWhyNoSave = nullptr; // why "Guardar" is grey

    // The handlers of the custom-field page (public so that tests drive them as a user would).
    void tabPersFieldsShow();
    void lbxTablesClick();
    void lbxFieldsClick();
    void btnAddFieldClick();
    void btnDelFieldClick();
    void btnSaveFieldClick();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *e) override;
    // The layout of a page under the tab bar, for descendants adding pages.
    QWidget *AddPage(const QString &caption, int helpContext, int index = -1);

private:
    // The dialog's help topic follows the page shown.
    void ShowPageHelpContext();
    void Button1Click(); // "Defecto"
    void edtFieldNameChange();
    void cmbFieldTypeChange();
    void setEditorEnabled(bool enabled);
    void setPageEnabled(bool enabled);
    kv::data::Connection *connection() const;
    QString currentTable() const;
    bool m_shown = false;
};
