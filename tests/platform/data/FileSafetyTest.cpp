// What happens to a real file when the machine or the disk fails it: a process killed in the
// middle of a commit, a flipped byte, a read-only file or folder, a full disk, and statements
// that would leave a transaction open behind the connection's back.
#include "DataFixture.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv::data;

namespace
{

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // Returns empty bytes when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // An ASSERT in a void helper ends only the helper; the calling test still sees the failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file system that ends the process right after the first write to a database file once
// armed: the file is left exactly as the system had it when the process was killed.
namespace killfs
{
// A copy of the default file system with hooks replaced. real points to the original, and methods
// holds its file methods with write swapped.
sqlite3_vfs vfs;
sqlite3_vfs *real = nullptr;
sqlite3_io_methods methods;
const sqlite3_io_methods *realMethods = nullptr;
bool armed = false;

bool &isMainDb(sqlite3_file *f)
{
    // The flag sits just after the real file object, in the extra space install reserves through
    // szOsFile.
    return *reinterpret_cast<bool *>(reinterpret_cast<char *>(f) + real->szOsFile);
}

int write(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    // The real write completes before the process ends, so the disk keeps it. Writes to journals
    // and other non-main files pass through even when armed.
    const int rc = realMethods->xWrite(f, buf, amount, offset);
    if (armed && isMainDb(f))
        _exit(0);
    return rc;
}

int open(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    const int rc = real->xOpen(real, name, f, flags, outFlags);
    if (rc == SQLITE_OK && f->pMethods) {
        // The method table is copied once, from the first file opened; only files using that same
        // table are switched to the copy.
        if (!realMethods) {
            realMethods = f->pMethods;
            methods = *f->pMethods;
            methods.xWrite = &killfs::write;
        }
        if (f->pMethods == realMethods) {
            isMainDb(f) = (flags & SQLITE_OPEN_MAIN_DB) != 0;
            f->pMethods = &methods;
        }
    }
    return rc;
}

void install()
{
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "kvkill";
    // Extra space, aligned as any type, for the main-database flag.
    vfs.szOsFile = real->szOsFile + int(sizeof(std::max_align_t));
    vfs.xOpen = &killfs::open;
    // Registered as the default, so any connection opened afterwards goes through it.
    sqlite3_vfs_register(&vfs, 1);
}
} // namespace killfs

// Runs the work as a user without the right to ignore file permissions (the tests may run as
// root, who could write any file).
class Unprivileged
{
public:
    Unprivileged()
    {
        // Switches effective ids only when running as root. The group is changed before the user,
        // because an unprivileged user can no longer change its group; the destructor restores in
        // the reverse order.
        if (geteuid() == 0) {
            m_dropped = setegid(65534) == 0 && seteuid(65534) == 0;
            EXPECT_TRUE(m_dropped);
        }
    }
    ~Unprivileged()
    {
        if (m_dropped) {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }

private:
    bool m_dropped = false;
};

// Files may not grow past limit bytes while the object lives; a write that crosses the limit
// is cut short, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_saved;
        r.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    ~FileSizeLimit()
    {
        // Restores both the size limit and the previous signal handler.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// Damage messages start with this text, followed by the file's native path.
const QString kDamaged = QStringLiteral("El archivo está dañado: ");

} // namespace

class FileSafety : public TempDirTest
{
protected:
    // A closed file with one table of rows long enough to fill several pages.
    QString makeFile(const QString &name, const QByteArray &key, int rows)
    {
        const QString p = path(name);
        Connection c;
        EXPECT_TRUE(c.create(p, key)) << c.lastError().toStdString();
        c.execScript(QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, Nombre TEXT(200));"));
        Transaction t(c);
        for (int i = 1; i <= rows; ++i)
            c.exec(QStringLiteral("INSERT INTO T (Nombre) VALUES (?)"),
                   {QStringLiteral("Socio número %1 ").arg(i).repeated(4)});
        t.commit();
        return p;
    }
    static int count(Connection &c)
    {
        return int(c.scalar(QStringLiteral("SELECT count(*) FROM T")).toLongLong());
    }
};

TEST_F(FileSafety, AFileKilledDuringACommitOpensWithItsLastCommittedState)
{
    struct Case {
        const char *name;
        QByteArray key;
    } cases[] = {{"plain.kvr", {}}, {"secret.kvr", "Clave"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = makeFile(QString::fromLatin1(c.name), c.key, 10);
        const qint64 before = QFileInfo(file).size();

        // The child's exit code tells the parent what happened. 0 means killfs ended it during the
        // commit, 2 means the commit finished, and 3 means the open failed.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child grows the file in one transaction and dies as its commit begins to
            // write the file.
            killfs::install();
            Connection conn;
            if (conn.open(file, c.key) != OpenResult::Ok)
                _exit(3);
            Transaction t(conn);
            for (int i = 0; i < 400; ++i)
                conn.exec(QStringLiteral("INSERT INTO T (Nombre) VALUES (?)"),
                          {QStringLiteral("Nuevo socio %1 ").arg(i).repeated(6)});
            // Armed only now, so writes made while filling the transaction do not end the child
            // early.
            killfs::armed = true;
            t.commit();
            _exit(2); // not killed
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the commit was not cut";
        // A non-empty journal left behind shows the kill came mid-commit. A file at most one
        // 4096-byte page bigger shows the commit had barely reached the file.
        ASSERT_TRUE(QFileInfo(file + QStringLiteral("-journal")).size() > 0);
        EXPECT_LE(QFileInfo(file).size(), before + 4096) << "the commit had not begun";

        Connection conn;
        // Opening rolls the interrupted commit back from the journal, leaving the ten committed
        // rows and a passing quick check.
        ASSERT_EQ(conn.open(file, c.key), OpenResult::Ok) << conn.lastError().toStdString();
        EXPECT_EQ(count(conn), 10);
        EXPECT_EQ(conn.scalar(QStringLiteral("PRAGMA quick_check")).toString(),
                  QStringLiteral("ok"));
        // And the file goes on working.
        conn.exec(QStringLiteral("INSERT INTO T (Nombre) VALUES ('otro')"));
        conn.close();
        ASSERT_EQ(conn.open(file, c.key), OpenResult::Ok);
        EXPECT_EQ(count(conn), 11);
    }
}

TEST_F(FileSafety, AFlippedByteIsReportedAsDamageAndNothingMoreIsWritten)
{
    const QString file = makeFile(QStringLiteral("socios.kvr"), {}, 300);
    int pageSize = 0, pages = 0;
    {
        Connection c;
        ASSERT_EQ(c.open(file), OpenResult::Ok);
        pageSize = int(c.scalar(QStringLiteral("PRAGMA page_size")).toLongLong());
        pages = int(c.scalar(QStringLiteral("PRAGMA page_count")).toLongLong());
    }
    ASSERT_GE(pages, 5);
    const QByteArray original = readFile(file);
    const QString damaged = path(QStringLiteral("dañado.kvr"));
    // Every 31st byte of a leaf page and of the table's root page, each flipped in turn.
    std::vector<qint64> offsets;
    for (int page : {2, pages - 1})
        for (int i = 0; i < pageSize; i += 31)
            offsets.push_back(qint64(page - 1) * pageSize + i);
    int reported = 0;
    for (const qint64 offset : offsets) {
        SCOPED_TRACE(offset);
        QByteArray bytes = original;
        bytes[offset] = char(bytes[offset] ^ 0x5A);
        writeFile(damaged, bytes);
        // Removes any journal left by an earlier case, so it cannot be applied to this copy.
        QFile::remove(damaged + QStringLiteral("-journal"));
        Connection c;
        const OpenResult opened = c.open(damaged);
        // Some flips stop the file from opening at all; the only refusal accepted is NotDatabase.
        if (opened != OpenResult::Ok) {
            EXPECT_EQ(opened, OpenResult::NotDatabase);
            continue;
        }
        bool failed = false;
        try {
            c.scalar(QStringLiteral("SELECT sum(length(Nombre)) FROM T"));
            Transaction t(c);
            c.exec(QStringLiteral("UPDATE T SET Nombre = Nombre || 'x'"));
            c.exec(QStringLiteral("INSERT INTO T (Nombre) VALUES ('nuevo')"));
            t.commit();
        } catch (const DataError &e) {
            failed = true;
            EXPECT_TRUE(e.message().startsWith(kDamaged + QDir::toNativeSeparators(damaged)))
                << e.message().toStdString() << " / " << e.detail().toStdString();
            EXPECT_TRUE(c.isDamaged());
        }
        // Flips in bytes no statement reads raise no error; only reported damage is counted and
        // checked further.
        if (!failed)
            continue;
        ++reported;
        // Once damage is seen nothing more is written: no transaction, no write.
        EXPECT_THROW(Transaction{c}, DataError);
        EXPECT_THROW(c.exec(QStringLiteral("DELETE FROM T")), DataError);
        c.close();
        // Compared from the second page on: the damaged copy's bytes there must be exactly as they
        // were written.
        EXPECT_EQ(readFile(damaged).mid(pageSize), bytes.mid(pageSize));
    }
    EXPECT_GT(reported, 5);
}

TEST_F(FileSafety, TheQuickCheckReportsAPageNoStatementHasRead)
{
    const QString file = makeFile(QStringLiteral("socios.kvr"), {}, 300);
    {
        Connection c;
        ASSERT_EQ(c.open(file), OpenResult::Ok);
        // A second table whose root page no query on T ever reads.
        c.execScript(QStringLiteral("CREATE TABLE Otra (Id INTEGER PRIMARY KEY, X TEXT);"
                                    "INSERT INTO Otra (X) VALUES ('a');"));
        c.checkIntegrity();
        EXPECT_FALSE(c.isDamaged());
    }
    Connection probe;
    ASSERT_EQ(probe.open(file), OpenResult::Ok);
    const int root =
        int(probe.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Otra'"))
                .toLongLong());
    const int pageSize = int(probe.scalar(QStringLiteral("PRAGMA page_size")).toLongLong());
    probe.close();
    QByteArray bytes = readFile(file);
    // Offset (root - 1) × pageSize is the first byte of Otra's root page.
    bytes[qint64(root - 1) * pageSize] = char(0x55); // not a page type
    writeFile(file, bytes);

    Connection c;
    ASSERT_EQ(c.open(file), OpenResult::Ok);
    // Queries on T still work because they never touch the damaged page; only checkIntegrity finds
    // it.
    EXPECT_EQ(count(c), 300); // the rows of T read well
    try {
        c.checkIntegrity();
        FAIL() << "the damage was not found";
    } catch (const DataError &e) {
        EXPECT_EQ(e.message(), kDamaged + QDir::toNativeSeparators(file));
    }
    EXPECT_TRUE(c.isDamaged());
    EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO T (Nombre) VALUES ('x')")), DataError);
}

TEST_F(FileSafety, ReadOnlyFilesAndFoldersAreRefusedInSpanishNamingTheFile)
{
    QFile::setPermissions(tmp.path(), QFile::Permissions(0x7755));
    QDir().mkpath(path(QStringLiteral("lectura")));
    QDir().mkpath(path(QStringLiteral("carpeta")));
    const QString readOnlyFile = makeFile(QStringLiteral("lectura/socios.kvr"), {}, 3);
    const QString inReadOnlyFolder = makeFile(QStringLiteral("carpeta/socios.kvr"), {}, 3);
    const auto all = QFile::Permissions(0x7777);
    const auto readable = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
    const auto listable =
        readable | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    // lectura stays writable while its file is read-only; carpeta becomes read and list only while
    // its file stays writable.
    QFile::setPermissions(path(QStringLiteral("lectura")), all);
    QFile::setPermissions(readOnlyFile, readable);
    QFile::setPermissions(inReadOnlyFolder, all);
    QFile::setPermissions(path(QStringLiteral("carpeta")), listable);

    struct Case {
        QString file;
        QString expected;
    } cases[] = {
        {readOnlyFile, QStringLiteral("El archivo \"%1\" es de solo lectura")
                           .arg(QDir::toNativeSeparators(readOnlyFile))},
        {inReadOnlyFolder,
         QStringLiteral("No se puede escribir en la carpeta \"%1\" del archivo \"%2\"")
             .arg(QDir::toNativeSeparators(path(QStringLiteral("carpeta"))),
                  QDir::toNativeSeparators(inReadOnlyFolder))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Connection conn;
        OpenResult result;
        {
            // Only the open runs without privileges; setup and cleanup keep the test's own rights.
            Unprivileged user;
            result = conn.open(c.file);
        }
        EXPECT_EQ(result, OpenResult::Failed);
        EXPECT_TRUE(conn.lastError().startsWith(c.expected)) << conn.lastError().toStdString();
        EXPECT_FALSE(conn.lastError().contains(QLatin1String("database")));
        EXPECT_FALSE(conn.lastError().contains(QLatin1String("journal")));

        // Opened as the program opens a file (nothing written until its first write), the first
        // write is refused with the same text, said once: no detail repeats it.
        {
            Unprivileged user;
            // Opening with LockAt::FirstWrite succeeds, and the refusal comes only when
            // prepareFirstWrite asks to write.
            result = conn.open(c.file, {}, Connection::LockAt::FirstWrite);
        }
        ASSERT_EQ(result, OpenResult::Ok);
        try {
            Unprivileged user;
            conn.prepareFirstWrite();
            ADD_FAILURE() << "written";
        } catch (const DataError &e) {
            EXPECT_TRUE(e.message().startsWith(c.expected)) << e.message().toStdString();
            EXPECT_TRUE(e.detail().isEmpty()) << e.detail().toStdString();
        }
        conn.close();
    }
    // Restores write permission on the folder so the temporary folder can be removed.
    QFile::setPermissions(path(QStringLiteral("carpeta")), all);
}

TEST_F(FileSafety, AFullDiskLeavesTheFileAsItWasAndSaysSo)
{
    const QString file = makeFile(QStringLiteral("socios.kvr"), {}, 200);
    Connection conn;
    ASSERT_EQ(conn.open(file), OpenResult::Ok);
    const QString before =
        conn.scalar(QStringLiteral("SELECT group_concat(Nombre) FROM T")).toString();
    try {
        // Any write past byte 5001 of any file fails, well below the size of a 200-row file, so
        // the commit's writes cannot complete.
        FileSizeLimit full(5001);
        Transaction t(conn);
        conn.exec(QStringLiteral("UPDATE T SET Nombre = upper(Nombre)"));
        t.commit();
        ADD_FAILURE() << "the write did not fail";
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("No queda espacio en el disco para guardar los cambios del archivo "
                           "\"%1\"")
                .arg(QDir::toNativeSeparators(file))))
            << e.message().toStdString();
        EXPECT_FALSE(e.detail().contains(QLatin1String("journal")));
    }
    // The failed commit leaves no transaction open, and the rows read the same both on this
    // connection and after reopening.
    EXPECT_EQ(conn.transactionDepth(), 0);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT group_concat(Nombre) FROM T")).toString(), before);
    conn.close();
    ASSERT_EQ(conn.open(file), OpenResult::Ok);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT group_concat(Nombre) FROM T")).toString(), before);
}

TEST_F(DataFixture, AStatementThatWouldLeaveATransactionOpenIsRefused)
{
    for (const char *sql : {"BEGIN", "SAVEPOINT kv1"}) {
        SCOPED_TRACE(sql);
        // Opening a transaction by raw statement is refused, and the connection stays in
        // autocommit.
        EXPECT_THROW(conn.exec(QString::fromLatin1(sql)), DataError);
        EXPECT_TRUE(sqlite3_get_autocommit(conn.handle()));
    }
    {
        Transaction t(conn);
        // A raw COMMIT inside a Transaction is refused; leaving the scope then rolls back
        // normally.
        EXPECT_THROW(conn.exec(QStringLiteral("COMMIT")), DataError);
    }
    EXPECT_EQ(conn.transactionDepth(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(conn.handle()));
    // A transaction opened around the connection's own: its commit stores nothing and says so.
    ASSERT_EQ(sqlite3_exec(conn.handle(), "SAVEPOINT ajena", nullptr, nullptr, nullptr), SQLITE_OK);
    Transaction t(conn);
    conn.exec(QStringLiteral("INSERT INTO Tipos (Nombre) VALUES ('Perdido')"));
    // The commit throws because the outer savepoint would still hold the insert. Afterwards
    // autocommit is back and the row is not in the file.
    EXPECT_THROW(t.commit(), DataError);
    EXPECT_TRUE(sqlite3_get_autocommit(conn.handle()));
    EXPECT_EQ(column(QStringLiteral("SELECT Nombre FROM Tipos WHERE Nombre = 'Perdido'")),
              QStringList());
}
