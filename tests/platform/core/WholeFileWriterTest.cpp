// The one writer: a file replaced whole or left as it was, never one another process holds (asked
// at the moment of replacing), with its mode, owner and group, through its links, and a failure
// told in Spanish with the system's text apart.
#include "TempDir.h"
#include "platform/core/HeldFiles.h"
#include "platform/core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Fixture whose files all lie under the base's tmp folder and are named through path().
class WholeFileWriterTest : public TempDirTest
{
protected:
    void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // the test's own file in its own folder
        f.write(bytes);
    }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        // Gives empty bytes when the file cannot be opened, so a missing file compares like an
        // empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList leftovers() const
    {
        // Hidden files matching .*kvtmp* in tmp are temporaries a writer left behind; the tests
        // expect none.
        return QDir(tmp.path()).entryList({QStringLiteral(".*kvtmp*")}, QDir::Files | QDir::Hidden);
    }
    // Another process holding file as an association's window does: an exclusive lock on the
    // engine's bytes. Empty when it cannot be started.
    bool holdElsewhere(QProcess &holder, const QString &file)
    {
        // Without python3 the file cannot be held, and false lets the caller skip the test.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return false;
        // The script opens the file for reading and writing and takes an exclusive lockf lock on
        // one byte at the offset it names. It then prints a line and blocks reading stdin, so the
        // lock lasts until release() closes that channel.
        holder.start(python, {QStringLiteral("-c"),
                              QStringLiteral("import fcntl,sys\n"
                                             "f = open(sys.argv[1], 'r+b')\n"
                                             "fcntl.lockf(f, fcntl.LOCK_EX, 1, 1073741824)\n"
                                             "print('held', flush=True)\n"
                                             "sys.stdin.read()\n"),
                              file});
        // True only once the printed line arrives within 20 s, so the lock is in place before the
        // caller goes on.
        return holder.waitForReadyRead(20000);
    }
    static void release(QProcess &holder)
    {
        // Closing stdin ends the script's read, so the process exits and its lock goes with it.
        holder.closeWriteChannel();
        holder.waitForFinished(20000);
    }
};

TEST_F(WholeFileWriterTest, AReplacedFileKeepsItsModeOwnerAndGroup)
{
    const QString file = path(QStringLiteral("carta.rvf"));
    write(file, "antes");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    // As root, the owner is also moved to 1000:1000, so the replacement must carry over an owner
    // other than the one running the test.
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 1000, 1000), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

    QString error;
    ASSERT_TRUE(kv::writeWholeFile(file, "después", &error)) << qPrintable(error);

    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(read(file), QByteArray("después"));
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's place";
    // Only the permission bits are compared, since st_mode also carries the file type.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (root) {
        EXPECT_EQ(after.st_uid, 1000u);
        EXPECT_EQ(after.st_gid, 1000u);
    }
    EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(u' '));
}

TEST_F(WholeFileWriterTest, ALinkIsWrittenThroughAndStaysALink)
{
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("datos")));
    const QString real = path(QStringLiteral("datos/real.kvr"));
    write(real, "antes");
    const struct {
        const char *name;
        QString to; // what the link names
    } links[] = {
        {"absoluto.kvr", real},
        {"relativo.kvr", QStringLiteral("datos/real.kvr")},
        {"cadena.kvr", QStringLiteral("absoluto.kvr")},
    };
    // Each link reaches real a different way: an absolute path, a path relative to the link's
    // folder, and a link to the absolute link.
    for (const auto &l : links) {
        SCOPED_TRACE(l.name);
        const QString link = path(QString::fromLatin1(l.name));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(l.to).constData(), QFile::encodeName(link).constData()), 0);
        // writeTargetOf follows the whole chain, so all three resolve to real.
        EXPECT_EQ(kv::writeTargetOf(link), real);
        QString error;
        const QByteArray bytes = QByteArray("por ") + l.name;
        ASSERT_TRUE(kv::writeWholeFile(link, bytes, &error)) << qPrintable(error);
        // The bytes land in real while the link stays a link rather than being replaced by a plain
        // file.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(read(real), bytes);
    }
    // A link to a file not made yet makes that file.
    const QString dangling = path(QStringLiteral("nueva.kvr"));
    ASSERT_EQ(::symlink("datos/nueva-real.kvr", QFile::encodeName(dangling).constData()), 0);
    QString error;
    ASSERT_TRUE(kv::writeWholeFile(dangling, "nueva", &error)) << qPrintable(error);
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(read(path(QStringLiteral("datos/nueva-real.kvr"))), QByteArray("nueva"));
    EXPECT_TRUE(QDir(path(QStringLiteral("datos")))
                    .entryList({QStringLiteral(".*kvtmp*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// The lock is asked when the file is replaced, not when the writing began: a window that takes
// the file meanwhile keeps it.
TEST_F(WholeFileWriterTest, AFileAnotherProcessTakesWhileItIsWrittenIsNotReplaced)
{
    const QString file = path(QStringLiteral("asoc.kvr"));
    write(file, QByteArray(4096, 'a'));
    // The writer opens and writes before anyone holds the file, and the lock is taken only
    // afterwards, so only commit() can notice it.
    kv::WholeFileWriter out(file);
    ASSERT_TRUE(out.open());
    out.device()->write("nuevo");
    QProcess holder;
    if (!holdElsewhere(holder, file))
        GTEST_SKIP() << "no python3 to hold the file";
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.errorText(), kv::lockedElsewhereText());
    EXPECT_EQ(read(file), QByteArray(4096, 'a'));
    EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(u' '));
    // Through a link, and by a writer that began after the lock, the same.
    const QString link = path(QStringLiteral("enlace.kvr"));
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()),
              0);
    QString error;
    // A fresh write through a link to the held file is refused the same way, so the lock is looked
    // for on the link's target.
    EXPECT_FALSE(kv::writeWholeFile(link, "nuevo", &error));
    EXPECT_EQ(error, kv::lockedElsewhereText());
    // Once the holder has exited, the same call through the link succeeds and replaces the file.
    release(holder);
    EXPECT_TRUE(kv::writeWholeFile(link, "nuevo", &error)) << qPrintable(error);
    EXPECT_EQ(read(file), QByteArray("nuevo"));
}

TEST_F(WholeFileWriterTest, AFailureSaysWhyInSpanishWithTheSystemsTextApart)
{
    const struct {
        const char *where;
        QString path;
        const char *reason;
    } cases[] = {
        {"a folder that does not exist", path(QStringLiteral("no/hay/carta.rvf")),
         "la carpeta no existe"},
        {"a folder given as the file", tmp.path(), "es una carpeta, no un archivo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        kv::WholeFileWriter out(c.path);
        // commit() runs only if open() succeeded; whichever step fails, the pair must not succeed.
        EXPECT_FALSE(out.open() && out.commit());
        EXPECT_TRUE(out.errorText().startsWith(QStringLiteral("No se puede escribir el archivo")))
            << qPrintable(out.errorText());
        EXPECT_EQ(out.errorReason(), QString::fromUtf8(c.reason));
        // errorDetail holds the system's own message, and errorText may contain it only when that
        // detail is empty.
        EXPECT_FALSE(out.errorText().contains(out.errorDetail()) && !out.errorDetail().isEmpty())
            << "the system's text stays in the detail";
    }
    // A read-only folder, for a user the system holds to it.
    if (::geteuid() != 0) {
        // Root ignores folder permissions, so this case runs only for other users.
        ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("cerrada")));
        // Mode 0500 leaves the folder readable and searchable but not writable, so open() must
        // already fail.
        ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("cerrada"))).constData(), 0500), 0);
        kv::WholeFileWriter out(path(QStringLiteral("cerrada/x.pdf")));
        EXPECT_FALSE(out.open());
        EXPECT_EQ(out.errorReason(),
                  QStringLiteral("no tiene permiso para escribir en esa carpeta"));
        EXPECT_FALSE(out.errorDetail().isEmpty());
    }
}

TEST_F(WholeFileWriterTest, AWriterGivenUpLeavesTheFileAndNoTemporary)
{
    const QString file = path(QStringLiteral("informe.pdf"));
    write(file, "antes");
    {
        // Leaving this block destroys the writer without commit(), which must leave the old bytes
        // in place and remove its temporary.
        kv::WholeFileWriter out(file);
        ASSERT_TRUE(out.open());
        out.device()->write("a medias");
    }
    EXPECT_EQ(read(file), QByteArray("antes"));
    EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(u' '));
}

} // namespace
