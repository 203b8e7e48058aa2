/*
 * Builds the about dialog: the product name comes from the application's display name, followed by
 * a version line, web and support-email link labels, a read-only notice and an "Aceptar" button.
 * Each link label keeps its target in a dynamic "address" property, which SetWebAddress or
 * SetSupportEmail fills. Activating a link passes that address to ShellOpen, with "mailto:" added
 * for the email. On the first show only, ExtraNotice is appended to the notice, so a descendant
 * must set it before the dialog first appears.
 */
#include "Comunes/AboutFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/Utilidades.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// With external opening turned off, a click on the anchor only emits linkActivated and does not
// follow the href. The constructor's lambdas rely on that signal to open the real address.
QLabel *linkLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setCursor(Qt::PointingHandCursor);
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    l->setOpenExternalLinks(false);
    return l;
}

QString linkHtml(const QString &text)
{
    // The href "#" is never opened; the target is read from the label's "address" property
    // instead. The text is HTML-escaped, so "a&b" is shown as written rather than parsed as
    // markup.
    return QStringLiteral("<a href=\"#\" style=\"color:blue\">%1</a>").arg(text.toHtmlEscaped());
}
} // namespace

QString TfrmAbout::VersionText(const QString &version)
{
    return QStringLiteral("Versión ") + version;
}

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Acerca de"));
    // Clears only the context-help button flag and keeps every other window flag.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(500, 357);
    setStyleSheet(QStringLiteral("TfrmAbout { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                 "stop:0 #ffffff, stop:1 #dfe8f4); }"));

    lblProduct = new QLabel(QApplication::applicationDisplayName(), this);
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    QFont f = lblProduct->font();
    f.setBold(true);
    f.setPixelSize(16);
    lblProduct->setFont(f);
    lblVersion = new QLabel(VersionText(AppObject->ExeVersion()), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblWeb = linkLabel(this);
    lblEmail = linkLabel(this);
    memNotice = new QPlainTextEdit(this);
    memNotice->setObjectName(QStringLiteral("memNotice"));
    memNotice->setReadOnly(true);
    memNotice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memNotice->setPlainText(QStringLiteral(
        "Este programa se entrega tal cual, sin garantía de ningún tipo. El usuario es "
        "responsable de guardar copias de seguridad de sus datos."));
    Button1 = new QPushButton(QStringLiteral("Aceptar"), this);
    Button1->setDefault(true);

    auto *email = new QHBoxLayout;
    email->addWidget(new QLabel(QStringLiteral("Email de soporte:"), this));
    email->addWidget(lblEmail, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lblProduct);
    lay->addWidget(lblVersion);
    lay->addWidget(lblWeb);
    lay->addLayout(email);
    lay->addWidget(memNotice, 1);
    lay->addLayout(buttons);

    // The links open only web and mail addresses; what the desktop cannot open is not reported.
    connect(lblWeb, &QLabel::linkActivated, this,
            [this] { ShellOpen(lblWeb->property("address").toString()); });
    connect(lblEmail, &QLabel::linkActivated, this, [this] {
        ShellOpen(QStringLiteral("mailto:") + lblEmail->property("address").toString());
    });
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);
    Button1->setFocus();
}

void TfrmAbout::SetWebAddress(const QString &url)
{
    // The raw address goes into the property that the link lambda reads; the label only shows an
    // escaped copy of it.
    lblWeb->setProperty("address", url);
    lblWeb->setText(linkHtml(url));
}

void TfrmAbout::SetSupportEmail(const QString &email)
{
    lblEmail->setProperty("address", email);
    lblEmail->setText(linkHtml(email));
}

void TfrmAbout::showEvent(QShowEvent *e)
{
    // m_shown limits the append to the first show; without it, every reopening of the same dialog
    // would add ExtraNotice once more.
    if (!m_shown) {
        m_shown = true;
        // An empty ExtraNotice leaves the notice unchanged, with no trailing blank lines.
        if (!ExtraNotice.isEmpty())
            memNotice->setPlainText(memNotice->toPlainText() + QStringLiteral("\n\n") +
                                    ExtraNotice);
        memNotice->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Focus is given to the button again here, after the notice text has changed, as well as
        // in the constructor.
        Button1->setFocus();
    }
    QDialog::showEvent(e);
}
