#pragma once
// A table model over a dataset for the grids: one row per visible row of the dataset, one
// column per visible field (plus, when enabled, a first column of check boxes for marking
// rows). Display texts use the fields' display formats, headers their display labels. Editing
// a cell edits the dataset row and posts it (or leaves it in edit, see setPostEachEdit); a
// refused value leaves the row as it was and is reported through editFailed.

#include "platform/data/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>

namespace kv::data
{

class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The stored value of the cell's field (storage form), for sorting and delegates.
    static constexpr int RawValueRole = Qt::UserRole + 1;
    // The field's name.
    static constexpr int FieldNameRole = Qt::UserRole + 2;
    // The rowid of the row.
    static constexpr int RowIdRole = Qt::UserRole + 3;
    // Header role: every text the column can show when that set is small and known (a date in
    // the column's format, the names of a small lookup table such as the states of a due item),
    // so that a column is sized for values its first rows do not hold. Empty otherwise.
    static constexpr int ColumnValuesRole = Qt::UserRole + 4;
    // A cell shows at most this many characters of its text, more than the widest column holds:
    // a note of millions of characters would take the grid seconds to lay out at every paint.
    static constexpr int kShownChars = 1000;

    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);
    ~DatasetModel() override;

    Dataset *dataset() const { return m_ds; }
    // The texts of ColumnValuesRole for a field.
    static QStringList ColumnValues(const Field &f);

    // A first column of check boxes that marks rows by rowid.
    void setMarkColumn(bool on);
    bool hasMarkColumn() const { return m_markColumn; }
    bool isMarked(qint64 rowid) const { return m_marked.contains(rowid); }
    void setMarked(qint64 rowid, bool marked);
    void markAll();
    void clearMarks();
    const QSet<qint64> &marked() const { return m_marked; }

    // Whether a cell edited on a row that was not being edited is posted at once (the list
    // screens), or leaves its row in edit for whoever posts or cancels it (the detail grids
    // with their own Aceptar and Cancelar). On by default.
    void setPostEachEdit(bool on) { m_postEachEdit = on; }
    bool postsEachEdit() const { return m_postEachEdit; }

    // The field shown in a column, nullptr for the mark column.
    Field *fieldAt(int column) const;
    // The column of a field, -1 when it is hidden.
    int columnOf(const QString &fieldName) const;
    // Re-reads the list of visible fields (after changing visibility or labels).
    void refreshColumns();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Type-to-find: the first row, from row from on and then from the first, whose cell in the
    // column shows a text that begins with text (without regard to case or accents); -1 when
    // none. A table's rows are found through the file; rows held in memory are compared by the
    // text they show, while there are few of them.
    int findRow(int column, const QString &text, int from) const;
    // The cursor entered the column: what findRow needs is read while the program waits.
    void primeFind(int column);
    // Orders the dataset by the column's field (Spanish collation for text) and reads it again.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void editFailed(const QString &message);
    void marksChanged();

private:
    void rebuildColumns();
    // The lookup columns show again what their lists hold now whenever a list changes.
    void followLookupLists();
    QVariant cellData(const QModelIndex &index, int role) const;

    QPointer<Dataset> m_ds;
    std::vector<QString> m_columns; // field names of the visible fields
    bool m_markColumn = false;
    bool m_postEachEdit = true;
    QSet<qint64> m_marked;
    QSet<const Dataset *> m_lookupLists; // the lists of the lookup fields, followed
};

} // namespace kv::data
