/*
 * Exercises the Tdtm money operations against a fresh file: creating, paying and deleting due
 * items and payments, applying a member's credit, cash-book entries, rental charges for
 * reservations, member codes and purges. Each test lays rows down with the fixture helpers or
 * plain SQL, as the screens would, and calls one operation. It then reads back the balance, the
 * pending amount and state of due items, the CobroVencs links, the cash book and the history, and
 * ends with the consistency check. Refusals show up as recorded prompts and, where checked, an
 * unchanged file dump. States seen here are 1 on creation, 2 once paid, and 3 after a returned
 * payment is deleted.
 */
#include "AssocFixture.h"

#include "Comunes/Options.h"
#include "app/UserFormat.h"

#include <functional>

namespace
{
// A fixed day, so dates in history and cash-book texts read 01/03/2026.
const QDate kDay(2026, 3, 1);
}

class MoneyTest : public AssocTest
{
protected:
    int ana = 0;
    void SetUp() override
    {
        AssocTest::SetUp();
        if (HasFatalFailure())
            return;
        // Ana pays by method 1, the cash method, so her payments go to the cash book.
        ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"), 1, QStringLiteral("7"));
    }
    // A member with credit 20: a payment of 50, of which 30 pay an earlier due item.
    int memberWithCredit20()
    {
        const int m = addMember(QStringLiteral("Luis"), QStringLiteral("Gómez"));
        const int first = dm->CreateDueItem(m, QStringLiteral("Anterior"), 0, 0, 0, eur(30), kDay);
        addPayment(m, eur(50));
        // The link and the zero pending are written by hand, as the payment screen would. That
        // leaves 20 of the payment unlinked, which is the credit later due items draw on.
        db().exec(QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                                 "SELECT MAX(IdCobro), ?, ? FROM Cobros"),
                  {first, QVariant::fromValue(eur(30))});
        db().exec(QStringLiteral("UPDATE Vencimientos SET Pendiente = 0 WHERE IdVencimiento = ?"),
                  {first});
        // -30 from the first due item plus the 50 paid gives 20.
        EXPECT_EQ(saldo(m), eur(20));
        expectConsistent();
        return m;
    }
};

TEST_F(MoneyTest, NewDueItemLowersTheBalanceAndIsPositionedOn)
{
    // The fifth argument lands in IdCuota, as the 3/0/0 check shows, and IdFormaPago 1 matches
    // Ana's method.
    const int id = dm->CreateDueItem(ana, QStringLiteral("Cuota marzo"), 0, 0, 3, eur(30), kDay);
    ASSERT_GT(id, 0);
    EXPECT_EQ(pendiente(id), eur(30));
    EXPECT_EQ(estado(id), 1);
    EXPECT_EQ(saldo(ana), eur(-30));
    EXPECT_EQ(sql(QStringLiteral("SELECT IdCuota || '/' || IdActividad || '/' || IdMaterial || '/' "
                                 "|| IdFormaPago || '/' || Fecha FROM Vencimientos")),
              QStringLiteral("3/0/0/1/2026-03-01"));
    EXPECT_EQ(lastHistory(), QStringLiteral("Nuevo vcto: Cuota marzo (30,00 € pendiente)"));
    EXPECT_EQ(money(QStringLiteral("SELECT Importe FROM Historico")), eur(30));
    // The caller reads the new due item where it stands.
    EXPECT_EQ(dm->tblVencimiento->value(QStringLiteral("IdVencimiento")).toInt(), id);
    EXPECT_EQ(dm->tblVencimiento->fieldByName(QStringLiteral("Pendiente")).asMoney(), eur(30));
    EXPECT_EQ(dm->LastDueItem().IdVencimiento, id);
    expectConsistent();

    // The same without the datasets open.
    dm->tblVencimiento->close();
    const int second =
        dm->CreateDueItem(ana, QStringLiteral("Cuota abril"), 0, 0, 3, eur(30), kDay);
    EXPECT_EQ(second, id + 1);
    EXPECT_EQ(dm->LastDueItem().Pendiente, eur(30));
    EXPECT_EQ(saldo(ana), eur(-60));
    expectConsistent();
}

TEST_F(MoneyTest, MemberCreditPaysWhatItReaches)
{
    struct Case {
        double importe, link, pendiente, saldo;
    };
    // With a credit of 20 the link is the smaller of credit and amount. An amount of 15 links 15
    // and leaves 5. An amount of 35 links 20, leaving 15 pending and a balance of -15. An amount
    // of 20 uses the credit up.
    for (const Case c : {Case{15, 15, 0, 5}, Case{35, 20, 15, -15}, Case{20, 20, 0, 0}}) {
        SCOPED_TRACE(c.importe);
        // Rows from the previous case are removed so the new member's payment is the only one the
        // credit can come from; Ana stays because the fixture made her.
        db().exec(QStringLiteral("DELETE FROM CobroVencs"));
        db().exec(QStringLiteral("DELETE FROM Cobros"));
        db().exec(QStringLiteral("DELETE FROM Vencimientos"));
        db().exec(QStringLiteral("DELETE FROM Asociados WHERE IdAsociado <> ?"), {ana});
        const int m = memberWithCredit20();
        const int id = dm->CreateDueItem(m, QStringLiteral("Nueva"), 0, 0, 0, eur(c.importe), kDay);
        ASSERT_GT(id, 0);
        EXPECT_EQ(
            money(QStringLiteral("SELECT Importe FROM CobroVencs WHERE IdVencimiento = ?"), {id}),
            eur(c.link));
        EXPECT_EQ(pendiente(id), eur(c.pendiente));
        EXPECT_EQ(estado(id), 1); // credit does not change the state
        EXPECT_EQ(saldo(m), eur(c.saldo));
        // The positioned dataset row already shows the pending amount left after the credit.
        EXPECT_EQ(dm->tblVencimiento->fieldByName(QStringLiteral("Pendiente")).asMoney(),
                  eur(c.pendiente));
        expectConsistent();
    }
}

TEST_F(MoneyTest, CreditComesFromTheMembersOwnOldestPayment)
{
    const int luis = addMember(QStringLiteral("Luis"), QStringLiteral("Gómez"));
    // Luis's payment has the lowest id but belongs to another member, so it must be skipped.
    const int other = addPayment(luis, eur(100)); // lower id, another member
    const int p1 = addPayment(ana, eur(10));
    const int p2 = addPayment(ana, eur(50));
    const int id = dm->CreateDueItem(ana, QStringLiteral("X"), 0, 0, 0, eur(25), kDay);
    ASSERT_GT(id, 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT IdCobro FROM CobroVencs WHERE IdVencimiento = ?"), {id}),
              p1);
    // Ana's balance is 60 before the due item, yet only her oldest payment of 10 is linked,
    // leaving 15.
    EXPECT_EQ(pendiente(id), eur(15)); // only one payment is used
    EXPECT_EQ(
        sql(QStringLiteral("SELECT COUNT(*) FROM CobroVencs WHERE IdCobro IN (?, ?)"), {other, p2}),
        0);
    expectConsistent();
}

TEST_F(MoneyTest, CreateDueItemRefusals)
{
    // A member that is not there.
    EXPECT_EQ(dm->CreateDueItem(999, QStringLiteral("X"), 0, 0, 0, eur(5), kDay), 0);
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("Error al crear el vencimiento"));
    EXPECT_EQ(prompts.messages.back().detail,
              QStringLiteral("No se ha encontrado el asociado 999"));
    // A positive balance without the payment that made it.
    db().exec(QStringLiteral("UPDATE Asociados SET Saldo = ? WHERE IdAsociado = ?"),
              {QVariant::fromValue(eur(20)), ana});
    // A balance of 20 with no unlinked payment behind it. The refusal must also undo the due item
    // it was creating, which the equal dump shows.
    const QString before = dumpFile(db());
    EXPECT_EQ(dm->CreateDueItem(ana, QStringLiteral("X"), 0, 0, 0, eur(5), kDay), 0);
    ASSERT_EQ(prompts.count("error"), 2);
    EXPECT_EQ(prompts.messages.back().text,
              QStringLiteral("Error al añadir un vencimiento a un cobro"));
    EXPECT_EQ(prompts.messages.back().detail,
              QStringLiteral("El asociado Pérez, Ana tiene saldo positivo pero no se encuentra el "
                             "cobro donde hizo el pago"));
    EXPECT_EQ(dumpFile(db()), before);
}

TEST_F(MoneyTest, PayDueItemCollectsWhatIsPending)
{
    const int id = dm->CreateDueItem(ana, QStringLiteral("Cuota"), 0, 0, 0, eur(100), kDay);
    addPayment(ana, eur(60));
    db().exec(QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                             "VALUES ((SELECT MAX(IdCobro) FROM Cobros), ?, ?)"),
              {id, QVariant::fromValue(eur(60))});
    db().exec(QStringLiteral("UPDATE Vencimientos SET Pendiente = ? WHERE IdVencimiento = ?"),
              {QVariant::fromValue(eur(40)), id});
    expectConsistent();

    // Of 100 due, 60 is linked by hand. PayDueItem collects only the 40 still pending, dated
    // today, and since Ana pays cash the same 40 goes into the cash book.
    ASSERT_TRUE(dm->PayDueItem(id));
    EXPECT_EQ(pendiente(id), kv::Money());
    EXPECT_EQ(estado(id), 2);
    EXPECT_EQ(money(QStringLiteral("SELECT Importe FROM Cobros ORDER BY IdCobro DESC")), eur(40));
    EXPECT_EQ(sql(QStringLiteral("SELECT Fecha FROM Cobros ORDER BY IdCobro DESC")),
              QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(saldo(ana), kv::Money()); // -100 + 60 + 40
    EXPECT_EQ(money(QStringLiteral("SELECT Ingreso FROM Caja")), eur(40));
    EXPECT_EQ(sql(QStringLiteral("SELECT Concepto || '|' || Detalle FROM Caja")),
              QStringLiteral("Pérez, Ana|Vencimiento: Cuota"));
    expectConsistent();

    // A paid due item and an unknown id are both refused, and together the two calls add two error
    // prompts.
    EXPECT_FALSE(dm->PayDueItem(id));
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se ha podido realizar el cobro"));
    EXPECT_FALSE(dm->PayDueItem(12345));
    EXPECT_EQ(prompts.count("error"), 2);
}

TEST_F(MoneyTest, PayDueItemOutsideTheCashBookMethod)
{
    // Eva pays by method 2, so the payment carries that method and no cash-book entry is made. The
    // amount 12.5 exercises a non-whole value.
    const int bank = addMember(QStringLiteral("Eva"), QStringLiteral("Ruiz"), 2);
    const int id = dm->CreateDueItem(bank, QStringLiteral("Cuota"), 0, 0, 0, eur(12.5), kDay);
    ASSERT_TRUE(dm->PayDueItem(id));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Caja")), 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT IdFormaPago FROM Cobros")), 2);
    EXPECT_EQ(saldo(bank), kv::Money());
    expectConsistent();
}

TEST_F(MoneyTest, DeletePaymentReopensItsDueItems)
{
    // Runs once deleting the payment as returned and once not. The state goes back to 3 or 1
    // respectively, and the rest is the same.
    for (const bool returned : {true, false}) {
        SCOPED_TRACE(returned);
        const int a = dm->CreateDueItem(ana, QStringLiteral("A"), 0, 0, 0, eur(10), kDay);
        const int b = dm->CreateDueItem(ana, QStringLiteral("B"), 0, 0, 0, eur(25), kDay);
        const int cobro = addPayment(ana, eur(35));
        db().exec(QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                                 "VALUES (?, ?, ?), (?, ?, ?)"),
                  {cobro, a, QVariant::fromValue(eur(10)), cobro, b, QVariant::fromValue(eur(25))});
        db().exec(QStringLiteral("UPDATE Vencimientos SET Pendiente = 0, IdVencEstado = 2 "
                                 "WHERE IdVencimiento IN (?, ?)"),
                  {a, b});
        // The cash entry is added so the deletion is seen to remove it.
        dm->AddPaymentToCashBook(cobro);
        const kv::Money before = saldo(ana);
        expectConsistent();

        ASSERT_TRUE(dm->DeletePayment(cobro, returned));
        EXPECT_EQ(pendiente(a), eur(10));
        EXPECT_EQ(pendiente(b), eur(25));
        EXPECT_EQ(estado(a), returned ? 3 : 1);
        EXPECT_EQ(estado(b), returned ? 3 : 1);
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Caja WHERE IdCobro = ?"), {cobro}), 0);
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM CobroVencs")), 0);
        EXPECT_EQ(saldo(ana), before - eur(35));
        // The date shown is the one addPayment gives every payment.
        EXPECT_EQ(lastHistory(), QStringLiteral("Eliminado cobro del 10/01/2026"));
        expectConsistent();
    }
    // An unknown payment is refused without an error prompt.
    EXPECT_FALSE(dm->DeletePayment(4242, false));
    EXPECT_EQ(prompts.count("error"), 0);
}

TEST_F(MoneyTest, DeleteDueItemGivesBackAndFreesWhatItCharged)
{
    const int id = dm->CreateDueItem(ana, QStringLiteral("Curso"), 0, 4, 0, eur(18), kDay);
    // An enrolment and a reservation charged by this due item. Deleting it must set their
    // IdVencimiento back to 0, so they can be charged again, and return the 18 to the balance.
    db().exec(QStringLiteral("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, IdVencimiento, "
                             "Cantidad) VALUES (?, 1, ?, 1)"),
              {ana, id});
    db().exec(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha) "
                             "VALUES (1, ?, ?, '2026-02-02')"),
              {ana, id});
    ASSERT_TRUE(dm->DeleteDueItem(id));
    EXPECT_EQ(saldo(ana), kv::Money());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Vencimientos")), 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT IdVencimiento FROM AsociadoAct")), 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT IdVencimiento FROM Reservas")), 0);
    EXPECT_EQ(lastHistory(), QStringLiteral("Eliminado vencimiento del 01/03/2026"));
    expectConsistent();
    // A second delete of the same id finds nothing and fails.
    EXPECT_FALSE(dm->DeleteDueItem(id));
}

TEST_F(MoneyTest, DeleteDueItemRefusesOneWithPayments)
{
    const int id = dm->CreateDueItem(ana, QStringLiteral("Cuota"), 0, 0, 0, eur(9), kDay);
    ASSERT_TRUE(dm->PayDueItem(id));
    // Once a payment is linked the due item cannot be deleted, and the dump must not change at
    // all.
    const QString before = dumpFile(db());
    EXPECT_FALSE(dm->DeleteDueItem(id));
    EXPECT_EQ(dumpFile(db()), before);
    expectConsistent();
}

TEST_F(MoneyTest, CashBookEntryOfAPaymentListsWhatItPays)
{
    const int a = dm->CreateDueItem(ana, QStringLiteral("Cuota enero"), 0, 0, 0, eur(10), kDay);
    const int cobro = addPayment(ana, eur(10), 1); // in cash
    db().exec(QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                             "VALUES (?, ?, ?)"),
              {cobro, a, QVariant::fromValue(eur(10))});
    db().exec(QStringLiteral("UPDATE Vencimientos SET Pendiente = 0 WHERE IdVencimiento = ?"), {a});
    // The entry takes the payment's date and lists the linked due item with its description, due
    // date and amount, followed by CR LF.
    dm->AddPaymentToCashBook(cobro);
    EXPECT_EQ(sql(QStringLiteral("SELECT Concepto || '|' || Fecha || '|' || Detalle FROM Caja")),
              QStringLiteral("Cobro de Pérez, Ana|2026-01-10|Cuota enero del 01/03/2026 de "
                             "10,00 €\r\n"));
    // An unknown payment is reported through a prompt.
    dm->AddPaymentToCashBook(777);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("Error al añadir el cobro a caja"));
    EXPECT_EQ(prompts.messages.back().detail, QStringLiteral("No se ha encontrado el cobro."));
    expectConsistent();
}

TEST_F(MoneyTest, PastRentedReservationsAreChargedOnce)
{
    db().exec(QStringLiteral("INSERT INTO Material (IdMaterial, Nombre, Alquiler) VALUES "
                             "(1, 'Sala', ?), (2, 'Mesa', 0)"),
              {QVariant::fromValue(eur(15))});
    const QDate past = QDate::currentDate().addDays(-3);
    const QDate future = QDate::currentDate().addDays(3);
    // The two past reservations on the rented Sala, with IdVencimiento NULL and 0, are charged.
    // The future one and the free Mesa are not, so two charges of 15 give -30.
    db().exec(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha) "
                             "VALUES (1, ?, NULL, ?), (1, ?, 0, ?), (1, ?, 0, ?), (2, ?, 0, ?)"),
              {ana, past, ana, past, ana, future, ana, past});
    EXPECT_EQ(dm->GenerateReservationDueItems(), 2);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Reservas WHERE IdVencimiento > 0")), 2);
    EXPECT_EQ(sql(QStringLiteral("SELECT Descripcion FROM Vencimientos LIMIT 1")),
              QStringLiteral("Alquiler Sala"));
    EXPECT_EQ(saldo(ana), eur(-30));
    // Charged reservations now hold their due item id, so a second run finds nothing.
    EXPECT_EQ(dm->GenerateReservationDueItems(), 0);
    expectConsistent();

    db().exec(QStringLiteral("UPDATE Config SET CargoMaterial = 'Alquiler %d'"));
    // Reservations are freed again so the CargoMaterial format is reached, and the call throws
    // instead of returning a count.
    db().exec(QStringLiteral("UPDATE Reservas SET IdVencimiento = 0"));
    EXPECT_THROW(dm->GenerateReservationDueItems(), kv::UserFormatError);
}

// Every operation that moves a member's balance treats an empty balance (a file edited
// elsewhere) as 0, so the change is never lost.
TEST_F(MoneyTest, AnEmptyBalanceCountsAsZero)
{
    struct Case {
        const char *what;
        std::function<void(int member)> run;
        kv::Money expected;
    };
    // Each case empties the balance just before the operation, so the result is that operation
    // alone starting from 0. Paying 30 gives 30, deleting the due item gives 30 back, and deleting
    // the payment takes 25 off.
    const Case cases[] = {
        {"CreateDueItem",
         [&](int m) { dm->CreateDueItem(m, QStringLiteral("Cuota"), 0, 0, 0, eur(30), kDay); },
         eur(-30)},
        {"PayDueItem",
         [&](int m) {
             const int v = dm->CreateDueItem(m, QStringLiteral("Cuota"), 0, 0, 0, eur(30), kDay);
             db().exec(QStringLiteral("UPDATE Asociados SET Saldo = NULL WHERE IdAsociado = ?"),
                       {m});
             dm->PayDueItem(v);
         },
         eur(30)},
        {"DeleteDueItem",
         [&](int m) {
             const int v = dm->CreateDueItem(m, QStringLiteral("Cuota"), 0, 0, 0, eur(30), kDay);
             db().exec(QStringLiteral("UPDATE Asociados SET Saldo = NULL WHERE IdAsociado = ?"),
                       {m});
             dm->DeleteDueItem(v);
         },
         eur(30)},
        {"DeletePayment",
         [&](int m) {
             const int c = addPayment(m, eur(25));
             db().exec(QStringLiteral("UPDATE Asociados SET Saldo = NULL WHERE IdAsociado = ?"),
                       {m});
             dm->DeletePayment(c, false);
         },
         eur(-25)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int m = addMember(QStringLiteral("Sin"), QStringLiteral("Saldo"));
        db().exec(QStringLiteral("UPDATE Asociados SET Saldo = NULL WHERE IdAsociado = ?"), {m});
        c.run(m);
        // The balance must end up holding a number, not left empty.
        EXPECT_FALSE(
            sql(QStringLiteral("SELECT Saldo FROM Asociados WHERE IdAsociado = ?"), {m}).isNull());
        EXPECT_EQ(saldo(m), c.expected);
    }
    EXPECT_EQ(prompts.count("error"), 0);
}

TEST_F(MoneyTest, MemberCodeFollowsTheFormat)
{
    db().exec(QStringLiteral("UPDATE Config SET AutoNumAso = 0, UltCodAso = 41"));
    // With automatic numbering off, no code is proposed.
    EXPECT_EQ(dm->NextMemberCode(), QString());
    db().exec(QStringLiteral("UPDATE Config SET AutoNumAso = 1, FmtCodAso = 'S-%.5d'"));
    // The format gets the last code plus one, 41 + 1 = 42, padded to five digits.
    EXPECT_EQ(dm->NextMemberCode(), QStringLiteral("S-00042"));
    EXPECT_EQ(dm->NextMemberCode(), QStringLiteral("S-00042")); // not consumed by asking
    dm->CommitMemberCode();
    EXPECT_EQ(dm->NextMemberCode(), QStringLiteral("S-00043"));

    QSignalSpy banner(AppObject, &TMyApp::errorShown);
    // With '%s' as the format no code comes back, and a banner points to the options.
    db().exec(QStringLiteral("UPDATE Config SET FmtCodAso = '%s'"));
    EXPECT_EQ(dm->NextMemberCode(), QString());
    ASSERT_FALSE(banner.isEmpty());
    EXPECT_TRUE(banner.last().at(0).toString().contains(
        QStringLiteral("Error al asignar el código de asociado, revise el formato en opciones")));
}

TEST_F(MoneyTest, PurgeKeepsWhatTheOptionsAsk)
{
    const QDateTime old = QDateTime::currentDateTime().addMonths(-5);
    db().exec(QStringLiteral("INSERT INTO Historico (Fecha, Accion) VALUES (?, 'vieja'), "
                             "(?, 'nueva')"),
              {old, QDateTime::currentDateTime()});
    TOptions &opt = AppObject->Options();
    if (!opt.IsDefined(QStringLiteral("MesesHistorico")))
        opt.Define(QStringLiteral("MesesHistorico"), 3);
    // Keeping 0 months keeps every line; keeping 3 months then removes the line five months old.
    opt.SetValue(QStringLiteral("MesesHistorico"), 0);
    dm->PurgeHistory();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Historico")), 2);
    opt.SetValue(QStringLiteral("MesesHistorico"), 3);
    dm->PurgeHistory();
    EXPECT_EQ(sql(QStringLiteral("SELECT Accion FROM Historico")), QStringLiteral("nueva"));
}

TEST_F(MoneyTest, PurgeKeepsPastReservationsOfRentedMaterialUntilTheyAreCharged)
{
    db().exec(QStringLiteral("INSERT INTO Material (Nombre, Alquiler) VALUES ('Pista', ?), "
                             "('Balón', 0)"),
              {QVariant::fromValue(eur(12))});
    const QDate old = QDate::currentDate().addMonths(-4);
    // Rented and never charged, rented and charged, free of charge, and a recent one.
    db().exec(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha, "
                             "Comentario) VALUES (1, ?, 0, ?, 'sin cobrar'), (1, ?, 7, ?, "
                             "'cobrada'), (2, ?, 0, ?, 'gratis'), (1, ?, 0, ?, 'reciente')"),
              {ana, old, ana, old, ana, old, ana, QDate::currentDate()});
    TOptions &opt = AppObject->Options();
    if (!opt.IsDefined(QStringLiteral("MesesReservas")))
        opt.Define(QStringLiteral("MesesReservas"), 1);
    // With one month kept, the four-month-old charged and free reservations go. The uncharged one
    // on rented material stays until it is charged, and the recent one stays by date.
    opt.SetValue(QStringLiteral("MesesReservas"), 1);
    dm->PurgeReservations();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Comentario, ',') FROM (SELECT Comentario "
                                 "FROM Reservas ORDER BY IdReserva)"))
                  .toString(),
              QStringLiteral("sin cobrar,reciente"));
}

TEST_F(MoneyTest, CreditAppliedToTheCurrentDueItem)
{
    // A payment of 50 is left unlinked and a due item of 80 is added by hand, with the balance
    // lowered to match: -30 overall.
    addPayment(ana, eur(50));
    db().exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdVencEstado, Fecha, Importe, "
                             "Pendiente) VALUES (?, 1, '2026-03-01', ?, ?)"),
              {ana, QVariant::fromValue(eur(80)), QVariant::fromValue(eur(80))});
    const int id = int(db().lastInsertId());
    db().exec(QStringLiteral("UPDATE Asociados SET Saldo = Saldo - ? WHERE IdAsociado = ?"),
              {QVariant::fromValue(eur(80)), ana});
    dm->tblAsociado->requery();
    dm->tblVencimiento->requery();
    // ApplyMemberCredit works on the rows the two datasets stand on, so both are requeried and
    // positioned first.
    ASSERT_TRUE(dm->tblAsociado->locate(QStringLiteral("IdAsociado"), ana));
    ASSERT_TRUE(dm->tblVencimiento->locate(QStringLiteral("IdVencimiento"), id));
    ASSERT_TRUE(dm->ApplyMemberCredit());
    // The 50 of credit leaves 80 - 50 = 30 pending.
    EXPECT_EQ(pendiente(id), eur(30));
    EXPECT_EQ(dm->tblVencimiento->fieldByName(QStringLiteral("Pendiente")).asMoney(), eur(30));
    expectConsistent();
    // Nothing left to apply.
    EXPECT_FALSE(dm->ApplyMemberCredit());
    EXPECT_EQ(prompts.messages.back().text,
              QStringLiteral("Error al añadir un vencimiento a un cobro"));
    expectConsistent();
}

TEST_F(MoneyTest, OperationsGoOnAfterThePasswordChanges)
{
    ASSERT_GT(dm->CreateDueItem(ana, QStringLiteral("Antes"), 0, 0, 0, eur(5), kDay), 0);
    // After ChangePassword succeeds, creating, paying and listing due items must still work.
    ASSERT_TRUE(dm->ChangePassword(QStringLiteral("secreta"), QString()));
    const int id = dm->CreateDueItem(ana, QStringLiteral("Después"), 0, 0, 0, eur(7), kDay);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(dm->PayDueItem(id));
    // -5 + (-7 + 7) = -5, and the dataset still lists both due items.
    EXPECT_EQ(saldo(ana), eur(-5));
    EXPECT_EQ(dm->tblVencimiento->recordCount(), 2);
    expectConsistent();
}
