// The history list: month tabs and read-only lines.
#include "Comunes/FrameMgr.h"
#include "ScreenFixture.h"
#include "app/TableHistoricoFrm.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"

#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>

using kv::data::Dataset;

namespace
{

// Fixture over the history list. The list is made with no parent, so TearDown deletes it.
class Historico : public ScreenTest
{
protected:
    TTableHistorico *list = nullptr;

    void TearDown() override
    {
        delete list;
        ScreenTest::TearDown();
    }
    void openList()
    {
        list = TMyFrame::Make<TTableHistorico>(nullptr);
        list->Activate();
    }
    void addLine(const QString &fecha, const QString &accion)
    {
        db().exec("INSERT INTO Historico (IdAsociado, Fecha, Accion, Importe) VALUES (0, ?, ?, 0)",
                  {fecha, accion});
    }
    QStringList tabs() const
    {
        QStringList out;
        for (int i = 0; i < list->TabControl->count(); ++i)
            out << list->TabControl->tabText(i);
        return out;
    }
    // Changing the tab refilters Table, so the records read right after setCurrentIndex belong to
    // that tab.
    QStringList lines(int tab)
    {
        list->TabControl->setCurrentIndex(tab);
        QStringList out;
        Dataset &t = *list->Table;
        for (int i = 0; i < t.recordCount(); ++i)
            out << t.record(i).text("Accion");
        return out;
    }
};

TEST_F(Historico, TabsHoldTheLastThreeCalendarMonthsOldestFirst)
{
    // Lines on the first and last instants of a month, one without a time part, one in the same
    // month of the year before and one after the tabs' last month.
    addLine("2026-01-01 00:00:00", "enero");
    addLine("2026-01-31 23:59:59", "fin de enero");
    addLine("2025-02-14 10:00:00", "febrero pasado");
    addLine("2026-02-28 09:00:00", "febrero");
    addLine("2026-03-01", "marzo");
    addLine("2025-12-31 23:00:00", "diciembre");
    addLine("2026-04-01 00:00:00", "abril");
    openList();
    // Fatal mode stops the test at the first model inconsistency raised while SetMonths and tab
    // changes reset the model.
    QAbstractItemModelTester tester(list->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    list->SetMonths(QDate(2026, 3, 17));
    EXPECT_EQ(tabs(), (QStringList{"Todos", "enero", "febrero", "marzo"}));
    EXPECT_EQ(lines(1), (QStringList{"enero", "fin de enero"}));
    EXPECT_EQ(lines(2), QStringList{"febrero"});
    EXPECT_EQ(lines(3), QStringList{"marzo"});
    EXPECT_EQ(lines(0).size(), 7);

    // Across the turn of the year.
    list->SetMonths(QDate(2026, 1, 31));
    // 31 January 2026 gives November and December 2025, then January 2026.
    EXPECT_EQ(tabs(), (QStringList{"Todos", "noviembre", "diciembre", "enero"}));
    EXPECT_EQ(lines(2), QStringList{"diciembre"});
    EXPECT_EQ(lines(3), (QStringList{"enero", "fin de enero"}));
}

TEST_F(Historico, TabsOfANewScreenAreTakenFromToday)
{
    openList();
    const QDate today = QDate::currentDate();
    // Tab 3 is the current month and tab 1 is two months back. Its year also comes from
    // addMonths(-2), so in January it is the previous year.
    EXPECT_EQ(list->TabControl->tabText(3), kv::monthName(today.month()));
    EXPECT_EQ(list->TabControl->tabText(1), kv::monthName(today.addMonths(-2).month()));
    EXPECT_EQ(list->Months()[0].year, today.addMonths(-2).year());
}

TEST_F(Historico, LinesCannotBeAddedChangedOrRemoved)
{
    const int ana = addMember("Ana", "Gil");
    dm->CreateDueItem(ana, "Cuota", 0, 0, 0, eur(30), QDate(2026, 3, 1));
    dm->tblAsociado->requery();
    QWidget panel;
    // The screen is opened through a frame manager, as the application does, not made directly.
    TMyFrameMgrList frames(&panel, nullptr, nullptr);
    QAction historico;
    frames.RegisterTableFrame(&historico, FrameClass<TTableHistorico>(), RightPrint);
    frames.Items(0)->Show();
    auto *screen = qobject_cast<TTableHistorico *>(frames.Items(0)->Frame());
    ASSERT_NE(screen, nullptr);
    Dataset &t = *screen->Table;
    ASSERT_EQ(t.recordCount(), 1);
    // The Asociado column shows the member's ApeNom.
    EXPECT_EQ(t.value("Asociado").toString(), dm->tblAsociado->value("ApeNom").toString());
    EXPECT_FALSE(t.isEditable());
    EXPECT_FALSE(screen->DBGrid->isEditable());
    const QModelIndex cell = screen->Model->index(0, screen->Model->columnOf("Accion"));
    EXPECT_FALSE(screen->Model->flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(screen->Model->setData(cell, "otra"));
    // New, Edit and Delete are both hidden and disabled; printing stays available.
    for (QAction *a : {screen->actNew, screen->actEdit, screen->actDelete}) {
        EXPECT_FALSE(a->isVisible()) << qPrintable(a->text());
        EXPECT_FALSE(a->isEnabled()) << qPrintable(a->text());
    }
    EXPECT_TRUE(screen->actPrint->isEnabled());
    EXPECT_FALSE(screen->actChart->isEnabled());
    // CreateDueItem wrote the one history line, and the screen shows its Accion.
    EXPECT_EQ(sql("SELECT Accion FROM Historico").toString(), lastHistory());
    EXPECT_TRUE(frames.CloseAll(nullptr));
}

} // namespace
