// The material list and record screen over a real association file: defaults, the delete rule,
// the VAT column, movements and the reservations page.
#include "Comunes/MyEditTable.h"
#include "ScreenFixture.h"
#include "app/EditMaterialFrm.h"
#include "app/TableMaterialFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using kv::data::Dataset;

namespace
{

// Fixture over the material list. The list is made with no parent, so TearDown deletes it.
class Material : public ScreenTest
{
protected:
    TTableMaterial *list = nullptr;

    void TearDown() override
    {
        delete list;
        ScreenTest::TearDown();
    }
    void openList()
    {
        list = TMyFrame::Make<TTableMaterial>(nullptr);
        list->Activate();
    }
    // The record screen opened from the list, or null once it has closed.
    TEditMaterial *editScreen() { return qobject_cast<TEditMaterial *>(list->Child()); }
    // A default QVariant() stores a NULL VAT. The new row's id is returned.
    int addMaterial(const QString &nombre, const QVariant &iva = QVariant())
    {
        db().exec("INSERT INTO Material (Nombre, Cantidad, IVA) VALUES (?, 1, ?)", {nombre, iva});
        return int(db().lastInsertId());
    }
    void addMovement(int material, int member)
    {
        db().exec("INSERT INTO MaterialAccion (IdMaterial, IdAsociado, Inicio) VALUES (?, ?, ?)",
                  {material, member, QDate(2026, 3, 1)});
    }
    void addReservation(int material, const QVariant &member, const QDate &fecha,
                        const QString &inicio, const QString &duracion, const QString &comentario)
    {
        db().exec("INSERT INTO Reservas (IdMaterial, IdAsociado, Fecha, Inicio, Duracion, "
                  "Comentario) VALUES (?, ?, ?, ?, ?, ?)",
                  {material, member, fecha, inicio, duracion, comentario});
    }
};

TEST_F(Material, NewItemTakesItsDefaultsAndIsSavedFromTheRecordScreen)
{
    openList();
    QAbstractItemModelTester tester(list->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    list->NewRecord();
    TEditMaterial *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    Dataset &t = *list->Table;
    EXPECT_EQ(t.value("Alta").toDate(), QDate::currentDate());
    EXPECT_EQ(t.value("Cantidad").toLongLong(), 1);
    // Alquiler defaults to zero money, not NULL.
    EXPECT_EQ(t.fieldByName("Alquiler").asMoney(), kv::Money());
    EXPECT_FALSE(t.fieldByName("Alquiler").isNull());
    EXPECT_FALSE(t.value("PorHoras").toBool());
    EXPECT_FALSE(t.value("Reservas").toBool());
    EXPECT_FALSE(edit->chkPorHoras->isChecked());
    EXPECT_FALSE(edit->chkReservas->isChecked());
    EXPECT_EQ(edit->PageControl->tabText(0), "Datos");
    EXPECT_EQ(edit->PageControl->tabText(1), "Movimientos");
    EXPECT_EQ(edit->PageControl->tabText(2), "Reservas");

    QTest::keyClicks(edit->edtNombre, "Mesa de ping-pong");
    edit->chkReservas->click();
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr);
    // Booleans are stored as 0/1, and Alta as the ISO date of today.
    EXPECT_EQ(sql("SELECT Nombre || '|' || Cantidad || '|' || Alquiler || '|' || PorHoras || '|' "
                  "|| Reservas || '|' || Alta FROM Material")
                  .toString(),
              "Mesa de ping-pong|1|0|0|1|" + QDate::currentDate().toString(Qt::ISODate));
    EXPECT_TRUE(takeBanner().isEmpty());
}

TEST_F(Material, ListShowsTheVatAsAWholePercentageAndTotalsThePrices)
{
    const int mesa = addMaterial("Mesa", 21);
    addMaterial("Silla", 0);
    addMaterial("Toldo");
    db().exec("UPDATE Material SET Precio = ? WHERE IdMaterial = ?",
              {QVariant::fromValue(eur(120.5)), mesa});
    db().exec("UPDATE Material SET Precio = ? WHERE Nombre = 'Silla'",
              {QVariant::fromValue(eur(10))});
    openList();
    auto *model = list->Model;
    QStringList columns;
    for (int c = 0; c < model->columnCount(); ++c)
        columns << model->fieldAt(c)->name();
    // The list shows these six columns, in this order.
    EXPECT_EQ(columns, (QStringList{"Nombre", "Cantidad", "Precio", "IVA", "Alta", "Alquiler"}));

    auto *delegate = qobject_cast<TSuffixDelegate *>(list->DBGrid->view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const int iva = model->columnOf("IVA");
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r)
        shown << delegate->cellText(model->index(r, iva));
    // 21 shows as "21%" and 0 as "0%"; a NULL VAT shows nothing.
    EXPECT_EQ(shown, (QStringList{"21%", "0%", ""})); // Mesa, Silla, Toldo
    // Other columns keep their text.
    EXPECT_EQ(delegate->cellText(model->index(0, model->columnOf("Cantidad"))), "1");
    // The price footer sums 120.5 + 10 = 130.5; the item with no price adds nothing.
    EXPECT_EQ(list->DBGrid->footerText(model->columnOf("Precio")), eur(130.5).toSpanish());

    // The record screen edits the plain number.
    list->EditCurrent();
    EXPECT_EQ(editScreen()->edtIVA->text(), "21");
}

TEST_F(Material, ItemChargedByADueItemCannotBeDeleted)
{
    const int ana = addMember("Ana", "Gil");
    const int mesa = addMaterial("Mesa");
    addMovement(mesa, ana);
    addReservation(mesa, ana, QDate(2026, 3, 2), "10:00:00", "01:00:00", "");
    // A due item that charges the item keeps it: the delete is refused with a banner, and the
    // movement and reservation stay.
    ASSERT_GT(dm->CreateDueItem(ana, "Alquiler mesa", mesa, 0, 0, eur(5), QDate(2026, 3, 2)), 0);
    openList();
    list->DeleteCurrent();
    EXPECT_EQ(takeBanner(),
              QStringList{"No puede borrar este material porque hay vencimientos asociados a él"});
    EXPECT_EQ(count("Material"), 1);
    EXPECT_EQ(count("MaterialAccion"), 1);
    EXPECT_EQ(count("Reservas"), 1);
    EXPECT_EQ(list->Table->recordCount(), 1);
}

TEST_F(Material, DeletingAnItemTakesItsMovementsAndReservationsInOneTransaction)
{
    const int ana = addMember("Ana", "Gil");
    const int mesa = addMaterial("Mesa");
    const int silla = addMaterial("Silla");
    for (int m : {mesa, silla}) {
        addMovement(m, ana);
        addReservation(m, ana, QDate(2026, 3, 2), "10:00:00", "01:00:00", "");
    }
    // A due item of another item does not keep this one.
    ASSERT_GT(dm->CreateDueItem(ana, "Alquiler silla", silla, 0, 0, eur(5), QDate(2026, 3, 2)), 0);
    openList();
    ASSERT_TRUE(list->Table->locate("IdMaterial", mesa));

    // The item's own row cannot be removed: its movements and reservations stay too.
    db().setFaultHook(
        [](const QString &s) { return s.startsWith(QLatin1String("DELETE FROM \"Material\"")); });
    list->DeleteCurrent();
    // The hook is cleared so the second delete runs normally.
    db().setFaultHook(nullptr);
    EXPECT_FALSE(takeBanner().isEmpty());
    EXPECT_EQ(count("Material"), 2);
    EXPECT_EQ(count("MaterialAccion"), 2);
    EXPECT_EQ(count("Reservas"), 2);

    ASSERT_TRUE(list->Table->locate("IdMaterial", mesa));
    list->DeleteCurrent();
    EXPECT_TRUE(takeBanner().isEmpty());
    // Only the deleted item's rows go; the other item keeps its movement and reservation.
    EXPECT_EQ(sql("SELECT GROUP_CONCAT(Nombre) FROM Material").toString(), "Silla");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM MaterialAccion WHERE IdMaterial = ?", {silla}).toInt(), 1);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Reservas WHERE IdMaterial = ?", {silla}).toInt(), 1);
    EXPECT_EQ(count("MaterialAccion"), 1);
    EXPECT_EQ(count("Reservas"), 1);
    expectConsistent();
}

TEST_F(Material, ReservationsPageShowsTheMembersReservationsAsFirstShown)
{
    const int ana = addMember("Ana", "Gil");
    const int bea = addMember("Bea", "Sanz");
    db().exec("UPDATE Asociados SET Empresa = 'ACME' WHERE IdAsociado = ?", {bea});
    const int mesa = addMaterial("Mesa");
    const int silla = addMaterial("Silla");
    addReservation(mesa, bea, QDate(2026, 3, 5), "09:30:00", "02:15:00", "Cumpleaños");
    addReservation(mesa, ana, QDate(2026, 3, 5), "08:00:00", "00:45:00", "");
    addReservation(mesa, ana, QDate(2026, 3, 1), "18:00:00", "01:00:00", "Primera");
    // A reservation with no member; it is not among the rows read below.
    addReservation(mesa, QVariant(), QDate(2026, 3, 2), "10:00:00", "01:00:00", "Sin socio");
    addReservation(silla, ana, QDate(2026, 3, 1), "10:00:00", "01:00:00", "Otra");
    openList();
    ASSERT_TRUE(list->Table->locate("IdMaterial", mesa));
    list->EditCurrent();
    TEditMaterial *edit = editScreen();
    // The reservations query stays closed until its page is first shown.
    EXPECT_FALSE(edit->qryReserva->isActive()); // read when the page is first shown
    edit->PageControl->setCurrentWidget(edit->tabReservas);
    Dataset &q = *edit->qryReserva;
    ASSERT_TRUE(q.isActive());
    QAbstractItemModelTester tester(edit->dbgVencs->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(edit->dbgVencs->isEditable());
    EXPECT_EQ(edit->dbgVencs->view()->selectionBehavior(), QAbstractItemView::SelectRows);
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << QStringList{q.fieldByName("Fecha").displayText(),
                            q.fieldByName("Inicio").displayText(),
                            q.fieldByName("Duracion").displayText(),
                            q.value("Nombre").toString(),
                            q.value("Empresa").toString(),
                            q.value("Comentario").toString()}
                    .join('|');
    // Ordered by date and then by start time. Times show without seconds, and Empresa is empty for
    // a member without one.
    EXPECT_EQ(rows,
              (QStringList{"01/03/2026|18:00|01:00|Ana||Primera", "05/03/2026|08:00|00:45|Ana||",
                           "05/03/2026|09:30|02:15|Bea|ACME|Cumpleaños"}));

    // The page keeps what it read the first time it was shown.
    addReservation(mesa, ana, QDate(2026, 3, 9), "10:00:00", "01:00:00", "Nueva");
    edit->PageControl->setCurrentWidget(edit->tabDatos);
    edit->PageControl->setCurrentWidget(edit->tabReservas);
    EXPECT_EQ(q.recordCount(), 3);
}

TEST_F(Material, MovementsOfANewItemSaveTheItemFirstAndTakeTheMemberFromThePicker)
{
    const int ana = addMember("Ana", "Gil");
    db().exec("INSERT INTO Acciones (Nombre) VALUES ('Préstamo')");
    dm->tblAccion->requery();
    dm->tblAsociado->requery();
    openList();
    list->NewRecord();
    TEditMaterial *edit = editScreen();
    // Stands in for the member picker. It puts the dataset in edit mode before setting the field.
    edit->PickMember = [&](kv::data::Field &target) {
        target.dataset().edit();
        target.setValue(ana);
    };
    QTest::keyClicks(edit->edtNombre, "Proyector");
    edit->PageControl->setCurrentWidget(edit->tabMovimientos);
    QAbstractItemModelTester tester(edit->Movimientos->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(edit->Movimientos->btnDelete->isEnabled());
    // Adding a movement to an unsaved item first saves the item so that IdMaterial exists. The
    // record screen stays open with the item still in edit mode.
    edit->Movimientos->btnNew->click();
    // The item was saved with its name so that the movement could take its key, and is still
    // being edited on the record screen.
    EXPECT_EQ(sql("SELECT Nombre FROM Material").toString(), "Proyector");
    EXPECT_TRUE(list->Table->isEditing());
    Dataset &mov = *edit->tblMatAccion;
    ASSERT_TRUE(mov.isEditing());
    EXPECT_EQ(mov.value("Inicio").toDate(), QDate::currentDate());
    EXPECT_EQ(mov.value("IdMaterial").toLongLong(), list->Table->value("IdMaterial").toLongLong());

    // Stands in for the action picker by returning the current action's id.
    edit->PickAction = [&] { return dm->tblAccion->value("IdAccion"); };
    // Ctrl+Enter on a cell of the member or the action column is its ellipsis button.
    QTableView *view = edit->Movimientos->DBGrid->view();
    for (const char *column : {"Asociado", "Accion"}) {
        const int source = edit->Movimientos->Model->columnOf(column);
        ASSERT_GE(source, 0) << column;
        // The view may have columns ahead of the model's. The difference in column counts is added
        // to the model column: with one extra column, model column 2 is view column 3.
        const QModelIndex cell = view->model()->index(
            0, view->model()->columnCount() - edit->Movimientos->Model->columnCount() + source);
        view->setCurrentIndex(cell);
        QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    }
    mov.setValue("Comentario", "Para la fiesta");
    edit->Movimientos->btnPost->click();
    EXPECT_EQ(mov.value("Asociado").toString(), dm->tblAsociado->value("ApeNom").toString());
    EXPECT_EQ(mov.value("Accion").toString(), "Préstamo");

    // The return: the second movement ends the loan.
    mov.edit();
    mov.setValue("Fin", QDate::currentDate());
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr);
    // COALESCE prints "-" if Fin were still NULL.
    EXPECT_EQ(sql("SELECT a.Nombre || '|' || m.Comentario || '|' || COALESCE(m.Fin, '-') "
                  "FROM MaterialAccion m JOIN Asociados a ON a.IdAsociado = m.IdAsociado")
                  .toString(),
              "Ana|Para la fiesta|" + QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(count("Material"), 1);
    EXPECT_TRUE(takeBanner().isEmpty()) << qPrintable(banner.join('|'));
}

TEST_F(Material, CancellingANewItemRemovesItAndTheMovementsItGot)
{
    const int ana = addMember("Ana", "Gil");
    openList();
    list->NewRecord();
    TEditMaterial *edit = editScreen();
    // This picker sets the field without calling edit(); the movement is already being inserted.
    edit->PickMember = [&](kv::data::Field &target) { target.setValue(ana); };
    QTest::keyClicks(edit->edtNombre, "Proyector");
    edit->Movimientos->btnNew->click();
    // Calls the ellipsis handler directly instead of going through the keyboard.
    edit->MovimientosDBGridEditButtonClick();
    edit->Movimientos->btnPost->click();
    ASSERT_EQ(count("MaterialAccion"), 1);
    // Cancelling a new item deletes both the item saved for its movements and the movement saved
    // with it.
    edit->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(count("Material"), 0);
    EXPECT_EQ(count("MaterialAccion"), 0);
}

} // namespace
