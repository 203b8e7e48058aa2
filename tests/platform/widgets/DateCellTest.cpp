// Typing a date straight into a grid cell, on a real file.
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/MarkColumnModel.h"
#include "tests/support/TempDir.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv::data;

class DateCellTest : public TempDirTest
{
protected:
    Connection conn;

    void SetUp() override
    {
        ASSERT_TRUE(conn.create(path(QStringLiteral("socios.kvr")), "clave"))
            << conn.lastError().toStdString();
        conn.execScript(QStringLiteral(
            "CREATE TABLE Socios (IdSocio INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT(20),"
            " Alta DATETIME);"
            "INSERT INTO Socios (Nombre, Alta) VALUES ('Benítez', '2010-01-05'), ('Álvarez', "
            "NULL);"));
    }

    QString storedAlta(int id)
    {
        Query q(conn, QStringLiteral("SELECT Alta FROM Socios WHERE IdSocio = ?"), {id});
        return q.next() ? (q.isNull(0) ? QStringLiteral("<null>") : q.toText(0)) : QString();
    }
};

// The open editor of a view (the focus follows it only in an active window).
QWidget *openEditor(QTableView *v)
{
    for (QWidget *w : v->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && (qobject_cast<QDateEdit *>(w) || qobject_cast<QLineEdit *>(w)))
            return w;
    return nullptr;
}

// Each case types into the date cell of one row: in an active window, where the editor gets
// the focus before the key that opened it, or not, where the focus comes later; with the
// grid's own delegates or one the screen sets to paint the cells, as the money screens do.
TEST_F(DateCellTest, TypingADateIntoACellStoresWhatWasTyped)
{
    struct Case {
        const char *what;
        int row;
        bool activeWindow;
        bool screenDelegate;
        const char *typed;
        const char *stored;
    } cases[] = {
        {"a cell with a date", 0, false, false, "15/12/2026", "2026-12-15"},
        {"a day that starts with a nought", 0, false, false, "07/11/2023", "2023-11-07"},
        {"a grid whose screen paints its cells", 0, false, true, "28/02/2024", "2024-02-28"},
        {"a cell with a date, focused first", 0, true, false, "15/12/2026", "2026-12-15"},
        {"an empty cell", 1, true, false, "03/04/2025", "2025-04-03"},
        {"a screen's delegate, focused first", 0, true, true, "31/01/2027", "2027-01-31"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dataset socios{conn};
        socios.setTable(QStringLiteral("Socios"));
        socios.open();
        socios[QStringLiteral("IdSocio")].setVisible(false);
        DatasetModel model(&socios);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        kv::DataGrid grid;
        grid.setModel(&model);
        grid.setEditable(true);
        if (c.screenDelegate)
            grid.view()->setItemDelegate(new QStyledItemDelegate(&grid));
        grid.resize(600, 300);
        grid.show();
        if (c.activeWindow) {
            grid.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        }

        QTableView *v = grid.view();
        v->setFocus();
        v->setCurrentIndex(grid.markModel()->index(c.row, model.columnOf(QStringLiteral("Alta"))));
        // The first key opens the editor; the rest go to the editor, as at the keyboard.
        const QString typed = QString::fromLatin1(c.typed);
        QTest::keyClicks(v, typed.left(1));
        QWidget *editor = openEditor(v);
        ASSERT_NE(editor, nullptr) << "the first key opened no editor";
        if (c.activeWindow) {
            EXPECT_EQ(QApplication::focusWidget(), editor);
        }
        QTest::keyClicks(editor, typed.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor hands its value over back in the loop

        EXPECT_EQ(storedAlta(c.row + 1).toStdString(), c.stored) << c.typed;
        conn.exec(QStringLiteral("UPDATE Socios SET Alta = '2010-01-05' WHERE IdSocio = 1"));
    }
}

// A text that is no date stays in the cell's editor, however the cell is left, and the cell keeps
// its date; Escape undoes the typing.
TEST_F(DateCellTest, ATextThatIsNoDateStaysInTheCellAndStoresNothing)
{
    for (const Qt::Key leave : {Qt::Key_Tab, Qt::Key_Return}) {
        Dataset socios{conn};
        socios.setTable(QStringLiteral("Socios"));
        socios.open();
        DatasetModel model(&socios);
        kv::DataGrid grid;
        grid.setModel(&model);
        grid.setEditable(true);
        grid.resize(600, 300);
        grid.show();
        grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        QTableView *v = grid.view();
        v->setFocus();
        v->setCurrentIndex(grid.markModel()->index(0, model.columnOf(QStringLiteral("Alta"))));
        QTest::keyClicks(v, QStringLiteral("3"));
        QWidget *editor = openEditor(v);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("1/02/2026"));
        QTest::keyClick(editor, leave);
        QCoreApplication::processEvents();
        ASSERT_EQ(openEditor(v), editor);
        EXPECT_EQ(qobject_cast<QLineEdit *>(editor)->text(), QStringLiteral("31/02/2026"));
        EXPECT_EQ(grid.view()->currentIndex().column(),
                  model.columnOf(QStringLiteral("Alta")) + grid.markModel()->offset());
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(openEditor(v), nullptr);
        EXPECT_EQ(storedAlta(1), QStringLiteral("2010-01-05"));
    }
}
