#include "Comunes/MyDatamodule.h"

#include "Comunes/MyApp.h"
#include "Comunes/WaitDlg.h"
#include "platform/core/HeldFiles.h"
#include "platform/data/Dataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <cstdio>

using kv::data::OpenResult;

namespace
{
const char *const kCannotOpen = "No se puede abrir el archivo";
}

TMyDatamodule::TMyDatamodule(QObject *parent)
    : QObject(parent), m_conn(std::make_unique<kv::data::Connection>())
{
    if (AppObject)
        AppObject->SetDatamodule(this);
}

TMyDatamodule::~TMyDatamodule()
{
    if (m_conn->isOpen())
        m_conn->close();
    if (AppObject && AppObject->Datamodule() == this)
        AppObject->SetDatamodule(nullptr);
}

bool TMyDatamodule::Connected() const
{
    return m_conn->isOpen();
}

void TMyDatamodule::RegisterTable(kv::data::Dataset *ds, const QString &name, const QString &table)
{
    ds->setObjectName(name);
    // Opening the file makes the tables' fields; their rows are read when first needed.
    ds->setReadOnDemand(true);
    m_tables.push_back(TableEntry{ds, name, table});
}

kv::data::Dataset *TMyDatamodule::FindDataset(const QString &name) const
{
    for (const TableEntry &e : m_tables)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.dataset;
    return nullptr;
}

bool TMyDatamodule::openWithKey(const QByteArray &key, OpenResult &result)
{
    result = m_conn->open(m_fileName, key, kv::data::Connection::LockAt::FirstWrite);
    if (result == OpenResult::Ok) {
        RemoveStaleCopies(m_fileName);
        m_key = key;
        ++m_openCount;
        m_checkTold = false;
        checkFile();
        return true;
    }
    return false;
}

void TMyDatamodule::checkFile()
{
    if (QFileInfo(m_fileName).size() <= CheckAtOnceBytes) {
        settleCheck();
        return;
    }
    // A large file is read whole on a second connection once the program has shown its first
    // screen (the reading would otherwise slow the opening down); the end is told on this
    // object's thread.
    const int opening = m_openCount;
    QTimer::singleShot(0, this, [this, opening] {
        if (m_openCount != opening || !m_conn->isOpen() || m_checkTold)
            return;
        QPointer<TMyDatamodule> self(this);
        if (m_conn->writePending())
            m_conn->startIntegrityCheck([self, opening] {
                QMetaObject::invokeMethod(
                    self.data(), [self, opening] { self->checkEnded(opening); },
                    Qt::QueuedConnection);
            });
        // Checked already by a write, or without a second connection: told here and now.
        if (!m_conn->integrityCheckStarted())
            checkEnded(opening);
    });
}

void TMyDatamodule::WhenNoTransaction(QObject *context, std::function<void()> work)
{
    if (!m_conn->isOpen() || m_conn->transactionDepth() == 0) {
        work();
        return;
    }
    QTimer::singleShot(kNoTransactionRetryMs, context,
                       [this, context, work = std::move(work)]() mutable {
                           WhenNoTransaction(context, std::move(work));
                       });
}

void TMyDatamodule::checkEnded(int opening)
{
    if (m_openCount != opening || !m_conn->isOpen() || m_checkTold)
        return;
    // What the end of the check sets off writes (the version, the day's maintenance): never
    // inside an operation that is letting the window answer.
    if (m_conn->transactionDepth() > 0) {
        WhenNoTransaction(this, [this, opening] { checkEnded(opening); });
        return;
    }
    // A write may have settled the check already; its result is told here.
    const bool sound = settleCheck();
    emit FileChecked(sound);
}

bool TMyDatamodule::settleCheck()
{
    m_checkTold = true;
    try {
        m_conn->prepareFirstWrite();
        return true;
    } catch (const kv::data::DataError &e) {
        if (m_conn->isDamaged())
            tellDamaged();
        else
            AppObject->ShowErrorBox(e.message(), e.detail());
        return false;
    }
}

void TMyDatamodule::tellDamaged()
{
    AppObject->ShowErrorBox(
        QStringLiteral("El archivo está dañado: %1").arg(QDir::toNativeSeparators(m_fileName)),
        QStringLiteral("Se ha abierto solo para consulta y no se guardará nada en él. Restaure "
                       "la última copia de seguridad del archivo, o una copia anterior al daño, "
                       "y trabaje sobre ella."));
}

bool TMyDatamodule::FileChecking() const
{
    return m_conn->isOpen() && !m_checkTold;
}

bool TMyDatamodule::FileDamaged() const
{
    return m_conn->isOpen() && m_conn->isDamaged();
}

void TMyDatamodule::reportOpenFailure(OpenResult result)
{
    QString detail;
    switch (result) {
    case OpenResult::NotFound:
        detail = QStringLiteral("No existe el archivo \"%1\".").arg(m_fileName);
        break;
    case OpenResult::Locked:
        detail = kv::lockedElsewhereText();
        break;
    case OpenResult::JetFile:
        detail = QStringLiteral("Es un archivo de asociación de la versión anterior del programa "
                                "para Windows y esta versión no puede abrirlo.");
        break;
    case OpenResult::NotDatabase:
        detail = QStringLiteral("El archivo está dañado o incompleto, o no es un archivo de "
                                "asociación.");
        break;
    default:
        detail = m_conn->lastError();
        break;
    }
    AppObject->ShowErrorBox(QString::fromUtf8(kCannotOpen), detail);
}

bool TMyDatamodule::Open()
{
    OpenResult result;
    bool opened = openWithKey({}, result);
    if (!opened && result != OpenResult::NeedsPassword && result != OpenResult::WrongPassword) {
        reportOpenFailure(result);
        return false;
    }
    // The file has a password: ask until it opens or the user gives up. Any other failure on
    // the way ends the loop with its own message.
    while (!opened) {
        QString password;
        if (!AppObject->AskPassword(QStringLiteral("Indique la contraseña para el archivo"),
                                    QStringLiteral("Se distingue entre mayúsculas y minúsculas"),
                                    password))
            return false;
        opened = openWithKey(password.toUtf8(), result);
        if (!opened && result != OpenResult::NeedsPassword && result != OpenResult::WrongPassword) {
            reportOpenFailure(result);
            return false;
        }
    }
    if (!FinishOpening()) {
        TMyDatamodule::Close();
        return false;
    }
    return true;
}

namespace
{

// The copies begun and not yet ended, by their whole path: the user's own list, beside the
// program's other data, so that the next opening knows which hidden files are its own.
QSettings &copiesBegun()
{
    static QSettings list(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                              QStringLiteral("/copias-en-curso.ini"),
                          QSettings::IniFormat);
    return list;
}

const QString kCopiesKey = QStringLiteral("copias");

QStringList readCopiesBegun()
{
    copiesBegun().sync();
    return copiesBegun().value(kCopiesKey).toStringList();
}

void writeCopiesBegun(const QStringList &copies)
{
    if (copies.isEmpty())
        copiesBegun().remove(kCopiesKey);
    else
        copiesBegun().setValue(kCopiesKey, copies);
    copiesBegun().sync();
}

QString copyPrefix(const QString &file)
{
    // The copies lie beside the file a link leads to, where the writer makes them.
    const QFileInfo info(kv::writeTargetOf(file));
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".kvcopia-");
}

// True when some process holds a lock on the file: a copy still being written by its program.
// A file that cannot be read is not judged stale either.
bool lockedByAProcess(const QString &file)
{
    return !QFileInfo(file).isReadable() || kv::isLockedElsewhere(file);
}

} // namespace

QString TMyDatamodule::BeginPartialCopy(const QString &file)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString prefix = copyPrefix(file);
    for (int attempt = 0; attempt < 20; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
        if (QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal")))
            continue;
        QStringList copies = readCopiesBegun();
        copies << name;
        writeCopiesBegun(copies);
        if (copiesBegun().status() != QSettings::NoError)
            return {};
        return name;
    }
    return {};
}

void TMyDatamodule::EndPartialCopy(const QString &copy)
{
    QStringList copies = readCopiesBegun();
    if (copies.removeAll(copy) > 0)
        writeCopiesBegun(copies);
}

void TMyDatamodule::RemoveStaleCopies(const QString &file)
{
    const QString prefix = copyPrefix(file);
    static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QStringList copies = readCopiesBegun();
    QStringList kept;
    for (const QString &copy : copies) {
        if (!copy.startsWith(prefix) || !suffix.match(copy.mid(prefix.size())).hasMatch()) {
            kept << copy;
            continue;
        }
        const QString journal = copy + QStringLiteral("-journal");
        const QFileInfo info(copy);
        // A copy another window is still writing stays, and so does what cannot be removed.
        if (info.exists() && (info.isSymLink() || lockedByAProcess(copy))) {
            kept << copy;
            continue;
        }
        const bool gone = (!info.exists() || QFile::remove(copy)) &&
                          (!QFileInfo::exists(journal) || QFile::remove(journal));
        if (!gone)
            kept << copy;
    }
    if (kept != copies)
        writeCopiesBegun(kept);
}

void TMyDatamodule::OpenTables()
{
    AppObject->BeginProgress(QStringLiteral("Abriendo tablas..."), int(m_tables.size()));
    int pos = 0;
    for (TableEntry &e : m_tables) {
        try {
            if (!e.dataset->isActive())
                e.dataset->open();
            e.dataset->tag = 0;
        } catch (const kv::data::DataError &err) {
            AppObject->ShowErrorBox(QStringLiteral("No se puede abrir la tabla ") + e.name,
                                    err.detail().isEmpty() ? err.message() : err.detail());
        }
        AppObject->StepProgress(++pos);
    }
    emit EnableFrames(true);
    AppObject->EndProgress();
}

void TMyDatamodule::ReopenTables()
{
    for (TableEntry &e : m_tables) {
        try {
            if (!e.dataset->isActive())
                e.dataset->open();
        } catch (const kv::data::DataError &) {
            // Left closed, as when the file was first opened.
        }
    }
}

void TMyDatamodule::Close()
{
    emit ClearRecentItems();
    if (m_conn->isOpen()) {
        emit EnableFrames(false);
        for (TableEntry &e : m_tables)
            e.dataset->close();
        m_conn->close();
    }
    m_key.clear();
}

void TMyDatamodule::MarkForRequery(const QString &tableName)
{
    for (TableEntry &e : m_tables)
        if (e.table.compare(tableName, Qt::CaseInsensitive) == 0)
            e.dataset->tag = 1;
    // The open lists that follow the table are told too (an operation wrote it in SQL).
    if (m_conn && m_conn->isOpen())
        m_conn->notifyTableWritten(tableName, nullptr);
}

bool TMyDatamodule::IsMarked(const kv::data::Dataset &ds) const
{
    return ds.tag == 1;
}

void TMyDatamodule::RequeryIfMarked(kv::data::Dataset &ds)
{
    if (ds.tag != 1)
        return;
    if (ds.isActive())
        ds.requery();
    ds.tag = 0;
}

bool TMyDatamodule::IsCurrentPassword(const QString &password) const
{
    return password.toUtf8() == m_key;
}

void TMyDatamodule::ShowWrongPassword() const
{
    AppObject->ShowErrorBox(QStringLiteral("No se ha podido cambiar la contraseña"),
                            QStringLiteral("La contraseña actual no es correcta."));
}

bool TMyDatamodule::ChangePassword(const QString &newPassword, const QString &oldPassword)
{
    const QString failed = QStringLiteral("No se ha podido cambiar la contraseña");
    if (!m_conn->isOpen()) {
        AppObject->ShowErrorBox(failed, QStringLiteral("No hay ningún archivo abierto."));
        return false;
    }
    // The change shows its progress in the wait window, whose "Cancelar" stops it until the copy
    // begins; the file then keeps its password.
    TWaitDlg &wait = AppObject->WaitDlg();
    const QString kTitle = QStringLiteral("Cambiando la contraseña");
    wait.Start(kTitle, QStringLiteral("Comprobando el archivo"));
    wait.AllowCancel();
    const auto stopWaiting = qScopeGuard([&wait] { wait.Stop(); });
    const auto cancelled = [] {
        AppObject->ShowError(QStringLiteral("Se ha cancelado el cambio de contraseña: el archivo "
                                            "conserva la contraseña que tenía."));
        return false;
    };
    // A file not yet checked is read whole on a second connection while the window answers; what
    // waits to run (the end of the check told) runs now, before the copy.
    if (m_conn->writePending()) {
        m_conn->startIntegrityCheck();
        while (m_conn->integrityCheckRunning()) {
            if (!wait.SetProgress(0, -1))
                return cancelled();
            QThread::msleep(20);
        }
    }
    if (!wait.SetProgress(0, -1))
        return cancelled();
    try {
        // The file is rewritten from what it holds: a damaged one is not copied.
        m_conn->prepareFirstWrite();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowErrorBox(failed, e.message());
        return false;
    }
    if (!IsCurrentPassword(oldPassword)) {
        ShowWrongPassword();
        return false;
    }
    for (TableEntry &e : m_tables)
        if (e.dataset->isEditing()) {
            AppObject->ShowErrorBox(failed, QStringLiteral("Hay cambios sin guardar en ") + e.name +
                                                QLatin1Char('.'));
            return false;
        }
    if (m_conn->transactionDepth() > 0) {
        AppObject->ShowErrorBox(failed, QStringLiteral("Hay una operación en curso."));
        return false;
    }

    // The copy is written under a free name beside the file (beside the file a link leads to)
    // and replaces it only when complete, through the one writer: the file keeps its mode, owner
    // and group, and a link stays a link to the rewritten file. What a kill leaves of the copy
    // is removed by the next opening of the file.
    const QString path = m_conn->path();
    QString copyName;
    kv::WriteOptions replacing;
    replacing.replacesHeldFile = true;
    replacing.temporaryName = [&copyName](const QString &target) {
        copyName = BeginPartialCopy(target);
        return copyName;
    };
    const auto endCopy = qScopeGuard([&] {
        if (!copyName.isEmpty())
            EndPartialCopy(copyName);
    });
    const QByteArray newKey = newPassword.toUtf8();
    // The copy runs inside one statement, which nothing else may interrupt to use the file: the
    // window shows how far it is, and the copy runs to its end. Work that ran before it (the
    // day's maintenance once the check was told) may have closed the window.
    if (!wait.IsShowing())
        wait.Start(kTitle, QString());

    // Everything reading the file now reads the new one afterwards: the module's tables and the
    // screens' own lists and tiles alike, in the order they were opened.
    QList<QPointer<kv::data::Dataset>> wasOpen;
    for (kv::data::ConnectionListener *l : m_conn->listeners())
        if (auto *ds = dynamic_cast<kv::data::Dataset *>(l); ds && ds->isActive())
            wasOpen << ds;
    try {
        // The copy takes the file's place in one rename while the old file is still held, so
        // no other program can open the old one in between; then the new one goes through the
        // opening of every file (lock, check, upgrade). A failure removes the copy, and only it.
        m_conn->exportTo(
            path, newKey,
            [&wait](qint64 written, qint64 total) {
                constexpr qint64 mb = 1024 * 1024;
                wait.ShowProgress(int(written / mb), int(total / mb),
                                  QStringLiteral("Copiando el archivo: %1 de %2 MB")
                                      .arg(written / mb)
                                      .arg(total / mb));
                return true;
            },
            replacing);
    } catch (const kv::data::DataError &e) {
        // Why in Spanish; the engine's or the system's own text only in the details.
        AppObject->ShowErrorBox(failed, e.detail().isEmpty()
                                            ? e.message()
                                            : e.message() + QStringLiteral("\n") + e.detail());
        return false;
    }
    wait.ShowProgress(0, 0, QStringLiteral("Abriendo el archivo con la nueva contraseña"));
    m_conn->close();
    OpenResult result;
    if (!(openWithKey(newKey, result) && FinishOpening())) {
        if (m_conn->isOpen())
            TMyDatamodule::Close();
        emit EnableFrames(false);
        AppObject->ShowErrorBox(failed, QStringLiteral("El archivo no se ha podido abrir de nuevo "
                                                       "con la nueva contraseña."));
        return false;
    }
    for (const QPointer<kv::data::Dataset> &ds : std::as_const(wasOpen)) {
        if (!ds || ds->isActive())
            continue;
        try {
            ds->open();
        } catch (const kv::data::DataError &) {
            // Left closed, as when the file was first opened.
        }
    }
    return true;
}
