#include "platform/core/WholeFile.h"

#include "platform/core/HeldFiles.h"

#include <QSaveFile>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kv
{

QString writeFailureReason(const QFileDevice &file, int err)
{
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
    default:
        break;
    }
    const QString text = file.errorString();
    return text.isEmpty() || file.error() == QFileDevice::NoError
               ? QStringLiteral("error de escritura")
               : text;
}

namespace
{

QString reason(const QFileDevice &file, int err)
{
    return writeFailureReason(file, err);
}

bool fail(QSaveFile &file, int err, QString *error)
{
    if (error)
        *error = reason(file, err);
    file.cancelWriting();
    return false;
}

} // namespace

bool commitWholeFile(QSaveFile &file, QString *error)
{
    // The file would take the place of a file held open: the copy written goes.
    if (refuseHeldFile(file.fileName(), error)) {
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.isOpen() || file.error() != QFileDevice::NoError || !file.flush())
        return fail(file, errno, error);
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        return fail(file, errno, error);
#endif
    errno = 0;
    if (!file.commit()) {
        if (error)
            *error = reason(file, errno);
        return false;
    }
    return true;
}

bool writeWholeFile(const QString &path, const QByteArray &data, QString *error)
{
    if (refuseHeldFile(path, error))
        return false;
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = reason(file, errno);
        return false;
    }
    errno = 0;
    if (file.write(data) != data.size())
        return fail(file, errno, error);
    return commitWholeFile(file, error);
}

} // namespace kv
