#pragma once
// The desktop's list of recently used documents (the freedesktop "recently-used.xbel" in the
// user's data folder), to which an opened file is added so that file pickers and the desktop
// offer it again.

#include <QDateTime>
#include <QString>

namespace kv
{

// The list's file: the generic data folder + "/recently-used.xbel".
QString RecentDocsFile();

// Adds path (or refreshes its entry: time of the last visit and use count of this program) in
// the list at listFile. The list is rewritten whole through a temporary file; false when it
// could not be read as a list or written (the list is then left as it was).
bool AddToRecentDocs(const QString &path, const QString &mimeType, const QString &appName,
                     const QString &appExec, const QString &listFile = RecentDocsFile(),
                     const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace kv
