// A remittance of 20,000 debits (file, marks, history, automatic payments) made by the program
// against the engine's limit: the same selection read once, the same bytes written by a lean
// record formatter, and set-based SQL writing exactly the rows the program writes in one
// transaction (one history line per debit, the payments, their links, the marks and the due
// items paid in one update, the balances). Rounds alternate which of the two goes first; the
// ratios printed are medians of the rounds' ratios, wall and processor.
#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "bank/Remittance.h"
#include "bench/support/BenchFiles.h"
#include "platform/data/Connection.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace
{

using kv::bench::Comparison;
using kv::bench::Timing;

constexpr int kDebits = 20000;
constexpr int kRounds = 7;
const QDate kDay(2026, 3, 1);
QString g_base, g_dir;
Comparison g_compared;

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
        m.bindValues(QStringLiteral("Nombre %1").arg(i), QStringLiteral("Apellido %1").arg(i),
                     QString::number(i));
        m.exec();
        v.reset();
        v.bindValues(i, kDay);
        v.exec();
    }
    tr.commit();
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fingerprint of the rows a remittance writes; the history's time of day is left out.
QByteArray fingerprint(kv::data::Connection &c)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    const char *const queries[] = {
        "SELECT * FROM Vencimientos ORDER BY IdVencimiento",
        "SELECT IdAsociado, Saldo FROM Asociados ORDER BY IdAsociado",
        "SELECT IdHistorico, IdAsociado, Accion, Importe FROM Historico ORDER BY IdHistorico",
        "SELECT * FROM Cobros ORDER BY IdCobro",
        "SELECT * FROM CobroVencs ORDER BY IdCobroVenc",
        "SELECT * FROM Caja ORDER BY IdCaja"};
    for (const char *sql : queries) {
        kv::data::Query q(c, QString::fromUtf8(sql));
        while (q.next())
            for (int i = 0; i < q.columnCount(); ++i)
                h.addData(q.value(i).toString().toUtf8() + '|');
    }
    return h.result();
}

Timing runProgram(QByteArray *print, QByteArray *bytes)
{
    auto dm = std::make_unique<Tdtm>();
    dm->OpenFile(kv::bench::freshCopy(g_base));
    dm->OpenTables();
    const QString file = g_dir + QStringLiteral("/remesa.txt");
    QFile::remove(file);
    RemittanceResult res;
    const Timing t = kv::bench::timed([&] {
        TRemittance r(*dm);
        res = r.GenerateReceipts(QDate(2026, 3, 1), QDate(2026, 3, 31), file, kDay, kDay);
    });
    if (res.Count != kDebits)
        std::fprintf(stderr, "the remittance wrote %d of %d debits\n", res.Count, kDebits);
    if (print)
        *print = fingerprint(dm->Connection());
    if (bytes)
        *bytes = readAll(file);
    return t;
}

// A field of the record: upper-case ASCII text, cut or padded to its width.
void field(char *&out, const QByteArray &text, int width, bool right, char fill)
{
    const int n = int(std::min<qsizetype>(text.size(), width));
    std::memset(out, fill, std::size_t(width));
    char *at = out + (right ? width - n : 0);
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        at[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    out += width;
}
void text(char *&out, const char *s)
{
    const std::size_t n = std::strlen(s);
    std::memcpy(out, s, n);
    out += n;
}
void blanks(char *&out, int n)
{
    std::memset(out, ' ', std::size_t(n));
    out += n;
}

Timing runLimit(QByteArray *print, QByteArray *bytes)
{
    kv::data::Connection c;
    c.open(kv::bench::freshCopy(g_base));
    const QString file = g_dir + QStringLiteral("/limite.txt");
    const Timing t = kv::bench::timed([&] {
        kv::data::Transaction tr(c);
        const char *const selection =
            "FROM Vencimientos V INNER JOIN Asociados A ON A.IdAsociado = V.IdAsociado "
            "INNER JOIN FormasPago FP ON FP.IdFormaPago = V.IdFormaPago "
            "WHERE V.Pendiente > 0 AND COALESCE(V.CSB19, 0) = 0 AND COALESCE(FP.CSB19, 0) <> 0 "
            "AND substr(V.Fecha, 1, 10) BETWEEN '2026-03-01' AND '2026-03-31' ";
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QByteArray today = kDay.toString(QStringLiteral("ddMMyy")).toLatin1();
        char rec[164];
        char *p = rec;
        const auto end = [&] {
            text(p, "\r\n");
            out.write(rec, 164);
            p = rec;
        };
        text(p, "5180G12345678000");
        text(p, today.constData());
        blanks(p, 6);
        field(p, "Club", 40, false, ' ');
        blanks(p, 20);
        text(p, "21000123");
        blanks(p, 66);
        end();
        text(p, "5380G12345678000");
        text(p, today.constData());
        text(p, today.constData());
        field(p, "Club", 40, false, ' ');
        text(p, "21000123451234567890");
        blanks(p, 8);
        text(p, "01");
        blanks(p, 64);
        end();
        qint64 total = 0;
        int debits = 0;
        {
            kv::data::Query q(c, QStringLiteral("SELECT V.IdVencimiento, V.Descripcion, "
                                                "V.Pendiente, A.Nombre, A.Apellidos, "
                                                "A.Direccion, A.CP, A.Poblacion, A.BancoEntidad, "
                                                "A.BancoOficina, A.BancoDC, A.BancoCuenta ") +
                                     QLatin1String(selection) +
                                     QStringLiteral("ORDER BY V.Fecha, V.IdVencimiento"));
            while (q.next()) {
                const QByteArray holder = q.toText(3).toLatin1() + ' ' + q.toText(4).toLatin1();
                const qint64 cents = q.toInt64(2) / 100;
                total += cents;
                ++debits;
                text(p, "5680G12345678000000000000000");
                field(p, holder, 40, false, ' ');
                field(p, q.toText(8).toLatin1(), 4, true, '0');
                field(p, q.toText(9).toLatin1(), 4, true, '0');
                field(p, q.toText(10).toLatin1(), 2, true, '0');
                field(p, q.toText(11).toLatin1(), 10, true, '0');
                field(p, QByteArray::number(cents), 10, true, '0');
                field(p, QByteArray::number(q.toInt64(0)), 6, false, ' ');
                blanks(p, 10);
                field(p, q.toText(1).toLatin1(), 40, false, ' ');
                blanks(p, 8);
                end();
                text(p, "5686G12345678000000000000000");
                field(p, holder, 40, false, ' ');
                field(p, q.toText(5).toLatin1(), 40, false, ' ');
                field(p, q.toText(7).toLatin1(), 35, false, ' ');
                field(p, q.toText(6).toLatin1(), 5, false, ' ');
                blanks(p, 14);
                end();
            }
        }
        text(p, "5880G12345678000");
        blanks(p, 72);
        field(p, QByteArray::number(total), 10, true, '0');
        blanks(p, 6);
        field(p, QByteArray::number(debits), 10, true, '0');
        field(p, QByteArray::number(2 * debits + 2), 10, true, '0');
        blanks(p, 38);
        end();
        text(p, "5980G12345678000");
        blanks(p, 52);
        text(p, "0001");
        blanks(p, 16);
        field(p, QByteArray::number(total), 10, true, '0');
        blanks(p, 6);
        field(p, QByteArray::number(debits), 10, true, '0');
        field(p, QByteArray::number(2 * debits + 4), 10, true, '0');
        blanks(p, 38);
        end();
        out.close();

        const QString now = kv::data::dateTimeToSql(QDateTime::currentDateTime());
        kv::data::Query hist(c, QStringLiteral("INSERT INTO Historico (IdAsociado, Fecha, Accion, "
                                               "Importe) SELECT V.IdAsociado, ?, substr('Nuevo "
                                               "recibo: ' || V.Descripcion, 1, 50), V.Pendiente ") +
                                    QLatin1String(selection) +
                                    QStringLiteral("ORDER BY V.Fecha, V.IdVencimiento"));
        hist.bind(1, now);
        hist.exec();
        const qint64 lastCobro =
            c.scalar(QStringLiteral("SELECT COALESCE(MAX(IdCobro), 0) FROM Cobros")).toLongLong();
        kv::data::Query cobros(c, QStringLiteral("INSERT INTO Cobros (IdAsociado, Fecha, Importe, "
                                                 "IdFormaPago) SELECT V.IdAsociado, ?, "
                                                 "V.Pendiente, V.IdFormaPago ") +
                                      QLatin1String(selection) +
                                      QStringLiteral("AND FP.AutoCobrar <> 0 "
                                                     "ORDER BY V.Fecha, V.IdVencimiento"));
        cobros.bind(1, QDate::currentDate());
        cobros.exec();
        kv::data::Query links(
            c, QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) SELECT "
                              "C.IdCobro, V.IdVencimiento, C.Importe FROM Cobros C INNER JOIN "
                              "Vencimientos V ON V.IdAsociado = C.IdAsociado AND V.CSB19 = 0 "
                              "WHERE C.IdCobro > ? ORDER BY C.IdCobro"));
        links.bind(1, lastCobro);
        links.exec();
        kv::data::Query marks(c, QStringLiteral("UPDATE Vencimientos SET CSB19 = 1, Pendiente = "
                                                "0, IdVencEstado = 2 WHERE IdVencimiento IN "
                                                "(SELECT IdVencimiento FROM CobroVencs WHERE "
                                                "IdCobro > ?)"));
        marks.bind(1, lastCobro);
        marks.exec();
        kv::data::Query saldo(
            c, QStringLiteral("UPDATE Asociados SET Saldo = Saldo + (SELECT SUM(C.Importe) FROM "
                              "Cobros C WHERE C.IdAsociado = Asociados.IdAsociado AND C.IdCobro > "
                              "?1) WHERE IdAsociado IN (SELECT IdAsociado FROM Cobros WHERE "
                              "IdCobro > ?1)"));
        saldo.bind(1, lastCobro);
        saldo.exec();
        tr.commit();
    });
    if (print)
        *print = fingerprint(c);
    if (bytes)
        *bytes = readAll(file);
    return t;
}

void BM_RemittanceAgainstLimit(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        const bool first = round == 0;
        QByteArray programRows, limitRows, programBytes, limitBytes;
        Timing p, l;
        if (round % 2 == 0) {
            p = runProgram(first ? &programRows : nullptr, first ? &programBytes : nullptr);
            l = runLimit(first ? &limitRows : nullptr, first ? &limitBytes : nullptr);
        } else {
            l = runLimit(nullptr, nullptr);
            p = runProgram(nullptr, nullptr);
        }
        if (first && programRows != limitRows)
            state.SkipWithError("the limit does not write the rows the program writes");
        if (first && (programBytes != limitBytes || programBytes.size() != (2 * kDebits + 4) * 164))
            state.SkipWithError("the limit does not write the bytes the program writes");
        g_compared.add(p, l);
        state.SetIterationTime(p.wall);
        ++round;
    }
}

BENCHMARK(BM_RemittanceAgainstLimit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRounds);

} // namespace

int main(int argc, char **argv)
{
    return kv::bench::runBenchmarks(argc, argv, makeBase, [&]() -> int {
        g_compared.print("Remittance of 20,000 debits (file, marks, history, automatic payments)",
                         1.5);
        return 0;
    });
}
