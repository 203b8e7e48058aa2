#pragma once
// The application object: one instance, AppObject, through which every part reaches the shared
// services (settings, options, messages, prompts, progress, folders, the data module).

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;
class TConfig;
class TOptions;
class TWaitDlg;
class TMyDatamodule;
class QMainWindow;

// Where the modal messages and prompts go. The default shows Qt dialogs; tests install one that
// records what was said and gives scripted answers (see tests/support/RecordingPrompts.h).
class IUserPrompts {
public:
    virtual ~IUserPrompts() = default;
    virtual void errorBox(const QString &text, const QString &detail) = 0;
    virtual void info(const QString &caption, const QString &text, const QString &detail) = 0;
    virtual bool confirm(const QString &caption, const QString &text, const QString &detail) = 0;
    virtual bool askPassword(const QString &title, const QString &description, QString &password) = 0;
    virtual bool askDate(const QString &caption, const QString &title, QDate &date,
                         const QString &description) = 0;
};

// Creates a form (about, options, welcome) parented to the given window.
using FormFactory = std::function<QDialog *(QWidget *parent)>;

class TMyApp : public QObject {
    Q_OBJECT
public:
    TMyApp();
    ~TMyApp() override;

    // Company and product name the settings key and the data folders; nothing is cached.
    void SetCompany(const QString &name);
    void SetProduct(const QString &name);
    QString Company() const;
    QString Product() const;

    QString AppPath() const;        // folder of the program file, trailing '/'
    QString CommonDataPath() const; // the program's data folder, trailing '/', created when missing
    QString RegistryKey() const;    // "Software\<company>\<product>"
    QString ExeVersion() const;     // version of the build

    TConfig &cfgMain();
    TOptions &Options();
    TWaitDlg &WaitDlg();

    void SetDatamodule(TMyDatamodule *dm) { m_datamodule = dm; }
    TMyDatamodule *Datamodule() const { return m_datamodule; }
    bool IsConnected() const;
    void SetMainForm(QMainWindow *w) { m_mainForm = w; }
    QMainWindow *MainForm() const { return m_mainForm; }

    void LoadOptions();
    void SaveOptions();

    void SetAboutFormClass(FormFactory f) { m_about = std::move(f); }
    void SetOptionsFormClass(FormFactory f) { m_options = std::move(f); }
    void SetWelcomeFormClass(FormFactory f) { m_welcome = std::move(f); }
    void ShowAbout();
    void ShowOptions();
    void ShowWelcome(); // nothing unless the application registered its own welcome form

    // The refresh-pending flag: set by work that changes data from a modal window.
    bool RefreshPending = false;

    // Messages (non-modal banner and modal boxes), prompts and status-bar progress.
    void ShowError(const QString &msg);
    void HideStaleError();
    void ShowErrorBox(const QString &text, const QString &detail = QString());
    void ShowInfo(const QString &caption, const QString &text, const QString &detail = QString());
    bool Confirm(const QString &caption, const QString &text, const QString &detail = QString());
    bool AskPassword(const QString &title, const QString &description, QString &password);
    bool AskDate(const QString &caption, const QString &title, QDate &date,
                 const QString &description);
    void BeginProgress(const QString &msg, int max);
    void StepProgress(int pos);
    void EndProgress();
    void SetStatusInfo(const QString &text);

    // Replaces where modal messages go (tests); returns the previous one. Null restores the default.
    IUserPrompts *SetPrompts(IUserPrompts *prompts);
    IUserPrompts &Prompts();

signals:
    // The main window shows these; the framework itself holds no widget for them.
    void errorShown(const QString &accumulated);
    void statusInfoChanged(const QString &text);
    void progressBegun(const QString &msg, int max);
    void progressStepped(int pos);
    void progressEnded();

private:
    std::unique_ptr<TConfig> m_config;
    std::unique_ptr<TOptions> m_optionsStore;
    std::unique_ptr<TWaitDlg> m_waitDlg;
    std::unique_ptr<IUserPrompts> m_defaultPrompts;
    IUserPrompts *m_prompts = nullptr;
    TMyDatamodule *m_datamodule = nullptr;
    QMainWindow *m_mainForm = nullptr;
    FormFactory m_about, m_options, m_welcome;
};

// The one application object; created by the program's start-up (or a test's main) before any
// form exists.
extern TMyApp *AppObject;
