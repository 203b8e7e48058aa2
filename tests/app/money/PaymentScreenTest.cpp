// The payment screen over a real association file: linking and unlinking due items, the
// amount spread over the links at "Aceptar", credit, cancelling, a payment left half-made, and
// failures at every step, each followed by the consistency check.
#include "MoneyFixture.h"

#include <QComboBox>
#include <QToolButton>

using kv::Money;
using kv::data::Dataset;

namespace
{

class PaymentScreen : public MoneyTest
{
};

TEST_F(PaymentScreen, OneDueItemLinkedAndAccepted)
{
    const int v = due(eur(30));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    ASSERT_NE(edit, nullptr);
    Dataset &p = *list->Table;
    EXPECT_EQ(p.value("Importe").value<Money>(), Money());
    EXPECT_EQ(p.value("Fecha").toDate(), QDate::currentDate());
    EXPECT_EQ(edit->Entry()->Pending->recordCount(), 1);
    EXPECT_TRUE(edit->btnAdd->isEnabled());
    EXPECT_FALSE(edit->btnRemove->isEnabled());

    add(edit, v);
    EXPECT_EQ(p.value("Importe").value<Money>(), eur(30));
    EXPECT_EQ(edit->LinkedTotal(), eur(30));
    EXPECT_EQ(linkAmount(v), eur(30));
    EXPECT_EQ(pendiente(v), Money());
    EXPECT_EQ(edit->Entry()->Pending->recordCount(), 0);
    ASSERT_EQ(edit->Entry()->Links->recordCount(), 1);
    // The link shows its due item's date, total and what it still has pending.
    Dataset &links = *edit->Entry()->Links;
    EXPECT_EQ(links.fieldByName("Fecha").displayText(), "01/01/2026");
    EXPECT_EQ(links.value("Total").value<Money>(), eur(30));
    EXPECT_EQ(links.value("Pendiente").value<Money>(), Money());
    EXPECT_FALSE(edit->btnAdd->isEnabled());
    EXPECT_TRUE(edit->btnRemove->isEnabled());
    // The member cannot change once a due item is linked.
    EXPECT_FALSE(edit->cmbAsociado->isEnabled());
    EXPECT_FALSE(edit->btnSelectAsociado->isEnabled());
    EXPECT_EQ(edit->dbgCobroVenc->footerText(edit->dbgCobroVenc->model()->columnCount() -
                                             1), // Importe, the last column
              eur(30).toSpanish());

    edit->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(estado(v), 2);
    EXPECT_EQ(saldo(member), Money());
    EXPECT_EQ(lastHistory(), "Nuevo cobro del " + kv::formatDate(QDate::currentDate()));
    EXPECT_EQ(count("Caja"), 1); // "Efectivo" goes to the cash book
    EXPECT_EQ(money("SELECT Ingreso FROM Caja"), eur(30));
    EXPECT_TRUE(takeBanner().isEmpty());
    expectConsistent();
}

// Links of the given amounts, the payment's amount typed, then "Aceptar".
struct CutCase {
    const char *name;
    std::vector<int> links;
    const char *typed;
    std::vector<int> pendingAfter; // per due item
    std::vector<int> stateAfter;
    std::vector<int> linkAfter;
};

TEST_F(PaymentScreen, AmountSpreadOverTheLinksInTheirOrder)
{
    const CutCase cases[] = {
        {"50 typed down to 40", {30, 20}, "40", {0, 10}, {2, 1}, {30, 10}},
        {"50 typed down to 25", {30, 20}, "25", {5, 20}, {1, 1}, {25, 0}},
        {"three of 10 paid by 10", {10, 10, 10}, "10", {0, 10, 10}, {2, 1, 1}, {10, 0, 0}},
        {"as linked", {30, 20}, "50", {0, 0}, {2, 2}, {30, 20}},
    };
    TTableCobros *list = payments();
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int who = addMember(c.name, "Caso");
        dm->tblAsociado->requery();
        std::vector<int> items;
        for (int amount : c.links)
            items.push_back(due(eur(amount), "Cuota", who));
        const Money before = saldo(who);
        list->actNew->trigger();
        auto *edit = qobject_cast<TEditCobro *>(list->Child());
        ASSERT_NE(edit, nullptr);
        list->Table->setValue("IdAsociado", who);
        for (int v : items)
            add(edit, v);
        typeAmount(edit, c.typed);
        edit->btnOk->click();
        ASSERT_EQ(list->Child(), nullptr) << qPrintable(takeBanner().join('|'));
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(pendiente(items[i]), eur(c.pendingAfter[i])) << i;
            EXPECT_EQ(estado(items[i]), c.stateAfter[i]) << i;
            EXPECT_EQ(linkAmount(items[i]), eur(c.linkAfter[i])) << i;
        }
        EXPECT_EQ(saldo(who), before + *Money::parse(c.typed));
        expectConsistent();
    }
}

TEST_F(PaymentScreen, CreditOnlyWhenNothingElseIsPending)
{
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    const int other = due(eur(15));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v1);
    add(edit, v2);
    typeAmount(edit, "60");
    edit->btnOk->click();
    // Refused: the member still owes another due item. The payment stays saved and in edit.
    EXPECT_EQ(takeBanner(), QStringList{"El importe a cobrar es mayor que la suma de vtos. "
                                        "asociados (Como tiene vencimientos pendientes el "
                                        "importe solo puede ser igual o menor)"});
    ASSERT_EQ(list->Child(), edit);
    EXPECT_TRUE(list->Table->isEditing());
    EXPECT_EQ(money("SELECT Importe FROM Cobros"), eur(60));
    EXPECT_TRUE(edit->edtImporte->hasFocus() || !edit->isVisible());
    EXPECT_EQ(estado(v1), 1);

    // The other due item is paid elsewhere: now the surplus is credit.
    ASSERT_TRUE(dm->DeleteDueItem(other));
    edit->btnOk->click();
    ASSERT_EQ(list->Child(), nullptr);
    EXPECT_EQ(estado(v1), 2);
    EXPECT_EQ(estado(v2), 2);
    EXPECT_EQ(saldo(member), eur(10));
    expectConsistent();

    // A payment with no links at all is pure credit when nothing is pending.
    edit = newPayment(list);
    typeAmount(edit, "5");
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(saldo(member), eur(15));
    expectConsistent();

    // ... and refused while something is.
    due(eur(40));
    edit = newPayment(list);
    typeAmount(edit, "5");
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), edit);
    EXPECT_EQ(takeBanner().size(), 1);
    edit->btnCancel->click();
    EXPECT_EQ(count("Cobros"), 2);
    expectConsistent();
}

TEST_F(PaymentScreen, IncompletePaymentIsRefused)
{
    const int v = due(eur(30));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v);
    const QString before = dumpFile(db());
    struct Case {
        const char *amount;
        bool member, date;
        const char *message;
    };
    const Case cases[] = {
        {"0", true, true, "El importe del cobro debe ser mayor que cero"},
        {"-10", true, true, "El importe del cobro debe ser mayor que cero"},
        {"30", false, true, "Debe indicar el asociado del cobro"},
        {"30", true, false, "Debe indicar la fecha del cobro"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        typeAmount(edit, c.amount);
        list->Table->setValue("IdAsociado", c.member ? QVariant(member) : QVariant());
        list->Table->setValue("Fecha", c.date ? QVariant(QDate::currentDate()) : QVariant());
        edit->btnOk->click();
        EXPECT_EQ(takeBanner(), QStringList{c.message});
        EXPECT_EQ(list->Child(), edit);
        EXPECT_EQ(dumpFile(db()), before);
    }
    edit->btnCancel->click();
    EXPECT_EQ(pendiente(v), eur(30));
    expectConsistent();
}

TEST_F(PaymentScreen, RemovingALinkLowersTheAmountAndGivesThePendingBack)
{
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v1);
    add(edit, v2);
    EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(50));
    ASSERT_TRUE(edit->Entry()->Links->locate("IdVencimiento", v2));
    edit->btnRemove->click();
    EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(30));
    EXPECT_EQ(edit->LinkedTotal(), eur(30));
    EXPECT_EQ(pendiente(v2), eur(20));
    EXPECT_TRUE(edit->Entry()->Pending->locate("IdVencimiento", v2));
    EXPECT_EQ(edit->Entry()->Links->recordCount(), 1);
    edit->btnOk->click();
    EXPECT_EQ(estado(v1), 2);
    EXPECT_EQ(pendiente(v2), eur(20));
    expectConsistent();
}

TEST_F(PaymentScreen, CancelAfterTwoLinksLeavesTheFileAsItWas)
{
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    const QString before = dumpFile(db());
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v1);
    add(edit, v2);
    edit->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    // Only the key counters remember the rows that came and went.
    auto withoutCounters = [](const QString &dump) {
        return dump.section("[sqlite_sequence]", 0, 0);
    };
    EXPECT_EQ(withoutCounters(dumpFile(db())), withoutCounters(before));
    EXPECT_EQ(list->Table->recordCount(), 0);
    expectConsistent();
}

TEST_F(PaymentScreen, NewPaymentLeftOpenIsCancelledWhenItsScreenCloses)
{
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v1);
    add(edit, v2);
    // The screen goes with the file (or the program): every screen is closed.
    ASSERT_TRUE(mgrs->CloseAll(nullptr));
    EXPECT_EQ(count("Cobros"), 0);
    EXPECT_EQ(count("CobroVencs"), 0);
    EXPECT_EQ(pendiente(v1), eur(30));
    EXPECT_EQ(pendiente(v2), eur(20));
    expectConsistent();

    // A new payment never saved leaves nothing either.
    list = payments();
    edit = newPayment(list);
    typeAmount(edit, "12");
    ASSERT_TRUE(mgrs->CloseAll(nullptr));
    EXPECT_EQ(count("Cobros"), 0);
    expectConsistent();
}

TEST_F(PaymentScreen, ExistingPaymentIsOnlyLookedAt)
{
    const int v = due(eur(30));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v);
    edit->btnOk->click();
    ASSERT_EQ(list->Child(), nullptr);
    EXPECT_EQ(list->actEdit->text(), "&Ver"); // no edit right on payments
    list->actEdit->trigger();
    edit = qobject_cast<TEditCobro *>(list->Child());
    ASSERT_NE(edit, nullptr);
    for (QWidget *w : std::initializer_list<QWidget *>{
             edit->dtpFecha, edit->cmbAsociado, edit->btnSelectAsociado, edit->edtImporte,
             edit->cmbFormaPago, edit->btnAdd, edit->btnRemove})
        EXPECT_FALSE(w->isEnabled()) << qPrintable(w->metaObject()->className());
    EXPECT_FALSE(edit->actOk->isEnabled());
    EXPECT_FALSE(edit->actCancel->isEnabled());
    EXPECT_TRUE(edit->actClose->isEnabled());
    EXPECT_EQ(edit->Entry()->Links->recordCount(), 1);
    const QString before = dumpFile(db());
    edit->btnClose->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(dumpFile(db()), before);
}

TEST_F(PaymentScreen, MemberChosenFromTheListOrThePicker)
{
    const int other = addMember("Luis", "Pérez");
    dm->tblAsociado->requery();
    const int v = due(eur(12), "Cuota", other);
    TTableCobros *list = payments();
    list->actNew->trigger();
    auto *edit = qobject_cast<TEditCobro *>(list->Child());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Entry()->Pending->recordCount(), 0); // no member yet
    EXPECT_FALSE(edit->btnAdd->isEnabled());

    const int index = edit->cmbAsociado->findData(qint64(member));
    ASSERT_GE(index, 0);
    edit->cmbAsociado->setCurrentIndex(index);
    emit edit->cmbAsociado->activated(index);
    EXPECT_EQ(list->Table->value("IdAsociado").toInt(), member);

    // The picker writes into the payment's member field.
    edit->PickMember = [other](kv::data::Field *target) { target->setValue(other); };
    edit->btnSelectAsociado->click();
    EXPECT_EQ(list->Table->value("IdAsociado").toInt(), other);
    EXPECT_EQ(edit->cmbAsociado->currentText(), "Pérez, Luis");
    ASSERT_EQ(edit->Entry()->Pending->recordCount(), 1);
    add(edit, v);
    edit->btnOk->click();
    EXPECT_EQ(estado(v), 2);
    expectConsistent();
}

TEST_F(PaymentScreen, PendingListKeepsTheWholeDescription)
{
    const QString text = QString(50, QChar(u'x'));
    due(eur(3), text);
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    EXPECT_EQ(edit->Entry()->Pending->fieldByName("Descripcion").size(), 50);
    EXPECT_EQ(edit->Entry()->Pending->value("Descripcion").toString(), text);
    edit->btnCancel->click();
}

// A failure at any step of "Aceptar" leaves every table as it was and the payment in edit.
TEST_F(PaymentScreen, FailureAtAnyStepOfAcceptLeavesTheFileAsItWas)
{
    const char *steps[] = {"UPDATE Vencimientos SET IdVencEstado", // a due item paid
                           "UPDATE CobroVencs SET Importe",        // the last link cut
                           "UPDATE Vencimientos SET Pendiente",    // its rest pending again
                           "DELETE FROM CobroVencs",               // a link given back
                           "INSERT INTO Historico",
                           "INSERT INTO Caja",
                           "UPDATE Asociados SET Saldo"};
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    const int v3 = due(eur(10));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v1);
    add(edit, v2);
    add(edit, v3);
    typeAmount(edit, "40"); // pays v1, cuts v2, gives v3 back
    ASSERT_TRUE(list->Table->isEditing());
    list->Table->post();
    list->Table->edit();
    const QString before = dumpFile(db());
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        const QString prefix = QString::fromLatin1(step);
        db().setFaultHook([prefix](const QString &s) { return s.startsWith(prefix); });
        const std::size_t boxes = prompts.messages.size();
        edit->btnOk->click();
        db().setFaultHook(nullptr);
        ASSERT_EQ(list->Child(), edit);
        EXPECT_EQ(dumpFile(db()), before);
        ASSERT_EQ(prompts.messages.size(), boxes + 1);
        EXPECT_EQ(prompts.messages.back().text, "No se ha podido aceptar el cobro");
        EXPECT_TRUE(list->Table->isEditing());
        EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(40));
        EXPECT_EQ(edit->LinkedTotal(), eur(60));
    }
    edit->btnOk->click();
    ASSERT_EQ(list->Child(), nullptr);
    EXPECT_EQ(pendiente(v2), eur(10));
    EXPECT_EQ(pendiente(v3), eur(10));
    EXPECT_EQ(saldo(member), eur(-20));
    expectConsistent();
}

// A failure while linking, unlinking or giving back is told, and the screen shows only what
// the file holds.
TEST_F(PaymentScreen, FailedLinkStepsAreToldAndChangeNothing)
{
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v1);
    const QString before = dumpFile(db());

    db().setFaultHook([](const QString &s) { return s.startsWith("INSERT INTO CobroVencs"); });
    add(edit, v2);
    db().setFaultHook(nullptr);
    EXPECT_EQ(takeBanner().size(), 1);
    EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(30));
    EXPECT_EQ(edit->LinkedTotal(), eur(30));
    EXPECT_EQ(dumpFile(db()), before);
    EXPECT_EQ(edit->Entry()->Pending->recordCount(), 1);

    db().setFaultHook([](const QString &s) { return s.startsWith("DELETE FROM CobroVencs"); });
    ASSERT_TRUE(edit->Entry()->Links->locate("IdVencimiento", v1));
    edit->btnRemove->click();
    db().setFaultHook(nullptr);
    EXPECT_EQ(takeBanner().size(), 1);
    EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(30));
    EXPECT_EQ(edit->LinkedTotal(), eur(30));
    EXPECT_EQ(dumpFile(db()), before);

    db().setFaultHook([](const QString &s) { return s.startsWith("DELETE FROM CobroVencs"); });
    EXPECT_FALSE(edit->RestoreLinks());
    db().setFaultHook(nullptr);
    EXPECT_EQ(takeBanner().size(), 1);
    EXPECT_EQ(edit->LinkedTotal(), eur(30));
    EXPECT_EQ(dumpFile(db()), before);

    // Cancelling fails the same way: told, and the payment stays as it was.
    db().setFaultHook([](const QString &s) {
        return s.startsWith("DELETE FROM") && s.contains("Cobros") && !s.contains("CobroVencs");
    });
    edit->btnCancel->click();
    db().setFaultHook(nullptr);
    EXPECT_EQ(list->Child(), edit);
    EXPECT_EQ(prompts.messages.back().text, "No se ha podido cancelar el cobro");
    EXPECT_EQ(dumpFile(db()), before);
    EXPECT_TRUE(list->Table->isEditing());
    EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(30));
    edit->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(pendiente(v1), eur(30));
    expectConsistent();
}

} // namespace

namespace
{

// The list's search may hide the new payment when its rows are read again: the screen still
// cancels its own payment and no other.
TEST_F(PaymentScreen, CancelUnderASearchTouchesOnlyTheNewPayment)
{
    const int other = addMember("Luis", "Pérez");
    dm->tblAsociado->requery();
    const int paid = due(eur(12), "Cuota", other);
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    TTableCobros *list = payments();
    list->actNew->trigger();
    auto *edit = qobject_cast<TEditCobro *>(list->Child());
    list->Table->setValue("IdAsociado", other);
    add(edit, paid);
    edit->btnOk->click();
    ASSERT_EQ(list->Child(), nullptr);
    const QString before = dumpFile(db());

    list->cmbSearchField->setCurrentIndex(list->cmbSearchField->findData("Asociado"));
    list->cmbSearchType->setCurrentIndex(0);
    list->edtSearch->setText("Pérez");
    list->ApplyFilter();
    ASSERT_EQ(list->Table->recordCount(), 1);
    edit = newPayment(list);
    add(edit, v1);
    // A failed link rolls back, and the list reads its rows again under its search.
    db().setFaultHook([](const QString &s) { return s.startsWith("INSERT INTO CobroVencs"); });
    add(edit, v2);
    db().setFaultHook(nullptr);
    EXPECT_EQ(takeBanner().size(), 1);
    edit->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    auto withoutCounters = [](const QString &dump) {
        return dump.section("[sqlite_sequence]", 0, 0);
    };
    EXPECT_EQ(withoutCounters(dumpFile(db())), withoutCounters(before));
    EXPECT_EQ(estado(paid), 2);
    expectConsistent();
}

} // namespace
