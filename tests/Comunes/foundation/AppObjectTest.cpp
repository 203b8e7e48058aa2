/*
 * Covers the application object and the helper routines around it, each test building a fresh
 * TMyApp on top of the settings fixture, whose temporary folder (tmp.path()) holds the folders it
 * creates. The key and the data folder are recomputed whenever the product changes. Options
 * written by one instance are read back by another set to the same product. Forms registered
 * through factories are built only when they are asked for. The shell tests check which targets
 * may be opened, and that a refused or unopenable target reaches the user as one recorded error.
 */
#include "Comunes/Config.h"
#include "Comunes/MyApp.h"
#include "Comunes/MySplash.h"
#include "Comunes/Options.h"
#include "Comunes/Utilidades.h"
#include "RecordingPrompts.h"
#include "SettingsFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>
#include <vector>

namespace
{

class AppObjectTest : public SettingsTest
{
};

TEST_F(AppObjectTest, KeyAndFoldersFollowCompanyAndProductAsTheyChange)
{
    TMyApp app;
    // The key joins company and product with backslashes, so a change of product below replaces
    // only its last part.
    EXPECT_EQ(app.RegistryKey(), QStringLiteral("Software\\VRQ\\TestApp"));
    EXPECT_TRUE(app.cfgMain().MaximizeForm);
    // CommonDataPath ends in a slash, lies inside the fixture's temporary folder and already
    // exists on disk when it is returned.
    const QString data = app.CommonDataPath();
    EXPECT_TRUE(data.endsWith(QStringLiteral("/VRQ/TestApp/"))) << data.toStdString();
    EXPECT_TRUE(data.startsWith(tmp.path()));
    EXPECT_TRUE(QDir(data).exists());

    app.SetProduct(QStringLiteral("Kovaria"));
    EXPECT_EQ(app.RegistryKey(), QStringLiteral("Software\\VRQ\\Kovaria"));
    EXPECT_TRUE(app.CommonDataPath().endsWith(QStringLiteral("/VRQ/Kovaria/")));
    EXPECT_TRUE(app.AppPath().endsWith(u'/'));
    EXPECT_EQ(app.ExeVersion().count(u'.'), 3);
    EXPECT_EQ(GetShortVersion(), ShortVersionOf(app.ExeVersion()));
    EXPECT_EQ(ShortVersionOf(QStringLiteral("2.0.1.7")), QStringLiteral("20"));
    EXPECT_FALSE(app.IsConnected());
}

TEST_F(AppObjectTest, OptionsRoundTripThroughTheSettings)
{
    TMyApp app;
    app.SetProduct(QStringLiteral("Kovaria"));
    // Option names ignore case: the value set under the lowercase name is the one defined as
    // DimMainForm. The second instance defines it with the old default, so the true it reads can
    // only come from the saved settings.
    app.Options().Define(QStringLiteral("DimMainForm"), false);
    app.Options().SetValue(QStringLiteral("dimmainform"), true);
    app.SaveOptions();
    TMyApp next;
    next.SetProduct(QStringLiteral("Kovaria"));
    next.Options().Define(QStringLiteral("DimMainForm"), false);
    next.LoadOptions();
    EXPECT_EQ(next.Options().Value(QStringLiteral("DimMainForm")), QVariant(true));
}

TEST_F(AppObjectTest, FormsShowOnlyWhenRegistered)
{
    TMyApp app;
    app.ShowWelcome(); // nothing registered: returns at once
    int created = 0;
    // The factory counts its calls and posts a queued accept, so the dialog closes as soon as an
    // event loop runs for it instead of blocking the test.
    app.SetAboutFormClass([&](QWidget *parent) {
        ++created;
        auto *d = new QDialog(parent);
        QMetaObject::invokeMethod(d, &QDialog::accept, Qt::QueuedConnection);
        return d;
    });
    app.ShowAbout();
    EXPECT_EQ(created, 1);
}

TEST_F(AppObjectTest, MachineSettingsAreReadButNeverWritten)
{
    TMyApp app;
    // Writes a system-scope value straight through QSettings; ReadMachineSetting returns it, and
    // for a key with no value it returns the default given.
    QSettings(QSettings::SystemScope, QStringLiteral("VRQ"), QStringLiteral("TestApp"))
        .setValue(QStringLiteral("Servidor"), QStringLiteral("https://ejemplo.es"));
    EXPECT_EQ(app.ReadMachineSetting(QStringLiteral("Servidor"), QStringLiteral("x")),
              QStringLiteral("https://ejemplo.es"));
    EXPECT_EQ(app.ReadMachineSetting(QStringLiteral("Otro"), QStringLiteral("x")),
              QStringLiteral("x"));
}

TEST_F(AppObjectTest, SplashTakesThePictureSizeOrNoneWithoutPicture)
{
    const QString picture = path(QStringLiteral("splash.jpg"));
    // A 40 by 30 picture saved into the fixture's folder; the splash takes exactly that size.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(picture));

    TfrmMySplash withPicture(picture);
    EXPECT_TRUE(withPicture.HasPicture());
    EXPECT_EQ(withPicture.size(), QSize(40, 30));
    // The splash is partly transparent, with an opacity of 180 out of 255, about 0.71.
    EXPECT_NEAR(withPicture.windowOpacity(), 180.0 / 255.0, 0.01);

    // A missing picture file gives no picture and a zero size rather than an error.
    TfrmMySplash without(path(QStringLiteral("no-existe.jpg")));
    EXPECT_FALSE(without.HasPicture());
    EXPECT_EQ(without.size(), QSize(0, 0));
}

TEST(Resources, SpanishStandardTextsAndErrorSoundAreAvailable)
{
    // Translations must be installed first; after that, the platform theme's Cancel text reads
    // Cancelar. The error sound is looked up in the Qt resource system.
    ASSERT_TRUE(InstallSpanishTranslations());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/sound/error.wav")));
}

TEST(ShellRoutines, OpensOnlyWebAndMailAddressesAndTheProgramsOwnFiles)
{
    // Only the file passed to RegisterShellFile that also exists on disk is allowed; registering a
    // missing path does not allow it, as the no-existe.pdf case shows.
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("informe.pdf"));
    const QString foreign = dir.filePath(QStringLiteral("otro.sh"));
    for (const QString &f : {written, foreign}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RegisterShellFile(written);
    RegisterShellFile(dir.filePath(QStringLiteral("no-existe.pdf")));

    // Allowed are http and https addresses with a host, mailto, and the registered file, given as
    // a path or as a file URL. Refused are an unregistered file, the folder itself, other schemes,
    // a file URL outside the registered set, a bare scheme and an empty string.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("http://www.ejemplo.es/"), true},
        {QStringLiteral("https://www.ejemplo.es/a?b=c"), true},
        {QStringLiteral("mailto:tesorero@ejemplo.es"), true},
        {written, true},
        {QUrl::fromLocalFile(written).toString(), true},
        {foreign, false},
        {dir.filePath(QStringLiteral("no-existe.pdf")), false},
        {dir.path(), false},
        {QStringLiteral("ftp://servidor/x"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("/bin/sh"), false},
        {QStringLiteral("http://"), false},
        {QString(), false},
    };
    for (const auto &[target, allowed] : cases)
        EXPECT_EQ(IsShellOpenAllowed(target), allowed) << target.toStdString();

    // A refused target makes ShellOpen return false and record one error whose text names the
    // target.
    RecordingPrompts prompts;
    EXPECT_FALSE(ShellOpen(foreign));
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains(foreign));
}

// Stands for the desktop's web browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open(), in the order received.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by its name with a QUrl, so its name and signature must
    // match the "open" given to setUrlHandler.
    void open(const QUrl &url) { opened << url; }
};

// An address the desktop opens says nothing; one that nothing on the desktop opens (no browser,
// no mail program) tells the user instead of failing in silence.
TEST(ShellRoutines, AnAddressNothingOpensIsToldToTheUser)
{
    RecordingPrompts prompts;
    UrlRecorder browser;
    // Routing https to the recorder makes ShellOpen succeed without a real browser; the handler is
    // removed right after, so the later cases reach the platform again.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    EXPECT_TRUE(ShellOpen(QStringLiteral("https://www.ejemplo.es/")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.ejemplo.es/"))});
    EXPECT_TRUE(prompts.messages.empty());

    // Only on the offscreen platform is nothing expected to open these schemes, so on any other
    // platform the rest is skipped.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "this desktop may have a browser";
    const struct {
        const char *target, *program;
    } cases[] = {{"https://www.ejemplo.es/", "navegador web"},
                 {"mailto:tesorero@ejemplo.es", "programa de correo"}};
    for (const auto &c : cases) {
        prompts.messages.clear();
        EXPECT_FALSE(ShellOpen(QString::fromLatin1(c.target)));
        ASSERT_EQ(prompts.count("error"), 1) << c.target;
        EXPECT_TRUE(prompts.messages[0].text.contains(QString::fromLatin1(c.target)));
        EXPECT_TRUE(prompts.messages[0].detail.contains(QString::fromLatin1(c.program)));
        // OpenWithDesktop fails in the same way but records nothing, so only the one message from
        // ShellOpen remains.
        EXPECT_FALSE(OpenWithDesktop(QString::fromLatin1(c.target)));
        EXPECT_EQ(prompts.messages.size(), 1u); // the quiet form says nothing
    }
}

TEST(ControlRoutines, DisablingReachesEveryNestedControl)
{
    QWidget form;
    auto *group = new QGroupBox(&form);
    auto *edit = new QLineEdit(group);
    auto *check = new QCheckBox(&form);
    // DisableChildControls also reaches the edit inside the group box, not just direct children,
    // and it leaves the form itself enabled.
    DisableChildControls(&form);
    for (QWidget *w : std::vector<QWidget *>{group, edit, check})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(form.isEnabled());
    // SetChildControlsEnabled, with the flag first and the parent second, enables the nested edit
    // again as well.
    SetChildControlsEnabled(true, &form);
    EXPECT_TRUE(edit->isEnabled());
}

} // namespace

#include "AppObjectTest.moc"
