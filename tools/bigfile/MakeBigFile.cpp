// Writes a large association file with years of invented Spanish history, for measuring the
// program at scale: 20,000 members, 1,000,000 due items (one a month for each member), 1,000,000
// payments with their links, 100,000 cash-book rows and 100,000 history lines. Every member's
// balance, every due item's pending amount and every link agree, as the consistency check
// demands; the tool runs the check at the end and fails when it does not pass.
//
// The association is one the program could have made: its identity and bank account are filled
// in, its payment methods and Config carry accounting sub-accounts, members are numbered as the
// program numbers them with their sub-account made from the members' prefix (so the accounting
// export takes every payment), and every bank account has right check digits (so a remittance
// takes every direct debit). The last month's due items are still to be sent to the bank, and the
// payments of the last months are still to be exported.
//
// Usage: kv_make_bigfile <empty.dat> <output.kvr> [--password <text>] [--members <n>]
// The data is the same on every run (fixed seed, fixed dates). With --password the file is
// written encrypted.

#include "Comunes/QNTUtils.h"
#include "app/Consistency.h"
#include "platform/data/Connection.h"
#include "tools/demo/SampleRandom.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using kv::Money;
using kv::data::Connection;
using kv::data::Query;

namespace
{

using Random = SampleRandom;

// Name pools drawn from with rnd.pick; each is UTF-8 and goes through u8 so its accents survive.
const char *const kNombres[] = {
    "José",  "María",  "Antonio", "Carmen",  "Manuel", "Josefa",     "Francisco", "Isabel",
    "David", "Ana",    "Juan",    "Dolores", "Javier", "Pilar",      "Jesús",     "Lucía",
    "Ángel", "Begoña", "Íñigo",   "Nuria",   "Raúl",   "Sofía",      "Óscar",     "Inés",
    "Pablo", "Marta",  "Sergio",  "Elena",   "Rubén",  "Concepción", "Álvaro",    "Rocío"};
const char *const kApellidos[] = {
    "García", "Fernández", "González", "Rodríguez", "López",   "Martínez",  "Sánchez",
    "Pérez",  "Gómez",     "Martín",   "Jiménez",   "Ruiz",    "Hernández", "Díaz",
    "Moreno", "Muñoz",     "Álvarez",  "Romero",    "Alonso",  "Gutiérrez", "Navarro",
    "Torres", "Domínguez", "Vázquez",  "Ramos",     "Gil",     "Ramírez",   "Serrano",
    "Blanco", "Núñez",     "Peña",     "Ibáñez",    "Castaño", "Ordóñez",   "Cañete"};
const char *const kCalles[] = {
    "Calle Mayor", "Avenida de la Constitución", "Calle del Olivo", "Plaza de España",
    "Calle Real",  "Paseo de la Alameda",        "Calle San Juan",  "Camino de los Pinos",
    "Calle Nueva"};
// Each row holds town, postal code and province: the member insert binds pob[1] to CP, pob[0] to
// Poblacion and pob[2] to Provincia, and the bank name reuses the town.
const char *const kPoblaciones[][3] = {
    {"Madrid", "28013", "Madrid"},     {"Sevilla", "41004", "Sevilla"},
    {"Valencia", "46002", "Valencia"}, {"Zaragoza", "50001", "Zaragoza"},
    {"Málaga", "29015", "Málaga"},     {"Córdoba", "14003", "Córdoba"},
    {"Logroño", "26001", "La Rioja"},  {"A Coruña", "15001", "A Coruña"},
    {"Cáceres", "10003", "Cáceres"},   {"León", "24003", "León"}};
const char *const kEmpresas[] = {"Talleres",   "Construcciones", "Panadería",   "Librería",
                                 "Ferretería", "Asesoría",       "Transportes", "Farmacia"};
// Indexed with date.month() - 1, so January is row 0, to build the due items' descriptions.
const char *const kMeses[] = {"enero",      "febrero", "marzo",     "abril",
                              "mayo",       "junio",   "julio",     "agosto",
                              "septiembre", "octubre", "noviembre", "diciembre"};

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Indexed with the DNI number modulo 23, so the 23 letters cover every remainder; 10000000 % 23 =
// 14, for example, picks index 14.
const char kNifLetters[] = "TRWAGMYFPDXBNJZSQVHLCKE";

// A bank account with random office and number and the check digits that make it right.
struct Account {
    QString entidad, oficina, dc, cuenta;
};
// Entity, office and number are random digits; the check digits are tried from 00 to 99 in turn,
// stopping at the first that CheckCCC accepts for the 20 digits joined together.
Account randomAccount(SampleRandom &rnd)
{
    Account a{rnd.digits(4), rnd.digits(4), QString(), rnd.digits(10)};
    for (int dc = 0; dc < 100; ++dc) {
        a.dc = QString::number(dc).rightJustified(2, QLatin1Char('0'));
        if (CheckCCC(a.entidad + a.oficina + a.dc + a.cuenta))
            break;
    }
    return a;
}

// months has no command-line option: every run writes 50 due items per member.
struct Options {
    QString templ, output, password;
    int members = 20000;
    int months = 50; // due items per member
};

// --password and --members take the next argument only when there is one; anything else counts as
// a plain argument, and exactly two are needed. A --members value that is not a number turns into
// 0 and is refused.
bool parse(int argc, char **argv, Options &o)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QStringList plain;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--password") && i + 1 < args.size())
            o.password = args[++i];
        else if (args[i] == QLatin1String("--members") && i + 1 < args.size())
            o.members = args[++i].toInt();
        else
            plain << args[i];
    }
    if (plain.size() != 2 || o.members <= 0)
        return false;
    o.templ = plain[0];
    o.output = plain[1];
    return true;
}

// The timer is never restarted, so each printed time is the total since the file was opened, not
// the time of that step.
void step(const char *what, QElapsedTimer &t)
{
    std::fprintf(stderr, "%-28s %6.1f s\n", what, double(t.elapsed()) / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "uso: kv_make_bigfile <empty.dat> <salida.kvr> [--password <texto>] "
                             "[--members <n>]\n");
        return 2;
    }
    // An existing output is never overwritten.
    if (QFileInfo::exists(o.output)) {
        std::fprintf(stderr, "Ya existe %s\n", qPrintable(o.output));
        return 1;
    }
    // Built plain, then copied under the password when one was given.
    const QString plainPath = o.password.isEmpty() ? o.output : o.output + QStringLiteral(".tmp");
    // QFile::copy fails when the target exists, and a .tmp from an earlier run may still be there.
    QFile::remove(plainPath);
    if (!QFile::copy(o.templ, plainPath)) {
        std::fprintf(stderr, "No se puede copiar %s\n", qPrintable(o.templ));
        return 1;
    }
    // QFile::copy keeps the template's permissions, and the copy has to be writable to be filled.
    QFile(plainPath).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QElapsedTimer timer;
    timer.start();
    Connection conn;
    if (conn.open(plainPath) != kv::data::OpenResult::Ok) {
        std::fprintf(stderr, "No se puede abrir %s: %s\n", qPrintable(plainPath),
                     qPrintable(conn.lastError()));
        return 1;
    }
    // A fixed seed and fixed dates make every run write the same data.
    Random rnd(20261212);
    const QDate firstMonth(2022, 9, 1);
    // Money counts in ten-thousandths of a euro, so 300000 is 30,00 € and 50000 below is 5,00 €.
    const Money fee = Money::fromRaw(300000); // 30,00 €
    try {
        // No rollback journal and no syncs, for speed on the bulk inserts; on a DataError the
        // catch below removes the whole file instead of relying on a rollback.
        conn.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        conn.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        // One transaction covers every insert and the balance update; it is committed only after
        // the balances are computed.
        kv::data::Transaction tr(conn);
        // The due items below use IdCuota 1, so this fee has to be the Cuotas row that gets id 1.
        conn.exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, "
                                 "Manual) VALUES (?, ?, 2, ?, 0)"),
                  {QStringLiteral("Cuota mensual"), QVariant::fromValue(fee), firstMonth});
        // The association as its treasurer fills it in: identity and bank account for the
        // remittance, accounting sub-accounts for the export, members numbered automatically.
        const Account own = randomAccount(rnd);
        // The check digits come from randomAccount, so the association's own account passes
        // CheckCCC as well; FmtCodAso '%.5d' matches the five-digit member codes bound below.
        conn.exec(QStringLiteral(
                      "UPDATE Config SET AsoNombre = 'Asociación Cultural Los Almendros', "
                      "AsoDir = 'Calle Mayor 1', AsoPob = 'Madrid', AsoNIF = 'G28123456', "
                      "AsoPresentador = 'Asociación Cultural Los Almendros', AsoSufijo = '000', "
                      "AsoEntidad = ?, AsoOficina = ?, AsoDC = ?, AsoCuenta = ?, AutoNumAso = 1, "
                      "FmtCodAso = '%.5d', SubctaIngreso = '7200000000', "
                      "SubctaGasto = '6290000000', DigitosSubcta = 10, SubctaAso = '430'"),
                  {own.entidad, own.oficina, own.dc, own.cuenta});
        // Payment method 1 gets sub-account 5700000000 and every other method 5720000000.
        conn.exec(QStringLiteral("UPDATE FormasPago SET Subcuenta = CASE IdFormaPago WHEN 1 THEN "
                                 "'5700000000' ELSE '5720000000' END"));

        // Prepared once and then reset and rebound for each member, rather than parsed again on
        // every row.
        Query member(
            conn,
            QStringLiteral("INSERT INTO Asociados (Codigo, NIF, IdTratamiento, Empresa, Nombre, "
                           "Apellidos, Sexo, Alta, Direccion, CP, Poblacion, Provincia, Pais, "
                           "Saldo, SubctaManual, TelMovil, Email, Nacimiento, Hijos, "
                           "IdFormaPago, Banco, BancoEntidad, BancoOficina, BancoDC, "
                           "BancoCuenta, Exportar, Exportado) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, 'España', 0, 0, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, 1, 0)"));
        // Indexed by member number 1..members, with index 0 unused; due items and the later
        // payments on account reuse each member's method.
        std::vector<int> payMethod(std::size_t(o.members) + 1);
        for (int m = 1; m <= o.members; ++m) {
            const bool company = rnd.chance(8);
            const bool woman = rnd.chance(50);
            // A company member has an empty first name and surname and a company name instead, and
            // gets IdTratamiento 0 and Sexo "N" below.
            const QString nombre = company ? QString() : u8(rnd.pick(kNombres));
            const QString apellidos =
                company ? QString()
                        : u8(rnd.pick(kApellidos)) + QLatin1Char(' ') + u8(rnd.pick(kApellidos));
            const QString empresa = company ? u8(rnd.pick(kEmpresas)) + QLatin1Char(' ') +
                                                  u8(rnd.pick(kApellidos)) + QStringLiteral(" S.L.")
                                            : QString();
            const auto &pob = kPoblaciones[rnd.below(10)];
            // 10000000 plus a value below 89999999 keeps the DNI at eight digits.
            const int dni = 10000000 + rnd.below(89999999);
            const QString nif = QString::number(dni) + QLatin1Char(kNifLetters[dni % 23]);
            // Method 2 comes first, on a chance(70); otherwise methods 1 and 3 split on a
            // chance(50).
            const int forma = rnd.chance(70) ? 2 : (rnd.chance(50) ? 1 : 3);
            payMethod[std::size_t(m)] = forma;
            const Account account = randomAccount(rnd);
            member.reset();
            // The values follow the question marks of the insert in order; Pais, Saldo,
            // SubctaManual, Hijos, Exportar and Exportado are fixed in the SQL.
            member.bindAll(
                {QString::number(m).rightJustified(5, QLatin1Char('0')),
                 nif,
                 company ? 0 : (woman ? 2 : 1),
                 empresa,
                 nombre,
                 apellidos,
                 company ? QStringLiteral("N")
                         : (woman ? QStringLiteral("M") : QStringLiteral("H")),
                 QDate(2010, 1, 1).addDays(rnd.below(4500)),
                 u8(rnd.pick(kCalles)) + QLatin1Char(' ') + QString::number(1 + rnd.below(120)),
                 u8(pob[1]),
                 u8(pob[0]),
                 u8(pob[2]),
                 QStringLiteral("6") + rnd.digits(8),
                 QStringLiteral("socio%1@correo.example").arg(m),
                 QDate(1940, 1, 1).addDays(rnd.below(25000)),
                 forma,
                 QStringLiteral("Banco de ") + u8(pob[0]),
                 account.entidad,
                 account.oficina,
                 account.dc,
                 account.cuenta});
            member.exec();
        }
        step("Asociados", timer);

        // One due item a month for each member; every one but the last month's is paid by a
        // payment of its own, linked to it.
        Query due(conn, QStringLiteral("INSERT INTO Vencimientos (IdVencimiento, IdAsociado, "
                                       "IdCuota, IdActividad, IdMaterial, IdFormaPago, "
                                       "IdVencEstado, Fecha, Descripcion, Importe, Pendiente, "
                                       "CSB19) VALUES (?, ?, 1, 0, 0, ?, ?, ?, ?, ?, ?, ?)"));
        Query pay(conn, QStringLiteral("INSERT INTO Cobros (IdCobro, IdAsociado, Fecha, Importe, "
                                       "IdFormaPago, Exportado) VALUES (?, ?, ?, ?, ?, ?)"));
        // The payments of the last three months are not in the accounting program yet.
        const QDate exportedUntil = firstMonth.addMonths(o.months - 3);
        Query link(conn, QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, "
                                        "Importe) VALUES (?, ?, ?)"));
        // Ids are given explicitly and counted here, so due item k of month n for member m is id n
        // * members + m; each paid item's payment follows the same order.
        qint64 idDue = 0;
        qint64 idPay = 0;
        for (int month = 0; month < o.months; ++month) {
            const QDate date = firstMonth.addMonths(month);
            const QString text = QStringLiteral("Cuota mensual %1 %2")
                                     .arg(u8(kMeses[date.month() - 1]))
                                     .arg(date.year());
            // Every month but the last is paid, so the last month's due items keep their whole
            // amount pending.
            const bool paid = month + 1 < o.months;
            for (int m = 1; m <= o.members; ++m) {
                // The fee plus 0 to 3 times 5,00 €, i.e. 30,00, 35,00, 40,00 or 45,00 €.
                const Money amount = fee + Money::fromRaw(qint64(rnd.below(4)) * 50000);
                const int forma = payMethod[std::size_t(m)];
                ++idDue;
                due.reset();
                // A paid item gets state 2 and nothing pending; a paid item of method 2 is marked
                // CSB19 = 1, so only the last month's direct debits are left to send.
                due.bindAll({idDue, m, forma, paid ? 2 : 1, date, text, QVariant::fromValue(amount),
                             QVariant::fromValue(paid ? Money() : amount),
                             forma == 2 && paid ? 1 : 0});
                due.exec();
                if (!paid)
                    continue;
                ++idPay;
                pay.reset();
                // Paid 0 to 9 days after the due date; with the defaults exportedUntil is
                // 2026-08-01, so the payments of the last two paid months and all payments on
                // account stay unexported.
                const QDate paidOn = date.addDays(rnd.below(10));
                pay.bindAll({idPay, m, paidOn, QVariant::fromValue(amount), forma,
                             paidOn < exportedUntil ? 1 : 0});
                pay.exec();
                link.reset();
                // The link carries the whole amount, so payment, due item and link agree as the
                // consistency check requires.
                link.bindAll({idPay, idDue, QVariant::fromValue(amount)});
                link.exec();
            }
        }
        // Payments on account, not linked yet: the members' credit.
        while (idPay < qint64(o.members) * o.months) {
            // The linked loop stops at members * (months - 1) payments, so this adds one more per
            // member count, to random members: 1,000,000 in all with the defaults.
            ++idPay;
            const int m = 1 + rnd.below(o.members);
            pay.reset();
            // Dated within 20 days of the last month's first day, for 10,00 to 60,00 € in steps of
            // 10,00.
            pay.bindAll({idPay, m, firstMonth.addMonths(o.months - 1).addDays(rnd.below(20)),
                         QVariant::fromValue(Money::fromRaw(qint64(1 + rnd.below(6)) * 100000)),
                         payMethod[std::size_t(m)], 0});
            pay.exec();
        }
        step("Vencimientos y cobros", timer);

        // The cash book: every payment in cash (each has its entry), then plain income and
        // expenses (at least half of five rows per member).
        const int cashRows = o.members * 5;
        // Every cash-book row is inserted already exported; plain rows bind IdCobro 0.
        Query cash(conn, QStringLiteral("INSERT INTO Caja (IdCobro, Fecha, Concepto, Ingreso, "
                                        "Gasto, Detalle, Exportado) VALUES (?, ?, ?, ?, ?, ?, 1)"));
        int rows = 0;
        {
            // All cash payments are read into a list first, so the inserts into Caja only start
            // after the SELECT over Cobros has been stepped to its end.
            Query cashPays(conn, QStringLiteral("SELECT IdCobro, Fecha, Importe, IdAsociado FROM "
                                                "Cobros WHERE IdFormaPago = 1 ORDER BY IdCobro"));
            std::vector<std::tuple<qint64, QVariant, QVariant, qint64>> list;
            while (cashPays.next())
                list.emplace_back(cashPays.toInt64(0), cashPays.value(1), cashPays.value(2),
                                  cashPays.toInt64(3));
            for (const auto &[id, fecha, importe, socio] : list) {
                cash.reset();
                cash.bindAll({id, fecha, QStringLiteral("Cobro socio %1").arg(socio), importe, 0,
                              QStringLiteral("Cuota mensual")});
                cash.exec();
                ++rows;
            }
        }
        const char *const gastos[] = {"Material de oficina",
                                      "Alquiler del local",
                                      "Luz",
                                      "Agua",
                                      "Limpieza",
                                      "Fiesta de verano",
                                      "Seguro"};
        // With 20,000 members cashRows is 100,000; 30,000 cash payments give 70,000 plain rows
        // (100,000 in all), while 80,000 give 50,000 plain rows (130,000 in all).
        const int plainUntil = rows + cashRows - std::min(rows, cashRows / 2);
        while (rows < plainUntil) {
            const bool income = rnd.chance(30);
            // 5,00 to 304,00 € in whole euros; income is a donation, anything else a random
            // expense.
            const Money amount = Money::fromRaw(qint64(5 + rnd.below(300)) * 10000);
            cash.reset();
            cash.bindAll({0, firstMonth.addDays(rnd.below(1500)),
                          income ? QStringLiteral("Donativo") : u8(rnd.pick(gastos)),
                          QVariant::fromValue(income ? amount : Money()),
                          QVariant::fromValue(income ? Money() : amount), QString()});
            cash.exec();
            ++rows;
        }
        Query history(conn, QStringLiteral("INSERT INTO Historico (IdAsociado, Fecha, Accion, "
                                           "Importe) VALUES (?, ?, ?, ?)"));
        // One history line per cashRows count, each for a random member at a random time between
        // 8:00 and 19:59, always 30,00 €.
        for (int i = 0; i < cashRows; ++i) {
            const int m = 1 + rnd.below(o.members);
            history.reset();
            history.bindAll({m,
                             QDateTime(firstMonth.addDays(rnd.below(1500)),
                                       QTime(8 + rnd.below(12), rnd.below(60), rnd.below(60))),
                             QStringLiteral("Nuevo vto.: Cuota mensual"),
                             QVariant::fromValue(Money::fromRaw(300000))});
            history.exec();
        }
        step("Caja e histórico", timer);

        // Each member's balance: payments less due items.
        conn.exec(QStringLiteral(
            "UPDATE Asociados SET Saldo = COALESCE((SELECT SUM(c.Importe) FROM Cobros c WHERE "
            "c.IdAsociado = Asociados.IdAsociado), 0) - COALESCE((SELECT SUM(v.Importe) FROM "
            "Vencimientos v WHERE v.IdAsociado = Asociados.IdAsociado), 0)"));
        // The next automatic member number continues after the last code written.
        conn.exec(QStringLiteral("UPDATE Config SET UltCodAso = ?"), {o.members});
        tr.commit();
        step("Saldos", timer);
        // Run after the commit, so the query planner has statistics for the filled tables.
        conn.exec(QStringLiteral("ANALYZE"));
    } catch (const kv::data::DataError &e) {
        // A DataError from any statement ends the run and removes the half-written copy.
        std::fprintf(stderr, "Error: %s %s\n", qPrintable(e.message()), qPrintable(e.detail()));
        conn.close();
        QFile::remove(plainPath);
        return 1;
    }

    // Run on the committed file; a failure prints at most its first 20 problems and returns 1.
    const kv::ConsistencyReport report = kv::CheckConsistency(conn);
    step("Comprobación", timer);
    if (!report.ok()) {
        for (const QString &p : report.problems.mid(0, 20))
            std::fprintf(stderr, "%s\n", qPrintable(p));
        conn.close();
        return 1;
    }
    if (!o.password.isEmpty()) {
        try {
            // The encrypted file is written to the output path from the plain .tmp copy, which is
            // removed afterwards in both the success and the error path.
            conn.exportTo(o.output, o.password.toUtf8());
        } catch (const kv::data::DataError &e) {
            std::fprintf(stderr, "Error: %s %s\n", qPrintable(e.message()), qPrintable(e.detail()));
            conn.close();
            QFile::remove(plainPath);
            return 1;
        }
        conn.close();
        QFile::remove(plainPath);
        step("Cifrado", timer);
    } else {
        conn.close();
    }
    // Reports the size of the final file, the encrypted one when a password was given.
    std::printf("%s: %lld bytes, coherente\n", qPrintable(o.output),
                qlonglong(QFileInfo(o.output).size()));
    return 0;
}
