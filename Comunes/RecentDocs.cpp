/*
 * Adds a document to an XBEL recent-documents list, or refreshes its entry there. The list file is
 * read into a DOM tree, or a new tree with an xbel root is made when the file does not exist. The
 * bookmark is found or made by its file: address, and its times are updated. Its MIME type and
 * this program's application entry, with a use count, are set under info/metadata. The whole tree
 * is then written back. The child() helper reuses the first element with a tag, so repeated calls
 * update the existing elements instead of stacking copies.
 */
#include "Comunes/RecentDocs.h"

#include "platform/core/WholeFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace kv
{

namespace
{
const QString kBookmarkNs = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kOwner = QStringLiteral("http://freedesktop.org");

QString stamp(const QDateTime &t)
{
    // The format gives milliseconds followed by three literal zeros, so 12:34:56.789 UTC ends in
    // T12:34:56.789000Z.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
}

// The first child element of e with that tag, made when missing.
QDomElement child(QDomDocument &doc, QDomElement e, const QString &tag)
{
    QDomElement c = e.firstChildElement(tag);
    if (c.isNull()) {
        c = doc.createElement(tag);
        e.appendChild(c);
    }
    return c;
}

} // namespace

QString RecentDocsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

bool AddToRecentDocs(const QString &path, const QString &mimeType, const QString &appName,
                     const QString &appExec, const QString &listFile, const QDateTime &now)
{
    QDomDocument doc;
    QFile in(listFile);
    // A missing file leaves doc empty, and the branch below builds a fresh list. A file that
    // exists but does not parse, including an empty one, makes the call fail and leaves the file
    // untouched.
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly) || !doc.setContent(&in))
            return false; // a list we cannot read is not ours to rewrite
        in.close();
    }
    QDomElement root = doc.documentElement();
    if (root.isNull()) {
        doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        root = doc.createElement(QStringLiteral("xbel"));
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        root.setAttribute(QStringLiteral("xmlns:bookmark"), kBookmarkNs);
        root.setAttribute(QStringLiteral("xmlns:mime"), kMimeNs);
        doc.appendChild(root);
    } else if (root.tagName() != QLatin1String("xbel")) {
        return false;
    }

    const QString href = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(
        QUrl::FullyEncoded);
    const QString when = stamp(now);
    QDomElement bookmark;
    for (QDomElement b = root.firstChildElement(QStringLiteral("bookmark")); !b.isNull();
         b = b.nextSiblingElement(QStringLiteral("bookmark")))
        if (b.attribute(QStringLiteral("href")) == href) {
            bookmark = b;
            break;
        }
    if (bookmark.isNull()) {
        bookmark = doc.createElement(QStringLiteral("bookmark"));
        bookmark.setAttribute(QStringLiteral("href"), href);
        // "added" is written only when the entry is created. "modified" and "visited" below are
        // refreshed on every call.
        bookmark.setAttribute(QStringLiteral("added"), when);
        root.appendChild(bookmark);
    }
    bookmark.setAttribute(QStringLiteral("modified"), when);
    bookmark.setAttribute(QStringLiteral("visited"), when);

    // Each of info, metadata, mime-type and applications is looked up before it is created, so an
    // entry keeps one of each across many calls.
    QDomElement info = child(doc, bookmark, QStringLiteral("info"));
    QDomElement metadata = info.firstChildElement(QStringLiteral("metadata"));
    if (metadata.isNull()) {
        metadata = doc.createElement(QStringLiteral("metadata"));
        metadata.setAttribute(QStringLiteral("owner"), kOwner);
        info.appendChild(metadata);
    }
    child(doc, metadata, QStringLiteral("mime:mime-type"))
        .setAttribute(QStringLiteral("type"), mimeType);
    QDomElement apps = child(doc, metadata, QStringLiteral("bookmark:applications"));
    QDomElement app;
    for (QDomElement a = apps.firstChildElement(QStringLiteral("bookmark:application"));
         !a.isNull(); a = a.nextSiblingElement(QStringLiteral("bookmark:application")))
        if (a.attribute(QStringLiteral("name")) == appName) {
            app = a;
            break;
        }
    if (app.isNull()) {
        app = doc.createElement(QStringLiteral("bookmark:application"));
        app.setAttribute(QStringLiteral("name"), appName);
        app.setAttribute(QStringLiteral("count"), QStringLiteral("0"));
        apps.appendChild(app);
    }
    app.setAttribute(QStringLiteral("exec"), appExec);
    app.setAttribute(QStringLiteral("modified"), when);
    // A new application entry starts at "0", so its first use stores 1. A count that is not a
    // number reads as 0 and also becomes 1.
    app.setAttribute(QStringLiteral("count"),
                     QString::number(app.attribute(QStringLiteral("count")).toInt() + 1));

    // The list's folder may not exist yet on a first run, so it is created before the write.
    QDir().mkpath(QFileInfo(listFile).absolutePath());
    const QByteArray bytes = doc.toByteArray(2);
    return kv::writeWholeFile(listFile, bytes, nullptr);
}

} // namespace kv
