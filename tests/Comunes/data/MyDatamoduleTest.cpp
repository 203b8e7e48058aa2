/*
 * Exercises TMyDatamodule through a small subclass that registers two Dataset tables, with
 * RecordingPrompts standing in for dialogs so that password answers are fed in and every message
 * is recorded. Each test calls SetFileName and then Open, and calls OpenTables only after a
 * successful Open. The tests cover opening plain, keyed, damaged, old-format and locked files,
 * opening tables, requery marks, adding, changing and removing the password (including its wait
 * window), and holding queued work back while a transaction is open. AppObject is where the module
 * is registered and where its connection state is reported.
 */
#include "Comunes/MyDatamodule.h"
#include "Comunes/MyApp.h"
#include "Comunes/WaitDlg.h"
#include "RecordingPrompts.h"
#include "TempDir.h"
#include "platform/data/Dataset.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using kv::data::Connection;
using kv::data::Dataset;

namespace
{

// A module with two tables, as a program built on the framework declares it.
class TestModule : public TMyDatamodule
{
public:
    // Each Dataset starts with a default Connection; RegisterTable pairs it with the name used in
    // messages, such as tblCuota, and with its table.
    Dataset socios{Connection()};
    Dataset cuotas{Connection()};
    TestModule()
    {
        socios.setTable(QStringLiteral("Socios"));
        cuotas.setTable(QStringLiteral("Cuotas"));
        RegisterTable(&socios, QStringLiteral("tblSocio"), QStringLiteral("Socios"));
        RegisterTable(&cuotas, QStringLiteral("tblCuota"), QStringLiteral("Cuotas"));
    }
    // Closes on destruction, so a test that ends connected still releases the file.
    ~TestModule() override { Close(); }
};

// A non-empty key makes a keyed file; withCuotas false leaves out Cuotas so that OpenTables fails
// on it.
void makeFile(const QString &file, const QByteArray &key = {}, bool withCuotas = true)
{
    Connection c;
    ASSERT_TRUE(c.create(file, key));
    c.exec(QStringLiteral("CREATE TABLE Socios (IdSocio INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "Nombre TEXT(40))"));
    c.exec(QStringLiteral("INSERT INTO Socios (Nombre) VALUES ('Ana')"));
    if (withCuotas)
        c.exec(QStringLiteral("CREATE TABLE Cuotas (IdCuota INTEGER PRIMARY KEY, Importe "
                              "CURRENCY)"));
}

// Gives an empty array when the file cannot be opened.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class DatamoduleTest : public TempDirTest
{
protected:
    // Declared before dm, so it is built before the module and destroyed after it.
    RecordingPrompts prompts;
    TestModule dm;
    QString file = path(QStringLiteral("a.kvr"));

    // Files beside the association file other than its own journal.
    QStringList leftovers() const
    {
        QStringList r;
        for (const QString &n : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden))
            if (n != QLatin1String("a.kvr") && !n.startsWith(QLatin1String("a.kvr-")))
                r << n;
        return r;
    }
    // The file name must be set before Open, which reads it.
    bool open(const QString &f)
    {
        dm.SetFileName(f);
        return dm.Open();
    }
};

TEST_F(DatamoduleTest, RegistersItselfAndReportsTheConnection)
{
    // Constructing the module registers it with AppObject, which reports no connection until Open
    // succeeds.
    EXPECT_EQ(AppObject->Datamodule(), &dm);
    EXPECT_FALSE(AppObject->IsConnected());
    makeFile(file);
    ASSERT_TRUE(open(file));
    EXPECT_TRUE(AppObject->IsConnected());
    EXPECT_EQ(prompts.messages.size(), 0u); // a plain file opens at once
    QSignalSpy frames(&dm, &TMyDatamodule::EnableFrames);
    QSignalSpy recent(&dm, &TMyDatamodule::ClearRecentItems);
    // Closing emits EnableFrames(false) once and ClearRecentItems once.
    dm.Close();
    EXPECT_FALSE(dm.Connected());
    ASSERT_EQ(frames.size(), 1);
    EXPECT_FALSE(frames.at(0).at(0).toBool());
    EXPECT_EQ(recent.size(), 1);
}

TEST_F(DatamoduleTest, PasswordIsAskedUntilRightOrCancelled)
{
    // The key holds ; ] and ' to check quoting. The first answer differs only in case and the
    // second is wrong, so it takes three prompts and shows no error.
    makeFile(file, "Clave;]'x");
    prompts.passwords = {QStringLiteral("clave;]'x"), QStringLiteral("otra"),
                         QStringLiteral("Clave;]'x")};
    ASSERT_TRUE(open(file));
    ASSERT_EQ(prompts.count("password"), 3);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Indique la contraseña para el archivo"));
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("Se distingue entre mayúsculas y minúsculas"));
    EXPECT_EQ(prompts.count("error"), 0);
    dm.Close();

    prompts.messages.clear();
    prompts.passwords = {QStringLiteral("mala")};
    QSignalSpy frames(&dm, &TMyDatamodule::EnableFrames);
    // After one wrong answer the recorded passwords run out, which counts as cancel: two prompts,
    // no connection, and no EnableFrames.
    EXPECT_FALSE(open(file)); // wrong once, then cancelled
    EXPECT_EQ(prompts.count("password"), 2);
    EXPECT_FALSE(dm.Connected());
    EXPECT_EQ(frames.size(), 0);
}

TEST_F(DatamoduleTest, FilesThatCannotBeOpenedAreToldApart)
{
    struct Case {
        const char *name;
        QByteArray content; // empty: no file at all
        const char *detailPart;
    };
    // Zero bytes with the marker text near the start look like the older database format and must
    // be named as a file from an earlier version.
    QByteArray jet(2048, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    // A database header followed by 40 bytes is too short to be whole.
    QByteArray truncated = QByteArray("SQLite format 3") + '\0' + QByteArray(40, '\x01');
    const Case cases[] = {
        {"falta.kvr", {}, "No existe el archivo"},
        {"viejo.kvr", jet, "versión anterior del programa"},
        {"corto.kvr", truncated, "dañado o incompleto"},
        {"texto.kvr", QByteArray("hola"), "dañado o incompleto"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        const QString f = path(QString::fromLatin1(c.name));
        if (!c.content.isEmpty()) {
            QFile out(f);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.content);
        }
        EXPECT_FALSE(open(f));
        EXPECT_FALSE(dm.Connected());
        ASSERT_EQ(prompts.messages.size(), 1u); // no password prompt
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No se puede abrir el archivo"));
        EXPECT_TRUE(prompts.messages[0].detail.contains(QString::fromUtf8(c.detailPart)))
            << qPrintable(prompts.messages[0].detail);
        // A missing file must still be missing afterwards, and an existing one must keep its
        // bytes.
        EXPECT_EQ(QFile::exists(f), !c.content.isEmpty()); // opening never creates
        if (!c.content.isEmpty()) {
            EXPECT_EQ(readAll(f), c.content);
        }
    }
}

TEST_F(DatamoduleTest, FileOpenElsewhereIsRefused)
{
    makeFile(file);
    Connection other;
    // While another connection holds the file, opening it must be refused as open in another
    // window.
    ASSERT_EQ(other.open(file), kv::data::OpenResult::Ok);
    EXPECT_FALSE(open(file));
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No se puede abrir el archivo"));
    EXPECT_TRUE(prompts.messages[0].detail.contains(QStringLiteral("abierto en otra ventana")));
}

TEST_F(DatamoduleTest, TablesOpenInOrderAndAFailingOneIsNamed)
{
    makeFile(file, {}, false);
    ASSERT_TRUE(open(file));
    QSignalSpy frames(&dm, &TMyDatamodule::EnableFrames);
    // Socios opens and Cuotas fails; the error names tblCuota, and frames are still enabled once
    // afterwards.
    dm.OpenTables();
    EXPECT_TRUE(dm.socios.isActive());
    EXPECT_FALSE(dm.cuotas.isActive());
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No se puede abrir la tabla tblCuota"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(frames.at(0).at(0).toBool());
}

TEST_F(DatamoduleTest, StaleMarksAreReadAgainOnce)
{
    makeFile(file);
    ASSERT_TRUE(open(file));
    dm.OpenTables();
    // Opening reads no rows: the table is read at its first use.
    EXPECT_TRUE(dm.socios.rowsPending());
    // recordCount triggers the first read, which gives one row.
    EXPECT_EQ(dm.socios.recordCount(), 1);
    dm.Connection().exec(QStringLiteral("INSERT INTO Socios (Nombre) VALUES ('Luis')"));
    // The mark is matched by table name whatever its case: "SOCIOS" marks the Socios dataset only.
    dm.MarkForRequery(QStringLiteral("SOCIOS"));
    EXPECT_TRUE(dm.IsMarked(dm.socios));
    EXPECT_FALSE(dm.IsMarked(dm.cuotas));
    // The inserted row stays unseen until RequeryIfMarked reads again, and the mark is then
    // cleared.
    EXPECT_EQ(dm.socios.recordCount(), 1);
    dm.RequeryIfMarked(dm.socios);
    EXPECT_EQ(dm.socios.recordCount(), 2);
    EXPECT_FALSE(dm.IsMarked(dm.socios));
}

TEST_F(DatamoduleTest, PasswordIsAddedChangedAndRemoved)
{
    makeFile(file);
    ASSERT_TRUE(open(file));
    dm.OpenTables();
    struct Step {
        const char *oldPw, *newPw;
        bool ok;
    };
    // The steps run in order on one file: add, a case-mismatched old password refused, change,
    // remove.
    const Step steps[] = {
        {"", "uno", true},     // a plain file gets a password
        {"UNO", "dos", false}, // the current one is checked, case included
        {"uno", "dos", true},  // changed
        {"dos", "", true},     // removed
    };
    QString current;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.newPw);
        prompts.messages.clear();
        // ChangePassword takes the new password first and the old one second.
        EXPECT_EQ(dm.ChangePassword(QString::fromUtf8(s.newPw), QString::fromUtf8(s.oldPw)), s.ok);
        EXPECT_EQ(prompts.count("error"), s.ok ? 0 : 1);
        if (s.ok) {
            current = QString::fromUtf8(s.newPw);
        } else {
            EXPECT_EQ(prompts.messages[0].text,
                      QStringLiteral("No se ha podido cambiar la contraseña"));
        }
        EXPECT_TRUE(dm.Connected());
        EXPECT_TRUE(dm.socios.isActive());
        EXPECT_EQ(dm.socios.recordCount(), 1);
        // The file on disk opens only with the password now in force.
        dm.Close();
        // After each step the file is reopened with the password now in force; an empty one means
        // no prompt at all.
        prompts.passwords = {current};
        ASSERT_TRUE(open(file));
        EXPECT_EQ(prompts.count("password"), current.isEmpty() ? 0 : 1);
        dm.OpenTables();
    }
    // No step left a copy beside the file.
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(DatamoduleTest, FailedPasswordChangeLeavesTheFileAsItWas)
{
    makeFile(file, "vieja");
    prompts.passwords = {QStringLiteral("vieja")};
    ASSERT_TRUE(open(file));
    const QByteArray before = readAll(file);
    // A hook returning true for every statement makes each one fail; it is cleared before the
    // checks.
    dm.Connection().setFaultHook([](const QString &) { return true; });
    EXPECT_FALSE(dm.ChangePassword(QStringLiteral("nueva"), QStringLiteral("vieja")));
    dm.Connection().setFaultHook(nullptr);
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(dm.Connected());
    dm.Close();
    // Same bytes and no leftovers: the failed change neither touched the file nor left its copy.
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(leftovers(), QStringList());
}

// The change shows how far the copy is in the wait window, drawn as it goes (nothing else runs
// inside the copy), and the window is gone at the end.
TEST_F(DatamoduleTest, ThePasswordChangeShowsTheCopyInTheWaitWindow)
{
    makeFile(file);
    {
        Connection c;
        c.open(file);
        kv::data::Transaction t(c);
        // 3000 extra rows give the copy a few pages to report progress on, though the file stays
        // under one MB, hence "0 de 0 MB".
        for (int i = 0; i < 3000; ++i)
            c.exec(QStringLiteral("INSERT INTO Socios (Nombre) VALUES (?)"),
                   {QStringLiteral("Socio %1").arg(i)});
        t.commit();
    }
    ASSERT_TRUE(open(file));
    dm.OpenTables();
    // What the wait window's description reads each time it is drawn.
    struct Shown : QObject {
        QStringList texts;
        // Records lblDesc's text at each paint, skipping a repeat of the last one; it returns
        // false so the paint goes ahead.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && watched->objectName() == "lblDesc")
                if (auto *label = qobject_cast<QLabel *>(watched);
                    label && (texts.isEmpty() || texts.last() != label->text()))
                    texts << label->text();
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    EXPECT_TRUE(dm.ChangePassword(QStringLiteral("nueva"), QString()));
    qApp->removeEventFilter(&shown);
    EXPECT_TRUE(shown.texts.contains(QStringLiteral("Copiando el archivo: 0 de 0 MB")))
        << qPrintable(shown.texts.join('|'));
    EXPECT_EQ(shown.texts.last(), QStringLiteral("Abriendo el archivo con la nueva contraseña"));
    EXPECT_FALSE(AppObject->WaitDlg().IsShowing());
    EXPECT_EQ(prompts.count("error"), 0);
    // The reopened file still holds 3001 rows: the first Ana plus the 3000 added.
    EXPECT_EQ(dm.socios.recordCount(), 3001);
    EXPECT_EQ(leftovers(), QStringList());
    dm.Close();
    prompts.passwords = {QStringLiteral("nueva")};
    EXPECT_TRUE(open(file));
}

// The end of a large file's check sets off work that writes (the version, the day's maintenance):
// told while an operation that lets the window answer holds a transaction (an import between its
// rows), it would land inside that operation and go with its "Cancelar". It waits until the
// operation is over.
TEST_F(DatamoduleTest, TheEndOfTheCheckWaitsForTheTransactionOpen)
{
    makeFile(file);
    // CheckAtOnceBytes is static, shared by every test, so it is saved here and restored at the
    // end.
    const qint64 atOnce = TMyDatamodule::CheckAtOnceBytes;
    TMyDatamodule::CheckAtOnceBytes = 0; // checked in the background
    ASSERT_TRUE(open(file));
    QSignalSpy checked(&dm, &TMyDatamodule::FileChecked);
    {
        kv::data::Transaction tr(dm.Connection());
        dm.Connection().exec(QStringLiteral("INSERT INTO Socios (Nombre) VALUES ('Luis')"));
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(); // the window answers between two rows
            QThread::msleep(10);
        }
        // The events processed inside the transaction must not deliver FileChecked.
        EXPECT_EQ(checked.count(), 0);
        tr.commit();
    }
    // Once committed, FileChecked arrives within two seconds, and only once.
    EXPECT_TRUE(checked.wait(2000));
    EXPECT_EQ(checked.count(), 1);
    TMyDatamodule::CheckAtOnceBytes = atOnce;
}

// Queued work waits for the transaction open and then runs, once.
TEST_F(DatamoduleTest, QueuedWorkRunsOnceNoTransactionIsOpen)
{
    makeFile(file);
    ASSERT_TRUE(open(file));
    int runs = 0;
    QObject context;
    {
        kv::data::Transaction tr(dm.Connection());
        // The context object owns the queued call; while the transaction is open it must not run.
        dm.WhenNoTransaction(&context, [&] { ++runs; });
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_EQ(runs, 0);
        tr.commit();
    }
    for (int i = 0; i < 20 && runs == 0; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(runs, 1);
    // With no transaction open the call runs at once, before WhenNoTransaction returns.
    dm.WhenNoTransaction(&context, [&] { ++runs; }); // none open: at once
    EXPECT_EQ(runs, 2);
}
