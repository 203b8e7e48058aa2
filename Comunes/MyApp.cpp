#include "Comunes/MyApp.h"
#include "Comunes/AccessibleNames.h"

#include "Comunes/Config.h"
#include "Comunes/Misc.h"
#include "Comunes/MyDatamodule.h"
#include "Comunes/MyFrameError.h"
#include "Comunes/MyQuestionDlg.h"
#include "Comunes/MySplash.h"
#include "Comunes/Options.h"
#include "Comunes/Utilidades.h"
#include "Comunes/WaitDlg.h"
#include "platform/data/DataError.h"
#include "platform/widgets/DataControls.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QSoundEffect>
#include <QTranslator>
#include <QUrl>
#include <cstdio>
#include <memory>

TMyApp *AppObject = nullptr;

static void initSoundResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(kvsound);
        return true;
    }();
    Q_UNUSED(done)
}

namespace
{

bool canShowWindows()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// A detail is shown on one line: every line break becomes a blank.
QString oneLine(const QString &detail)
{
    QString s = detail;
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\n', u' ');
    s.replace(u'\r', u' ');
    return s;
}

// The message could not be shown in a window: it still reaches the user.
void fallBack(const QString &caption, const QString &text, const QString &detail)
{
    QString line = caption + QStringLiteral(": ") + text;
    if (!detail.isEmpty())
        line += QStringLiteral(" (") + oneLine(detail) + u')';
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A box that could not be shown: stderr, and whoever shows the banner's text.
void boxFallBack(const QString &caption, const QString &text, const QString &detail)
{
    fallBack(caption, text, detail);
    if (AppObject)
        emit AppObject->errorShown(detail.isEmpty() ? text : text + u' ' + oneLine(detail));
}

// What the box shows of a detail under its text; more than this makes a box taller than the
// screen (one line for each member of a run that failed).
constexpr int kShownLines = 6;
constexpr int kShownChars = 600;

// An error or a question shows its detail on one line; an information box (the result of a
// process: a total, then who was left out and why) keeps one fact per line. A long detail is
// summed up by its first lines, and the whole of it goes to the box's scrolled details, so the
// box and its buttons stay on the screen.
int showBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
            const QString &detail, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    // A detail that only repeats the text is not shown a second time.
    if (!detail.isEmpty() && detail != text) {
        QString lines = detail;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.replace(u'\r', u'\n');
        const bool factPerLine = icon == QMessageBox::Information;
        const QString shown = factPerLine ? lines : oneLine(detail);
        const QStringList parts = lines.split(u'\n', Qt::SkipEmptyParts);
        if (parts.size() <= kShownLines && shown.size() <= kShownChars) {
            box.setInformativeText(shown);
        } else {
            QStringList head;
            qsizetype chars = 0;
            for (const QString &part : parts) {
                if (head.size() == kShownLines - 1 || chars + part.size() > kShownChars)
                    break;
                head << part;
                chars += part.size();
            }
            if (head.isEmpty())
                head << parts.front().left(kShownChars - 1) + QChar(0x2026);
            QString summary = head.join(factPerLine ? QStringLiteral("\n") : QStringLiteral(" "));
            summary += QStringLiteral("\n\nEl texto completo está en los detalles.");
            box.setInformativeText(summary);
            box.setDetailedText(parts.join(u'\n'));
        }
    }
    return box.exec();
}

class QtPrompts : public IUserPrompts
{
public:
    void errorBox(const QString &text, const QString &detail) override
    {
        if (!canShowWindows()) {
            boxFallBack(QStringLiteral("Error"), text, detail);
            return;
        }
        showBox(QMessageBox::Critical, QStringLiteral("Error"), text, detail, QMessageBox::Ok);
    }
    void info(const QString &caption, const QString &text, const QString &detail) override
    {
        if (!canShowWindows()) {
            boxFallBack(caption, text, detail);
            return;
        }
        showBox(QMessageBox::Information, caption, text, detail, QMessageBox::Ok);
    }
    void warning(const QString &caption, const QString &text, const QString &detail) override
    {
        if (!canShowWindows()) {
            boxFallBack(caption, text, detail);
            return;
        }
        showBox(QMessageBox::Warning, caption, text, detail, QMessageBox::Ok);
    }
    bool confirm(const QString &caption, const QString &text, const QString &detail) override
    {
        if (!canShowWindows()) {
            boxFallBack(caption, text, detail);
            return false;
        }
        return showBox(QMessageBox::Question, caption, text, detail,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    bool askPassword(const QString &title, const QString &description, QString &password) override
    {
        if (!canShowWindows()) {
            boxFallBack(QStringLiteral("Contraseña"), title, description);
            return false;
        }
        return TdlgMyQuestion::AskPassword(title, description, password, owner());
    }
    bool askDate(const QString &caption, const QString &title, QDate &date,
                 const QString &description) override
    {
        if (!canShowWindows()) {
            boxFallBack(caption, title, description);
            return false;
        }
        return TdlgMyQuestion::AskDate(caption, title, date, description, owner());
    }

private:
    static QWidget *owner() { return AppObject ? AppObject->MainForm() : nullptr; }
};

} // namespace

TMyApp::TMyApp()
    : m_config(std::make_unique<TConfig>()), m_optionsStore(std::make_unique<TOptions>()),
      m_waitDlg(std::make_unique<TWaitDlg>()), m_defaultPrompts(std::make_unique<QtPrompts>())
{
    initSoundResources();
    // Every window's inputs are named by their visible labels as they show.
    kv::AccessibleNamer::install();
    m_config->Company = QStringLiteral("VRQ");
    m_config->Product = QStringLiteral("TestApp");
    m_config->MaximizeForm = true;
    RefreshPending.onSet = [this] { emit refreshPendingSet(); };
    // A value a bound control cannot write is told in the error banner.
    kv::DataBinder::setErrorHandler([this](const QString &m) { ShowError(m); });
}

TMyApp::~TMyApp()
{
    delete m_splash.data();
}

void TMyApp::SetCompany(const QString &name)
{
    m_config->Company = name;
}
void TMyApp::SetProduct(const QString &name)
{
    m_config->Product = name;
}
QString TMyApp::Company() const
{
    return m_config->Company;
}
QString TMyApp::Product() const
{
    return m_config->Product;
}

QString TMyApp::AppPath() const
{
    return QCoreApplication::applicationDirPath() + u'/';
}

QString TMyApp::CommonDataPath() const
{
    const QString path = GetCommonAppDataPath() + u'/' + Company() + u'/' + Product() + u'/';
    QDir().mkpath(path);
    return path;
}

QString TMyApp::RegistryKey() const
{
    return QStringLiteral("Software\\") + Company() + u'\\' + Product();
}

QString TMyApp::ExeVersion() const
{
    return GetExeVersion();
}

void TMyApp::ReadMachineSetting(const QString &name, const QString &defaultValue,
                                QString &value) const
{
    m_config->ReadMachineString(name, defaultValue, value);
}

QString TMyApp::ReadMachineSetting(const QString &name, const QString &defaultValue) const
{
    QString value;
    ReadMachineSetting(name, defaultValue, value);
    return value;
}

void TMyApp::ShowSplash()
{
    if (m_splash || !canShowWindows())
        return;
    auto *splash = new TfrmMySplash(ShippedDataPath(QStringLiteral("splash.jpg")));
    m_splash = splash;
    if (splash->HasPicture()) {
        splash->show();
        splash->repaint();
        QApplication::processEvents();
    }
}

void TMyApp::CloseSplash()
{
    delete m_splash.data();
}

TfrmMySplash *TMyApp::Splash() const
{
    return static_cast<TfrmMySplash *>(m_splash.data());
}

TConfig &TMyApp::cfgMain()
{
    return *m_config;
}
TOptions &TMyApp::Options()
{
    return *m_optionsStore;
}
TWaitDlg &TMyApp::WaitDlg()
{
    return *m_waitDlg;
}

bool TMyApp::IsConnected() const
{
    return m_datamodule && m_datamodule->Connected();
}

void TMyApp::LoadOptions()
{
    m_optionsStore->Load(*m_config);
}
void TMyApp::SaveOptions()
{
    m_optionsStore->Save(*m_config);
}

static void showForm(const FormFactory &f, QWidget *parent)
{
    if (!f)
        return;
    // Owned here for the length of exec(); deleted when it returns.
    const std::unique_ptr<QDialog> d(f(parent));
    if (!d)
        return;
    d->exec();
}

void TMyApp::ShowAbout()
{
    showForm(m_about, m_mainForm);
}
void TMyApp::ShowOptions()
{
    showForm(m_options, m_mainForm);
}
void TMyApp::ShowWelcome()
{
    if (!m_welcome)
        return;
    const std::unique_ptr<QDialog> d(m_welcome(m_mainForm));
    if (!d)
        return;
    m_welcomeShown = d.get();
    d->exec();
}

bool TMyApp::CloseWelcome()
{
    if (!m_welcomeShown || !m_welcomeShown->isVisible())
        return false;
    m_welcomeShown->reject();
    return true;
}

void TMyApp::SetErrorFrameParent(QWidget *parent)
{
    m_errorParent = parent;
    if (m_errorFrame && parent && m_errorFrame->parentWidget() != parent) {
        delete m_errorFrame.data();
    }
    // The banner's strip is there from the start, empty while no message shows: showing and
    // hiding it never moves the screen below, so a click aimed just as it appears or goes lands
    // where it was aimed.
    if (parent && !m_errorFrame && canShowWindows())
        CreateErrorFrame(parent);
}

void TMyApp::CreateErrorFrame(QWidget *parent)
{
    auto *frame = new TMyFrameError(parent);
    if (auto *box = qobject_cast<QBoxLayout *>(parent->layout()))
        box->insertWidget(0, frame);
    m_errorFrame = frame;
}

TMyFrameError *TMyApp::ErrorFrame() const
{
    return static_cast<TMyFrameError *>(m_errorFrame.data());
}

void TMyApp::ShowError(const QString &msg)
{
    if (msg == QLatin1String(kSilentAbortMessage))
        return;
    if (m_errorSound && canShowWindows()) {
        if (!m_sound) {
            m_sound = new QSoundEffect(this);
            m_sound->setSource(QUrl(QStringLiteral("qrc:/sound/error.wav")));
        }
        m_sound->play();
    }
    if (!m_errorFrame && canShowWindows()) {
        QWidget *parent = m_errorParent;
        if (!parent && m_mainForm)
            parent = m_mainForm->centralWidget();
        if (parent)
            CreateErrorFrame(parent);
    }
    if (TMyFrameError *frame = ErrorFrame()) {
        frame->ShowError(msg);
        emit errorShown(frame->Text());
    } else {
        fallBack(QStringLiteral("Error"), msg, QString());
        emit errorShown(msg);
    }
}

void TMyApp::ShowError(const std::exception &e)
{
    if (dynamic_cast<const EAbort *>(&e) || dynamic_cast<const kv::data::SilentAbort *>(&e))
        return;
    if (const auto *app = dynamic_cast<const EAppError *>(&e))
        ShowError(app->message());
    else if (const auto *data = dynamic_cast<const kv::data::DataError *>(&e))
        ShowError(data->message());
    else
        ShowError(QString::fromLocal8Bit(e.what()));
}

void TMyApp::HideStaleError()
{
    if (TMyFrameError *frame = ErrorFrame())
        frame->HideIfStale(TMyFrameError::TickCount());
}

void TMyApp::ShowErrorBox(const QString &text, const QString &detail)
{
    Prompts().errorBox(text, detail);
}
void TMyApp::ShowInfo(const QString &caption, const QString &text, const QString &detail)
{
    Prompts().info(caption, text, detail);
}
void TMyApp::ShowWarning(const QString &caption, const QString &text, const QString &detail)
{
    Prompts().warning(caption, text, detail);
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

void TMyApp::BeginProgress(const QString &msg, int max)
{
    if (!m_progressCursor && canShowWindows()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_progressCursor = true;
    }
    emit progressBegun(msg, max);
}

void TMyApp::StepProgress(int pos)
{
    emit progressStepped(pos);
}

void TMyApp::EndProgress()
{
    if (m_progressCursor) {
        QApplication::restoreOverrideCursor();
        m_progressCursor = false;
    }
    emit progressEnded();
}

void TMyApp::SetStatusInfo(const QString &text)
{
    emit statusInfoChanged(text);
}

IUserPrompts *TMyApp::SetPrompts(IUserPrompts *prompts)
{
    IUserPrompts *old = m_prompts;
    m_prompts = prompts;
    return old;
}

IUserPrompts &TMyApp::Prompts()
{
    return m_prompts ? *m_prompts : *m_defaultPrompts;
}

bool InstallSpanishTranslations()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Month and day names of calendars and date editors, whatever the machine's language.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto *translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_es"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // The texts Qt's catalogue lacks (print and file dialogs): installed after it, so they win.
    // A catalogue shipped as a file (installed with the program) goes before the built-in one.
    auto *own = new QTranslator(app);
    const QString shippedTexts = ShippedDataPath(QStringLiteral("translations/kovaria_qt_es.qm"));
    if ((!shippedTexts.isEmpty() && own->load(shippedTexts)) ||
        own->load(QStringLiteral(":/i18n/kovaria_qt_es.qm")))
        QCoreApplication::installTranslator(own);
    else
        delete own;
    // The embedded browser's own menus, where its translations are installed.
    auto *web = new QTranslator(app);
    if (web->load(QStringLiteral("qtwebengine_es"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(web);
    else
        delete web;
    return true;
}
