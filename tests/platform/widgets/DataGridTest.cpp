// The grid's marks, footer and layout, and the navigation pane's links.
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/ColumnChooser.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/NavPane.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// Each cell holds its row and column as "row-column", so a cell's text tells which source row it
// came from; the parent owns the model.
QStandardItemModel *makeModel(int rows, QObject *parent)
{
    auto *m = new QStandardItemModel(rows, 3, parent);
    m->setHorizontalHeaderLabels({"Código", "Nombre", "Ciudad"});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            m->setItem(r, c, new QStandardItem(QStringLiteral("%1-%2").arg(r).arg(c)));
    return m;
}

class MemoryStore : public kv::GridLayoutStore
{
public:
    // Layouts are kept in memory, keyed by the name given to setLayoutStore, so a second grid can
    // read what the first one wrote.
    QMap<QString, QString> values;
    QString readLayout(const QString &s) const override { return values.value(s); }
    void writeLayout(const QString &s, const QString &l) override { values[s] = l; }
};

TEST(MarkColumnModel, MarksFollowTheirRowsAndVanishWithThem)
{
    QObject owner;
    auto *src = makeModel(5, &owner);
    kv::MarkColumnModel proxy;
    proxy.setSourceModel(src);
    proxy.setMarkColumn(true);
    // The tester checks the proxy's structure and signals on every change and fails fatally at the
    // first inconsistency.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy spy(&proxy, &kv::MarkColumnModel::marksChanged);

    EXPECT_EQ(proxy.columnCount(), 4);
    EXPECT_TRUE(proxy.setData(proxy.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    // setData with the check state role and setMarked both mark a row: rows 1 and 3 are marked
    // here.
    proxy.setMarked(3, true);
    EXPECT_EQ(proxy.data(proxy.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(proxy.data(proxy.index(2, 1)).toString(), "2-0"); // data columns shift by one

    src->removeRow(0); // the marked rows move up with their data
    EXPECT_EQ(proxy.markedRows(), QList<int>({0, 2}));
    src->removeRow(2); // a marked row that goes takes its mark
    EXPECT_EQ(proxy.markedRows(), QList<int>({0}));
    src->insertRow(0, {new QStandardItem("n"), new QStandardItem("n"), new QStandardItem("n")});
    // Inserting a row at the top pushes the remaining mark from 0 to 1; each of the three changes
    // emitted marksChanged at least once.
    EXPECT_EQ(proxy.markedRows(), QList<int>({1}));
    EXPECT_GE(spy.count(), 3);

    proxy.markAll();
    // After two removals and one insertion the source has 4 rows, and markAll marks each of them.
    EXPECT_EQ(proxy.markedCount(), src->rowCount());
    src->clear(); // a reset drops every mark
    EXPECT_EQ(proxy.markedCount(), 0);
}

TEST(DataGrid, FooterCountsRowsAndLayoutRoundTrips)
{
    QObject owner;
    auto *src = makeModel(4, &owner);
    MemoryStore store;
    {
        kv::DataGrid grid;
        grid.setMarkColumn(true);
        grid.setModel(src);
        grid.setCountFooter(0, QStringLiteral("Total: %d"));
        // %d in the footer's pattern becomes the row count, 4 here, and the footer follows the
        // removal down to 3.
        EXPECT_EQ(grid.footerText(0), "Total: 4");
        src->removeRow(0);
        EXPECT_EQ(grid.footerText(0), "Total: 3");

        // Column numbers given to the grid count source columns only; the mark column is not among
        // them.
        grid.setLayoutStore(&store, "MyFrameTable");
        grid.moveColumn(2, 0);           // Ciudad first
        grid.setColumnVisible(1, false); // Nombre hidden
        grid.setColumnWidth(0, 140);
        grid.setStretch(false);
        // Saving writes the layout into the store under MyFrameTable; the grid then goes out of
        // scope, so only the stored text carries the layout over.
        grid.saveLayout();
        EXPECT_EQ(grid.firstVisibleColumn(), 2);
    }
    kv::DataGrid again;
    again.setMarkColumn(true);
    again.setModel(src);
    again.setLayoutStore(&store, "MyFrameTable");
    again.restoreLayout();
    // Ciudad comes back at position 0 and Código at 1, with Nombre hidden and Código 140 pixels
    // wide.
    EXPECT_EQ(again.visualPosition(2), 0);
    EXPECT_EQ(again.visualPosition(0), 1);
    EXPECT_FALSE(again.isColumnVisible(1));
    EXPECT_EQ(again.columnWidth(0), 140);
    // The mark column stays first and narrow whatever the layout says.
    EXPECT_EQ(again.view()->horizontalHeader()->visualIndex(0), 0);
    EXPECT_EQ(again.view()->horizontalHeader()->sectionSize(0), 25);

    kv::DataGrid damaged; // a damaged layout leaves the designed one
    damaged.setModel(src);
    // Text that does not parse changes nothing: Nombre stays visible and Ciudad keeps position 2.
    damaged.applyLayoutText("{not json");
    EXPECT_TRUE(damaged.isColumnVisible(1));
    EXPECT_EQ(damaged.visualPosition(2), 2);
}

TEST(ColumnChooser, AppliesOrderAndVisibility)
{
    QObject owner;
    auto *src = makeModel(2, &owner);
    kv::DataGrid grid;
    grid.setMarkColumn(true);
    grid.setModel(src);
    kv::ColumnChooser dlg(&grid);
    QListWidget *list = dlg.list();
    ASSERT_EQ(list->count(), 3); // the data columns only
    EXPECT_EQ(list->item(0)->text(), "Código");
    list->item(1)->setCheckState(Qt::Unchecked);
    // Moving the third item to the top orders the list Ciudad, Código, Nombre; apply then moves
    // the grid's columns to match and hides the unchecked Nombre.
    list->insertItem(0, list->takeItem(2)); // Ciudad first
    dlg.apply();
    EXPECT_EQ(grid.visualPosition(2), 0);
    EXPECT_EQ(grid.visualPosition(0), 1);
    EXPECT_FALSE(grid.isColumnVisible(1));
    EXPECT_TRUE(grid.isColumnVisible(2));
}

// "Ayuda" asks for help as F1 does: the key reaches the chooser's window, where the program's
// help answers it.
TEST(ColumnChooser, AyudaAsksForHelpAsF1Does)
{
    QObject owner;
    kv::DataGrid grid;
    grid.setModel(makeModel(2, &owner));
    kv::ColumnChooser dlg(&grid);
    // The filter watches every key press in the application and records the window of the widget
    // that gets F1; returning false lets the event go on to the help.
    struct F1Seen : QObject {
        QWidget *window = nullptr;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F1)
                window = static_cast<QWidget *>(o)->window();
            return false;
        }
    } seen;
    // Installed on the application so the F1 is seen whichever widget of the dialog receives it,
    // and removed before the filter is destroyed.
    qApp->installEventFilter(&seen);
    QPushButton *help = nullptr;
    for (QPushButton *b : dlg.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("A&yuda"))
            help = b;
    ASSERT_NE(help, nullptr);
    help->click();
    qApp->removeEventFilter(&seen);
    EXPECT_EQ(seen.window, &dlg);
}

TEST(NavGroup, ItemsFollowTheirActionsAndKeepTheirOrder)
{
    kv::NavPane pane;
    kv::NavGroup *g = pane.addGroup("Items recientes");
    QAction act("&Nuevo");
    // An action item mirrors its action, following the action's enabled state, text and visibility
    // as they change.
    kv::NavItem *bound = g->addActionItem(&act);
    act.setEnabled(false);
    EXPECT_FALSE(bound->isEnabled());
    act.setText("&Ver");
    EXPECT_EQ(bound->text(), "Ver"); // shown without the accelerator mark
    // A screen that steps back hides its commands: their items leave the group with them.
    act.setVisible(false);
    EXPECT_TRUE(bound->isHidden());
    act.setVisible(true);
    EXPECT_FALSE(bound->isHidden());
    QAction hidden("&Cerrar");
    hidden.setVisible(false);
    // An item added for a hidden action starts hidden; it is then removed through its action.
    EXPECT_TRUE(g->addActionItem(&hidden)->isHidden());
    g->removeItemsOf({&hidden});

    kv::NavItem *a = g->insertItem(0, "Ana", {}, "Socios", 7);
    kv::NavItem *b = g->insertItem(0, "Bea", {}, "Socios", 8);
    // Each insert at 0 goes before the existing items, so Bea precedes Ana and the action item
    // added first ends last.
    EXPECT_EQ(g->items(), (QList<kv::NavItem *>{b, a, bound}));
    g->moveItem(a, 0);
    EXPECT_EQ(g->item(0), a);
    // The last argument of insertItem is kept as the item's tag.
    EXPECT_EQ(a->tag(), 7);
    g->removeItemsOf({&act});
    // Removing the items of act leaves only Ana and Bea.
    EXPECT_EQ(g->count(), 2);
}

TEST(NavGroup, NarrowPaneCutsCaptionsInsteadOfClippingThePane)
{
    kv::NavPane pane;
    kv::NavGroup *g = pane.addGroup("Resumen de actividad de la asociación");
    kv::NavItem *it = g->insertItem(-1, "Asociados por actividad y por cuota", {}, {}, 0);
    pane.resize(150, 300);
    pane.show();
    QCoreApplication::processEvents();
    // The groups fit the pane's width, so no link runs past its right edge.
    EXPECT_LE(pane.widget()->width(), pane.viewport()->width());
    EXPECT_LE(it->geometry().right(), pane.viewport()->width());
    // The item is painted at its narrow width before its hint is read.
    it->repaint();
    EXPECT_EQ(it->toolTip(), it->text()); // the whole caption stays readable as a hint
}

} // namespace

namespace
{

// Receipts: a description, an amount in cents and an "issued" flag.
QStandardItemModel *makeReceipts(QObject *parent)
{
    auto *m = new QStandardItemModel(0, 4, parent);
    m->setHorizontalHeaderLabels({"Fecha", "Descripción", "Importe", "Emitido"});
    const struct {
        const char *desc;
        int cents;
        bool issued;
    } rows[] = {{"Cuota enero", 1500, true}, {"Cuota febrero", 1500, false}, {"Viaje", 4000, true}};
    for (const auto &r : rows) {
        auto *flag = new QStandardItem;
        // The flag holds a bool in the edit role, not text, and is editable, so the image column
        // below can be seen to turn editing off.
        flag->setData(r.issued, Qt::EditRole);
        flag->setEditable(true);
        m->appendRow({new QStandardItem("01/01/2026"), new QStandardItem(QString::fromUtf8(r.desc)),
                      new QStandardItem(QString::number(r.cents)), flag});
    }
    return m;
}

// Adds the column's values as whole cents; a cell whose data is empty or not a number counts as 0.
kv::Money sumCents(const QAbstractItemModel *m, int column)
{
    kv::Money total;
    for (int r = 0; r < m->rowCount(); ++r)
        total += kv::Money::fromCents(m->index(r, column).data().toInt());
    return total;
}

} // namespace

TEST(DataGrid, BandsCaptionNeighbouringColumnsAndImageColumnsShowTheirValueAsAPicture)
{
    QObject owner;
    auto *src = makeReceipts(&owner);
    kv::DataGrid grid;
    grid.setMarkColumn(true);
    grid.setModel(src);
    QAbstractItemModelTester tester(grid.markModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The header's height before any band is taken, to show that bands add a second row.
    const int headerHeight = grid.view()->horizontalHeader()->sizeHint().height();
    grid.addBand("Vencimiento", {0, 1});
    grid.addBand("Cobro", {2, 3});
    EXPECT_GT(grid.view()->horizontalHeader()->sizeHint().height(), headerHeight); // two rows
    EXPECT_EQ(grid.visibleBands(), QStringList({"Vencimiento", "Cobro"}));
    // The order becomes Importe, Fecha, Descripción, Emitido, so Cobro is split around
    // Vencimiento.
    grid.moveColumn(2, 0); // a moved column takes its caption with it and splits its band
    EXPECT_EQ(grid.visibleBands(), QStringList({"Cobro", "Vencimiento", "Cobro"}));
    grid.setColumnVisible(2, false);
    // Hiding Importe leaves Fecha, Descripción and Emitido, whose bands read Vencimiento then
    // Cobro.
    EXPECT_EQ(grid.visibleBands(), QStringList({"Vencimiento", "Cobro"}));
    EXPECT_EQ(grid.bandOf(3), "Cobro");

    const QIcon issued = grid.style()->standardIcon(QStyle::SP_DialogApplyButton);
    // True maps to the issued icon and false to an empty icon, which comes back as no decoration
    // at all.
    grid.setImageColumn(3, [&](const QVariant &v) { return v.toBool() ? issued : QIcon(); });
    const QAbstractItemModel *m = grid.markModel();
    const QModelIndex first = m->index(0, 4); // the mark column comes first
    // Source column 3 sits at column 4 of the mark model; row 0 is issued and gets the icon, row 1
    // is not and gets none.
    EXPECT_FALSE(m->data(m->index(0, 4), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(m->data(m->index(1, 4), Qt::DecorationRole).isValid());
    EXPECT_FALSE(m->data(first, Qt::DisplayRole).isValid()); // no "true" text
    // Though the source flag is editable, its image column is not.
    EXPECT_FALSE(m->flags(first) & Qt::ItemIsEditable);
    src->item(1, 3)->setData(true, Qt::EditRole); // the picture follows the value
    EXPECT_FALSE(m->data(m->index(1, 4), Qt::DecorationRole).value<QIcon>().isNull());
    grid.resize(600, 300);
    grid.show();
    EXPECT_FALSE(grid.grab().isNull()); // the two-row header and the centred image paint
}

TEST(DataGrid, ComputedFooterFollowsTheRows)
{
    QObject owner;
    auto *src = makeReceipts(&owner);
    kv::DataGrid grid;
    grid.setModel(src);
    int computed = 0;
    grid.setComputedFooter(1, "Saldo: %m", [&] {
        ++computed;
        return sumCents(src, 2);
    });
    // %m shows the computed total as money: 1500 + 1500 + 4000 cents make 70,00 €.
    EXPECT_EQ(grid.footerText(1), QString::fromUtf8("Saldo: 70,00 €"));
    src->item(0, 2)->setText("-2050");
    // -2050 + 1500 + 4000 = 3450 cents, 34,50 €; removing Viaje's 4000 then leaves -550, -5,50 €,
    // and the appended 550 brings it to 0,00 €.
    EXPECT_EQ(grid.footerText(1), QString::fromUtf8("Saldo: 34,50 €"));
    src->removeRow(2);
    EXPECT_EQ(grid.footerText(1), QString::fromUtf8("Saldo: -5,50 €"));
    src->appendRow(
        {new QStandardItem, new QStandardItem, new QStandardItem("550"), new QStandardItem});
    EXPECT_EQ(grid.footerText(1), QString::fromUtf8("Saldo: 0,00 €"));
    // The call count shows when the total is recomputed: turning the mark column on resets the
    // model once, marking a row does not, and refreshFooters forces one more.
    const int before = computed;
    grid.setMarkColumn(true);
    grid.setMarked(0, true);         // marking changes no total
    EXPECT_EQ(computed, before + 1); // the mark column's reset only
    grid.refreshFooters();
    EXPECT_EQ(computed, before + 2);
}

TEST(DataGrid, PopupMenuTheScreenFillsOpensOnTheClickedRow)
{
    QObject owner;
    auto *src = makeReceipts(&owner);
    kv::DataGrid grid;
    grid.setModel(src);
    grid.resize(500, 300);
    grid.show();
    // The menu is made once and kept, so the screen can fill it and each call returns the same
    // one.
    QMenu *menu = grid.popupMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(grid.popupMenu(), menu);
    menu->addAction("&Cobrar");
    EXPECT_EQ(grid.view()->contextMenuPolicy(), Qt::CustomContextMenu);
    const QRect cell = grid.view()->visualRect(grid.markModel()->index(2, 1));
    // The signal is emitted as a right click at the centre of row 2 would emit it; that row must
    // become current and the menu open.
    emit grid.view()->customContextMenuRequested(cell.center());
    EXPECT_EQ(grid.currentRow(), 2);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST(DataGrid, EllipsisButtonAndPickListEditTheCell)
{
    QObject owner;
    auto *src = makeReceipts(&owner);
    kv::DataGrid grid;
    grid.setModel(src);
    grid.setEditable(true);
    grid.resize(600, 300);
    grid.show();
    QList<int> picked;
    // The callback records the row of each button press; column 2 gets a pick list of three fixed
    // values.
    grid.setEllipsisButton(1, [&](int row) { picked << row; });
    grid.setPickList(2, {"1", "2", "3"});

    QTableView *v = grid.view();
    const QAbstractItemModel *m = grid.markModel();
    v->setFocus();
    v->setCurrentIndex(m->index(1, 1));
    const QRect cell = v->visualRect(m->index(1, 1));
    // buttonRect gives the ellipsis button's area inside the cell, so clicking its centre presses
    // row 1's button.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      kv::GridColumnDelegate::buttonRect(cell).center());
    EXPECT_EQ(picked, QList<int>({1}));
    EXPECT_EQ(v->findChild<QLineEdit *>(), nullptr); // the button does not start editing
    // Ctrl+Return on the current cell calls the same callback for row 1.
    QTest::keyClick(v, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(picked, QList<int>({1, 1}));

    v->setCurrentIndex(m->index(0, 2));
    v->edit(m->index(0, 2));
    auto *combo = v->findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    combo->setCurrentIndex(2);
    // Committing the combo's choice, index 2, writes its text 3 into the source cell.
    emit v->itemDelegateForColumn(2)->commitData(combo);
    EXPECT_EQ(src->item(0, 2)->text(), "3");
}
