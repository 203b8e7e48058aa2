#pragma once
// How the data grid edits a cell whatever delegate paints it: the table view that hands every
// delegate the grid's editors, and the date editor typed into straight from the cell.

#include <QDateEdit>
#include <QTableView>

class QItemEditorFactory;

namespace kv
{

// A cell's date editor: day, month and four-digit year, as the program shows dates. When a key
// typed on the cell opens it, that key starts the day, whenever the editor gets the focus; a
// date is typed whole, separators included ("15/12/2026").
class GridDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit GridDateEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    bool m_typing = false;   // a key has been typed since the editor opened
    bool m_advanced = false; // the last digit filled its part and moved to the next
};

// The grid's editors: a GridDateEdit for a date, the standard editors for the rest.
QItemEditorFactory *gridEditorFactory();

// The grid's table view: a delegate with no editors of its own (the grid's, or one a screen
// sets to paint its cells) edits with the grid's.
class GridView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
};

} // namespace kv
