// The reservations agenda over a real association file, through the main window: bookings
// made, moved, deleted and charged, with the money checked by the file's consistency check.
#include "Comunes/FrameMgr.h"
#include "ProgramFixture.h"
#include "app/Consistency.h"
#include "app/PanelAgendaFrm.h"
#include "app/ReservaDlg.h"
#include "app/ReservationOperations.h"
#include "platform/agenda/AgendaWidget.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/TimeField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using kv::Money;
using kv::agenda::AgendaEvent;

namespace
{

// Fixture for the agenda tests: each test gets a newly opened file with one member (Ana Gil) and
// three materials, and collects the error banners shown, so a test can compare the exact texts a
// step produced.
class AgendaTest : public ProgramTest
{
protected:
    // The last " - " section of each error shown, in order. Tests clear it between steps so that
    // each check sees only the messages of the step before it.
    QStringList banner;
    // Kept so TearDown can break the connection. The lambda captures this, so a connection that
    // outlived the fixture would write into a destroyed object.
    QMetaObject::Connection bannerConn;
    // The date used by book() and by most of the selections below.
    const QDate day{2026, 12, 14};

    void SetUp() override
    {
        ProgramTest::SetUp();
        // Several tests provoke errors on purpose, so the error sound is turned off.
        AppObject->SetErrorSoundEnabled(false);
        // Only the text after the last " - " is kept. For example, "Title - Indique el asociado de
        // la reserva" is stored as "Indique el asociado de la reserva".
        bannerConn = QObject::connect(AppObject, &TMyApp::errorShown, [this](const QString &all) {
            banner << all.section(QStringLiteral(" - "), -1);
        });
        // A fresh file for each test, so counts such as COUNT(*) FROM Reservas start at zero.
        ASSERT_TRUE(main->OpenDatabase(newFile()));
        // book() and the stored-row checks expect this member's key to be 1.
        db().exec(
            "INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) VALUES ('Ana', 'Gil', 1)");
        // Hourly court at 6,00, flat projector at 6,00, a room that is not reservable.
        db().exec(
            "INSERT INTO Material (IdMaterial, Nombre, Cantidad, Alquiler, PorHoras, "
            "Reservas) VALUES (1, 'Pista', 1, 60000, 1, 1), (2, 'Proyector', 2, 60000, 0, 1), "
            "(3, 'Sala', 1, 0, 0, 0)");
        // Requeried so these tables show the rows that were written straight through SQL above.
        dm->tblAsociado->requery();
        dm->tblMaterial->requery();
    }
    void TearDown() override
    {
        // Disconnected before the base TearDown, while this fixture is still alive.
        QObject::disconnect(bannerConn);
        ProgramTest::TearDown();
    }
    TPanelAgenda *openAgenda()
    {
        // The agenda's screen entry. The cast yields null if the active frame is not the agenda,
        // which every test asserts against.
        main->ScreenItems[1]->trigger();
        return qobject_cast<TPanelAgenda *>(main->Frames()->ActiveFrame());
    }
    // Inserts a booking directly, bypassing the dialog. The minutes become a time of day in
    // Duracion, so 90 gives 01:30:00. QTime::addSecs wraps at midnight, so 1440 would store
    // 00:00:00. charged goes into IdVencimiento, where 0 means uncharged.
    qint64 book(qint64 material, const QTime &start, int minutes, qint64 charged = 0)
    {
        db().exec("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha, Inicio, "
                  "Duracion, Comentario) VALUES (?, 1, ?, ?, ?, ?, '')",
                  {material, charged, day, start, QTime(0, 0).addSecs(minutes * 60)});
        // Returns the new IdReserva, which is also the key of the agenda's event.
        return db().lastInsertId();
    }
    void expectConsistent()
    {
        // Any problems found are joined into the failure message, one per line.
        const QStringList problems = kv::CheckConsistency(db()).problems;
        EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));
    }
};

// An hourly price is scaled by duration, so 23:59 is 1439 minutes at 0,10 a minute, which is
// 143,90. A flat price is charged whole, even for zero minutes. Money is kept in ten-thousandths:
// fromRaw(1000) is 0,10.
TEST(ReservationPrice, HourlyAndFlat)
{
    const Money six = Money::fromUnits(6);
    const struct {
        bool porHoras;
        QTime duracion;
        Money price;
    } cases[] = {
        {true, QTime(1, 30), Money::fromUnits(9)},
        {true, QTime(0, 0), Money()},
        {true, QTime(0, 1), Money::fromRaw(1000)},      // 6 ÷ 60
        {true, QTime(23, 59), Money::fromRaw(1439000)}, // 143,90
        {false, QTime(3, 0), six},
        {false, QTime(0, 0), six},
    };
    // The duration is printed on failure, so the failing case is named.
    for (const auto &c : cases)
        EXPECT_EQ(kv::ReservationPrice(six, c.porHoras, c.duracion), c.price)
            << c.duracion.toString().toStdString();
    // 7,00 an hour for 10 minutes: 1,16666... rounds to 1,1667.
    EXPECT_EQ(kv::ReservationPrice(Money::fromUnits(7), true, QTime(0, 10)), Money::fromRaw(11667));
}

// Only reservable materials become columns, in the order Pista then Proyector. Sala has Reservas =
// 0 and is left out. A booking made through the dialog is written field by field as it was
// entered.
TEST_F(AgendaTest, ColumnsAreTheReservableMaterialsAndNewBookingsAreStoredExactly)
{
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    const auto &resources = agenda->Scheduler->store()->resources();
    ASSERT_EQ(resources.size(), 2);
    EXPECT_EQ(resources[0].name, "Pista");
    EXPECT_EQ(resources[1].name, "Proyector");
    EXPECT_TRUE(agenda->actNewRes->isEnabled());

    // A selection from 10:00 to 11:30 on resource 2 fills the dialog with Proyector, 10:00 and
    // 01:30.
    agenda->Scheduler->setTimeSelection(QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 30)),
                                        2);
    // RunDialog stands in for showing the dialog. The lambda fills in and clicks the dialog, and
    // its return value tells the agenda whether the dialog was accepted.
    agenda->RunDialog = [this](TdlgReserva *dlg) {
        EXPECT_EQ(dlg->cmbMaterial->currentText(), "Proyector");
        EXPECT_EQ(dlg->dtpInicio->time(), QTime(10, 0));
        EXPECT_EQ(dlg->dtpDuracion->time(), QTime(1, 30));
        // Index 0 is the only member, so the dialog starts with no member chosen.
        dlg->cmbAsociado->setCurrentIndex(0);
        dlg->edtComentario->setText("Charla");
        dlg->btnOk->click();
        return dlg->result() == QDialog::Accepted;
    };
    agenda->actNewRes->trigger();
    kv::data::Query q(db(),
                      "SELECT IdMaterial, IdAsociado, IdVencimiento, Fecha, Inicio, Duracion, "
                      "Comentario, IdReserva FROM Reservas");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt64(0), 2);
    EXPECT_EQ(q.toInt64(1), 1);
    // A new booking is stored uncharged, with IdVencimiento 0.
    EXPECT_EQ(q.toInt64(2), 0);
    EXPECT_EQ(q.toDate(3), day);
    // Start and duration are stored as HH:MM:SS text.
    EXPECT_EQ(q.toText(4), "10:00:00");
    EXPECT_EQ(q.toText(5), "01:30:00");
    EXPECT_EQ(q.toText(6), "Charla");
    const auto ev = agenda->Scheduler->store()->event(q.toInt64(7));
    ASSERT_TRUE(ev.has_value());
    // The caption is written as "Apellidos, Nombre".
    EXPECT_EQ(ev->caption, "Gil, Ana");
    EXPECT_EQ(ev->start, QDateTime(day, QTime(10, 0)));
    EXPECT_EQ(ev->durationSecs, 90 * 60);

    // Cancel leaves nothing.
    agenda->RunDialog = [](TdlgReserva *dlg) {
        dlg->btnCancel->click();
        return false;
    };
    agenda->actNewRes->trigger();
    // Cancelling adds no second row.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Reservas").toInt(), 1);
}

TEST_F(AgendaTest, WithoutReservableMaterialNoBookingCanBeMade)
{
    db().exec("UPDATE Material SET Reservas = 0");
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    EXPECT_TRUE(agenda->Scheduler->store()->resources().isEmpty());
    // With no resource columns there is nowhere to book, so the command is disabled.
    EXPECT_FALSE(agenda->actNewRes->isEnabled());
}

TEST_F(AgendaTest, OverlappingBookingsWarnAndBothStay)
{
    // Pista has Cantidad 1, and this booking holds it from 10:00 to 11:00.
    book(1, QTime(10, 0), 60);
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    EXPECT_TRUE(banner.isEmpty()); // no warning while loading
    // A selection from 10:30 to 11:00 overlaps the existing booking.
    agenda->Scheduler->setTimeSelection(QDateTime(day, QTime(10, 30)), QDateTime(day, QTime(11, 0)),
                                        1);
    agenda->RunDialog = [](TdlgReserva *dlg) {
        dlg->cmbAsociado->setCurrentIndex(0);
        dlg->btnOk->click();
        return true;
    };
    agenda->actNewRes->trigger();
    // The overlap only produces a reminder: the new booking is still saved.
    EXPECT_EQ(banner, QStringList({"Recuerde que solo tiene 1 unidades de Pista"}));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Reservas").toInt(), 2);
}

TEST_F(AgendaTest, ChargeMakesAPaidCashDueItemAndLocksTheBooking)
{
    // At 6,00 each, hourly for 90 minutes is 9,00, flat for 30 minutes is 6,00, and hourly for 0
    // minutes is zero.
    const qint64 hourly = book(1, QTime(10, 0), 90);
    const qint64 flat = book(2, QTime(12, 0), 30);
    const qint64 zero = book(1, QTime(18, 0), 0);
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);

    agenda->Scheduler->selectEvent(hourly);
    // The true argument adds to the selection, so two events are selected here.
    agenda->Scheduler->selectEvent(flat, true);
    EXPECT_FALSE(agenda->actPayRes->isEnabled());
    // Calling the slot directly checks that it guards against two selections itself.
    agenda->actPayResExecute(); // as a shortcut would, past the disabled command
    EXPECT_EQ(banner.value(0), "Debe seleccionar únicamente una reserva");

    // Without true, the selection is replaced by this single event.
    agenda->Scheduler->selectEvent(zero);
    banner.clear();
    agenda->actPayRes->trigger();
    EXPECT_EQ(banner.value(0), "El importe de la reserva es cero por lo que no puede generarse "
                               "ningún vencimiento");
    // A zero price writes no due item.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Vencimientos").toInt(), 0);

    agenda->Scheduler->selectEvent(hourly);
    EXPECT_TRUE(agenda->actPayRes->isEnabled());
    agenda->actPayRes->trigger();
    // The confirmation shows the price derived above: 6,00 × 1,5 h = 9,00 €.
    EXPECT_EQ(prompts.messages.back().detail, "Se generará un vencimiento y un cobro en efectivo "
                                              "para la misma por 9,00 €");
    kv::data::Query v(db(), "SELECT IdFormaPago, IdVencEstado, Fecha, Descripcion, Importe, "
                            "Pendiente, IdMaterial, IdVencimiento FROM Vencimientos");
    ASSERT_TRUE(v.next());
    EXPECT_EQ(v.toInt64(0), 1);
    EXPECT_EQ(v.toInt64(1), 2); // paid
    EXPECT_EQ(v.toDate(2), day);
    EXPECT_EQ(v.toText(3), "Alquiler Pista");
    EXPECT_EQ(v.toMoney(4), Money::fromUnits(9));
    // Nothing is left pending, because the cash payment is recorded together with the due item.
    EXPECT_EQ(v.toMoney(5), Money());
    // The booking now points at the new due item, which is what marks it as charged.
    EXPECT_EQ(sql("SELECT IdVencimiento FROM Reservas WHERE IdReserva = ?", {hourly}).toLongLong(),
              v.toInt64(7));
    EXPECT_EQ(sql("SELECT Saldo FROM Asociados").toLongLong(), 0); // unchanged
    EXPECT_EQ(sql("SELECT Accion FROM Historico ORDER BY IdHistorico DESC LIMIT 1").toString(),
              "Nuevo vto. con cobro: Alquiler Pista");
    expectConsistent();
    // Green, and its commands off.
    EXPECT_EQ(kv::agenda::colorToBgr(agenda->Scheduler->store()->event(hourly)->labelColor),
              TPanelAgenda::kChargedColour);
    // Cleared and then selected again, so the selection changes and the commands are judged on the
    // event as it now stands.
    agenda->Scheduler->clearEventSelection();
    agenda->Scheduler->selectEvent(hourly);
    EXPECT_FALSE(agenda->actEditRes->isEnabled());
    EXPECT_FALSE(agenda->actDelRes->isEnabled());
    EXPECT_FALSE(agenda->actPayRes->isEnabled());

    // A booking charged elsewhere while the agenda was open is never charged twice.
    db().exec("UPDATE Reservas SET IdVencimiento = 999 WHERE IdReserva = ?", {flat});
    agenda->Scheduler->selectEvent(flat);
    // The agenda's event still has no due item, so the refusal has to come from rereading the row
    // when the charge runs.
    ASSERT_TRUE(agenda->actPayRes->isEnabled()); // the agenda still shows it uncharged
    banner.clear();
    agenda->actPayRes->trigger();
    EXPECT_EQ(banner.value(0), "Esta reserva ya está cobrada");
    // The row already charged elsewhere adds no second due item.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Vencimientos").toInt(), 1);
    // The refused charge still refreshes the event, giving it the label colour that uncharged
    // events lack.
    EXPECT_TRUE(agenda->Scheduler->store()->event(flat)->labelColor.isValid());
}

TEST_F(AgendaTest, AFailedChargeLeavesEveryTableAsItWas)
{
    const qint64 flat = book(2, QTime(12, 0), 30);
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    agenda->Scheduler->selectEvent(flat);
    // Only the insert into Cobros fails. Every table checked afterwards is as before, so all the
    // charge's writes stand or fall together.
    db().setFaultHook([](const QString &s) { return s.startsWith("INSERT INTO Cobros"); });
    agenda->actPayRes->trigger();
    // Cleared before the checks so that the rest of the test runs without faults.
    db().setFaultHook({});
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Vencimientos").toInt(), 0);
    EXPECT_EQ(sql("SELECT IdVencimiento FROM Reservas").toInt(), 0);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Historico").toInt(), 0);
    // The event keeps no colour, so it still shows as uncharged.
    EXPECT_FALSE(agenda->Scheduler->store()->event(flat)->labelColor.isValid());
    expectConsistent();
}

TEST_F(AgendaTest, MovesAreStoredAndThoseThatCannotBeAreRefused)
{
    const qint64 key = book(1, QTime(10, 0), 60);
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    // A copy of the stored event, changed in material, day, start and length at once.
    AgendaEvent moved = *agenda->Scheduler->store()->event(key);
    moved.resourceId = 2;
    moved.start = QDateTime(day.addDays(1), QTime(9, 15));
    moved.durationSecs = 45 * 60;
    EXPECT_TRUE(agenda->SaveMovedEvent(moved));
    kv::data::Query q(db(), "SELECT IdMaterial, Fecha, Inicio, Duracion FROM Reservas");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toInt64(0), 2);
    EXPECT_EQ(q.toDate(1), day.addDays(1));
    EXPECT_EQ(q.toText(2), "09:15:00");
    EXPECT_EQ(q.toText(3), "00:45:00");

    // 24 hours or more would drop whole days: refused with a message, nothing stored.
    AgendaEvent tooLong = moved;
    // 25 hours cannot fit in Duracion as a time of day.
    tooLong.durationSecs = 25 * 3600;
    EXPECT_FALSE(agenda->SaveMovedEvent(tooLong));
    // Exactly one message is shown for the refused move.
    EXPECT_EQ(banner.size(), 1);
    EXPECT_EQ(sql("SELECT Duracion FROM Reservas").toString(), "00:45:00");

    // A save that fails puts the event back and leaves the row as it was.
    db().setFaultHook([](const QString &sqlText) { return sqlText.startsWith("UPDATE"); });
    AgendaEvent later = moved;
    later.start = QDateTime(day, QTime(16, 0));
    EXPECT_FALSE(agenda->SaveMovedEvent(later));
    db().setFaultHook({});
    EXPECT_EQ(sql("SELECT Inicio FROM Reservas").toString(), "09:15:00");
    // The failed save leaves the reservations dataset out of edit mode, so later edits start from
    // a clean state.
    EXPECT_FALSE(agenda->dsReserva->isEditing());
}

TEST_F(AgendaTest, DeleteAsksAndCountsOnlyTheBookingsStillThere)
{
    const qint64 a = book(1, QTime(10, 0), 60);
    const qint64 b = book(2, QTime(11, 0), 60);
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    agenda->Scheduler->selectEvent(a);
    agenda->Scheduler->selectEvent(b, true);
    // The scripted answer "no" to the first confirmation.
    prompts.confirmAnswers = {false};
    agenda->actDelRes->trigger();
    EXPECT_EQ(prompts.messages.back().detail,
              "Va a eliminar 2 reserva(s). Esta operación no podrá deshacerse");
    // Declining deletes nothing.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Reservas").toInt(), 2);

    // Another screen deleted one: the question counts the one still there, and both leave the
    // agenda.
    db().exec("DELETE FROM Reservas WHERE IdReserva = ?", {a});
    agenda->Scheduler->selectEvent(a);
    agenda->Scheduler->selectEvent(b, true);
    // This time the question is accepted, as the empty table afterwards shows.
    agenda->actDelRes->trigger();
    EXPECT_EQ(prompts.messages.back().detail,
              "Va a eliminar 1 reserva(s). Esta operación no podrá deshacerse");
    // The row that was already missing raises no error.
    EXPECT_TRUE(banner.isEmpty()) << qPrintable(banner.join(" | "));
    EXPECT_FALSE(agenda->Scheduler->store()->contains(a));
    EXPECT_FALSE(agenda->Scheduler->store()->contains(b));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Reservas").toInt(), 0);
}

TEST_F(AgendaTest, ContinuoViewBooksMovesResizesAndChargesWithTheMouse)
{
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    // The window must be shown so that slotRect and eventRect have real geometry for the mouse.
    showMain();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    agenda->actTimeGrid->trigger();
    kv::agenda::AgendaWidget *s = agenda->Scheduler;
    ASSERT_EQ(s->view(), kv::agenda::AgendaViewKind::TimeGrid);
    s->selectDay(day);
    QWidget *vp = s->viewport();
    // Returns the centre of the cell for a time on a material's row, and fails the test if that
    // cell is not on screen.
    auto slot = [&](QTime t, qint64 material) {
        const QRect r = s->slotRect(QDateTime(day, t), material);
        EXPECT_FALSE(r.isEmpty()) << t.toString().toStdString() << " " << material;
        return r.center();
    };
    // The move halfway gives the widget motion between press and release, as a real drag would.
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QTest::mouseMove(vp, from + (to - from) / 2);
        QTest::mouseMove(vp, to);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    };
    // Returns the first row of Reservas as "material date start duration", so one comparison
    // checks all four fields.
    auto stored = [&] {
        kv::data::Query q(db(), "SELECT IdMaterial, Fecha, Inicio, Duracion FROM Reservas");
        EXPECT_TRUE(q.next());
        return QStringLiteral("%1 %2 %3 %4")
            .arg(q.toInt64(0))
            .arg(q.toDate(1).toString(Qt::ISODate), q.toText(2), q.toText(3));
    };

    // Book: the slots 10:00 to 11:00 dragged over on the projector's row.
    drag(slot(QTime(10, 0), 2), slot(QTime(11, 0), 2));
    agenda->RunDialog = [](TdlgReserva *dlg) {
        EXPECT_EQ(dlg->cmbMaterial->currentText(), "Proyector");
        EXPECT_EQ(dlg->dtpInicio->time(), QTime(10, 0));
        EXPECT_EQ(dlg->dtpDuracion->time(), QTime(1, 30));
        dlg->cmbAsociado->setCurrentIndex(0);
        dlg->btnOk->click();
        return dlg->result() == QDialog::Accepted;
    };
    agenda->actNewRes->trigger();
    EXPECT_EQ(stored(), "2 2026-12-14 10:00:00 01:30:00");
    const qint64 key = sql("SELECT IdReserva FROM Reservas").toLongLong();
    ASSERT_FALSE(s->eventRect(key).isEmpty());

    // Move: grabbed in its second half hour, dropped two hours later on the court's row.
    drag(QPoint(slot(QTime(10, 30), 2).x(), s->eventRect(key).center().y()),
         slot(QTime(12, 30), 1));
    EXPECT_EQ(stored(), "1 2026-12-14 12:00:00 01:30:00");
    EXPECT_EQ(s->eventRect(key).left(), s->slotRect(QDateTime(day, QTime(12, 0)), 1).left());

    // Resize: the right edge pulled to the 14:00 slot, so the booking ends at 14:30.
    const QRect box = s->eventRect(key);
    // right() - 1 grabs the edge from inside the box. Dropping on the 14:00 slot ends the booking
    // at that slot's close, 14:30, so 12:00 plus 02:30.
    drag(QPoint(box.right() - 1, box.center().y()), slot(QTime(14, 0), 1));
    EXPECT_EQ(stored(), "1 2026-12-14 12:00:00 02:30:00");

    // Charge: selected with a click, charged by the hour (6,00 x 02:30).
    QTest::mouseClick(vp, Qt::LeftButton, {}, s->eventRect(key).center());
    ASSERT_EQ(s->selectedEvents(), QList<qint64>{key});
    ASSERT_TRUE(agenda->actPayRes->isEnabled());
    agenda->actPayRes->trigger();
    EXPECT_EQ(prompts.messages.back().detail, "Se generará un vencimiento y un cobro en efectivo "
                                              "para la misma por 15,00 €");
    // 150000 in ten-thousandths is 15,00.
    EXPECT_EQ(sql("SELECT Importe FROM Vencimientos").toLongLong(), 150000);
    EXPECT_EQ(kv::agenda::colorToBgr(s->store()->event(key)->labelColor),
              TPanelAgenda::kChargedColour);
    // Charged events keep the charge command off.
    EXPECT_FALSE(agenda->actPayRes->isEnabled());
    expectConsistent();
    main->hide();
}

TEST_F(AgendaTest, YearViewHasNoGroupingAndUngroupedEventsNameTheirMaterial)
{
    const qint64 key = book(2, QTime(10, 0), 60);
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    // The year view turns off grouping by material.
    agenda->actYear->trigger();
    EXPECT_FALSE(agenda->actGroupByResource->isEnabled());
    agenda->actWeek->trigger();
    EXPECT_TRUE(agenda->actGroupByResource->isEnabled());
    const AgendaEvent ev = *agenda->Scheduler->store()->event(key);
    // When grouped, the material's column already names the material, so only the member is shown.
    EXPECT_EQ(agenda->DisplayText(ev), "Gil, Ana");
    agenda->actGroupByResource->trigger(); // off
    EXPECT_FALSE(agenda->Scheduler->groupByResource());
    // When ungrouped, the material is appended in parentheses.
    EXPECT_EQ(agenda->DisplayText(ev), "Gil, Ana (Proyector)");
}

TEST_F(AgendaTest, ABookingNeedsAMaterialAMemberAndADay)
{
    // The booking that the edit case opens and that every case must leave untouched.
    const qint64 kept = book(1, QTime(9, 0), 60);
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    const QString before = QStringLiteral("1 1 2026-12-14 09:00:00");
    auto stored = [this] {
        kv::data::Query q(db(), "SELECT IdMaterial, IdAsociado, Fecha, Inicio FROM Reservas");
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(q.toInt64(0))
                        .arg(q.toInt64(1))
                        .arg(q.toText(2), q.toText(3));
        return rows;
    };
    // The day is cleared as a user clears a text: all of it selected, then deleted ("Aceptar" is
    // clicked with the cursor still in the field).
    const auto clearDay = [](TdlgReserva *d) {
        QTest::keyClick(d->dtpFecha, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d->dtpFecha, Qt::Key_Delete);
        // This assert returns only from the lambda, not from the test.
        ASSERT_TRUE(d->dtpFecha->text().isEmpty());
    };
    // Each spoils one field of a booking otherwise complete; "Aceptar" is refused naming it.
    const struct {
        const char *name;
        // Edit cases open the kept booking instead of a new selection.
        bool edit;    // changes the stored booking instead of making a new one
        bool grouped; // the agenda's grouping by material
        std::function<void(TdlgReserva *)> spoil;
        QString message;
    } cases[] = {
        {"new without member", false, true,
         [](TdlgReserva *d) { d->cmbAsociado->setCurrentIndex(-1); },
         "Indique el asociado de la reserva"},
        {"new ungrouped, so without material", false, false, [](TdlgReserva *) {},
         "Indique el material de la reserva"},
        {"new without day", false, true, clearDay, "Indique la fecha de la reserva"},
        {"day cleared on a stored booking", true, true, clearDay, "Indique la fecha de la reserva"},
    };
    for (const auto &c : cases) {
        // Names the case in any failure reported inside the loop.
        SCOPED_TRACE(c.name);
        banner.clear();
        // Toggled only when the grouping differs, since trigger flips the check.
        if (agenda->actGroupByResource->isChecked() != c.grouped)
            agenda->actGroupByResource->trigger();
        agenda->Scheduler->setTimeSelection(QDateTime(day, QTime(12, 0)),
                                            QDateTime(day, QTime(13, 0)), c.grouped ? 2 : 0);
        bool shown = false;
        agenda->RunDialog = [&](TdlgReserva *dlg) {
            shown = true;
            if (!c.edit)
                dlg->cmbAsociado->setCurrentIndex(0);
            c.spoil(dlg);
            dlg->btnOk->click();
            // Refused: the dialog stays open, with the banner naming the missing field.
            EXPECT_NE(dlg->result(), QDialog::Accepted);
            EXPECT_EQ(banner, QStringList{c.message});
            dlg->btnCancel->click();
            return false;
        };
        if (c.edit) {
            agenda->Scheduler->selectEvent(kept);
            agenda->actEditRes->trigger();
        } else {
            agenda->actNewRes->trigger();
        }
        EXPECT_TRUE(shown);
        // The table still holds only the kept booking, exactly as it was before.
        EXPECT_EQ(stored(), QStringList{before});
        // After each cancel the dataset must be out of edit mode, or the next case would begin
        // mid-edit.
        EXPECT_FALSE(agenda->dsReserva->isEditing());
    }
    // The agenda's copy of the kept booking is also unchanged.
    EXPECT_EQ(agenda->Scheduler->store()->event(kept)->start, QDateTime(day, QTime(9, 0)));
}

TEST_F(AgendaTest, WholeDaysSelectedInTheMonthAreRefusedAndShorterSpansKeepTheirLength)
{
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    showMain();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    kv::agenda::AgendaWidget *s = agenda->Scheduler;
    // The day is chosen before the switch to the month view, so the month shown holds the 17th and
    // 18th.
    s->selectDay(QDate(2026, 12, 17));
    agenda->actMonth->trigger();
    ASSERT_EQ(s->view(), kv::agenda::AgendaViewKind::Month);
    // 17 and 18 December dragged over with the mouse.
    QWidget *vp = s->viewport();
    const QPoint from = s->slotRect(QDateTime(QDate(2026, 12, 17), QTime(0, 0)), 1).center();
    const QPoint to = s->slotRect(QDateTime(QDate(2026, 12, 18), QTime(0, 0)), 1).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QTest::mouseMove(vp, to);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    ASSERT_EQ(s->selectionStart(), QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
    // Month cells select whole days, so the 17th and 18th run from 00:00 on the 17th to 00:00 on
    // the 19th, which is 48 hours.
    ASSERT_EQ(s->selectionFinish(), QDateTime(QDate(2026, 12, 19), QTime(0, 0)));
    bool shown = false;
    agenda->RunDialog = [&shown](TdlgReserva *) {
        shown = true;
        return false;
    };
    agenda->actNewRes->trigger();
    // Refused before the dialog opens, so RunDialog is never called.
    EXPECT_FALSE(shown);
    EXPECT_EQ(banner, QStringList{"Una reserva no puede durar 24 horas o más: elija sus horas en "
                                  "la vista de día o de semana"});
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Reservas").toInt(), 0);
    main->hide();

    // Less than a day keeps its real length, up to the last minute.
    agenda->Scheduler->setTimeSelection(QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59)),
                                        1);
    agenda->RunDialog = [](TdlgReserva *dlg) {
        EXPECT_EQ(dlg->dtpInicio->time(), QTime(0, 0));
        EXPECT_EQ(dlg->dtpDuracion->time(), QTime(23, 59));
        dlg->cmbAsociado->setCurrentIndex(0);
        dlg->btnOk->click();
        return dlg->result() == QDialog::Accepted;
    };
    agenda->actNewRes->trigger();
    EXPECT_EQ(sql("SELECT Duracion FROM Reservas").toString(), "23:59:00");
}

TEST_F(AgendaTest, ABookingOfNoMemberIsNeverCharged)
{
    // Left by an older version of the program: a booking of member 0.
    db().exec("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha, Inicio, "
              "Duracion, Comentario) VALUES (2, 0, 0, ?, '10:00:00', '01:00:00', '')",
              {day});
    const qint64 key = db().lastInsertId();
    TPanelAgenda *agenda = openAgenda();
    ASSERT_NE(agenda, nullptr);
    agenda->Scheduler->selectEvent(key);
    // The agenda cannot tell that this booking has no member, so the command is enabled and the
    // refusal comes when charging.
    ASSERT_TRUE(agenda->actPayRes->isEnabled());
    agenda->actPayRes->trigger();
    // Exactly one error is shown, and it explains what to fix.
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text, "No se ha podido realizar el cobro");
    EXPECT_EQ(prompts.messages.back().detail,
              "Indique el asociado de la reserva antes de cobrarla.");
    // No table involved in a charge receives a row.
    for (const char *table : {"Vencimientos", "Cobros", "CobroVencs", "Caja", "Historico"})
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0) << table;
    EXPECT_EQ(sql("SELECT IdVencimiento FROM Reservas").toInt(), 0);
    EXPECT_FALSE(agenda->Scheduler->store()->event(key)->labelColor.isValid());
}

} // namespace
