// Main of every test executable: a QApplication on the offscreen platform, settings and data
// folders in QStandardPaths test mode, the application object, then GoogleTest.
#include "Comunes/MyApp.h"

#include <QApplication>
#include <QStandardPaths>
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
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VRQ"));
    QApplication::setApplicationName(QStringLiteral("KovariaTests"));
    AppObject = new TMyApp;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
