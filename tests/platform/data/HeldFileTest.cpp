// A file held open by a connection is known by every name that reaches it, with its engine
// companions, without a descriptor being opened on it; it is let go at the close.
#include "platform/core/HeldFiles.h"
#include "platform/core/WholeFile.h"
#include "platform/data/Connection.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace
{

class HeldFile : public TempDirTest
{
};

TEST_F(HeldFile, EveryNameOfTheOpenFileAndItsCompanionsIsHeldUntilTheClose)
{
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("sub")));
    const QString file = path(QStringLiteral("asoc.kvr"));
    {
        kv::data::Connection make;
        ASSERT_TRUE(make.create(file));
    }
    EXPECT_FALSE(kv::isHeldFile(file)) << "a file no connection holds";
    ASSERT_TRUE(QFile::link(file, path(QStringLiteral("enlace.kvr"))));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                     QFile::encodeName(path(QStringLiteral("sub/duro.kvr"))).constData()),
              0);
    {
        QFile other(path(QStringLiteral("otra.kvr")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }

    kv::data::Connection conn;
    ASSERT_EQ(conn.open(file), kv::data::OpenResult::Ok);
    const struct {
        const char *name;
        bool held;
    } cases[] = {
        {"asoc.kvr", true},           // its own name
        {"sub/../asoc.kvr", true},    // through another folder name
        {"enlace.kvr", true},         // a symbolic link to it
        {"sub/duro.kvr", true},       // a hard link to it
        {"asoc.kvr-journal", true},   // the engine's companions, there or not
        {"asoc.kvr-wal", true},       //
        {"asoc.kvr-shm", true},       //
        {"enlace.kvr-journal", true}, // a companion by the link's name
        {"otra.kvr", false},          // another file
        {"asoc.kvr.bak", false},      // a name that only begins like it
        {"nueva.kvr", false},         // a file still to be made
        {"-journal", false},          // a companion of no file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        EXPECT_EQ(kv::isHeldFile(p), c.held);
        QString error;
        EXPECT_EQ(kv::refuseHeldFile(p, &error), c.held);
        EXPECT_EQ(error, c.held ? kv::heldFileText() : QString());
    }
    EXPECT_FALSE(kv::isHeldFile(QString()));
    EXPECT_EQ(kv::heldFileText(),
              "No se puede usar el archivo de la asociación abierta: elija otro archivo.");

    // Writing over it is refused before anything is written.
    QString error;
    EXPECT_FALSE(kv::writeWholeFile(file, "otra cosa", &error));
    EXPECT_EQ(error, kv::heldFileText());
    EXPECT_EQ(conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");

    conn.close();
    for (const auto &c : cases)
        EXPECT_FALSE(kv::isHeldFile(path(QString::fromLatin1(c.name)))) << c.name;
}

} // namespace
