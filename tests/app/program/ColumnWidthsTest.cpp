// Lists of the demo association as they first show: every column is as wide as its title and as
// the widest value of the rows first read, so no title or value is cut.
#include "Comunes/FrameMgr.h"
#include "Comunes/MyFrameTable.h"
#include "ProgramFixture.h"
#include "app/SelectAsociadoDlg.h"
#include "app/TableAsociadoFrm.h"
#include "platform/widgets/DataGrid.h"

#include <QDir>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// The columns of the grid whose title or a value of its first rows does not fit.
QStringList cutColumns(const kv::DataGrid *grid)
{
    QStringList cut;
    const QTableView *view = grid->view();
    const QHeaderView *header = view->horizontalHeader();
    const QAbstractItemModel *m = view->model();
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const int headerMargin = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
    const int rows = std::min(m->rowCount(), 50);
    for (int c : grid->visibleColumns()) {
        const int vc = c + (grid->hasMarkColumn() ? 1 : 0);
        const int width = header->sectionSize(vc);
        const QString title = m->headerData(vc, Qt::Horizontal).toString();
        if (header->fontMetrics().horizontalAdvance(title) + headerMargin > width)
            cut << title;
        for (int r = 0; r < rows; ++r) {
            const QString text = m->index(r, vc).data().toString();
            if (view->fontMetrics().horizontalAdvance(text) + cellMargin > width) {
                cut << title + QStringLiteral(": ") + text;
                break;
            }
        }
    }
    return cut;
}

class ColumnWidths : public ProgramTest
{
protected:
    QAction *screenItem(const QString &caption)
    {
        for (QAction *a : main->ScreenItems)
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    void openDemo() { ASSERT_TRUE(showDemo()); }
};

TEST_F(ColumnWidths, ListsAndThePickerShowEveryTitleAndValueWholeAtFirstShow)
{
    openDemo();
    for (const QString &screen :
         {QStringLiteral("A&ctividades"), QStringLiteral("Vencimientos"),
          QStringLiteral("&Asociados"), QStringLiteral("&Cobros"), QStringLiteral("&Cuotas")}) {
        QAction *item = screenItem(screen);
        ASSERT_NE(item, nullptr) << qPrintable(screen);
        item->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        ASSERT_NE(list, nullptr) << qPrintable(screen);
        QCoreApplication::processEvents();
        EXPECT_EQ(cutColumns(list->DBGrid), QStringList()) << qPrintable(screen);
    }

    TdlgSelectAsociado picker(main.get());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(cutColumns(picker.TableAso->DBGrid), QStringList());
}

TEST_F(ColumnWidths, ListsFirstSeenEmptyShowTheirFirstRowsWhole)
{
    // A new association: the lists are looked at while empty, closed, and opened again once
    // the treasurer has entered an activity with its times and its members' due items.
    AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
    main->resize(1400, 900);
    main->show();
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    const QStringList screens = {QStringLiteral("A&ctividades"), QStringLiteral("Vencimientos")};
    for (const QString &screen : screens) {
        screenItem(screen)->trigger();
        main->Frames()->ActiveFrame()->Close();
    }
    db().exec("INSERT INTO Actividades (Nombre, Plazas, Inicio, Fin) VALUES "
              "('Taller de cerámica', 12, '2026-12-14 17:30:00', '2027-03-14 19:45:00')");
    db().exec("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) VALUES "
              "('Francisco', 'Fernández Domínguez', 1)");
    const qint64 member = db().lastInsertId();
    db().exec("INSERT INTO Vencimientos (IdAsociado, IdFormaPago, IdVencEstado, Fecha, "
              "Descripcion, Importe, Pendiente) VALUES (?, 1, 1, '2026-12-01', "
              "'Cuota de diciembre de 2026', 250000, 250000)",
              {member});
    for (const QString &screen : screens) {
        screenItem(screen)->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        ASSERT_NE(list, nullptr) << qPrintable(screen);
        ASSERT_GT(list->DBGrid->rowCount(), 0) << qPrintable(screen);
        EXPECT_EQ(cutColumns(list->DBGrid), QStringList()) << qPrintable(screen);
        // With KV_SHOTS set to a folder, the list is left there to look at.
        if (const QString shots = qEnvironmentVariable("KV_SHOTS"); !shots.isEmpty())
            main->grab().save(QDir(shots).filePath(QString(screen).remove(u'&') + ".png"));
    }
}

} // namespace
