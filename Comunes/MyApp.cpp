#include "Comunes/MyApp.h"

#include "Comunes/Config.h"
#include "Comunes/Options.h"
#include "Comunes/WaitDlg.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>

TMyApp *AppObject = nullptr;

namespace {
class QtPrompts : public IUserPrompts {
public:
    void errorBox(const QString &text, const QString &detail) override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text);
        box.setInformativeText(detail);
        box.exec();
    }
    void info(const QString &caption, const QString &text, const QString &detail) override
    {
        QMessageBox box(QMessageBox::Information, caption, text);
        box.setInformativeText(detail);
        box.exec();
    }
    bool confirm(const QString &caption, const QString &text, const QString &detail) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No);
        box.setInformativeText(detail);
        return box.exec() == QMessageBox::Yes;
    }
    bool askPassword(const QString &title, const QString &description, QString &password) override
    {
        bool ok = false;
        const QString p = QInputDialog::getText(nullptr, title, description, QLineEdit::Password,
                                                password, &ok);
        if (ok)
            password = p;
        return ok;
    }
    bool askDate(const QString &, const QString &, QDate &, const QString &) override { return false; }
};
} // namespace

TMyApp::TMyApp()
    : m_config(std::make_unique<TConfig>()), m_optionsStore(std::make_unique<TOptions>()),
      m_waitDlg(std::make_unique<TWaitDlg>()), m_defaultPrompts(std::make_unique<QtPrompts>())
{
}

TMyApp::~TMyApp() = default;

void TMyApp::SetCompany(const QString &name) { m_config->Company = name; }
void TMyApp::SetProduct(const QString &name) { m_config->Product = name; }
QString TMyApp::Company() const { return m_config->Company; }
QString TMyApp::Product() const { return m_config->Product; }

QString TMyApp::AppPath() const { return QCoreApplication::applicationDirPath() + '/'; }

QString TMyApp::CommonDataPath() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString path = base + '/' + Company() + '/' + Product() + '/';
    QDir().mkpath(path);
    return path;
}

QString TMyApp::RegistryKey() const
{
    return QStringLiteral("Software\\") + Company() + '\\' + Product();
}

QString TMyApp::ExeVersion() const { return QStringLiteral(KV_VERSION); }

TConfig &TMyApp::cfgMain() { return *m_config; }
TOptions &TMyApp::Options() { return *m_optionsStore; }
TWaitDlg &TMyApp::WaitDlg() { return *m_waitDlg; }

bool TMyApp::IsConnected() const { return false; }

void TMyApp::LoadOptions() { m_optionsStore->Load(*m_config); }
void TMyApp::SaveOptions() { m_optionsStore->Save(*m_config); }

static void showForm(const FormFactory &f, QMainWindow *parent)
{
    if (!f)
        return;
    QDialog *d = f(reinterpret_cast<QWidget *>(parent));
    if (!d)
        return;
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->exec();
}

void TMyApp::ShowAbout() { showForm(m_about, m_mainForm); }
void TMyApp::ShowOptions() { showForm(m_options, m_mainForm); }
void TMyApp::ShowWelcome() { showForm(m_welcome, m_mainForm); }

void TMyApp::ShowError(const QString &msg) { emit errorShown(msg); }
void TMyApp::HideStaleError() {}
void TMyApp::ShowErrorBox(const QString &text, const QString &detail) { Prompts().errorBox(text, detail); }
void TMyApp::ShowInfo(const QString &caption, const QString &text, const QString &detail)
{
    Prompts().info(caption, text, detail);
}
bool TMyApp::Confirm(const QString &caption, const QString &text, const QString &detail)
{
    return Prompts().confirm(caption, text, detail);
}
bool TMyApp::AskPassword(const QString &title, const QString &description, QString &password)
{
    return Prompts().askPassword(title, description, password);
}
bool TMyApp::AskDate(const QString &caption, const QString &title, QDate &date,
                     const QString &description)
{
    return Prompts().askDate(caption, title, date, description);
}
void TMyApp::BeginProgress(const QString &msg, int max) { emit progressBegun(msg, max); }
void TMyApp::StepProgress(int pos) { emit progressStepped(pos); }
void TMyApp::EndProgress() { emit progressEnded(); }
void TMyApp::SetStatusInfo(const QString &text) { emit statusInfoChanged(text); }

IUserPrompts *TMyApp::SetPrompts(IUserPrompts *prompts)
{
    IUserPrompts *old = m_prompts;
    m_prompts = prompts;
    return old;
}

IUserPrompts &TMyApp::Prompts() { return m_prompts ? *m_prompts : *m_defaultPrompts; }
