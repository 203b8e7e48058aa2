// kv_killtrial: kills the due-item generation, the remittance, the accounting export, a payment
// entered on the payment screen and "Añadir todos los asociados" of a fee with SIGKILL at every
// step of their commits, at their named steps and statements and at random moments, on a scaled
// copy of the demo association, and checks after each kill what the next opening finds:
//   - the association file opens (not refused as damaged);
//   - its money is consistent, at the first opening and again after reopening it;
//   - the run happened whole or not at all (for the operations on screens, whole as their inputs
//     ask, read from the file before any run);
//   - files beside the data: either in place, whole, with every due item or payment in them
//     marked, or no file and no mark; no hidden temporary stays behind.
// Random kills are timed from the moment the operation is ready ("READY" from the child), and a
// round with no kill inside a commit fails. See README.md for the runs. Exit status 0 when every
// trial kept every rule.

#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "app/Generation.h"
#include "app/PendingFiles.h"
#include "bank/AccountingExport.h"
#include "bank/Remittance.h"
#include "platform/data/Connection.h"

#include "Comunes/MyApp.h"
#include "ScreenOps.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <set>
#include <vector>

namespace
{

// --- Killing the child at a chosen step ---------------------------------------------------------
//
// A VFS over the default one counts the writes, syncs, truncations and deletions the engine makes
// after each commit begins (the commit hook marks the start). The child dies at I/O operation
// `g_killOp` of commit `g_killCommit` (operation 0: as the commit begins).

int g_commits = 0;
int g_opsInCommit = 0;
int g_killCommit = 0;
int g_killOp = -1;
std::vector<int> g_opsPerCommit; // counted in the measuring run

sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_shim;
sqlite3_io_methods g_methods[4]; // one per iVersion of the real files

struct ShimFile {
    sqlite3_file base;
    sqlite3_file *real;
};

void ioStep()
{
    if (g_commits == 0)
        return;
    ++g_opsInCommit;
    if (!g_opsPerCommit.empty())
        g_opsPerCommit.back() = g_opsInCommit;
    if (g_commits == g_killCommit && g_opsInCommit == g_killOp)
        ::raise(SIGKILL);
}

sqlite3_file *real(sqlite3_file *f)
{
    return reinterpret_cast<ShimFile *>(f)->real;
}

int shimClose(sqlite3_file *f)
{
    return real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
}
int shimRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    return real(f)->pMethods->xRead(real(f), b, n, o);
}
int shimWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    ioStep();
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    ioStep();
    return real(f)->pMethods->xTruncate(real(f), size);
}
int shimSync(sqlite3_file *f, int flags)
{
    ioStep();
    return real(f)->pMethods->xSync(real(f), flags);
}
int shimFileSize(sqlite3_file *f, sqlite3_int64 *s)
{
    return real(f)->pMethods->xFileSize(real(f), s);
}
int shimLock(sqlite3_file *f, int l)
{
    return real(f)->pMethods->xLock(real(f), l);
}
int shimUnlock(sqlite3_file *f, int l)
{
    return real(f)->pMethods->xUnlock(real(f), l);
}
int shimCheckReserved(sqlite3_file *f, int *r)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), r);
}
int shimControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int shimSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int shimDevice(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shimShmMap(sqlite3_file *f, int pg, int sz, int ext, void volatile **pp)
{
    return real(f)->pMethods->xShmMap(real(f), pg, sz, ext, pp);
}
int shimShmLock(sqlite3_file *f, int off, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), off, n, flags);
}
void shimShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int shimShmUnmap(sqlite3_file *f, int del)
{
    return real(f)->pMethods->xShmUnmap(real(f), del);
}
int shimFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **pp)
{
    return real(f)->pMethods->xFetch(real(f), o, n, pp);
}
int shimUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p)
{
    return real(f)->pMethods->xUnfetch(real(f), o, p);
}

int shimOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *s = reinterpret_cast<ShimFile *>(f);
    s->real = reinterpret_cast<sqlite3_file *>(s + 1);
    s->real->pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, s->real, flags, outFlags);
    if (rc != SQLITE_OK || !s->real->pMethods) {
        f->pMethods = nullptr;
        return rc;
    }
    const int version = std::min(s->real->pMethods->iVersion, 3);
    sqlite3_io_methods &m = g_methods[version];
    m = sqlite3_io_methods{version,
                           shimClose,
                           shimRead,
                           shimWrite,
                           shimTruncate,
                           shimSync,
                           shimFileSize,
                           shimLock,
                           shimUnlock,
                           shimCheckReserved,
                           shimControl,
                           shimSectorSize,
                           shimDevice,
                           version >= 2 ? shimShmMap : nullptr,
                           version >= 2 ? shimShmLock : nullptr,
                           version >= 2 ? shimShmBarrier : nullptr,
                           version >= 2 ? shimShmUnmap : nullptr,
                           version >= 3 ? shimFetch : nullptr,
                           version >= 3 ? shimUnfetch : nullptr};
    f->pMethods = &m;
    return rc;
}

int shimDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    ioStep(); // deleting the journal is the commit point
    return g_real->xDelete(g_real, name, syncDir);
}

void installShim()
{
    g_real = sqlite3_vfs_find(nullptr);
    g_shim = *g_real;
    g_shim.zName = "kvkilltrial";
    g_shim.szOsFile = int(sizeof(ShimFile)) + g_real->szOsFile;
    g_shim.xOpen = shimOpen;
    g_shim.xDelete = shimDelete;
    g_shim.pAppData = nullptr;
    g_shim.pNext = nullptr;
    sqlite3_vfs_register(&g_shim, 1);
}

int onCommit(void *)
{
    ++g_commits;
    g_opsInCommit = 0;
    g_opsPerCommit.push_back(0);
    if (g_commits == g_killCommit && g_killOp == 0)
        ::raise(SIGKILL);
    return 0;
}

// --- The operations -------------------------------------------------------------------------

const QDate kToday(2026, 12, 12);
// Run on 2 January 2027, the monthly fee is charged on 1 January.
const QDate kGenerationRun(2027, 1, 2);
const QDate kGenerationDate(2027, 1, 1);
const char *const kGenerationFee = "Comunidad mensual";

enum class Op { Generation, Remittance, Export, Payment, Subscribe };
const char *opName(Op op)
{
    switch (op) {
    case Op::Generation:
        return "generation";
    case Op::Remittance:
        return "remittance";
    case Op::Export:
        return "export";
    case Op::Payment:
        return "payment";
    case Op::Subscribe:
        return "subscribe";
    }
    return "";
}
// The operations run through the program's screens; their statements can be killed one by one.
bool onScreens(Op op)
{
    return op == Op::Payment || op == Op::Subscribe;
}

// The statements run after the screen's step "abierto"; the child dies at statement
// g_killStatement of them.
bool g_countStatements = false;
int g_statements = 0;
int g_killStatement = 0;

class SilentPrompts : public IUserPrompts
{
public:
    int infos = 0;
    int errors = 0;
    void errorBox(const QString &text, const QString &detail) override
    {
        ++errors;
        if (qEnvironmentVariableIsSet("KV_KILLTRIAL_VERBOSE"))
            std::fprintf(stderr, "error: %s %s\n", qPrintable(text), qPrintable(detail));
    }
    void info(const QString &, const QString &, const QString &) override { ++infos; }
    bool confirm(const QString &, const QString &, const QString &) override { return true; }
    bool askPassword(const QString &, const QString &, QString &) override { return false; }
    // The date offered is taken ("Añadir todos los asociados").
    bool askDate(const QString &, const QString &, QDate &, const QString &) override
    {
        return true;
    }
};

// Runs op on the file; the output files go to outDir. step is called at the named steps of the
// operations on screens.
void runOperation(Op op, Tdtm &dm, const QString &outDir, const kv::killtrial::StepFn &step)
{
    switch (op) {
    case Op::Payment:
        if (!kv::killtrial::RunPaymentScreen(dm, step))
            throw std::runtime_error("the payment screen failed");
        break;
    case Op::Subscribe:
        if (!kv::killtrial::RunSubscribeScreen(dm, step))
            throw std::runtime_error("the fee screen failed");
        break;
    case Op::Generation:
        kv::GenerateFees(dm, kGenerationRun, {QString::fromLatin1(kGenerationFee)});
        break;
    case Op::Remittance:
        TRemittance(dm).GenerateReceipts(QDate(2026, 12, 1), QDate(2026, 12, 31),
                                         QDir(outDir).filePath(QStringLiteral("remesa.txt")),
                                         QDate(2026, 12, 15), kToday);
        break;
    case Op::Export: {
        ExportOptions o;
        o.Folder = outDir;
        o.From = QDate(2026, 1, 1);
        o.To = QDate(2026, 12, 31);
        o.Cobros = o.Caja = true;
        o.ExeVersion = QStringLiteral("1.1.2.0");
        TAccountingExport(dm).Export(o);
        break;
    }
    }
}

// The child: opens the file, arms the kill point, runs the operation. With "measure" it prints
// the I/O operations of each commit.
int child(Op op, const QString &file, const QString &outDir, int killCommit, int killOp,
          const QString &killStep, int killStatement, bool measure)
{
    installShim();
    Tdtm dm;
    if (!dm.OpenFile(file))
        return 3;
    dm.OpenTables();
    g_killCommit = killCommit;
    g_killOp = killOp;
    sqlite3_commit_hook(dm.Connection().handle(), onCommit, nullptr);
    const QByteArray wanted = killStep.toLatin1();
    if (!killStep.isEmpty()) {
        TPendingFiles::StepHook = [wanted](const char *s) {
            if (wanted == s)
                ::raise(SIGKILL);
        };
    }
    g_killStatement = killStatement;
    // Counts the statements; never fails one.
    dm.Connection().setFaultHook([](const QString &) {
        if (g_countStatements && ++g_statements == g_killStatement)
            ::raise(SIGKILL);
        return false;
    });
    // The driver times its random kills from this line: the screen ready for "Aceptar", or the
    // operation about to start. It also tells how many commits came before.
    const auto ready = [] {
        std::printf("READY %d\n", g_commits);
        std::fflush(stdout);
    };
    const kv::killtrial::StepFn step = [wanted, ready](const char *s) {
        if (!wanted.isEmpty() && wanted == s)
            ::raise(SIGKILL);
        if (qstrcmp(s, "abierto") == 0) {
            g_countStatements = true;
            ready();
        }
    };
    if (!onScreens(op))
        ready();
    try {
        runOperation(op, dm, outDir, step);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", opName(op), e.what());
        return 4;
    }
    // The end of the operation itself (closing the file and the program come after).
    std::printf("DONE\n");
    std::fflush(stdout);
    sqlite3_commit_hook(dm.Connection().handle(), nullptr, nullptr);
    if (measure) {
        std::printf("COMMITS");
        for (int n : g_opsPerCommit)
            std::printf(" %d", n);
        std::printf("\nSTATEMENTS %d\n", g_statements);
    }
    dm.Connection().setFaultHook(nullptr);
    dm.Close();
    return 0;
}

// --- The driver -----------------------------------------------------------------------------

struct Expected {
    int marks = 0;    // due items marked, payments exported, or due items generated
    int members = 0;  // members exported
    int entries = 0;  // journal entries
    int receipts = 0; // debits in the remittance file
};

struct Tally {
    int trials = 0, killed = 0, finished = 0;
    int killedInCommit = 0; // killed at an I/O step of a commit
    int refused = 0, filesWithoutMarks = 0, marksWithoutFiles = 0, partial = 0;
    int leftovers = 0, inconsistent = 0;
    int completedAtOpening = 0; // runs cut after their commit, completed and told at opening
    // Coverage of what runs after the operation is ready: its statements (on screens) and the
    // I/O steps of its commits, killed at least once.
    int statements = 0, ioSteps = 0;
    std::set<int> statementsKilled;
    std::set<std::pair<int, int>> ioStepsKilled;
    // A round whose kills all landed outside every commit proves nothing of the commits.
    bool ok() const
    {
        return refused + filesWithoutMarks + marksWithoutFiles + partial + leftovers +
                       inconsistent ==
                   0 &&
               killedInCommit > 0;
    }
};

struct KillPoint {
    int commit = 0;
    int op = -1;
    QString step;
    int delayMs = -1;  // random moment
    int statement = 0; // statement of "Aceptar" on a screen
    QString describe() const
    {
        if (!step.isEmpty())
            return QStringLiteral("step %1").arg(step);
        if (statement > 0)
            return QStringLiteral("statement %1").arg(statement);
        if (delayMs >= 0)
            return QStringLiteral("after %1 ms").arg(delayMs);
        return QStringLiteral("commit %1 i/o %2").arg(commit).arg(op);
    }
};

class Driver
{
public:
    Driver(QString exe, QString work, int scale, quint32 seed)
        : m_exe(std::move(exe)), m_work(std::move(work)), m_scale(scale), m_rnd(seed)
    {
    }

    bool prepare(const QString &demo)
    {
        m_base = QDir(m_work).filePath(QStringLiteral("base.kvr"));
        QFile::remove(m_base);
        if (!QFile::copy(demo, m_base)) {
            std::fprintf(stderr, "cannot copy the demo association %s\n", qPrintable(demo));
            return false;
        }
        QFile(m_base).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        Tdtm dm;
        if (!dm.OpenFile(m_base))
            return false;
        auto &c = dm.Connection();
        // Scaled: the pending due items of December and the payments of the year, copied
        // (scale - 1) times for the same members, their balances following.
        kv::data::Transaction tr(c);
        const QStringList venc = without(c.tableColumns(QStringLiteral("Vencimientos")),
                                         QStringLiteral("IdVencimiento"));
        const QStringList cobro =
            without(c.tableColumns(QStringLiteral("Cobros")), QStringLiteral("IdCobro"));
        const QVariant lastDue = c.scalar(QStringLiteral("SELECT MAX(IdVencimiento) FROM "
                                                         "Vencimientos"));
        const QVariant lastPayment = c.scalar(QStringLiteral("SELECT MAX(IdCobro) FROM Cobros"));
        for (int i = 1; i < m_scale; ++i) {
            const QVariant lastBefore = c.scalar(QStringLiteral("SELECT MAX(IdCobro) FROM Cobros"));
            c.exec(QStringLiteral("UPDATE Asociados SET Saldo = Saldo - (SELECT "
                                  "COALESCE(SUM(Importe), 0) FROM Vencimientos V WHERE "
                                  "V.IdAsociado = Asociados.IdAsociado AND V.Fecha >= "
                                  "'2026-12-01' AND V.Pendiente = V.Importe AND "
                                  "V.IdVencimiento <= ?) + (SELECT COALESCE(SUM(Importe), 0) "
                                  "FROM Cobros C WHERE C.IdAsociado = Asociados.IdAsociado AND "
                                  "C.IdCobro <= ?)"),
                   {lastDue, lastPayment});
            c.exec(QStringLiteral("INSERT INTO Vencimientos (%1) SELECT %1 FROM Vencimientos "
                                  "WHERE Fecha >= '2026-12-01' AND Pendiente = Importe AND "
                                  "IdVencimiento <= ?")
                       .arg(venc.join(u',')),
                   {lastDue});
            c.exec(QStringLiteral("INSERT INTO Cobros (%1) SELECT %1 FROM Cobros WHERE IdCobro "
                                  "<= ?")
                       .arg(cobro.join(u',')),
                   {lastPayment});
            // A copied payment in cash has its cash-book entry, as every payment in cash.
            c.exec(QStringLiteral("INSERT INTO Caja (IdCobro, Fecha, Concepto, Ingreso) "
                                  "SELECT c.IdCobro, c.Fecha, 'Cobro', c.Importe FROM Cobros c "
                                  "INNER JOIN FormasPago f ON f.IdFormaPago = c.IdFormaPago "
                                  "WHERE c.IdCobro > ? AND COALESCE(f.Caja, 0) <> 0"),
                   {lastBefore});
        }
        tr.commit();
        const kv::ConsistencyReport r = kv::CheckConsistency(c);
        if (!r.ok()) {
            std::fprintf(stderr, "the scaled file is not consistent: %s\n",
                         qPrintable(r.problems.join(u'\n')));
            return false;
        }
        // What a payment or a subscription adds is told from the rows after these.
        m_lastPayment =
            c.scalar(QStringLiteral("SELECT COALESCE(MAX(IdCobro), 0) FROM Cobros")).toLongLong();
        m_lastHistory =
            c.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM Historico")).toLongLong();
        m_lastSubscription =
            c.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM AsociadoCuota"))
                .toLongLong();
        m_pay = kv::killtrial::ChoosePayment(c);
        if (m_pay.member == 0 || m_pay.cash == 0 || m_pay.dueItems.size() != 2) {
            std::fprintf(stderr, "the scaled copy has no payment to make\n");
            return false;
        }
        m_payAmount = 0;
        for (const qint64 due : m_pay.dueItems) {
            kv::data::Query q(c,
                              QStringLiteral("SELECT Pendiente, IdVencEstado FROM Vencimientos "
                                             "WHERE IdVencimiento = ?"),
                              {due});
            q.next();
            m_payPending.push_back(q.toInt64(0));
            m_payState.push_back(int(q.toInt64(1)));
            m_payAmount += q.toInt64(0);
        }
        m_paySaldo = c.scalar(QStringLiteral("SELECT Saldo FROM Asociados WHERE IdAsociado = ?"),
                              {m_pay.member})
                         .toLongLong();
        m_fee = kv::killtrial::ChooseFee(c);
        {
            kv::data::Query q(c,
                              QStringLiteral("SELECT IdAsociado FROM Asociados a WHERE NOT EXISTS "
                                             "(SELECT 1 FROM AsociadoCuota s WHERE s.IdAsociado = "
                                             "a.IdAsociado AND s.IdCuota = ?) ORDER BY IdAsociado"),
                              {m_fee});
            while (q.next())
                m_feeMembers.push_back(q.toInt64(0));
        }
        std::printf("scaled copy: %lld due items, %lld payments, %lld members\n",
                    c.scalar(QStringLiteral("SELECT COUNT(*) FROM Vencimientos")).toLongLong(),
                    c.scalar(QStringLiteral("SELECT COUNT(*) FROM Cobros")).toLongLong(),
                    c.scalar(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toLongLong());
        dm.Close();
        return true;
    }

    Tally run(Op op, int trials)
    {
        Tally t;
        // The measuring run: its commits, its statements and how long it takes once ready.
        const QString dir = trialDir(op, 0);
        const QString out = runChild(op, dir, {}, true);
        const qint64 duration = std::max<qint64>(m_afterReadyMs, 1);
        std::vector<int> commits;
        for (const QString &n : out.section(QStringLiteral("COMMITS"), 1)
                                    .section(u'\n', 0, 0)
                                    .split(u' ', Qt::SkipEmptyParts))
            commits.push_back(n.trimmed().toInt());
        const int before =
            out.section(QStringLiteral("READY "), 1).section(u'\n', 0, 0).trimmed().toInt();
        const int statements =
            out.section(QStringLiteral("STATEMENTS"), 1).section(u'\n', 0, 0).trimmed().toInt();
        const Expected expected = measure(op, dir);
        std::printf("%s: a whole run takes %lld ms from ready to done, in %zu commits (%d before), "
                    "%d statements\n",
                    opName(op), duration, commits.size(), before, statements);
        if (onScreens(op)) {
            // The run without a kill must be the whole operation its inputs ask for.
            Found f;
            {
                Tdtm dm;
                if (dm.OpenFile(QDir(dir).filePath(QStringLiteral("asoc.kvr"))))
                    judgeScreen(op, dm.Connection(), f);
                dm.Close();
            }
            if (!f.whole) {
                std::fprintf(stderr, "%s: the run without a kill is not what its inputs ask: %s\n",
                             opName(op), qPrintable(f.detail));
                t.inconsistent = 1;
                return t;
            }
        } else if (expected.marks == 0) {
            std::fprintf(stderr, "%s: the whole run did nothing\n", opName(op));
            t.inconsistent = 1;
            return t;
        }

        // Kill points: the named steps of putting files in place (on screens: the screen open,
        // then every statement run from there), and the I/O steps of every commit made once the
        // operation is ready.
        std::vector<KillPoint> fixed;
        if (op == Op::Remittance || op == Op::Export)
            for (const char *s : {"escrito", "listo", "anotado", "colocado", "terminado"})
                fixed.push_back({0, -1, QString::fromLatin1(s), -1, 0});
        if (onScreens(op)) {
            fixed.push_back({0, -1, QStringLiteral("abierto"), -1, 0});
            for (int i = 1; i <= statements; ++i)
                fixed.push_back({0, -1, {}, -1, i});
        }
        std::vector<KillPoint> commitSteps;
        for (int c = before; c < int(commits.size()); ++c)
            for (int i = 0; i <= commits[std::size_t(c)]; ++i)
                commitSteps.push_back({c + 1, i, {}, -1, 0});
        t.statements = statements;
        t.ioSteps = int(commitSteps.size());
        std::vector<KillPoint> points;
        // n points out of all, evenly, each from the middle of its share.
        auto spread = [&points](const std::vector<KillPoint> &all, int n) {
            for (int i = 0; i < n; ++i)
                points.push_back(all[std::size_t((2 * i + 1) * int(all.size()) / (2 * n))]);
        };
        const int everything = int(fixed.size() + commitSteps.size());
        if (trials > everything) {
            // The sweep: every step, statement and I/O step, then random moments.
            points = fixed;
            points.insert(points.end(), commitSteps.begin(), commitSteps.end());
        } else {
            // A share of each, at least one kill inside a commit.
            const int wantFixed = std::max(1, (trials * 2) / 3);
            const int commitTaken = std::min<int>(
                int(commitSteps.size()),
                std::max(1, onScreens(op) ? wantFixed / 2 : wantFixed - wantFixed / 4));
            const int stepsTaken = std::min<int>(int(fixed.size()), wantFixed - commitTaken);
            spread(fixed, stepsTaken);
            spread(commitSteps, commitTaken);
        }
        while (int(points.size()) < trials)
            points.push_back({0, -1, {}, int(m_rnd.bounded(int(duration * 11 / 10) + 1)), 0});
        const int total = int(points.size());

        for (int i = 0; i < total; ++i)
            trial(op, i + 1, points[std::size_t(i)], expected, t);
        return t;
    }

private:
    static QStringList without(QStringList cols, const QString &name)
    {
        cols.removeAll(name);
        return cols;
    }
    QString trialDir(Op op, int n)
    {
        const QString dir = QDir(m_work).filePath(
            QStringLiteral("%1-%2").arg(QString::fromLatin1(opName(op))).arg(n));
        QDir(dir).removeRecursively();
        QDir().mkpath(QDir(dir).filePath(QStringLiteral("salida")));
        QFile::copy(m_base, QDir(dir).filePath(QStringLiteral("asoc.kvr")));
        QFile(QDir(dir).filePath(QStringLiteral("asoc.kvr")))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return dir;
    }

    // Runs the child for op in dir; returns its standard output. k.delayMs >= 0 kills it then.
    QString runChild(Op op, const QString &dir, const KillPoint &k, bool measureRun,
                     bool *killedOut = nullptr)
    {
        QStringList args = {QStringLiteral("--child"), QString::fromLatin1(opName(op)),
                            QDir(dir).filePath(QStringLiteral("asoc.kvr")),
                            QDir(dir).filePath(QStringLiteral("salida"))};
        if (measureRun)
            args << QStringLiteral("--measure");
        if (k.commit > 0)
            args << QStringLiteral("--kill-commit") << QString::number(k.commit)
                 << QStringLiteral("--kill-op") << QString::number(k.op);
        if (!k.step.isEmpty())
            args << QStringLiteral("--kill-step") << k.step;
        if (k.statement > 0)
            args << QStringLiteral("--kill-statement") << QString::number(k.statement);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(m_exe, args);
        p.waitForStarted();
        // The child says "READY" when its screen is ready for "Aceptar" (or its operation is
        // about to start): random moments are counted from there.
        QByteArray out;
        QElapsedTimer sinceReady;
        while (!out.contains("READY ") && p.state() != QProcess::NotRunning)
            if (p.waitForReadyRead(50))
                out += p.readAllStandardOutput();
        const bool ready = out.contains("READY ");
        if (ready)
            sinceReady.start();
        if (k.delayMs >= 0 && ready) {
            if (!p.waitForFinished(k.delayMs))
                ::kill(pid_t(p.processId()), SIGKILL);
        }
        if (measureRun && ready) {
            // How long the operation itself takes from "READY" to "DONE".
            while (!out.contains("DONE") && p.state() != QProcess::NotRunning)
                if (p.waitForReadyRead(5))
                    out += p.readAllStandardOutput();
            m_afterReadyMs = sinceReady.elapsed();
        }
        p.waitForFinished(600000);
        out += p.readAllStandardOutput();
        if (killedOut)
            *killedOut = p.exitStatus() == QProcess::CrashExit;
        else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            std::fprintf(stderr, "%s: the measuring run failed (%d)\n", opName(op), p.exitCode());
        return QString::fromLocal8Bit(out);
    }

    // What the file and the folder in dir hold after a run.
    struct Found {
        bool opened = false;
        bool consistent = true;
        bool consistentReopened = true;
        int marks = 0, members = 0;
        bool file = false, secondFile = false, fileWhole = false;
        int leftovers = 0, pending = 0;
        int told = 0;
        // Operations on screens, told from their inputs: all of it, none of it, and what
        // differs from the whole run when it is neither.
        bool whole = false, none = false;
        QString detail;
    };

    // The payment or the subscription as the file has it, against what its inputs ask for: each
    // thing it writes is read back and compared with the whole run and with no run at all.
    void judgeScreen(Op op, kv::data::Connection &c, Found &f)
    {
        struct Item {
            QString name, found, whole, none;
        };
        std::vector<Item> items;
        auto text = [&c](const QString &sql, const QVariantList &args) {
            QStringList rows;
            kv::data::Query q(c, sql, args);
            while (q.next()) {
                QStringList cols;
                for (int i = 0; i < q.columnCount(); ++i)
                    cols << q.value(i).toString();
                rows << cols.join(u',');
            }
            return rows.join(u';');
        };
        const auto n = [](qint64 v) { return QString::number(v); };
        if (op == Op::Payment) {
            const QString cash = n(m_pay.cash), member = n(m_pay.member), amount = n(m_payAmount);
            items.push_back({QStringLiteral("payment"),
                             text(QStringLiteral("SELECT IdAsociado, Importe, IdFormaPago FROM "
                                                 "Cobros WHERE IdCobro > ? ORDER BY IdCobro"),
                                  {m_lastPayment}),
                             member + u',' + amount + u',' + cash, QString()});
            items.push_back(
                {QStringLiteral("links"),
                 text(QStringLiteral("SELECT IdVencimiento, Importe FROM CobroVencs WHERE IdCobro "
                                     "> ? ORDER BY IdCobroVenc"),
                      {m_lastPayment}),
                 n(m_pay.dueItems[0]) + u',' + n(m_payPending[0]) + u';' + n(m_pay.dueItems[1]) +
                     u',' + n(m_payPending[1]),
                 QString()});
            for (std::size_t i = 0; i < m_pay.dueItems.size(); ++i)
                items.push_back({QStringLiteral("due item %1").arg(m_pay.dueItems[i]),
                                 text(QStringLiteral("SELECT Pendiente, IdVencEstado FROM "
                                                     "Vencimientos WHERE IdVencimiento = ?"),
                                      {m_pay.dueItems[i]}),
                                 QStringLiteral("0,2"),
                                 n(m_payPending[i]) + u',' + n(m_payState[i])});
            items.push_back({QStringLiteral("balance"),
                             text(QStringLiteral("SELECT Saldo FROM Asociados WHERE IdAsociado = ?"),
                                  {m_pay.member}),
                             n(m_paySaldo + m_payAmount), n(m_paySaldo)});
            items.push_back({QStringLiteral("cash book"),
                             text(QStringLiteral("SELECT Ingreso FROM Caja WHERE IdCobro > ?"),
                                  {m_lastPayment}),
                             amount, QString()});
            items.push_back({QStringLiteral("history"),
                             text(QStringLiteral("SELECT IdAsociado, Importe FROM Historico WHERE "
                                                 "rowid > ? AND Accion LIKE 'Nuevo cobro del%'"),
                                  {m_lastHistory}),
                             member + u',' + amount, QString()});
        } else {
            QStringList members;
            for (const qint64 m : m_feeMembers)
                members << n(m) + u',' + n(m_fee);
            items.push_back({QStringLiteral("subscriptions"),
                             text(QStringLiteral("SELECT IdAsociado, IdCuota FROM AsociadoCuota "
                                                 "WHERE rowid > ? ORDER BY IdAsociado"),
                                  {m_lastSubscription}),
                             members.join(u';'), QString()});
            // One start date for all of them.
            items.push_back(
                {QStringLiteral("start dates"),
                 text(QStringLiteral("SELECT MIN(COUNT(DISTINCT Inicio), 1) FROM AsociadoCuota "
                                     "WHERE rowid > ?"),
                      {m_lastSubscription}),
                 m_feeMembers.empty() ? QStringLiteral("0") : QStringLiteral("1"),
                 QStringLiteral("0")});
        }
        f.whole = f.none = true;
        QStringList differs;
        for (const Item &i : items) {
            f.whole = f.whole && i.found == i.whole;
            f.none = f.none && i.found == i.none;
            if (i.found != i.whole)
                differs << QStringLiteral("%1 %2 (whole: %3)")
                               .arg(i.name, i.found.left(60), i.whole.left(60));
        }
        f.detail = differs.join(QStringLiteral(", "));
        f.marks = f.whole ? 1 : 0;
    }

    Found inspect(Op op, const QString &dir, const Expected &expected)
    {
        Found f;
        SilentPrompts prompts;
        IUserPrompts *previous = AppObject->SetPrompts(&prompts);
        {
            Tdtm dm;
            f.opened = dm.OpenFile(QDir(dir).filePath(QStringLiteral("asoc.kvr")));
            if (f.opened) {
                auto &c = dm.Connection();
                f.consistent = kv::CheckConsistency(c).ok();
                if (onScreens(op)) {
                    judgeScreen(op, c, f);
                } else if (op == Op::Generation) {
                    f.marks = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Vencimientos WHERE "
                                                      "substr(Fecha, 1, 10) = ?"),
                                       {kGenerationDate})
                                  .toInt();
                } else if (op == Op::Remittance) {
                    f.marks = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Vencimientos WHERE "
                                                      "CSB19 = 1 AND Fecha >= '2026-12-01'"))
                                  .toInt();
                    const QFileInfo file(QDir(dir).filePath(QStringLiteral("salida/remesa.txt")));
                    f.file = file.exists();
                    f.fileWhole = f.file && file.size() == (2 * expected.receipts + 4) * 164;
                } else {
                    f.marks =
                        c.scalar(QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE Exportado = 1"))
                            .toInt();
                    f.members = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Asociados WHERE "
                                                        "Exportado = 1"))
                                    .toInt();
                    QFile journal(QDir(dir).filePath(QStringLiteral("salida/ASIENTOS.TXT")));
                    f.file = journal.exists();
                    f.secondFile =
                        QFile::exists(QDir(dir).filePath(QStringLiteral("salida/COMPTES.TXT")));
                    if (f.file && journal.open(QIODevice::ReadOnly))
                        f.fileWhole = journal.readAll().count('\n') == 1 + 2 * expected.entries;
                }
                if (c.tableExists(QLatin1String(TPendingFiles::kTable)))
                    f.pending =
                        c.scalar(QStringLiteral("SELECT COUNT(*) FROM ArchivosPendientes")).toInt();
            }
            dm.Close();
        }
        if (f.opened) {
            // Opened again, as the program opens it the next time.
            Tdtm dm;
            f.consistentReopened = dm.OpenFile(QDir(dir).filePath(QStringLiteral("asoc.kvr"))) &&
                                   kv::CheckConsistency(dm.Connection()).ok();
            dm.Close();
        }
        AppObject->SetPrompts(previous);
        f.told = prompts.infos;
        for (const QString &n : QDir(QDir(dir).filePath(QStringLiteral("salida")))
                                    .entryList(QDir::Files | QDir::Hidden))
            if (n.startsWith(u'.'))
                ++f.leftovers;
        return f;
    }

    Expected measure(Op op, const QString &dir)
    {
        Expected e;
        Expected none;
        const Found f = inspect(op, dir, none);
        e.marks = f.marks;
        e.members = f.members;
        if (op == Op::Remittance) {
            const qint64 size =
                QFileInfo(QDir(dir).filePath(QStringLiteral("salida/remesa.txt"))).size();
            e.receipts = int((size / 164 - 4) / 2);
        }
        if (op == Op::Export) {
            QFile journal(QDir(dir).filePath(QStringLiteral("salida/ASIENTOS.TXT")));
            if (journal.open(QIODevice::ReadOnly))
                e.entries = int((journal.readAll().count('\n') - 1) / 2);
        }
        return e;
    }

    void trial(Op op, int n, const KillPoint &k, const Expected &expected, Tally &t)
    {
        const QString dir = trialDir(op, n);
        bool killed = false;
        runChild(op, dir, k, false, &killed);
        ++t.trials;
        killed ? ++t.killed : ++t.finished;
        if (killed && k.statement > 0)
            t.statementsKilled.insert(k.statement);
        if (killed && k.commit > 0) {
            ++t.killedInCommit;
            t.ioStepsKilled.insert({k.commit, k.op});
        }
        const Found f = inspect(op, dir, expected);
        QStringList wrong;
        if (!f.opened) {
            ++t.refused;
            wrong << QStringLiteral("file refused");
        } else {
            if (!f.consistent || !f.consistentReopened) {
                ++t.inconsistent;
                wrong << (f.consistent ? QStringLiteral("money not consistent after reopening")
                                       : QStringLiteral("money not consistent"));
            }
            const bool whole = f.marks == expected.marks && f.members == expected.members;
            const bool none = f.marks == 0 && f.members == 0;
            if (onScreens(op)) {
                if (!f.whole && !f.none) {
                    ++t.partial;
                    wrong << QStringLiteral("neither whole nor absent: %1").arg(f.detail);
                }
            } else if (op == Op::Generation) {
                if (!whole && !none) {
                    ++t.partial;
                    wrong << QStringLiteral("%1 of %2 rows").arg(f.marks).arg(expected.marks);
                }
            } else {
                const bool anyFile = f.file || f.secondFile;
                const bool allFiles =
                    f.file && (op == Op::Remittance || f.secondFile == (expected.members > 0));
                if (anyFile && (!allFiles || !f.fileWhole || !whole)) {
                    ++t.filesWithoutMarks;
                    wrong << QStringLiteral("files without their marks (%1 of %2 marked)")
                                 .arg(f.marks)
                                 .arg(expected.marks);
                } else if (!anyFile && !none) {
                    ++t.marksWithoutFiles;
                    wrong << QStringLiteral("marks without their files (%1 marked)").arg(f.marks);
                } else if (!whole && !none) {
                    ++t.partial;
                    wrong << QStringLiteral("%1 of %2 marked").arg(f.marks).arg(expected.marks);
                }
                if (anyFile && f.told > 0)
                    ++t.completedAtOpening;
            }
            if (f.leftovers > 0) {
                ++t.leftovers;
                wrong << QStringLiteral("%1 temporary files left").arg(f.leftovers);
            }
            if (f.pending > 0) {
                ++t.leftovers;
                wrong << QStringLiteral("%1 pending records left").arg(f.pending);
            }
        }
        if (!wrong.isEmpty() || qEnvironmentVariableIsSet("KV_KILLTRIAL_VERBOSE"))
            std::printf("  %s trial %d (%s, %s): %s\n", opName(op), n, qPrintable(k.describe()),
                        killed ? "killed" : "finished",
                        wrong.isEmpty()
                            ? (!onScreens(op) ? "ok" : f.whole ? "ok, whole" : "ok, none of it")
                            : qPrintable(wrong.join(QStringLiteral("; "))));
        if (wrong.isEmpty() && !qEnvironmentVariableIsSet("KV_KILLTRIAL_KEEP"))
            QDir(dir).removeRecursively();
    }

    QString m_exe, m_work, m_base;
    qint64 m_lastPayment = 0, m_lastHistory = 0, m_lastSubscription = 0;
    // What the operations on screens are given, read from the scaled copy before any run: the
    // whole payment and the whole subscription are told from these, never from a run.
    kv::killtrial::PaymentInputs m_pay;
    std::vector<qint64> m_payPending; // each linked due item's pending amount (raw), its state
    std::vector<int> m_payState;
    qint64 m_payAmount = 0, m_paySaldo = 0;
    int m_fee = 0;
    std::vector<qint64> m_feeMembers; // members not subscribed to the fee, by key
    qint64 m_afterReadyMs = 0;        // how long the measured operation took from its "READY"
    int m_commitsBeforeReady = 0;
    int m_scale;
    QRandomGenerator m_rnd;
};

std::optional<Op> parseOp(const QString &s)
{
    if (s == QLatin1String("generation"))
        return Op::Generation;
    if (s == QLatin1String("remittance"))
        return Op::Remittance;
    if (s == QLatin1String("export"))
        return Op::Export;
    if (s == QLatin1String("payment"))
        return Op::Payment;
    if (s == QLatin1String("subscribe"))
        return Op::Subscribe;
    return std::nullopt;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: kv_killtrial [--trials N] [--scale K] [--seed S] [--work DIR]\n"
                 "                    [--demo FILE]\n"
                 "                    [--ops generation,remittance,export,payment,subscribe]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppObject = new TMyApp;
    SilentPrompts prompts;
    AppObject->SetPrompts(&prompts);
    const QStringList args = app.arguments();

    auto option = [&](const QString &name, const QString &fallback) {
        const int i = int(args.indexOf(name));
        return i > 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };

    if (args.contains(QStringLiteral("--child"))) {
        const int i = int(args.indexOf(QStringLiteral("--child")));
        if (i + 3 >= args.size())
            return usage();
        const std::optional<Op> op = parseOp(args[i + 1]);
        if (!op)
            return usage();
        return child(*op, args[i + 2], args[i + 3],
                     option(QStringLiteral("--kill-commit"), QStringLiteral("0")).toInt(),
                     option(QStringLiteral("--kill-op"), QStringLiteral("-1")).toInt(),
                     option(QStringLiteral("--kill-step"), QString()),
                     option(QStringLiteral("--kill-statement"), QStringLiteral("0")).toInt(),
                     args.contains(QStringLiteral("--measure")));
    }

    const int trials = option(QStringLiteral("--trials"), QStringLiteral("60")).toInt();
    const int scale = option(QStringLiteral("--scale"), QStringLiteral("4")).toInt();
    const quint32 seed = option(QStringLiteral("--seed"), QStringLiteral("20261212")).toUInt();
    const QString demo =
        option(QStringLiteral("--demo"),
               QDir(QCoreApplication::applicationDirPath())
                   .filePath(QStringLiteral("../../app/Comunidad Las Palmeras.kvr")));
    QTemporaryDir own;
    const QString work = option(QStringLiteral("--work"), own.path());
    QDir().mkpath(work);
    if (trials < 1 || scale < 1)
        return usage();
    std::vector<Op> ops;
    for (const QString &s : option(QStringLiteral("--ops"),
                                   QStringLiteral("generation,remittance,export,payment,subscribe"))
                                .split(u',', Qt::SkipEmptyParts)) {
        const std::optional<Op> op = parseOp(s.trimmed());
        if (!op)
            return usage();
        ops.push_back(*op);
    }

    Driver driver(QCoreApplication::applicationFilePath(), work, scale, seed);
    if (!driver.prepare(demo))
        return 1;
    bool ok = true;
    std::printf("%-11s %6s %6s %9s %8s %7s %13s %13s %7s %9s %12s %9s\n", "operation", "trials",
                "killed", "in-commit", "finished", "refused", "files/nomarks", "marks/nofiles",
                "partial", "leftovers", "inconsistent", "completed");
    std::vector<std::pair<Op, Tally>> results;
    for (Op op : ops)
        results.emplace_back(op, driver.run(op, trials));
    for (const auto &[op, t] : results) {
        std::printf("%-11s %6d %6d %9d %8d %7d %13d %13d %7d %9d %12d %9d\n", opName(op),
                    t.trials, t.killed, t.killedInCommit, t.finished, t.refused,
                    t.filesWithoutMarks, t.marksWithoutFiles, t.partial, t.leftovers,
                    t.inconsistent, t.completedAtOpening);
        ok = ok && t.ok();
    }
    std::printf("\ncoverage once ready (killed at least once / all):\n");
    for (const auto &[op, t] : results) {
        std::printf("%-11s statements %d/%d, I/O steps of its commits %d/%d%s\n", opName(op),
                    int(t.statementsKilled.size()), t.statements, int(t.ioStepsKilled.size()),
                    t.ioSteps, t.killedInCommit == 0 ? "  (FAILED: no kill inside a commit)" : "");
    }
    AppObject->SetPrompts(nullptr);
    return ok ? 0 : 1;
}
