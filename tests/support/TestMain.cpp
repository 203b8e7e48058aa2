// Main of every test executable: a QApplication on the offscreen platform, settings and data
// folders in QStandardPaths test mode, the application object, then GoogleTest.
#include "Comunes/MyApp.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Where the sources and the build are, for tests that read fixtures or the template.
    if (qEnvironmentVariableIsEmpty("KV_SOURCE_DIR"))
        qputenv("KV_SOURCE_DIR", KV_TEST_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("KV_BINARY_DIR"))
        qputenv("KV_BINARY_DIR", KV_TEST_BINARY_DIR);
    // Each test process has a home of its own: tests run side by side never share settings or
    // data folders.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "No se puede crear la carpeta temporal de las pruebas.\n");
        return 1;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("KV_TEST_HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VRQ"));
    QApplication::setApplicationName(QStringLiteral("KovariaTests"));
    AppObject = new TMyApp;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
