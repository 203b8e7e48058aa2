// A due item for each of 20,000 members inside one outer transaction: the data module's
// CreateDueItem (tables open, as in the program) against raw SQLCipher doing the same inserts
// and updates in one transaction. Prints the ratio of the two.
#include "Comunes/MyApp.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "platform/data/Connection.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

namespace
{

constexpr int kMembers = 20000;
const QDate kDay(2026, 3, 1);
QString g_base; // a file with the members, copied afresh for each run
// Best processor time of each side: the least disturbed by whatever else the machine does.
double g_dtmBest = 0, g_rawBest = 0;

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void keepBest(double &best, double t0)
{
    const double s = cpuNow() - t0;
    if (best == 0 || s < best)
        best = s;
}

void makeBase(const QString &dir)
{
    g_base = dir + QStringLiteral("/base.kvr");
    QFile::copy(QStringLiteral(KV_TEMPLATE_FILE), g_base);
    QFile(g_base).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    kv::data::Query q(c, QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Codigo, "
                                        "IdFormaPago) VALUES (?, ?, ?, 1)"));
    for (int i = 1; i <= kMembers; ++i) {
        q.reset();
        q.bindAll({QStringLiteral("Nombre %1").arg(i), QStringLiteral("Apellido %1").arg(i),
                   QString::number(i)});
        q.exec();
    }
    tr.commit();
}

QString freshCopy()
{
    const QString f = g_base + QStringLiteral(".run");
    QFile::remove(f);
    QFile::copy(g_base, f);
    return f;
}

void BM_DtmCreateDueItem(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCopy();
        auto dm = std::make_unique<Tdtm>();
        dm->OpenFile(file);
        dm->OpenTables();
        state.ResumeTiming();
        const double t0 = cpuNow();
        {
            kv::data::Transaction tr(dm->Connection());
            for (int id = 1; id <= kMembers; ++id)
                if (dm->CreateDueItem(id, QStringLiteral("Cuota marzo"), 0, 0, 1,
                                      kv::Money::fromUnits(30), kDay) == 0)
                    state.SkipWithError("CreateDueItem failed");
            tr.commit();
        }
        keepBest(g_dtmBest, t0);
        state.PauseTiming();
        if (!kv::CheckConsistency(dm->Connection()).ok())
            state.SkipWithError("inconsistent file");
        dm.reset();
        state.ResumeTiming();
    }
}

void BM_RawCreateDueItem(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCopy();
        kv::data::Connection c;
        c.open(file);
        state.ResumeTiming();
        const double t0 = cpuNow();
        {
            kv::data::Transaction tr(c);
            kv::data::Query member(c, QStringLiteral("SELECT IdFormaPago, Saldo FROM Asociados "
                                                     "WHERE IdAsociado = ?"));
            kv::data::Query venc(
                c, QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdCuota, "
                                  "IdFormaPago, IdVencEstado, Fecha, Descripcion, Importe, "
                                  "Pendiente) VALUES (?, 1, ?, 1, ?, ?, ?, ?)"));
            kv::data::Query saldo(c, QStringLiteral("UPDATE Asociados SET Saldo = Saldo - ? "
                                                    "WHERE IdAsociado = ?"));
            kv::data::Query hist(c, QStringLiteral("INSERT INTO Historico (IdAsociado, Fecha, "
                                                   "Accion, Importe) VALUES (?, ?, ?, ?)"));
            const QVariant amount = QVariant::fromValue(kv::Money::fromUnits(30));
            const QString now = kv::data::dateTimeToSql(QDateTime::currentDateTime());
            for (int id = 1; id <= kMembers; ++id) {
                member.reset();
                member.bind(1, id);
                member.next();
                const qint64 fp = member.toInt64(0);
                venc.reset();
                venc.bindAll({id, fp, kDay, QStringLiteral("Cuota marzo"), amount, amount});
                venc.exec();
                saldo.reset();
                saldo.bindAll({amount, id});
                saldo.exec();
                hist.reset();
                hist.bindAll({id, now,
                              QStringLiteral("Nuevo vcto: Cuota marzo (30,00 € pendiente)"),
                              amount});
                hist.exec();
            }
            member.reset();
            tr.commit();
        }
        keepBest(g_rawBest, t0);
    }
}

BENCHMARK(BM_DtmCreateDueItem)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_RawCreateDueItem)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppObject = new TMyApp;
    QTemporaryDir dir;
    makeBase(dir.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_dtmBest > 0 && g_rawBest > 0)
        std::printf(
            "CreateDueItem x %d, best processor time: data module %.0f ms, raw SQLCipher %.0f ms, "
            "ratio %.2f (target <= 2.0)\n",
            kMembers, g_dtmBest * 1000, g_rawBest * 1000, g_dtmBest / g_rawBest);
    return 0;
}
