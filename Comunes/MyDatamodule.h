#pragma once
// TMyDatamodule: the framework's base data module. It owns the one connection of the program,
// opens an existing file (asking for its password while one is needed), opens every table
// dataset of the module, keeps the stale marks through which one screen tells the others that
// a table changed, closes the file and changes its password.
//
// Descendants register their table datasets in the order they hold them; OpenTables opens them
// in that order. The main window listens to EnableFrames and ClearRecentItems.

#include "platform/data/Connection.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace kv::data
{
class Dataset;
}

class TMyDatamodule : public QObject
{
    Q_OBJECT
public:
    explicit TMyDatamodule(QObject *parent = nullptr);
    ~TMyDatamodule() override;

    // True while a file is open.
    virtual bool Connected() const;
    kv::data::Connection &Connection() { return *m_conn; }
    const kv::data::Connection &Connection() const { return *m_conn; }

    // The file that Open opens (in place of a connection string).
    void SetFileName(const QString &path) { m_fileName = path; }
    const QString &FileName() const { return m_fileName; }

    // Opens the file set by SetFileName; asks for the password while the file needs one. True
    // when open. Failures are told to the user through the application object. Opening writes
    // nothing: the file's structure is checked before anything is written to it, at once for a
    // file up to CheckAtOnceBytes, otherwise on a second connection while the first screen
    // shows (FileChecked tells the end). A damaged file stays open for reading only: the user
    // is told "El archivo está dañado: <file>" with the advice to restore a copy, and nothing is
    // ever written to it.
    virtual bool Open();
    // Up to this size a file is checked before Open returns (the check takes a blink); larger
    // ones are checked in the background.
    static inline qint64 CheckAtOnceBytes = 32 * 1024 * 1024;
    // True until the check of the open file has been told (a large file's check may still be
    // reading).
    bool FileChecking() const;
    // True when the open file was found damaged (it is then open for reading only).
    bool FileDamaged() const;
    // Opens every registered table dataset, with progress; a table that fails is named in an
    // error box and the rest go on. Then the data screens are enabled. Opening makes a table's
    // fields only: its rows are read when a screen or an operation first asks for them.
    void OpenTables();
    // Clears the recent items, closes the datasets and the connection; disables the data screens.
    virtual void Close();

    // Runs work now when the file has no transaction open, else as soon as it has none (looked
    // at again at each turn of the program): queued work that writes (the day's maintenance, a
    // refresh that saves, the end of the file's check) never lands inside the transaction of
    // another operation that lets the window answer meanwhile (an import between its rows).
    // The wait ends unrun when context goes.
    void WhenNoTransaction(QObject *context, std::function<void()> work);
    static constexpr int kNoTransactionRetryMs = 20;

    // Marks stale every registered dataset over that table (compared without regard to case).
    void MarkForRequery(const QString &tableName);
    // Requeries the dataset when it is marked and clears its mark.
    void RequeryIfMarked(kv::data::Dataset &ds);
    bool IsMarked(const kv::data::Dataset &ds) const;

    // Sets a new password (empty: none) after checking the current one. The file is rewritten
    // beside itself and renamed into place, so a failure leaves the old file as it was; the new
    // file goes through the same opening as any other, and everything that was reading the old
    // one (the module's tables, the screens' own lists) reads the new one. True on success;
    // failures are told in an error box.
    bool ChangePassword(const QString &newPassword, const QString &oldPassword);
    // Whether the text is the open file's password (empty for a file without one).
    bool IsCurrentPassword(const QString &password) const;
    // The error box of a wrong current password.
    void ShowWrongPassword() const;

    // A copy being written beside file to take its place ("Cambiar contraseña", a new
    // association): a free hidden name that only this program makes (".<file>.kvcopia-" and six
    // letters or digits), recorded in the user's list of copies begun before anything is created
    // under it. Nothing exists at the name returned; empty when no free name was found.
    static QString BeginPartialCopy(const QString &file);
    // The copy took the file's place or was removed: it leaves the list.
    static void EndPartialCopy(const QString &copy);
    // Removes what a kill left of the copies begun beside file (see BeginPartialCopy) and their
    // journals: only names in the list of copies begun, and none that a process holds. Nothing
    // else beside the file is touched. Called by the opening once the file itself is open for
    // this program alone.
    static void RemoveStaleCopies(const QString &file);

    // The registered table datasets in their order, and the table each one reads. A dataset's
    // tag is its stale mark (1: stale).
    struct TableEntry {
        kv::data::Dataset *dataset;
        QString name;  // component name, "tblAsociado"
        QString table; // table name, "Asociados"
    };
    const std::vector<TableEntry> &Tables() const { return m_tables; }
    kv::data::Dataset *FindDataset(const QString &name) const;

signals:
    // The data screens follow the connection: enabled after OpenTables, disabled before the
    // connection closes (and at creation).
    void EnableFrames(bool enabled);
    // The recent-items group is cleared when the file closes.
    void ClearRecentItems();
    // The check of a large file has ended (sound: it may now be written, and is locked).
    void FileChecked(bool sound);

protected:
    // What a descendant does in every opening of a file, after the file is open and before
    // anything else reads it (the schema upgrade, its own checks). False closes the file again
    // and fails the opening; the descendant has told the user why.
    virtual bool FinishOpening() { return true; }
    void RegisterTable(kv::data::Dataset *ds, const QString &name, const QString &table);
    // The key the file was opened with (empty for a plain file).
    const QByteArray &Key() const { return m_key; }
    // Opens every registered dataset quietly (after the connection was reopened).
    void ReopenTables();

private:
    bool openWithKey(const QByteArray &key, kv::data::OpenResult &result);
    // Starts the check of the file just opened (see Open).
    void checkFile();
    // Settles the check: locks a sound file, or tells the user the file is damaged. True when
    // sound.
    bool settleCheck();
    // The check of opening number opening has ended: its result is told (once).
    void checkEnded(int opening);
    void tellDamaged();
    int m_openCount = 0;      // which opening a check that ends belongs to
    bool m_checkTold = false; // the check's result was told for this opening
    void reportOpenFailure(kv::data::OpenResult result);

    std::unique_ptr<kv::data::Connection> m_conn;
    QString m_fileName;
    QByteArray m_key;
    std::vector<TableEntry> m_tables;
};
