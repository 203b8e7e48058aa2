#pragma once
// The one way the program puts bytes at a path the user named, or replaces the association file.
// A file is either replaced whole or left as it was:
//   - the bytes go to a temporary beside the file, every one flushed and synced to the disk
//     (Qt's QSaveFile alone does not see a write that fails when its buffer is flushed on commit:
//     a full disk then replaces the old file with a truncated one);
//   - the temporary takes the file's place in one rename, and only when no other process or
//     window holds the file: its lock is asked at that moment and kept by the writer until the
//     rename is done, so a window that opens the file meanwhile finds it busy;
//   - the new file keeps the old one's mode, owner and group (as far as the system lets this
//     user give them);
//   - a path that is a symbolic link is written through: the file it names is replaced, the link
//     stays;
//   - a failure says why in Spanish, and the system's own text comes apart, as the detail.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFileDevice;
class QIODevice;
class QSaveFile;

namespace kv
{

// Why a write to file failed, in Spanish whatever the machine's language, from the system's
// error number err taken right after the failing call: a full disk (no room, a quota, the
// largest file allowed) is "no queda espacio en el dispositivo"; a cause without a text of its
// own is told as a failure of the system, whose own text is systemFailureText().
QString writeFailureReason(const QFileDevice &file, int err);
QString writeFailureReason(int err);
// The system's own text for err (often in English): for the details of a message, never its
// main line.
QString systemFailureText(int err);

// The file that writing to path replaces: the end of its chain of symbolic links (even one that
// does not exist yet), or path itself made absolute.
QString writeTargetOf(const QString &path);

struct WriteOptions {
    // The association file this process holds and rewrites on purpose (under a new password):
    // it is not refused, and no descriptor is opened on it (closing one would drop the
    // connection's lock).
    bool replacesHeldFile = false;
    // The permissions of a file that did not exist before; by default what the user's mask
    // gives a new file.
    std::optional<QFile::Permissions> newFilePermissions;
    // The name of the temporary beside the target (target is the file to replace, links
    // followed). By default a hidden name made free at random. A caller whose leftovers after a
    // kill are removed by a later opening names them itself. Empty: no name can be had.
    std::function<QString(const QString &target)> temporaryName;
};

// A file being written whole: open() makes the temporary, the caller writes into device() (a
// PDF writer, an XML stream, plain bytes) or lets an engine fill temporaryPath(), and commit()
// puts it in place. Destroyed without a commit, it removes the temporary and leaves the file as
// it was.
class WholeFileWriter
{
public:
    explicit WholeFileWriter(const QString &path, WriteOptions options = {});
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    // Refuses a file this process holds (unless replacesHeldFile) or another process holds, and
    // creates the empty temporary, readable by the user alone while it is written.
    bool open();
    // The temporary, open for writing; nullptr before open().
    QIODevice *device() const;
    // The temporary's path, for an engine that writes a file by its name. The writer's own
    // handle on it is closed first.
    QString temporaryPath();
    // The path asked for, and the file that is replaced (links followed).
    QString path() const { return m_path; }
    QString target() const { return m_target; }

    // Every byte written reaches the disk (the temporary can then be read back by its path).
    bool finish();
    // Puts the temporary in the target's place: the target's lock asked at this moment, its
    // mode, owner and group given to the temporary, then one rename and the folder synced.
    bool commit();
    // Gives the file up: the temporary goes, the target stays as it was.
    void discard();

    // After a failure: why, in Spanish, naming the file; and the system's own text (may be
    // empty).
    QString errorText() const { return m_error; }
    // The reason alone, without the file's name (or the refusal of a held file), for a caller
    // that names the file itself.
    QString errorReason() const { return m_reason; }
    QString errorDetail() const { return m_detail; }
    // Both, for a caller that reports one text.
    QString fullError() const;

private:
    bool fail(const QString &reason, int err);
    bool failAs(const QString &text, const QString &detail = {});

    QString m_path, m_target, m_temp;
    WriteOptions m_options;
    std::unique_ptr<QFile> m_file;
    bool m_finished = false, m_committed = false;
    QString m_error, m_reason, m_detail;
};

// Puts a finished temporary (written elsewhere beside the target: a set of bank files waiting
// for their commit) in the place of path, as WholeFileWriter::commit() does. On failure the
// temporary stays and *error (and *detail) tell why.
bool replaceWithTemporary(const QString &temporary, const QString &path, QString *error,
                          QString *detail = nullptr, const WriteOptions &options = {});
// Replaces the file at path with data. On failure the old file stays, and *error (when given)
// holds the reason in Spanish (without the file's name: "no queda espacio en el dispositivo", or
// the refusal of a file held open), *detail the system's text.
bool writeWholeFile(const QString &path, const QByteArray &data, QString *error,
                    QString *detail = nullptr);

// Commits a QSaveFile the caller wrote through its device only when all its bytes reached the
// disk and no other process holds the file, keeping the file's mode, owner and group; otherwise
// discards it, leaving the old file. *error gets the reason. New code writes through
// WholeFileWriter.
bool commitWholeFile(QSaveFile &file, QString *error);

} // namespace kv
