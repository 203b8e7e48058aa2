// Every way the program makes or replaces its file goes through the one opening: a new
// association, an opened file and the file rewritten by "Cambiar contraseña" are each locked
// against other programs, the opening removes what a killed rewrite left beside the file, and
// every open screen reads the rewritten file.
#include "DiskFull.h"
#include "ProgramFixture.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyTableInfoFrm.h"
#include "Comunes/PasswordDlg.h"
#include "app/PanelResumenFrm.h"
#include "platform/widgets/DataGrid.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

class FileOpening : public ProgramTest
{
protected:
    void TearDown() override
    {
        TMyDatamodule::CheckAtOnceBytes = 32 * 1024 * 1024;
        ProgramTest::TearDown();
    }
    // The sqlite3 shell, as a user would start it on the file: reads the members and adds one.
    // Its answer: an error, or the count read.
    QString shell(const QString &file, const QByteArray &key = {})
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        if (exe.isEmpty())
            return QStringLiteral("sin shell");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QString script;
        if (!key.isEmpty())
            script = QStringLiteral("PRAGMA key = '%1';\n").arg(QString::fromUtf8(key));
        script += QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos) VALUES ('Otro', "
                                 "'Programa');\nSELECT count(*) FROM Asociados;\n");
        p.start(exe, {file});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        if (!p.waitForFinished(20000))
            return QStringLiteral("no termina");
        return QString::fromUtf8(p.readAll()).trimmed();
    }
    // Accepts the password dialog with the new password whenever it shows.
    void answerPasswordDialog(const QString &password)
    {
        poll = std::make_unique<QTimer>();
        QObject::connect(poll.get(), &QTimer::timeout, [this, password] {
            if (auto *d = qobject_cast<TdlgPassword *>(QApplication::activeModalWidget())) {
                d->edtNueva->setText(password);
                d->edtRepetir->setText(password);
                d->accept();
                ++dialogs;
            }
        });
        poll->start(10);
    }
    std::unique_ptr<QTimer> poll;
    int dialogs = 0;
};

TEST_F(FileOpening, AFileTheProgramMadeOpenedOrRewroteIsRefusedToAnotherProgram)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlcipher")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    const QString created = path(QStringLiteral("dos.kvr"));
    struct Case {
        const char *how;
        std::function<void()> make;
        QByteArray key;
    } cases[] = {
        {"a new association",
         [&] {
             main->AskNewFileName = [&] { return created; };
             main->actNew->trigger();
         },
         {}},
        {"a file opened", [&] { ASSERT_TRUE(main->OpenDatabase(demoCopy())); }, {}},
        {"a file still being checked while its first screen shows",
         [&] {
             TMyDatamodule::CheckAtOnceBytes = 0;
             ASSERT_TRUE(main->OpenDatabase(demoCopy()));
             TMyDatamodule::CheckAtOnceBytes = 32 * 1024 * 1024;
         },
         {}},
        {"a file given a password",
         [&] {
             ASSERT_TRUE(main->OpenDatabase(newFile()));
             answerPasswordDialog(QStringLiteral("clave"));
             main->itmPassword->trigger();
             poll.reset();
             ASSERT_EQ(dialogs, 1);
         },
         "clave"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        c.make();
        ASSERT_TRUE(dm->Connected());
        const QString file = dm->FileName();
        const int members = sql(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt();
        const QString refused = shell(file, c.key);
        EXPECT_TRUE(refused.contains(QLatin1String("database is locked")) &&
                    !refused.contains(QString::number(members)))
            << qPrintable(refused);
        QTRY_VERIFY_WITH_TIMEOUT(!dm->FileChecking(), 30000);
        EXPECT_FALSE(dm->FileDamaged());
        // The program goes on writing its file, and what it wrote is all there is.
        db().exec(QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos) VALUES ('Tercero', "
                                 "'Programa')"));
        ASSERT_TRUE(main->CloseDatabase());
        EXPECT_EQ(shell(file, c.key).section(u'\n', -1), QString::number(members + 2))
            << "the shell writes once the program has closed the file";
    }
}

TEST_F(FileOpening, TheOpeningRemovesWhatAKilledPasswordChangeLeftAndNothingElse)
{
    const QString file = newFile(QStringLiteral("asoc.kvr"));
    // A password change killed while it wrote: its hidden copy under the new password and the
    // copy's journal; another whose copy had already gone.
    const QString killed = TMyDatamodule::BeginPartialCopy(file);
    ASSERT_FALSE(killed.isEmpty());
    {
        kv::data::Connection c;
        ASSERT_EQ(c.open(file), kv::data::OpenResult::Ok);
        c.exportTo(killed, "nueva");
    }
    const auto write = [&](const QString &name, const QByteArray &bytes = QByteArray(4096, 'j')) {
        QFile f(name.startsWith(u'/') ? name : path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(killed + QStringLiteral("-journal"));
    write(TMyDatamodule::BeginPartialCopy(file) + QStringLiteral("-journal"));
    // The user's own files beside it, whatever their names look like, and a copy another window
    // of the program is still writing.
    const QStringList others{".asoc.kvr.backup",        ".asoc.kvr.200512", ".asoc.kvr.bak",
                             ".asoc.kvr.q7Zt2m",        ".otra.kvr.q7Zt2m", "asoc.kvr.q7Zt2m",
                             ".asoc.kvr.kvcopia-Ab12cd"};
    for (const QString &name : others)
        write(name);
    write(QStringLiteral(".asoc.kvr.README"), "notas");
    const QString held = TMyDatamodule::BeginPartialCopy(file);
    write(held);
    QProcess holder;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!python.isEmpty()) {
        holder.start(python, {QStringLiteral("-c"),
                              QStringLiteral("import fcntl,sys\n"
                                             "f = open(sys.argv[1], 'r+b')\n"
                                             "fcntl.lockf(f, fcntl.LOCK_EX, 1, 1073741824)\n"
                                             "print('held', flush=True)\n"
                                             "sys.stdin.read()\n"),
                              held});
        ASSERT_TRUE(holder.waitForReadyRead(20000));
    }

    ASSERT_TRUE(main->OpenDatabase(file));
    QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    left.removeOne(QStringLiteral("asoc.kvr"));
    left.removeOne(QStringLiteral("asoc.kvr-journal")); // the engine's, while the file is open
    QStringList expected = others;
    expected << QStringLiteral(".asoc.kvr.README");
    if (!python.isEmpty())
        expected << QFileInfo(held).fileName();
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(QFile(path(QStringLiteral(".asoc.kvr.README"))).size(), 5);
    if (!python.isEmpty()) {
        holder.closeWriteChannel();
        holder.waitForFinished(20000);
    }
    // The file itself is whole and keeps its own password (none).
    EXPECT_FALSE(db().isEncrypted());
    EXPECT_EQ(sql(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
}

// The file rewritten by "Cambiar contraseña" keeps the permissions it had; a disk that fills up
// during the rewrite is told in Spanish and leaves the file as it was.
TEST_F(FileOpening, APasswordChangeKeepsTheFilesPermissionsAndSaysWhyItFailed)
{
    const QFile::Permissions modes[] = {
        QFile::ReadOwner | QFile::WriteOwner,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup,
    };
    for (const QFile::Permissions mode : modes) {
        SCOPED_TRACE(int(mode));
        const QString file = newFile();
        ASSERT_TRUE(QFile::setPermissions(file, mode));
        ASSERT_TRUE(main->OpenDatabase(file));
        answerPasswordDialog(QStringLiteral("nueva"));
        main->itmPassword->trigger();
        poll.reset();
        ASSERT_TRUE(db().isEncrypted());
        EXPECT_EQ(QFileInfo(file).permissions() &
                      ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  mode);
        ASSERT_TRUE(main->CloseDatabase());
    }

    const QString file = demoCopy();
    ASSERT_TRUE(main->OpenDatabase(file));
    QTRY_VERIFY_WITH_TIMEOUT(!dm->FileChecking(), 30000);
    const int members = sql(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt();
    prompts.messages.clear();
    answerPasswordDialog(QStringLiteral("nueva"));
    {
        DiskFullAfter full(QFileInfo(file).size() / 2);
        main->itmPassword->trigger();
    }
    poll.reset();
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text,
              QStringLiteral("No se ha podido cambiar la contraseña"));
    const QString detail = prompts.messages.back().detail;
    EXPECT_TRUE(detail.startsWith(QStringLiteral("No queda espacio en el disco")))
        << qPrintable(detail);
    EXPECT_FALSE(db().isEncrypted());
    EXPECT_TRUE(QDir(tmp.path())
                    .entryList(QDir::Files | QDir::Hidden)
                    .filter(QStringLiteral("kvcopia"))
                    .isEmpty()); // the partial copy went
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt(), members);
    EXPECT_EQ(sql(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
}

TEST_F(FileOpening, TheSummaryPanelShowsItsListsAfterThePasswordChanges)
{
    ASSERT_TRUE(showDemo());
    auto *panel = qobject_cast<TPanelResumen *>(main->Frames()->ActiveFrame());
    ASSERT_NE(panel, nullptr);
    const QList<TMyTableInfo *> tiles = {panel->VencsPends, panel->MyTableInfo1,
                                         panel->MyTableInfo2, panel->MyTableInfo3};
    QList<int> rows;
    for (TMyTableInfo *t : tiles) {
        ASSERT_TRUE(t->Query() && t->Query()->isActive()) << qPrintable(t->objectName());
        rows << t->Query()->recordCount();
    }
    // The pending due items and the debtors (the demo has no activity to come nor material out
    // today).
    EXPECT_GT(rows[0], 0);
    EXPECT_GT(rows[1], 0);

    answerPasswordDialog(QStringLiteral("nueva"));
    main->itmPassword->trigger();
    poll.reset();
    ASSERT_EQ(dialogs, 1);
    ASSERT_TRUE(dm->Connection().isEncrypted());
    const auto same = [&](const char *when) {
        SCOPED_TRACE(when);
        for (int i = 0; i < tiles.size(); ++i) {
            ASSERT_TRUE(tiles[i]->Query()->isActive()) << qPrintable(tiles[i]->objectName());
            EXPECT_EQ(tiles[i]->Query()->recordCount(), rows[i])
                << qPrintable(tiles[i]->objectName());
            EXPECT_EQ(tiles[i]->Grid()->model()->rowCount(), rows[i])
                << qPrintable(tiles[i]->objectName());
        }
    };
    same("after the change");
    main->itmAsociados->trigger();
    main->itmResumen->trigger();
    ASSERT_EQ(main->Frames()->ActiveFrame(), panel);
    same("after another screen and back");
}

// A file replaced by "Nuevo" or rewritten by "Cambiar contraseña" is the same file to its
// folder: its owner, group and mode stay (a root user gives them back whoever owned it).
TEST_F(FileOpening, ANewAssociationOrAPasswordChangeKeepsTheFilesOwnerGroupAndMode)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char *how;
        std::function<void(const QString &)> replace;
    } cases[] = {
        {"Nuevo",
         [&](const QString &file) {
             main->AskNewFileName = [file] { return file; };
             main->actNew->trigger();
         }},
        {"Cambiar contraseña",
         [&](const QString &file) {
             ASSERT_TRUE(main->OpenDatabase(file));
             answerPasswordDialog(QStringLiteral("nueva"));
             main->itmPassword->trigger();
             poll.reset();
             EXPECT_TRUE(db().isEncrypted());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        const QString file = newFile(QStringLiteral("compartido.kvr"));
        const QByteArray name = QFile::encodeName(file);
        ASSERT_EQ(::chmod(name.constData(), 0640), 0);
        if (root) {
            ASSERT_EQ(::chown(name.constData(), 1000, 1000), 0);
        }
        struct stat before;
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        c.replace(file);
        ASSERT_TRUE(dm->Connected());
        EXPECT_EQ(db().path(), file);
        struct stat after;
        ASSERT_EQ(::stat(name.constData(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        ASSERT_TRUE(main->CloseDatabase());
    }
}

// "Cambiar contraseña" on a file reached through a symbolic link rewrites the file the link leads
// to: the link stays a link, and the file itself opens with the new password and nothing else.
TEST_F(FileOpening, APasswordChangeThroughALinkEncryptsTheFileItLeadsTo)
{
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("datos")));
    const QString real = newFile(QStringLiteral("datos/real.kvr"));
    const QString link = path(QStringLiteral("X.kvr"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(main->OpenDatabase(link));
    db().exec(QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos) VALUES ('Ana', 'Gil')"));
    answerPasswordDialog(QStringLiteral("nueva"));
    main->itmPassword->trigger();
    poll.reset();
    ASSERT_EQ(dialogs, 1);
    ASSERT_TRUE(db().isEncrypted());
    ASSERT_TRUE(main->CloseDatabase());

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    for (const QString &folder : {tmp.path(), path(QStringLiteral("datos"))})
        EXPECT_TRUE(QDir(folder)
                        .entryList(QDir::Files | QDir::Hidden)
                        .filter(QStringLiteral("kvcopia"))
                        .isEmpty())
            << qPrintable(folder);
    kv::data::Connection c;
    EXPECT_EQ(c.open(real), kv::data::OpenResult::NeedsPassword);
    ASSERT_EQ(c.open(real, "nueva"), kv::data::OpenResult::Ok);
    EXPECT_EQ(
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM Asociados WHERE Nombre = 'Ana'")).toInt(), 1);
}

// A copy the engine cannot write is told in Spanish: the box's main line is the program's, the
// reason follows in Spanish, and the engine's own text comes only after it, in the details.
TEST_F(FileOpening, APasswordChangeThatFailsSaysWhyInSpanishAndKeepsTheEnginesTextInTheDetails)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    db().setFaultHook(
        [](const QString &sql) { return sql.contains(QLatin1String("sqlcipher_export")); });
    prompts.messages.clear();
    answerPasswordDialog(QStringLiteral("nueva"));
    main->itmPassword->trigger();
    poll.reset();
    db().setFaultHook(nullptr);
    ASSERT_EQ(prompts.count("error"), 1);
    const auto &box = prompts.messages.back();
    EXPECT_EQ(box.text, QStringLiteral("No se ha podido cambiar la contraseña"));
    const QStringList lines = box.detail.split(u'\n');
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("No se ha podido escribir la copia")))
        << qPrintable(box.detail);
    EXPECT_FALSE(db().isEncrypted());
    EXPECT_TRUE(QDir(tmp.path())
                    .entryList(QDir::Files | QDir::Hidden)
                    .filter(QStringLiteral("kvcopia"))
                    .isEmpty());
}

} // namespace
