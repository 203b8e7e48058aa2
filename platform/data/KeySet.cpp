/*
 * Runs one SQL statement over a set of row keys. The keys are sorted and written in batches into a
 * temporary table, then the caller's statement runs against that table inside one transaction. A
 * progress callback is consulted in both phases and can stop the work. StatementWatch carries the
 * counters the SQLite progress handler needs while the statement runs.
 */
#include "platform/data/KeySet.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <QScopeGuard>
#include <sqlcipher/sqlite3.h>

#include <algorithm>

namespace kv::data
{

namespace
{

// Keys written by one statement.
constexpr int kKeysPerInsert = 500;

// State handed to sqlite3_progress_handler through its void pointer; the scope guard in
// execOverKeys removes the handler before this object goes out of scope.
struct StatementWatch {
    Connection *conn = nullptr;
    const KeysProgress *progress = nullptr;
    qint64 keys = 0;
    qint64 total = 0;
    qint64 rowsBefore = 0;
    bool stopped = false;

    static int check(void *self)
    {
        auto *w = static_cast<StatementWatch *>(self);
        // Rows written are capped at keys so done never passes total: with 300 keys total is 600,
        // and 120 rows written reports 420.
        const qint64 written = std::min(w->conn->rowsWritten() - w->rowsBefore, w->keys);
        if (!(*w->progress)(w->keys + written, w->total)) {
            w->stopped = true;
            return 1; // interrupts the statement
        }
        return 0;
    }
};

// Because k is the primary key, OR IGNORE turns a repeated key into one row; count 3 gives VALUES
// (?),(?),(?).
QString insertSql(int count)
{
    QString sql = QStringLiteral("INSERT OR IGNORE INTO temp.%1 (k) VALUES ")
                      .arg(QString::fromLatin1(kKeysTable));
    for (int i = 0; i < count; ++i)
        sql += i == 0 ? QStringLiteral("(?)") : QStringLiteral(",(?)");
    return sql;
}

} // namespace

int execOverKeys(Connection &conn, const QString &sql, const std::vector<qint64> &keys,
                 const QVariantList &args, const KeysProgress &progress)
{
    const qint64 total = qint64(keys.size()) * 2;
    const auto ask = [&](qint64 done) {
        if (progress && !progress(done, total))
            throw SilentAbort();
    };
    Transaction t(conn);
    const QString table = QString::fromLatin1(kKeysTable);
    conn.exec(
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (k INTEGER PRIMARY KEY)").arg(table));
    // Clears keys left by an earlier call on the same connection, since IF NOT EXISTS keeps a
    // table that already exists.
    conn.exec(QStringLiteral("DELETE FROM temp.%1").arg(table));
    // In ascending order the keys are appended to the table's tree.
    std::vector<qint64> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    {
        Query full(conn, insertSql(kKeysPerInsert));
        std::size_t i = 0;
        // Full batches reuse one prepared statement and the remainder gets one of exact size: 1200
        // keys run two statements of 500, then one of 200.
        for (; i + kKeysPerInsert <= sorted.size(); i += kKeysPerInsert) {
            for (int j = 0; j < kKeysPerInsert; ++j)
                full.bind(j + 1, sorted[i + std::size_t(j)]);
            full.exec();
            full.reset();
            ask(qint64(i + kKeysPerInsert));
        }
        if (i < sorted.size()) {
            Query rest(conn, insertSql(int(sorted.size() - i)));
            for (int j = 0; i + std::size_t(j) < sorted.size(); ++j)
                rest.bind(j + 1, sorted[i + std::size_t(j)]);
            rest.exec();
        }
    }
    ask(qint64(keys.size()));

    Query q(conn, sql, args);
    StatementWatch watch{&conn, &progress, qint64(keys.size()), total, conn.rowsWritten()};
    // Installed only when there is a callback, because check calls progress without testing it;
    // SQLite calls it about every 2000 instructions.
    if (progress)
        sqlite3_progress_handler(conn.handle(), 2000, &StatementWatch::check, &watch);
    const auto unwatch =
        qScopeGuard([&conn] { sqlite3_progress_handler(conn.handle(), 0, nullptr, nullptr); });
    int changed = 0;
    try {
        changed = q.exec();
    } catch (const DataError &) {
        // The interruption that check causes arrives as a DataError and is reported as SilentAbort
        // instead.
        if (watch.stopped)
            throw SilentAbort();
        throw;
    }
    conn.exec(QStringLiteral("DELETE FROM temp.%1").arg(table));
    t.commit();
    return changed;
}

} // namespace kv::data
