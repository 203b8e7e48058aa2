#pragma once
// The application object: one instance, AppObject, through which every part reaches the shared
// services (settings, options, messages, prompts, progress, folders, the data module).

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QDialog;
class QWidget;
class TConfig;
class TOptions;
class TWaitDlg;
class TMyDatamodule;
class QMainWindow;
class QSoundEffect;
class TMyFrameError;
class TfrmMySplash;

// Where the modal messages and prompts go. The default shows Qt dialogs; tests install one that
// records what was said and gives scripted answers (see tests/support/RecordingPrompts.h).
// The default shows line breaks of a detail as blanks; when no window can be shown (no widget
// application), the message goes to stderr and to the error banner instead of vanishing, and
// confirm and the prompts answer "no".
class IUserPrompts
{
public:
    virtual ~IUserPrompts() = default;
    virtual void errorBox(const QString &text, const QString &detail) = 0;
    virtual void info(const QString &caption, const QString &text, const QString &detail) = 0;
    // A box with the warning icon; prompts that draw no icons show it as information.
    virtual void warning(const QString &caption, const QString &text, const QString &detail)
    {
        info(caption, text, detail);
    }
    virtual bool confirm(const QString &caption, const QString &text, const QString &detail) = 0;
    virtual bool askPassword(const QString &title, const QString &description,
                             QString &password) = 0;
    virtual bool askDate(const QString &caption, const QString &title, QDate &date,
                         const QString &description) = 0;
};

// Creates a form (about, options, welcome) parented to the given window.
using FormFactory = std::function<QDialog *(QWidget *parent)>;

class TMyApp : public QObject
{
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
    // A plain string of the system-wide settings of company and product; defaultValue when absent.
    void ReadMachineSetting(const QString &name, const QString &defaultValue, QString &value) const;
    QString ReadMachineSetting(const QString &name, const QString &defaultValue = QString()) const;

    // The start-up window: shown by the program's start-up (only when "splash.jpg" is beside the
    // program), closed by the main window when it is first shown.
    void ShowSplash();
    void CloseSplash();
    TfrmMySplash *Splash() const;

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
    // Closes the welcome form while it shows (a file was given to open instead); false when it
    // was not showing.
    bool CloseWelcome();

    // The refresh-pending flag: set by work that changes data from a modal window (generation,
    // remittance, export, import, options). It reads and is set as a bool. Setting it emits
    // refreshPendingSet: the main window then brings the open screens up to date as soon as the
    // program is out of its modal windows, whether the work set it before or after its window
    // closed.
    class TRefreshPendingFlag
    {
    public:
        TRefreshPendingFlag &operator=(bool value)
        {
            m_value = value;
            if (value && onSet)
                onSet();
            return *this;
        }
        operator bool() const { return m_value; }
        std::function<void()> onSet;

    private:
        bool m_value = false;
    };
    TRefreshPendingFlag RefreshPending;

    // Messages (non-modal banner and modal boxes), prompts and status-bar progress.
    //
    // ShowError adds msg to the error banner (joined by " - " to what it shows), plays
    // "error.wav" and emits errorShown. The silent-abort text "Operation aborted" shows nothing.
    // The banner lives in the widget given to SetErrorFrameParent (the main window's panel above
    // the screens; placed first in its box layout), which makes it at once, hidden but keeping
    // its strip, so that the screens never move when it shows or hides; without such a widget it
    // is made on the first message inside the main window's central widget; with neither, the
    // message goes to stderr.
    void ShowError(const QString &msg);
    // The message of e; a silent abort (EAbort, kv::data::SilentAbort) shows nothing.
    void ShowError(const std::exception &e);
    // Hides the banner when its last message is more than a second old (the main window calls it
    // on key presses other than Tab and Shift, and when a modal state begins or ends).
    void HideStaleError();
    void SetErrorFrameParent(QWidget *parent);
    TMyFrameError *ErrorFrame() const;
    void SetErrorSoundEnabled(bool enabled) { m_errorSound = enabled; }
    void ShowErrorBox(const QString &text, const QString &detail = QString());
    void ShowInfo(const QString &caption, const QString &text, const QString &detail = QString());
    void ShowWarning(const QString &caption, const QString &text,
                     const QString &detail = QString());
    bool Confirm(const QString &caption, const QString &text, const QString &detail = QString());
    bool AskPassword(const QString &title, const QString &description, QString &password);
    bool AskDate(const QString &caption, const QString &title, QDate &date,
                 const QString &description);
    // Status-bar progress with the hourglass cursor: max 0 keeps the bar's maximum; StepProgress
    // with pos 0 advances the bar by one. Calls do not nest.
    void BeginProgress(const QString &msg, int max);
    void StepProgress(int pos);
    void EndProgress();
    void SetStatusInfo(const QString &text);

    // Replaces where modal messages go (tests); returns the previous one. Null restores the
    // default.
    IUserPrompts *SetPrompts(IUserPrompts *prompts);
    IUserPrompts &Prompts();

signals:
    // The banner's whole line after a message (the banner itself shows it; a message that could
    // not be shown in a box comes here too).
    void errorShown(const QString &accumulated);
    // The main window's status bar shows these.
    void statusInfoChanged(const QString &text);
    void progressBegun(const QString &msg, int max);
    void progressStepped(int pos);
    void progressEnded();
    // RefreshPending was set.
    void refreshPendingSet();

private:
    std::unique_ptr<TConfig> m_config;
    std::unique_ptr<TOptions> m_optionsStore;
    std::unique_ptr<TWaitDlg> m_waitDlg;
    std::unique_ptr<IUserPrompts> m_defaultPrompts;
    IUserPrompts *m_prompts = nullptr;
    TMyDatamodule *m_datamodule = nullptr;
    QMainWindow *m_mainForm = nullptr;
    FormFactory m_about, m_options, m_welcome;
    QPointer<QDialog> m_welcomeShown; // the welcome form while it shows
    void CreateErrorFrame(QWidget *parent);
    QPointer<QWidget> m_errorFrame; // a TMyFrameError, owned by its parent
    QPointer<QWidget> m_errorParent;
    QSoundEffect *m_sound = nullptr;
    bool m_errorSound = true;
    bool m_progressCursor = false;
    QPointer<QWidget> m_splash; // a TfrmMySplash
};

// Loads Qt's Spanish texts (standard buttons and dialogs, context menus, the calendar) into the
// application, then the program's own Spanish texts for what Qt's catalogue lacks (print and file
// dialogs), and makes Spanish the default locale (month and day names); true when Qt's are found.
bool InstallSpanishTranslations();

// The one application object; created by the program's start-up (or a test's main) before any
// form exists.
extern TMyApp *AppObject;
