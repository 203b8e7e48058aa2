#include "Comunes/Dialog.h"

#include "Comunes/MyApp.h"
#include "platform/widgets/DateField.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmDialog::TfrmDialog(QWidget *parent)
    : QDialog(parent ? parent
                     : (AppObject && AppObject->MainForm() ? AppObject->MainForm() : nullptr))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(425, 257);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    btnOk = new QPushButton(QStringLiteral("Aceptar"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    for (QPushButton *b : {btnOk, btnCancel})
        b->setMinimumSize(75, 25);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // A date typed and not yet taken is taken first; one that is refused keeps the dialog.
        for (kv::NullableDateEdit *d : findChildren<kv::NullableDateEdit *>())
            if (d->isVisibleTo(this) && !d->commitText()) {
                d->setFocus();
                d->selectAll();
                return;
            }
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(buttons);
}

void TfrmDialog::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        QRect r = frameGeometry();
        if (owner && owner->isVisible())
            r.moveCenter(owner->frameGeometry().center());
        else if (const QScreen *s = screen())
            r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}
