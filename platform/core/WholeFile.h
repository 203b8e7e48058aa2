#pragma once
// Saving a file so that it is either replaced whole or left as it was. Qt's QSaveFile alone
// does not see a write that fails when its buffer is flushed on commit (a full disk then
// replaces the old file with a truncated one): every byte is flushed and synced here before the
// new file takes the old one's place.

#include <QByteArray>
#include <QString>

class QFileDevice;
class QSaveFile;

namespace kv
{

// Why a write to file failed, from the system's error number err taken right after the failing
// call, in Spanish whatever the machine's language: a full disk (no room, a quota, the largest
// file allowed) is "no queda espacio en el dispositivo"; a cause without a text of its own gets
// the file's.
QString writeFailureReason(const QFileDevice &file, int err);

// Replaces the file at path with data. On failure the old file stays, and *error (when given)
// holds the reason in Spanish.
bool writeWholeFile(const QString &path, const QByteArray &data, QString *error);

// Commits a QSaveFile the caller wrote through its device (a PDF writer, say) only when all its
// bytes reached the disk; otherwise discards it, leaving the old file. *error gets the reason.
bool commitWholeFile(QSaveFile &file, QString *error);

} // namespace kv
