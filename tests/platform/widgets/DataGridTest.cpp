// The grid's marks, footer and layout, and the navigation pane's links.
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/ColumnChooser.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/NavPane.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QListWidget>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace
{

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
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy spy(&proxy, &kv::MarkColumnModel::marksChanged);

    EXPECT_EQ(proxy.columnCount(), 4);
    EXPECT_TRUE(proxy.setData(proxy.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    proxy.setMarked(3, true);
    EXPECT_EQ(proxy.data(proxy.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(proxy.data(proxy.index(2, 1)).toString(), "2-0"); // data columns shift by one

    src->removeRow(0); // the marked rows move up with their data
    EXPECT_EQ(proxy.markedRows(), QList<int>({0, 2}));
    src->removeRow(2); // a marked row that goes takes its mark
    EXPECT_EQ(proxy.markedRows(), QList<int>({0}));
    src->insertRow(0, {new QStandardItem("n"), new QStandardItem("n"), new QStandardItem("n")});
    EXPECT_EQ(proxy.markedRows(), QList<int>({1}));
    EXPECT_GE(spy.count(), 3);

    proxy.markAll();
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
        EXPECT_EQ(grid.footerText(0), "Total: 4");
        src->removeRow(0);
        EXPECT_EQ(grid.footerText(0), "Total: 3");

        grid.setLayoutStore(&store, "MyFrameTable");
        grid.moveColumn(2, 0);           // Ciudad first
        grid.setColumnVisible(1, false); // Nombre hidden
        grid.setColumnWidth(0, 140);
        grid.setStretch(false);
        grid.saveLayout();
        EXPECT_EQ(grid.firstVisibleColumn(), 2);
    }
    kv::DataGrid again;
    again.setMarkColumn(true);
    again.setModel(src);
    again.setLayoutStore(&store, "MyFrameTable");
    again.restoreLayout();
    EXPECT_EQ(again.visualPosition(2), 0);
    EXPECT_EQ(again.visualPosition(0), 1);
    EXPECT_FALSE(again.isColumnVisible(1));
    EXPECT_EQ(again.columnWidth(0), 140);
    // The mark column stays first and narrow whatever the layout says.
    EXPECT_EQ(again.view()->horizontalHeader()->visualIndex(0), 0);
    EXPECT_EQ(again.view()->horizontalHeader()->sectionSize(0), 25);

    kv::DataGrid damaged; // a damaged layout leaves the designed one
    damaged.setModel(src);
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
    list->insertItem(0, list->takeItem(2)); // Ciudad first
    dlg.apply();
    EXPECT_EQ(grid.visualPosition(2), 0);
    EXPECT_EQ(grid.visualPosition(0), 1);
    EXPECT_FALSE(grid.isColumnVisible(1));
    EXPECT_TRUE(grid.isColumnVisible(2));
}

TEST(NavGroup, ItemsFollowTheirActionsAndKeepTheirOrder)
{
    kv::NavPane pane;
    kv::NavGroup *g = pane.addGroup("Items recientes");
    QAction act("&Nuevo");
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
    EXPECT_TRUE(g->addActionItem(&hidden)->isHidden());
    g->removeItemsOf({&hidden});

    kv::NavItem *a = g->insertItem(0, "Ana", {}, "Socios", 7);
    kv::NavItem *b = g->insertItem(0, "Bea", {}, "Socios", 8);
    EXPECT_EQ(g->items(), (QList<kv::NavItem *>{b, a, bound}));
    g->moveItem(a, 0);
    EXPECT_EQ(g->item(0), a);
    EXPECT_EQ(a->tag(), 7);
    g->removeItemsOf({&act});
    EXPECT_EQ(g->count(), 2);
}

} // namespace
