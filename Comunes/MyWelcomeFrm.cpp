/*
 * Builds the welcome dialog: the partner logo on the left, the entries panel in the middle, and a
 * row with the start-up check box and "Cerrar" at the bottom. The check box writes its setting on
 * each click. On the first show, showEvent calls the virtual FormShow, which sets the caption,
 * loads the check box from the same setting and calls ShowPartner to add the distributor's name
 * and logo.
 */
#include "Comunes/MyWelcomeFrm.h"

#include "Comunes/Config.h"
#include "Comunes/MyApp.h"
#include "platform/widgets/StandardIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// The one key for both the write on click and the read in FormShow.
const QString kShowWelcome = QStringLiteral("ShowWelcome");
}

TfrmMyWelcome::TfrmMyWelcome(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMyWelcome"));
    setWindowTitle(QStringLiteral("Bienvenido"));
    // Drops the title bar's help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(700, 500);
    setStyleSheet(QStringLiteral("TfrmMyWelcome { background: qlineargradient(x1:0, y1:0, x2:0, "
                                 "y2:1, stop:0 #eef3fa, stop:1 #c9d8ec); }"));

    imgPartner = new QLabel(this);
    imgPartner->setObjectName(QStringLiteral("imgPartner"));
    // The fixed box that ShowPartner scales the logo into.
    imgPartner->setFixedSize(100, 100);
    imgPartner->setAlignment(Qt::AlignCenter);
    pnlEntries = new QWidget(this);
    pnlEntries->setObjectName(QStringLiteral("pnlEntries"));
    EntriesLayout = new QVBoxLayout(pnlEntries);
    EntriesLayout->setSpacing(14);
    chkNoShow = new QCheckBox(QStringLiteral("Mostrar al inicio"), this);
    chkNoShow->setObjectName(QStringLiteral("chkNoShow"));
    btnClose = new QPushButton(QStringLiteral("Cerrar"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setIcon(kv::namedIcon(QStringLiteral("close")));
    btnClose->setFlat(true);
    // Keeps "Cerrar" from becoming the dialog's default button, so Enter does not close the dialog
    // through it.
    btnClose->setAutoDefault(false);

    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addStretch(1);
    left->addWidget(imgPartner);
    middle->addLayout(left);
    middle->addWidget(pnlEntries, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(chkNoShow);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 20, 12, 12);
    lay->addLayout(middle, 1);
    lay->addLayout(bottom);

    // The box's state is stored at each click, not on close.
    connect(chkNoShow, &QCheckBox::clicked, this,
            [](bool checked) { AppObject->cfgMain().WriteLocal(kShowWelcome, checked); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmMyWelcome::showEvent(QShowEvent *e)
{
    // FormShow runs only on the first show; later shows after a hide skip it. It runs before the
    // base handler.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(e);
}

void TfrmMyWelcome::FormShow()
{
    // The caption is rebuilt here, so ShowPartner appends to a fresh base.
    setWindowTitle(QStringLiteral("Bienvenido a ") + QApplication::applicationDisplayName());
    chkNoShow->setChecked(AppObject->cfgMain().ReadLocalBool(kShowWelcome, true));
    ShowPartner();
}

void TfrmMyWelcome::ShowPartner()
{
    const QString partner = AppObject->ReadMachineSetting(QStringLiteral("Partner"));
    // An empty partner setting leaves the caption as it is.
    if (!partner.isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral(" proporcionado por ") + partner);
    const QString logo = AppObject->ReadMachineSetting(QStringLiteral("PartnerLogo"));
    // A missing path, or a file that does not load as an image, leaves the label empty.
    if (!logo.isEmpty() && QFileInfo(logo).isFile()) {
        const QPixmap pix(logo);
        if (!pix.isNull())
            imgPartner->setPixmap(
                pix.scaled(imgPartner->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}
