#include "app/PendingFiles.h"

#include "platform/core/HeldFiles.h"
#include "platform/core/WholeFile.h"
#include "platform/data/Connection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using kv::data::Connection;
using kv::data::Query;

std::function<void(const char *step)> TPendingFiles::StepHook;

namespace
{

const char *const kCreateSql =
    "CREATE TABLE IF NOT EXISTS ArchivosPendientes (IdArchivo INTEGER PRIMARY KEY, "
    "Grupo TEXT(40), Operacion TEXT(50), Temporal MEMO, Destino MEMO, Listo YESNO DEFAULT 0)";
const char *const kInsertSql = "INSERT INTO ArchivosPendientes (Grupo, Operacion, Temporal, "
                               "Destino, Listo) VALUES (?, ?, ?, ?, 0)";
const char *const kReadySql = "UPDATE ArchivosPendientes SET Listo = 1 WHERE Grupo = ?";
const char *const kDeleteGroupSql = "DELETE FROM ArchivosPendientes WHERE Grupo = ?";
const char *const kDeleteSql = "DELETE FROM ArchivosPendientes WHERE IdArchivo = ?";
const char *const kListSql = "SELECT IdArchivo, Grupo, Operacion, Temporal, Destino, Listo "
                             "FROM ArchivosPendientes ORDER BY IdArchivo";

// The temporaries are hidden files of this one shape; nothing else is ever removed.
const QRegularExpression &tempNamePattern()
{
    static const QRegularExpression re(QStringLiteral("^\\.kovaria-[A-Za-z0-9]{12}\\.tmp$"));
    return re;
}

bool isOurTemporary(const QString &path)
{
    return !path.isEmpty() && tempNamePattern().match(QFileInfo(path).fileName()).hasMatch();
}

QString randomTempName()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s = QStringLiteral(".kovaria-");
    for (int i = 0; i < 12; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return s + QStringLiteral(".tmp");
}

// Puts the finished temporary in the place of target through the one writer (the target's
// lock asked at that moment, its mode, owner and group kept, a link written through). Empty on
// success, else why in Spanish with the system's text after it.
QString replaceFile(const QString &from, const QString &to)
{
    kv::WriteOptions options;
    // Names and bank accounts: a new file is readable by the user alone.
    options.newFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString why, detail;
    if (kv::replaceWithTemporary(from, to, &why, &detail, options))
        return {};
    return detail.isEmpty() ? why : why + QStringLiteral(" (") + detail + u')';
}

bool syncFile(QFile &f)
{
#ifdef Q_OS_UNIX
    return ::fsync(f.handle()) == 0;
#else
    Q_UNUSED(f);
    return true;
#endif
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

TPendingFiles::TPendingFiles(Connection &conn, const QString &operation)
    : m_conn(conn), m_operation(operation)
{
}

TPendingFiles::~TPendingFiles()
{
    if (!m_committed)
        discard();
}

void TPendingFiles::step(const char *name)
{
    if (StepHook)
        StepHook(name);
}

QString TPendingFiles::Add(const QString &target)
{
    if (const QString why = kv::heldFileRefusal(target); !why.isEmpty())
        throw EPendingFileError(why);
    // The temporary lies beside the file a link leads to, where the rename must happen.
    const QFileInfo info(kv::writeTargetOf(target));
    if (m_group.isEmpty())
        m_group = QStringLiteral("%1-%2")
                      .arg(QDateTime::currentMSecsSinceEpoch())
                      .arg(QRandomGenerator::global()->generate());
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString temp = info.absoluteDir().filePath(randomTempName());
        if (QFileInfo::exists(temp))
            continue;
        // Recorded (and committed) before it exists: a crash from here on leaves nothing the
        // next opening does not know about. The table, where the file has none yet, comes in
        // the same commit.
        Entry e{0, temp, info.absoluteFilePath()};
        {
            kv::data::Transaction tr(m_conn);
            m_conn.exec(QString::fromLatin1(kCreateSql));
            m_conn.exec(QString::fromLatin1(kInsertSql),
                        {m_group, m_operation, temp, info.absoluteFilePath()});
            e.id = m_conn.lastInsertId();
            tr.commit();
        }
        QFile f(temp);
        errno = 0;
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const int err = errno;
            const QString why = kv::writeFailureReason(err) + QStringLiteral(" (") +
                                kv::systemFailureText(err) + u')';
            m_conn.exec(QString::fromLatin1(kDeleteSql), {e.id});
            if (QFileInfo::exists(temp))
                continue; // someone else took the name
            throw EPendingFileError(
                QStringLiteral("No se puede crear el archivo %1: %2").arg(shown(target), why));
        }
        // Names and bank accounts: readable by the user alone while written, and as a new file
        // once in place (a file replaced keeps its own mode, owner and group).
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.close();
        m_entries.push_back(e);
        return temp;
    }
    throw EPendingFileError(QStringLiteral("No se puede crear el archivo %1.").arg(shown(target)));
}

void TPendingFiles::FinishWriting()
{
    for (const Entry &e : m_entries) {
        QFile f(e.temp);
        errno = 0;
        if (!f.open(QIODevice::ReadWrite) || !syncFile(f))
            throw EPendingFileError(QStringLiteral("No se puede escribir el archivo %1: %2")
                                        .arg(shown(e.target), kv::writeFailureReason(f, errno)));
    }
    step("escrito");
}

void TPendingFiles::MarkReady()
{
    if (m_group.isEmpty())
        return;
    m_conn.exec(QString::fromLatin1(kReadySql), {m_group});
    step("listo");
}

void TPendingFiles::Place()
{
    m_committed = true;
    step("anotado");
    QStringList failed;
    for (const Entry &e : m_entries) {
        const QString why = replaceFile(e.temp, e.target);
        if (!why.isEmpty()) {
            failed << why;
            continue;
        }
        step("colocado");
    }
    if (!failed.isEmpty())
        throw EPendingFileError(
            QStringLiteral("Lo anotado se ha guardado, pero no se ha podido poner en su sitio "
                           "%1. Se intentará de nuevo al abrir el archivo de la asociación.")
                .arg(failed.join(QStringLiteral("; "))));
    try {
        m_conn.exec(QString::fromLatin1(kDeleteGroupSql), {m_group});
    } catch (const kv::data::DataError &) {
        // The files are in place; the next opening finds them there and forgets the records.
    }
    step("terminado");
}

void TPendingFiles::discard()
{
    for (const Entry &e : m_entries)
        if (isOurTemporary(e.temp))
            QFile::remove(e.temp);
    if (m_group.isEmpty())
        return;
    try {
        if (m_conn.isOpen())
            m_conn.exec(QString::fromLatin1(kDeleteGroupSql), {m_group});
    } catch (const kv::data::DataError &) {
        // The next opening finds records that are not ready and forgets them.
    }
}

std::vector<TPendingFiles::Recovery> TPendingFiles::Recover(Connection &conn)
{
    std::vector<Recovery> out;
    if (!conn.tableExists(QLatin1String(kTable)))
        return out;
    struct Row {
        qint64 id;
        QString group, operation, temp, target;
        bool ready;
    };
    std::vector<Row> rows;
    {
        Query q(conn, QString::fromLatin1(kListSql));
        while (q.next())
            rows.push_back(
                {q.toInt64(0), q.toText(1), q.toText(2), q.toText(3), q.toText(4), q.toBool(5)});
    }
    for (const Row &r : rows) {
        bool done = true;
        if (!r.ready) {
            // Cut before its commit: nothing was marked, so the file must not appear.
            if (isOurTemporary(r.temp) && QFileInfo::exists(r.temp))
                done = QFile::remove(r.temp);
        } else {
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const Recovery &x) { return x.Operation == r.operation; });
            if (it == out.end()) {
                out.push_back({r.operation, {}, {}, {}});
                it = out.end() - 1;
            }
            if (isOurTemporary(r.temp) && QFileInfo::exists(r.temp)) {
                const QString why = replaceFile(r.temp, r.target);
                if (why.isEmpty()) {
                    it->Placed << r.target;
                } else {
                    it->Failed << why;
                    done = false;
                }
            } else if (QFileInfo::exists(r.target)) {
                it->Placed << r.target;
            } else {
                it->Missing << r.target;
            }
        }
        if (done) {
            try {
                conn.exec(QString::fromLatin1(kDeleteSql), {r.id});
            } catch (const kv::data::DataError &) {
                // A file opened without write access keeps its records for a later opening.
            }
        }
    }
    return out;
}
