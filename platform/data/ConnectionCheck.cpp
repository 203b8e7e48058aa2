// The check of a file's structure and contents (every index against its table) before its
// first write (files opened with Connection::LockAt::FirstWrite). Opening such a file locks it
// against other processes and writes nothing to it; the program shows its first screen at once
// while a second, read-only connection reads the whole file in a thread of its own. The first
// write waits for that check: a damaged file is never written, a sound one is written.

#include "platform/data/Connection.h"

#include "platform/data/ConnectionCheck.h"

#include <QFile>
#include <cstdlib>
#include <sqlcipher/sqlite3.h>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kv::data
{

namespace
{

// The first row of PRAGMA integrity_check(1): "ok" for a sound file. The whole check, not the
// quick one: damage that leaves the pages whole (a record's bytes changed, index entries that
// name other rows) is found only by comparing every index with its table.
QString integrityCheck(sqlite3 *db)
{
    QString result;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        result = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return result;
}

} // namespace

void Connection::startIntegrityCheck(std::function<void()> finished)
{
    if (!m_db || !m_checkPending || m_check)
        return;
    // The file is locked by this connection from its opening: the check reads it without taking
    // locks of its own (nothing writes the file until the check has ended).
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, "unix-none");
    if (rc != SQLITE_OK) {
        // Without a second connection the first write checks the file itself.
        sqlite3_close(db);
        return;
    }
    if (!m_checkKey.isEmpty())
        sqlite3_key(db, m_checkKey.constData(), int(m_checkKey.size()));
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
    m_check = std::make_unique<IntegrityCheck>();
    m_check->db = db;
    IntegrityCheck *check = m_check.get();
    check->thread = std::thread([check, finished = std::move(finished)] {
#ifdef Q_OS_LINUX
        // Behind the program's own work: the user's clicks come first.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
        check->result = integrityCheck(check->db);
        check->done = true;
        if (finished)
            finished();
    });
}

bool Connection::integrityCheckRunning() const
{
    return m_check && !m_check->done;
}

sqlite3 *Connection::stopIntegrityCheck()
{
    if (!m_check)
        return nullptr;
    sqlite3_interrupt(m_check->db);
    if (m_check->thread.joinable())
        m_check->thread.join();
    sqlite3 *db = m_check->db;
    m_check.reset();
    return db;
}

void Connection::prepareFirstWrite()
{
    if (!m_db)
        throw DataError(QStringLiteral("Error al acceder a los datos del archivo."),
                        QStringLiteral("El archivo no está abierto."));
    if (!m_checkPending) {
        if (m_damaged)
            throw damagedError();
        return;
    }
    QString result;
    if (m_check) {
        if (m_check->thread.joinable())
            m_check->thread.join();
        result = m_check->result;
        if (m_spentCheck)
            sqlite3_close(m_spentCheck);
        m_spentCheck = m_check->db; // closed after this connection
        m_check.reset();
    } else {
        // Never checked on a second connection: checked here, on this one.
        result = integrityCheck(m_db);
    }
    if (result != QLatin1String("ok")) {
        m_checkPending = false;
        m_checkKey.clear();
        m_damaged = true;
        throw damagedError();
    }
    // Sound: the schema version is rewritten unchanged, which proves the file can be written
    // (a read-only file or folder is told now, not in the middle of an operation) and locks a
    // file whose lock could not be taken at its opening (the lock of a connection in exclusive
    // mode is kept after its first write).
    int version = 0;
    int rc = sqlite3_exec(
        m_db, "PRAGMA user_version",
        [](void *out, int, char **values, char **) {
            *static_cast<int *>(out) = values[0] ? atoi(values[0]) : 0;
            return 0;
        },
        &version, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray write = "PRAGMA user_version = " + QByteArray::number(version);
        rc = sqlite3_exec(m_db, write.constData(), nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw DataError(
            QStringLiteral("El archivo está abierto en otro programa: no se puede guardar en él"),
            QStringLiteral("Cierre el otro programa e inténtelo de nuevo."), rc);
    if (rc != SQLITE_OK)
        throw errorFromDb(rc, QStringLiteral("PRAGMA user_version"));
    m_checkPending = false;
    m_checkKey.clear();
}

} // namespace kv::data
