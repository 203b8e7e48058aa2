/*
 * Helpers for folders, version text, widget enabling, the folder picker and opening addresses or
 * files through the desktop. Opening goes through one check, IsShellOpenAllowed. It accepts
 * http/https addresses with a host and mailto addresses. It also accepts existing regular files
 * that RegisterShellFile recorded in a function-static set or that lie inside the program folder
 * or the shipped data folders. ShellOpen and OpenWithDesktop both apply that check. ShellOpen also
 * tells the user when a target is refused or when no desktop program opens it.
 */
#include "Comunes/Utilidades.h"

#include "Comunes/MyApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace
{

// Empty when Qt knows no such location. Trailing slashes are chopped but a lone "/" is kept.
QString existingFolder(QStandardPaths::StandardLocation where)
{
    QString path = QStandardPaths::writableLocation(where);
    if (path.isEmpty())
        return {};
    QDir().mkpath(path);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Holds canonical paths (or absolute ones for files that did not exist yet) added by
// RegisterShellFile and checked by IsShellOpenAllowed. It lives for the whole run.
QSet<QString> &registeredFiles()
{
    static QSet<QString> files;
    return files;
}

QString canonical(const QString &path)
{
    // Empty for a path that does not exist.
    return QFileInfo(path).canonicalFilePath();
}

bool isInside(const QString &file, const QString &folder)
{
    const QString dir = QFileInfo(folder).canonicalFilePath();
    // The added '/' keeps "/opt/kv2/a" from counting as inside "/opt/kv". A folder that does not
    // exist gives an empty dir and false. file must already be canonical to match.
    return !dir.isEmpty() && file.startsWith(dir + u'/');
}

} // namespace

QString GetAppDataPath()
{
    return existingFolder(QStandardPaths::GenericConfigLocation);
}

QString GetCommonAppDataPath()
{
    return existingFolder(QStandardPaths::GenericDataLocation);
}

QStringList ShippedDataFolders()
{
    QStringList folders;
    const auto add = [&folders](const QString &folder) {
        if (folder.isEmpty())
            return;
        // cleanPath folds "bin/../share/kovaria" into ".../share/kovaria" and drops trailing
        // slashes, so the same folder reached two ways is added once. The final '/' lets callers
        // append a relative path directly.
        const QString clean = QDir::cleanPath(folder) + u'/';
        if (!folders.contains(clean))
            folders << clean;
    };
    // Order matters: ShippedDataPath takes the first folder that holds the file, so the user's
    // data folder overrides the installed copies.
    if (AppObject)
        add(AppObject->CommonDataPath());
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty()) {
        add(exeDir + QStringLiteral("/../share/kovaria"));
        add(exeDir);
    }
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        add(dir + QStringLiteral("/kovaria"));
    return folders;
}

QString ShippedDataPath(const QString &relative)
{
    if (relative.isEmpty())
        return {};
    for (const QString &folder : ShippedDataFolders()) {
        const QString path = folder + relative;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString GetTempDir()
{
    QString path = QDir::tempPath();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString GetExeVersion()
{
    return QStringLiteral(KV_VERSION);
}

QString ShortVersionOf(const QString &version)
{
    // Anchored at the start: "1.12.3" gives "112", while "v1.2" or "7" give an empty string.
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const auto m = re.match(version);
    return m.hasMatch() ? m.captured(1) + m.captured(2) : QString();
}

QString GetShortVersion()
{
    return ShortVersionOf(GetExeVersion());
}

void SetChildControlsEnabled(bool enabled, QWidget *parent)
{
    if (!parent)
        return;
    const auto children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // Recurses before enabling the child itself, so a whole subtree is set depth-first.
        SetChildControlsEnabled(enabled, child);
        child->setEnabled(enabled);
    }
}

void DisableChildControls(QWidget *form)
{
    SetChildControlsEnabled(false, form);
}

void RegisterShellFile(const QString &path)
{
    const QString c = canonical(path);
    // A file not yet written has no canonical path and is stored by its absolute path instead.
    registeredFiles().insert(c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c);
}

bool IsShellOpenAllowed(const QString &target)
{
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.isValid() && !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return url.isValid();
    // Anything else must be a local file (a path, or a file: address).
    const QString path = scheme == QLatin1String("file")
                             ? url.toLocalFile()
                             : (scheme.size() <= 1 ? target : QString());
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Folders are refused even inside allowed places.
    if (!info.exists() || !info.isFile())
        return false;
    const QString file = info.canonicalFilePath();
    if (registeredFiles().contains(file))
        return true;
    // The program's own files: its folder and the shipped data (the help pages among them).
    if (AppObject && isInside(file, AppObject->AppPath()))
        return true;
    const QStringList folders = ShippedDataFolders();
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&file](const QString &folder) { return isInside(file, folder); });
}

bool ShellOpen(const QString &target, const QString &params)
{
    Q_UNUSED(params)
    if (!IsShellOpenAllowed(target)) {
        if (AppObject)
            AppObject->ShowErrorBox(
                QStringLiteral("No se puede abrir \"%1\".").arg(target),
                QStringLiteral("Solo se abren direcciones web (http, https), direcciones de "
                               "correo (mailto) y archivos creados por el programa."));
        return false;
    }
    // OpenWithDesktop runs the same check again before opening.
    if (OpenWithDesktop(target))
        return true;
    // Nothing on this desktop opens it: no web browser, mail program or viewer.
    if (AppObject) {
        const QString scheme = QUrl(target).scheme().toLower();
        // Only picks the word for the message: the mail program for mailto, the browser for
        // http/https, a generic program otherwise.
        const QString program =
            scheme == QLatin1String("mailto")          ? QStringLiteral("programa de correo")
            : scheme.startsWith(QLatin1String("http")) ? QStringLiteral("navegador web")
                                                       : QStringLiteral("programa");
        AppObject->ShowErrorBox(
            QStringLiteral("No se puede abrir \"%1\".").arg(target),
            QStringLiteral("No hay ningún %1 disponible para abrirlo. Instale uno o ábralo usted "
                           "mismo.")
                .arg(program));
    }
    return false;
}

bool OpenWithDesktop(const QString &target)
{
    if (!IsShellOpenAllowed(target))
        return false;
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto") || scheme == QLatin1String("file"))
        return QDesktopServices::openUrl(url);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
}

bool BrowseForFolder(QString &path, const QString &title)
{
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, path);
    if (chosen.isEmpty())
        return false;
    // The dialog returns '/' separators; the caller gets the platform's form.
    path = QDir::toNativeSeparators(chosen);
    return true;
}
