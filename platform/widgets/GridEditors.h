#pragma once
// How the data grid edits a cell whatever delegate paints it: the table view that hands every
// delegate the grid's editors, and edits as a spreadsheet does: a key typed on a cell replaces
// its content, F2 or a double click edits the content in place.

#include <QTableView>

class QItemEditorFactory;

namespace kv
{

// The grid's editors: a date field (typed in the short format) for a date, the standard
// editors for the rest.
QItemEditorFactory *gridEditorFactory();

// The grid's table view: a delegate with no editors of its own (the grid's, or one a screen
// sets to paint its cells) edits with the grid's.
class GridView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

    // Closes the editor of the cell being typed in without storing what it holds (the user
    // cancelled the row); false when no cell is being edited.
    bool discardEdit();

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
};

} // namespace kv
