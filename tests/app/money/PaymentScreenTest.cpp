// The payment screen over a real association file: linking and unlinking due items (a draft of
// the screen, nothing in the file), the amount spread over the links at "Aceptar", credit,
// cancelling, a payment left half-made, other screens while a payment is open, and failures at
// every statement of "Aceptar", each followed by the consistency check.
#include "MoneyFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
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

    const QString before = dumpFile(db());
    add(edit, v);
    EXPECT_EQ(p.value("Importe").value<Money>(), eur(30));
    EXPECT_EQ(edit->LinkedTotal(), eur(30));
    // Linked on the screen only: the file is as it was until "Aceptar".
    EXPECT_EQ(dumpFile(db()), before);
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
    EXPECT_EQ(linkAmount(v), eur(30));
    EXPECT_EQ(pendiente(v), Money());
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
    // Refused: the member still owes another due item. The payment stays on the screen, with
    // its amount, and nothing of it is in the file.
    EXPECT_EQ(takeBanner(), QStringList{"El importe a cobrar es mayor que la suma de vtos. "
                                        "asociados (Como tiene vencimientos pendientes el "
                                        "importe solo puede ser igual o menor)"});
    ASSERT_EQ(list->Child(), edit);
    EXPECT_TRUE(list->Table->isEditing());
    EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(60));
    EXPECT_EQ(count("Cobros"), 0);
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

// "Forma de pago" emptied and "Aceptar" pressed: refused with the field named, never the item
// shown before stored in its place (nor its cash-book entry); amounts that are no amount, or
// carry more than two decimals, are refused the same way.
TEST_F(PaymentScreen, AnEmptiedPaymentMethodOrAMalformedAmountIsRefused)
{
    const int v = due(eur(30));
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v);
    ASSERT_GE(edit->cmbFormaPago->currentIndex(), 0);
    const QString before = dumpFile(db());
    QLineEdit *text = edit->cmbFormaPago->lineEdit();
    text->setFocus();
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Delete);
    takeBanner();
    edit->btnOk->click();
    EXPECT_EQ(takeBanner(),
              QStringList{"Debe indicar una forma de pago en el campo Forma de pago."});
    EXPECT_EQ(list->Child(), edit);
    EXPECT_EQ(text->text(), QString());
    EXPECT_EQ(dumpFile(db()), before);

    edit->cmbFormaPago->revertText();
    const struct {
        const char *typed, *message;
    } amounts[] = {
        {"1.2.3", "«1.2.3» no es un importe válido en el campo Importe."},
        {"1..5", "«1..5» no es un importe válido en el campo Importe."},
        {"12,345", "Los importes llevan como mucho dos decimales en el campo Importe."},
        {"1000000000", "El importe «1000000000» pasa de 999.999.999,99 €, el mayor que admiten "
                       "los recibos del banco, en el campo Importe."},
    };
    for (const auto &a : amounts) {
        SCOPED_TRACE(a.typed);
        typeAmount(edit, a.typed);
        edit->btnOk->click();
        const QStringList told = takeBanner();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.first(), QString::fromUtf8(a.message));
        EXPECT_EQ(edit->edtImporte->text(), QString::fromUtf8(a.typed));
        EXPECT_EQ(list->Child(), edit);
        EXPECT_EQ(dumpFile(db()), before);
    }
    edit->btnCancel->click();
    EXPECT_EQ(pendiente(v), eur(30));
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
    EXPECT_TRUE(edit->HasLinkedItems());
    edit->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    // Nothing was ever written, not even a key counter.
    EXPECT_EQ(dumpFile(db()), before);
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

// A failure at any statement of "Aceptar" leaves the file as it was before the screen opened,
// and the payment on the screen as typed, with its links.
TEST_F(PaymentScreen, FailureAtAnyStatementOfAcceptLeavesTheFileAsItWas)
{
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    const int v3 = due(eur(10));
    const QString before = dumpFile(db());
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v1);
    add(edit, v2);
    add(edit, v3);
    typeAmount(edit, "40"); // pays v1, cuts v2, leaves v3 out
    ASSERT_EQ(dumpFile(db()), before);
    // The statements run by "Aceptar", failed one after the other until it is accepted.
    int failed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        int seen = 0;
        bool fired = false;
        db().setFaultHook([&](const QString &) {
            if (++seen != n)
                return false;
            fired = true;
            return true;
        });
        const std::size_t boxes = prompts.messages.size();
        edit->btnOk->click();
        db().setFaultHook(nullptr);
        // Accepted: the statement failed, if any, came after the commit (reading the lists).
        if (!fired || list->Child() == nullptr)
            break;
        ++failed;
        EXPECT_EQ(dumpFile(db()), before);
        // Told once, in a box or in the banner.
        EXPECT_EQ(prompts.messages.size() - boxes + std::size_t(takeBanner().size()), 1u);
        ASSERT_EQ(list->Table->state(), kv::data::DatasetState::Insert);
        EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(40));
        EXPECT_EQ(list->Table->value("IdAsociado").toInt(), member);
        EXPECT_EQ(edit->LinkedTotal(), eur(60));
        EXPECT_EQ(edit->Entry()->Draft().size(), 3u);
    }
    EXPECT_GE(failed, 7); // the payment, two links, two due items, history, cash, balance
    ASSERT_EQ(list->Child(), nullptr);
    EXPECT_EQ(pendiente(v1), Money());
    EXPECT_EQ(estado(v1), 2);
    EXPECT_EQ(pendiente(v2), eur(10));
    EXPECT_EQ(linkAmount(v2), eur(10));
    EXPECT_EQ(pendiente(v3), eur(10));
    EXPECT_EQ(linkAmount(v3), Money());
    EXPECT_EQ(saldo(member), eur(-20));
    EXPECT_EQ(count("Cobros"), 1);
    EXPECT_EQ(count("Caja"), 1);
    expectConsistent();
}

// ">", "<", "Cancelar" and closing the screen write nothing: they work with the file refusing
// every write.
TEST_F(PaymentScreen, LinkingAndCancellingWriteNothing)
{
    const int v1 = due(eur(30));
    const int v2 = due(eur(20));
    const QString before = dumpFile(db());
    QStringList writes;
    db().setFaultHook([&writes](const QString &s) {
        const bool write = !s.trimmed().startsWith("SELECT", Qt::CaseInsensitive) &&
                           !s.trimmed().startsWith("PRAGMA", Qt::CaseInsensitive);
        if (write)
            writes << s;
        return write;
    });
    TTableCobros *list = payments();
    TEditCobro *edit = newPayment(list);
    add(edit, v1);
    add(edit, v2);
    EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(50));
    ASSERT_TRUE(edit->Entry()->Links->locate("IdVencimiento", v1));
    edit->btnRemove->click();
    EXPECT_EQ(list->Table->value("Importe").value<Money>(), eur(20));
    EXPECT_EQ(edit->LinkedTotal(), eur(20));
    EXPECT_TRUE(edit->Entry()->Pending->locate("IdVencimiento", v1));
    EXPECT_TRUE(edit->RestoreLinks());
    EXPECT_EQ(edit->LinkedTotal(), Money());
    EXPECT_EQ(edit->Entry()->Links->recordCount(), 0);
    EXPECT_EQ(edit->Entry()->Pending->recordCount(), 2);
    add(edit, v2);
    edit->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    edit = newPayment(list);
    add(edit, v1);
    ASSERT_TRUE(mgrs->CloseAll(nullptr));
    db().setFaultHook(nullptr);
    EXPECT_EQ(writes, QStringList());
    EXPECT_TRUE(takeBanner().isEmpty());
    EXPECT_EQ(dumpFile(db()), before);
}

// While a payment is open with its links, the other screens see nothing of it: the payment list
// has nothing to delete, "&Devolver" finds no payment to undo, and a due item paid elsewhere in
// the meantime makes "Aceptar" refuse instead of paying it twice.
TEST_F(PaymentScreen, OtherScreensFindNothingOfAnOpenPayment)
{
    const int v1 = due(eur(40));
    const int v2 = due(eur(10));
    TTableVencimientos *dueList = dueItems();
    ASSERT_TRUE(dueList->Table->locate("IdVencimiento", v1));
    TEditCobro *edit = dueList->actCobrarExecute();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->Entry()->Pending->locate("IdVencimiento", v2));
    edit->btnAdd->click();
    ASSERT_EQ(edit->Entry()->Links->recordCount(), 2);
    EXPECT_EQ(dueList->tblCobros->value("Importe").value<Money>(), eur(50));

    // "&Cobros": no payment to delete.
    TTableCobros *list = payments();
    EXPECT_EQ(list->Table->recordCount(), 0);
    EXPECT_FALSE(list->actDelete->isEnabled());
    EXPECT_EQ(count("Cobros"), 0);
    EXPECT_EQ(count("CobroVencs"), 0);

    // "&Devolver" on a linked due item: no payment covers it, so it asks to mark it returned.
    TTableVencimientos *again = dueItems();
    ASSERT_EQ(again, dueList);
    ASSERT_TRUE(dueList->Table->locate("IdVencimiento", v2));
    prompts.confirmAnswers = {false};
    dueList->actDevolver->trigger();
    EXPECT_EQ(prompts.messages.back().text, "Va a anotar el vencimiento como devuelto");
    EXPECT_EQ(count("Cobros"), 0);
    EXPECT_EQ(saldo(member), eur(-50));
    expectConsistent();

    // The payment is accepted whole: the balance rises by what was paid, once.
    edit->btnOk->click();
    ASSERT_EQ(dueList->Child(), nullptr) << qPrintable(takeBanner().join('|'));
    EXPECT_EQ(estado(v1), 2);
    EXPECT_EQ(estado(v2), 2);
    EXPECT_EQ(saldo(member), Money());
    expectConsistent();

    // A due item paid by another payment while it is linked here: "Aceptar" refuses and writes
    // nothing; once it is taken out, the rest is accepted.
    const int v3 = due(eur(25));
    const int v4 = due(eur(5));
    edit = newPayment(list);
    add(edit, v3);
    add(edit, v4);
    ASSERT_TRUE(dueList->Table->locate("IdVencimiento", v3) ||
                (dueList->Table->requery(), dueList->Table->locate("IdVencimiento", v3)));
    TEditCobro *other = dueList->actCobrarExecute();
    ASSERT_NE(other, nullptr);
    other->btnOk->click();
    ASSERT_EQ(dueList->Child(), nullptr) << qPrintable(takeBanner().join('|'));
    EXPECT_EQ(pendiente(v3), Money());
    const QString before = dumpFile(db());
    const std::size_t boxes = prompts.messages.size();
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), edit);
    ASSERT_EQ(prompts.messages.size(), boxes + 1);
    EXPECT_EQ(prompts.messages.back().text, "No se ha podido aceptar el cobro");
    EXPECT_EQ(prompts.messages.back().detail, "El vencimiento \"Cuota\" ha cambiado desde que se "
                                              "añadió al cobro; quítelo y vuelva a añadirlo.");
    EXPECT_EQ(dumpFile(db()), before);
    ASSERT_TRUE(edit->Entry()->Links->locate("IdVencimiento", v3));
    edit->btnRemove->click();
    edit->btnOk->click();
    ASSERT_EQ(list->Child(), nullptr) << qPrintable(takeBanner().join('|'));
    EXPECT_EQ(estado(v4), 2);
    EXPECT_EQ(saldo(member), Money());
    expectConsistent();
}

} // namespace

namespace
{

// The list's search may hide the new payment when a failed "Aceptar" reads its rows again:
// the screen still cancels or accepts its own payment and touches no other.
TEST_F(PaymentScreen, PaymentUnderASearchTouchesOnlyItself)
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
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        edit = newPayment(list);
        add(edit, v1);
        add(edit, v2);
        // A failed "Aceptar" rolls back, and the list reads its rows again under its search.
        db().setFaultHook([](const QString &s) { return s.startsWith("INSERT INTO Caja"); });
        edit->btnOk->click();
        db().setFaultHook(nullptr);
        ASSERT_EQ(list->Child(), edit);
        EXPECT_EQ(dumpFile(db()), before);
        (accept ? edit->btnOk : edit->btnCancel)->click();
        EXPECT_EQ(list->Child(), nullptr);
        EXPECT_EQ(estado(paid), 2);
    }
    EXPECT_EQ(estado(v1), 2);
    EXPECT_EQ(estado(v2), 2);
    EXPECT_EQ(count("Cobros"), 2);
    expectConsistent();
}

} // namespace
