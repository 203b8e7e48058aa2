#include "platform/core/HeldFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv
{

namespace
{

struct Held {
    QString path; // as canonical as it can be made
#ifdef Q_OS_UNIX
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
#endif
};

QMutex heldMutex;
QList<Held> &heldFiles()
{
    static QList<Held> files;
    return files;
}

QString canonical(const QString &path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    if (!c.isEmpty())
        return c;
    // A file that does not exist yet: its folder as canonical as it can be made.
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? fi.absoluteFilePath() : dir + QLatin1Char('/') + fi.fileName();
}

Held describe(const QString &path)
{
    Held h;
    h.path = canonical(path);
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        h.device = st.st_dev;
        h.inode = st.st_ino;
        h.known = true;
    }
#endif
    return h;
}

bool same(const Held &a, const Held &b)
{
#ifdef Q_OS_UNIX
    if (a.known && b.known)
        return a.device == b.device && a.inode == b.inode;
#endif
    return a.path == b.path;
}

bool held(const QString &path)
{
    const Held h = describe(path);
    for (const Held &f : std::as_const(heldFiles()))
        if (same(h, f))
            return true;
    return false;
}

} // namespace

void holdFile(const QString &path)
{
    const Held h = describe(path);
    QMutexLocker lock(&heldMutex);
    heldFiles().append(h);
}

void releaseFile(const QString &path)
{
    const Held h = describe(path);
    QMutexLocker lock(&heldMutex);
    QList<Held> &files = heldFiles();
    for (qsizetype i = 0; i < files.size(); ++i)
        if (same(h, files[i]) || files[i].path == h.path) {
            files.removeAt(i);
            return;
        }
}

bool isHeldFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    QMutexLocker lock(&heldMutex);
    if (heldFiles().isEmpty())
        return false;
    if (held(path))
        return true;
    // The engine's companions of a held file, whether they exist now or not.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QLatin1String s(suffix);
        if (path.endsWith(s) && path.size() > s.size() && held(path.chopped(s.size())))
            return true;
    }
    return false;
}

QString heldFileText()
{
    return QStringLiteral(
        "No se puede usar el archivo de la asociación abierta: elija otro archivo.");
}

bool isLockedElsewhere(const QString &path)
{
#ifdef Q_OS_UNIX
    if (path.isEmpty() || isHeldFile(path))
        return false;
    // A descriptor of its own on a file this process does not hold: closing it drops no lock.
    // Not waiting on a pipe chosen by mistake.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false; // nothing there, or not readable: the writer tells its own failure
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET; // the whole file and beyond, where the engine puts its locks
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
#else
    Q_UNUSED(path);
    return false; // a file another process has open cannot be replaced or deleted there
#endif
}

QString lockedElsewhereText()
{
    return QStringLiteral("El archivo está abierto en otra ventana del programa o en otro "
                          "programa. Ciérrelo allí e inténtelo de nuevo.");
}

QString heldFileRefusal(const QString &path)
{
    if (isHeldFile(path))
        return heldFileText();
    if (isLockedElsewhere(path))
        return lockedElsewhereText();
    return {};
}

bool refuseHeldFile(const QString &path, QString *error)
{
    const QString why = heldFileRefusal(path);
    if (why.isEmpty())
        return false;
    if (error)
        *error = why;
    return true;
}

} // namespace kv
