// The set-based fee generation writes exactly what making every due item one at a time writes:
// the same rows, in the same order of ids, with the same texts, dates and amounts, and the same
// errors, on the demo association and on a file made to hold every case that matters.

#include "tests/app/data/AssocFixture.h"

#include "app/Generation.h"

#include <QDir>

using kv::FeeWriting;
using kv::Money;

namespace
{

constexpr int kMensual = 2, kTrimestral = 4, kPagoUnico = 8;

struct Outcome {
    QString dump;
    std::vector<kv::GenerationResult> runs;
};

// Copies source, runs the generation of every fee for each charge date with the given writing,
// checks the money after every run and returns every row of the file. The history lines written
// take the time of the run: it is set apart from the comparison.
Outcome generate(const QString &source, const QString &copy, const std::vector<QDate> &dates,
                 FeeWriting writing)
{
    Outcome out;
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(source, copy));
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Tdtm dm;
    EXPECT_TRUE(dm.OpenFile(copy));
    dm.OpenTables();
    kv::data::Connection &db = dm.Connection();
    QStringList names;
    kv::data::Query q(db, QStringLiteral("SELECT Nombre FROM Cuotas ORDER BY IdCuota"));
    while (q.next())
        names << q.toText(0);
    const qint64 firstHistory =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(IdHistorico), 0) FROM Historico"))
            .toLongLong();
    // The file comes with its subscription of a member no longer there; a run adds no other
    // problem.
    const QStringList cameWith = kv::CheckConsistency(db).problems;
    for (const QDate &D : dates) {
        out.runs.push_back(kv::GenerateFees(dm, D, names, {}, writing));
        const kv::ConsistencyReport report = kv::CheckConsistency(db);
        EXPECT_EQ(report.problems, cameWith) << qPrintable(report.problems.join(u'\n'));
        EXPECT_EQ(db.transactionDepth(), 0);
    }
    db.exec(QStringLiteral("UPDATE Historico SET Fecha = 'la hora de la generación' "
                           "WHERE IdHistorico > ?"),
            {firstHistory});
    out.dump = dumpFile(db);
    return out;
}

void expectSame(const Outcome &setBased, const Outcome &oneAtATime)
{
    ASSERT_EQ(setBased.runs.size(), oneAtATime.runs.size());
    for (std::size_t i = 0; i < setBased.runs.size(); ++i) {
        const kv::GenerationResult &a = setBased.runs[i];
        const kv::GenerationResult &b = oneAtATime.runs[i];
        EXPECT_EQ(a.count, b.count) << "run " << i;
        EXPECT_EQ(a.importe, b.importe) << "run " << i;
        EXPECT_EQ(a.pendiente, b.pendiente) << "run " << i;
        EXPECT_EQ(a.errors, b.errors) << "run " << i;
        EXPECT_EQ(a.text, b.text) << "run " << i;
    }
    EXPECT_TRUE(setBased.dump == oneAtATime.dump);
    if (setBased.dump != oneAtATime.dump) {
        // The first line that differs says where.
        const QStringList x = setBased.dump.split(u'\n'), y = oneAtATime.dump.split(u'\n');
        for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
            if (x[i] != y[i]) {
                ADD_FAILURE() << "line " << i << ":\n  set-based:    " << qPrintable(x[i])
                              << "\n  one at a time: " << qPrintable(y[i]);
                break;
            }
    }
}

} // namespace

TEST(FeeWriting, SetBasedWritesWhatOneAtATimeWritesOnTheDemoAssociation)
{
    const QString demo =
        qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/app/Comunidad Las Palmeras.kvr");
    ASSERT_TRUE(QFile::exists(demo)) << qPrintable(demo);
    QTemporaryDir tmp;
    RecordingPrompts prompts;
    // The next three months of the demo, then one of them again.
    const QDate today = QDate::currentDate();
    const QDate next(today.year(), today.month(), 1);
    const std::vector<QDate> dates{next.addMonths(1), next.addMonths(2).addDays(14),
                                   next.addMonths(3), next.addMonths(2).addDays(14)};
    const Outcome a =
        generate(demo, tmp.filePath(QStringLiteral("a.kvr")), dates, FeeWriting::SetBased);
    const Outcome b =
        generate(demo, tmp.filePath(QStringLiteral("b.kvr")), dates, FeeWriting::OneAtATime);
    EXPECT_GT(a.runs.front().count, 0);
    expectSame(a, b);
    EXPECT_EQ(prompts.count("error"), 0);
}

class FeeWritingFile : public AssocTest
{
protected:
    int addFee(const QString &nombre, Money importe, int periodicidad, const QVariant &inicio,
               bool manual = false)
    {
        db().exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, "
                                 "Manual) VALUES (?, ?, ?, ?, ?)"),
                  {nombre, QVariant::fromValue(importe), periodicidad, inicio, manual});
        return int(db().lastInsertId());
    }
    void subscribe(int member, int fee, const QVariant &inicio = {}, const QVariant &fin = {})
    {
        db().exec(QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, Inicio, Fin) "
                                 "VALUES (?, ?, ?, ?)"),
                  {member, fee, inicio, fin});
    }
    // A file with every case the generation tells apart, spread among ordinary members.
    void fill()
    {
        const int mensual = addFee(QStringLiteral("Mensual"), eur(30), kMensual, QDate(2026, 1, 1));
        const int trimestral = addFee(QStringLiteral("Trimestral con un nombre largo para cortar "),
                                      eur(45.5), kTrimestral, QDate(2025, 11, 15));
        const int manual = addFee(QStringLiteral("Derrama"), eur(12), kMensual, {}, true);
        const int unica = addFee(QStringLiteral("Inscripción"), eur(20), kPagoUnico,
                                 QStringLiteral("2026-02-01 00:00:00"));
        const int sinFecha = addFee(QStringLiteral("Sin fecha"), eur(5), kMensual, {});
        const int gratis =
            addFee(QStringLiteral("Honoraria"), Money(), kMensual, QDate(2026, 1, 1));
        for (int i = 0; i < 60; ++i) {
            const int m = addMember(QStringLiteral("Socio %1").arg(i), QStringLiteral("Núñez"),
                                    i % 3 == 0 ? 2 : 1, QString::number(i));
            switch (i % 12) {
            case 0: // credit that covers part of a month
                addPayment(m, eur(10));
                break;
            case 1: // credit that covers several due items
                addPayment(m, eur(100));
                break;
            case 2: { // credit in the second payment, the first one wholly linked
                const int paid = addPayment(m, eur(20));
                addPayment(m, eur(15));
                db().exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado, Fecha, Importe, "
                                         "Pendiente, IdVencEstado) VALUES (?, '2026-01-01', ?, 0, "
                                         "2)"),
                          {m, QVariant::fromValue(eur(20))});
                db().exec(QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                                         "VALUES (?, ?, ?)"),
                          {paid, db().lastInsertId(), QVariant::fromValue(eur(20))});
                db().exec(QStringLiteral("UPDATE Asociados SET Saldo = Saldo - ? WHERE "
                                         "IdAsociado = ?"),
                          {QVariant::fromValue(eur(20)), m});
                break;
            }
            case 3: // subscribed twice to one fee
                subscribe(m, mensual);
                break;
            case 4: // a window that ends before the charge dates
                subscribe(m, trimestral, QDate(2025, 1, 1), QStringLiteral("2026-01-31 12:00:00"));
                break;
            case 5: // a window that starts later
                subscribe(m, trimestral, QStringLiteral("2026-04-10"), QVariant());
                break;
            case 6: // a due item already made for the charge date, stored with a time
                db().exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdCuota, Fecha, "
                                         "Importe, Pendiente, IdVencEstado) VALUES (?, ?, "
                                         "'2026-03-01 10:30:00', 0, 0, 1)"),
                          {m, mensual});
                break;
            case 7: // no payment method stored
                db().exec(QStringLiteral("UPDATE Asociados SET IdFormaPago = NULL WHERE "
                                         "IdAsociado = ?"),
                          {m});
                break;
            default:
                break;
            }
            subscribe(m, mensual, i % 5 == 0 ? QVariant(QString()) : QVariant());
            if (i % 2 == 0)
                subscribe(m, trimestral);
            if (i % 4 == 1)
                subscribe(m, manual);
            if (i % 7 == 0)
                subscribe(m, unica);
            if (i % 9 == 0)
                subscribe(m, sinFecha);
            if (i % 10 == 3)
                subscribe(m, gratis);
        }
        // A subscription of a member no longer there.
        subscribe(9999, mensual);
    }
};

TEST_F(FeeWritingFile, SetBasedWritesWhatOneAtATimeWritesOnAFileWithEveryCase)
{
    fill();
    dm->Close();
    const std::vector<QDate> dates{{2026, 3, 10}, {2026, 4, 1}, {2026, 4, 20}, {2026, 3, 10}};
    const QString source = path(QStringLiteral("asoc.kvr"));
    const Outcome a = generate(source, path(QStringLiteral("a.kvr")), dates, FeeWriting::SetBased);
    const Outcome b =
        generate(source, path(QStringLiteral("b.kvr")), dates, FeeWriting::OneAtATime);
    EXPECT_GT(a.runs.front().count, 50);
    EXPECT_EQ(a.runs.front().errors.size(), 1); // the fee without a start date
    EXPECT_LT(a.runs.front().pendiente, a.runs.front().importe);
    expectSame(a, b);
}

TEST_F(FeeWritingFile, AFailingSetBasedStepFallsBackAndOnlyTheFailingDueItemIsLost)
{
    const int fee = addFee(QStringLiteral("Mensual"), eur(10), kMensual, QDate(2026, 1, 1));
    int members[4];
    for (int i = 0; i < 4; ++i) {
        members[i] = addMember(QStringLiteral("Socio %1").arg(i), QStringLiteral("Prueba"));
        subscribe(members[i], fee);
    }
    // The history lines of the stretch fail, then those of the second member's own due item.
    int historyInserts = 0;
    db().setFaultHook([&](const QString &s) {
        if (!s.contains(QStringLiteral("INSERT INTO Historico")))
            return false;
        ++historyInserts;
        return historyInserts == 1 || historyInserts == 3;
    });
    const kv::GenerationResult r =
        kv::GenerateFees(*dm, {2026, 3, 15}, {QStringLiteral("Mensual")});
    db().setFaultHook({});
    expectConsistent();
    EXPECT_EQ(historyInserts, 5);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.importe, eur(30));
    ASSERT_EQ(r.errors.size(), 1) << qPrintable(r.errors.join(u'\n'));
    EXPECT_TRUE(r.errors[0].startsWith(QStringLiteral("Error al crear el vencimiento")));
    EXPECT_EQ(saldo(members[0]), -eur(10));
    EXPECT_EQ(saldo(members[1]), Money());
    EXPECT_EQ(saldo(members[2]), -eur(10));
    EXPECT_EQ(saldo(members[3]), -eur(10));
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(IdAsociado) FROM (SELECT IdAsociado FROM "
                                 "Vencimientos ORDER BY IdVencimiento)"))
                  .toString(),
              QStringLiteral("%1,%2,%3").arg(members[0]).arg(members[2]).arg(members[3]));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Historico")).toInt(), 3);
    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_EQ(prompts.count("error"), 0);
}
