#pragma once
// Folders, program version, enabling of controls, opening addresses and files, folder picker.

#include <QString>

class QWidget;

// The per-user settings folder (created when missing), without trailing separator.
QString GetAppDataPath();
// The data folder shared by the program's runs (created when missing), without trailing separator.
QString GetCommonAppDataPath();
// The folders that hold the program's shipped data (template, demo, report templates, charts, help
// pages, translations, map page), in the order they are searched, each with a trailing '/': the
// user's own data folder (a copy there wins), "share/kovaria" beside the program's "bin" (an
// installed program), the program's own folder (a build folder), and "kovaria" in each data
// folder the desktop names (XDG_DATA_HOME, XDG_DATA_DIRS).
QStringList ShippedDataFolders();
// The first of those folders that holds relative (a file or a folder, "help/index.html", "charts"),
// joined with it; empty when none does. Every lookup of shipped data goes through here.
QString ShippedDataPath(const QString &relative);
// The system's temporary folder without trailing separator; empty when there is none.
QString GetTempDir();
// The program's version: four numbers joined by points ("1.1.2.0").
QString GetExeVersion();
// Major and minor version written together ("1.1.2.0" gives "11").
QString GetShortVersion();
// Same, from a given version text; empty when it has no two leading numbers.
QString ShortVersionOf(const QString &version);

// Sets the enabled state of every child control of parent, children before their container.
void SetChildControlsEnabled(bool enabled, QWidget *parent);
// Disables every control of a form.
void DisableChildControls(QWidget *form);

// Lets ShellOpen open a local file the program itself has written.
void RegisterShellFile(const QString &path);
// True when ShellOpen would open target: an http, https or mailto address, or an existing local
// file the program registered or keeps inside its own program or data folders.
bool IsShellOpenAllowed(const QString &target);
// Opens an address in the browser or mail program, or a local file with its usual program.
// Anything IsShellOpenAllowed refuses is not opened, and the user is told so, as when no program
// of the desktop opens it. params are not passed on (the desktop opens documents without
// arguments).
bool ShellOpen(const QString &target, const QString &params = QString());
// The same without any message, for callers that tell the user themselves: false when refused or
// when nothing opened it.
bool OpenWithDesktop(const QString &target);

// The folder picker, opening at path; on OK path becomes the chosen folder and the result is true.
bool BrowseForFolder(QString &path, const QString &title);
