// A remittance of 20,000 debits (file, marks, history and automatic payments) against raw
// SQLCipher doing the same writes in one transaction plus writing the same bytes. Prints the
// ratio of the two.
#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "bank/Remittance.h"
#include "bench/support/BenchFiles.h"
#include "platform/data/Connection.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace
{

constexpr int kDebits = 20000;
const QDate kDay(2026, 3, 1);
QString g_base, g_dir;
double g_remSeconds = 0, g_rawSeconds = 0;
int g_remRuns = 0, g_rawRuns = 0;

void makeBase(const QString &dir)
{
    g_dir = dir;
    g_base = kv::bench::copyTemplate(dir + QStringLiteral("/base.kvr"));
    kv::data::Connection c;
    c.open(g_base);
    kv::data::Transaction tr(c);
    c.exec("UPDATE Config SET AsoNIF = 'G12345678', AsoSufijo = '000', AsoPresentador = 'Club', "
           "AsoEntidad = '2100', AsoOficina = '0123', AsoDC = '45', AsoCuenta = '1234567890'");
    kv::data::Query m(
        c, QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Codigo, IdFormaPago, Saldo, "
                          "BancoEntidad, BancoOficina, BancoDC, BancoCuenta, Direccion, CP, "
                          "Poblacion) VALUES (?, ?, ?, 2, -300000, '1234', '5678', '06', "
                          "'1234567890', 'Calle Mayor 1', '28001', 'Madrid')"));
    kv::data::Query v(c,
                      QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdCuota, IdFormaPago, "
                                     "IdVencEstado, Fecha, Descripcion, Importe, Pendiente, CSB19) "
                                     "VALUES (?, 1, 2, 1, ?, 'Cuota marzo', 300000, 300000, 0)"));
    for (int i = 1; i <= kDebits; ++i) {
        m.reset();
        m.bindAll({QStringLiteral("Nombre %1").arg(i), QStringLiteral("Apellido %1").arg(i),
                   QString::number(i)});
        m.exec();
        v.reset();
        v.bindAll({i, kDay});
        v.exec();
    }
    tr.commit();
}

QString freshCopy()
{
    return kv::bench::freshCopy(g_base);
}

void BM_Remittance(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto dm = std::make_unique<Tdtm>();
        dm->OpenFile(freshCopy());
        dm->OpenTables();
        QFile::remove(g_dir + QStringLiteral("/remesa.txt"));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        TRemittance r(*dm);
        const RemittanceResult res =
            r.GenerateReceipts(QDate(2026, 3, 1), QDate(2026, 3, 31),
                               g_dir + QStringLiteral("/remesa.txt"), kDay, kDay);
        g_remSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++g_remRuns;
        if (res.Count != kDebits)
            state.SkipWithError("not every debit was written");
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
}

void BM_RawRemittance(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        kv::data::Connection c;
        c.open(freshCopy());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        {
            QFile out(g_dir + QStringLiteral("/raw.txt"));
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            const QByteArray record(162, 'X');
            kv::data::Transaction tr(c);
            kv::data::Query sel(c,
                                QStringLiteral("SELECT V.IdVencimiento, V.IdAsociado, V.Pendiente, "
                                               "A.Nombre, A.BancoCuenta FROM Vencimientos V JOIN "
                                               "Asociados A ON A.IdAsociado = V.IdAsociado WHERE "
                                               "V.Pendiente > 0 AND V.CSB19 = 0 ORDER BY V.Fecha"));
            struct R {
                qint64 id, member, amount;
            };
            std::vector<R> rows;
            while (sel.next())
                rows.push_back({sel.toInt64(0), sel.toInt64(1), sel.toInt64(2)});
            kv::data::Query mark(
                c, QStringLiteral("UPDATE Vencimientos SET CSB19 = 1 WHERE IdVencimiento = ?"));
            kv::data::Query hist(c, QStringLiteral("INSERT INTO Historico (IdAsociado, Fecha, "
                                                   "Accion, Importe) VALUES (?, ?, ?, ?)"));
            kv::data::Query cobro(c, QStringLiteral("INSERT INTO Cobros (IdAsociado, Fecha, "
                                                    "Importe, IdFormaPago) VALUES (?, ?, ?, 2)"));
            kv::data::Query link(
                c,
                QStringLiteral(
                    "INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) VALUES (?, ?, ?)"));
            kv::data::Query paid(c, QStringLiteral("UPDATE Vencimientos SET Pendiente = 0, "
                                                   "IdVencEstado = 2 WHERE IdVencimiento = ?"));
            kv::data::Query saldo(
                c, QStringLiteral("UPDATE Asociados SET Saldo = Saldo + ? WHERE IdAsociado = ?"));
            for (const R &r : rows) {
                out.write(record + "\r\n");
                out.write(record + "\r\n");
                mark.reset();
                mark.bind(1, r.id);
                mark.exec();
                hist.reset();
                hist.bindAll({r.member, QDateTime::currentDateTime(),
                              QStringLiteral("Nuevo recibo: Cuota marzo"), r.amount});
                hist.exec();
                cobro.reset();
                cobro.bindAll({r.member, kDay, r.amount});
                cobro.exec();
                const qint64 idCobro = c.lastInsertId();
                link.reset();
                link.bindAll({idCobro, r.id, r.amount});
                link.exec();
                paid.reset();
                paid.bind(1, r.id);
                paid.exec();
                saldo.reset();
                saldo.bindAll({r.amount, r.member});
                saldo.exec();
                hist.reset();
                hist.bindAll({r.member, QDateTime::currentDateTime(),
                              QStringLiteral("Cobro: Cuota marzo"), r.amount});
                hist.exec();
            }
            out.close();
            tr.commit();
        }
        g_rawSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++g_rawRuns;
    }
}

BENCHMARK(BM_Remittance)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawRemittance)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, [&]() -> int {
        if (g_remRuns && g_rawRuns) {
            const double ratio = (g_remSeconds / g_remRuns) / (g_rawSeconds / g_rawRuns);
            std::printf("Remittance x %d: program / raw SQLCipher = %.2f (target <= 2.0)\n",
                        kDebits, ratio);
        }
        return 0;
    });
}
