// A failure injected at each statement of each money operation leaves the file exactly as it
// was, the datasets holding only what is in the file and none of them editing.
#include "AssocFixture.h"

#include <functional>

namespace
{
const QDate kDay(2026, 3, 1);
}

class RollbackTest : public AssocTest
{
protected:
    using Operation = std::function<bool()>;

    // Runs op with the n-th statement failing (0: none); returns what op returned.
    bool runFailingAt(const Operation &op, int n, int *count = nullptr)
    {
        int seen = 0;
        db().setFaultHook([&](const QString &) { return ++seen == n; });
        bool result = false;
        try {
            result = op();
        } catch (const kv::data::DataError &) {
            result = false;
        }
        db().setFaultHook(nullptr);
        if (count)
            *count = seen;
        return result;
    }

    void expectRollbackAtEveryStep(const char *name, const Operation &op)
    {
        SCOPED_TRACE(name);
        // How many statements the operation runs, measured inside a transaction undone after.
        // The module's tables are read first, as the checks below read them after each run:
        // a table's first reading is not one of the operation's statements.
        for (const auto &e : dm->Tables())
            if (e.dataset->isActive())
                e.dataset->recordCount();
        int steps = 0;
        {
            kv::data::Transaction probe(db());
            ASSERT_TRUE(runFailingAt(op, 0, &steps));
        }
        ASSERT_GT(steps, 2);
        const QString before = dumpFile(db());
        for (int n = 1; n <= steps; ++n) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(runFailingAt(op, n));
            EXPECT_EQ(dumpFile(db()), before);
            for (const auto &e : dm->Tables())
                EXPECT_FALSE(e.dataset->isEditing()) << qPrintable(e.name);
            EXPECT_EQ(dm->tblVencimiento->recordCount(),
                      sql(QStringLiteral("SELECT COUNT(*) FROM Vencimientos")).toInt());
            EXPECT_EQ(db().transactionDepth(), 0);
        }
        expectConsistent();
        EXPECT_TRUE(runFailingAt(op, 0));
        expectConsistent();
    }
};

TEST_F(RollbackTest, EveryMoneyOperationIsAllOrNothing)
{
    const int m = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    addPayment(m, eur(50)); // credit for the next due item

    expectRollbackAtEveryStep("CreateDueItem", [&] {
        return dm->CreateDueItem(m, QStringLiteral("Cuota"), 0, 0, 1, eur(30), kDay) > 0;
    });

    const int toPay = dm->CreateDueItem(m, QStringLiteral("Cuota"), 0, 0, 0, eur(40), kDay);
    expectRollbackAtEveryStep("PayDueItem", [&] { return dm->PayDueItem(toPay); });

    const int toDelete = dm->CreateDueItem(m, QStringLiteral("Curso"), 0, 3, 0, eur(12), kDay);
    db().exec(QStringLiteral("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, IdVencimiento, "
                             "Cantidad) VALUES (?, 1, ?, 1)"),
              {m, toDelete});
    expectRollbackAtEveryStep("DeleteDueItem", [&] { return dm->DeleteDueItem(toDelete); });

    const int a = dm->CreateDueItem(m, QStringLiteral("A"), 0, 0, 0, eur(10), kDay);
    const int b = dm->CreateDueItem(m, QStringLiteral("B"), 0, 0, 0, eur(15), kDay);
    const int cobro = addPayment(m, eur(25));
    db().exec(QStringLiteral("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                             "VALUES (?, ?, ?), (?, ?, ?)"),
              {cobro, a, QVariant::fromValue(eur(10)), cobro, b, QVariant::fromValue(eur(15))});
    db().exec(QStringLiteral("UPDATE Vencimientos SET Pendiente = 0, IdVencEstado = 2 "
                             "WHERE IdVencimiento IN (?, ?)"),
              {a, b});
    dm->AddPaymentToCashBook(cobro);
    expectConsistent();
    expectRollbackAtEveryStep("DeletePayment", [&] { return dm->DeletePayment(cobro, true); });

    db().exec(QStringLiteral("INSERT INTO Material (Nombre, Alquiler) VALUES ('Sala', ?)"),
              {QVariant::fromValue(eur(20))});
    db().exec(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, Fecha) "
                             "VALUES (last_insert_rowid(), ?, ?)"),
              {m, QDate::currentDate().addDays(-1)});
    expectRollbackAtEveryStep("GenerateReservationDueItems",
                              [&] { return dm->GenerateReservationDueItems() == 1; });
}
