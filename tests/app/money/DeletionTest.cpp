// Deleting from the lists never leaves a row naming a record that is gone: a member with money
// is kept, a member without goes with what hangs from them, and a lookup row in use is kept with
// the number of rows that use it.
#include "MoneyFixture.h"

#include <functional>

namespace
{

// The tables whose rows name a member.
const char *const kMemberTables[] = {"AsociadoCuota",  "AsociadoAct",  "Reservas", "Hijos",
                                     "MaterialAccion", "Vencimientos", "Cobros",   "Historico"};

// Adds helpers that delete a member through the members list and count the rows that still name a
// member.
class Deletion : public MoneyTest
{
protected:
    // The menu items of the lookup lists, alive as long as their managers.
    std::vector<std::unique_ptr<QAction>> lookupItems;
    // The frame is shown again on each call, so it exists even on first use.
    TTableAsociado *members() { return show<TTableAsociado>(mgrAsociados); }
    // Deletes the member through the list's "Eliminar", answering yes.
    void deleteMember(int id)
    {
        TTableAsociado *list = members();
        ASSERT_NE(list, nullptr);
        // Rereads the file so that members added by SQL after the list last read its rows can be
        // found.
        list->RefreshData();
        ASSERT_TRUE(list->Table->locate("IdAsociado", id));
        // Enabled even for a member with money: the refusal comes from the deletion itself and
        // shows in the banner.
        ASSERT_TRUE(list->actDelete->isEnabled());
        list->actDelete->trigger();
    }
    // The table name is pasted into the SQL text, so it must be one of the fixed names; the id is
    // bound.
    int rowsNaming(const char *table, int id)
    {
        return sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IdAsociado = ?").arg(table), {id})
            .toInt();
    }
    // The tests read the count as 1 for present and 0 for gone.
    int memberExists(int id)
    {
        return sql("SELECT COUNT(*) FROM Asociados WHERE IdAsociado = ?", {id}).toInt();
    }
};

} // namespace

// For each way of giving a member money, the deletion is refused with one banner line, and the
// whole file dump taken before matches the one after.
TEST_F(Deletion, AMemberWithMoneyIsKept)
{
    struct Case {
        const char *what;
        std::function<void(int)> give;
    } cases[] = {
        {"vencimiento", [&](int m) { due(eur(25), "Cuota", m); }},
        {"cobro", [&](int m) { addPayment(m, eur(10)); }},
        {"cobro en caja con su apunte",
         [&](int m) {
             // Payment method 1 makes PayDueItem take the payment in cash, so the member ends up
             // with a payment and a cash entry as well as the due item.
             const int v = due(eur(15), "Cuota", m);
             db().exec("UPDATE Vencimientos SET IdFormaPago = 1 WHERE IdVencimiento = ?", {v});
             ASSERT_TRUE(dm->PayDueItem(v));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh member per case, so the money of one case cannot cause the refusal in the next.
        const int m = addMember("Con", "Dinero");
        c.give(m);
        const QString before = dumpFile(db());
        // Drops earlier messages so that only the deletion's banner is compared.
        takeBanner();
        deleteMember(m);
        EXPECT_EQ(takeBanner(),
                  QStringList{"No puede borrar el asociado ya que tiene vencimientos, cobros o "
                              "apuntes de caja"});
        EXPECT_EQ(memberExists(m), 1);
        EXPECT_EQ(dumpFile(db()), before);
    }
    expectConsistent();
}

// Both members get one row in each hanging table, so the counts after deleting gone show that only
// gone's rows went.
TEST_F(Deletion, AMemberWithoutMoneyGoesWithWhatHangsFromThem)
{
    const int gone = addMember("Sin", "Dinero");
    const int other = addMember("Otro", "Socio");
    db().exec("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad) VALUES ('Mensual', 0, 2)");
    // lastInsertId is read straight after each insert, before the next insert replaces it; at the
    // tariff insert it still holds the activity's id.
    const int cuota = int(db().lastInsertId());
    db().exec("INSERT INTO Actividades (Nombre) VALUES ('Yoga')");
    db().exec("INSERT INTO TarifasAct (IdActividad, Nombre, Importe) VALUES (?, 'General', 0)",
              {db().lastInsertId()});
    const qint64 tarifa = db().lastInsertId();
    db().exec("INSERT INTO Material (Nombre, Cantidad) VALUES ('Mesa', 1)");
    const qint64 mesa = db().lastInsertId();
    for (int m : {gone, other}) {
        db().exec("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (?, ?)", {m, cuota});
        // IdVencimiento 0 here and NULL in Reservas: neither member gets a due item or a payment,
        // so neither has money.
        db().exec("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, IdVencimiento, Cantidad) "
                  "VALUES (?, ?, 0, 1)",
                  {m, tarifa});
        db().exec("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha) "
                  "VALUES (?, ?, NULL, '2026-05-01')",
                  {mesa, m});
        db().exec("INSERT INTO Hijos (IdAsociado, Nombre) VALUES (?, 'Leo')", {m});
        db().exec("INSERT INTO MaterialAccion (IdAsociado, IdMaterial, IdAccion, Inicio) "
                  "VALUES (?, ?, 1, '2026-04-01')",
                  {m, mesa});
        db().exec("INSERT INTO Historico (IdAsociado, Fecha, Accion, Importe) "
                  "VALUES (?, '2026-04-01 10:00:00', 'Nuevo vcto: Cuota', 0)",
                  {m});
    }
    expectConsistent();
    // A deletion that fails at its last step leaves the member and everything of theirs.
    const QString before = dumpFile(db());
    // RAISE(ABORT) makes the DELETE of the member fail; the equal dump then shows that the
    // dependent rows deleted before it were undone too.
    db().exec("CREATE TEMP TRIGGER kv_refuse BEFORE DELETE ON Asociados "
              "BEGIN SELECT RAISE(ABORT, 'borrado impedido'); END");
    takeBanner();
    deleteMember(gone);
    const QStringList refused = takeBanner();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith("No se ha podido eliminar el registro: "))
        << qPrintable(refused[0]);
    EXPECT_EQ(dumpFile(db()), before);
    // The temp trigger lives only on this connection; once it is dropped, the second attempt runs
    // normally.
    db().exec("DROP TRIGGER temp.kv_refuse");

    deleteMember(gone);
    // An empty banner means the deletion went through without a refusal.
    EXPECT_TRUE(takeBanner().isEmpty());
    EXPECT_EQ(memberExists(gone), 0);
    for (const char *table : kMemberTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rowsNaming(table, gone), 0);
        // The other member keeps all of theirs.
        if (QByteArray(table) != "Vencimientos" && QByteArray(table) != "Cobros") {
            EXPECT_EQ(rowsNaming(table, other), 1);
        }
    }
    // What was done stays in the history, naming no member.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Historico WHERE IdAsociado = 0").toInt(), 1);
    // No row is left naming the deleted member.
    expectConsistent();
}

// One table over every lookup list: a row in use is kept and the banner says how many rows use
// it; a row nobody uses is deleted; "Efectivo" stays guarded whatever uses it.
TEST_F(Deletion, LookupRowsInUseAreKept)
{
    // One lookup list: its dataset, shown in a generic table frame; the table and key used in SQL;
    // the name of the row made to be in use; a function that makes rows using a given id; and the
    // count text the banner must show.
    struct Case {
        kv::data::Dataset *dataset;
        const char *table, *key, *name;
        std::function<void(qint64 id)> use;
        const char *uses;
    };
    // Returns a use function that adds n members, each pointing column at the id; column and n are
    // captured by value so each case keeps its own.
    const auto members = [&](const char *column, int n) {
        return [this, column, n](qint64 id) {
            for (int i = 0; i < n; ++i) {
                const int m = addMember("Uso", QString::number(i));
                db().exec(
                    QStringLiteral("UPDATE Asociados SET %1 = ? WHERE IdAsociado = ?").arg(column),
                    {id, m});
            }
        };
    };
    const Case cases[] = {
        {dm->tblTratamiento, "Tratamientos", "IdTratamiento", "Excmo.", members("IdTratamiento", 2),
         "2 asociados"},
        {dm->tblNaturaleza, "Naturalezas", "IdNaturaleza", "Fundador", members("IdNaturaleza", 1),
         "1 asociado"},
        {dm->tblOrigen, "Origenes", "IdOrigen", "Prensa", members("IdOrigen", 1), "1 asociado"},
        {dm->tblFamilia, "Familias", "IdFamilia", "Numerosa", members("IdFamilia", 3),
         "3 asociados"},
        {dm->tblTipo, "Tipos", "IdTipo", "Juvenil", members("IdTipo", 1), "1 asociado"},
        {dm->tblTipoAct, "TiposAct", "IdTipoAct", "Deporte",
         [this](qint64 id) {
             db().exec("INSERT INTO Actividades (Nombre, IdTipoAct) VALUES ('Yoga', ?)", {id});
         },
         "1 actividad"},
        {dm->tblAccion, "Acciones", "IdAccion", "Cesión",
         [this](qint64 id) {
             for (int i = 0; i < 2; ++i)
                 db().exec("INSERT INTO MaterialAccion (IdAsociado, IdMaterial, IdAccion) "
                           "VALUES (?, 1, ?)",
                           {member, id});
         },
         "2 movimientos de material"},
        {dm->tblCargo, "Cargos", "IdCargo", "Conserje",
         [this](qint64 id) {
             db().exec("INSERT INTO Personal (Nombre, IdCargo) VALUES ('Luis', ?)", {id});
         },
         "1 empleado"},
        {dm->tblFormaPago, "FormasPago", "IdFormaPago", "Bizum",
         [this](qint64 id) {
             // The banner text for this case counts the member, both due items and the payment, so
             // each kind of use is reported.
             db().exec("UPDATE Asociados SET IdFormaPago = ? WHERE IdAsociado = ?", {id, member});
             due(eur(10), "A");
             due(eur(20), "B");
             addPayment(member, eur(5), int(id));
         },
         "1 asociado, 2 vencimientos y 1 cobro"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // Two rows per table: the named one, which use then puts in use, and a 'Libre' one that
        // nothing references.
        db().exec(QStringLiteral("INSERT INTO %1 (Nombre) VALUES (?)").arg(c.table),
                  {QString::fromUtf8(c.name)});
        const qint64 used = db().lastInsertId();
        db().exec(QStringLiteral("INSERT INTO %1 (Nombre) VALUES ('Libre')").arg(c.table));
        const qint64 unused = db().lastInsertId();
        c.use(used);
        const QString before = dumpFile(db());

        // The action is kept in lookupItems so it outlives the manager registered on it.
        QAction *item =
            lookupItems.emplace_back(std::make_unique<QAction>(QString::fromLatin1(c.table))).get();
        TMyTableMgr *mgr = mgrs->RegisterTable(item, c.dataset);
        mgrs->ShowFrame(mgr->Index());
        auto *list = qobject_cast<TMyFrameTable *>(mgr->Frame());
        ASSERT_NE(list, nullptr);
        takeBanner();
        // Rows are found by their key column, not by position.
        ASSERT_TRUE(list->Table->locate(QString::fromLatin1(c.key), used));
        list->actDelete->trigger();
        EXPECT_EQ(takeBanner(),
                  QStringList{QStringLiteral("No puede borrar \"%1\" porque está en "
                                             "uso en %2")
                                  .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.uses))});
        // The refused deletion wrote nothing.
        EXPECT_EQ(dumpFile(db()), before);

        ASSERT_TRUE(list->Table->locate(QString::fromLatin1(c.key), unused));
        list->actDelete->trigger();
        // No banner for a free row: it is deleted outright.
        EXPECT_TRUE(takeBanner().isEmpty());
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(c.table, c.key),
                      {unused})
                      .toInt(),
                  0);
        // The cash method keeps its own word, used or not.
        if (c.dataset == dm->tblFormaPago) {
            // Id 1 is the row the banner calls "Efectivo".
            ASSERT_TRUE(list->Table->locate("IdFormaPago", 1));
            list->actDelete->trigger();
            EXPECT_EQ(takeBanner(),
                      QStringList{"La forma de pago \"Efectivo\" no puede ser borrada"});
            EXPECT_EQ(sql("SELECT COUNT(*) FROM FormasPago WHERE IdFormaPago = 1").toInt(), 1);
        }
    }
    // After every case the file still passes the consistency check.
    expectConsistent();
}
