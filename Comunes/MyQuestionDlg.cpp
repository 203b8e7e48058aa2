/*
 * Builds a small modal prompt that asks for one value, a password or a date, chosen by the mode
 * given at construction. GroupBox1 gets a white flat background holding an icon, a title, a
 * description and both inputs. The static helpers fill in the texts, run the dialog modally and
 * copy the input back only when it is accepted, and showEvent puts the focus on whichever input is
 * visible.
 */
#include "Comunes/MyQuestionDlg.h"

#include "platform/widgets/DateField.h"
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

TdlgMyQuestion::TdlgMyQuestion(Mode mode, QWidget *parent) : TfrmDialog(parent)
{
    setObjectName(QStringLiteral("dlgMyQuestion"));
    resize(425, 208);
    GroupBox1->setAutoFillBackground(true);
    QPalette pal = GroupBox1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    GroupBox1->setPalette(pal);
    GroupBox1->setFlat(true);

    auto *icon = new QLabel(GroupBox1);
    icon->setObjectName(QStringLiteral("imgVista"));
    icon->setFixedSize(36, 36);
    icon->setPixmap(style()
                        ->standardIcon(mode == Mode::Password ? QStyle::SP_MessageBoxWarning
                                                              : QStyle::SP_MessageBoxQuestion)
                        .pixmap(36, 36));

    lblTitle = new QLabel(GroupBox1);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setWordWrap(true);
    lblTitle->setTextFormat(Qt::PlainText);
    QFont tf(QStringLiteral("Segoe UI"));
    tf.setPixelSize(16);
    lblTitle->setFont(tf);
    lblTitle->setStyleSheet(QStringLiteral("color: rgb(0, 90, 206);"));

    lblDesc = new QLabel(GroupBox1);
    lblDesc->setObjectName(QStringLiteral("lblDesc"));
    lblDesc->setWordWrap(true);
    lblDesc->setTextFormat(Qt::PlainText);

    EditBox = new QLineEdit(GroupBox1);
    EditBox->setObjectName(QStringLiteral("EditBox"));
    // Typing is masked even though the box is only shown in Password mode, so a typed password
    // never appears in clear.
    EditBox->setEchoMode(QLineEdit::Password);
    DateTimePicker = new kv::NullableDateEdit(GroupBox1);
    DateTimePicker->setObjectName(QStringLiteral("DateTimePicker"));
    DateTimePicker->setNullable(false);
    // Both inputs are created in every mode, so the pointers are never null. The mode only decides
    // visibility, and showEvent relies on that choice to pick the control that gets the focus.
    EditBox->setVisible(mode == Mode::Password);
    DateTimePicker->setVisible(mode == Mode::Date);

    auto *text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblDesc);
    text->addWidget(EditBox);
    text->addWidget(DateTimePicker);
    text->addStretch(1);
    auto *row = new QHBoxLayout(GroupBox1);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text, 1);
}

void TdlgMyQuestion::showEvent(QShowEvent *event)
{
    TfrmDialog::showEvent(event);
    // isVisibleTo(this) reads the visibility chosen in the constructor relative to the dialog, so
    // the check gives the same answer even while the window is still appearing.
    if (EditBox->isVisibleTo(this))
        EditBox->setFocus();
    else if (DateTimePicker->isVisibleTo(this))
        DateTimePicker->setFocus();
}

bool TdlgMyQuestion::AskPassword(const QString &title, const QString &description,
                                 QString &password, QWidget *parent)
{
    TdlgMyQuestion dlg(Mode::Password, parent);
    dlg.setWindowTitle(QStringLiteral("Contraseña"));
    dlg.lblTitle->setText(title);
    dlg.lblDesc->setText(description);
    dlg.EditBox->clear();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    password = dlg.EditBox->text();
    return true;
}

bool TdlgMyQuestion::AskDate(const QString &caption, const QString &title, QDate &date,
                             const QString &description, QWidget *parent)
{
    TdlgMyQuestion dlg(Mode::Date, parent);
    dlg.setWindowTitle(caption);
    dlg.lblTitle->setText(title);
    dlg.lblDesc->setText(description);
    // An invalid date, such as a default QDate(), starts the picker at today. The caller's
    // variable is written only after "Aceptar", so on cancel it is left untouched.
    dlg.DateTimePicker->setDate(date.isValid() ? date : QDate::currentDate());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    date = dlg.DateTimePicker->date();
    return true;
}
