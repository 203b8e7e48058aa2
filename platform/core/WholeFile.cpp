/*
 * Writes a file by building a temporary beside its target and renaming it over the target, so the
 * old contents stay whole until the new ones are on disk. WholeFileWriter runs the steps in order:
 * open makes the temporary exclusively, device gives the stream to write, finish flushes and syncs
 * it, and commit hands it to putInPlace. Before renaming, putInPlace refuses a file this process
 * holds, locks the target against other processes, gives the temporary the target's mode, owner
 * and group, then syncs the folder after the rename. replaceWithTemporary does the same with a
 * temporary written elsewhere, and commitWholeFile with a QSaveFile. Failures become short Spanish
 * reasons built from errno.
 */
#include "platform/core/WholeFile.h"

#include "platform/core/HeldFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv
{

QString writeFailureReason(int err)
{
    // Maps an errno to a short Spanish reason; zero and every unlisted code give the general one.
    switch (err) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return QStringLiteral("no queda espacio en el dispositivo");
    case EACCES:
    case EPERM:
        return QStringLiteral("no tiene permiso para escribir en esa carpeta");
    case EROFS:
        return QStringLiteral("el disco es de solo lectura");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("la carpeta no existe");
    case EISDIR:
        return QStringLiteral("es una carpeta, no un archivo");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre del archivo es demasiado largo");
    case ELOOP:
        return QStringLiteral("el archivo es un enlace que no lleva a ningún archivo");
    case EIO:
        return QStringLiteral("el disco ha dado un error de lectura o escritura");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("el archivo está en uso");
    default:
        return QStringLiteral("el sistema no ha podido escribir el archivo");
    }
}

QString systemFailureText(int err)
{
    // Zero gives an empty detail, so fullError then adds no parentheses.
    return err ? QString::fromLocal8Bit(std::strerror(err)) : QString();
}

QString writeFailureReason(const QFileDevice &file, int err)
{
    // Neither errno nor the device reports a cause: the write simply did not complete.
    if (err == 0 && file.error() == QFileDevice::NoError)
        return QStringLiteral("error de escritura");
    return writeFailureReason(err);
}

QString writeTargetOf(const QString &path)
{
    // A path that is a link resolves to the file it leads to, so the rename replaces that file and
    // the link stays in place.
    QString at = QFileInfo(path).absoluteFilePath();
    // A chain of links is followed link by link, so one that ends nowhere still names the file
    // to make; a loop is left to the system to refuse.
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo fi(at);
        if (!fi.isSymLink())
            return QDir::cleanPath(at);
        const QString next = fi.symLinkTarget();
        if (next.isEmpty())
            return QDir::cleanPath(at);
        at = QFileInfo(next).absoluteFilePath();
    }
    // After 40 links the path reached so far is used.
    return QDir::cleanPath(at);
}

namespace
{

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("No se puede escribir el archivo «%1»: %2.").arg(shown(path), reason);
}

QString defaultTemporaryName(const QString &target)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QFileInfo fi(target);
    for (int attempt = 0; attempt < 20; ++attempt) {
        // A hidden name in the target's own folder, ".a.db.kvtmp-" plus six random letters or
        // digits for "a.db", so the rename never crosses file systems. The exists check only
        // avoids most clashes: open still makes the file with O_EXCL.
        QString name =
            fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".kvtmp-");
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
        if (!QFileInfo::exists(name))
            return name;
    }
    // Twenty names taken in a row give up with an empty name, which open refuses.
    return {};
}

#ifdef Q_OS_UNIX
// Takes the target's lock for as long as it lives: another process that holds it (an
// association open in another window) refuses the replacing, and one that tries to open it in
// the meantime finds it busy. Never made on a file this process holds: closing the descriptor
// would drop the connection's own locks.
class TargetLock
{
public:
    explicit TargetLock(const QString &target)
    {
        const QByteArray name = QFile::encodeName(target);
        short type = F_WRLCK;
        // A write lock needs a descriptor open for writing; O_NONBLOCK keeps the open from waiting
        // on a FIFO or a device, which fstat then refuses.
        m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0 && errno != ENOENT) {
            type = F_RDLCK; // a file the user may replace but not write: a shared lock holds it
            m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        }
        if (m_fd < 0)
            return; // nothing there, or not readable: the rename tells its own failure
        struct stat st;
        if (::fstat(m_fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            m_refusal = QStringLiteral("no es un archivo");
            return;
        }
        // F_GETLK reports a conflicting lock only when another process holds it; with l_start and
        // l_len zero the probe covers the whole file.
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET; // the whole file and beyond, where the engine puts its locks
        if (::fcntl(m_fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
            m_refusal = lockedElsewhereText();
            return;
        }
        struct flock hold = {};
        hold.l_type = type;
        hold.l_whence = SEEK_SET;
        // F_SETLK does not wait: a lock taken by another process since the probe is refused at
        // once.
        if (::fcntl(m_fd, F_SETLK, &hold) != 0)
            m_refusal = lockedElsewhereText();
    }
    ~TargetLock()
    {
        // Closing the descriptor releases the lock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TargetLock(const TargetLock &) = delete;
    TargetLock &operator=(const TargetLock &) = delete;
    QString refusal() const { return m_refusal; }

private:
    int m_fd = -1;
    QString m_refusal;
};

mode_t userMask()
{
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
#endif

// The target's mode, owner and group given to the temporary open on fd; a new file gets
// permissions, or what the user's mask gives. Owner and group are kept as far as the system
// lets this user give them (root gives both; another user keeps at least a group of its own).
bool takeTargetsPlace(int fd, const QString &target, const std::optional<QFile::Permissions> &perms,
                      int *err)
{
#ifdef Q_OS_UNIX
    struct stat st;
    mode_t mode;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        // When both owner and group cannot be given, the group alone is tried, and its failure is
        // ignored.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            if (::fchown(fd, st.st_uid, st.st_gid) != 0)
                (void)::fchown(fd, uid_t(-1), st.st_gid);
        }
        // The target's permission bits, including setuid, setgid and sticky.
        mode = st.st_mode & 07777;
    } else if (perms) {
        // Only read and write bits are mapped, so a new file is never made executable here.
        mode = 0;
        const QFile::Permissions p = *perms;
        if (p & (QFile::ReadOwner | QFile::ReadUser))
            mode |= S_IRUSR;
        if (p & (QFile::WriteOwner | QFile::WriteUser))
            mode |= S_IWUSR;
        if (p & QFile::ReadGroup)
            mode |= S_IRGRP;
        if (p & QFile::WriteGroup)
            mode |= S_IWGRP;
        if (p & QFile::ReadOther)
            mode |= S_IROTH;
        if (p & QFile::WriteOther)
            mode |= S_IWOTH;
    } else {
        // The mode a plain new file would get: with umask 022 this is 0644. Without it the file
        // would keep the 0600 its temporary was made with.
        mode = 0666 & ~userMask();
    }
    if (::fchmod(fd, mode) != 0) {
        *err = errno;
        return false;
    }
    return true;
#else
    Q_UNUSED(fd);
    Q_UNUSED(target);
    Q_UNUSED(perms);
    Q_UNUSED(err);
    return true;
#endif
}

void syncFolder(const QString &file)
{
#ifdef Q_OS_UNIX
    // Syncing the folder makes the rename itself last after a crash, not only the file's contents.
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(file);
#endif
}

// The steps every replacing shares, once the temporary is whole on disk and fd is open on it
// (or -1 to open it here): the lock at this moment, mode, owner and group, the rename.
bool putInPlace(const QString &temporary, int fd, const QString &target,
                const WriteOptions &options, QString *reason, int *err)
{
    *err = 0;
    // The held-file refusal comes before any lock or change, so a refused replacing leaves both
    // files as they were.
    if (!options.replacesHeldFile) {
        if (const QString why = heldFileRefusal(target); !why.isEmpty()) {
            *reason = why;
            return false;
        }
    }
#ifdef Q_OS_UNIX
    std::optional<TargetLock> lock;
    // Never made on a file this process holds; the lock lives until the function returns, across
    // the rename.
    if (!options.replacesHeldFile && !isHeldFile(target)) {
        lock.emplace(target);
        if (!lock->refusal().isEmpty()) {
            *reason = lock->refusal();
            return false;
        }
    }
    int own = -1;
    if (fd < 0) {
        // A temporary written by other code is opened and synced here, so its contents are on disk
        // before it replaces the target.
        own = ::open(QFile::encodeName(temporary).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (own < 0 || ::fsync(own) != 0) {
            *err = errno;
            *reason = writeFailureReason(*err);
            if (own >= 0)
                ::close(own);
            return false;
        }
        fd = own;
    }
    const bool given = takeTargetsPlace(fd, target, options.newFilePermissions, err);
    // Only a descriptor opened here is closed; the caller's stays open.
    if (own >= 0)
        ::close(own);
    if (!given) {
        *reason = writeFailureReason(*err);
        return false;
    }
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) !=
        0) {
        *err = errno;
        *reason = writeFailureReason(*err);
        return false;
    }
    syncFolder(target);
    return true;
#else
    Q_UNUSED(fd);
    // QFile::rename does not replace an existing file, so the target is removed first.
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        *reason = writeFailureReason(0);
        return false;
    }
    return true;
#endif
}

} // namespace

// The target is resolved once; m_path is kept for messages, so they name the path the caller gave.
WholeFileWriter::WholeFileWriter(const QString &path, WriteOptions options)
    : m_path(path), m_target(writeTargetOf(path)), m_options(std::move(options))
{
}

WholeFileWriter::~WholeFileWriter()
{
    if (!m_committed)
        discard();
}

bool WholeFileWriter::failAs(const QString &text, const QString &detail)
{
    // A reason that fail set stays; failAs alone makes the whole text the reason too. Every
    // failure discards the temporary.
    m_error = text;
    if (m_reason.isEmpty())
        m_reason = text;
    m_detail = detail;
    discard();
    return false;
}

bool WholeFileWriter::fail(const QString &reason, int err)
{
    m_reason = reason;
    return failAs(cannotWrite(m_path, reason), systemFailureText(err));
}

QString WholeFileWriter::fullError() const
{
    return m_detail.isEmpty() ? m_error : m_error + QStringLiteral(" (") + m_detail + u')';
}

bool WholeFileWriter::open()
{
    // Errors of an earlier attempt are cleared before this one.
    m_error.clear();
    m_reason.clear();
    m_detail.clear();
    if (m_path.isEmpty())
        return failAs(QStringLiteral("No se ha indicado ningún archivo."));
    if (!m_options.replacesHeldFile) {
        if (const QString why = heldFileRefusal(m_target); !why.isEmpty())
            return failAs(why);
    }
    // A folder is refused before any temporary is made in it.
    if (QFileInfo(m_target).isDir())
        return fail(writeFailureReason(EISDIR), EISDIR);
    m_temp = m_options.temporaryName ? m_options.temporaryName(m_target)
                                     : defaultTemporaryName(m_target);
    if (m_temp.isEmpty())
        return fail(QStringLiteral("no se puede crear un archivo en su carpeta"), 0);
    m_file = std::make_unique<QFile>();
#ifdef Q_OS_UNIX
    // O_EXCL never opens an existing file; mode 0600 keeps the contents private until
    // takeTargetsPlace gives the target's mode.
    const int fd = ::open(QFile::encodeName(m_temp).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int err = errno;
        m_temp.clear(); // not ours: never removed
        return fail(writeFailureReason(err), err);
    }
    if (!m_file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(writeFailureReason(0), 0);
    }
#else
    m_file->setFileName(m_temp);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_temp.clear();
        return failAs(cannotWrite(m_path, writeFailureReason(0)), m_file->errorString());
    }
#endif
    return true;
}

QIODevice *WholeFileWriter::device() const
{
    return m_file && m_file->isOpen() ? m_file.get() : nullptr;
}

QString WholeFileWriter::temporaryPath()
{
    // Closing lets other code write the file at this path; commit then finds no open file, passes
    // -1, and putInPlace opens and syncs the temporary itself.
    if (m_file && m_file->isOpen())
        m_file->close();
    return m_temp;
}

bool WholeFileWriter::finish()
{
    if (m_temp.isEmpty())
        return m_error.isEmpty() ? fail(writeFailureReason(0), 0) : false;
    // Repeated calls after success do no further work.
    if (m_finished)
        return true;
    if (m_file && m_file->isOpen()) {
        // Cleared so a flush that fails without setting errno is reported from the device's state
        // instead.
        errno = 0;
        if (m_file->error() != QFileDevice::NoError || !m_file->flush()) {
            const int err = errno;
            return fail(writeFailureReason(*m_file, err), err);
        }
#ifdef Q_OS_UNIX
        if (::fsync(m_file->handle()) != 0) {
            const int err = errno;
            return fail(writeFailureReason(err), err);
        }
#endif
    }
    m_finished = true;
    return true;
}

bool WholeFileWriter::commit()
{
    if (m_committed)
        return true;
    if (!finish())
        return false;
    QString reason;
    int err = 0;
    // Still open unless temporaryPath closed it.
    const int fd = m_file && m_file->isOpen() ? m_file->handle() : -1;
    if (!putInPlace(m_temp, fd, m_target, m_options, &reason, &err)) {
        // A refusal is its own text; a failure names the file.
        if (err == 0 && (reason == heldFileText() || reason == lockedElsewhereText()))
            return failAs(reason);
        return fail(reason, err);
    }
    if (m_file)
        m_file->close();
    m_committed = true;
    return true;
}

void WholeFileWriter::discard()
{
    if (m_file)
        m_file->close();
    m_file.reset();
    // Once committed the temporary's name no longer exists; before that, whatever was made under
    // it is removed.
    if (!m_committed && !m_temp.isEmpty()) {
        // Made by this writer with O_EXCL: the temporary and what an engine put beside it.
        QFile::remove(m_temp);
        QFile::remove(m_temp + QStringLiteral("-journal"));
    }
    m_temp.clear();
}

bool replaceWithTemporary(const QString &temporary, const QString &path, QString *error,
                          QString *detail, const WriteOptions &options)
{
    QString reason;
    int err = 0;
    // -1 makes putInPlace open and sync the temporary before renaming it.
    if (putInPlace(temporary, -1, writeTargetOf(path), options, &reason, &err))
        return true;
    if (error)
        *error = err == 0 && (reason == heldFileText() || reason == lockedElsewhereText())
                     ? reason
                     : cannotWrite(path, reason);
    if (detail)
        *detail = systemFailureText(err);
    return false;
}

bool writeWholeFile(const QString &path, const QByteArray &data, QString *error, QString *detail)
{
    WholeFileWriter file(path);
    bool ok = file.open();
    if (ok) {
        errno = 0;
        // A short write returns at once; the writer goes out of scope and its destructor removes
        // the temporary.
        if (file.device()->write(data) != data.size()) {
            const int err = errno;
            if (error)
                *error = writeFailureReason(err);
            if (detail)
                *detail = systemFailureText(err);
            return false;
        }
        ok = file.commit();
    }
    if (!ok) {
        // Reported with the writer's own reason and detail.
        if (error)
            *error = file.errorReason();
        if (detail)
            *detail = file.errorDetail();
    }
    return ok;
}

bool commitWholeFile(QSaveFile &file, QString *error)
{
    const QString target = writeTargetOf(file.fileName());
    // The file would take the place of a file held open: the copy written goes.
    if (refuseHeldFile(target, error)) {
        file.cancelWriting();
        return false;
    }
    const auto failed = [&](int err) {
        if (error)
            *error = writeFailureReason(file, err);
        file.cancelWriting();
        return false;
    };
    errno = 0;
    if (!file.isOpen() || file.error() != QFileDevice::NoError || !file.flush())
        return failed(errno);
#ifdef Q_OS_UNIX
    // The copy is synced and given the target's mode before QSaveFile renames it; with no
    // permissions given, a new file takes the user's mask.
    if (::fsync(file.handle()) != 0)
        return failed(errno);
    int err = 0;
    if (!takeTargetsPlace(file.handle(), target, std::nullopt, &err))
        return failed(err);
    // Taken last and held until the function returns, across the rename made by commit.
    TargetLock lock(target);
    if (!lock.refusal().isEmpty()) {
        if (error)
            *error = lock.refusal();
        file.cancelWriting();
        return false;
    }
#endif
    errno = 0;
    if (!file.commit()) {
        if (error)
            *error = writeFailureReason(file, errno);
        return false;
    }
    return true;
}

} // namespace kv
