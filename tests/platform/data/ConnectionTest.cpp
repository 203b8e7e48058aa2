/*
 * Tests the kv::data connection layer against real database files. ConnectionFiles tests build
 * their own files in the temporary directory. DataFixture tests work through the fixture's already
 * open conn and its dump and column helpers. The cases cover how open sorts files into OpenResult
 * values and how files stay locked against other connections and processes, using cat and, when it
 * is found, python3's sqlite3 as the outside process. They also cover export with password
 * changes, how values bind and read back, kept statements, nested transactions, the registered SQL
 * functions, per-table write counts, the fault hook, and locking that waits for the first write.
 */
#include "DataFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace kv::data;

namespace
{

// The file is opened write-only, which truncates it. A failed open is a fatal gtest failure, but
// it ends only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so a comparison with expected bytes fails
    // rather than throws.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of a file this process holds open, read by another process: a handle of this one
// opened and closed on the file would drop the lock the connection holds on it.
QByteArray readFileElsewhere(const QString &path)
{
    QProcess cat;
    cat.start(QStringLiteral("cat"), {path});
    // Waits up to 20 seconds. On a timeout or a failed start the result is empty, so a byte
    // comparison fails instead of hanging.
    return cat.waitForFinished(20000) ? cat.readAllStandardOutput() : QByteArray();
}

} // namespace

// Fixture for tests that need files of their own. Every path goes through TempDirTest's path().
class ConnectionFiles : public TempDirTest
{
protected:
    // A small database, with or without a key, closed again.
    QString makeDb(const QString &name, const QByteArray &key)
    {
        // Later checks read back exactly these values: one row in T holding 'Núñez', and user
        // version 7.
        const QString p = path(name);
        Connection c;
        // EXPECT rather than ASSERT, so a failed create still returns the path. The connection's
        // last error is streamed in to explain the failure.
        EXPECT_TRUE(c.create(p, key)) << c.lastError().toStdString();
        c.execScript(QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, Nombre TEXT(20));"
                                    "INSERT INTO T (Nombre) VALUES ('Núñez');"));
        c.setUserVersion(7);
        return p;
    }
};

// Each kind of file must map to exactly one OpenResult. A connection must be open only on Ok, and
// then read back makeDb's row and version.
TEST_F(ConnectionFiles, OpenTellsEachKindOfFileApart)
{
    const QString plain = makeDb(QStringLiteral("plain.kvr"), {});
    // The key holds a quote, a semicolon and a bracket, so it would break any statement text it
    // were spliced into.
    const QString secret = makeDb(QStringLiteral("secret.kvr"), "Clave'; DROP]");
    const QByteArray plainBytes = readFile(plain);

    // 4096 zero bytes with the Jet signature at offset 4. This file must be recognised by its
    // content, with or without a key.
    QByteArray jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    writeFile(path(QStringLiteral("old.mdb")), jet);
    writeFile(path(QStringLiteral("empty.kvr")), {});
    writeFile(path(QStringLiteral("text.kvr")), "Nombre;Apellidos\nAna;Pérez\n");
    // Half the file plus 100 bytes keeps a valid header but loses later pages, and must still be
    // refused.
    writeFile(path(QStringLiteral("cut.kvr")), plainBytes.left(plainBytes.size() / 2 + 100));
    // Only the first 60 bytes, shorter than the 100-byte SQLite header.
    writeFile(path(QStringLiteral("header.kvr")), plainBytes.left(60));
    const QByteArray secretBytes = readFile(secret);
    // The copy drops the last 1024 bytes, so the file must be large enough to keep something after
    // the cut.
    ASSERT_GE(secretBytes.size(), 2048);
    writeFile(path(QStringLiteral("secretcut.kvr")), secretBytes.left(secretBytes.size() - 1024));
    // Sizes an encrypted file could have: only the content tells them apart.
    QByteArray csv;
    // A repeated CSV line cut to exactly 4096 bytes. The size alone cannot rule out an encrypted
    // file, so the text content has to.
    while (csv.size() < 4096)
        csv += "Nombre;Apellidos;Población\n";
    writeFile(path(QStringLiteral("long.kvr")), csv.left(4096));
    // A zip signature padded to 2048 bytes with 0x7f must be refused even when a key is given.
    writeFile(path(QStringLiteral("zip.kvr")),
              QByteArray("PK\x03\x04").leftJustified(2048, '\x7f'));
    // 2048 bytes from a fixed formula, with no recognisable header. The file looks like
    // ciphertext, so without a key it asks for a password, and with any key it reports the key as
    // wrong.
    QByteArray noise(2048, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    writeFile(path(QStringLiteral("noise.kvr")), noise);

    struct Case {
        const char *file;
        QByteArray key;
        OpenResult expected;
    } cases[] = {
        {"plain.kvr", {}, OpenResult::Ok},
        {"secret.kvr", "Clave'; DROP]", OpenResult::Ok},
        {"secret.kvr", {}, OpenResult::NeedsPassword},
        {"secret.kvr", "clave'; drop]", OpenResult::WrongPassword},
        {"missing.kvr", {}, OpenResult::NotFound},
        {"old.mdb", {}, OpenResult::JetFile},
        {"old.mdb", "x", OpenResult::JetFile},
        {"empty.kvr", {}, OpenResult::NotDatabase},
        {"text.kvr", {}, OpenResult::NotDatabase},
        {"cut.kvr", {}, OpenResult::NotDatabase},
        {"header.kvr", {}, OpenResult::NotDatabase},
        {"secretcut.kvr", "Clave'; DROP]", OpenResult::NotDatabase},
        {"long.kvr", {}, OpenResult::NotDatabase},
        {"zip.kvr", "x", OpenResult::NotDatabase},
        {"noise.kvr", {}, OpenResult::NeedsPassword},
        {"noise.kvr", "x", OpenResult::WrongPassword},
    };
    // A fresh connection per case, so a refused open leaves no state behind for the next one.
    for (const Case &c : cases) {
        Connection conn;
        EXPECT_EQ(conn.open(path(QString::fromUtf8(c.file)), c.key), c.expected) << c.file;
        // isOpen must hold for Ok and for no other result.
        EXPECT_EQ(conn.isOpen(), c.expected == OpenResult::Ok) << c.file;
        if (conn.isOpen()) {
            EXPECT_EQ(conn.scalar(QStringLiteral("SELECT Nombre FROM T")).toString(),
                      QStringLiteral("Núñez"));
            EXPECT_EQ(conn.userVersion(), 7);
        }
    }
    // Opening never creates a file and never changes a file it refuses.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.kvr"))));
    // The refused Jet file must still be byte-for-byte what was written.
    EXPECT_EQ(readFile(path(QStringLiteral("old.mdb"))), jet);
}

// create on an existing path must fail, leave the connection closed and leave the file's bytes
// untouched.
TEST_F(ConnectionFiles, CreateRefusesAnExistingFile)
{
    const QString p = makeDb(QStringLiteral("a.kvr"), {});
    const QByteArray before = readFile(p);
    Connection c;
    EXPECT_FALSE(c.create(p));
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(readFile(p), before);
}

// One connection's open lock must refuse both a second Connection in this process and an outside
// sqlite3 process.
TEST_F(ConnectionFiles, AnOpenFileIsLockedAgainstOtherConnectionsAndProcesses)
{
    const QString p = makeDb(QStringLiteral("a.kvr"), {});
    Connection first;
    ASSERT_EQ(first.open(p), OpenResult::Ok);

    Connection second;
    EXPECT_EQ(second.open(p), OpenResult::Locked);

    // python3 is optional, so both cross-process parts are skipped on machines without it.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!python.isEmpty()) {
        QProcess proc;
        // timeout=0 makes sqlite3 fail at once instead of waiting for the lock. The script prints
        // either 'read' or the error text.
        proc.start(python,
                   {QStringLiteral("-c"),
                    QStringLiteral("import sqlite3,sys\n"
                                   "try:\n"
                                   "  sqlite3.connect(sys.argv[1], timeout=0).execute('SELECT "
                                   "count(*) FROM T').fetchall()\n"
                                   "  print('read')\n"
                                   "except sqlite3.OperationalError as e:\n"
                                   "  print(e)\n"),
                    p});
        ASSERT_TRUE(proc.waitForFinished(20000));
        EXPECT_EQ(proc.readAllStandardOutput().trimmed(), QByteArray("database is locked"));
    }

    // Closing the first connection releases the lock, so the second open now succeeds.
    first.close();
    EXPECT_EQ(second.open(p), OpenResult::Ok);
    // The second connection must be closed before the outside process can take the file.
    second.close();

    // Another process holding the file: the open fails at once and says why.
    if (!python.isEmpty()) {
        QProcess holder;
        // The outside process takes an exclusive lock and a BEGIN EXCLUSIVE, prints 'held', then
        // blocks on stdin for as long as it should keep the lock.
        holder.start(python,
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3,sys\n"
                                     "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                     "c.execute('PRAGMA locking_mode=EXCLUSIVE')\n"
                                     "c.execute('BEGIN EXCLUSIVE')\n"
                                     "print('held', flush=True)\n"
                                     "sys.stdin.read()\n"),
                      p});
        // Waits for 'held' so the lock is in place before this process tries to open.
        ASSERT_TRUE(holder.waitForReadyRead(20000));
        EXPECT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("held"));
        EXPECT_EQ(second.open(p), OpenResult::Locked);
        EXPECT_FALSE(second.isOpen());
        // End-of-file on stdin lets the script return, which releases the lock before the next
        // open.
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(20000));
        EXPECT_EQ(second.open(p), OpenResult::Ok);
    }
}

// Chains three exports: plain to 'uno', 'uno' to a key full of quotes, then back to plain. Each
// step exports the copy made by the step before.
TEST_F(ConnectionFiles, ExportAddsChangesAndRemovesThePassword)
{
    const QString plain = makeDb(QStringLiteral("plain.kvr"), {});
    struct Step {
        QByteArray from;
        QByteArray to;
    } steps[] = {{{}, "uno"}, {"uno", "dos ]'\"; x"}, {"dos ]'\"; x", {}}};
    QString current = plain;
    int n = 0;
    for (const Step &s : steps) {
        // The targets are copy1.kvr to copy3.kvr, each a new file.
        const QString target = path(QStringLiteral("copy%1.kvr").arg(++n));
        {
            // Scoped so this connection is gone before the copy is opened and checked.
            Connection c;
            ASSERT_EQ(c.open(current, s.from), OpenResult::Ok);
            // Every statement text this connection runs, to show the password is never in one.
            QStringList traced;
            // Returning false fails nothing. The hook is used only to record every statement text.
            c.setFaultHook([&](const QString &sql) {
                traced << sql;
                return false;
            });
            c.exportTo(target, s.to);
            EXPECT_FALSE(traced.isEmpty());
            // The export must run through an ATTACH of the target file.
            EXPECT_TRUE(traced.join(QLatin1Char('\n')).contains(QLatin1String("ATTACH")));
            const QString secret = QString::fromUtf8(s.to);
            // No statement may contain the new password. An empty password is skipped because
            // every text contains the empty string.
            for (const QString &sql : traced)
                EXPECT_TRUE(secret.isEmpty() || !sql.contains(secret)) << sql.toStdString();
            // Exporting leaves the source connection open and its data unchanged.
            EXPECT_TRUE(c.isOpen());
            EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
        }
        Connection check;
        ASSERT_EQ(check.open(target, s.to), OpenResult::Ok) << n;
        EXPECT_EQ(check.scalar(QStringLiteral("SELECT Nombre FROM T")).toString(),
                  QStringLiteral("Núñez"));
        EXPECT_EQ(check.userVersion(), 7);
        // inspect must agree with the key the copy was written with.
        EXPECT_EQ(Connection::inspect(target),
                  s.to.isEmpty() ? FileKind::Plain : FileKind::Encrypted);
        check.close();
        if (!s.to.isEmpty()) {
            EXPECT_EQ(check.open(target), OpenResult::NeedsPassword);
            // Step two, for example, must reject the old key 'uno' for the 'dos…' copy. After a
            // plain source, 'otra' stands in as the wrong key.
            EXPECT_EQ(check.open(target, s.from.isEmpty() ? QByteArray("otra") : s.from),
                      OpenResult::WrongPassword);
        }
        current = target;
    }
}

// Only the sqlcipher_export statement is failed by the hook.
TEST_F(ConnectionFiles, AFailedExportLeavesNoTargetBehind)
{
    const QString p = makeDb(QStringLiteral("a.kvr"), {});
    Connection c;
    ASSERT_EQ(c.open(p), OpenResult::Ok);
    c.setFaultHook(
        [](const QString &sql) { return sql.contains(QLatin1String("sqlcipher_export")); });
    const QString target = path(QStringLiteral("b.kvr"));
    // A failing export must throw DataError and leave no partial target file.
    EXPECT_THROW(c.exportTo(target, "k"), DataError);
    EXPECT_FALSE(QFile::exists(target));
    c.setFaultHook(nullptr);
    // The connection is still usable and can export afterwards.
    c.exportTo(target, "k");
    EXPECT_TRUE(QFile::exists(target));
    // A second export to the now existing target throws rather than overwriting it.
    EXPECT_THROW(c.exportTo(target, "k"), DataError); // never overwrites
}

TEST_F(DataFixture, ValuesBindAndReadBackInTheirStoredForms)
{
    // The columns have no declared types, so typeof shows the form each value was stored in.
    conn.execScript(QStringLiteral("CREATE TABLE V (A, B, C, D, E, F, G, H)"));
    const QDate day(2026, 12, 12);
    const QDateTime moment(day, QTime(17, 42, 5));
    // Named and positional parameters share one list and are bound in list order.
    conn.exec(QStringLiteral("INSERT INTO V VALUES (:a, :b, :c, :d, ?, ?, ?, ?)"),
              {QVariant::fromValue(kv::Money::fromCents(123450)), day, moment, true,
               QByteArray("\0\1\2", 3), QStringLiteral("x'); DROP TABLE V; --"), QVariant(),
               QTime(9, 5)});
    Query q(conn, QStringLiteral("SELECT A, B, C, D, E, F, G, H, typeof(A), typeof(D) FROM V"));
    ASSERT_TRUE(q.next());
    // 123450 cents must round-trip through toMoney, and typeof(A) is checked below to be integer.
    EXPECT_EQ(q.toMoney(0), kv::Money::fromCents(123450));
    // Dates are stored as 'YYYY-MM-DD' text and date-times as 'YYYY-MM-DD HH:MM:SS' text, and both
    // parse back to the original values.
    EXPECT_EQ(q.toText(1), QStringLiteral("2026-12-12"));
    EXPECT_EQ(q.toDate(1), day);
    EXPECT_EQ(q.toText(2), QStringLiteral("2026-12-12 17:42:05"));
    EXPECT_EQ(q.toDateTime(2), moment);
    EXPECT_TRUE(q.toBool(3));
    // A blob with embedded NUL bytes must keep all 3 bytes.
    EXPECT_EQ(q.toBlob(4), QByteArray("\0\1\2", 3));
    // The injection-shaped text is stored literally, so binding never splices it into SQL.
    EXPECT_EQ(q.toText(5), QStringLiteral("x'); DROP TABLE V; --"));
    EXPECT_TRUE(q.isNull(6));
    // A QTime is stored as 'HH:MM:SS' text.
    EXPECT_EQ(q.toText(7), QStringLiteral("09:05:00"));
    EXPECT_EQ(q.toText(8), QStringLiteral("integer"));
    // A bool is stored as an integer.
    EXPECT_EQ(q.toText(9), QStringLiteral("integer"));
    EXPECT_FALSE(q.next());

    Query named(conn, QStringLiteral("SELECT count(*) FROM V WHERE F = :texto AND D = :si"));
    named.bind(QStringLiteral(":texto"), QStringLiteral("x'); DROP TABLE V; --"));
    named.bind(QStringLiteral(":si"), true);
    ASSERT_TRUE(named.next());
    EXPECT_EQ(named.toInt64(0), 1);
    // Binding a name the statement does not have throws DataError.
    EXPECT_THROW(named.bind(QStringLiteral(":nada"), 1), DataError);
}

TEST_F(DataFixture, TypedBindingStoresWhatTheVariantBindingStores)
{
    // Each value bound by its own type and through a QVariant must be stored alike.
    conn.execScript(QStringLiteral("CREATE TABLE W (Typed, Variant)"));
    const QString longText =
        QStringLiteral("Peña ") + QString(300, QChar(0x00F1)) + QStringLiteral(" \U0001F600 fin");
    const QString emoji = QString::fromUtf8("Mañana \xF0\x9F\x98\x80");
    Query ins(conn, QStringLiteral("INSERT INTO W VALUES (?, ?)"));
    // Each call resets the insert, binds the typed overload to column 1 and the QVariant overload
    // to column 2, then runs it, so each row compares both paths.
    const auto both = [&](auto typed, const QVariant &variant) {
        ins.reset();
        ins.bind(1, typed);
        ins.bind(2, variant);
        ins.exec();
    };
    // -9007199254740993 is -(2^53 + 1), which has no exact double. It reads back unchanged only if
    // neither path goes through a double.
    both(qint64(-9007199254740993LL), QVariant::fromValue<qlonglong>(-9007199254740993LL));
    both(42, QVariant(42));
    both(true, QVariant(true));
    both(2.5, QVariant(2.5));
    both(QStringLiteral("Núñez"), QVariant(QStringLiteral("Núñez")));
    both(emoji, QVariant(emoji));
    both(longText, QVariant(longText));
    both(QString(), QVariant(QString()));
    both(QDate(2026, 2, 28), QVariant(QDate(2026, 2, 28)));
    // Year 812 must be zero-padded to '0812-01-09'.
    both(QDate(812, 1, 9), QVariant(QDate(812, 1, 9)));
    both(QDate(), QVariant(QDate()));
    // -1234 cents is stored as -123400, so Money is stored at 100 units per cent on both paths.
    both(kv::Money::fromCents(-1234), QVariant::fromValue(kv::Money::fromCents(-1234)));
    ins.reset();
    // bindNull returns the query, so the binds and exec chain.
    ins.bindNull(1).bind(2, QVariant()).exec();

    // The second column is 1 when both paths stored equal values, or when both stored NULL.
    Query q(conn, QStringLiteral("SELECT typeof(Typed), Typed = Variant OR (Typed IS NULL AND "
                                 "Variant IS NULL), Typed FROM W ORDER BY rowid"));
    const QStringList stored{QStringLiteral("-9007199254740993"),
                             QStringLiteral("42"),
                             QStringLiteral("1"),
                             QStringLiteral("2.5"),
                             QStringLiteral("Núñez"),
                             emoji,
                             longText,
                             QString(),
                             QStringLiteral("2026-02-28"),
                             QStringLiteral("0812-01-09"),
                             QString(),
                             QStringLiteral("-123400"),
                             QString()};
    // The expected texts must match the rows in insertion order, one row per both() call plus the
    // final null row.
    for (const QString &expected : stored) {
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.toBool(1)) << qPrintable(expected);
        EXPECT_EQ(q.toText(2), expected);
    }
    EXPECT_FALSE(q.next());
    EXPECT_EQ(dateToSql(QDate(2026, 12, 1)), QStringLiteral("2026-12-01"));
    EXPECT_EQ(dateTimeToSql(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("2026-01-02 03:04:05"));
    // dateFromSql keeps only the date part of a date-time text.
    EXPECT_EQ(dateFromSql(QStringLiteral("2026-02-28 10:00:00")), QDate(2026, 2, 28));
    // February 30 is rejected as an invalid date, not rolled over into March.
    EXPECT_FALSE(dateFromSql(QStringLiteral("2026-02-30")).isValid());
}

TEST_F(DataFixture, KeptStatementsAndSavepointsServeEveryCallAndEveryDepth)
{
    static const char *const kCount = "SELECT COUNT(*) FROM Socios WHERE IdTipo = ?";
    // statement() hands back a reference to a kept Query. With IdTipo = 1 the fixture data gives a
    // count of 3.
    Query &first = conn.statement(kCount);
    first.bind(1, 1);
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.toInt64(0), 3);
    // The same handle gives the same statement back, reset and without bindings.
    Query &again = conn.statement(kCount);
    EXPECT_EQ(&again, &first);
    ASSERT_TRUE(again.next());
    // The kept statement comes back with its bindings cleared, so IdTipo = NULL matches no row.
    EXPECT_EQ(again.toInt64(0), 0); // IdTipo = NULL matches no row
    // Reset so the kept statement is not left mid-step for its next user.
    again.reset();

    const QStringList before = dump(QStringLiteral("Tipos"));
    // Two rounds show that the savepoint levels work again after a full commit.
    for (int round = 0; round < 2; ++round) {
        Transaction outer(conn);
        {
            Transaction a(conn);
            Transaction b(conn);
            Transaction c(conn);
            // The outer level plus a, b and c gives depth 4.
            EXPECT_EQ(conn.transactionDepth(), 4);
            conn.exec(QStringLiteral("INSERT INTO Tipos (Nombre) VALUES ('x')"));
            c.commit();
            // a is never committed, so its destructor rolls back its level, which holds what b and
            // c committed.
            b.commit();
        } // a rolls back what b and c committed into it
        EXPECT_EQ(conn.transactionDepth(), 1);
        // Tipos must be exactly as before the insert.
        EXPECT_EQ(dump(QStringLiteral("Tipos")), before);
        outer.commit();
    }
    conn.close();
    // Closing the connection leaves no transaction depth behind.
    EXPECT_EQ(conn.transactionDepth(), 0);
}

TEST_F(DataFixture, SpanishCollationAndFoldingOrderAndMatchNames)
{
    conn.exec(QStringLiteral("INSERT INTO Socios (Nombre) VALUES ('Oliva'), ('Nuez'), ('álvaro')"));
    // COLLATE ES ignores accents and case at first, so Álvarez sorts before álvaro ('alvare' <
    // 'alvaro'), while ñ sorts as its own letter after n, putting Ñúñez after Nuño.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Nombre FROM Socios ORDER BY Nombre COLLATE ES")),
        (QStringList{QStringLiteral("Álvarez"), QStringLiteral("álvaro"), QStringLiteral("Benítez"),
                     QStringLiteral("Nuez"), QStringLiteral("Núñez"), QStringLiteral("Nuño"),
                     QStringLiteral("Ñúñez"), QStringLiteral("Oliva")}));
    // Folding both sides lets the pattern 'ALVAR%' match 'Álvarez' and 'álvaro'.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Nombre FROM Socios WHERE KVFOLD(Nombre) LIKE KVFOLD(?1) "
                              "ORDER BY Nombre COLLATE ES"),
               {QStringLiteral("ALVAR%")}),
        (QStringList{QStringLiteral("Álvarez"), QStringLiteral("álvaro")}));
    // Folding lowercases text and drops accents, but keeps ñ.
    EXPECT_EQ(foldText(QStringLiteral("ÑÚÑEZ Ü")), QStringLiteral("ñuñez u"));
}

TEST_F(DataFixture, SearchKeyInTheFileIsTheProgramsSearchKey)
{
    // Every code point up to U+07FF alone, and texts that mix Latin letters with combining
    // marks, other scripts, ß and a character outside the basic plane.
    QStringList texts;
    // Every code point from 1 to 0x7FF on its own, skipping surrogates.
    for (char16_t c = 1; c < 0x800; ++c)
        if (!QChar(c).isSurrogate())
            texts << QString(QChar(c));
    texts << QStringLiteral("José Pérez") << QStringLiteral("ÑÚÑEZ ü ç ß ÿ µ")
          << QStringLiteral("Jose\u0301 Pe\u0301rez") << QStringLiteral("Ελένη Παπαδοπούλου")
          << QStringLiteral("Zoë 😀 Ærø") << QStringLiteral("50% _x_") << QString();
    // The SQL KVSEARCH must give exactly the text that the C++ searchKey gives. ASSERT stops at
    // the first text that differs.
    for (const QString &t : texts)
        ASSERT_EQ(conn.scalar(QStringLiteral("SELECT KVSEARCH(?)"), {t}).toString(), searchKey(t))
            << qPrintable(t);
    // A NULL argument gives NULL, not an empty key.
    EXPECT_TRUE(conn.scalar(QStringLiteral("SELECT KVSEARCH(NULL)")).isNull());
}

// The lists' search compares in the file as it compares in memory: holds, begins with, is.
TEST_F(DataFixture, MatchInTheFileComparesSearchKeysAsTheProgramDoes)
{
    const QStringList texts{QStringLiteral("José Pérez"), QStringLiteral("Ñúñez Álvarez"),
                            QStringLiteral("Jose\u0301 Pe\u0301rez"),
                            QStringLiteral("Ελένη Παπαδοπούλου"), QStringLiteral("50% _x_"),
                            QStringLiteral("pérez"), QString()};
    // '%' and '_' are among the wanted texts, so KVMATCH must treat them as literal characters,
    // not LIKE wildcards.
    const QStringList wanted{QStringLiteral("PEREZ"), QStringLiteral("JOSE"), QStringLiteral("%"),
                             QStringLiteral("_X_"), QStringLiteral("ΕΛΕΝΗ"),
                             QStringLiteral("NUNEZ ALVAREZ"), QStringLiteral("Z")};
    for (const QString &t : texts)
        for (const QString &w : wanted) {
            // Only the text is turned into a search key. Each wanted text is compared exactly as
            // written.
            const QString key = searchKey(t);
            // The expected results for how = 0, 1 and 2: contains, begins with, is equal.
            const bool expected[] = {key.contains(w), key.startsWith(w), key == w};
            for (int how = 0; how < 3; ++how)
                EXPECT_EQ(conn.scalar(QStringLiteral("SELECT KVMATCH(?, ?, ?)"), {t, w, how})
                              .toInt(),
                          expected[how] ? 1 : 0)
                    << qPrintable(t) << " / " << qPrintable(w) << " / " << how;
        }
    // A NULL text gives NULL.
    EXPECT_TRUE(conn.scalar(QStringLiteral("SELECT KVMATCH(NULL, 'A', 0)")).isNull());
}

// What a list keeps of a table's order stays good while only other tables are written; a table
// emptied whole, which the engine does not announce row by row, shows as unannounced changes.
TEST_F(DataFixture, RowsWrittenAreCountedPerTableAndAWholeEmptyingShows)
{
    const qint64 socios = conn.rowsWritten(QStringLiteral("Socios"));
    // Read through 'tipos' but compared below through 'Tipos', so the table name is matched
    // without regard to case.
    const qint64 tipos = conn.rowsWritten(QStringLiteral("tipos"));
    conn.exec(QStringLiteral("INSERT INTO Tipos (Nombre) VALUES ('Juvenil')"));
    conn.exec(QStringLiteral("UPDATE Tipos SET Nombre = 'Infantil' WHERE Nombre = 'Juvenil'"));
    // One insert plus one update counts 2 writes for Tipos.
    EXPECT_EQ(conn.rowsWritten(QStringLiteral("Tipos")), tipos + 2);
    // Writes to Tipos leave the Socios count untouched.
    EXPECT_EQ(conn.rowsWritten(QStringLiteral("Socios")), socios);

    const qint64 changes = conn.changeCount(), announced = conn.rowsWritten();
    conn.exec(QStringLiteral("DELETE FROM Cuotas"));
    conn.exec(QStringLiteral("INSERT INTO Cuotas (IdSocio) VALUES (1), (2)"));
    conn.exec(QStringLiteral("DELETE FROM Cuotas"));
    // Two of the rows are announced by the insert, but the two unfiltered DELETEs change rows that
    // are never announced, so changeCount grows by more than rowsWritten.
    EXPECT_GT(conn.changeCount() - changes, conn.rowsWritten() - announced);
}

TEST_F(DataFixture, NestedTransactionsRollBackOnlyTheirOwnLevel)
{
    const QStringList before = dump(QStringLiteral("Tipos"));
    {
        Transaction outer(conn);
        conn.exec(QStringLiteral("INSERT INTO Tipos (Nombre) VALUES ('Fuera')"));
        {
            Transaction inner(conn);
            // outer and inner make depth 2.
            EXPECT_EQ(conn.transactionDepth(), 2);
            conn.exec(QStringLiteral("INSERT INTO Tipos (Nombre) VALUES ('Dentro')"));
        } // not committed: rolls back its own level only
        EXPECT_EQ(conn.transactionDepth(), 1);
        outer.commit();
    }
    EXPECT_EQ(conn.transactionDepth(), 0);
    // 'Dentro' is gone and 'Fuera' stays, after the fixture's two rows.
    EXPECT_EQ(column(QStringLiteral("SELECT Nombre FROM Tipos")),
              (QStringList{QStringLiteral("Numerario"), QStringLiteral("Honorario"),
                           QStringLiteral("Fuera")}));

    const QStringList committed = dump(QStringLiteral("Tipos"));
    {
        Transaction outer(conn);
        Transaction inner(conn);
        conn.exec(QStringLiteral("DELETE FROM Tipos"));
        inner.commit();
    } // the outer level discards what the inner one committed into it
    EXPECT_EQ(dump(QStringLiteral("Tipos")), committed);
    // The table did change, from the 'Fuera' insert, so the previous check is not comparing two
    // equal states by chance.
    EXPECT_NE(committed, before);
}

// When the engine ends the transaction by itself (a full file), the operation is over: every
// further write, level and commit of it is refused until its outermost level goes, so nothing
// after the error lands in a transaction of its own.
TEST_F(DataFixture, AnOperationTheEngineEndedWritesNothingMoreUntilItsLastLevelGoes)
{
    const QStringList before = dump(QStringLiteral("Socios"));
    // Capping the page count at the current count means any insert that needs a new page fails as
    // a full file.
    conn.exec(QStringLiteral("PRAGMA max_page_count = %1")
                  .arg(conn.scalar(QStringLiteral("PRAGMA page_count")).toInt()));
    const QString big = QStringLiteral("INSERT INTO Socios (Nombre, Notas) VALUES ('x', ?)");
    const QString small = QStringLiteral("INSERT INTO Socios (Nombre) VALUES ('Tarde')");
    // A list open on the table reads it again at each rollback, while the operation is over.
    kv::data::Dataset list(conn);
    list.setTable(QStringLiteral("Socios"));
    list.open();
    {
        Transaction outer(conn);
        for (int member = 0; member < 3; ++member) {
            try {
                Transaction one(conn);
                // 6000 characters of notes need new pages, so this insert hits the cap. Whether a
                // later attempt fails at the level or at the statement, the catch absorbs it.
                conn.exec(big, {QString(6000, u'n')});
                one.commit();
            } catch (const kv::data::DataError &) {
            }
            EXPECT_TRUE(conn.transactionEnded());
            // The failed level is gone but the outer one stays, at depth 1.
            EXPECT_EQ(conn.transactionDepth(), 1);
        }
        // Each kind of write that must be refused while the operation is over.
        const struct {
            const char *what;
            std::function<void()> write;
        } refused[] = {
            {"a statement", [&] { conn.exec(small); }},
            {"a new level", [&] { Transaction again(conn); }},
            {"a script", [&] { conn.execScript(small); }},
            {"the commit", [&] { outer.commit(); }},
        };
        for (const auto &r : refused) {
            SCOPED_TRACE(r.what);
            EXPECT_THROW(r.write(), kv::data::DataError);
        }
        // Reading goes on.
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Socios")).toInt(), 5);
    }
    // Once the outer level is destroyed, the ended state clears and the depth returns to 0.
    EXPECT_FALSE(conn.transactionEnded());
    EXPECT_EQ(conn.transactionDepth(), 0);
    EXPECT_EQ(dump(QStringLiteral("Socios")), before);
    // The open list, reread on the rollbacks, still shows the five rows.
    EXPECT_EQ(list.recordCount(), 5);
    conn.exec(small); // the next operation writes again
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Socios")).toInt(), 6);
}

TEST_F(DataFixture, TheFaultHookFailsTheChosenStatementAndTheGuardRestoresTheFile)
{
    const QStringList socios = dump(QStringLiteral("Socios"));
    const QStringList cuotas = dump(QStringLiteral("Cuotas"));
    const QStringList steps = {
        QStringLiteral("UPDATE Socios SET Saldo = Saldo - 100000 WHERE IdSocio = 1"),
        QStringLiteral("INSERT INTO Cuotas (IdSocio, Importe) VALUES (1, 100000)"),
        QStringLiteral("UPDATE Cuotas SET Importe = 0 WHERE IdSocio = 2"),
    };
    for (int failAt = 0; failAt < steps.size(); ++failAt) {
        // Counts every statement the hook is asked about, so failAt picks the nth one to fail.
        int seen = 0;
        conn.setFaultHook([&](const QString &) { return seen++ == failAt; });
        try {
            Transaction t(conn);
            for (const QString &s : steps)
                conn.exec(s);
            t.commit();
            // Reached only if no statement failed.
            ADD_FAILURE() << "no failure at step " << failAt;
        } catch (const DataError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        conn.setFaultHook(nullptr);
        // The uncommitted Transaction's destructor must restore both tables whichever step failed.
        EXPECT_EQ(dump(QStringLiteral("Socios")), socios) << failAt;
        EXPECT_EQ(dump(QStringLiteral("Cuotas")), cuotas) << failAt;
        EXPECT_EQ(conn.transactionDepth(), 0);
    }
}

TEST_F(DataFixture, AFailingStatementReportsASpanishMessageWithTheDatabaseDetail)
{
    try {
        conn.exec(QStringLiteral("INSERT INTO NoExiste VALUES (1)"));
        FAIL();
    } catch (const DataError &e) {
        // The user sees this fixed Spanish message, while detail carries the engine's text naming
        // the table.
        EXPECT_EQ(e.message(), QStringLiteral("Error al acceder a los datos del archivo."));
        EXPECT_TRUE(e.detail().contains(QLatin1String("NoExiste")));
    }
}

TEST_F(ConnectionFiles, AFileCheckedBeforeItsFirstWriteIsWrittenAndLockedOnlyWhenSound)
{
    // Each case opens with LockAt::FirstWrite, so the file is neither written nor locked until its
    // first write.
    const struct {
        const char *name;
        QByteArray key;
        bool damaged;
        bool background; // checked on a second connection, else by the first write itself
    } cases[] = {
        {"plain", {}, false, true},
        {"encrypted", "Clave", false, true},
        {"plain, checked by its first write", {}, false, false},
        {"plain damaged", {}, true, true},
        {"encrypted damaged", "Clave", true, true},
        {"plain damaged, checked by its first write", {}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = makeDb(QString::fromLatin1(c.name) + QStringLiteral(".kvr"), c.key);
        if (c.damaged) {
            qint64 pageSize = 0;
            {
                Connection probe;
                ASSERT_EQ(probe.open(p, c.key), OpenResult::Ok);
                // The page size is read from a sound open, before any damage is done.
                pageSize = probe.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            }
            // The table's page (the second): a page type that does not exist, or for an
            // encrypted file any changed byte.
            QByteArray bytes = readFile(p);
            // With a page size of 4096 this sets byte 4096 (the page-type byte of page 2) for a
            // plain file, or byte 6144 (inside page 2's ciphertext) for an encrypted one.
            bytes[pageSize + (c.key.isEmpty() ? 0 : pageSize / 2)] = '\x55';
            writeFile(p, bytes);
        }
        const QByteArray before = readFile(p);
        Connection conn;
        ASSERT_EQ(conn.open(p, c.key, Connection::LockAt::FirstWrite), OpenResult::Ok);
        // No write has happened yet, so a write is still pending.
        EXPECT_TRUE(conn.writePending());
        if (c.background)
            conn.startIntegrityCheck();
        // sqlite_master holds only T, and it can be read even from a damaged file.
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).toInt(), 1);
        // The bytes are read by another process so the lock this connection may hold is not
        // dropped, and must be unchanged after opening and reading.
        EXPECT_EQ(readFileElsewhere(p), before) << "opening and reading wrote nothing";
        if (c.damaged) {
            try {
                conn.exec(QStringLiteral("INSERT INTO T (Nombre) VALUES ('Gil')"));
                ADD_FAILURE() << "written";
            } catch (const DataError &e) {
                // A damaged file refuses the write with a message naming its native path.
                EXPECT_EQ(e.message(),
                          QStringLiteral("El archivo está dañado: ") + QDir::toNativeSeparators(p));
            }
            EXPECT_TRUE(conn.isDamaged());
            // Once damaged, even beginning a transaction throws.
            EXPECT_THROW(Transaction{conn}, DataError);
            conn.close();
            // The damaged file is left exactly as it was before the open.
            EXPECT_EQ(readFile(p), before);
            continue;
        }
        conn.exec(QStringLiteral("INSERT INTO T (Nombre) VALUES ('Gil')"));
        // After the first write nothing is pending and the file is locked.
        EXPECT_FALSE(conn.writePending());
        // Written, hence locked against other processes and connections.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // Only a plain file is read from python3's sqlite3, and it must meet the lock.
        if (c.key.isEmpty() && !python.isEmpty()) {
            QProcess proc;
            proc.start(python, {QStringLiteral("-c"),
                                QStringLiteral("import sqlite3,sys\n"
                                               "try:\n"
                                               "  sqlite3.connect(sys.argv[1], timeout=0).execute("
                                               "'SELECT count(*) FROM T').fetchall()\n"
                                               "  print('read')\n"
                                               "except sqlite3.OperationalError as e:\n"
                                               "  print(e)\n"),
                                p});
            ASSERT_TRUE(proc.waitForFinished(20000));
            EXPECT_EQ(proc.readAllStandardOutput().trimmed(), QByteArray("database is locked"));
        }
        Connection second;
        // The lock taken at the first write refuses another connection until this one closes.
        EXPECT_EQ(second.open(p, c.key), OpenResult::Locked);
        conn.close();
        ASSERT_EQ(second.open(p, c.key), OpenResult::Ok);
        // The fixture row plus 'Gil' makes 2.
        EXPECT_EQ(second.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 2);
    }
}

// The check the suite runs with: a transaction level begun from an event the loop delivers while
// an operation's transaction is open (queued work running inside an operation that lets the
// window answer) is reported; the operation's own levels, and a level begun from an event when
// no transaction is open, are not.
TEST_F(DataFixture, AWriteBegunFromAnEventInsideAnotherTransactionIsReported)
{
    QStringList reported;
    // Installs a reporter that collects what it is told and keeps the previous one, restored at
    // the end.
    const auto previous = kv::data::Connection::setNestedWriteReporter(
        [&](const QString &what) { reported << what; });
    const auto queuedWrite = [&] {
        // A zero-delay timer runs only when events are processed, which imitates queued work.
        QTimer::singleShot(0, [&] {
            kv::data::Transaction inner(conn);
            conn.exec(QStringLiteral("INSERT INTO Tipos (Nombre) VALUES ('Cola')"));
            inner.commit();
        });
    };
    {
        kv::data::Transaction outer(conn);
        // A level begun by the operation itself, not from an event, so nothing is reported.
        kv::data::Transaction own(conn); // the operation's own level
        own.commit();
        EXPECT_TRUE(reported.isEmpty());
        queuedWrite();
        // The queued transaction begins while outer is open, so exactly one report arrives.
        QCoreApplication::processEvents(); // the window answers inside the operation
        EXPECT_EQ(reported.size(), 1);
        outer.commit();
    }
    reported.clear();
    queuedWrite();
    // With no transaction open, the same queued write reports nothing.
    QCoreApplication::processEvents(); // no transaction open: nothing to tell
    EXPECT_TRUE(reported.isEmpty());
    kv::data::Connection::setNestedWriteReporter(previous);
}
