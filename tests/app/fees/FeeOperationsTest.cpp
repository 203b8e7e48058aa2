// The operations behind the fee and activity screens against a real association file: adding
// every member to a fee, the immediate charge of an enrolment, the delete rules, and the
// generation run over what they wrote.

#include "app/FeeOperations.h"
#include "AssocFixture.h"
#include "app/Generation.h"

using kv::Money;

namespace
{

class FeeOperations : public AssocTest
{
protected:
    // Every fee made here has Manual set to 0; tests that need a start other than 2026-01-01 pass
    // their own.
    int addFee(const QString &nombre, Money importe, int periodicidad = 2,
               const QDate &inicio = QDate(2026, 1, 1))
    {
        db().exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, "
                                 "Manual) VALUES (?, ?, ?, ?, 0)"),
                  {nombre, QVariant::fromValue(importe), periodicidad, inicio});
        return int(db().lastInsertId());
    }
    // Member 0 writes a NULL IdAsociado, the empty grid row the first test needs, and an invalid
    // fin writes a NULL Fin, an open subscription.
    int subscribe(int member, int fee, const QDate &inicio, const QDate &fin = {})
    {
        db().exec(QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, Inicio, Fin) "
                                 "VALUES (?, ?, ?, ?)"),
                  {member ? QVariant(member) : QVariant(), fee, inicio,
                   fin.isValid() ? QVariant(fin) : QVariant()});
        return int(db().lastInsertId());
    }
    int addActivity(const QString &nombre, int plazas = 20)
    {
        db().exec(QStringLiteral("INSERT INTO Actividades (Nombre, Plazas) VALUES (?, ?)"),
                  {nombre, plazas});
        return int(db().lastInsertId());
    }
    int addTariff(int activity, const QString &nombre, Money importe)
    {
        db().exec(QStringLiteral("INSERT INTO TarifasAct (IdActividad, Nombre, Importe) "
                                 "VALUES (?, ?, ?)"),
                  {activity, nombre, QVariant::fromValue(importe)});
        return int(db().lastInsertId());
    }
    // IdVencimiento starts at 0, the state of an enrolment not yet charged; the charge and the
    // activity generation replace it with a due item's id, as the tests below check.
    int enrol(int member, int tariff, int cantidad)
    {
        db().exec(QStringLiteral("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, IdVencimiento, "
                                 "Cantidad) VALUES (?, ?, 0, ?)"),
                  {member, tariff, cantidad});
        return int(db().lastInsertId());
    }
    // Table and condition are pasted into the SQL text, so only literal names and conditions from
    // the tests go there; values travel in args. The default condition "1" counts every row.
    int count(const QString &table, const QString &where = QStringLiteral("1"),
              const QVariantList &args = {})
    {
        return sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), args)
            .toInt();
    }
};

} // namespace

TEST_F(FeeOperations, AddAllMembersSubscribesOnlyTheMissingOnesInSurnameOrder)
{
    const int zamora = addMember("Ana", "Zamora");
    const int abad = addMember("Luis", "Abad");
    const int mena = addMember("Eva", "Mena");
    const int fee = addFee("Anual", eur(30));
    // An ended subscription counts as a subscription; an empty grid row does not block anyone.
    const int ended = subscribe(mena, fee, {2020, 1, 1}, {2021, 1, 1});
    subscribe(0, fee, {2026, 1, 1});
    const int other = addFee("Otra", eur(5));
    subscribe(abad, other, {2025, 1, 1});

    // Collects each (done, total) pair the progress callback reports.
    std::vector<std::pair<int, int>> steps;
    // Mena counts as subscribed through her ended row, Abad's subscription to the other fee does
    // not count for this one, and the NULL row counts for nobody, so only Abad and Zamora are
    // added, each starting 2026-02-01.
    const int added = kv::AddAllMembersToFee(
        db(), fee, {2026, 2, 1}, [&](int done, int total) { steps.emplace_back(done, total); });
    EXPECT_EQ(added, 2);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), std::make_pair(1, 3)); // Mena was already there
    // The total of 3 covers every member, including the one skipped.
    EXPECT_EQ(steps.back(), std::make_pair(3, 3));
    // Ids above ended + 1 skip the ended row and the NULL row written right after it; with the fee
    // and non-null member filters, only the new rows remain, in insertion order.
    kv::data::Query q(db(),
                      QStringLiteral("SELECT IdAsociado, Inicio, Fin FROM AsociadoCuota "
                                     "WHERE IdCuota = ? AND IdAsociadoCuota > ? "
                                     "AND IdAsociado IS NOT NULL ORDER BY IdAsociadoCuota"),
                      {fee, ended + 1});
    std::vector<qint64> order;
    while (q.next()) {
        order.push_back(q.toInt64(0));
        EXPECT_EQ(q.toDate(1), QDate(2026, 2, 1));
        EXPECT_TRUE(q.isNull(2));
    }
    // Abad goes in before Zamora although Zamora was made first, so the additions follow surname
    // order, not member id.
    EXPECT_EQ(order, (std::vector<qint64>{abad, zamora}));
    EXPECT_EQ(sql("SELECT Inicio FROM AsociadoCuota WHERE IdAsociadoCuota = ?", {ended}).toString(),
              "2020-01-01");
    EXPECT_EQ(count("AsociadoCuota", "IdCuota = ?", {other}), 1);
    // A second run on a later date finds every member subscribed and adds none.
    EXPECT_EQ(kv::AddAllMembersToFee(db(), fee, {2026, 3, 1}), 0);
}

TEST_F(FeeOperations, AddAllMembersRollsBackTheWholeAdditionWhenARowFails)
{
    // Five members, so the failing fourth insert comes after three rows have already gone in.
    for (int i = 0; i < 5; ++i)
        addMember(QStringLiteral("N%1").arg(i), QStringLiteral("A%1").arg(i));
    const int fee = addFee("Anual", eur(30));
    const QString before = dumpFile(db());
    int inserts = 0;
    // The hook returns true for the statement that must fail, here the fourth insert into
    // AsociadoCuota.
    db().setFaultHook([&](const QString &s) {
        return s.startsWith(QLatin1String("INSERT INTO AsociadoCuota")) && ++inserts == 4;
    });
    EXPECT_THROW(kv::AddAllMembersToFee(db(), fee, {2026, 1, 1}), kv::data::DataError);
    // Cleared before the dump so the dump's own queries cannot trip it.
    db().setFaultHook(nullptr);
    // Equal dumps show the three inserts made before the failure were undone too.
    EXPECT_EQ(dumpFile(db()), before);
}

TEST_F(FeeOperations, ChargingAnEnrolmentMakesAPaidDueItemAndLeavesTheBalance)
{
    const int member = addMember("Ana", "Zamora");
    addPayment(member, eur(12)); // credit the charge must not touch
    const int act = addActivity("Yoga");
    const int tariff = addTariff(act, "Adultos", eur(10));
    // Three places at 10 make a charge of 30.
    const int enrolment = enrol(member, tariff, 3);

    // Returns the new due item's id, greater than zero on success.
    const int venc = kv::ChargeEnrolment(*dm, enrolment);
    ASSERT_GT(venc, 0);
    EXPECT_EQ(prompts.count("error"), 0);
    kv::data::Query v(db(),
                      QStringLiteral("SELECT IdAsociado, IdActividad, IdFormaPago, IdVencEstado, "
                                     "Fecha, Descripcion, Importe, Pendiente, IdCuota "
                                     "FROM Vencimientos WHERE IdVencimiento = ?"),
                      {venc});
    ASSERT_TRUE(v.next());
    EXPECT_EQ(v.toInt64(0), member);
    EXPECT_EQ(v.toInt64(1), act);
    EXPECT_EQ(v.toInt64(2), 1);
    EXPECT_EQ(v.toInt64(3), 2);
    EXPECT_EQ(v.toDate(4), QDate::currentDate());
    EXPECT_EQ(v.toText(5), "Yoga (Adultos)");
    EXPECT_EQ(v.toMoney(6), eur(30));
    // Pendiente is zero: the due item is created already paid.
    EXPECT_EQ(v.toMoney(7), Money());
    // The enrolment now points at its due item, which is what a second charge finds.
    EXPECT_EQ(
        sql("SELECT IdVencimiento FROM AsociadoAct WHERE IdAsociadoAct = ?", {enrolment}).toInt(),
        venc);
    // The payment linked through CobroVencs carries the full 30, and the newest cash book entry
    // takes the same 30 as income.
    EXPECT_EQ(money("SELECT Importe FROM Cobros WHERE IdCobro = "
                    "(SELECT IdCobro FROM CobroVencs WHERE IdVencimiento = ?)",
                    {venc}),
              eur(30));
    EXPECT_EQ(money("SELECT Ingreso FROM Caja ORDER BY IdCaja DESC LIMIT 1"), eur(30));
    EXPECT_EQ(lastHistory(), "Nuevo vto. con cobro: Yoga (Adultos)");
    EXPECT_EQ(money("SELECT Importe FROM Historico ORDER BY IdHistorico DESC LIMIT 1"), eur(30));
    // The balance stays at the 12 of credit because the due item and its payment cancel out.
    EXPECT_EQ(saldo(member), eur(12));
    expectConsistent();
}

TEST_F(FeeOperations, AChargeThatCannotBeMadeLeavesTheFileAsItWas)
{
    struct Case {
        const char *name;
        Money tarifa;
        int cantidad;
        const char *faultOn; // a statement that fails, or nullptr
        const char *errorText;
    };
    // The first two cases give a zero amount (0 × 1 and 10 × 0); the last two have an amount and
    // make one statement of the charge fail, the cash book entry or the marking of the enrolment.
    const Case cases[] = {
        {"tariff 0", Money(), 1, nullptr, "No se ha podido realizar el cobro"},
        {"quantity 0", eur(10), 0, nullptr, "No se ha podido realizar el cobro"},
        {"cash book refuses", eur(10), 2, "INSERT INTO Caja", "No se ha podido realizar el cobro"},
        {"marking refuses", eur(10), 2, "UPDATE AsociadoAct", "No se ha podido realizar el cobro."},
    };
    const int member = addMember("Ana", "Zamora");
    const int act = addActivity("Yoga");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tariff and enrolment, named after the case, so every charge
        // starts on an enrolment never charged.
        const int tariff = addTariff(act, QString::fromLatin1(c.name), c.tarifa);
        const int enrolment = enrol(member, tariff, c.cantidad);
        // Taken after the setup so only the charge's own writes are compared.
        const QString before = dumpFile(db());
        // Cleared so the error count below belongs to this case alone.
        prompts.messages.clear();
        if (c.faultOn)
            db().setFaultHook(
                [&](const QString &s) { return s.startsWith(QLatin1String(c.faultOn)); });
        EXPECT_EQ(kv::ChargeEnrolment(*dm, enrolment), 0);
        db().setFaultHook(nullptr);
        ASSERT_EQ(prompts.count("error"), 1);
        // What failed, then why when the database said it.
        EXPECT_TRUE(prompts.messages.back().text.startsWith(QLatin1String(c.errorText)))
            << qPrintable(prompts.messages.back().text);
        // For each case the dump matches the snapshot, so nothing of the attempted charge remains.
        EXPECT_EQ(dumpFile(db()), before);
        expectConsistent();
    }
}

TEST_F(FeeOperations, AChargedEnrolmentIsNotChargedTwice)
{
    const int member = addMember("Ana", "Zamora");
    const int tariff = addTariff(addActivity("Yoga"), "Adultos", eur(10));
    const int enrolment = enrol(member, tariff, 1);
    // The first charge succeeds and sets the enrolment's IdVencimiento.
    ASSERT_GT(kv::ChargeEnrolment(*dm, enrolment), 0);
    const QString before = dumpFile(db());
    // A second attempt returns 0, shows one error and writes nothing.
    EXPECT_EQ(kv::ChargeEnrolment(*dm, enrolment), 0);
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(dumpFile(db()), before);
}

TEST_F(FeeOperations, DeleteRulesAskTheFileAndTakeTheDetailRows)
{
    const int member = addMember("Ana", "Zamora");
    const int fee = addFee("Anual", eur(30));
    subscribe(member, fee, {2026, 1, 1});
    const int act = addActivity("Yoga");
    const int t1 = addTariff(act, "Adultos", eur(10));
    const int t2 = addTariff(act, "Niños", eur(5));
    enrol(member, t1, 1);
    enrol(member, t2, 2);
    const int otherAct = addActivity("Pilates");
    enrol(member, addTariff(otherAct, "Única", eur(8)), 1);

    EXPECT_FALSE(kv::HasDueItems(db(), kv::DueOrigin::Fee, fee));
    EXPECT_FALSE(kv::HasDueItems(db(), kv::DueOrigin::Activity, act));
    // PlacesTaken sums Cantidad per activity across its tariffs: Yoga 1 + 2 = 3, Pilates 1.
    const QHash<qint64, qint64> taken = kv::PlacesTaken(db());
    EXPECT_EQ(taken.value(act), 3);
    EXPECT_EQ(taken.value(otherAct), 1);
    // The fee passed here links this 30 due item to the fee, which turns HasDueItems true.
    ASSERT_GT(dm->CreateDueItem(member, "Cuota", 0, 0, fee, eur(30), {2026, 1, 1}), 0);
    EXPECT_TRUE(kv::HasDueItems(db(), kv::DueOrigin::Fee, fee));
    // Maps each member with unpaid items of that origin to the amount pending; the activity has
    // none, so its map is empty.
    EXPECT_EQ(kv::PendingByMember(db(), kv::DueOrigin::Fee, fee).value(member), eur(30));
    EXPECT_TRUE(kv::PendingByMember(db(), kv::DueOrigin::Activity, act).isEmpty());

    // Removes Yoga's two tariffs and both enrolments under them.
    kv::DeleteActivityDetails(db(), act);
    EXPECT_EQ(count("TarifasAct", "IdActividad = ?", {act}), 0);
    EXPECT_EQ(count("AsociadoAct"), 1); // Pilates keeps its enrolment
    // Removes the fee's subscription even though the fee has a due item; neither delete call
    // checks for one.
    kv::DeleteFeeSubscriptions(db(), fee);
    EXPECT_EQ(count("AsociadoCuota"), 0);
}

TEST_F(FeeOperations, GenerationChargesExactlyWhatWasWritten)
{
    const int a = addMember("Ana", "Zamora");
    const int b = addMember("Luis", "Abad");
    const int fee = addFee("Mensual", eur(20), 2, {2026, 1, 1});
    kv::AddAllMembersToFee(db(), fee, {2026, 1, 1});
    const int act = addActivity("Yoga");
    const int tariff = addTariff(act, "Adultos", eur(10));
    // Ana's enrolment, 3 × 10, is charged at once below; Luis's, 2 × 10, stays open for the
    // generation.
    const int charged = enrol(a, tariff, 3);
    const int open = enrol(b, tariff, 2);
    ASSERT_GT(kv::ChargeEnrolment(*dm, charged), 0);

    // The charge date 2026-03-15 gives one item per subscriber dated 2026-03-01: 2 × 20 = 40, with
    // nothing for January or February.
    const kv::GenerationResult fees = kv::GenerateFees(*dm, {2026, 3, 15}, {"Mensual"});
    EXPECT_EQ(fees.count, 2);
    EXPECT_EQ(fees.importe, eur(40));
    EXPECT_EQ(count("Vencimientos", "IdCuota = ? AND Fecha = '2026-03-01'", {fee}), 2);
    // Only the open enrolment is charged, 2 × 10 = 20; the one already charged is left alone.
    const kv::GenerationResult acts = kv::GenerateActivities(*dm, {2026, 3, 15}, {"Yoga"});
    EXPECT_EQ(acts.count, 1);
    EXPECT_EQ(acts.importe, eur(20));
    EXPECT_NE(sql("SELECT IdVencimiento FROM AsociadoAct WHERE IdAsociadoAct = ?", {open}).toInt(),
              0);
    // Two due items for Yoga: the immediate charge and the generated one.
    EXPECT_EQ(count("Vencimientos", "IdActividad = ?", {act}), 2);
    // Ana owes only the March fee, since her enrolment charge came paid; Luis owes 20 of fee plus
    // 20 of activity.
    EXPECT_EQ(saldo(a), -eur(20));
    EXPECT_EQ(saldo(b), -eur(40));
    expectConsistent();
}
