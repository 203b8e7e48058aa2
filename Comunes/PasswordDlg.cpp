/*
 * Builds the change-password dialog on TfrmDialog: three password-echo edits with labelled rows,
 * inside the base's GroupBox1, beside a warning text. Typing in either new-password edit calls
 * edtNuevaChange, which blocks OK with a reason while the two differ. accept checks the match,
 * checks the current password when the file's connection is open, then asks the data module to
 * change it, records the result and closes.
 */
#include "Comunes/PasswordDlg.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyDatamodule.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TdlgPassword::TdlgPassword(TMyDatamodule *dm, QWidget *parent)
    : TfrmDialog(parent), m_dm(dm ? dm : (AppObject ? AppObject->Datamodule() : nullptr))
{
    setWindowTitle(QStringLiteral("Cambiar contraseña"));
    setProperty("HelpContext", QStringLiteral("contrasena"));

    auto makeEdit = [this](const char *name) {
        auto *e = new QLineEdit(GroupBox1);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    edtActual = makeEdit("edtActual");
    edtNueva = makeEdit("edtNueva");
    edtRepetir = makeEdit("edtRepetir");
    Label1 = new QLabel(
        QStringLiteral("Esta opción le permite establecer una contraseña para poder abrir el "
                       "archivo de la asociación. Tenga en cuenta que si la olvida no hay forma "
                       "de recuperarla y perdería sus datos."),
        GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    auto *form = new QFormLayout;
    auto addRow = [&](const QString &text, QLineEdit *edit) {
        auto *label = new QLabel(text, GroupBox1);
        // The & in each label text together with setBuddy lets Alt plus that letter focus the
        // edit.
        label->setBuddy(edit);
        form->addRow(label, edit);
    };
    addRow(QStringLiteral("Contraseña &actual"), edtActual);
    addRow(QStringLiteral("&Nueva contraseña"), edtNueva);
    addRow(QStringLiteral("&Repetir"), edtRepetir);
    auto *row = new QHBoxLayout(GroupBox1);
    row->addLayout(form, 1);
    row->addWidget(Label1, 1);

    connect(edtNueva, &QLineEdit::textChanged, this, &TdlgPassword::edtNuevaChange);
    connect(edtRepetir, &QLineEdit::textChanged, this, &TdlgPassword::edtNuevaChange);
    edtActual->setFocus();
}

void TdlgPassword::edtNuevaChange()
{
    // An empty reason allows OK; two empty new fields count as equal.
    SetOkReason(edtNueva->text() == edtRepetir->text()
                    ? QString()
                    : QStringLiteral("La contraseña nueva y su repetición no coinciden."));
}

void TdlgPassword::accept()
{
    // The match is checked again here, so accept never goes on while the two differ.
    if (edtNueva->text() != edtRepetir->text())
        return;
    // The current password is checked only while the connection is open; otherwise this check is
    // skipped.
    if (m_dm && m_dm->Connection().isOpen() && !m_dm->IsCurrentPassword(edtActual->text())) {
        m_dm->ShowWrongPassword();
        edtActual->setFocus(Qt::OtherFocusReason);
        edtActual->selectAll();
        return;
    }
    // The dialog closes after any change attempt; Changed reports what ChangePassword returned.
    if (m_dm)
        m_changed = m_dm->ChangePassword(edtNueva->text(), edtActual->text());
    TfrmDialog::accept();
}
