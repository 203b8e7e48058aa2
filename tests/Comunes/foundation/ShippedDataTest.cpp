// Where the program finds its shipped data, and a second start handing its file to the window
// already running.
#include "Comunes/MyApp.h"
#include "Comunes/SingleInstance.h"
#include "Comunes/Utilidades.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <future>

namespace
{

void touch(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Restores an environment variable when the test ends.
struct EnvGuard {
    QByteArray name, old;
    bool had;
    explicit EnvGuard(const char *n) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

} // namespace

using ShippedData = TempDirTest;

TEST_F(ShippedData, FoldersAreTheUsersThenTheInstalledThenTheProgramsThenTheDesktops)
{
    EnvGuard dirs("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS",
            QFile::encodeName(path(QStringLiteral("a")) + u':' + path(QStringLiteral("b"))));
    const QString exe = QCoreApplication::applicationDirPath();
    const QStringList folders = ShippedDataFolders();
    ASSERT_GE(folders.size(), 5);
    EXPECT_EQ(folders[0], QDir::cleanPath(AppObject->CommonDataPath()) + u'/');
    EXPECT_EQ(folders[1], QDir::cleanPath(exe + QStringLiteral("/../share/kovaria")) + u'/');
    EXPECT_EQ(folders[2], QDir::cleanPath(exe) + u'/');
    EXPECT_EQ(folders.mid(folders.size() - 2), (QStringList{path(QStringLiteral("a/kovaria/")),
                                                            path(QStringLiteral("b/kovaria/"))}));
}

TEST_F(ShippedData, TheFirstFolderThatHoldsTheFileGivesIt)
{
    EnvGuard dirs("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS",
            QFile::encodeName(path(QStringLiteral("a")) + u':' + path(QStringLiteral("b"))));
    const QString name = QStringLiteral("help/kv-prueba-de-ayuda.html");
    EXPECT_TRUE(ShippedDataPath(name).isEmpty());
    touch(path(QStringLiteral("b/kovaria/")) + name);
    EXPECT_EQ(ShippedDataPath(name), path(QStringLiteral("b/kovaria/")) + name);
    touch(path(QStringLiteral("a/kovaria/")) + name);
    EXPECT_EQ(ShippedDataPath(name), path(QStringLiteral("a/kovaria/")) + name);
    EXPECT_EQ(ShippedDataPath(QStringLiteral("help")), path(QStringLiteral("a/kovaria/help")));
    EXPECT_TRUE(ShippedDataPath(QString()).isEmpty());
    // A file of the shipped data is one the program may open with the desktop.
    EXPECT_TRUE(IsShellOpenAllowed(path(QStringLiteral("a/kovaria/")) + name));
}

using SingleInstance = TempDirTest;

TEST_F(SingleInstance, ASecondStartHandsItsArgumentsToTheRunningOneAsAbsolutePaths)
{
    const QString socket = path(QStringLiteral("kovaria-prueba"));
    TSingleInstance running(socket);
    // Nothing runs yet: the start goes on by itself.
    EXPECT_FALSE(TSingleInstance(socket).SendToRunning({QStringLiteral("a.kvr")}, 500));
    ASSERT_TRUE(running.Listen());
    QSignalSpy received(&running, &TSingleInstance::received);

    // The second start runs apart, as another process would; it ends only once answered.
    auto second = std::async(std::launch::async, [socket] {
        return TSingleInstance(socket).SendToRunning(
            {QStringLiteral("Mi asociación.kvr"), QStringLiteral("--demo")}, 10000);
    });
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20000);
    EXPECT_EQ(received[0][0].toStringList(),
              (QStringList{QDir::current().absoluteFilePath(QStringLiteral("Mi asociación.kvr")),
                           QStringLiteral("--demo")}));
    while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_TRUE(second.get());
}

TEST_F(SingleInstance, ASocketLeftBehindIsTakenOverAndAnotherHomeIsAnotherWindow)
{
    const QString socket = path(QStringLiteral("kovaria-prueba"));
    touch(socket); // what a program that ended without closing its socket leaves
    TSingleInstance running(socket);
    EXPECT_TRUE(running.Listen());
    // A second window for the same socket cannot listen: it goes on alone.
    EXPECT_FALSE(TSingleInstance(socket).Listen());

    EnvGuard home("HOME");
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("uno"))));
    const QString first = TSingleInstance::SocketName();
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("otro"))));
    EXPECT_NE(TSingleInstance::SocketName(), first);
}
