#pragma once
// Files written beside the association data (the bank remittance, the accounting link files) are
// put in place together with the marks that record them, so that after a crash at any moment
// either every file is whole and in place and everything in it is marked, or no file is in place
// and nothing is marked.
//
// The way a set of files goes:
//   1. Add: each file is first recorded in the association file (table ArchivosPendientes,
//      committed at once, not ready) and then written under a hidden temporary name beside its
//      target. A crash now leaves a record that is not ready: the next opening removes the
//      temporary and the record.
//   2. FinishWriting: every byte on disk.
//   3. MarkReady, inside the caller's transaction that marks what the files hold; the caller
//      commits. The records become ready exactly when the marks are committed.
//   4. Place: each temporary replaces its target; then the records go. A crash between the
//      commit and the end of this step is completed by the next opening (Recover), which tells
//      the user.
// A set that never reached its commit removes its temporaries and records when destroyed.

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

namespace kv::data
{
class Connection;
}

// A file of the set could not be created, written or put in place. The message names the file
// the user chose, never the temporary.
class EPendingFileError : public std::runtime_error
{
public:
    explicit EPendingFileError(const QString &message)
        : std::runtime_error(message.toStdString()), Mensaje(message)
    {
    }
    QString Mensaje;
};

class TPendingFiles
{
public:
    // operation: what the user knows the run as ("Generar recibos"), told if it is completed
    // at the next opening.
    TPendingFiles(kv::data::Connection &conn, const QString &operation);
    ~TPendingFiles();
    TPendingFiles(const TPendingFiles &) = delete;
    TPendingFiles &operator=(const TPendingFiles &) = delete;

    // Records a file for target and creates its empty temporary beside it; returns the
    // temporary's path, which the caller writes. Must be called outside any transaction, so the
    // record is on disk before the temporary exists. Throws EPendingFileError or DataError.
    QString Add(const QString &target);
    // Flushes every temporary to disk. Throws EPendingFileError.
    void FinishWriting();
    // Inside the caller's open transaction: the set is to be placed once it commits.
    void MarkReady();
    // After the caller's commit: puts every file in place and forgets the records. Throws
    // EPendingFileError when a file cannot be moved; the record then stays and the next opening
    // tries again.
    void Place();

    // What an opening did with the sets a crash left behind.
    struct Recovery {
        QString Operation;
        QStringList Placed;  // files put in place (or found already there)
        QStringList Missing; // files whose temporary and target are both gone
        QStringList Failed;  // files that could not be moved yet (tried again next time)
    };
    // Finishes or discards what a crash left behind in the file open on conn. Sets cut before
    // their commit lose their temporaries silently; sets cut after it are completed and
    // reported. Never writes to a file that holds no record.
    static std::vector<Recovery> Recover(kv::data::Connection &conn);

    // Crash trials stop the process at each named step ("escrito", "listo", "anotado",
    // "colocado", "terminado"); nullptr in normal use.
    static std::function<void(const char *step)> StepHook;

    static constexpr const char *kTable = "ArchivosPendientes";

private:
    struct Entry {
        qint64 id = 0;
        QString temp, target;
    };
    void step(const char *name);
    void discard();

    kv::data::Connection &m_conn;
    QString m_operation;
    QString m_group;
    std::vector<Entry> m_entries;
    bool m_committed = false; // from Place on, the temporaries belong to the next opening
};
