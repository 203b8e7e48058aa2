/*
 * Builds the program's options dialog as tabbed pages inside TfrmDialog's layout, loads the stored
 * option values into the controls on the first show and writes them back on OK. The "Campos
 * personalizados" page lists, over the data module's connection, the tables that take custom
 * fields and the fields of the chosen one, and lets the user add or delete a field. A change
 * reopens the data module's active datasets over that table and sets AppObject->RefreshPending.
 * The page can be used only while no screen is open, so showing it offers to close them all. The
 * help topic follows the page shown: each page carries a help-context property that is copied onto
 * the dialog.
 */
#include "Comunes/MyOptionsFrm.h"

#include "Comunes/CustomFields.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyDatamodule.h"
#include "Comunes/MyMainFrm.h"
#include "Comunes/Options.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/StandardIcons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Dynamic property name used twice: on each page for its own help context, and on the dialog
// itself for the context of the page now shown.
const char *const kHelpProperty = "HelpContext";
// Option keys shared by LoadControls, which reads them, and btnOkClick, which writes them.
const QString kItmRec = QStringLiteral("ItmRec");
const QString kTableActionsPos = QStringLiteral("TableActionsPos");
const QString kDimMainForm = QStringLiteral("DimMainForm");
// The data module's datasets over a table whose columns changed read its columns again.
void reopenDatasetsOf(const QString &table)
{
    TMyDatamodule *dm = AppObject->Datamodule();
    if (!dm)
        return;
    // Table names match case-insensitively, and only open datasets are touched; closing and
    // opening again makes a dataset read the changed column set.
    for (const TMyDatamodule::TableEntry &e : dm->Tables()) {
        if (e.table.compare(table, Qt::CaseInsensitive) != 0 || !e.dataset->isActive())
            continue;
        // An error from one dataset is shown and the loop carries on with the next one, so one
        // failure does not leave the others closed.
        try {
            e.dataset->close();
            e.dataset->open();
        } catch (const kv::data::DataError &err) {
            AppObject->ShowError(err.message());
        }
    }
}
} // namespace

void TfrmMyOptions::SetPageHelpContext(QWidget *page, int helpContext)
{
    page->setProperty(kHelpProperty, helpContext);
}

TfrmMyOptions::TfrmMyOptions(QWidget *parent) : TfrmDialog(parent)
{
    setObjectName(QStringLiteral("frmMyOptions"));
    setWindowTitle(QStringLiteral("Opciones del programa"));
    resize(560, 470);
    // The base dialog's group box is hidden, and the tab widget goes first in the outer layout
    // with stretch 1, so the pages take all spare height above the button row.
    GroupBox1->hide();
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto *outer = static_cast<QVBoxLayout *>(layout());
    outer->insertWidget(0, PageControl, 1);
    btnDefault = new QPushButton(QStringLiteral("Defecto"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    btnDefault->setToolTip(QStringLiteral("Restaurar opciones por defecto"));
    btnDefault->setAutoDefault(false);
    // "Defecto" goes first in the button row only when the outer layout's last item is a
    // horizontal layout.
    if (auto *buttons = qobject_cast<QHBoxLayout *>(outer->itemAt(outer->count() - 1)->layout()))
        buttons->insertWidget(0, btnDefault);
    connect(btnDefault, &QPushButton::clicked, this, &TfrmMyOptions::Button1Click);

    // "General".
    tabGeneral = AddPage(QStringLiteral("General"), 0);
    auto *general = new QFormLayout;
    edtItmRec = new QSpinBox(tabGeneral);
    edtItmRec->setObjectName(QStringLiteral("edtItmRec"));
    // The same bounds 0..kMaxRecentItems are passed to IntValue in LoadControls.
    edtItmRec->setRange(0, kMaxRecentItems);
    general->addRow(QStringLiteral("Nro. de items recientes"), edtItmRec);
    static_cast<QVBoxLayout *>(tabGeneral->layout())->addLayout(general);

    // "Apariencia".
    tabApariencia = AddPage(QStringLiteral("Apariencia"), 0);
    auto *rg = new QGroupBox(QStringLiteral("Posición de los controles de tabla"), tabApariencia);
    auto *rgLay = new QVBoxLayout(rg);
    // The button ids 0 and 1 follow the order of the positions list, and the checked id is the
    // value stored under TableActionsPos.
    rgTableActionsPos = new QButtonGroup(this);
    const QStringList positions{QStringLiteral("En barra de herramientas y de navegación"),
                                QStringLiteral("Botones en la parte superior e inferior")};
    for (int i = 0; i < positions.size(); ++i) {
        auto *r = new QRadioButton(positions[i], rg);
        rgTableActionsPos->addButton(r, i);
        rgLay->addWidget(r);
    }
    chkDimMainForm = new QCheckBox(
        QStringLiteral("&Oscurecer la pantalla principal al mostrar un diálogo"), tabApariencia);
    chkDimMainForm->setObjectName(QStringLiteral("chkDimMainForm"));
    tabApariencia->layout()->addWidget(rg);
    tabApariencia->layout()->addWidget(chkDimMainForm);

    // "Campos personalizados".
    tabPersFields = AddPage(QStringLiteral("Campos personalizados"), 0);
    auto *grid = new QGridLayout;
    lbxTables = new QListWidget(tabPersFields);
    lbxTables->setObjectName(QStringLiteral("lbxTables"));
    lbxFields = new QListWidget(tabPersFields);
    lbxFields->setObjectName(QStringLiteral("lbxFields"));
    btnAddField = new QToolButton(tabPersFields);
    btnAddField->setIcon(kv::namedIcon(QStringLiteral("new")));
    btnAddField->setToolTip(QStringLiteral("Añadir"));
    btnAddField->setAutoRaise(true);
    btnDelField = new QToolButton(tabPersFields);
    btnDelField->setIcon(kv::namedIcon(QStringLiteral("delete")));
    btnDelField->setToolTip(QStringLiteral("Eliminar"));
    btnDelField->setAutoRaise(true);
    auto *fieldButtons = new QVBoxLayout;
    fieldButtons->addWidget(btnAddField);
    fieldButtons->addWidget(btnDelField);
    fieldButtons->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Tabla"), tabPersFields), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Campos"), tabPersFields), 0, 1);
    grid->addWidget(lbxTables, 1, 0);
    grid->addWidget(lbxFields, 1, 1);
    grid->addLayout(fieldButtons, 1, 2);
    auto *editor = new QFormLayout;
    edtFieldName = new QLineEdit(tabPersFields);
    edtFieldName->setObjectName(QStringLiteral("edtFieldName"));
    cmbFieldType = new QComboBox(tabPersFields);
    cmbFieldType->setObjectName(QStringLiteral("cmbFieldType"));
    // The index of this combo is the field type: btnSaveField casts it to CustomFieldType, and
    // lbxFieldsClick sets it from f.type. Only index 0 (text) enables the size box.
    cmbFieldType->addItems({QStringLiteral("Alfanumérico (Texto)"), QStringLiteral("Numérico"),
                            QStringLiteral("Número con decimales"),
                            QStringLiteral("Lógico (Si/No)")});
    edtFieldSize = new QSpinBox(tabPersFields);
    edtFieldSize->setObjectName(QStringLiteral("edtFieldSize"));
    edtFieldSize->setRange(1, kv::kCustomFieldMaxSize);
    edtFieldSize->setValue(1);
    btnSaveField = new QPushButton(QStringLiteral("Guardar"), tabPersFields);
    btnSaveField->setIcon(kv::namedIcon(QStringLiteral("accept")));
    btnSaveField->setAutoDefault(false);
    editor->addRow(QStringLiteral("Nombre del campo"), edtFieldName);
    editor->addRow(QStringLiteral("Tipo"), cmbFieldType);
    editor->addRow(QStringLiteral("Tamaño"), edtFieldSize);
    // Why "Guardar" is grey, beside it.
    lblWhyNoSave = new QLabel(tabPersFields);
    lblWhyNoSave->setObjectName(QStringLiteral("lblWhyNoSave"));
    auto *save = new QHBoxLayout;
    // The gap between "Guardar" and its reason is the width of one 'M' in the dialog's font.
    save->setSpacing(fontMetrics().horizontalAdvance(QLatin1Char('M')));
    save->addWidget(btnSaveField);
    save->addWidget(lblWhyNoSave, 1);
    editor->addRow(QString(), save);
    grid->addLayout(editor, 2, 0, 1, 3);
    static_cast<QVBoxLayout *>(tabPersFields->layout())->addLayout(grid);
    // The field controls start disabled; only tabPersFieldsShow enables the lists, and only when
    // no screen is open and a connection exists.
    btnAddField->setEnabled(false);
    btnDelField->setEnabled(false);
    setEditorEnabled(false);
    setPageEnabled(false);

    // F1 opens the help topic of the page shown, also from the buttons below the pages.
    connect(PageControl, &QTabWidget::currentChanged, this, &TfrmMyOptions::ShowPageHelpContext);
    // Each time the custom-fields tab becomes current, the close-all question is asked again and
    // both lists are rebuilt from the database.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl->currentWidget() == tabPersFields)
            tabPersFieldsShow();
    });
    connect(lbxTables, &QListWidget::itemClicked, this, &TfrmMyOptions::lbxTablesClick);
    connect(lbxFields, &QListWidget::itemClicked, this, &TfrmMyOptions::lbxFieldsClick);
    connect(btnAddField, &QToolButton::clicked, this, &TfrmMyOptions::btnAddFieldClick);
    connect(btnDelField, &QToolButton::clicked, this, &TfrmMyOptions::btnDelFieldClick);
    connect(btnSaveField, &QPushButton::clicked, this, &TfrmMyOptions::btnSaveFieldClick);
    connect(edtFieldName, &QLineEdit::textChanged, this, &TfrmMyOptions::edtFieldNameChange);
    connect(cmbFieldType, &QComboBox::currentIndexChanged, this,
            &TfrmMyOptions::cmbFieldTypeChange);
}

QWidget *TfrmMyOptions::AddPage(const QString &caption, int helpContext, int index)
{
    // Every page gets a top-aligned vertical layout, which the constructor relies on when it casts
    // tabGeneral->layout() to QVBoxLayout.
    auto *page = new QWidget(PageControl);
    auto *lay = new QVBoxLayout(page);
    lay->setAlignment(Qt::AlignTop);
    SetPageHelpContext(page, helpContext);
    PageControl->insertTab(index, page, caption);
    return page;
}

void TfrmMyOptions::showEvent(QShowEvent *e)
{
    TfrmDialog::showEvent(e);
    // Values are loaded from the options only on this dialog's first show, while the help context
    // is copied on every show.
    if (!m_shown) {
        m_shown = true;
        LoadControls();
    }
    ShowPageHelpContext();
}

void TfrmMyOptions::ShowPageHelpContext()
{
    const QWidget *page = PageControl->currentWidget();
    // With no page shown, an invalid QVariant clears the dialog's help context.
    setProperty(kHelpProperty, page ? page->property(kHelpProperty) : QVariant());
}

void TfrmMyOptions::LoadControls()
{
    TOptions &o = AppObject->Options();
    edtItmRec->setValue(o.IntValue(kItmRec, 0, kMaxRecentItems));
    // button() gives null for an id with no button, and then no radio is checked.
    if (QAbstractButton *b = rgTableActionsPos->button(o.IntValue(kTableActionsPos, 0, 1)))
        b->setChecked(true);
    chkDimMainForm->setChecked(o.Value(kDimMainForm).toBool());
}

void TfrmMyOptions::Button1Click()
{
    // The defaults are put into the options object at once, and the controls are filled again from
    // it.
    AppObject->Options().ResetDefaults();
    LoadControls();
}

bool TfrmMyOptions::btnOkClick()
{
    TOptions &o = AppObject->Options();
    o.SetValue(kItmRec, qint16(edtItmRec->value()));
    // checkedId() is -1 when no radio is checked; std::max stores 0 in that case, so -1 becomes 0.
    o.SetValue(kTableActionsPos, qint32(std::max(0, rgTableActionsPos->checkedId())));
    o.SetValue(kDimMainForm, chkDimMainForm->isChecked());
    AppObject->SaveOptions();
    AppObject->RefreshPending = true;
    return true;
}

bool TfrmMyOptions::TakeValues()
{
    return true; // the framework's controls hold nothing that can be refused
}

void TfrmMyOptions::accept()
{
    // Nothing of the form is stored until every value of it is taken.
    if (TakeValues() && btnOkClick())
        TfrmDialog::accept();
}

kv::data::Connection *TfrmMyOptions::connection() const
{
    // Null when not connected or there is no data module; each handler of the custom-fields page
    // returns early on null.
    if (!AppObject->IsConnected() || !AppObject->Datamodule())
        return nullptr;
    return &AppObject->Datamodule()->Connection();
}

QString TfrmMyOptions::currentTable() const
{
    const QListWidgetItem *it = lbxTables->currentItem();
    // The current item can outlive its selection, so an unselected current item counts as no table
    // and gives an empty string.
    return it && it->isSelected() ? it->text() : QString();
}

void TfrmMyOptions::setEditorEnabled(bool enabled)
{
    edtFieldName->setEnabled(enabled);
    cmbFieldType->setEnabled(enabled);
    // The size box is enabled only for the text type (index 0) and only while the editor is
    // enabled.
    edtFieldSize->setEnabled(enabled && cmbFieldType->currentIndex() == 0);
    // Enabling or disabling the name editor changes whether Save is allowed, so its state and
    // reason are worked out again here.
    edtFieldNameChange();
}

void TfrmMyOptions::setPageEnabled(bool enabled)
{
    lbxTables->setEnabled(enabled);
    lbxFields->setEnabled(enabled);
    // Enabling the page leaves Add and Delete as they are: Add waits for a table click and Delete
    // for a field click.
    if (!enabled) {
        btnAddField->setEnabled(false);
        btnDelField->setEnabled(false);
        setEditorEnabled(false);
    }
}

void TfrmMyOptions::tabPersFieldsShow()
{
    // No screen may hold a dataset over a table whose columns change.
    if (FrameMgr && FrameMgr->StackCount() > 0 &&
        AppObject->Confirm(QStringLiteral("Campos personalizados"),
                           QStringLiteral("¿Cerrar todas las pantallas?"),
                           QStringLiteral("Para hacer cambios en los campos personalizados se "
                                          "deben cerrar todas las pantallas abiertas de la "
                                          "aplicación."))) {
        // CloseAll gets the main window's progress bar when the main form is a TfrmMyMain, and
        // null otherwise.
        auto *main = qobject_cast<TfrmMyMain *>(AppObject->MainForm());
        FrameMgr->CloseAll(main ? main->ProgressBar : nullptr);
    }
    // Checked after the close attempt: if the user declines or some screen stays open,
    // StackCount() > 0 and the page is filled but stays disabled.
    const bool free = !FrameMgr || FrameMgr->StackCount() == 0;
    lbxTables->clear();
    lbxFields->clear();
    btnAddField->setEnabled(false);
    btnDelField->setEnabled(false);
    setEditorEnabled(false);
    kv::data::Connection *conn = connection();
    if (conn)
        lbxTables->addItems(kv::CustomFieldTables(*conn));
    setPageEnabled(free && conn);
}

void TfrmMyOptions::lbxTablesClick()
{
    const QString table = currentTable();
    kv::data::Connection *conn = connection();
    if (table.isEmpty() || !conn)
        return;
    // After a table is picked, Add is enabled, while Delete waits for a field and the editor stays
    // read-only.
    lbxFields->clear();
    for (const kv::CustomField &f : kv::CustomFieldsOf(*conn, table))
        lbxFields->addItem(f.name);
    btnAddField->setEnabled(true);
    btnDelField->setEnabled(false);
    setEditorEnabled(false);
}

void TfrmMyOptions::lbxFieldsClick()
{
    const QListWidgetItem *it = lbxFields->currentItem();
    kv::data::Connection *conn = connection();
    if (!it || !it->isSelected() || !conn)
        return;
    // The editor shows the chosen field read-only; a size of 0 or less leaves the size box at its
    // previous value.
    for (const kv::CustomField &f : kv::CustomFieldsOf(*conn, currentTable())) {
        if (f.name != it->text())
            continue;
        edtFieldName->setText(f.name);
        cmbFieldType->setCurrentIndex(int(f.type));
        if (f.size > 0)
            edtFieldSize->setValue(f.size);
    }
    setEditorEnabled(false);
    btnDelField->setEnabled(true);
}

void TfrmMyOptions::btnAddFieldClick()
{
    // The field list is locked while a new field is typed, so a click cannot overwrite the editor;
    // btnSaveFieldClick unlocks it after a save that succeeds.
    lbxFields->setEnabled(false);
    btnDelField->setEnabled(false);
    edtFieldName->clear();
    cmbFieldType->setCurrentIndex(0);
    edtFieldSize->setValue(40);
    setEditorEnabled(true);
    edtFieldName->setFocus();
}

void TfrmMyOptions::edtFieldNameChange()
{
    const QString name = edtFieldName->text();
    // Qt::MatchFixedString compares without case unless MatchCaseSensitive is added, so "Nombre"
    // clashes with an existing "NOMBRE".
    const QList<QListWidgetItem *> same = lbxFields->findItems(name, Qt::MatchFixedString);
    QString why;
    // The first reason that applies wins: disabled editor, then empty name, then duplicate name.
    if (!edtFieldName->isEnabled())
        why = QStringLiteral("Elija la tabla y pulse \"Añadir\" para crear un campo");
    else if (name.trimmed().isEmpty())
        why = QStringLiteral("Escriba el nombre del campo");
    else if (!same.isEmpty())
        why = QStringLiteral("Ya existe el campo \"%1\" (las mayúsculas no cuentan)")
                  .arg(same.first()->text());
    // An empty reason means Save is allowed; otherwise the reason shows both as the tooltip and
    // beside the button.
    btnSaveField->setEnabled(why.isEmpty());
    btnSaveField->setToolTip(why);
    lblWhyNoSave->setText(why);
}

void TfrmMyOptions::cmbFieldTypeChange()
{
    // The enabled state of the combo stands for the enabled state of the editor, so the size box
    // stays grey while the editor is off.
    edtFieldSize->setEnabled(cmbFieldType->isEnabled() && cmbFieldType->currentIndex() == 0);
}

void TfrmMyOptions::btnSaveFieldClick()
{
    kv::data::Connection *conn = connection();
    const QString table = currentTable();
    if (!conn || table.isEmpty())
        return;
    try {
        // The name is saved trimmed, and the size value is passed whatever type is chosen.
        kv::AddCustomField(*conn, table, edtFieldName->text().trimmed(),
                           kv::CustomFieldType(cmbFieldType->currentIndex()),
                           edtFieldSize->value());
    } catch (const kv::ECustomFieldError &e) {
        // The editor stays open so that the name can be corrected.
        AppObject->ShowErrorBox(e.message());
        return;
    }
    // After a successful add, the editor closes, the list unlocks, the table's datasets are
    // reopened and the field list is read again from the database.
    setEditorEnabled(false);
    lbxFields->setEnabled(true);
    AppObject->RefreshPending = true;
    reopenDatasetsOf(table);
    lbxTablesClick();
}

void TfrmMyOptions::btnDelFieldClick()
{
    // The field deleted is the one chosen in the list, whatever the name editor shows.
    const QListWidgetItem *it = lbxFields->currentItem();
    kv::data::Connection *conn = connection();
    const QString table = currentTable();
    if (!it || !it->isSelected() || !conn || table.isEmpty())
        return;
    const QString name = it->text();
    // Nothing is deleted unless the user confirms.
    if (!AppObject->Confirm(QStringLiteral("Eliminar campo"),
                            QStringLiteral("¿Está seguro de querer eliminar el campo ") + name +
                                QStringLiteral("?"),
                            QStringLiteral("Si continúa perderá toda la información introducida "
                                           "en dicho campo de la tabla ") +
                                table + QStringLiteral(".")))
        return;
    try {
        kv::DeleteCustomField(*conn, table, name);
    } catch (const kv::ECustomFieldError &e) {
        AppObject->ShowErrorBox(e.message());
        return;
    }
    // Same follow-up as a save: refresh flag, reopened datasets and a reloaded field list.
    AppObject->RefreshPending = true;
    reopenDatasetsOf(table);
    lbxTablesClick();
    btnDelField->setEnabled(false);
}
