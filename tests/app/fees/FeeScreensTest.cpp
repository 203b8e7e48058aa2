// The fee list and the fee record screen with its subscriptions over a real association file.
#include "FeeScreensFixture.h"

#include "Comunes/MyEditTable.h"
#include "app/EditCuotaFrm.h"
#include "app/SelectAsociadoDlg.h"
#include "app/TableAsociadoFrm.h"
#include "app/TableCuotaFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/MarkColumnModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using kv::data::Dataset;
using kv::data::DatasetState;

namespace
{

// Selecting all first makes the keystrokes replace what the field held, so a loop can type several
// values into one field.
void type(QLineEdit *e, const QString &text)
{
    e->selectAll();
    QTest::keyClicks(e, text);
}

// Runs the fee list screen with the fee record screen as its child; the helpers write rows
// straight to the file before the list opens.
class FeeScreens : public ScreenTest<TTableCuota, TEditCuota>
{
protected:
    // The amount is given as text and parsed with Money::parse, as "30" or "12,5" would be typed.
    int addFee(const QString &nombre, const QString &importe, int periodicidad,
               const QDate &inicio = QDate(2026, 3, 1), bool manual = false)
    {
        db().exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, "
                                 "Manual) VALUES (?, ?, ?, ?, ?)"),
                  {nombre, QVariant::fromValue(*kv::Money::parse(importe)), periodicidad, inicio,
                   manual});
        return int(db().lastInsertId());
    }
    int subscribe(int member, int fee, const QDate &inicio)
    {
        db().exec(QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, Inicio) "
                                 "VALUES (?, ?, ?)"),
                  {member, fee, inicio});
        return int(db().lastInsertId());
    }
    // Reads Nombre from each record in the dataset's current order, so the comparisons also check
    // sorting and filtering.
    static QStringList names(Dataset &ds)
    {
        QStringList out;
        for (int i = 0; i < ds.recordCount(); ++i)
            out << ds.record(i).text("Nombre");
        return out;
    }
};

} // namespace

TEST_F(FeeScreens, NewFeeTakesItsDefaultsAndNeedsAnAmount)
{
    // The periodicity table's current row is set to 7 before the list opens; the new fee below
    // takes its periodicity from that row.
    ASSERT_TRUE(dm->tblPeriodicidad->locate("IdPeriodicidad", 7));
    openList();
    // Fatal mode aborts the test on the first breach of the model contract while the list changes.
    QAbstractItemModelTester tester(list->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    list->NewRecord();
    TEditCuota *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    Dataset &t = *list->Table;
    EXPECT_EQ(t.value("Inicio").toDate(), QDate::currentDate());
    EXPECT_FALSE(t.value("Manual").toBool());
    EXPECT_EQ(t.value("IdPeriodicidad").toInt(), 7);
    EXPECT_EQ(edit->cmbPer->currentText(), "Anual");

    type(edit->edtNombre, "Cuota anual");
    // Zero and a negative amount get the same banner; the dataset stays in Insert and nothing
    // reaches Cuotas.
    for (const char *amount : {"0", "-5"}) {
        type(edit->edtImporte, QString::fromLatin1(amount));
        edit->btnOk->click();
        EXPECT_EQ(takeBanner(), QStringList{"No puede añadir una cuota sin importe"}) << amount;
        EXPECT_EQ(t.state(), DatasetState::Insert);
        EXPECT_EQ(count("Cuotas"), 0);
    }
    type(edit->edtImporte, "30");
    edit->btnOk->click();
    // On a valid save the record screen closes, leaving the list with no child.
    EXPECT_EQ(list->Child(), nullptr);
    // Compared as the raw stored integer.
    EXPECT_EQ(sql("SELECT Importe FROM Cuotas WHERE Nombre = 'Cuota anual'").toLongLong(),
              eur(30).raw());
}

TEST_F(FeeScreens, TabsShowMonthlyAndYearlyFeesWithinTheSearch)
{
    // Periodicities 2, 7 and 1 are mixed; tab 1 shows only 2, tab 2 only 7 and tab 0 all, so the
    // weekly fee appears only on tab 0.
    addFee("Socio mensual", "10", 2);
    addFee("Socio anual", "100", 7);
    addFee("Socio semanal", "3", 1);
    addFee("Piscina mensual", "15", 2);
    addFee("Piscina anual", "150", 7);
    openList();
    QAbstractItemModelTester tester(list->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        int tab;
        const char *search;
        QStringList expected;
    };
    const Case cases[] = {
        {0,
         "",
         {"Piscina anual", "Piscina mensual", "Socio anual", "Socio mensual", "Socio semanal"}},
        {1, "", {"Piscina mensual", "Socio mensual"}},
        {2, "", {"Piscina anual", "Socio anual"}},
        {1, "soc", {"Socio mensual"}},
        {2, "pis", {"Piscina anual"}},
        {0, "soc", {"Socio anual", "Socio mensual", "Socio semanal"}},
    };
    // Each case sets the tab, then the search text; the search narrows within the tab regardless
    // of case ("soc" finds "Socio …"), and rows come sorted by name.
    for (const Case &c : cases) {
        list->TabControl->setCurrentIndex(c.tab);
        search("Nombre", QString::fromLatin1(c.search));
        EXPECT_EQ(names(*list->Table), c.expected) << c.tab << " " << c.search;
        // The grid must show as many rows as the dataset holds after each change.
        EXPECT_EQ(list->DBGrid->rowCount(), c.expected.size());
    }
}

TEST_F(FeeScreens, ManualFeeDisablesPeriodicityAndStart)
{
    const int manual = addFee("Derrama", "50", 8, {2026, 3, 1}, true);
    openList();
    TEditCuota *edit = editRow("IdCuota", manual);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->chkManual->isChecked());
    // While Manual is checked both the periodicity and start controls are disabled; unchecking
    // enables both.
    EXPECT_FALSE(edit->cmbPer->isEnabled());
    EXPECT_FALSE(edit->cmbInicio->isEnabled());
    edit->chkManual->click();
    EXPECT_TRUE(edit->cmbPer->isEnabled());
    EXPECT_TRUE(edit->cmbInicio->isEnabled());
    EXPECT_TRUE(edit->btnOk->isEnabled());
    // Cancel discards the unchecking, so the stored fee is still manual.
    edit->btnCancel->click();
    EXPECT_TRUE(sql("SELECT Manual FROM Cuotas").toBool());
}

TEST_F(FeeScreens, AddAllMembersStartsNoEarlierThanTheFeeAndKeepsExistingSubscriptions)
{
    const int ana = addMember("Ana", "Zamora");
    addMember("Luis", "Abad");
    addMember("Eva", "Mena");
    const int fee = addFee("Socio", "10", 2, {2026, 3, 1});
    // Ana already holds a subscription from 2025-01-01, before the fee's own start.
    const int existing = subscribe(ana, fee, {2025, 1, 1});
    openList();
    TEditCuota *edit = editRow("IdCuota", fee);
    ASSERT_NE(edit, nullptr);
    QAbstractItemModelTester tester(edit->Asociados->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(edit->tblAsociadoCuota->recordCount(), 1);
    // The grid's extra button is shown on this screen with the add-all tooltip.
    EXPECT_FALSE(edit->Asociados->btnAux->isHidden());
    EXPECT_EQ(edit->Asociados->btnAux->toolTip(), "Añadir todos los asociados");

    // Cancelled: nothing is asked further.
    edit->Asociados->btnAux->click();
    // With no date queued in prompts.dates the date prompt comes back cancelled, and only that one
    // prompt is recorded.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Añadir asociados");
    EXPECT_EQ(prompts.messages[0].text,
              "¿Desea añadir todos los asociados no incluidos en esta cuota?");
    EXPECT_EQ(prompts.messages[0].detail,
              "Indique la fecha de inicio (esta operación no podrá deshacerse)");
    EXPECT_EQ(count("AsociadoCuota"), 1);

    // One day before the fee's start: refused.
    prompts.dates = {QDate(2026, 2, 28)};
    // 2026-02-28 is one day before the fee's start of 2026-03-01.
    edit->Asociados->btnAux->click();
    EXPECT_EQ(takeBanner(),
              QStringList{"La fecha que indicó es menor que la fecha de inicio de la cuota"});
    EXPECT_EQ(count("AsociadoCuota"), 1);

    // The fee's own start: accepted; Ana keeps her subscription.
    prompts.dates = {QDate(2026, 3, 1)};
    edit->Asociados->btnAux->click();
    EXPECT_TRUE(takeBanner().isEmpty());
    // Three rows: Ana's kept one plus new ones for Luis and Eva.
    EXPECT_EQ(count("AsociadoCuota", "IdCuota = ?", {fee}), 3);
    // Only the two new rows have the 2026-03-01 start and an open end.
    EXPECT_EQ(count("AsociadoCuota", "Inicio = '2026-03-01' AND Fin IS NULL"), 2);
    EXPECT_EQ(
        sql("SELECT Inicio FROM AsociadoCuota WHERE IdAsociadoCuota = ?", {existing}).toString(),
        "2025-01-01");
    // The subscription dataset and its grid are refreshed to show the new rows.
    EXPECT_EQ(edit->tblAsociadoCuota->recordCount(), 3);
    EXPECT_EQ(edit->Asociados->DBGrid->rowCount(), 3);
    EXPECT_TRUE(edit->Asociados->isEnabled());
}

TEST_F(FeeScreens, AddingAllMembersToANewFeePostsItFirstAndCancelTakesEverythingBack)
{
    addMember("Ana", "Zamora");
    addMember("Luis", "Abad");
    openList();
    list->NewRecord();
    TEditCuota *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    type(edit->edtNombre, "Nueva");

    // Without amount the fee cannot be posted, so nobody is added.
    prompts.dates = {QDate::currentDate()};
    // The unposted fee must be posted before members can be added, and with no amount that post
    // fails with the save banner.
    edit->Asociados->btnAux->click();
    EXPECT_EQ(takeBanner(), QStringList{"No puede añadir una cuota sin importe"});
    EXPECT_EQ(count("Cuotas"), 0);
    EXPECT_EQ(count("AsociadoCuota"), 0);

    // A comma decimal, twelve and a half.
    type(edit->edtImporte, "12,5");
    prompts.dates = {QDate::currentDate()};
    edit->Asociados->btnAux->click();
    EXPECT_EQ(count("Cuotas"), 1);
    EXPECT_EQ(count("AsociadoCuota"), 2);
    EXPECT_EQ(list->Table->state(), DatasetState::Edit); // posted and put back in edit
    EXPECT_EQ(edit->tblAsociadoCuota->recordCount(), 2);

    // Cancel removes both the fee and the two subscriptions already written for it.
    edit->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(count("Cuotas"), 0);
    EXPECT_EQ(count("AsociadoCuota"), 0);
}

TEST_F(FeeScreens, DeletingAFeeIsRefusedWithDueItemsAndTakesItsSubscriptionsOtherwise)
{
    const int ana = addMember("Ana", "Zamora");
    const int charged = addFee("Con recibos", "10", 2);
    const int free = addFee("Sin recibos", "10", 2);
    subscribe(ana, charged, {2026, 1, 1});
    subscribe(ana, free, {2026, 1, 1});
    const int venc = dm->CreateDueItem(ana, "Cuota", 0, 0, charged, eur(10), {2026, 3, 1});
    ASSERT_GT(venc, 0);
    ASSERT_TRUE(dm->PayDueItem(venc)); // paid or not, it refuses
    openList();

    ASSERT_TRUE(list->Table->locate("IdCuota", charged));
    // The fee with a due item is refused with a banner; neither the fee nor any subscription is
    // removed.
    list->DeleteSelected();
    EXPECT_EQ(takeBanner(), QStringList{"No puede borrar esta cuota porque hay vencimientos "
                                        "asociados a ella"});
    EXPECT_EQ(count("Cuotas"), 2);
    EXPECT_EQ(count("AsociadoCuota"), 2);

    ASSERT_TRUE(list->Table->locate("IdCuota", free));
    // The fee without due items goes together with its subscription, while the other fee's
    // subscription stays.
    list->DeleteSelected();
    EXPECT_TRUE(takeBanner().isEmpty());
    EXPECT_EQ(count("Cuotas", "IdCuota = ?", {free}), 0);
    EXPECT_EQ(count("AsociadoCuota", "IdCuota = ?", {free}), 0);
    EXPECT_EQ(count("AsociadoCuota", "IdCuota = ?", {charged}), 1);
    EXPECT_EQ(list->Table->recordCount(), 1);
    expectConsistent();
}

TEST_F(FeeScreens, SubscriptionGridShowsNamesPendingAndTotalsAndPicksMembers)
{
    const int ana = addMember("Ana", "Zamora");
    const int luis = addMember("Luis", "Abad");
    const int fee = addFee("Socio", "10", 2);
    subscribe(ana, fee, {2026, 1, 1});
    subscribe(luis, fee, {2026, 1, 1});
    // Ana has two unpaid items, 10 + 20 = 30; Luis's only item is paid.
    ASSERT_GT(dm->CreateDueItem(ana, "Cuota", 0, 0, fee, eur(10), {2026, 3, 1}), 0);
    ASSERT_GT(dm->CreateDueItem(ana, "Cuota", 0, 0, fee, eur(20), {2026, 4, 1}), 0);
    const int paid = dm->CreateDueItem(luis, "Cuota", 0, 0, fee, eur(10), {2026, 3, 1});
    ASSERT_TRUE(dm->PayDueItem(paid));
    openList();
    TEditCuota *edit = editRow("IdCuota", fee);
    ASSERT_NE(edit, nullptr);
    QAbstractItemModelTester tester(edit->Asociados->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    Dataset &subs = *edit->tblAsociadoCuota;
    ASSERT_EQ(subs.recordCount(), 2);
    QMap<QString, QVariant> pending;
    for (int i = 0; i < subs.recordCount(); ++i)
        pending[subs.record(i).text("Asociado")] = subs.record(i).value("Pendiente");
    EXPECT_EQ(pending.value("Zamora, Ana").value<kv::Money>(), eur(30));
    // A member with nothing pending shows a null, not a zero amount.
    EXPECT_TRUE(pending.value("Abad, Luis").isNull());
    kv::data::DatasetModel *m = edit->Asociados->Model;
    // The member column's footer counts rows; the pending column's footer sums them, written with
    // a comma decimal and the euro sign.
    EXPECT_EQ(edit->Asociados->DBGrid->footerText(m->columnOf("Asociado")), "Total: 2");
    EXPECT_EQ(edit->Asociados->DBGrid->footerText(m->columnOf("Pendiente")), "30,00 €");

    // A new subscription starts today and is written only with its member, which the picker
    // asks for first; the member column's picker changes it.
    const int eva = addMember("Eva", "Mena");
    const int rosa = addMember("Rosa", "Ortiz");
    // Marks the member table for a requery so the picker, once the screen is activated, lists Eva
    // and Rosa, who were added after it opened.
    dm->MarkForRequery("Asociados");
    edit->Activate();
    // The answer runs from a zero-delay timer, which fires inside the modal picker's own event
    // loop, so it is queued before the click that opens the picker.
    pickMemberWhenAsked(0);
    edit->Asociados->btnNew->click();
    // Closing the picker without choosing leaves no row in editing.
    EXPECT_FALSE(subs.isEditing());
    EXPECT_EQ(count("AsociadoCuota", "IdCuota = ?", {fee}), 2); // closed without one: none
    pickMemberWhenAsked(rosa);
    edit->Asociados->btnNew->click();
    ASSERT_TRUE(subs.isEditing());
    // The new row starts today and already shows the picked member.
    EXPECT_EQ(subs.value("Inicio").toDate(), QDate::currentDate());
    EXPECT_EQ(subs.value("Asociado").toString(), "Ortiz, Rosa");
    pickMemberWhenAsked(eva);
    // The member column's "…" (Ctrl+Enter on the cell) opens the picker.
    QTableView *v = edit->Asociados->DBGrid->view();
    v->setFocus();
    v->setCurrentIndex(
        edit->Asociados->DBGrid->markModel()->index(subs.recNo(), m->columnOf("Asociado")));
    // Ctrl+Return on the member cell opens the picker, which the queued answer fills with Eva.
    QTest::keyClick(v, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(subs.value("Asociado").toString(), "Mena, Eva");
    // Posting writes the row with Eva, and the footer count rises to 3.
    edit->Asociados->btnPost->click();
    EXPECT_EQ(count("AsociadoCuota", "IdCuota = ? AND IdAsociado = ?", {fee, eva}), 1);
    EXPECT_EQ(edit->Asociados->DBGrid->footerText(m->columnOf("Asociado")), "Total: 3");

    // Closing frees the screen, its grid and then its dataset.
    edit->btnClose->click();
    // Runs pending deleteLater deletions so the closed screen is really gone before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->Child(), nullptr);
}
