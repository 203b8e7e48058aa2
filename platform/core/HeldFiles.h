#pragma once
// The files this process holds locked (an open association file). Their locks are the
// process's own fcntl locks: closing any descriptor the process has on such a file drops them
// all, and a file written in its place leaves the connection on a file that is gone. So no path
// the user chooses is opened, read or written before isHeldFile has said it is none of them.

#include <QString>

namespace kv
{

// Called by the connection that takes the lock on path, and when it lets the file go.
void holdFile(const QString &path);
void releaseFile(const QString &path);

// True when path is a file held by this process, or one of its journal, WAL or shared-memory
// companions ("-journal", "-wal", "-shm"), by whatever name it is reached (links, ".." or
// another folder name for the same folder). Looks at the path without opening it.
bool isHeldFile(const QString &path);

// What the user is told when a path is one of the files held.
QString heldFileText();

// True when another process holds a lock on the file at path: an association file open in
// another window of the program (or in another program), or a copy still being written. Never
// opens a file this process holds (see isHeldFile), whose locks a descriptor closed would drop.
bool isLockedElsewhere(const QString &path);
// What the user is told when a file is open in another window: the text of its opening.
QString lockedElsewhereText();

// Why path may not be used (read, written, replaced or deleted) now: a file this process holds,
// or one another process holds locked; empty when it is free.
QString heldFileRefusal(const QString &path);

// True (and *error set to heldFileRefusal() when error is given) when path may not be used: for
// the readers and writers that take a path and report a failure as text.
bool refuseHeldFile(const QString &path, QString *error);

} // namespace kv
