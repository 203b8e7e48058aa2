// The remittance and the accounting export killed at every commit and every step of putting
// their files in place: after the next opening either the files are whole and in place and
// everything in them is marked, or no file is in place and nothing is marked; no temporary file
// stays behind, and a run completed at the opening is told to the user.
#include "app/PendingFiles.h"
#include "bank/AccountingExport.h"
#include "bank/Remittance.h"

#include "SepaFile.h"

#include "tests/app/data/AssocFixture.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Kills the remittance (CSB19 and SEPA) and the accounting export in a child process, either at a
// chosen commit of the association file or at a named step of putting their files in place. Each
// trial then reopens the file in the parent and checks that the outputs and their marks are all
// there or all absent, with no dot-named temporary left. kKillPoints lists every trial: commits 1
// to 6 and five named steps. runKilled forks, installs the kill, runs the operation and reopens,
// and it sets the shared killed flag that the checks read afterwards. Each trial undoes its own
// marks and files so the next one starts from the same state.
int g_commitsLeft = 0;

// sqlite calls this commit hook before each commit takes effect. Returning 0 lets the commit go
// on. The n-th call kills the process before that commit lands. A count larger than the number of
// commits the run makes never fires, so that trial completes normally.
int killAtCommit(void *)
{
    if (--g_commitsLeft == 0)
        ::raise(SIGKILL);
    return 0;
}

// Where a trial kills the operation: at the n-th commit of the association file, or at a named
// step of putting its files in place.
struct KillPoint {
    int commit = 0;
    const char *step = nullptr;
};

// For example {3} gives "commit 3" and {0, "listo"} gives "step listo". It is used for traces and
// file names.
std::string describe(const KillPoint &k)
{
    return k.step ? std::string("step ") + k.step : "commit " + std::to_string(k.commit);
}

class CrashSafety : public AssocTest
{
protected:
    // Config holds a presenter, a bank account and the sub-account settings the export needs.
    // Every payment method gets sub-account 57200000.
    void SetUp() override
    {
        AssocTest::SetUp();
        db().exec("UPDATE Config SET AsoNIF = 'G12345678', AsoSufijo = '000', "
                  "AsoPresentador = 'Club', AsoEntidad = '2100', AsoOficina = '0123', "
                  "AsoDC = '45', AsoCuenta = '1234567890', SubctaAso = '430', "
                  "DigitosSubcta = 8");
        db().exec("UPDATE FormasPago SET Subcuenta = '57200000'");
        // Receipts by direct debit that are not collected at once: a trial undoes its marks
        // alone.
        db().exec("INSERT INTO FormasPago (IdFormaPago, Nombre, CSB19, AutoCobrar, Caja, "
                  "Subcuenta) VALUES (4, 'Recibo', 1, 0, 0, '57200000')");
        // Two members with codes 12 and 13 and bank details, each marked Exportar, paying by
        // method 4, with one due item of 10 and a payment of 10. Each trial therefore handles two
        // receipts, two payments and two members.
        for (const char *nombre : {"Ana", "Luis"}) {
            const int id = addMember(QString::fromLatin1(nombre), QStringLiteral("Ruiz"), 2,
                                     QStringLiteral("%1").arg(nombre[0] == 'A' ? 12 : 13));
            db().exec("UPDATE Asociados SET BancoEntidad = '1234', BancoOficina = '5678', "
                      "BancoDC = '06', BancoCuenta = '1234567890', Exportar = 1 "
                      "WHERE IdAsociado = ?",
                      {id});
            db().exec("UPDATE Asociados SET IdFormaPago = 4 WHERE IdAsociado = ?", {id});
            dm->CreateDueItem(id, QStringLiteral("Cuota"), 0, 0, 0, eur(10), QDate(2010, 1, 10));
            addPayment(id, eur(10), 2);
        }
        // Dates both payments inside the January range the export uses.
        db().exec("UPDATE Cobros SET Fecha = '2010-01-12'");
        dm.reset(); // reloads Config for the export's sub-accounts
        reopen();
        folder = path("salida");
        QDir().mkpath(folder);
    }
    // Opening the file is where a run cut after its commit is completed and reported. The
    // assertion fails the test if the kill left a file the program refuses.
    void reopen()
    {
        dm = std::make_unique<Tdtm>();
        ASSERT_TRUE(dm->OpenFile(path("asoc.kvr"))) << "the association file is refused";
        dm->OpenTables();
    }

    // Runs op on a data module of its own in a child process that is killed at k.
    void runKilled(const KillPoint &k, const std::function<void(Tdtm &)> &op)
    {
        const QString file = path("asoc.kvr");
        // The parent's module is closed before the fork, so the child is the only one using the
        // file and the parent later reopens it fresh.
        dm.reset();
        const pid_t pid = ::fork();
        if (pid == 0) {
            Tdtm child;
            // Exit codes tell failures apart: 3 means the child could not open the file, 4 means
            // the operation threw, and 0 means it finished. Only 0 or SIGKILL passes the assertion
            // below.
            if (!child.OpenFile(file))
                ::_exit(3);
            child.OpenTables();
            if (k.commit > 0) {
                g_commitsLeft = k.commit;
                // The hook is set on the child's own connection, so only commits of the
                // operation's work are counted.
                sqlite3_commit_hook(child.Connection().handle(), killAtCommit, nullptr);
            }
            if (k.step) {
                const std::string wanted = k.step;
                // Kills the child the moment the step with this exact name is reached.
                TPendingFiles::StepHook = [wanted](const char *s) {
                    if (wanted == s)
                        ::raise(SIGKILL);
                };
            }
            try {
                op(child);
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << describe(k) << ": status " << status;
        // Reopening in the parent is what lets the checks see what the opening did after the kill.
        reopen();
    }

    // Temporaries are dot-named, so any hidden file left in the folder counts as a leftover.
    QStringList leftovers(const QString &dir)
    {
        QStringList out;
        for (const QString &f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            if (f.startsWith(u'.'))
                out << f;
        return out;
    }
    // The table may never have been created, and then there are no records.
    int pendingRecords()
    {
        return db().tableExists(TPendingFiles::kTable)
                   ? sql("SELECT COUNT(*) FROM ArchivosPendientes").toInt()
                   : 0;
    }
    bool toldCompleted(const QString &caption)
    {
        for (const auto &m : prompts.messages)
            if (m.kind == "info" && m.caption == caption)
                return true;
        return false;
    }

    QString folder;
    bool killed = false;
};

// A zero commit with a step kills only at that step. A non-zero commit with no step kills only at
// that commit.
const KillPoint kKillPoints[] = {{1},
                                 {2},
                                 {3},
                                 {4},
                                 {5},
                                 {6},
                                 {0, "escrito"},
                                 {0, "listo"},
                                 {0, "anotado"},
                                 {0, "colocado"},
                                 {0, "terminado"}};

} // namespace

TEST_F(CrashSafety, AKilledRemittanceLeavesTheWholeFileWithItsMarksOrNeither)
{
    for (const KillPoint &k : kKillPoints) {
        SCOPED_TRACE(describe(k));
        // For example "remesa-commit-3.txt": each trial writes to a name of its own.
        const QString file = QDir(folder).filePath(QStringLiteral("remesa-%1.txt")
                                                       .arg(QString::fromStdString(describe(k)))
                                                       .replace(u' ', u'-'));
        prompts.messages.clear();
        const int markedBefore = sql("SELECT COUNT(*) FROM Vencimientos WHERE CSB19 = 1").toInt();
        // Guards the reset at the end of the previous trial: a trial must start with no receipt
        // marked.
        ASSERT_EQ(markedBefore, 0);
        runKilled(k, [&](Tdtm &child) {
            TRemittance(child).GenerateReceipts(QDate(2010, 1, 1), QDate(2010, 1, 31), file,
                                                QDate(2010, 1, 15), QDate(2010, 1, 10));
        });
        const int marked = sql("SELECT COUNT(*) FROM Vencimientos WHERE CSB19 = 1").toInt();
        if (QFile::exists(file)) {
            EXPECT_EQ(marked, 2) << "a file in place has every receipt in it marked";
            // The whole file is expected to be 8 * 164 = 1312 bytes.
            EXPECT_EQ(QFileInfo(file).size(), 8 * 164) << "the file is whole";
            // After step terminado there is nothing left for the opening to complete, so no
            // message is expected. A kill at any earlier point that still left the file in place
            // must be reported as completed.
            const bool recordsCleared = k.step && std::string(k.step) == "terminado";
            if (killed && !recordsCleared) {
                EXPECT_TRUE(toldCompleted(QStringLiteral("Generar recibos")));
            }
        } else {
            EXPECT_EQ(marked, 0) << "no file, no mark";
            // A missing file is only acceptable if the child was killed; a run that finished must
            // have left it.
            EXPECT_TRUE(killed);
        }
        EXPECT_EQ(leftovers(folder), QStringList()) << "no temporary stays behind";
        EXPECT_EQ(pendingRecords(), 0);
        expectConsistent();
        // Undo the run for the next trial.
        db().exec("UPDATE Vencimientos SET CSB19 = 0");
        QFile::remove(file);
    }
}

// The SEPA file follows the same rule, its debits recorded and its mandates collected with the
// marks: all of them with the whole file in place, or none of them and no file.
TEST_F(CrashSafety, AKilledSepaRemittanceLeavesTheWholeFileWithItsRecordsOrNeither)
{
    // A name, NIF and IBAN for the association, and an IBAN and mandate for each member, so both
    // members can be debited by SEPA.
    db().exec("UPDATE Config SET AsoNombre = 'Club', AsoNIF = 'G12345674', "
              "AsoIBAN = 'ES9121000418450200051332'");
    db().exec("UPDATE Asociados SET IBAN = 'ES2121000418410200051333', "
              "MandatoRef = 'M' || IdAsociado, MandatoFecha = '2009-10-31'");
    for (const KillPoint &k : kKillPoints) {
        SCOPED_TRACE(describe(k));
        const QString file = QDir(folder).filePath(QStringLiteral("remesa-%1.xml")
                                                       .arg(QString::fromStdString(describe(k)))
                                                       .replace(u' ', u'-'));
        prompts.messages.clear();
        runKilled(k, [&](Tdtm &child) {
            TRemittance r(child);
            r.Format = RemittanceFormat::Sepa;
            r.GenerateReceipts(QDate(2010, 1, 1), QDate(2010, 1, 31), file, QDate(2010, 1, 15),
                               QDate(2010, 1, 10));
        });
        const int marked = sql("SELECT COUNT(*) FROM Vencimientos WHERE CSB19 = 1").toInt();
        const int sent = sql("SELECT COUNT(*) FROM AdeudosSEPA").toInt();
        // A mandate counts as collected once MandatoCobrado is 1.
        const int collected =
            sql("SELECT COUNT(*) FROM Asociados WHERE MandatoCobrado = 1").toInt();
        if (QFile::exists(file)) {
            EXPECT_EQ(marked, 2) << "a file in place has every debit in it marked";
            EXPECT_EQ(sent, 2);
            EXPECT_EQ(collected, 2);
            EXPECT_EQ(sepafile::validate(file), QStringList()) << "the file is whole";
            EXPECT_EQ(sepafile::read(file).debits(), 2);
        } else {
            EXPECT_EQ(marked + sent + collected, 0) << "no file, nothing recorded";
            EXPECT_TRUE(killed);
        }
        EXPECT_EQ(leftovers(folder), QStringList()) << "no temporary stays behind";
        EXPECT_EQ(pendingRecords(), 0);
        expectConsistent();
        db().exec("UPDATE Vencimientos SET CSB19 = 0");
        db().exec("DELETE FROM AdeudosSEPA");
        // Clears every mandate column the run fills, so the next trial collects both mandates
        // again.
        db().exec("UPDATE Asociados SET MandatoCobrado = 0, MandatoUltimoCobro = NULL, "
                  "MandatoIBANCobrado = NULL, MandatoRefCobrada = NULL");
        QFile::remove(file);
    }
}

TEST_F(CrashSafety, AKilledExportLeavesBothFilesWithTheirMarksOrNeither)
{
    for (const KillPoint &k : kKillPoints) {
        SCOPED_TRACE(describe(k));
        prompts.messages.clear();
        runKilled(k, [&](Tdtm &child) {
            ExportOptions o;
            o.Folder = folder;
            o.From = QDate(2010, 1, 1);
            o.To = QDate(2010, 1, 31);
            o.Cobros = true;
            // Exports only payments for January 2010, so the two payments from SetUp and the two
            // members are what it writes.
            o.ExeVersion = QStringLiteral("1.1.2.0");
            TAccountingExport(child).Export(o);
        });
        const QString journal = QDir(folder).filePath("ASIENTOS.TXT");
        const QString accounts = QDir(folder).filePath("COMPTES.TXT");
        const int payments = sql("SELECT COUNT(*) FROM Cobros WHERE Exportado = 1").toInt();
        const int members = sql("SELECT COUNT(*) FROM Asociados WHERE Exportado = 1").toInt();
        if (QFile::exists(journal) || QFile::exists(accounts)) {
            // Both files appear together or neither does.
            EXPECT_TRUE(QFile::exists(journal) && QFile::exists(accounts)) << "both or neither";
            EXPECT_EQ(payments, 2);
            EXPECT_EQ(members, 2);
            QFile j(journal);
            ASSERT_TRUE(j.open(QIODevice::ReadOnly));
            // Five line ends: the header plus two lines for each of the two payments.
            EXPECT_EQ(j.readAll().count('\n'), 5) << "the journal is whole";
        } else {
            EXPECT_EQ(payments, 0);
            EXPECT_EQ(members, 0);
            EXPECT_TRUE(killed);
        }
        EXPECT_EQ(leftovers(folder), QStringList()) << "no temporary stays behind";
        EXPECT_EQ(pendingRecords(), 0);
        db().exec("UPDATE Cobros SET Exportado = 0");
        db().exec("UPDATE Asociados SET Exportado = 0");
        QFile::remove(journal);
        QFile::remove(accounts);
    }
}

TEST_F(CrashSafety, ARunCutAfterItsCommitIsCompletedAtTheNextOpeningAndTold)
{
    const QString file = QDir(folder).filePath("remesa.txt");
    // A kill at step anotado comes after the run's marks are stored, so the reopening must finish
    // putting the file in place and tell the user.
    runKilled({0, "anotado"}, [&](Tdtm &child) {
        TRemittance(child).GenerateReceipts(QDate(2010, 1, 1), QDate(2010, 1, 31), file,
                                            QDate(2010, 1, 15), QDate(2010, 1, 10));
    });
    ASSERT_TRUE(killed);
    EXPECT_TRUE(QFile::exists(file));
    // Group and others may not read it, and others may not write it.
    EXPECT_FALSE(QFile(file).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther))
        << "names and bank accounts are for the user alone";
    ASSERT_TRUE(toldCompleted(QStringLiteral("Generar recibos")));
    const auto &m = prompts.messages.back();
    EXPECT_TRUE(m.detail.contains(QDir::toNativeSeparators(file))) << qPrintable(m.detail);
    // The detail names the final path in native form and never a temporary's name.
    EXPECT_FALSE(m.detail.contains(".kovaria-")) << "the user never sees a temporary name";
}
