#pragma once
// How the data grid edits a cell whatever delegate paints it: the table view that hands every
// delegate the grid's editors, and edits as a spreadsheet does: a key typed on a cell replaces
// its content, F2 or a double click edits the content in place.

#include <QElapsedTimer>
#include <QPointer>
#include <QTableView>
#include <functional>

class QItemEditorFactory;

namespace kv
{

// The grid's editors: a date field (typed in the short format) for a date, a time field
// ("HH:mm") for a time of day, the standard editors for the rest.
QItemEditorFactory *gridEditorFactory();

// The grid's table view: a delegate with no editors of its own (the grid's, or one a screen
// sets to paint its cells) edits with the grid's.
class GridView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

    // The cell editor open on the current cell, if any.
    QWidget *openEditor() const;
    // Gives the open editor's value to the model and closes the editor; false (the editor
    // stays open) when the editor refused its own text (a date that is no date, told by it).
    bool commitOpenEditor();
    // Closes the open editor without giving its value to the model (the user cancelled the
    // row); false when no cell is being edited.
    bool discardOpenEditor();
    // The model refused the value being given to it (told by the model): the editor stays open
    // on the text as typed, as for a date that is no date.
    void noteRefused()
    {
        if (m_committing)
            m_refused = true;
    }
    // Whether an editor's value is being given to the model right now.
    bool isCommitting() const { return m_committing; }

    // Type-to-find: the row, from row from on and then from the first, whose cell in the view's
    // column begins with the text typed so far (-1: none). Letters typed in quick succession
    // make one text, as in the view's own search; without a finder that search runs.
    using Finder = std::function<int(int column, const QString &text, int from)>;
    void setFinder(Finder finder) { m_finder = std::move(finder); }
    // Told when the cursor enters a column, so that the finder may get ready for it.
    using Primer = std::function<void(int column)>;
    void setPrimer(Primer primer) { m_primer = std::move(primer); }
    void keyboardSearch(const QString &search) override;
    // True while letters typed go on with the text found so far: a blank then belongs to the
    // text ("Alonso Rodr"), not to the cell or the row's mark.
    bool isTypingToFind() const;

signals:
    // An editor is about to open on the cell (a key typed on it, F2, a double click): the
    // row may be made ready for editing first.
    void editorAboutToOpen(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    // Going to another row in any other way starts a new text.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    bool wouldEdit(const QModelIndex &index, EditTrigger trigger) const;
    QPointer<QWidget> m_editor;
    bool m_committing = false;
    bool m_refused = false;
    QPointer<QWidget> m_refusedEditor; // its text refused by the model, still to be mended
    Finder m_finder;
    Primer m_primer;
    bool m_finding = false;
    QString m_typed;
    QElapsedTimer m_lastKey;
};

} // namespace kv
