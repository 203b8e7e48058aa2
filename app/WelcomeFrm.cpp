/*
 * Builds the welcome screen as a column of four entries: a flat icon button with a bold title and
 * a wrapped description, where clicking either label clicks the button. The last file's path is
 * read from the local configuration once, at construction. Each show re-checks that the file
 * exists, enables or disables that entry and puts the file's base name in its title. Every button
 * hands its work to the main form and closes the screen only when an association ended up open.
 */
#include "app/WelcomeFrm.h"

#include "Comunes/Config.h"
#include "Comunes/Misc.h"
#include "Comunes/MyApp.h"
#include "app/MainFrm.h"
#include "platform/widgets/StandardIcons.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// A label that runs its entry's button when clicked.
class ClickLabel : public QLabel
{
public:
    ClickLabel(const QString &text, QPushButton *target, QWidget *parent)
        : QLabel(text, parent), m_target(target)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A disabled label ignores clicks, so the last-file entry stays inert while its file is
    // missing.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && isEnabled())
            m_target->click();
    }

private:
    QPushButton *m_target;
};

// The new and open actions give no result, so success is judged by whether a connection exists
// afterwards.
bool fileOpen()
{
    return AppObject->IsConnected();
}
} // namespace

TfrmWelcome::TfrmWelcome(QWidget *parent) : TfrmMyWelcome(parent)
{
    setObjectName(QStringLiteral("frmWelcome"));
    m_lastDB = AppObject->cfgMain().ReadLocalStr(QStringLiteral("LastDB"), QString());

    btnNew = entry(QStringLiteral("Crear una asociación nueva"),
                   QStringLiteral("Crea mediante un asistente un archivo para una asociación "
                                  "nueva"));
    btnOpen = entry(QStringLiteral("Abrir una asociación"),
                    QStringLiteral("Seleccione el archivo de la asociación con la que desea "
                                   "trabajar"));
    // The title is completed in FormShow; its two labels are kept so they can be enabled with the
    // button.
    btnLast = entry(QStringLiteral("Abrir "),
                    QStringLiteral("Abre el último archivo con el que ha estado trabajando"),
                    &lblLast, &lblLastDesc);
    btnDemo = entry(QStringLiteral("Abrir la asociación de demostración"),
                    QStringLiteral("Utilice esta opción si es la primera vez que utiliza el "
                                   "programa"));
    // The stretch after the entries keeps them packed at the top.
    EntriesLayout->addStretch(1);
    connect(btnNew, &QPushButton::clicked, this, &TfrmWelcome::btnNewClick);
    connect(btnOpen, &QPushButton::clicked, this, &TfrmWelcome::btnOpenClick);
    connect(btnLast, &QPushButton::clicked, this, &TfrmWelcome::btnLastClick);
    connect(btnDemo, &QPushButton::clicked, this, &TfrmWelcome::btnDemoClick);
}

// titleLabel and descLabel are optional out-parameters that receive the created labels.
QPushButton *TfrmWelcome::entry(const QString &title, const QString &desc, QLabel **titleLabel,
                                QLabel **descLabel)
{
    auto *box = new QWidget(pnlEntries);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *btn = new QPushButton(box);
    btn->setFlat(true);
    btn->setAutoDefault(false);
    btn->setIcon(kv::namedIcon(QStringLiteral("open")));
    btn->setIconSize(QSize(32, 32));
    btn->setFixedSize(44, 44);
    btn->setCursor(Qt::PointingHandCursor);
    auto *t = new ClickLabel(title, btn, box);
    t->setBuddy(btn); // the title names the button for screen readers
    QFont f = t->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    t->setFont(f);
    auto *d = new ClickLabel(desc, btn, box);
    d->setWordWrap(true);
    grid->addWidget(btn, 0, 0, 2, 1);
    grid->addWidget(t, 0, 1);
    grid->addWidget(d, 1, 1);
    grid->setColumnStretch(1, 1);
    EntriesLayout->addWidget(box);
    if (titleLabel)
        *titleLabel = t;
    if (descLabel)
        *descLabel = d;
    return btn;
}

void TfrmWelcome::FormShow()
{
    TfrmMyWelcome::FormShow();
    // An empty path or one that is not a file disables the button and both labels together.
    const bool exists = !m_lastDB.isEmpty() && QFileInfo(m_lastDB).isFile();
    btnLast->setEnabled(exists);
    lblLast->setEnabled(exists);
    lblLastDesc->setEnabled(exists);
    lblLast->setText(QStringLiteral("Abrir ") + FileBaseName(m_lastDB));
}

void TfrmWelcome::btnNewClick()
{
    // If the user cancels or the open fails, no connection exists and the screen stays.
    if (frmMain)
        frmMain->actNew->trigger();
    if (fileOpen())
        close();
}

void TfrmWelcome::btnOpenClick()
{
    if (frmMain)
        frmMain->actOpen->trigger();
    if (fileOpen())
        close();
}

void TfrmWelcome::btnLastClick()
{
    // With no main form, nothing happens and the screen stays.
    if (frmMain && frmMain->OpenDatabase(m_lastDB))
        close();
}

void TfrmWelcome::btnDemoClick()
{
    if (frmMain && frmMain->OpenDemo())
        close();
}
