// Main of every test executable: a QApplication on the offscreen platform, settings and data
// folders in QStandardPaths test mode, the application object, then GoogleTest.
#include "Comunes/MyApp.h"
#include "platform/data/Connection.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <gmock/gmock.h>

namespace
{

// Counts the events the event loop delivers (queued calls, timers, deferred deletions, input)
// while they are handled, for the connection's check of writes begun inside another operation.
class TestApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::MetaCall || t == QEvent::Timer || t == QEvent::DeferredDelete ||
            event->spontaneous()) {
            kv::data::Connection::LoopEventScope scope;
            return QApplication::notify(receiver, event);
        }
        return QApplication::notify(receiver, event);
    }
};

} // namespace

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
    TestApplication app(argc, argv);
#ifdef KV_CHECK_NESTED_WRITES
    kv::data::Connection::setNestedWriteReporter([](const QString &what) {
        ADD_FAILURE() << "Escritura anidada desde un evento: " << what.toStdString();
    });
#endif
    QApplication::setOrganizationName(QStringLiteral("VRQ"));
    QApplication::setApplicationName(QStringLiteral("KovariaTests"));
    AppObject = new TMyApp;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
