// The due-item, payment and cash-book lists and their record screens over a real association
// file: enabling, the guards on deleting, "&Cobrar", "&Devolver", marking as not exported, the
// cash-book balance and the locked amounts, each followed by the consistency check.
#include "DiskFull.h"
#include "app/MoneyLists.h"
#include "MoneyFixture.h"
#include "app/EditAsociadoFrm.h"
#include "app/EditCajaFrm.h"
#include "app/EditVencimientoFrm.h"
#include "app/PanelResumenFrm.h"

#include "Comunes/WaitDlg.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/NavPane.h"

#include <QProgressBar>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <functional>
#include <tuple>

using kv::Money;
using kv::data::Dataset;

namespace
{

// Calls seen with every window as it shows.
class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(std::function<void(QWidget *)> seen) : m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            m_seen(static_cast<QWidget *>(o));
        return false;
    }

private:
    std::function<void(QWidget *)> m_seen;
};

class MoneyLists : public MoneyTest
{
protected:
    // A payment taken through the payment screen over the given due items.
    int pay(const std::vector<int> &items, const QString &amount = {})
    {
        TTableCobros *list = payments();
        TEditCobro *edit = newPayment(list);
        for (int v : items) {
            EXPECT_TRUE(edit->Entry()->Pending->locate("IdVencimiento", v));
            edit->btnAdd->click();
        }
        if (!amount.isEmpty())
            typeAmount(edit, amount);
        edit->btnOk->click();
        EXPECT_EQ(list->Child(), nullptr) << qPrintable(takeBanner().join('|'));
        return sql("SELECT MAX(IdCobro) FROM Cobros").toInt();
    }
    static void select(TMyFrameTable *list, const QString &key, const QList<int> &ids)
    {
        list->DBGrid->clearMarks();
        for (int id : ids) {
            ASSERT_TRUE(list->Table->locate(key, id));
            list->DBGrid->setMarked(list->Table->recNo(), true);
        }
    }
};

TEST_F(MoneyLists, DueItemsDeletedOnlyWhileNothingIsPaid)
{
    const int whole = due(eur(50), "Entera");
    const int part = due(eur(50), "Parcial");
    const int other = due(eur(10), "Otra");
    pay({part}, "20");
    EXPECT_EQ(pendiente(part), eur(30));

    TTableVencimientos *list = dueItems();
    ASSERT_TRUE(list->Table->locate("IdVencimiento", whole));
    EXPECT_TRUE(list->actDelete->isEnabled());
    ASSERT_TRUE(list->Table->locate("IdVencimiento", part));
    EXPECT_FALSE(list->actDelete->isEnabled());

    // Among several selected rows the paid one stays, told in the banner; the others go.
    select(list, "IdVencimiento", {whole, part, other});
    ASSERT_TRUE(list->Table->locate("IdVencimiento", whole));
    list->actDelete->trigger();
    EXPECT_EQ(takeBanner(), QStringList{"1 vencimiento no se ha eliminado porque está asociado a "
                                        "un cobro"});
    EXPECT_EQ(count("Vencimientos"), 1);
    EXPECT_EQ(list->Table->recordCount(), 1);
    EXPECT_EQ(saldo(member), eur(-30));
    expectConsistent();
}

// A money operation of the data module that writes the due items or the payments in SQL is told
// to their open lists: once the program is idle they show the file, without being shown again.
TEST_F(MoneyLists, OpenListsFollowTheMoneyOperations)
{
    const int gone = due(eur(30), "Borrada");
    const int paid = due(eur(20), "Pagada");
    TTableVencimientos *venc = dueItems();
    TTableCobros *cobros = payments();
    ASSERT_EQ(venc->Table->recordCount(), 2);
    ASSERT_EQ(cobros->Table->recordCount(), 0);
    ASSERT_TRUE(dm->DeleteDueItem(gone));
    const int payment = pay({paid});
    for (Dataset *ds : {venc->Table, cobros->Table})
        while (ds->isReadingRows())
            QCoreApplication::processEvents();
    EXPECT_EQ(venc->Table->recordCount(), 1);
    EXPECT_EQ(venc->DBGrid->rowCount(), 1);
    ASSERT_TRUE(venc->Table->locate("IdVencimiento", paid));
    EXPECT_EQ(venc->Table->value("Pendiente").value<Money>(), Money());
    ASSERT_EQ(cobros->Table->recordCount(), 1);
    EXPECT_EQ(cobros->Table->record(0).integer("IdCobro"), payment);
}

TEST_F(MoneyLists, CobrarOpensThePaymentScreenWithTheDueItemLinked)
{
    dm->tblFormaPago->last();
    db().exec("UPDATE Asociados SET IdFormaPago = 3 WHERE IdAsociado = ?", {member});
    const int v = due(eur(50));
    const int nothing = due(eur(5));
    pay({nothing});
    pay({v}, "30");
    ASSERT_EQ(pendiente(v), eur(20));

    TTableVencimientos *list = dueItems();
    ASSERT_TRUE(list->Table->locate("IdVencimiento", nothing));
    EXPECT_FALSE(list->actCobrar->isEnabled()); // nothing pending
    select(list, "IdVencimiento", {v, nothing});
    EXPECT_FALSE(list->actCobrar->isEnabled()); // two rows selected
    list->DBGrid->clearMarks();
    ASSERT_TRUE(list->Table->locate("IdVencimiento", v));
    ASSERT_TRUE(list->actCobrar->isEnabled());

    TEditCobro *edit = list->actCobrarExecute();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(list->Child(), edit);
    Dataset &p = *list->tblCobros;
    EXPECT_EQ(p.value("IdAsociado").toInt(), member);
    EXPECT_EQ(p.value("Fecha").toDate(), QDate::currentDate());
    EXPECT_EQ(p.value("IdFormaPago").toInt(), 3);
    EXPECT_EQ(p.value("Importe").value<Money>(), eur(20));
    EXPECT_EQ(pendiente(v), eur(20)); // linked on the screen only, until "Aceptar"
    EXPECT_EQ(edit->Entry()->Links->recordCount(), 1);
    EXPECT_EQ(edit->Entry()->Links->value("Pendiente").value<Money>(), Money());
    EXPECT_EQ(edit->LinkedTotal(), eur(20));
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(estado(v), 2);
    EXPECT_EQ(count("Caja"), 0); // a transfer does not go to the cash book
    // The list shows the new amounts.
    ASSERT_TRUE(list->Table->locate("IdVencimiento", v));
    EXPECT_EQ(list->Table->value("Pendiente").value<Money>(), Money());
    EXPECT_EQ(list->Table->value("Estado").toString(), "Cobrado");
    expectConsistent();
}

TEST_F(MoneyLists, DevolverUndoesThePaymentThatCoversTheDueItem)
{
    const int a = due(eur(10), "A");
    const int b = due(eur(20), "B");
    const int c = due(eur(30), "C");
    const int alone = due(eur(40), "Sola");
    const int unpaid = due(eur(50), "Sin pagar");
    const int twice = due(eur(60), "Dos cobros");
    pay({a, b, c});
    pay({alone});
    const int first = pay({twice}, "25");
    pay({twice}, "35");

    TTableVencimientos *list = dueItems();
    // Paid together with two more: one question, then all three are pending and returned.
    ASSERT_TRUE(list->Table->locate("IdVencimiento", b));
    prompts.confirmAnswers = {false};
    list->actDevolver->trigger();
    EXPECT_EQ(prompts.messages.back().text,
              "Existe un cobro de este vencimiento junto a 2 vencimientos más");
    EXPECT_EQ(estado(b), 2); // "no" changes nothing
    list->actDevolver->trigger();
    EXPECT_EQ(prompts.messages.back().caption, "Devolver vencimiento");
    EXPECT_EQ(prompts.messages.back().detail,
              "Si continua será eliminado y se devolverán todos los vencimientos ¿está seguro?");
    for (const auto &[v, amount] : {std::pair{a, 10}, {b, 20}, {c, 30}}) {
        EXPECT_EQ(pendiente(v), eur(amount));
        EXPECT_EQ(estado(v), 3);
    }

    ASSERT_TRUE(list->Table->locate("IdVencimiento", alone));
    list->actDevolver->trigger();
    EXPECT_EQ(prompts.messages.back().text, "Existe un cobro de este vencimiento");
    EXPECT_EQ(prompts.messages.back().detail, "Si continua será eliminado ¿está seguro?");
    EXPECT_EQ(estado(alone), 3);
    EXPECT_EQ(pendiente(alone), eur(40));

    // Two partial payments: only the first one found is undone.
    ASSERT_TRUE(list->Table->locate("IdVencimiento", twice));
    list->actDevolver->trigger();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros WHERE IdCobro = ?", {first}).toInt(), 0);
    EXPECT_EQ(pendiente(twice), eur(25));

    // Unpaid: only marked returned.
    ASSERT_TRUE(list->Table->locate("IdVencimiento", unpaid));
    list->actDevolver->trigger();
    EXPECT_EQ(prompts.messages.back().text, "Va a anotar el vencimiento como devuelto");
    EXPECT_EQ(prompts.messages.back().detail, "¿Está seguro?");
    EXPECT_EQ(estado(unpaid), 3);
    EXPECT_EQ(pendiente(unpaid), eur(50));
    EXPECT_EQ(saldo(member), eur(-175));
    EXPECT_TRUE(takeBanner().isEmpty());
    expectConsistent();

    // With no row there is nothing to return.
    list->Table->setFilter([](const kv::data::RecordView &) { return false; });
    list->UpdateActions();
    EXPECT_FALSE(list->actDevolver->isEnabled());
}

// The accounting program keeps the entry of an exported payment: "&Devolver" says so first, and
// "No" to either question leaves the file as it was.
TEST_F(MoneyLists, DevolverOfAnExportedPaymentAsksFirstAndNoChangesNothing)
{
    const int v = due(eur(30), "Exportada");
    const int p = pay({v});
    db().exec("UPDATE Cobros SET Exportado = 1 WHERE IdCobro = ?", {p});
    const QString exportedText =
        "El cobro ya se ha exportado a contabilidad: tendrá que anular el asiento en el "
        "programa de contabilidad. ¿Desea devolverlo?";
    TTableVencimientos *list = dueItems();
    const QString before = dumpFile(db());
    struct Case {
        std::deque<bool> answers;
        QStringList asked; // the texts of the questions, in order
    } refused[] = {
        {{false}, {exportedText}},
        {{true, false}, {exportedText, "Existe un cobro de este vencimiento"}},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.answers.size());
        ASSERT_TRUE(list->Table->locate("IdVencimiento", v));
        prompts.messages.clear();
        prompts.confirmAnswers = c.answers;
        list->actDevolver->trigger();
        QStringList asked;
        for (const auto &m : prompts.messages) {
            EXPECT_EQ(m.caption, "Devolver vencimiento");
            asked << m.text;
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(dumpFile(db()), before);
    }
    // Yes to both: returned as any other payment.
    ASSERT_TRUE(list->Table->locate("IdVencimiento", v));
    prompts.messages.clear();
    prompts.confirmAnswers = {true, true};
    list->actDevolver->trigger();
    EXPECT_EQ(prompts.count("confirm"), 2);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros WHERE IdCobro = ?", {p}).toInt(), 0);
    EXPECT_EQ(estado(v), 3);
    EXPECT_EQ(pendiente(v), eur(30));
    EXPECT_TRUE(takeBanner().isEmpty());
    expectConsistent();

    // A payment not exported is asked about once, as before.
    const int w = due(eur(20), "Sin exportar");
    pay({w});
    list = dueItems();
    ASSERT_TRUE(list->Table->locate("IdVencimiento", w));
    prompts.messages.clear();
    list->actDevolver->trigger();
    ASSERT_EQ(prompts.count("confirm"), 1);
    EXPECT_EQ(prompts.messages.back().text, "Existe un cobro de este vencimiento");
    EXPECT_EQ(estado(w), 3);
}

TEST_F(MoneyLists, TabsShowDueItemsByOrigin)
{
    dm->CreateDueItem(member, "Cuota", 0, 0, 4, eur(1), QDate(2026, 1, 1));
    dm->CreateDueItem(member, "Actividad", 0, 7, 0, eur(2), QDate(2026, 1, 1));
    dm->CreateDueItem(member, "Material", 3, 0, 0, eur(3), QDate(2026, 1, 1));
    TTableVencimientos *list = dueItems();
    const QStringList expected[] = {
        {"Cuota", "Actividad", "Material"}, {"Cuota"}, {"Actividad"}, {"Material"}};
    for (int tab = 0; tab < 4; ++tab) {
        list->TabControl->setCurrentIndex(tab);
        QStringList shown;
        for (int i = 0; i < list->Table->recordCount(); ++i)
            shown << list->Table->record(i).text("Descripcion");
        EXPECT_EQ(shown, expected[tab]) << tab;
    }
}

TEST_F(MoneyLists, DeletingAPaymentUndoesItUntilItIsExported)
{
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    const int v3 = due(eur(5));
    const int forty = pay({v1, v2}, "40");
    const int exported = pay({v3});
    db().exec("UPDATE Cobros SET Exportado = 1 WHERE IdCobro = ?", {exported});
    ASSERT_EQ(count("Caja"), 2);

    TTableCobros *list = payments();
    list->RefreshData();
    ASSERT_TRUE(list->Table->locate("IdCobro", exported));
    EXPECT_FALSE(list->actDelete->isEnabled());
    EXPECT_TRUE(list->actUnexported->isVisible());
    ASSERT_TRUE(list->Table->locate("IdCobro", forty));
    EXPECT_TRUE(list->actDelete->isEnabled());
    EXPECT_FALSE(list->actUnexported->isVisible());

    // Both selected: the exported one stays, told in the banner.
    select(list, "IdCobro", {forty, exported});
    ASSERT_TRUE(list->Table->locate("IdCobro", forty));
    list->actDelete->trigger();
    EXPECT_EQ(takeBanner(), QStringList{"1 cobro no se ha eliminado porque está contabilizado"});
    EXPECT_EQ(count("Cobros"), 1);
    EXPECT_EQ(pendiente(v1), eur(30));
    EXPECT_EQ(pendiente(v2), eur(20));
    EXPECT_EQ(estado(v1), 1);
    EXPECT_EQ(count("Caja"), 1);
    EXPECT_EQ(saldo(member), eur(-50));
    expectConsistent();

    // Marked as not exported, it can go.
    ASSERT_TRUE(list->Table->locate("IdCobro", exported));
    list->actUnexported->trigger();
    EXPECT_EQ(prompts.messages.back().caption, "Marcar como no exportado");
    EXPECT_EQ(prompts.messages.back().text, "Va a marcar el cobro como no exportado");
    EXPECT_EQ(sql("SELECT Exportado FROM Cobros").toInt(), 0);
    EXPECT_TRUE(list->actDelete->isEnabled());
    EXPECT_FALSE(list->actUnexported->isVisible());

    // A deletion that fails is told, never ignored.
    db().setFaultHook([](const QString &s) { return s.startsWith("DELETE FROM Cobros"); });
    list->actDelete->trigger();
    db().setFaultHook(nullptr);
    const QStringList failed = takeBanner();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].startsWith("No se ha podido eliminar el registro: "))
        << qPrintable(failed[0]);
    EXPECT_EQ(count("Cobros"), 1);
    list->actDelete->trigger();
    EXPECT_EQ(count("Cobros"), 0);
    EXPECT_EQ(count("Caja"), 0);
    expectConsistent();
}

// "Marcar como no contabilizado" over the rows marked, or every row after "Seleccionar todo", is
// done at once in the file; the wait window's "Cancelar", pressed while the rows are being
// written, leaves every one of them as it was. The same for the cash book.
TEST_F(MoneyLists, MarkingAsNotExportedIsOneWorkThatCancelarUndoes)
{
    const int v = due(eur(5));
    pay({v});
    db().exec("INSERT INTO Caja (IdCobro, Fecha, Concepto, Ingreso, Gasto) VALUES "
              "(0, '2026-02-01', 'Venta', 1000000, 0)");
    // Many exported rows of each (copies, which only this test's lists read).
    for (int i = 0; i < 12; ++i) {
        db().exec("INSERT INTO Cobros (IdAsociado, Fecha, Importe, IdFormaPago) SELECT IdAsociado, "
                  "Fecha, Importe, IdFormaPago FROM Cobros");
        db().exec("INSERT INTO Caja (IdCobro, Fecha, Concepto, Ingreso, Gasto) SELECT 0, Fecha, "
                  "Concepto, Ingreso, Gasto FROM Caja WHERE IdCobro = 0");
    }
    ASSERT_EQ(count("Cobros"), 4096);
    const auto exported = [this](const char *table) {
        return sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Exportado <> 0").arg(table))
            .toInt();
    };
    const int saved = TMyFrameTable::BulkAnswerMs;
    TMyFrameTable::BulkAnswerMs = 0;
    const auto restore = qScopeGuard([saved] { TMyFrameTable::BulkAnswerMs = saved; });

    // Each list opened, with its command.
    using Opened = std::pair<TMyFrameTable *, QAction *>;
    const std::pair<const char *, std::function<Opened()>> lists[] = {
        {"Cobros",
         [&] {
             TTableCobros *l = payments();
             return Opened{l, l->actUnexported};
         }},
        {"Caja", [&] {
             TTableCaja *l = cashBook();
             return Opened{l, l->actUnexported};
         }}};
    for (const auto &[table, open] : lists) {
        SCOPED_TRACE(table);
        db().exec(QStringLiteral("UPDATE %1 SET Exportado = 1").arg(table));
        const auto [list, unexported] = open();
        list->RefreshData();
        const int rows = count(table);
        ASSERT_EQ(list->Table->recordCount(), rows);
        list->DBGrid->setCurrentRow(0);
        ASSERT_TRUE(unexported->isVisible());

        // Three rows marked: those three.
        QList<qint64> three;
        list->DBGrid->clearMarks();
        for (int row : {3, 100, 4000}) {
            list->DBGrid->setMarked(row, true);
            three << list->Table->rowIdAt(row);
        }
        unexported->trigger();
        EXPECT_EQ(exported(table), rows - 3);
        for (qint64 id : three)
            EXPECT_EQ(
                sql(QStringLiteral("SELECT Exportado FROM %1 WHERE rowid = ?").arg(table), {id})
                    .toInt(),
                0);
        EXPECT_EQ(list->DBGrid->markedCount(), 0);
        db().exec(QStringLiteral("UPDATE %1 SET Exportado = 1").arg(table));
        list->RefreshData();

        // Every row, and "Cancelar" pressed once half the work is done: nothing changes.
        list->actSelectAll->trigger();
        ASSERT_EQ(list->DBGrid->markedCount(), rows);
        int pressedAt = -1;
        QMetaObject::Connection watch;
        const auto pressCancel = [&](QWidget *w) {
            auto *wait = qobject_cast<TfrmMyAppWait *>(w);
            if (!wait || watch)
                return;
            watch = QObject::connect(wait->ProgressBar, &QProgressBar::valueChanged, wait,
                                     [&, wait](int value) {
                                         if (pressedAt >= 0 || value < 600)
                                             return;
                                         pressedAt = value;
                                         QTest::mouseClick(wait->btnCancel, Qt::LeftButton);
                                     });
        };
        ShowWatcher shown(pressCancel);
        unexported->trigger();
        EXPECT_GE(pressedAt, 600);
        EXPECT_LT(pressedAt, 1000);
        EXPECT_EQ(exported(table), rows);
        EXPECT_EQ(prompts.messages.back().text,
                  QStringLiteral("Va a marcar como no exportados %1 %2")
                      .arg(rows)
                      .arg(qstrcmp(table, "Cobros") == 0 ? "cobros" : "apuntes"));
        // Let run, it is done whole.
        QObject::disconnect(watch);
        list->actSelectAll->trigger();
        unexported->trigger();
        EXPECT_EQ(exported(table), 0);
        EXPECT_FALSE(unexported->isVisible());
        EXPECT_EQ(list->Table->record(0).flag("Exportado"), false);
        list->Close();
    }
}

TEST_F(MoneyLists, CashBookBalanceAndItsGuards)
{
    const int v = due(eur(25));
    const int payment = pay({v});
    db().exec("INSERT INTO Caja (IdCobro, Fecha, Concepto, Ingreso, Gasto) VALUES "
              "(0, '2026-02-01', 'Venta', 1000000, 0), (0, '2026-02-02', 'Compra', 0, 300000), "
              "(0, '2026-02-03', 'Cerrado', 0, 10000)");
    db().exec("UPDATE Caja SET Exportado = 1 WHERE Concepto = 'Cerrado'");
    TTableCaja *list = cashBook();
    // 25 + 100 - 30 - 1
    const int concepto = list->Model->columnOf("Concepto");
    EXPECT_EQ(list->DBGrid->footerText(concepto), "Saldo: " + eur(94).toSpanish());
    EXPECT_EQ(list->DBGrid->footerText(list->Model->columnOf("Ingreso")), eur(125).toSpanish());

    ASSERT_TRUE(list->Table->locate("IdCobro", payment));
    EXPECT_FALSE(list->actDelete->isEnabled()); // made by a payment
    EXPECT_TRUE(list->actEdit->isEnabled());
    ASSERT_TRUE(list->Table->locate("Concepto", "Cerrado"));
    EXPECT_FALSE(list->actDelete->isEnabled()); // exported
    EXPECT_FALSE(list->actEdit->isEnabled());
    EXPECT_TRUE(list->actUnexported->isVisible());
    ASSERT_TRUE(list->Table->locate("Concepto", "Venta"));
    EXPECT_TRUE(list->actDelete->isEnabled());

    // All four selected: the payment's and the exported entry stay, told in one line.
    list->DBGrid->markAll();
    list->actDelete->trigger();
    EXPECT_EQ(takeBanner(), QStringList{"1 apunte no se ha eliminado porque pertenece a un cobro; "
                                        "1 apunte no se ha eliminado porque está contabilizado"});
    EXPECT_EQ(count("Caja"), 2);
    EXPECT_EQ(list->DBGrid->footerText(concepto), "Saldo: " + eur(24).toSpanish());
    expectConsistent();
}

// Ten due items of 99.999.999.999.999 € (a file written by another program): the footer of the
// due-item list and the summary's "Últimos vencimientos emitidos" say that the sum is out of
// range, instead of a wrapped figure or an error reading the file.
TEST_F(MoneyLists, TotalsOutOfRangeSaySoInTheFooterAndTheSummary)
{
    for (int i = 0; i < 10; ++i)
        db().exec("INSERT INTO Vencimientos (IdAsociado, IdFormaPago, IdVencEstado, Fecha, "
                  "Descripcion, Importe, Pendiente) VALUES (?, 1, 1, '2026-01-05', 'Enorme', ?, ?)",
                  {member, qint64(Money::fromUnits(99999999999999).raw()),
                   qint64(Money::fromUnits(99999999999999).raw())});
    TTableVencimientos *list = dueItems();
    list->RefreshData();
    for (const char *column : {"Importe", "Pendiente"})
        EXPECT_EQ(list->DBGrid->footerText(list->Model->columnOf(column)),
                  QStringLiteral("Suma fuera de límites"))
            << column;
    EXPECT_TRUE(kv::SumOf(*list->Table, QStringLiteral("Importe")).isOutOfRange());
    kv::data::Query q(db(), TPanelResumen::TileSql(QStringLiteral("VencsPends")));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.toMoney(q.columnIndex(QStringLiteral("Total"))).isOutOfRange());
    EXPECT_TRUE(takeBanner().isEmpty());
}

TEST_F(MoneyLists, CashEntryOfAPaymentKeepsItsDateAndAmount)
{
    const int v = due(eur(25));
    pay({v});
    TTableCaja *list = cashBook();
    list->actEdit->trigger();
    auto *edit = qobject_cast<TEditCaja *>(list->Child());
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->dtpFecha->isEnabled());
    EXPECT_FALSE(edit->edtIngreso->isEnabled());
    EXPECT_FALSE(edit->edtGasto->isEnabled());
    EXPECT_TRUE(edit->edtConcepto->isEnabled());
    EXPECT_TRUE(edit->dbmDetalle->isEnabled());
    edit->edtConcepto->selectAll();
    QTest::keyClicks(edit->edtConcepto, "Cobro en mano");
    edit->btnOk->click();
    EXPECT_EQ(sql("SELECT Concepto FROM Caja").toString(), "Cobro en mano");
    EXPECT_EQ(money("SELECT Ingreso FROM Caja"), eur(25));
    expectConsistent();
}

TEST_F(MoneyLists, ManualEntryHoldsAnIncomeOrAnExpense)
{
    TTableCaja *list = cashBook();
    list->actNew->trigger();
    auto *edit = qobject_cast<TEditCaja *>(list->Child());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(list->Table->value("Fecha").toDate(), QDate::currentDate());
    EXPECT_TRUE(edit->edtIngreso->isEnabled());
    EXPECT_TRUE(edit->edtGasto->isEnabled());
    edit->edtIngreso->setFocus();
    edit->edtIngreso->selectAll();
    QTest::keyClicks(edit->edtIngreso, "10");
    emit edit->edtIngreso->editingFinished();
    EXPECT_FALSE(edit->edtGasto->isEnabled());
    edit->edtIngreso->selectAll();
    QTest::keyClicks(edit->edtIngreso, "0");
    emit edit->edtIngreso->editingFinished();
    EXPECT_TRUE(edit->edtGasto->isEnabled());
    QTest::keyClicks(edit->edtConcepto, "Fotocopias");
    edit->edtGasto->selectAll();
    QTest::keyClicks(edit->edtGasto, "3,5");
    emit edit->edtGasto->editingFinished();
    EXPECT_FALSE(edit->edtIngreso->isEnabled());
    edit->btnOk->click();
    EXPECT_EQ(money("SELECT Gasto FROM Caja"), eur(3.5));
    EXPECT_EQ(list->DBGrid->footerText(list->Model->columnOf("Concepto")),
              "Saldo: " + eur(-3.5).toSpanish());
}

TEST_F(MoneyLists, AManualEntryNeedsAConceptAndOneAmountAboveZero)
{
    TTableCaja *list = cashBook();
    const struct {
        const char *concepto, *ingreso, *gasto;
        QString message;
    } cases[] = {
        {"", "-20", "", "Indique el concepto del apunte"},
        {"   ", "10", "", "Indique el concepto del apunte"},
        {"Venta", "-20", "", "El ingreso o el gasto del apunte debe ser mayor que cero"},
        {"Compra", "", "-3", "El ingreso o el gasto del apunte debe ser mayor que cero"},
        {"Venta", "", "", "Indique el ingreso o el gasto del apunte"},
        {"Venta", "0", "0", "Indique el ingreso o el gasto del apunte"},
        {"Venta", "10", "5", "Un apunte lleva un ingreso o un gasto, no los dos"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.concepto) + "|" + c.ingreso + "|" + c.gasto);
        banner.clear();
        list->actNew->trigger();
        auto *edit = qobject_cast<TEditCaja *>(list->Child());
        ASSERT_NE(edit, nullptr);
        for (auto [e, text] :
             {std::pair{edit->edtConcepto, c.concepto}, std::pair{edit->edtIngreso, c.ingreso},
              std::pair{edit->edtGasto, c.gasto}}) {
            e->selectAll();
            QTest::keyClicks(e, QString::fromUtf8(text));
        }
        edit->btnOk->click();
        EXPECT_EQ(banner, QStringList{c.message});
        EXPECT_EQ(list->Child(), edit); // still open with what was typed
        EXPECT_EQ(count("Caja"), 0);
        edit->btnCancel->click();
        ASSERT_EQ(list->Child(), nullptr);
    }
    // The same screen takes a sound entry.
    list->actNew->trigger();
    auto *edit = qobject_cast<TEditCaja *>(list->Child());
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit->edtConcepto, "Venta");
    edit->edtIngreso->selectAll();
    QTest::keyClicks(edit->edtIngreso, "20");
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr) << qPrintable(takeBanner().join('|'));
    EXPECT_EQ(money("SELECT Ingreso FROM Caja WHERE Concepto = 'Venta'"), eur(20));
}

TEST_F(MoneyLists, DueItemsOfNoMemberAreNeverCollected)
{
    // Left by an older version of the program: a due item of a member that no longer exists.
    const int v = due(eur(12));
    db().exec("UPDATE Vencimientos SET IdAsociado = 999 WHERE IdVencimiento = ?", {v});
    const struct {
        const char *name;
        std::function<void()> collect;
    } paths[] = {
        {"automatic collection", [&] { EXPECT_FALSE(dm->PayDueItem(v)); }},
        {"\"Cobrar\" of the due-item list",
         [&] {
             TTableVencimientos *list = dueItems();
             ASSERT_TRUE(list->Table->locate("IdVencimiento", v));
             EXPECT_EQ(list->actCobrarExecute(), nullptr);
             EXPECT_EQ(takeBanner(),
                       QStringList{"El vencimiento no pertenece a ningún asociado: no se puede "
                                   "cobrar"});
         }},
    };
    for (const auto &p : paths) {
        SCOPED_TRACE(p.name);
        p.collect();
        for (const char *table : {"Cobros", "CobroVencs", "Caja"})
            EXPECT_EQ(count(table), 0) << table;
        EXPECT_EQ(pendiente(v), eur(12));
    }
}

TEST_F(MoneyLists, DueItemScreenShowsThePaymentsThatCoverIt)
{
    const int v = due(eur(50));
    pay({v}, "20");
    pay({v}, "30");
    TTableVencimientos *list = dueItems();
    ASSERT_TRUE(list->Table->locate("IdVencimiento", v));
    EXPECT_EQ(list->actEdit->text(), "&Ver");
    list->actEdit->trigger();
    auto *edit = qobject_cast<TEditVencimiento *>(list->Child());
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->edtImporte->isEnabled());
    EXPECT_FALSE(edit->dtpFecha->isEnabled());
    EXPECT_EQ(edit->edtAsociado->text(), "Gil, Ana");
    edit->PageControl->setCurrentWidget(edit->TabSheet2);
    EXPECT_EQ(edit->qryCobros->recordCount(), 2);
    EXPECT_EQ(
        edit->dbgCobros->footerText(
            static_cast<kv::data::DatasetModel *>(edit->dbgCobros->model())->columnOf("Importe")),
        eur(50).toSpanish());
    edit->btnClose->click();
    EXPECT_EQ(list->Child(), nullptr);
}

// After a payment is accepted or deleted, every screen shows the new amounts when it is next
// activated.
TEST_F(MoneyLists, ScreensFollowTheirData)
{
    const int v = due(eur(30));
    TTableVencimientos *venc = dueItems();
    TTableCaja *caja = cashBook();
    auto *members = show<TTableAsociado>(mgrAsociados);
    ASSERT_TRUE(members->Table->locate("IdAsociado", member));
    members->actEdit->trigger();
    auto *record = qobject_cast<TEditAsociado *>(members->Child());
    ASSERT_NE(record, nullptr);
    record->PageControl->setCurrentWidget(record->tabVencimientos);
    ASSERT_EQ(record->qryVencs->recordCount(), 1);
    EXPECT_EQ(record->qryVencs->record(0).money("Pendiente"), eur(30));

    const int payment = pay({v});
    venc = dueItems();
    ASSERT_TRUE(venc->Table->locate("IdVencimiento", v));
    EXPECT_EQ(venc->Table->value("Pendiente").value<Money>(), Money());
    caja = cashBook();
    EXPECT_EQ(caja->Table->recordCount(), 1);
    members = show<TTableAsociado>(mgrAsociados);
    EXPECT_EQ(record->qryVencs->record(0).money("Pendiente"), Money());
    record->PageControl->setCurrentWidget(record->tabCobros);
    EXPECT_EQ(record->qryCobros->recordCount(), 1);
    record->btnClose->click();
    ASSERT_EQ(members->Child(), nullptr);
    ASSERT_TRUE(members->Table->locate("IdAsociado", member));
    EXPECT_EQ(members->Table->value("Saldo").value<Money>(), Money());

    TTableCobros *list = payments();
    ASSERT_TRUE(list->Table->locate("IdCobro", payment));
    list->actDelete->trigger();
    venc = dueItems();
    ASSERT_TRUE(venc->Table->locate("IdVencimiento", v));
    EXPECT_EQ(venc->Table->value("Pendiente").value<Money>(), eur(30));
    caja = cashBook();
    EXPECT_EQ(caja->Table->recordCount(), 0);
    members = show<TTableAsociado>(mgrAsociados);
    ASSERT_TRUE(members->Table->locate("IdAsociado", member));
    EXPECT_EQ(members->Table->value("Saldo").value<Money>(), eur(-30));
    expectConsistent();
}

// The money lists show a lookup or a date first: coming back to a list finds the row it stood on
// by the row's key, and a recent payment opens that payment, whatever the list shows first.
TEST_F(MoneyLists, ListsFindTheirRowsByTheirKeyNotByTheFirstColumn)
{
    const int first = due(eur(10), "Primera"), second = due(eur(20), "Segunda");
    due(eur(30), "Tercera");
    const int p1 = pay({first}), p2 = pay({second});
    ASSERT_NE(p1, p2);

    // Each list stands on a row that is not its first, goes away and comes back to it.
    const std::vector<std::tuple<const char *, int, std::function<TMyFrameTable *()>>> cases{
        {"IdVencimiento", second, [this] { return dueItems(); }},
        {"IdCobro", p2, [this] { return payments(); }},
    };
    for (const auto &[key, id, open] : cases) {
        TMyFrameTable *list = open();
        ASSERT_TRUE(list->Table->locate(key, id)) << key;
        ASSERT_GT(list->Table->recNo(), 0) << key;
        ASSERT_NE(list->Table->fieldAt(0)->name(), QString::fromLatin1(key));
        cashBook();
        list = open();
        EXPECT_EQ(list->Table->value(key).toInt(), id) << key;
        EXPECT_EQ(list->DBGrid->currentRow(), list->Table->recNo()) << key;
    }

    // "Aceptar" on a payment's screen made it a recent item, which opens that payment again.
    kv::NavGroup *recent = mgrCobros->RecentGroup();
    ASSERT_EQ(recent->count(), 2);
    EXPECT_EQ(recent->item(0)->tag(), p2);
    EXPECT_EQ(recent->item(1)->tag(), p1);
    cashBook();
    recent->item(1)->click();
    auto *list = qobject_cast<TTableCobros *>(mgrCobros->Frame());
    ASSERT_NE(list, nullptr);
    EXPECT_NE(qobject_cast<TEditCobro *>(list->Child()), nullptr);
    EXPECT_EQ(list->Table->value("IdCobro").toInt(), p1);
}

// Letters typed with the focus on a list's grid go to the next row whose text in the current
// column begins so (case and accents aside), a lookup column included, asked of the file; the
// letters typed in quick succession make one text, and a text no row begins with stays put.
TEST_F(MoneyLists, LettersTypedOnTheGridGoToTheRowThatBeginsSo)
{
    const int zoe = addMember("Zoé", "Álvarez"), luis = addMember("Luis", "Marín");
    dm->tblAsociado->requery();
    due(eur(10), "Cuota enero");
    due(eur(10), "Cuota febrero", zoe);
    due(eur(10), "Material", luis);
    due(eur(10), "Cuota marzo", luis);
    TTableVencimientos *list = dueItems();
    QTableView *view = list->DBGrid->view();
    const int offset = list->DBGrid->markModel()->offset();
    const auto column = [&](const char *field) {
        return list->Model->columnOf(QString::fromLatin1(field)) + offset;
    };
    const auto typeOn = [&](const char *field, int fromRow, const QString &keys) {
        view->setFocus();
        view->setCurrentIndex(view->model()->index(fromRow, column(field)));
        QTest::keyClicks(view, keys);
        return list->Table->current();
    };
    // A lookup column (the member's name, "Apellidos, Nombre").
    EXPECT_EQ(typeOn("Asociado", 0, "ma").integer("IdAsociado"), luis);
    EXPECT_EQ(typeOn("Asociado", 0, "al").integer("IdAsociado"), zoe);
    // A text column, from the current row on and then from the first.
    EXPECT_EQ(typeOn("Descripcion", 0, "mat").text("Descripcion"), "Material");
    EXPECT_EQ(typeOn("Descripcion", 3, "cuota e").text("Descripcion"), "Cuota enero");
    // Nothing begins so: the row stays.
    EXPECT_EQ(typeOn("Descripcion", 2, "qqq").text("Descripcion"), "Material");
    EXPECT_EQ(list->Table->recNo(), 2);
}

} // namespace

// On a full disk "Devolver" and the deletion of a payment say why they failed, in Spanish, and
// leave the file as it was.
TEST_F(MoneyLists, MoneyOperationsThatFailOnAFullDiskSayWhy)
{
    const int v = due(eur(10), "A");
    const int payment = pay({v});
    const QString before = dumpFile(db());
    const QString full = QStringLiteral("No queda espacio en el disco");

    TTableVencimientos *list = dueItems();
    ASSERT_TRUE(list->Table->locate("IdVencimiento", v));
    prompts.messages.clear();
    {
        DiskFullAfter noRoom(1);
        list->actDevolver->trigger();
    }
    ASSERT_EQ(prompts.count("error"), 1);
    const auto &box = prompts.messages.back();
    EXPECT_TRUE(box.text.startsWith("No se ha podido devolver el vencimiento: " + full))
        << qPrintable(box.text);
    EXPECT_EQ(dumpFile(db()), before);

    TTableCobros *cobros = payments();
    cobros->RefreshData();
    ASSERT_TRUE(cobros->Table->locate("IdCobro", payment));
    takeBanner();
    {
        DiskFullAfter noRoom(1);
        cobros->actDelete->trigger();
    }
    const QStringList told = takeBanner();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("No se ha podido eliminar el registro: " + full))
        << qPrintable(told[0]);
    EXPECT_EQ(dumpFile(db()), before);
}
