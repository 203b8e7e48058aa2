// Every place that deletes rows (each list of the main window, each embedded grid of their record
// screens, the agenda) deletes in one selection a row that money (or another row) depends on
// together with one that nothing but its own details depend on: only the second goes, with its
// details; the question counts exactly what goes and says that one row stays; the banner says it
// in one line. The places are found by walking the main window's screens, so a new one is walked
// without a new test.
#include "Comunes/Deletion.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyEditTable.h"
#include "ScreenFixture.h"
#include "app/DeletionRules.h"
#include "app/PanelAgendaFrm.h"
#include "platform/agenda/AgendaWidget.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataGrid.h"

#include <QRegularExpression>
#include <QToolButton>
#include <functional>
#include <map>

namespace
{

using kv::data::Connection;

// Tables that hold money: a row of them never goes as a detail of another.
const QStringList kMoneyTables = {"Vencimientos", "Cobros", "CobroVencs", "Caja"};

class DeletionWalk : public ScreenTest
{
protected:
    QStringList tables;
    std::map<QString, QStringList> columns;
    QStringList seen; // tables the one deletion path was asked about

    void SetUp() override
    {
        ScreenTest::SetUp();
        kv::data::Query q(db(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                "NOT LIKE 'sqlite_%'");
        while (q.next())
            tables << q.toText(0);
        for (const QString &t : std::as_const(tables))
            columns[t] = db().tableColumns(t);
        kv::SetDeletionObserver([this](const QString &t, const QList<qint64> &) { seen << t; });
        db().exec(
            "INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) VALUES ('Ana', 'Sal', 1)");
        someMember = db().lastInsertId();
    }
    void TearDown() override
    {
        kv::SetDeletionObserver({});
        ScreenTest::TearDown();
    }
    qint64 someMember = 0;

    QString keyOf(const QString &table) { return columns[table].value(0); }
    bool has(const QString &table, const QString &column)
    {
        return columns[table].contains(column, Qt::CaseInsensitive);
    }
    qint64 newDue(QString column = {}, qint64 value = 0)
    {
        qint64 member = someMember;
        if (column == "IdAsociado") {
            member = value;
            column.clear();
        }
        db().exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado, IdFormaPago, "
                                 "IdVencEstado, Fecha, Descripcion, Importe, Pendiente%1) VALUES "
                                 "(?, 1, 1, date('now'), 'Cargo', 100000, 100000%2)")
                      .arg(column.isEmpty() ? QString() : QStringLiteral(", ") + column,
                           column.isEmpty() ? QString() : QStringLiteral(", ?")),
                  column.isEmpty() ? QVariantList{member} : QVariantList{member, value});
        return db().lastInsertId();
    }
    // Makes the row of the table one that money (or, for a lookup table, another row) depends
    // on. False when nothing can depend on rows of the table.
    bool bind(const QString &table, qint64 key)
    {
        const QString k = keyOf(table);
        if (!kv::LookupKey(table).isEmpty()) {
            for (const QString &u : std::as_const(tables))
                if (u != table && has(u, k)) {
                    db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(u, k), {key});
                    return true;
                }
            return false;
        }
        if (table == "Vencimientos") {
            db().exec("INSERT INTO Cobros (IdAsociado, Fecha, Importe, IdFormaPago) "
                      "VALUES (?, date('now'), 100000, 1)",
                      {someMember});
            db().exec("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
                      "VALUES (?, ?, 100000)",
                      {db().lastInsertId(), key});
            db().exec("UPDATE Vencimientos SET Pendiente = 0 WHERE IdVencimiento = ?", {key});
            return true;
        }
        if (table != "Vencimientos" && has("Vencimientos", k)) {
            newDue(k, key);
            return true;
        }
        if (has(table, "IdVencimiento")) {
            db().exec(QStringLiteral("UPDATE %1 SET IdVencimiento = ? WHERE %2 = ?").arg(table, k),
                      {newDue(), key});
            return true;
        }
        // A tariff is charged through its enrolments.
        for (const QString &u : std::as_const(tables))
            if (u != table && has(u, k) && has(u, "IdVencimiento") && !kMoneyTables.contains(u)) {
                db().exec(QStringLiteral("INSERT INTO %1 (%2, IdAsociado, IdVencimiento) VALUES "
                                         "(?, ?, ?)")
                              .arg(u, k),
                          {key, someMember, newDue()});
                return true;
            }
        if (has(table, "Exportado")) {
            db().exec(QStringLiteral("UPDATE %1 SET Exportado = 1 WHERE %2 = ?").arg(table, k),
                      {key});
            return true;
        }
        return false;
    }
    // Gives the row details: a row in every other table that names it, money and history aside.
    void giveDetails(const QString &table, qint64 key)
    {
        if (!kv::LookupKey(table).isEmpty())
            return;
        const QString k = keyOf(table);
        for (const QString &u : std::as_const(tables))
            if (u != table && has(u, k) && !kMoneyTables.contains(u) && u != "Historico")
                db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(u, k), {key});
    }
    // Rows per table, to see what a deletion took.
    std::map<QString, qint64> census()
    {
        std::map<QString, qint64> n;
        for (const QString &t : std::as_const(tables))
            n[t] = sql(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t)).toLongLong();
        return n;
    }
    // The numbers the question says go with the rows ("Con ellas se eliminarán también …").
    static qint64 announced(const QString &detail)
    {
        const int from = detail.indexOf("se eliminarán también ");
        if (from < 0)
            return 0;
        const QString part = detail.mid(from, detail.indexOf(". ", from) - from);
        qint64 sum = 0;
        QRegularExpressionMatchIterator it = QRegularExpression("(\\d+) ").globalMatch(part);
        while (it.hasNext())
            sum += it.next().captured(1).toLongLong();
        return sum;
    }

    struct Place {
        QString where;
        QString table;
        qint64 bound = 0, free = 0;
        bool canBind = false;
    };
    // Two rows of the table for one place: one bound (when anything can be), one with details.
    // insert makes a row and gives its key.
    Place prepare(const QString &where, const QString &table, const std::function<qint64()> &insert)
    {
        Place p{where, table};
        p.free = insert();
        giveDetails(table, p.free);
        p.bound = insert();
        p.canBind = bind(table, p.bound);
        return p;
    }
    // Deletes through act (which selects both rows and asks) and checks what went.
    void check(const Place &p, const std::function<void()> &act)
    {
        SCOPED_TRACE(p.where.toStdString() + " / " + p.table.toStdString());
        ASSERT_NE(p.free, 0);
        const auto before = census();
        prompts.messages.clear();
        banner.clear();
        seen.clear();
        act();
        EXPECT_TRUE(seen.contains(p.table)) << "the deletion did not go through the one path";
        const QString k = keyOf(p.table);
        EXPECT_EQ(
            sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(p.table, k), {p.free})
                .toInt(),
            0)
            << "the row nothing depends on stayed";
        if (p.canBind)
            EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(p.table, k),
                          {p.bound})
                          .toInt(),
                      1)
                << "the row money depends on went";
        // No row names the row that went.
        for (const QString &u : std::as_const(tables))
            if (u != p.table && has(u, k))
                EXPECT_EQ(
                    sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(u, k), {p.free})
                        .toInt(),
                    0)
                    << qPrintable(u);
        // The question counted what went with the row, and said that one stays.
        const auto after = census();
        qint64 taken = 0;
        // (The history gains lines of what was done.)
        for (const auto &[t, n] : before)
            if (t != p.table)
                taken += std::max<qint64>(0, n - after.at(t));
        QString detail;
        for (const auto &m : prompts.messages)
            if (m.kind == "confirm")
                detail = m.detail;
        ASSERT_FALSE(detail.isEmpty()) << "nothing was asked";
        EXPECT_EQ(announced(detail), taken) << qPrintable(detail);
        if (p.canBind) {
            EXPECT_TRUE(detail.contains("1 ") && detail.contains("no se eliminará porque"))
                << qPrintable(detail);
            EXPECT_EQ(banner.size(), 1) << qPrintable(banner.join(" | "));
            EXPECT_TRUE(banner.value(0).contains("no se ha eliminado porque"))
                << qPrintable(banner.join(" | "));
        }
    }
    // Marks both rows in a grid over ds (read again first), the bound one current.
    static void markBoth(kv::DataGrid *grid, kv::data::Dataset *ds, const Place &p)
    {
        ds->requery();
        grid->clearMarks();
        int boundRow = -1;
        for (int i = 0; i < ds->recordCount(); ++i) {
            if (ds->rowIdAt(i) == p.free)
                grid->setMarked(i, true);
            if (ds->rowIdAt(i) == p.bound) {
                grid->setMarked(i, true);
                boundRow = i;
            }
        }
        if (boundRow >= 0)
            ds->setRecNo(boundRow);
        ASSERT_EQ(grid->markedCount(), 2);
    }
    // A row of the detail dataset's table under its master's current row (a master row made
    // first when there is none).
    qint64 insertDetail(kv::data::Dataset *ds)
    {
        kv::data::Dataset *master = ds->master();
        QString cols = QStringLiteral("%1").arg(keyOf(ds->tableName()));
        if (!master) {
            db().exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(ds->tableName()));
            return db().lastInsertId();
        }
        if (master->recordCount() == 0 || master->recNo() < 0) {
            insertDetail(master);
            master->requery();
            master->setRecNo(0);
        }
        db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                      .arg(ds->tableName(), ds->detailField()),
                  {master->value(ds->masterField())});
        return db().lastInsertId();
    }
    // Deletes at every place of the screen of this item.
    void walk(QAction *item, int &lists, int &grids, int &agendas);
};

} // namespace

TEST_F(DeletionWalk, EveryPlaceThatDeletesKeepsWhatMoneyNeedsAndTakesTheRestWithItsDetails)
{
    int lists = 0, grids = 0, agendas = 0;
    for (QAction *item : std::as_const(main->ScreenItems)) {
        if (!item->isEnabled())
            continue;
        SCOPED_TRACE(item->text().toStdString());
        try {
            walk(item, lists, grids, agendas);
        } catch (const kv::data::DataError &e) {
            ADD_FAILURE() << qPrintable(e.message() + " " + e.detail());
        }
    }
    EXPECT_GT(lists, 10);
    EXPECT_GE(grids, 5);
    EXPECT_EQ(agendas, 1);
}

void DeletionWalk::walk(QAction *item, int &lists, int &grids, int &agendas)
{
    {
        item->trigger();
        TMyFrame *frame = main->Frames()->ActiveFrame();
        if (auto *list = qobject_cast<TMyFrameTable *>(frame)) {
            if (!list->Table || !(list->Rights() & RightDelete) ||
                list->Table->tableName().isEmpty())
                return;
            ++lists;
            const QString table = list->Table->tableName();
            const Place p = prepare(item->text(), table, [&] {
                db().exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
                return db().lastInsertId();
            });
            check(p, [&] {
                list->RefreshData();
                markBoth(list->DBGrid, list->Table, p);
                list->UpdateActions();
                ASSERT_TRUE(list->actDelete->isEnabled());
                list->actDelete->trigger();
            });
            // The embedded grids of its record screen, over a row of its own.
            if (!list->EditFrameClass())
                return;
            db().exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
            const qint64 master = db().lastInsertId();
            list->RefreshData();
            ASSERT_TRUE(list->Table->locateKey(master)) << qPrintable(item->text());
            list->EditCurrent();
            TMyFrame *edit = list->Child();
            ASSERT_NE(edit, nullptr) << qPrintable(item->text());
            for (TMyEditTable *grid : edit->findChildren<TMyEditTable *>()) {
                kv::data::Dataset *ds = grid->DataSet();
                if (!ds)
                    continue;
                ++grids;
                const Place g = prepare(item->text() + " > " + grid->objectName(), ds->tableName(),
                                        [&] { return insertDetail(ds); });
                check(g, [&] {
                    markBoth(grid->DBGrid, ds, g);
                    ASSERT_TRUE(grid->btnDelete->isEnabled());
                    grid->btnDelete->click();
                });
            }
            edit->Close();
        } else if (auto *agenda = qobject_cast<TPanelAgenda *>(frame)) {
            ++agendas;
            frame->Close();
            db().exec("INSERT INTO Material (Nombre, Cantidad, Reservas) VALUES ('Sala', 1, 1)");
            const qint64 sala = db().lastInsertId();
            const Place p = prepare(item->text(), "Reservas", [&] {
                db().exec("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha, "
                          "Inicio, Duracion) VALUES (?, ?, 0, date('now'), '10:00:00', "
                          "'01:00:00')",
                          {sala, someMember});
                return db().lastInsertId();
            });
            item->trigger();
            auto *shown = qobject_cast<TPanelAgenda *>(main->Frames()->ActiveFrame());
            ASSERT_NE(shown, nullptr);
            check(p, [&] {
                // An uncharged booking clicked, then a charged one added with Ctrl+click.
                shown->Scheduler->selectEvent(p.free);
                shown->Scheduler->selectEvent(p.bound, true);
                ASSERT_EQ(shown->Scheduler->selectedEvents().size(), 2);
                ASSERT_TRUE(shown->actDelRes->isEnabled());
                shown->actDelRes->trigger();
            });
        }
    }
}

// The question and the banner of a large selection count what really goes, computed over the
// rows that go: 20 members, 3 of them with money, each with details.
TEST_F(DeletionWalk, TheQuestionCountsOnlyWhatGoesAndTheRefusalsAreOneLine)
{
    QList<qint64> members;
    for (int i = 0; i < 20; ++i) {
        db().exec("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) VALUES ('M', 'N', 1)");
        const qint64 m = db().lastInsertId();
        members << m;
        db().exec("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (?, 1)", {m});
        db().exec("INSERT INTO Hijos (IdAsociado, Nombre) VALUES (?, 'Leo')", {m});
        if (i < 3)
            newDue("IdAsociado", m);
    }
    const kv::DeletionPlan plan = kv::PlanDeletion(db(), "Asociados", members);
    EXPECT_EQ(plan.going.size(), 17);
    EXPECT_EQ(plan.detail(), "Con ellas se eliminarán también 17 suscripciones a cuotas y 17 "
                             "hijos. 3 asociados no se eliminarán porque tienen vencimientos o "
                             "cobros. Esta operación no podrá deshacerse");
    EXPECT_EQ(plan.refusalLine(),
              "3 asociados no se han eliminado porque tienen vencimientos o cobros");
    // One member with money alone: its own message, and no question.
    banner.clear();
    prompts.messages.clear();
    EXPECT_EQ(kv::DeleteRows(db(), "Asociados", {members[0]}), 0);
    EXPECT_EQ(prompts.count("confirm"), 0);
    EXPECT_EQ(banner, QStringList{"No puede borrar el asociado ya que tiene vencimientos, cobros "
                                  "o apuntes de caja"});
}
