// The money cycle on the demo association through the main window's screens, as a treasurer
// works it: a payment of two due items, a returned receipt, a deleted payment; the file stays
// consistent. With KV_SHOTS set to a folder, each step leaves a picture of the window there.
#include "Comunes/FrameMgr.h"
#include "ProgramFixture.h"
#include "app/Consistency.h"
#include "app/EditCobroFrm.h"
#include "app/PaymentEntry.h"
#include "app/TableCajaFrm.h"
#include "app/TableCobrosFrm.h"
#include "app/TableVencimientosFrm.h"
#include "platform/widgets/DataGrid.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

namespace
{

class DemoWalkthrough : public ProgramTest
{
protected:
    void snap(const QString &name)
    {
        const QString dir = qEnvironmentVariable("KV_SHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QApplication::processEvents();
        main->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
    }
    template <class T> T *open(int item)
    {
        QAction *a = main->ScreenItems.value(item);
        EXPECT_TRUE(a && a->isEnabled());
        if (a)
            a->trigger();
        return qobject_cast<T *>(main->Frames()->ActiveFrame());
    }
    void expectConsistent()
    {
        const kv::ConsistencyReport r = kv::CheckConsistency(db());
        EXPECT_TRUE(r.ok()) << qPrintable(r.problems.join(u'\n'));
    }
};

TEST_F(DemoWalkthrough, PaymentReturnAndDeletionKeepTheDemoConsistent)
{
    ASSERT_TRUE(showDemo());
    expectConsistent();
    // The direct debits of January went to the bank, and January's payments to the accounts.
    db().exec("UPDATE Vencimientos SET CSB19 = 1 WHERE IdFormaPago = 2 AND Fecha < '2026-02-01'");
    db().exec("UPDATE Cobros SET Exportado = 1 WHERE Fecha < '2026-01-10'");
    db().exec("UPDATE Caja SET Exportado = 1 WHERE Fecha < '2026-01-10'");

    // A member who owes at least two due items.
    const int member =
        sql("SELECT IdAsociado FROM Vencimientos WHERE Pendiente > 0 GROUP BY IdAsociado "
            "HAVING COUNT(*) >= 2 ORDER BY IdAsociado LIMIT 1")
            .toInt();
    ASSERT_GT(member, 0);
    const kv::Money saldoBefore = kv::Money::fromRaw(
        sql("SELECT Saldo FROM Asociados WHERE IdAsociado = ?", {member}).toLongLong());

    // "&Cobros": a new payment, the member, two due items, "Aceptar".
    auto *payments = open<TTableCobros>(17);
    ASSERT_NE(payments, nullptr);
    payments->actNew->trigger();
    auto *edit = qobject_cast<TEditCobro *>(payments->Child());
    ASSERT_NE(edit, nullptr);
    const int index = edit->cmbAsociado->findData(qint64(member));
    ASSERT_GE(index, 0);
    edit->cmbAsociado->setCurrentIndex(index);
    emit edit->cmbAsociado->activated(index);
    ASSERT_GE(edit->Entry()->Pending->recordCount(), 2);
    const int first = int(edit->Entry()->Pending->record(0).integer("IdVencimiento"));
    const int second = int(edit->Entry()->Pending->record(1).integer("IdVencimiento"));
    snap(QStringLiteral("01-cobro-nuevo"));
    edit->dbgVenc->setCurrentRow(0);
    edit->btnAdd->click();
    edit->dbgVenc->setCurrentRow(0);
    edit->btnAdd->click();
    ASSERT_EQ(edit->Entry()->Links->recordCount(), 2);
    const kv::Money amount = edit->LinkedTotal();
    snap(QStringLiteral("02-cobro-dos-vencimientos"));
    edit->btnOk->click();
    ASSERT_EQ(payments->Child(), nullptr);
    for (int v : {first, second})
        EXPECT_EQ(sql("SELECT IdVencEstado FROM Vencimientos WHERE IdVencimiento = ?", {v}).toInt(),
                  2);
    EXPECT_EQ(kv::Money::fromRaw(
                  sql("SELECT Saldo FROM Asociados WHERE IdAsociado = ?", {member}).toLongLong()),
              saldoBefore + amount);
    snap(QStringLiteral("03-lista-cobros"));
    expectConsistent();

    // "Vencimientos": a receipt paid on its own is returned by the bank.
    const int returned = sql("SELECT l.IdVencimiento FROM CobroVencs l WHERE l.IdCobro IN "
                             "(SELECT IdCobro FROM CobroVencs GROUP BY IdCobro "
                             "HAVING COUNT(*) = 1) ORDER BY l.IdCobroVenc LIMIT 1")
                             .toInt();
    ASSERT_GT(returned, 0);
    auto *dueItems = open<TTableVencimientos>(16);
    ASSERT_NE(dueItems, nullptr);
    ASSERT_TRUE(dueItems->Table->locate("IdVencimiento", returned));
    const int cobros = sql("SELECT COUNT(*) FROM Cobros").toInt();
    dueItems->actDevolver->trigger();
    EXPECT_EQ(prompts.messages.back().text, "Existe un cobro de este vencimiento");
    EXPECT_EQ(
        sql("SELECT IdVencEstado FROM Vencimientos WHERE IdVencimiento = ?", {returned}).toInt(),
        3);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros").toInt(), cobros - 1);
    snap(QStringLiteral("04-vencimiento-devuelto"));
    expectConsistent();

    // "&Cobros": a payment entered by mistake is deleted.
    payments = open<TTableCobros>(17);
    const int wrong =
        sql("SELECT MIN(IdCobro) FROM Cobros WHERE COALESCE(Exportado, 0) = 0").toInt();
    ASSERT_TRUE(payments->Table->locate("IdCobro", wrong));
    ASSERT_TRUE(payments->actDelete->isEnabled());
    payments->actDelete->trigger();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros WHERE IdCobro = ?", {wrong}).toInt(), 0);
    snap(QStringLiteral("05-cobro-eliminado"));
    expectConsistent();

    auto *cash = open<TTableCaja>(19);
    ASSERT_NE(cash, nullptr);
    snap(QStringLiteral("06-diario-de-caja"));
    ASSERT_TRUE(main->CloseDatabase());
}

// A payment being entered on the demo, for Laura Medina Domínguez (85,00 € owed: 35, 40 and
// 10): while its screen is open with two due items linked, "Vencimientos" finds no payment to
// undo and "&Cobros" none to delete; "Aceptar" then leaves her owing 35,00 €.
TEST_F(DemoWalkthrough, AnOpenPaymentIsSeenByNoOtherScreen)
{
    ASSERT_TRUE(showDemo());
    const int laura = sql("SELECT IdAsociado FROM Asociados WHERE Nombre = 'Laura' AND "
                          "Apellidos = 'Medina Domínguez'")
                          .toInt();
    ASSERT_GT(laura, 0);
    auto saldo = [&] {
        return kv::Money::fromRaw(
            sql("SELECT Saldo FROM Asociados WHERE IdAsociado = ?", {laura}).toLongLong());
    };
    ASSERT_EQ(saldo(), kv::Money::fromCents(-8500));
    const int paymentsBefore = sql("SELECT COUNT(*) FROM Cobros").toInt();

    auto *payments = open<TTableCobros>(17);
    ASSERT_NE(payments, nullptr);
    payments->actNew->trigger();
    auto *edit = qobject_cast<TEditCobro *>(payments->Child());
    ASSERT_NE(edit, nullptr);
    const int index = edit->cmbAsociado->findData(qint64(laura));
    ASSERT_GE(index, 0);
    edit->cmbAsociado->setCurrentIndex(index);
    emit edit->cmbAsociado->activated(index);
    ASSERT_EQ(edit->Entry()->Pending->recordCount(), 3);
    const int first = int(edit->Entry()->Pending->record(0).integer("IdVencimiento"));
    for (int i = 0; i < 2; ++i) {
        edit->dbgVenc->setCurrentRow(0);
        edit->btnAdd->click();
    }
    ASSERT_EQ(edit->LinkedTotal(), kv::Money::fromCents(5000));
    snap(QStringLiteral("10-cobro-abierto"));

    // "Vencimientos": the linked due item has no payment to undo.
    auto *dueItems = open<TTableVencimientos>(16);
    ASSERT_NE(dueItems, nullptr);
    ASSERT_TRUE(dueItems->Table->locate("IdVencimiento", first));
    prompts.confirmAnswers = {false};
    dueItems->actDevolver->trigger();
    EXPECT_EQ(prompts.messages.back().text, "Va a anotar el vencimiento como devuelto");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros").toInt(), paymentsBefore);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros WHERE IdAsociado = ?", {laura}).toInt(),
              sql("SELECT COUNT(*) FROM Cobros WHERE IdAsociado = ? AND IdCobro IN (SELECT "
                  "IdCobro FROM CobroVencs)",
                  {laura})
                  .toInt());
    EXPECT_EQ(saldo(), kv::Money::fromCents(-8500));
    expectConsistent();

    // Back on the payment: accepted whole.
    main->ScreenItems.value(17)->trigger();
    edit->btnOk->click();
    EXPECT_EQ(payments->Child(), nullptr);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros").toInt(), paymentsBefore + 1);
    EXPECT_EQ(saldo(), kv::Money::fromCents(-3500));
    snap(QStringLiteral("11-cobro-aceptado"));
    expectConsistent();
    ASSERT_TRUE(main->CloseDatabase());
}

} // namespace
