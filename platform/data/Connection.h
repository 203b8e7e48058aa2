#pragma once
// The connection to an association file: a SQLite database, encrypted with SQLCipher when it
// has a password. A file is opened only if it already exists, and exclusively for this process.
// Every value from outside goes in as a bound parameter.
//
// Values bound and read are QVariant:
//   null QVariant          <-> NULL
//   int, qint64, bool      <-> INTEGER (bool as 0/1)
//   kv::Money              --> INTEGER count of ten-thousandths
//   QString                <-> TEXT
//   QByteArray             <-> BLOB
//   double                 <-> REAL
//   QDate                  --> TEXT "2026-12-12"
//   QDateTime              --> TEXT "2026-12-12 17:42:00"
//   QTime                  --> TEXT "17:42:00"
// Reading gives the storage value (qint64, QString, QByteArray, double or null); Query's typed
// getters convert it back to money, dates and flags.

#include "platform/core/Money.h"
#include "platform/core/WholeFile.h"
#include "platform/data/DataError.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kv::data
{

class Connection;

// What open() found.
enum class OpenResult {
    Ok,
    NotFound,      // there is no file at that path
    NeedsPassword, // the file is encrypted and no password was given
    WrongPassword, // the file is not a database under the password given
    Locked,        // another process holds the file open
    JetFile,       // a Jet database of the old Windows program ("Standard Jet DB" at offset 4)
    NotDatabase,   // truncated, empty or foreign file
    Failed         // any other failure (permissions, i/o): see lastError()
};

// What the first bytes of a file say it is, before any password is tried.
enum class FileKind {
    Missing,
    Plain,      // a SQLite file without password
    Encrypted,  // no SQLite header and a size a SQLCipher file can have
    Jet,        // "Standard Jet DB"
    NotDatabase // empty, truncated or foreign
};

// A prepared statement. Bind with bind(), then next() to step rows or exec() to run it through.
// A failing step throws DataError.
class Query
{
public:
    Query(Connection &conn, const QString &sql);
    Query(Connection &conn, const QString &sql, const QVariantList &args);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    Query(Query &&other) noexcept;

    // Positional parameters are 1-based ("?" or "?NNN"); named parameters keep their prefix
    // (":name"). Named parameters also take positions in order of first appearance.
    Query &bind(int position, const QVariant &value);
    Query &bind(const QString &name, const QVariant &value);
    // Typed binding, straight to the engine: integers (bool as 0/1), text, money as its count of
    // ten-thousandths, a date as ISO text ("2026-12-12"; an invalid date binds NULL).
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    Query &bind(int position, T value)
    {
        return bindInt64(position, qint64(value));
    }
    Query &bind(int position, double value);
    Query &bind(int position, const QString &value);
    Query &bind(int position, const QDate &value);
    Query &bind(int position, kv::Money value);
    Query &bindNull(int position);
    // Binds every value of args from position 1.
    Query &bindAll(const QVariantList &args);
    // Binds the values from position 1, each by its own type.
    template <class... Args> Query &bindValues(const Args &...args)
    {
        int position = 0;
        (bind(++position, args), ...);
        return *this;
    }
    // Clears the bindings and rewinds the statement so it can run again.
    void reset();

    // Steps to the next row; false when there are no more.
    bool next();
    // Runs the statement to the end; returns the rows it changed.
    int exec();

    int columnCount() const;
    QString columnName(int col) const;
    // The column's declared type ("CURRENCY", "TEXT(50)"), empty for an expression.
    QString declaredType(int col) const;
    int columnIndex(const QString &name) const; // -1 when absent; case-insensitive

    QVariant value(int col) const;
    QVariant value(const QString &name) const;
    bool isNull(int col) const;
    qint64 toInt64(int col) const;
    QString toText(int col) const;
    kv::Money toMoney(int col) const;
    QDate toDate(int col) const;
    QDateTime toDateTime(int col) const;
    bool toBool(int col) const;
    QByteArray toBlob(int col) const;
    // The column's text as the engine holds it (UTF-8), valid until the next step: for going
    // over many rows without making a string of each. Empty and null for NULL; nullopt when
    // the column holds a number or a blob.
    std::optional<QByteArrayView> textView(int col) const;

    const QString &sql() const { return m_sql; }

private:
    Query &bindInt64(int position, qint64 value);
    Query &bindUtf16(int position, const QChar *text, qsizetype size);
    Query &bindLatin1(int position, const char *text, int size);
    void check(int rc);

    Connection *m_conn;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    bool m_started = false;
    bool m_hasRow = false;
};

// Something that holds data read from the connection and must read it again when a transaction
// rolls back, or let it go when the connection closes. Datasets register themselves.
class ConnectionListener
{
public:
    virtual ~ConnectionListener() = default;
    virtual void connectionRolledBack() = 0;
    virtual void connectionClosing() = 0;
    // A row of the table was written (added, changed or deleted) by writer, another listener.
    virtual void tableWritten(const QString &table, const ConnectionListener *writer)
    {
        Q_UNUSED(table);
        Q_UNUSED(writer);
    }
};

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Looks at the first bytes of a file without opening it as a database. A file held open by
    // a connection of this process is not read again: its holder tells what it is.
    static FileKind inspect(const QString &path);

    // When a file opened for this process alone may first be written. Either way it is locked
    // against the other processes from its opening.
    enum class LockAt {
        Open,      // at once (the lock is taken by rewriting a header value unchanged)
        FirstWrite // only once the file has been checked; the lock is taken without writing
    };

    // Opens an existing file for this process alone. An empty key opens a plain file. The key is
    // handed to SQLCipher as bytes. With LockAt::FirstWrite nothing at all is written to the
    // file at opening (it is locked all the same): before the first write the whole file is
    // checked (see startIntegrityCheck), and only a sound file is written.
    OpenResult open(const QString &path, const QByteArray &key = {}, LockAt lockAt = LockAt::Open);
    // Creates a brand-new file (fails if anything is at path), encrypted when key is not empty,
    // and leaves it open. For the template generator and tests; opening never creates.
    bool create(const QString &path, const QByteArray &key = {});
    // Closes the file; listeners let go of their data first. An open transaction rolls back.
    void close();

    bool isOpen() const { return m_db != nullptr; }
    const QString &path() const { return m_path; }
    bool isEncrypted() const { return m_encrypted; }
    // The database's text for the last failure.
    const QString &lastError() const { return m_lastError; }

    // Copies the whole database into a file at targetPath under newKey (empty: no password),
    // keeping user_version. The copy is written whole beside the target and put in its place by
    // the one writer (kv::WholeFileWriter): links followed, the file's mode, owner and group
    // kept. Without replacing, the target must not exist; with it, the target is replaced under
    // those options (the association file itself, rewritten under a new password). Throws
    // DataError on failure, in Spanish with the system's or engine's text as the detail; the
    // partial copy is removed and the target left as it was. progress, when given, is called
    // every few hundredths of a second from inside the copy with the bytes written and the size
    // of the file; answering false stops the copy. It must not use this connection.
    using ExportProgress = std::function<bool(qint64 written, qint64 total)>;
    void exportTo(const QString &targetPath, const QByteArray &newKey,
                  const ExportProgress &progress = {},
                  const std::optional<kv::WriteOptions> &replacing = std::nullopt);

    // Runs one statement with its arguments bound in order; returns the rows it changed.
    int exec(const QString &sql, const QVariantList &args = {});
    // A statement kept prepared while the file is open and found by its handle, the address of
    // its text (a string constant of the caller): no lookup by text and no new preparation on
    // later calls. It comes back reset, without bindings; one caller uses it at a time.
    Query &statement(const char *sql);
    // Runs several statements without parameters (schema scripts).
    void execScript(const QString &sql);
    // The first column of the first row, null when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &args = {});
    qint64 lastInsertId() const;
    int changes() const;
    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString &table);
    // Column names of a table in their declared order.
    QStringList tableColumns(const QString &table);

    // Transaction nesting depth (0: none): the levels the program holds, whether or not the
    // engine still has them.
    int transactionDepth() const { return m_depth; }
    // True when the engine has ended by itself (disk full, i/o error) the transaction that the
    // program still holds levels of. The operation is over: until its outermost level has gone,
    // every write, new level and commit fails with operationEndedError(), so nothing after the
    // error lands in a transaction of its own; reading goes on.
    bool transactionEnded() const { return m_ended; }
    static DataError operationEndedError();

    // Statements kept prepared were compiled against the tables as they were; after a change of
    // the schema (a column added or removed) they are prepared again on their next use.
    void forgetPreparedStatements();

    // True once the engine has reported the file as damaged. From then on until the file is
    // closed nothing more is written to it: statements that write, new transaction levels and
    // commits fail with the damaged-file message, and the operation rolls back.
    bool isDamaged() const { return m_damaged; }
    // Reads the whole file's structure (quick check). A damaged file raises DataError with the
    // message "El archivo está dañado: " followed by the file, and counts as damaged.
    void checkIntegrity();

    // For a file opened with LockAt::FirstWrite: reads the whole file, structure and contents
    // (integrity check: every index against its table), on a second, read-only connection in a
    // thread of its own, while this one goes on reading.
    // finished (may be empty) is called on that thread when the check ends. Any write before the
    // end waits for it (a file never checked is checked on the spot by its first write); a file
    // found damaged then counts as damaged and nothing is ever written to it.
    void startIntegrityCheck(std::function<void()> finished = {});
    // True while the check started above is still reading.
    bool integrityCheckRunning() const;
    // True from startIntegrityCheck until the check's result is taken by the first write.
    bool integrityCheckStarted() const { return m_check != nullptr; }
    // True until the file has been checked and locked for the first write (LockAt::FirstWrite).
    bool writePending() const { return m_checkPending; }
    // Waits for the check, then locks a sound file for writing. Raises the damaged-file DataError
    // for a damaged file, and DataError when another process holds the file.
    void prepareFirstWrite();

    // Consulted before each statement runs (not the transaction's own savepoints): returning
    // true makes the statement fail with a DataError, as if the database had refused it.
    using FaultHook = std::function<bool(const QString &sql)>;
    void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }

    // The events the event loop delivers (queued calls, timers, input) are counted while they are
    // handled by whoever delivers them (the tests' application does, through LoopEventScope). A
    // transaction level begun from such an event while a transaction begun outside it is open
    // is queued work landing inside another operation: it is told to the reporter, when one is
    // set (the tests fail on it).
    struct LoopEventScope {
        LoopEventScope();
        ~LoopEventScope();
        LoopEventScope(const LoopEventScope &) = delete;
        LoopEventScope &operator=(const LoopEventScope &) = delete;
    };
    using NestedWriteReporter = std::function<void(const QString &what)>;
    // Returns the reporter set before.
    static NestedWriteReporter setNestedWriteReporter(NestedWriteReporter reporter);

    void addListener(ConnectionListener *l);
    // Everything that holds data read from the connection now, in the order it began to.
    const std::vector<ConnectionListener *> &listeners() const { return m_listeners; }
    void removeListener(ConnectionListener *l);
    // Tells the other listeners that writer wrote rows of the table.
    void notifyTableWritten(const QString &table, const ConnectionListener *writer);

    sqlite3 *handle() const { return m_db; }

    // The collation name for Spanish ordering ("ORDER BY Nombre COLLATE ES") and the SQL
    // function that folds text for case- and accent-insensitive matching
    // ("WHERE KVFOLD(Nombre) LIKE KVFOLD(:texto)").
    static constexpr const char *kSpanishCollation = "ES";
    static constexpr const char *kFoldFunction = "KVFOLD";
    // The SQL function that gives a text's search key (searchKey): "KVSEARCH(Nombre) LIKE ?".
    static constexpr const char *kSearchFunction = "KVSEARCH";
    // The SQL function with which the lists search a text: "KVMATCH(Nombre, ?, 0)" is true when
    // the text's search key holds the search key bound (1: begins with it, 2: is it).
    static constexpr const char *kMatchFunction = "KVMATCH";
    // The SQL function that tells whether an integer is one of a list bound as text
    // ("KVINSET(?, IdAsociado)" with "3,8,15"); the list is read once per statement.
    static constexpr const char *kInSetFunction = "KVINSET";
    // The SQL function that writes an amount as the lists show it ("KVMONEYTEXT(Importe, 1)":
    // "1.234,50 €"; 0 leaves the symbol out).
    static constexpr const char *kMoneyTextFunction = "KVMONEYTEXT";
    // Rows written through this connection since it opened: changes whenever anything is.
    qint64 changeCount() const;
    // The rows of one table written through this connection, and of every table, as the engine
    // announced each row written. A write it does not announce row by row (a table emptied
    // whole) shows as changeCount() moving further than rowsWritten().
    qint64 rowsWritten(const QString &table) const;
    qint64 rowsWritten() const { return m_rowsWritten; }
    // Moves at every opening and closing of a file and at every rollback: what was read and kept
    // between readings under one value (a list's order, lookup rows) is not trusted under another.
    quint64 epoch() const { return m_epoch; }
    // What is kept from a reading of one table between readings (a list's order, a lookup's
    // texts) is stamped so, and trusted while unchangedSince says so: no row of the table
    // written, no write the engine did not announce row by row, no rollback, the same file.
    // Writes to other tables (the history, the version stamped at opening) leave it trusted.
    struct TableStamp {
        qint64 changes = -1;
        qint64 rowsWritten = -1;
        qint64 tableRows = -1;
        quint64 epoch = 0;
    };
    TableStamp stamp(const QString &table) const;
    bool unchangedSince(const TableStamp &stamp, const QString &table) const;

private:
    friend class Query;
    friend class Transaction;
    void checkFault(const QString &sql);
    void execInternal(const char *sql); // no fault hook; throws DataError
    // The savepoint statements of one nesting level, prepared once with their names.
    struct Level {
        sqlite3_stmt *begin = nullptr;
        sqlite3_stmt *release = nullptr;
        sqlite3_stmt *rollbackTo = nullptr;
    };
    Level &level(int depth);
    void stepLevel(sqlite3_stmt *st); // throws DataError
    sqlite3_stmt *takeStatement(const QString &sql);
    void returnStatement(const QString &sql, sqlite3_stmt *st, sqlite3 *db);
    void beginLevel();
    // Notes the event depth of the outermost level, and tells a level begun deeper (see
    // LoopEventScope).
    void checkLevelFromEvent();
    int m_eventDepthAtBegin = 0;
    void releaseLevel();
    void rollbackLevel();
    void notifyRolledBack();
    void setupConnection(); // collation, functions
    void registerFile();
    // The error of a failed call: a Spanish message that says what happened to the file when the
    // cause is known (damaged, read-only, folder, disk full, i/o), the engine's text otherwise.
    DataError errorFromDb(int rc, const QString &what);
    DataError damagedError() const;
    // Runs prepareFirstWrite when a write is about to happen on a file not yet checked.
    void beforeWrite()
    {
        if (m_checkPending)
            prepareFirstWrite();
    }
    // Stops the check and gives back its connection, for the caller to close once this one is
    // closed (nullptr when there was none).
    sqlite3 *stopIntegrityCheck();
    struct IntegrityCheck;
    // A statement that opened or ended a transaction outside the levels of Transaction.
    void checkTransactionState(const QString &sql);
    // Notes whether the engine has left the transaction the program holds (see transactionEnded).
    void noteEngineState();

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_registeredAs;
    QString m_lastError;
    bool m_encrypted = false;
    bool m_damaged = false;
    bool m_checkPending = false; // LockAt::FirstWrite: not yet checked
    std::unique_ptr<IntegrityCheck> m_check;
    // The check's connection once the check is over: it reads without locks, and letting go of
    // its handle on the file while this connection holds the lock would drop the lock (a
    // process's locks on a file go with any of its handles on it), so it is closed after this
    // connection.
    sqlite3 *m_spentCheck = nullptr;
    QByteArray m_checkKey; // the key, for the second connection of the check
    int m_depth = 0;
    bool m_ended = false; // see transactionEnded
    FaultHook m_faultHook;
    std::vector<ConnectionListener *> m_listeners;
    // Rows written per table (see rowsWritten), counted by the engine's update hook; the last
    // table written is looked at first, since bulk work writes one table many times over.
    static void rowWritten(void *self, int op, const char *db, const char *table, qint64 rowid);
    std::vector<std::pair<QByteArray, qint64>> m_tableRows;
    std::size_t m_lastTable = 0;
    qint64 m_rowsWritten = 0;
    quint64 m_epoch = 0;
    struct CachedStatement {
        sqlite3_stmt *statement = nullptr;
        bool busy = false;  // held by a query
        bool stale = false; // finalized when its query lets it go
    };
    QHash<QString, CachedStatement> m_statements; // prepared statements kept for reuse
    std::vector<Level> m_levels;                  // index: depth - 1
    std::unordered_map<const char *, std::unique_ptr<Query>> m_kept; // statement(sql)
};

// A transaction level: the first opens a transaction, nested ones are savepoints. Rolls back in
// its destructor unless commit() was called. After a rollback at any level every listener on the
// connection reads its data again.
class Transaction
{
public:
    explicit Transaction(Connection &conn);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection &m_conn;
    int m_level;
    bool m_active = true;
};

// Converts between stored values and the program's types. A date is stored "2026-12-12", a
// date and time "2026-12-12 17:42:00" (at midnight, the date alone), a time of day "17:42:00".
QVariant toStorage(const QVariant &v);
QString dateToSql(const QDate &d);         // "2026-12-12"
QString dateTimeToSql(const QDateTime &d); // "2026-12-12 17:42:00"
QDate dateFromSql(const QVariant &v);
// Lower case without accents (Ñ stays apart from N): the text KVFOLD gives in SQL.
QString foldText(const QString &text);
// Upper case without accents or diaeresis for every letter (Ñ compares as N): the form in which
// the searches of the lists compare texts; KVSEARCH gives it in SQL.
QString searchKey(const QString &text);
// Whether a search key holds (how 0), begins with (1) or is (2) the key wanted, as KVMATCH
// compares them in SQL; both in UTF-8.
bool searchKeyMatches(std::string_view key, std::string_view wanted, int how);
// The condition that a text (an SQL expression) matches so the search key bound as its one
// parameter: "KVMATCH(text, ?, how)".
QString matchCondition(const QString &text, int how);
QDateTime dateTimeFromSql(const QVariant &v);
// A table or column name as an SQL identifier: in double quotes, inner quotes doubled.
QString quoteIdentifier(const QString &name);

} // namespace kv::data
