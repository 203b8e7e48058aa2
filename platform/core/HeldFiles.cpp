#include "platform/core/HeldFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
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

bool refuseHeldFile(const QString &path, QString *error)
{
    if (!isHeldFile(path))
        return false;
    if (error)
        *error = heldFileText();
    return true;
}

} // namespace kv
