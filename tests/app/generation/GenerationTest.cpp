// Due-item generation and the daily maintenance against a real association file.

#include "tests/app/data/AssocFixture.h"

#include "app/Generation.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

using kv::FeeSchedule;
using kv::Money;

namespace
{

// Periodicity template ids stored in Cuotas.IdPeriodicidad; schedule() maps each one to its step.
constexpr int kSemanal = 1, kMensual = 2, kAnual = 7, kPagoUnico = 8;

// One row of the FeeChargeDate table: the fee's start, periodicity, manual flag, the run date D,
// and the expected charge date, which is empty when nothing is due yet.
struct ChargeCase {
    const char *name;
    QDate inicio;
    int periodicidad; // template id
    bool manual;
    QDate D;
    std::optional<QDate> expected;
};

// Builds a FeeSchedule whose step is given as days, months and years. Weekly is 7 days, monthly 1
// month, yearly 1 year, and one-off is 0 in all three. at() throws for an id not in the map.
FeeSchedule schedule(const ChargeCase &c)
{
    struct P {
        int d, m, a;
    };
    static const std::map<int, P> periods{
        {kSemanal, {7, 0, 0}}, {kMensual, {0, 1, 0}}, {kAnual, {0, 0, 1}}, {kPagoUnico, {0, 0, 0}}};
    const P p = periods.at(c.periodicidad);
    return FeeSchedule{QStringLiteral("Cuota"), c.inicio, c.manual, p.d, p.m, p.a};
}

} // namespace

// The table expects the last start-plus-steps date strictly before D, except that a first charge
// falling on D is D itself. Monthly from 2026-01-01: D 03-15 gives 03-01, D 03-01 gives 02-01, D
// 03-02 gives 03-01.
TEST(FeeChargeDate, FollowsThePeriodicityUpToTheChargeDate)
{
    // More cases. From 2026-01-31 monthly, the first step clamps to 02-28 and day 28 then carries:
    // 03-28, then 04-28, which is after D 04-15, so 03-28. From 2024-02-29 yearly: 2025-02-28,
    // then 2026-02-28, before D 03-01. Weekly from 01-01: 01-08, 01-15, then 01-22 after D 01-20,
    // so 01-15. A one-off fee gives its start if not after D, else nothing. A manual fee gives D.
    const ChargeCase cases[] = {
        {"monthly, between charges",
         {2026, 1, 1},
         kMensual,
         false,
         {2026, 3, 15},
         QDate(2026, 3, 1)},
        {"monthly, D on a charge date",
         {2026, 1, 1},
         kMensual,
         false,
         {2026, 3, 1},
         QDate(2026, 2, 1)},
        {"monthly, day after", {2026, 1, 1}, kMensual, false, {2026, 3, 2}, QDate(2026, 3, 1)},
        {"first charge after D", {2026, 6, 1}, kMensual, false, {2026, 3, 15}, QDate(2026, 6, 1)},
        {"first charge on D", {2026, 3, 15}, kMensual, false, {2026, 3, 15}, QDate(2026, 3, 15)},
        {"clamped day carries on",
         {2026, 1, 31},
         kMensual,
         false,
         {2026, 4, 15},
         QDate(2026, 3, 28)},
        {"leap day, yearly", {2024, 2, 29}, kAnual, false, {2026, 3, 1}, QDate(2026, 2, 28)},
        {"weekly", {2026, 1, 1}, kSemanal, false, {2026, 1, 20}, QDate(2026, 1, 15)},
        {"one-off after D", {2026, 5, 1}, kPagoUnico, false, {2026, 3, 1}, std::nullopt},
        {"one-off on D", {2026, 3, 1}, kPagoUnico, false, {2026, 3, 1}, QDate(2026, 3, 1)},
        {"one-off before D", {2025, 3, 1}, kPagoUnico, false, {2026, 3, 1}, QDate(2025, 3, 1)},
        {"manual takes D", {}, kMensual, true, {2026, 3, 7}, QDate(2026, 3, 7)},
    };
    for (const ChargeCase &c : cases) {
        QString error;
        EXPECT_EQ(kv::FeeChargeDate(schedule(c), c.D, &error), c.expected) << c.name;
        // A schedule that can be worked out leaves error empty.
        EXPECT_TRUE(error.isEmpty()) << c.name;
    }
}

TEST(FeeChargeDate, RefusesMissingStartAndPeriodsThatDoNotMoveForward)
{
    QString error;
    // No start and not manual: no charge date. The error starts with a fixed text and names the
    // fee.
    EXPECT_FALSE(kv::FeeChargeDate({QStringLiteral("Cuota sin fecha"), {}, false, 0, 1, 0},
                                   {2026, 3, 1}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Falta la fecha de incio"))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QStringLiteral("Cuota sin fecha")));

    // Steps that do not move forward: -12 months plus 1 year nets zero, and -7 days goes back.
    // Both are refused, with the fee named in the error.
    const FeeSchedule stuck[] = {{QStringLiteral("Cuota atascada"), {2020, 1, 1}, false, 0, -12, 1},
                                 {QStringLiteral("Cuota atascada"), {2020, 1, 1}, false, -7, 0, 0}};
    for (const FeeSchedule &f : stuck) {
        error.clear();
        EXPECT_FALSE(kv::FeeChargeDate(f, {2026, 3, 1}, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("Cuota atascada"))) << qPrintable(error);
    }
}

// Fixture for the generation functions. Helpers insert rows with plain SQL, and every run through
// fees() is followed by a consistency check.
class GenerationTest : public AssocTest
{
protected:
    // Inserts a fee and returns its id; a null inicio leaves the start empty, as the no-start
    // cases need.
    int addFee(const QString &nombre, Money importe, int periodicidad, const QVariant &inicio,
               bool manual = false)
    {
        db().exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, "
                                 "Manual) VALUES (?, ?, ?, ?, ?)"),
                  {nombre, QVariant::fromValue(importe), periodicidad, inicio, manual});
        return int(db().lastInsertId());
    }
    // Subscribes a member to a fee, with an optional start and end; null variants leave them
    // empty.
    void subscribe(int member, int fee, const QVariant &inicio = {}, const QVariant &fin = {})
    {
        db().exec(QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, Inicio, Fin) "
                                 "VALUES (?, ?, ?, ?)"),
                  {member, fee, inicio, fin});
    }
    // Due items as "member|fee|activity|material|date|amount|pending|text", oldest first.
    std::vector<std::string> dueItems()
    {
        std::vector<std::string> out;
        // Ordered by id, so items come in the order they were made. Amounts are printed as in
        // "20,00", with no currency sign.
        kv::data::Query q(db(), QStringLiteral("SELECT IdAsociado, IdCuota, IdActividad, "
                                               "IdMaterial, Fecha, Importe, Pendiente, "
                                               "Descripcion FROM Vencimientos "
                                               "ORDER BY IdVencimiento"));
        while (q.next())
            out.push_back(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                              .arg(q.toInt64(0))
                              .arg(q.toInt64(1))
                              .arg(q.toInt64(2))
                              .arg(q.toInt64(3))
                              .arg(q.toText(4), q.toMoney(5).toSpanish(false),
                                   q.toMoney(6).toSpanish(false), q.toText(7))
                              .toStdString());
        return out;
    }
    // Expected string in the same layout as dueItems, with 0 for an id the item does not carry.
    static std::string item(int member, int fee, int act, int mat, const char *fecha,
                            const char *importe, const char *pendiente, const QString &texto)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
            .arg(member)
            .arg(fee)
            .arg(act)
            .arg(mat)
            .arg(QLatin1String(fecha), QLatin1String(importe), QLatin1String(pendiente), texto)
            .toStdString();
    }
    using Items = std::vector<std::string>;
    // Runs GenerateFees on D for the fees with exactly these names, then checks consistency before
    // returning the result.
    kv::GenerationResult fees(const QDate &D, const QStringList &names)
    {
        kv::GenerationResult r = kv::GenerateFees(*dm, D, names);
        expectConsistent();
        return r;
    }
};

TEST_F(GenerationTest, MonthlyFeeMakesOneDueItemPerChargeDateAndNeverTwice)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    const int fee = addFee(QStringLiteral("Mensualidad"), eur(20), kMensual, QDate(2026, 1, 1));
    subscribe(ana, fee);

    // Start 2026-01-01, D 2026-03-15: charge date 03-01, one item of 20 € with nothing paid, and
    // balance -20.
    kv::GenerationResult r = fees({2026, 3, 15}, {QStringLiteral("Mensualidad")});
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(dueItems(),
              Items{item(ana, fee, 0, 0, "2026-03-01", "20,00", "20,00", "Cuota Mensualidad")});
    EXPECT_EQ(r.caption, QStringLiteral("Generar vencimientos"));
    EXPECT_EQ(r.title, QStringLiteral("Se han generado 1 vencimientos"));
    EXPECT_EQ(r.text, QStringLiteral("Por un importe total de 20,00 €  (20,00 € pdte.)"));
    EXPECT_EQ(saldo(ana), -eur(20));

    // The same date again: nothing; D on the next charge date gives the one before it.
    EXPECT_EQ(fees({2026, 3, 2}, {QStringLiteral("Mensualidad")}).count, 0);
    EXPECT_EQ(fees({2026, 3, 1}, {QStringLiteral("Mensualidad")}).count, 1);
    EXPECT_EQ(fees({2026, 3, 1}, {QStringLiteral("Mensualidad")}).count, 0);
    // The 02-01 item is second by id because it was made after the 03-01 one.
    EXPECT_EQ(dueItems().size(), 2);
    EXPECT_EQ(dueItems().at(1),
              item(ana, fee, 0, 0, "2026-02-01", "20,00", "20,00", "Cuota Mensualidad"));

    // A deleted due item is made again by the next run with the same charge date.
    const int first = sql(QStringLiteral("SELECT MIN(IdVencimiento) FROM Vencimientos")).toInt();
    ASSERT_TRUE(dm->DeleteDueItem(first));
    EXPECT_EQ(fees({2026, 3, 15}, {QStringLiteral("Mensualidad")}).count, 1);
    EXPECT_EQ(prompts.count("error"), 0);
}

TEST_F(GenerationTest, SubscriptionDatesManualAndOneOffFees)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    const int luis = addMember(QStringLiteral("Luis"), QStringLiteral("Gómez"));
    const int mensual = addFee(QStringLiteral("Mensual"), eur(10), kMensual, QDate(2026, 1, 1));
    // Ana's subscription starts 03-05, after charge date 03-01, and Luis's ended 02-28, before it:
    // neither gets Mensual.
    subscribe(ana, mensual, QDate(2026, 3, 5));                      // starts after the charge date
    subscribe(luis, mensual, QDate(2025, 1, 1), QDate(2026, 2, 28)); // ended before it
    // Manual fee with no start: charged on D itself.
    const int manual = addFee(QStringLiteral("Derrama"), eur(50), kMensual, {}, true);
    subscribe(ana, manual);
    // Inscripción starts 03-01, not after D, so it is charged. Futura starts 04-01, after D, so it
    // is not.
    const int unica = addFee(QStringLiteral("Inscripción"), eur(30), kPagoUnico, QDate(2026, 3, 1));
    subscribe(luis, unica);
    const int futura = addFee(QStringLiteral("Futura"), eur(30), kPagoUnico, QDate(2026, 4, 1));
    subscribe(luis, futura);

    const QStringList all{QStringLiteral("Mensual"), QStringLiteral("Derrama"),
                          QStringLiteral("Inscripción"), QStringLiteral("Futura")};
    kv::GenerationResult r = fees({2026, 3, 15}, all);
    // Two items: Derrama for 50 € on D 03-15, and Inscripción for 30 € on 03-01.
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(dueItems(),
              (Items{item(ana, manual, 0, 0, "2026-03-15", "50,00", "50,00", "Cuota Derrama"),
                     item(luis, unica, 0, 0, "2026-03-01", "30,00", "30,00",
                          QStringLiteral("Cuota Inscripción"))}));
    // The same D again finds both items already made.
    EXPECT_EQ(fees({2026, 3, 15}, all).count, 0);
    // Another D: the manual fee again, the one-off fee never.
    EXPECT_EQ(fees({2026, 3, 20}, {QStringLiteral("Derrama"), QStringLiteral("Inscripción")}).count,
              1);
}

TEST_F(GenerationTest, FeesAreChosenByExactNameAndCreditIsApplied)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    // A 15 € payment gives Ana credit before any charge.
    addPayment(ana, eur(15));
    const int a = addFee(QStringLiteral("Cuota"), eur(25), kMensual, QDate(2026, 1, 1));
    const int b = addFee(QStringLiteral("Cuota"), eur(5), kAnual, QDate(2026, 1, 1));
    // The lower-case name is not picked by "Cuota", so only a and b are charged.
    const int c = addFee(QStringLiteral("cuota"), eur(7), kAnual, QDate(2026, 1, 1));
    for (int f : {a, b, c})
        subscribe(ana, f);

    // D 2026-02-10: monthly from 01-01 gives 02-01 for 25 €, and yearly gives 01-01 for 5 €, 30 €
    // in all. The 15 € credit covers part of it, leaving 15 € pending and balance 15 - 30 = -15.
    kv::GenerationResult r = fees({2026, 2, 10}, {QStringLiteral("Cuota")});
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.importe, eur(30));
    EXPECT_EQ(r.pendiente, eur(15));
    EXPECT_EQ(r.text, QStringLiteral("Por un importe total de 30,00 €  (15,00 € pdte.)"));
    EXPECT_EQ(saldo(ana), -eur(15));
}

TEST_F(GenerationTest, ErrorsAreCollectedOnceAndTheOtherRowsGoOn)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    const int luis = addMember(QStringLiteral("Luis"), QStringLiteral("Gómez"));
    // A fee with no start is refused for each member subscribed to it.
    const int sinFecha = addFee(QStringLiteral("Sin fecha"), eur(10), kMensual, {});
    const int buena = addFee(QStringLiteral("Buena"), eur(10), kMensual, QDate(2026, 1, 1));
    for (int m : {ana, luis}) {
        subscribe(m, sinFecha);
        subscribe(m, buena);
    }
    kv::GenerationResult r =
        fees({2026, 3, 15}, {QStringLiteral("Sin fecha"), QStringLiteral("Buena")});
    // Buena makes one item per member. The error for Sin fecha is listed once, not per member, and
    // comes back only in the result, with no prompt.
    EXPECT_EQ(r.count, 2);
    ASSERT_EQ(r.errors.size(), 1) << qPrintable(r.errors.join(u'\n'));
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("Sin fecha")));
    EXPECT_EQ(prompts.count("error"), 0);

    // A description format that does not take the fee's name: nothing made, said once.
    db().exec(QStringLiteral("UPDATE Config SET CargoCuota = 'Cuota %d'"));
    // D 04-15 would give Buena the new charge date 04-01, yet with the bad format nothing is made:
    // count 0, one error and no summary.
    r = fees({2026, 4, 15}, {QStringLiteral("Buena")});
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_FALSE(r.hasSummary());
}

// One due item at a time, as the members with credit and a failed set-based step are made.
TEST_F(GenerationTest, AFailingDueItemRollsBackAloneAndTheRunKeepsTheRest)
{
    int members[3];
    const int fee = addFee(QStringLiteral("Mensual"), eur(10), kMensual, QDate(2026, 1, 1));
    for (int i = 0; i < 3; ++i) {
        members[i] = addMember(QStringLiteral("Socio %1").arg(i), QStringLiteral("Prueba"));
        subscribe(members[i], fee);
    }
    // Counts the history inserts seen by the hook.
    int historyInserts = 0;
    // Returning true on the second history insert makes that statement fail, so the second
    // member's due item is the one that fails.
    db().setFaultHook([&](const QString &s) {
        return s.startsWith(QStringLiteral("INSERT INTO Historico")) && ++historyInserts == 2;
    });
    // OneAtATime writes each due item in its own step, so the failure rolls back only that item
    // and its balance change.
    kv::GenerationResult r = kv::GenerateFees(*dm, {2026, 3, 15}, {QStringLiteral("Mensual")}, {},
                                              kv::FeeWriting::OneAtATime);
    expectConsistent();
    db().setFaultHook({});
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_EQ(saldo(members[0]), -eur(10));
    // The second member keeps an untouched balance and has no item; the other two are each -10.
    EXPECT_EQ(saldo(members[1]), Money());
    EXPECT_EQ(saldo(members[2]), -eur(10));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT COUNT(*) FROM Vencimientos WHERE IdAsociado = ?"), {members[1]})
            .toInt(),
        0);
    // No transaction is left open after the run.
    EXPECT_EQ(db().transactionDepth(), 0);
}

// Adds helpers for activities with one tariff each, and for enrolments. An enrolment's
// IdVencimiento is 0 or null while it is uncharged and takes its due item's id once charged.
class ActivityTest : public GenerationTest
{
protected:
    // Creates an activity and one tariff for it. The tariff id comes back through idTarifa and the
    // activity id is returned.
    int activity(const QString &nombre, const QString &tarifa, Money importe, int *idTarifa)
    {
        db().exec(QStringLiteral("INSERT INTO Actividades (Nombre) VALUES (?)"), {nombre});
        const int id = int(db().lastInsertId());
        db().exec(QStringLiteral("INSERT INTO TarifasAct (IdActividad, Nombre, Importe) "
                                 "VALUES (?, ?, ?)"),
                  {id, tarifa, QVariant::fromValue(importe)});
        *idTarifa = int(db().lastInsertId());
        return id;
    }
    // venc defaults to 0, the uncharged mark.
    int enrol(int member, int tarifa, int cantidad, const QVariant &venc = 0)
    {
        db().exec(QStringLiteral("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, Cantidad, "
                                 "IdVencimiento) VALUES (?, ?, ?, ?)"),
                  {member, tarifa, cantidad, venc});
        return int(db().lastInsertId());
    }
    int mark(int enrolment)
    {
        return sql(QStringLiteral("SELECT IdVencimiento FROM AsociadoAct WHERE IdAsociadoAct = ?"),
                   {enrolment})
            .toInt();
    }
};

TEST_F(ActivityTest, EachUnchargedEnrolmentGetsQuantityTimesTariffOnce)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    int t1 = 0, t2 = 0;
    // Two activities with the same name: picking by the name Natación takes both.
    const int natacion =
        activity(QStringLiteral("Natación"), QStringLiteral("Adultos"), eur(15), &t1);
    const int natacion2 =
        activity(QStringLiteral("Natación"), QStringLiteral("Niños"), eur(8), &t2);
    const int e1 = enrol(ana, t1, 2);
    const int e2 = enrol(ana, t1, 2, QVariant()); // empty mark: not charged either
    const int e3 = enrol(ana, t2, 1);

    // e1 is 2 × 15 = 30, e2 is 2 × 15 = 30 and e3 is 1 × 8 = 8: 68 € in three items dated D, each
    // described by activity name and tariff in parentheses.
    kv::GenerationResult r =
        kv::GenerateActivities(*dm, {2026, 5, 3}, {QStringLiteral("Natación")});
    expectConsistent();
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.importe, eur(68));
    EXPECT_EQ(dueItems(), (Items{item(ana, 0, natacion, 0, "2026-05-03", "30,00", "30,00",
                                      QStringLiteral("Natación (Adultos)")),
                                 item(ana, 0, natacion, 0, "2026-05-03", "30,00", "30,00",
                                      QStringLiteral("Natación (Adultos)")),
                                 item(ana, 0, natacion2, 0, "2026-05-03", "8,00", "8,00",
                                      QStringLiteral("Natación (Niños)"))}));
    const int firstVenc =
        sql(QStringLiteral("SELECT MIN(IdVencimiento) FROM Vencimientos")).toInt();
    // Each enrolment is marked with its own item's id, in the order the enrolments were made.
    EXPECT_EQ(mark(e1), firstVenc);
    EXPECT_EQ(mark(e2), firstVenc + 1);
    EXPECT_EQ(mark(e3), firstVenc + 2);

    // The marks are now non-zero, so a second run charges nothing.
    EXPECT_EQ(kv::GenerateActivities(*dm, {2026, 5, 3}, {QStringLiteral("Natación")}).count, 0);
}

TEST_F(ActivityTest, AMarkThatCannotBeWrittenTakesItsDueItemBack)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    int t = 0;
    activity(QStringLiteral("Yoga"), QStringLiteral("General"), eur(12), &t);
    const int e = enrol(ana, t, 1);
    // Fails every update of AsociadoAct, so no mark can be stored.
    db().setFaultHook(
        [](const QString &s) { return s.startsWith(QStringLiteral("UPDATE AsociadoAct")); });
    kv::GenerationResult r = kv::GenerateActivities(*dm, {2026, 5, 3}, {QStringLiteral("Yoga")});
    db().setFaultHook({});
    expectConsistent();
    // The item made for the enrolment is taken back: no item, mark still 0, balance unchanged, and
    // one error reported.
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(dueItems().empty());
    EXPECT_EQ(mark(e), 0);
    EXPECT_EQ(saldo(ana), Money());
}

// Adds helpers for materials with a rent, and for reservations whose mark is 0 or null until
// charged.
class MaterialTest : public GenerationTest
{
protected:
    int material(const QString &nombre, Money alquiler)
    {
        db().exec(QStringLiteral("INSERT INTO Material (Nombre, Alquiler) VALUES (?, ?)"),
                  {nombre, QVariant::fromValue(alquiler)});
        return int(db().lastInsertId());
    }
    int reserve(int mat, int member, const QVariant &fecha, const QVariant &venc = 0)
    {
        db().exec(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, Fecha, "
                                 "IdVencimiento) VALUES (?, ?, ?, ?)"),
                  {mat, member, fecha, venc});
        return int(db().lastInsertId());
    }
    int mark(int reserva)
    {
        return sql(QStringLiteral("SELECT IdVencimiento FROM Reservas WHERE IdReserva = ?"),
                   {reserva})
            .toInt();
    }
};

TEST_F(MaterialTest, OnlyPastUnchargedReservationsOfTheTickedRentedMaterial)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    const int mesa = material(QStringLiteral("Mesa"), eur(5));
    const int silla = material(QStringLiteral("Silla"), eur(2));
    const int gratis = material(QStringLiteral("Folleto"), Money());
    const int otro = material(QStringLiteral("Proyector"), eur(40));
    // The reference day: reservations before it are charged, one on it is not.
    const QDate today(2026, 6, 15);
    // A reservation stored with a time of day; its item is dated with the date part, 2026-06-10.
    const int r1 = reserve(mesa, ana, QStringLiteral("2026-06-10 10:00:00"));
    const int r2 = reserve(silla, ana, QDate(2026, 6, 1), QVariant());
    const int rToday = reserve(mesa, ana, QStringLiteral("2026-06-15 09:00:00"));
    // Folleto rents for 0 and is not charged. Proyector is rented but not in the ticked list.
    reserve(gratis, ana, QDate(2026, 6, 1));
    reserve(otro, ana, QDate(2026, 6, 1));

    // Expected: r1 for 5 € dated 06-10 and r2 for 2 € dated 06-01; rToday stays unmarked.
    kv::GenerationResult r = kv::GenerateMaterial(*dm, {mesa, silla, gratis}, today);
    expectConsistent();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(dueItems(),
              (Items{item(ana, 0, 0, mesa, "2026-06-10", "5,00", "5,00", "Alquiler Mesa"),
                     item(ana, 0, 0, silla, "2026-06-01", "2,00", "2,00", "Alquiler Silla")}));
    EXPECT_NE(mark(r1), 0);
    EXPECT_NE(mark(r2), 0);
    EXPECT_EQ(mark(rToday), 0);
    // Both are marked now, so a second run charges nothing.
    EXPECT_EQ(kv::GenerateMaterial(*dm, {mesa, silla}, today).count, 0);
}

class MaintenanceTest : public MaterialTest
{
protected:
    // History row for member 0 with the given date and action.
    void history(const QString &accion, const QString &fecha)
    {
        db().exec(QStringLiteral("INSERT INTO Historico (IdAsociado, Fecha, Accion) "
                                 "VALUES (0, ?, ?)"),
                  {fecha, accion});
    }
    bool hasHistory(const QString &accion)
    {
        return sql(QStringLiteral("SELECT COUNT(*) FROM Historico WHERE Accion = ?"), {accion})
                   .toInt() > 0;
    }
    int reservations() { return sql(QStringLiteral("SELECT COUNT(*) FROM Reservas")).toInt(); }
    // The date stored in Version, which maintenance uses as its last run.
    QDate lastRun()
    {
        return kv::data::dateFromSql(sql(QStringLiteral("SELECT Fecha FROM Version")));
    }
};

TEST_F(MaintenanceTest, RunsOnceADayAndWithoutAutoGenerationOnlyPurges)
{
    const QDate today(2026, 6, 15);
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    const int fee = addFee(QStringLiteral("Mensual"), eur(10), kMensual, QDate(2026, 1, 1));
    subscribe(ana, fee);
    const int mesa = material(QStringLiteral("Mesa"), eur(5));
    const int folleto = material(QStringLiteral("Folleto"), Money());
    history(QStringLiteral("viejo"), QStringLiteral("2026-03-01 10:00:00"));
    history(QStringLiteral("reciente"), QStringLiteral("2026-04-01 10:00:00"));
    reserve(mesa, ana, QDate(2026, 4, 1));    // old, rented, not charged: kept
    reserve(folleto, ana, QDate(2026, 4, 1)); // old, free: purged
    reserve(folleto, ana, QDate(2026, 6, 1)); // recent: kept
    // An empty last-run date makes maintenance due.
    db().exec(QStringLiteral("UPDATE Version SET Fecha = NULL"));

    EXPECT_TRUE(kv::MaintenanceDue(*dm, today));
    // With AutoGenerar off, nothing is charged. Only the older history and the old free
    // reservation are purged, no summary is made and RefreshPending stays false.
    kv::MaintenanceResult r = kv::RunDailyMaintenance(*dm, today);
    expectConsistent();
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(r.hasSummary());
    EXPECT_FALSE(AppObject->RefreshPending);
    EXPECT_FALSE(hasHistory(QStringLiteral("viejo")));
    EXPECT_TRUE(hasHistory(QStringLiteral("reciente")));
    EXPECT_EQ(reservations(), 2);
    EXPECT_TRUE(dueItems().empty());
    // The run's day is stored as the last run.
    EXPECT_EQ(lastRun(), today);

    // The same day again: nothing happens.
    history(QStringLiteral("viejo"), QStringLiteral("2026-03-01 10:00:00"));
    // The same day again: not due, nothing runs, and the re-added old history survives. The next
    // day is due again.
    EXPECT_FALSE(kv::MaintenanceDue(*dm, today));
    EXPECT_FALSE(kv::RunDailyMaintenance(*dm, today).ran);
    EXPECT_TRUE(hasHistory(QStringLiteral("viejo")));
    EXPECT_TRUE(kv::MaintenanceDue(*dm, today.addDays(1)));
    EXPECT_EQ(prompts.count("error"), 0);
}

TEST_F(MaintenanceTest, AutoGenerationChargesReservationsBeforePurgingThem)
{
    const QDate today(2026, 6, 15);
    db().exec(QStringLiteral("UPDATE Config SET AutoGenerar = 1"));
    // Last run 06-01, with auto-generation on.
    db().exec(QStringLiteral("UPDATE Version SET Fecha = ?"), {QDate(2026, 6, 1)});
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    const int fee = addFee(QStringLiteral("Mensual"), eur(10), kMensual, QDate(2026, 1, 1));
    const int manual = addFee(QStringLiteral("Derrama"), eur(50), kMensual, {}, true);
    subscribe(ana, fee);
    subscribe(ana, manual);
    const int mesa = material(QStringLiteral("Mesa"), eur(5));
    reserve(mesa, ana, QDate(2026, 4, 1)); // old: charged, then purged
    reserve(mesa, ana, QDate(2026, 6, 10));

    AppObject->RefreshPending = false;
    // Monthly from 01-01 on 06-15 gives charge date 06-01, one fee item, and the manual Derrama is
    // not made. Both Mesa reservations before today are charged (2), then the 04-01 one is purged
    // while its item stays.
    kv::MaintenanceResult r = kv::RunDailyMaintenance(*dm, today);
    expectConsistent();
    EXPECT_EQ(r.fees, 1);
    EXPECT_EQ(r.reservations, 2);
    EXPECT_EQ(r.caption, QStringLiteral("Mantenimiento diario"));
    EXPECT_EQ(r.title, QStringLiteral("Se han generado nuevos vencimientos"));
    EXPECT_EQ(r.text, QStringLiteral("1 de cuotas y 2 de reservas de material anteriores a hoy."));
    EXPECT_TRUE(AppObject->RefreshPending);
    AppObject->RefreshPending = false;
    EXPECT_EQ(reservations(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Vencimientos WHERE IdMaterial = ? AND "
                                 "Fecha = '2026-04-01'"),
                  {mesa})
                  .toInt(),
              1);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Vencimientos WHERE IdCuota = ?"), {manual})
                  .toInt(),
              0);
}

TEST_F(MaintenanceTest, ErrorsAreShownOnceAtTheEnd)
{
    const QDate today(2026, 6, 15);
    db().exec(QStringLiteral("UPDATE Config SET AutoGenerar = 1"));
    // A fee with no start, subscribed by five members.
    const int sinFecha = addFee(QStringLiteral("Sin fecha"), eur(10), kMensual, {});
    for (int i = 0; i < 5; ++i)
        subscribe(addMember(QStringLiteral("Socio %1").arg(i), QStringLiteral("Prueba")), sinFecha);

    kv::MaintenanceResult r = kv::RunDailyMaintenance(*dm, today);
    EXPECT_TRUE(r.ran);
    // One error prompt for the whole run, naming the fee, with no summary and no transaction left
    // open.
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(prompts.messages.back().detail.contains(QStringLiteral("Sin fecha")));
    EXPECT_FALSE(r.hasSummary());
    EXPECT_EQ(db().transactionDepth(), 0);
}

// The day's maintenance on a file that cannot grow: the file holds the whole of it or none of it,
// and a day whose work was not stored is not marked done.
TEST_F(MaintenanceTest, OnAFullFileNothingIsStoredAndTheDayIsNotMarkedDone)
{
    const QDate today(2026, 6, 15);
    db().exec(QStringLiteral("UPDATE Config SET AutoGenerar = 1"));
    db().exec(QStringLiteral("UPDATE Version SET Fecha = ?"), {QDate(2026, 6, 1)});
    const int fee = addFee(QStringLiteral("Mensual"), eur(10), kMensual, QDate(2026, 1, 1));
    for (int i = 0; i < 150; ++i)
        subscribe(addMember(QStringLiteral("Socio %1").arg(i), QStringLiteral("Prueba")), fee);
    history(QStringLiteral("viejo"), QStringLiteral("2026-03-01 10:00:00"));
    const QString before = dumpFile(db());
    // Page count before the runs; each pass caps the file at 1 and then 4 pages more.
    const int pages = sql(QStringLiteral("PRAGMA page_count")).toInt();
    for (const int room : {1, 4}) {
        SCOPED_TRACE(room);
        db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + room));
        prompts.messages.clear();
        // Each capped run must leave the dump unchanged and the last run at 06-01, keep
        // maintenance due, and show one error naming the full disk.
        const kv::MaintenanceResult r = kv::RunDailyMaintenance(*dm, today);
        EXPECT_FALSE(r.hasSummary());
        EXPECT_EQ(dumpFile(db()), before);
        EXPECT_EQ(lastRun(), QDate(2026, 6, 1));
        EXPECT_TRUE(kv::MaintenanceDue(*dm, today));
        ASSERT_EQ(prompts.count("error"), 1);
        EXPECT_TRUE(
            prompts.messages.back().detail.contains(QStringLiteral("No queda espacio en el disco")))
            << qPrintable(prompts.messages.back().detail);
    }
    // With the limit raised, the same day's run makes 150 fee items, stores today and purges the
    // old history.
    db().exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    EXPECT_EQ(kv::RunDailyMaintenance(*dm, today).fees, 150);
    EXPECT_EQ(lastRun(), today);
    EXPECT_FALSE(hasHistory(QStringLiteral("viejo")));
    expectConsistent();
}
