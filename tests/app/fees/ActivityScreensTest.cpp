// The activity list and the activity record screen with its tariffs, enrolments and the
// immediate charge, over a real association file.
#include "FeeScreensFixture.h"

#include "Comunes/MyEditTable.h"
#include "app/EditActividadFrm.h"
#include "app/EditCuotaFrm.h"
#include "app/SelectAsociadoDlg.h"
#include "app/TableActividadFrm.h"
#include "app/TableAsociadoFrm.h"
#include "app/TableCuotaFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/TimeField.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using kv::data::Dataset;
using kv::data::DatasetState;

namespace
{

// Each helper writes rows straight into the association file with SQL rather than through the
// screens, so tests build their data before openList reads it.
class ActivityScreens : public ScreenTest<TTableActividad, TEditActividad>
{
protected:
    // The start and end are fixed date-times, and the key comes back from lastInsertId.
    int addActivity(const QString &nombre, int plazas = 20)
    {
        db().exec(QStringLiteral("INSERT INTO Actividades (Nombre, Plazas, Inicio, Fin) "
                                 "VALUES (?, ?, '2026-03-01 10:00:00', '2026-06-30 12:00:00')"),
                  {nombre, plazas});
        return int(db().lastInsertId());
    }
    // The amount goes in as a Money wrapped in a QVariant, as the screens' datasets hold it.
    int addTariff(int activity, const QString &nombre, kv::Money importe)
    {
        db().exec(QStringLiteral("INSERT INTO TarifasAct (IdActividad, Nombre, Importe) "
                                 "VALUES (?, ?, ?)"),
                  {activity, nombre, QVariant::fromValue(importe)});
        return int(db().lastInsertId());
    }
    // IdVencimiento 0 is the state the charge tests treat as not yet charged; charging puts the
    // new due item's key in its place.
    int enrol(int member, int tariff, int cantidad)
    {
        db().exec(QStringLiteral("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, IdVencimiento, "
                                 "Cantidad) VALUES (?, ?, 0, ?)"),
                  {member, tariff, cantidad});
        return int(db().lastInsertId());
    }
    // Opens the editor of the cell of the grid's current row in column; the editor, or null.
    static QLineEdit *openCellEditor(TMyEditTable *grid, const QString &column)
    {
        QTableView *v = grid->DBGrid->view();
        // The row is the dataset's current record and the column is looked up by field name. The
        // index comes from the mark model, the one the view is set on.
        const QModelIndex cell = grid->DBGrid->markModel()->index(grid->DataSet()->recNo(),
                                                                  grid->Model->columnOf(column));
        v->setCurrentIndex(cell);
        v->edit(cell);
        QLineEdit *editor = nullptr;
        // Editors closed earlier can stay in the viewport as hidden children, so only a visible
        // one counts. When several are visible, the last one found is kept.
        for (QLineEdit *e : v->viewport()->findChildren<QLineEdit *>())
            if (e->isVisibleTo(v))
                editor = e;
        return editor;
    }
    // Types text into the cell of the grid's current row in column, as the user does, and ends
    // with Return.
    void typeInCell(TMyEditTable *grid, const QString &column, const QString &text)
    {
        // Deletes editors closed by an earlier Return. Until the event loop runs they are still
        // children of the viewport and could be found again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // editors closed
        QLineEdit *editor = openCellEditor(grid, column);
        ASSERT_NE(editor, nullptr) << column.toStdString();
        // Selecting all first makes the typed text replace the cell's value instead of adding to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    qint64 libres(int activity)
    {
        // The EXPECT makes a missing activity fail the test; the value is then read from whatever
        // row is current.
        EXPECT_TRUE(list->Table->locate("IdActividad", activity));
        return list->Table->value("Libres").toLongLong();
    }
};

} // namespace

// Free places are Plazas minus the quantities of every enrolment on any of the activity's tariffs.
// Yoga gives 20 - 3 - 2 = 15; Pilates, with no enrolments, keeps 20.
TEST_F(ActivityScreens, FreePlacesCountTheEnrolledQuantities)
{
    const int ana = addMember("Ana", "Zamora");
    const int luis = addMember("Luis", "Abad");
    const int yoga = addActivity("Yoga", 20);
    const int pilates = addActivity("Pilates", 20);
    enrol(ana, addTariff(yoga, "Adultos", eur(10)), 3);
    const int ninos = addTariff(yoga, "Niños", eur(5));
    enrol(luis, ninos, 2);
    openList();
    // Checks the list model against the item-model contract on every change, stopping the test at
    // the first breach.
    QAbstractItemModelTester tester(list->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(libres(yoga), 15);
    EXPECT_EQ(libres(pilates), 20);
    EXPECT_EQ(list->Table->fieldByName("Libres").displayLabel(), "Plazas disponibles");
    EXPECT_EQ(list->Table->fieldByName("Inicio").displayText(), "01/03/2026 10:00");

    // Nothing stops the places from running out; a later activation reads them again.
    enrol(ana, ninos, 16);
    db().exec("UPDATE Actividades SET Inicio = '2026-04-01' WHERE IdActividad = ?", {yoga});
    // The list reads the file only when refreshed, so the SQL changes above show up only now.
    list->RefreshData();
    EXPECT_EQ(libres(yoga), -1);
    EXPECT_EQ(list->Table->fieldByName("Inicio").displayText(), "01/04/2026"); // no time stored
}

TEST_F(ActivityScreens, NewActivityRunsTodayAndALaterStartMovesTheEnd)
{
    openList();
    // A new activity's start and end are both today at midnight.
    list->NewRecord();
    TEditActividad *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    Dataset &t = *list->Table;
    const QDate today = QDate::currentDate();
    EXPECT_EQ(t.fieldByName("Inicio").asDateTime(), QDateTime(today, QTime(0, 0)));
    EXPECT_EQ(t.fieldByName("Fin").asDateTime(), QDateTime(today, QTime(0, 0)));
    EXPECT_EQ(edit->dtpInicio->nullableDate(), today);

    // While the start moves later, the end follows it. A start time of 18:30 gives the end 18:30,
    // and a start date five days on moves the end to that same moment.
    edit->tmInicio->setTime(QTime(18, 30));
    EXPECT_EQ(t.fieldByName("Fin").asDateTime(), QDateTime(today, QTime(18, 30)));
    edit->dtpInicio->setDate(today.addDays(5));
    EXPECT_EQ(t.fieldByName("Inicio").asDateTime(), QDateTime(today.addDays(5), QTime(18, 30)));
    EXPECT_EQ(t.fieldByName("Fin").asDateTime(), QDateTime(today.addDays(5), QTime(18, 30)));
    EXPECT_EQ(edit->dtpFin->nullableDate(), today.addDays(5));
    // An earlier start leaves the end alone.
    edit->dtpInicio->setDate(today);
    EXPECT_EQ(t.fieldByName("Fin").asDateTime(), QDateTime(today.addDays(5), QTime(18, 30)));
    // Setting the end time changes only the time of the end.
    edit->tmFin->setTime(QTime(20, 0));
    EXPECT_EQ(t.fieldByName("Fin").asDateTime(), QDateTime(today.addDays(5), QTime(20, 0)));
}

TEST_F(ActivityScreens, TariffsAndEnrolmentsChainAndCancellingANewActivityRemovesThem)
{
    const int ana = addMember("Ana", "Zamora");
    openList();
    list->NewRecord();
    TEditActividad *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit->edtNombre, "Natacion");
    // Enrolments hang from a tariff, so their add and charge buttons stay off until one exists.
    EXPECT_FALSE(edit->Asociados->btnNew->isEnabled()); // no tariff yet
    EXPECT_FALSE(edit->Asociados->btnAux->isEnabled());

    // Adding a tariff posts the new activity first, so the tariff has an IdActividad to point to.
    // The activity goes back to Edit afterwards.
    edit->Tarifas->btnNew->click();
    EXPECT_EQ(count("Actividades", "Nombre = 'Natacion'"), 1); // posted for its key
    EXPECT_EQ(list->Table->state(), DatasetState::Edit);
    Dataset &tarifas = *edit->tblTarifaAct;
    ASSERT_TRUE(tarifas.isEditing());
    EXPECT_EQ(tarifas.value("Importe").value<kv::Money>(), kv::Money());
    tarifas.setValue("Nombre", QStringLiteral("Adultos"));
    tarifas.setValue("Importe", QVariant::fromValue(eur(10)));
    edit->Tarifas->btnPost->click();
    EXPECT_EQ(edit->grpAsociados->title(), "Asociados inscritos a la tarifa \"Adultos\"");
    EXPECT_TRUE(edit->Asociados->btnNew->isEnabled());

    // "Añadir" asks for the member first; the row is written with it.
    pickMemberWhenAsked(ana);
    edit->Asociados->btnNew->click();
    Dataset &inscritos = *edit->tblAsociadoAct;
    ASSERT_TRUE(inscritos.isEditing());
    // A new enrolment has quantity 1 and no due item, and it shows its member as "surname, first
    // name".
    EXPECT_EQ(inscritos.value("Cantidad").toInt(), 1);
    EXPECT_EQ(inscritos.value("IdVencimiento").toInt(), 0);
    EXPECT_EQ(inscritos.value("Asociado").toString(), "Zamora, Ana");
    edit->Asociados->btnPost->click();
    EXPECT_EQ(count("AsociadoAct", "IdAsociado = ?", {ana}), 1);
    EXPECT_TRUE(edit->Asociados->btnAux->isEnabled());

    // Cancel on a new activity removes the activity, its tariffs and their enrolments, even though
    // each was posted along the way.
    edit->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(count("Actividades"), 0);
    EXPECT_EQ(count("TarifasAct"), 0);
    EXPECT_EQ(count("AsociadoAct"), 0);
}

// "Cancelar" while a cell of a new tariff row is still being typed in: the row goes, with what
// was typed, and nothing claims the row is missing. The same through the grid's "Cancelar" and
// through the record screen's.
TEST_F(ActivityScreens, CancellingANewTariffWhileACellIsTypedRemovesItWithoutAlarm)
{
    const int act = addActivity(QStringLiteral("Natación"));
    addTariff(act, QStringLiteral("Anual"), eur(30));
    openList();
    list->resize(900, 600);
    list->show();
    // The first pass cancels through the tariffs grid's button and the second through the record
    // screen's. editRow opens the screen afresh for each pass.
    for (const bool wholeScreen : {false, true}) {
        TEditActividad *edit = editRow("IdActividad", act);
        ASSERT_NE(edit, nullptr);
        if (wholeScreen) { // a change of the activity too, which "Cancelar" takes back
            edit->edtNombre->setFocus();
            QTest::keyClicks(edit->edtNombre, " infantil");
        }
        edit->Tarifas->btnNew->click();
        ASSERT_TRUE(edit->tblTarifaAct->isEditing());
        // The new tariff row is written to the file as soon as the grid adds it, so the activity
        // already has two.
        ASSERT_EQ(count("TarifasAct", "IdActividad = ?", {act}), 2); // written for the grid
        QLineEdit *editor = openCellEditor(edit->Tarifas, "Nombre");
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        // No Return is pressed, so the cancel happens while the editor still holds uncommitted
        // text.
        QTest::keyClicks(editor, "Trimestral"); // no Return: the cell is still being edited
        if (wholeScreen) {
            ASSERT_TRUE(edit->btnCancel->isEnabled());
            QTest::mouseClick(edit->btnCancel, Qt::LeftButton);
        } else
            QTest::mouseClick(edit->Tarifas->btnCancel, Qt::LeftButton);
        // Gives queued events, such as the editor closing, time to run before the checks.
        QTest::qWait(20);
        // takeBanner returns and clears the banner messages; an empty list means no complaint
        // about the vanished row.
        EXPECT_EQ(takeBanner(), QStringList()) << wholeScreen;
        EXPECT_EQ(count("TarifasAct", "IdActividad = ?", {act}), 1) << wholeScreen;
        EXPECT_EQ(count("TarifasAct", "Nombre = 'Trimestral'"), 0) << wholeScreen;
        EXPECT_EQ(sql("SELECT Nombre FROM TarifasAct").toString(), "Anual") << wholeScreen;
        // The whole-screen pass also takes back the " infantil" added to the name.
        EXPECT_EQ(sql("SELECT Nombre FROM Actividades").toString(), "Natación") << wholeScreen;
        // After the grid's cancel the screen is still open. It is closed with Cancel when that
        // action is enabled, else with Close, so the next pass starts with no child screen.
        if (!wholeScreen)
            (edit->actCancel->isEnabled() ? edit->actCancel : edit->actClose)->trigger();
        ASSERT_EQ(list->Child(), nullptr);
    }
}

TEST_F(ActivityScreens, ChargeButtonChargesTheCurrentEnrolmentOnceConfirmed)
{
    const int ana = addMember("Ana", "Zamora");
    const int yoga = addActivity("Yoga");
    const int adultos = addTariff(yoga, "Adultos", eur(10));
    addTariff(yoga, "Niños", eur(5)); // no enrolments
    const int enrolment = enrol(ana, adultos, 3);
    openList();
    TEditActividad *edit = editRow("IdActividad", yoga);
    ASSERT_NE(edit, nullptr);
    QAbstractItemModelTester tester(edit->Asociados->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Selecting Adultos makes the enrolments grid show Ana's only enrolment, at row 0.
    ASSERT_TRUE(edit->tblTarifaAct->locate("IdTarifaAct", adultos));
    EXPECT_EQ(edit->Asociados->btnAux->toolTip(), "Cobrar actividad al asociado");
    ASSERT_TRUE(edit->Asociados->btnAux->isEnabled());

    // The quantity is picked from 1 to 5.
    QTableView *v = edit->Asociados->DBGrid->view();
    // The quantity cell edits through a combo with five choices; Escape leaves it without changing
    // the quantity.
    const QModelIndex qty = edit->Asociados->DBGrid->markModel()->index(
        0, edit->Asociados->Model->columnOf("Cantidad"));
    v->setCurrentIndex(qty);
    v->edit(qty);
    auto *combo = v->findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 5);
    QTest::keyClick(combo, Qt::Key_Escape);

    // The first charge is answered No, so no due item is written.
    prompts.confirmAnswers = {false};
    edit->Asociados->btnAux->click();
    ASSERT_EQ(prompts.count("confirm"), 1);
    EXPECT_EQ(prompts.messages.back().caption, "Cobrar");
    EXPECT_EQ(prompts.messages.back().text, "¿Está seguro que desea anotar como cobrada esta "
                                            "actividad para el asociado seleccionado?");
    EXPECT_EQ(prompts.messages.back().detail,
              "Se generará un vencimiento y un cobro para el mismo.");
    EXPECT_EQ(count("Vencimientos"), 0);

    // The second click, with no answer left in the queue, goes through and gives the enrolment a
    // due item.
    edit->Asociados->btnAux->click();
    EXPECT_EQ(prompts.count("error"), 0);
    const int venc =
        sql("SELECT IdVencimiento FROM AsociadoAct WHERE IdAsociadoAct = ?", {enrolment}).toInt();
    ASSERT_NE(venc, 0);
    // The amount is the tariff price times the quantity, 10 × 3 = 30. The charge pays it in full,
    // so nothing is pending and Ana's balance stays at zero.
    EXPECT_EQ(money("SELECT Importe FROM Vencimientos WHERE IdVencimiento = ?", {venc}), eur(30));
    EXPECT_EQ(pendiente(venc), kv::Money());
    EXPECT_EQ(saldo(ana), kv::Money());
    EXPECT_EQ(lastHistory(), "Nuevo vto. con cobro: Yoga (Adultos)");
    // The shown row takes the new key, and that key is what turns the charge button off.
    EXPECT_EQ(edit->tblAsociadoAct->value("IdVencimiento").toInt(), venc);
    EXPECT_FALSE(edit->Asociados->btnAux->isEnabled()); // already charged
    expectConsistent();

    ASSERT_TRUE(edit->tblTarifaAct->locate("Nombre", QStringLiteral("Niños")));
    EXPECT_EQ(edit->grpAsociados->title(), "Asociados inscritos a la tarifa \"Niños\"");
    EXPECT_FALSE(edit->Asociados->btnAux->isEnabled()); // nobody enrolled

    // Closing frees the screen, its grids and then its datasets.
    edit->btnClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(libres(yoga), 17);
}

TEST_F(ActivityScreens, DeletingAnActivityIsRefusedWithDueItemsAndTakesItsDetailsOtherwise)
{
    const int ana = addMember("Ana", "Zamora");
    const int charged = addActivity("Yoga");
    const int free = addActivity("Pilates");
    const int enrolled = enrol(ana, addTariff(charged, "Adultos", eur(10)), 1);
    const int single = addTariff(free, "Única", eur(8));
    enrol(ana, single, 1);
    enrol(ana, addTariff(free, "Doble", eur(14)), 1);
    // Linking this due item to the enrolment is what gives Yoga due items, and so is what makes
    // its deletion refused.
    const int due = dm->CreateDueItem(ana, "Yoga", 0, charged, 0, eur(10), {2026, 3, 1});
    ASSERT_GT(due, 0);
    db().exec("UPDATE AsociadoAct SET IdVencimiento = ? WHERE IdAsociadoAct = ?", {due, enrolled});
    openList();

    ASSERT_TRUE(list->Table->locate("IdActividad", charged));
    // The refusal comes as a banner, and both activities stay.
    list->DeleteSelected();
    EXPECT_EQ(takeBanner(), QStringList{"No puede borrar esta actividad porque hay "
                                        "vencimientos asociados a ella"});
    EXPECT_EQ(count("Actividades"), 2);

    // A tariff deleted in the record screen takes its enrolments.
    TEditActividad *edit = editRow("IdActividad", free);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->tblTarifaAct->locate("IdTarifaAct", single));
    // Deleting Única takes its one enrolment, leaving Yoga's and Doble's: 2.
    edit->Tarifas->btnDelete->click();
    EXPECT_EQ(count("AsociadoAct", "IdTarifaAct = ?", {single}), 0);
    EXPECT_EQ(count("AsociadoAct"), 2);
    edit->btnClose->click();
    ASSERT_EQ(list->Child(), nullptr);
    // The screen is destroyed before the list deletes the activity it was showing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the screen goes

    ASSERT_TRUE(list->Table->locate("IdActividad", free));
    // Pilates has no due items, so it goes with its tariffs and enrolments, and no banner is
    // raised.
    list->DeleteSelected();
    EXPECT_TRUE(takeBanner().isEmpty());
    EXPECT_EQ(count("Actividades"), 1);
    EXPECT_EQ(count("TarifasAct", "IdActividad = ?", {free}), 0);
    EXPECT_EQ(count("AsociadoAct"), 1); // Yoga's
    expectConsistent();
}

// Eliminar on a row of the tariffs or enrolments grid: a row a due item charges (itself or one of
// its enrolments) is refused before anything is asked; a tariff whose enrolments are not charged
// asks, saying how many go with it.
TEST_F(ActivityScreens, EliminarInTheGridsKeepsWhatADueItemChargesAndCountsWhatGoes)
{
    const int ana = addMember("Ana", "Zamora");
    const int luis = addMember("Luis", "Mora");
    const int yoga = addActivity("Yoga");
    const int bono = addTariff(yoga, "Bono 10 sesiones", eur(60));
    const int suelta = addTariff(yoga, "Sesión suelta", eur(8));
    const int charged = enrol(ana, bono, 1);
    enrol(luis, bono, 1);
    enrol(ana, suelta, 1);
    enrol(luis, suelta, 2);
    const int due = dm->CreateDueItem(ana, "Yoga", 0, yoga, 0, eur(60), {2026, 3, 1});
    ASSERT_GT(due, 0);
    db().exec("UPDATE AsociadoAct SET IdVencimiento = ? WHERE IdAsociadoAct = ?", {due, charged});
    openList();
    TEditActividad *edit = editRow("IdActividad", yoga);
    ASSERT_NE(edit, nullptr);
    const QString before = dumpFile(db());

    // Each entry selects a row, then presses Eliminar on the given grid and expects the given
    // refusal.
    const struct {
        const char *what;
        std::function<void()> pick;
        TMyEditTable *grid;
        QString refusal;
    } refused[] = {
        {"tariff with a charged enrolment",
         [&] { ASSERT_TRUE(edit->tblTarifaAct->locate("IdTarifaAct", bono)); }, edit->Tarifas,
         "No puede borrar esta tarifa porque hay vencimientos asociados a ella"},
        {"charged enrolment",
         [&] {
             ASSERT_TRUE(edit->tblTarifaAct->locate("IdTarifaAct", bono));
             ASSERT_TRUE(edit->tblAsociadoAct->locate("IdAsociadoAct", charged));
         },
         edit->Asociados,
         "No puede borrar esta inscripción porque hay un vencimiento asociado a ella"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        r.pick();
        prompts.messages.clear();
        // The button is forced on so that the refusal under test comes from the delete itself and
        // not from a disabled button.
        r.grid->btnDelete->setEnabled(true); // whatever the screen shows, the rule holds
        r.grid->btnDelete->click();
        EXPECT_EQ(takeBanner(), QStringList{r.refusal});
        EXPECT_EQ(prompts.count("confirm"), 0);
        // The whole file is compared with the dump taken before, so nothing at all was written.
        EXPECT_EQ(dumpFile(db()), before);
    }

    // The other tariff asks with the count; No keeps it, Yes takes its two enrolments along.
    ASSERT_TRUE(edit->tblTarifaAct->locate("IdTarifaAct", suelta));
    // The count says two because it counts rows, not quantities: Luis's row of 2 counts once.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        prompts.messages.clear();
        prompts.confirmAnswers = {yes};
        edit->Tarifas->btnDelete->click();
        ASSERT_EQ(prompts.count("confirm"), 1);
        EXPECT_EQ(prompts.messages.back().text, "¿Está seguro de querer eliminar la línea?");
        EXPECT_EQ(prompts.messages.back().detail,
                  "Con ella se eliminarán también 2 inscripciones. Esta operación no podrá "
                  "deshacerse");
        EXPECT_EQ(count("TarifasAct", "IdTarifaAct = ?", {suelta}), yes ? 0 : 1);
        EXPECT_EQ(count("AsociadoAct", "IdTarifaAct = ?", {suelta}), yes ? 0 : 2);
    }
    // Bono keeps both its enrolments, the charged one and Luis's.
    EXPECT_EQ(count("AsociadoAct", "IdTarifaAct = ?", {bono}), 2);
    EXPECT_TRUE(takeBanner().isEmpty());
    expectConsistent();
}

// The question asked before an activity goes from its list says what goes with it; No keeps all.
TEST_F(ActivityScreens, DeletingAnActivityFromTheListSaysHowManyTariffsAndEnrolmentsGo)
{
    const int ana = addMember("Ana", "Zamora");
    const int luis = addMember("Luis", "Mora");
    const int pilates = addActivity("Pilates");
    enrol(ana, addTariff(pilates, "Única", eur(8)), 1);
    const int doble = addTariff(pilates, "Doble", eur(14));
    enrol(ana, doble, 1);
    enrol(luis, doble, 1);
    openList();
    ASSERT_TRUE(list->Table->locate("IdActividad", pilates));
    prompts.confirmAnswers = {false};
    list->DeleteSelected();
    ASSERT_EQ(prompts.count("confirm"), 1);
    // Two tariffs, and enrolments Única 1 + Doble 2 = 3; the No answer leaves everything in place.
    EXPECT_EQ(prompts.messages.back().detail,
              "Con ella se eliminarán también 2 tarifas y 3 inscripciones. Esta operación no "
              "podrá deshacerse");
    EXPECT_EQ(count("Actividades"), 1);
    EXPECT_EQ(count("AsociadoAct"), 3);
}

TEST_F(ActivityScreens, AnEnrolmentOfNoMemberIsNeverStoredNorCharged)
{
    const int ana = addMember("Ana", "Zamora");
    const int yoga = addActivity("Yoga");
    const int adultos = addTariff(yoga, "Adultos", eur(10));
    const int stored = enrol(ana, adultos, 1);
    openList();
    TEditActividad *edit = editRow("IdActividad", yoga);
    ASSERT_NE(edit, nullptr);
    Dataset &inscritos = *edit->tblAsociadoAct;
    // Each case runs an action and then checks the banner and the detail of any error box. After
    // every case, Ana's stored enrolment must be the only one, and nothing must have been charged.
    const struct {
        const char *name;
        std::function<void()> act;
        QStringList banner;
        QString box; // the detail of the error box, empty for none
    } cases[] = {
        {"the picker of a new enrolment closed without a member",
         [&] {
             // A member of 0 stands for the picker being closed with no choice, so no row is
             // added.
             pickMemberWhenAsked(0);
             edit->Asociados->btnNew->click();
         },
         {},
         {}},
        {"the member of a stored enrolment taken away",
         [&] {
             ASSERT_TRUE(inscritos.locate("IdAsociadoAct", stored));
             inscritos.edit();
             // Posting with the member cleared is refused with a banner; Cancel then brings back
             // the stored member.
             inscritos.setValue("IdAsociado", QVariant());
             edit->Asociados->btnPost->click();
             edit->Asociados->btnCancel->click();
         },
         {"Indique el asociado inscrito"},
         {}},
        {"a row of no member left by an older version charged",
         [&] {
             // The row without a member is written straight to the file. Charging it must stop at
             // an error box. The row is then deleted so the counts below find only Ana's.
             const int orphan = enrol(0, adultos, 1);
             inscritos.requery();
             ASSERT_TRUE(inscritos.locate("IdAsociadoAct", orphan));
             edit->Asociados->btnAux->click();
             db().exec("DELETE FROM AsociadoAct WHERE IdAsociadoAct = ?", {orphan});
             inscritos.requery();
         },
         {},
         "Indique el asociado inscrito antes de cobrarle."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        banner.clear();
        prompts.messages.clear();
        c.act();
        EXPECT_EQ(banner, c.banner);
        if (c.box.isEmpty()) {
            EXPECT_EQ(prompts.count("error"), 0);
        } else {
            ASSERT_EQ(prompts.count("error"), 1);
            EXPECT_EQ(prompts.messages.back().detail, c.box);
        }
        EXPECT_EQ(count("AsociadoAct"), 1);
        EXPECT_EQ(count("AsociadoAct", "IdAsociado = ?", {ana}), 1);
        for (const char *table : {"Vencimientos", "Cobros", "Caja"})
            EXPECT_EQ(count(table), 0) << table;
    }
    expectConsistent();
}

TEST_F(ActivityScreens, ATariffJustTypedIsChargedAtItsPrice)
{
    const int ana = addMember("Ana", "Zamora");
    openList();
    list->NewRecord();
    TEditActividad *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit->edtNombre, "Barro");
    edit->Tarifas->btnNew->click();
    // Each Return commits a cell into the dataset without posting the tariff.
    typeInCell(edit->Tarifas, "Nombre", "Taller");
    typeInCell(edit->Tarifas, "Importe", "8");
    ASSERT_TRUE(edit->tblTarifaAct->isEditing()); // typed, not yet saved
    pickMemberWhenAsked(ana);
    edit->Asociados->btnNew->click();
    ASSERT_TRUE(edit->Asociados->btnAux->isEnabled());
    edit->Asociados->btnAux->click();
    EXPECT_EQ(prompts.count("error"), 0);
    // The charge uses the typed price, 8 × quantity 1, for the due item, the collection and the
    // cash entry alike. The tariff is stored along the way.
    EXPECT_EQ(money("SELECT Importe FROM Vencimientos"), eur(8));
    EXPECT_EQ(money("SELECT Importe FROM Cobros"), eur(8));
    EXPECT_EQ(money("SELECT Ingreso FROM Caja"), eur(8));
    EXPECT_EQ(lastHistory(), "Nuevo vto. con cobro: Barro (Taller)");
    EXPECT_EQ(sql("SELECT Nombre FROM TarifasAct").toString(), "Taller");
    expectConsistent();
}

TEST_F(ActivityScreens, MembersGridKeepsItsLayoutApartFromTheFeeScreensGridOfTheSameName)
{
    const int activity = addActivity(QStringLiteral("Yoga"));
    db().exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio) "
                             "VALUES ('Mensual', 100000, 1, '2026-03-01')"));
    const qint64 fee = db().lastInsertId();
    openList();
    // A fee list is opened beside the activity list. The unique_ptr owns it and deletes it at the
    // end of the test.
    std::unique_ptr<TTableCuota> fees(TMyFrame::Make<TTableCuota>(nullptr));
    fees->Activate();
    // The grid's first column as the screen opened it, after the width it is given.
    auto arrange = [](TMyEditTable *frame, int width) {
        kv::DataGrid *grid = frame->DBGrid;
        const int first = grid->visibleColumns().first();
        const int was = grid->columnWidth(first);
        if (width > 0) {
            grid->setStretch(false);
            grid->setColumnWidth(first, width);
        }
        return was;
    };
    auto openActivity = [&] {
        EXPECT_TRUE(list->Table->locate("IdActividad", activity));
        list->EditCurrent();
        return editScreen();
    };
    auto openFee = [&] {
        EXPECT_TRUE(fees->Table->locate("IdCuota", fee));
        fees->EditCurrent();
        return qobject_cast<TEditCuota *>(fees->Child());
    };
    // Flushing deferred deletes makes the closed screen gone before the next one opens.
    auto close = [](TMyFrameEdit *screen) {
        screen->btnClose->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    TEditActividad *act = openActivity();
    ASSERT_NE(act, nullptr);
    arrange(act->Asociados, 333);
    close(act);
    TEditCuota *cuota = openFee();
    ASSERT_NE(cuota, nullptr);
    // The fee screen's members grid does not get the 333 set on the activity screen's grid.
    EXPECT_NE(arrange(cuota->Asociados, 222), 333);
    close(cuota);
    act = openActivity();
    ASSERT_NE(act, nullptr);
    // Each screen opens again with its own width: 333 for the activity and 222 for the fee.
    EXPECT_EQ(arrange(act->Asociados, 0), 333);
    close(act);
    cuota = openFee();
    ASSERT_NE(cuota, nullptr);
    EXPECT_EQ(arrange(cuota->Asociados, 0), 222);
    close(cuota);
}

namespace
{

// A time typed beside a start that holds a date alone, and left by closing the screen, is the
// time kept: putting the record in edit shows the stored values again, and must not take the
// place of what was typed.
TEST_F(ActivityScreens, ATimeTypedOnAStoredActivityIsKeptWhenTheScreenCloses)
{
    const int id = addActivity(QStringLiteral("Yoga"));
    // A start holding only a date, so the time field starts empty.
    db().exec("UPDATE Actividades SET Inicio = '2026-04-01' WHERE IdActividad = ?", {id});
    openList();
    list->RefreshData();
    TEditActividad *edit = editRow("IdActividad", id);
    ASSERT_NE(edit, nullptr);
    edit->tmInicio->setFocus();
    edit->tmInicio->selectAll();
    QTest::keyClicks(edit->tmInicio, "18:30");
    // CanClose writes the pending edit, so the stored start becomes the date with the typed time.
    EXPECT_TRUE(edit->CanClose());
    EXPECT_EQ(db().scalar("SELECT Inicio FROM Actividades WHERE IdActividad = ?", {id}).toString(),
              QStringLiteral("2026-04-01 18:30:00"));
}

} // namespace
