#pragma once
// The engine's limit for the month's money runs: set-based SQL that writes exactly the rows the
// program writes, in one transaction, on the same schema, indexes and connection settings (it
// runs on the program's own Connection class). The benchmarks of the generation, the remittance
// and the whole month measure the program against these, and check in their first round that
// both sides wrote the same rows and bytes.

#include "platform/data/Connection.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace kv::bench
{

// A fingerprint of the rows the queries read; the history's time of day is left out by them.
inline QByteArray fingerprint(kv::data::Connection &c, std::initializer_list<const char *> queries)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const char *sql : queries) {
        kv::data::Query q(c, QString::fromUtf8(sql));
        while (q.next())
            for (int i = 0; i < q.columnCount(); ++i)
                h.addData(q.value(i).toString().toUtf8() + '|');
    }
    return h.result();
}

// What a month's fee generation writes.
inline QByteArray generationFingerprint(kv::data::Connection &c)
{
    return fingerprint(
        c, {"SELECT IdVencimiento, IdAsociado, IdCuota, IdActividad, IdMaterial, IdFormaPago, "
            "IdVencEstado, Fecha, Descripcion, Importe, Pendiente, CSB19 FROM Vencimientos "
            "ORDER BY IdVencimiento",
            "SELECT IdAsociado, Saldo FROM Asociados ORDER BY IdAsociado",
            "SELECT IdHistorico, IdAsociado, Accion, Importe FROM Historico ORDER BY IdHistorico"});
}

// What a remittance (and a month: generation, then remittance) writes.
inline QByteArray remittanceFingerprint(kv::data::Connection &c)
{
    return fingerprint(
        c, {"SELECT * FROM Vencimientos ORDER BY IdVencimiento",
            "SELECT IdAsociado, Saldo FROM Asociados ORDER BY IdAsociado",
            "SELECT IdHistorico, IdAsociado, Accion, Importe FROM Historico ORDER BY IdHistorico",
            "SELECT * FROM Cobros ORDER BY IdCobro",
            "SELECT * FROM CobroVencs ORDER BY IdCobroVenc", "SELECT * FROM Caja ORDER BY IdCaja"});
}

inline QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fee generation's limit: the due items of the fee named feeName for chargeDate with the
// subscription window and the duplicate test, the balances and the history lines.
inline void generationLimit(kv::data::Connection &c, const QString &feeName,
                            const QDate &chargeDate, const QString &text, const QString &history)
{
    kv::data::Transaction tr(c);
    const qint64 last =
        c.scalar(QStringLiteral("SELECT COALESCE(MAX(IdVencimiento), 0) FROM Vencimientos"))
            .toLongLong();
    kv::data::Query venc(
        c, QStringLiteral(
               "INSERT INTO Vencimientos (IdAsociado, IdCuota, IdFormaPago, IdVencEstado, "
               "Fecha, Descripcion, Importe, Pendiente) "
               "SELECT s.IdAsociado, s.IdCuota, a.IdFormaPago, 1, ?1, ?2, c.Importe, "
               "c.Importe FROM AsociadoCuota s INNER JOIN Cuotas c ON c.IdCuota = s.IdCuota "
               "INNER JOIN Asociados a ON a.IdAsociado = s.IdAsociado "
               "WHERE c.Nombre = ?3 AND COALESCE(s.Inicio, '1980-01-01') <= ?1 "
               "AND ?1 <= COALESCE(s.Fin, '2999-12-31') AND NOT EXISTS (SELECT 1 FROM "
               "Vencimientos v WHERE v.IdCuota = s.IdCuota AND v.IdAsociado = s.IdAsociado "
               "AND substr(v.Fecha, 1, 10) = ?1 AND v.Fecha >= ?1 AND v.Fecha < ?4) "
               "ORDER BY s.IdAsociadoCuota"));
    venc.bindValues(chargeDate, text, feeName, chargeDate.addDays(1));
    venc.exec();
    kv::data::Query saldo(
        c, QStringLiteral("UPDATE Asociados SET Saldo = Saldo - (SELECT SUM(v.Importe) FROM "
                          "Vencimientos v WHERE v.IdAsociado = Asociados.IdAsociado AND "
                          "v.IdVencimiento > ?1) WHERE IdAsociado IN (SELECT IdAsociado FROM "
                          "Vencimientos WHERE IdVencimiento > ?1)"));
    saldo.bind(1, last);
    saldo.exec();
    kv::data::Query hist(c, QStringLiteral("INSERT INTO Historico (IdAsociado, Fecha, Accion, "
                                           "Importe) SELECT IdAsociado, ?, ?, Importe FROM "
                                           "Vencimientos WHERE IdVencimiento > ? "
                                           "ORDER BY IdVencimiento"));
    hist.bindValues(kv::data::dateTimeToSql(QDateTime::currentDateTime()), history, last);
    hist.exec();
    tr.commit();
}

namespace limitdetail
{
// A field of the record: upper-case ASCII text, cut or padded to its width.
inline void field(char *&out, const QByteArray &text, int width, bool right, char fill)
{
    const int n = int(std::min<qsizetype>(text.size(), width));
    std::memset(out, fill, std::size_t(width));
    char *at = out + (right ? width - n : 0);
    for (int i = 0; i < n; ++i) {
        const char ch = text[i];
        at[i] = (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
    }
    out += width;
}
inline void text(char *&out, const char *s)
{
    const std::size_t n = std::strlen(s);
    std::memcpy(out, s, n);
    out += n;
}
inline void blanks(char *&out, int n)
{
    std::memset(out, ' ', std::size_t(n));
    out += n;
}
} // namespace limitdetail

// The remittance's limit for the due items of March 2026 of the association "Club" (tax
// identifier G12345678, account 2100 0123 45 1234567890), each member with one due item whose
// method collects at once: the same selection read once, the same bytes written into file by a
// lean record formatter (plain ASCII data), then one history line per debit, the payments, their
// links, the marks and the due items paid in one update, and the balances.
inline void remittanceLimit(kv::data::Connection &c, const QString &file, const QDate &day)
{
    using namespace limitdetail;
    kv::data::Transaction tr(c);
    const char *const selection =
        "FROM Vencimientos V INNER JOIN Asociados A ON A.IdAsociado = V.IdAsociado "
        "INNER JOIN FormasPago FP ON FP.IdFormaPago = V.IdFormaPago "
        "WHERE V.Pendiente > 0 AND COALESCE(V.CSB19, 0) = 0 AND COALESCE(FP.CSB19, 0) <> 0 "
        "AND substr(V.Fecha, 1, 10) BETWEEN '2026-03-01' AND '2026-03-31' "
        "AND V.Fecha >= '2026-03-01' AND V.Fecha < '2026-04-01' ";
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray today = day.toString(QStringLiteral("ddMMyy")).toLatin1();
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
}

} // namespace kv::bench
