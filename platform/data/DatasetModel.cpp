/*
 * Shows a Dataset as a flat Qt table: each visible field is a column, optionally preceded by a
 * check column that marks rows by rowid. The dataset's insert, append, remove and reset signals
 * are turned one for one into Qt's paired begin and end calls, so views follow rows as they arrive
 * or leave. Cell edits go through the dataset's edit, the field's setValue and, optionally, post,
 * and data errors are reported through editFailed. The datasets behind lookup fields are watched,
 * so the shown texts repaint when those lists change.
 */
#include "platform/data/DatasetModel.h"

#include "platform/core/SpanishFormat.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <algorithm>

namespace kv::data
{

// Qt needs each begin call closed by its end call; the connections rely on the dataset emitting
// every "about to" signal before its matching done signal.
DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent), m_ds(dataset)
{
    rebuildColumns();
    connect(dataset, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(dataset, &Dataset::reset, this, [this] {
        rebuildColumns();
        endResetModel();
    });
    connect(dataset, &Dataset::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &Dataset::rowInserted, this, [this](int) { endInsertRows(); });
    connect(dataset, &Dataset::rowsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(dataset, &Dataset::rowsAppended, this, [this](int, int) { endInsertRows(); });
    // The rowid is read while the row still exists, and its mark is dropped so marks never point
    // at deleted rows.
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
        const qint64 id = m_ds->rowIdAt(row);
        beginRemoveRows({}, row, row);
        if (m_marked.remove(id))
            emit marksChanged();
    });
    connect(dataset, &Dataset::rowRemoved, this, [this](int) { endRemoveRows(); });
    // When the dataset goes away, the model resets to no columns and no marks.
    connect(dataset, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_columns.clear();
        m_marked.clear();
        endResetModel();
    });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

DatasetModel::~DatasetModel() = default;

// Columns are kept by field name and resolved through findField on each use.
void DatasetModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_ds)
        return;
    for (int i = 0; i < m_ds->fieldCount(); ++i)
        if (m_ds->fieldAt(i)->isVisible())
            m_columns.push_back(m_ds->fieldAt(i)->name());
    followLookupLists();
}

void DatasetModel::followLookupLists()
{
    for (int i = 0; i < m_ds->fieldCount(); ++i) {
        Dataset *list = m_ds->fieldAt(i)->lookupDataset;
        // Each list is connected once, and a dataset that looks itself up is skipped.
        if (!list || list == m_ds || m_lookupLists.contains(list))
            continue;
        m_lookupLists.insert(list);
        // Any change in a list repaints every cell, since any shown lookup text may depend on it.
        const auto repaint = [this] {
            if (rowCount() > 0 && columnCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                                 {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
        };
        connect(list, &Dataset::reset, this, repaint);
        connect(list, &Dataset::rowChanged, this, repaint);
        connect(list, &Dataset::rowRemoved, this, repaint);
        // Forgotten on destruction, so a later list at the same address is connected again.
        connect(list, &QObject::destroyed, this, [this, list] { m_lookupLists.remove(list); });
    }
}

void DatasetModel::refreshColumns()
{
    beginResetModel();
    rebuildColumns();
    endResetModel();
}

void DatasetModel::setMarkColumn(bool on)
{
    if (m_markColumn == on)
        return;
    beginResetModel();
    m_markColumn = on;
    endResetModel();
}

// Does nothing when the mark already matches. Marks are kept by rowid and survive model resets.
// Only the check cell of the known row holding that rowid is repainted.
void DatasetModel::setMarked(qint64 rowid, bool marked)
{
    const bool changed = marked ? !m_marked.contains(rowid) : m_marked.contains(rowid);
    if (!changed)
        return;
    if (marked)
        m_marked.insert(rowid);
    else
        m_marked.remove(rowid);
    if (m_markColumn && m_ds) {
        for (int r = 0; r < m_ds->knownRecordCount(); ++r)
            if (m_ds->rowIdAt(r) == rowid) {
                emit dataChanged(index(r, 0), index(r, 0), {Qt::CheckStateRole});
                break;
            }
    }
    emit marksChanged();
}

void DatasetModel::markAll()
{
    if (!m_ds)
        return;
    for (int r = 0; r < m_ds->recordCount(); ++r)
        m_marked.insert(m_ds->rowIdAt(r));
    if (m_markColumn && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit marksChanged();
}

void DatasetModel::clearMarks()
{
    m_marked.clear();
    if (m_markColumn && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit marksChanged();
}

Field *DatasetModel::fieldAt(int column) const
{
    if (!m_ds)
        return nullptr;
    // With the mark column on, model column 1 is field column 0.
    const int c = column - (m_markColumn ? 1 : 0);
    if (c < 0 || c >= int(m_columns.size()))
        return nullptr;
    return m_ds->findField(m_columns[std::size_t(c)]);
}

// Names match regardless of case; -1 means the field is not shown.
int DatasetModel::columnOf(const QString &fieldName) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i) + (m_markColumn ? 1 : 0);
    return -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_ds)
        return 0;
    try {
        return m_ds->knownRecordCount(); // the rows still coming in are announced as they come
    } catch (const DataError &) {
        return 0; // a file that cannot be read shows no rows
    }
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_ds)
        return 0;
    return int(m_columns.size()) + (m_markColumn ? 1 : 0);
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    try {
        return cellData(index, role);
    } catch (const DataError &) {
        return {}; // a page that cannot be read shows empty and is asked for again
    }
}

QVariant DatasetModel::cellData(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_ds)
        return {};
    const int row = index.row();
    // Answered for every column, including the mark column.
    if (role == RowIdRole)
        return m_ds->rowIdAt(row);
    if (m_markColumn && index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return m_marked.contains(m_ds->rowIdAt(row)) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Field *f = fieldAt(index.column());
    if (!f)
        return {};
    const RecordView rec = m_ds->record(row);
    switch (role) {
    case Qt::DisplayRole: {
        // A boolean field shows only its check box, with no text.
        if (f->type() == FieldType::Bool)
            return {};
        const QVariant v = rec.value(*f);
        // A field's own text handler wins over its format, and the result is shortened to
        // kShownChars.
        return kv::shortText(f->onGetText ? f->onGetText(*f, v) : f->format(v), kShownChars);
    }
    case Qt::EditRole: {
        const QVariant v = rec.value(*f);
        // Money goes to editors as the text toSpanishExact makes, and an invalid value becomes an
        // empty string.
        if (f->type() == FieldType::Money)
            return v.isValid() ? v.value<kv::Money>().toSpanishExact(false) : QString();
        return v;
    }
    case Qt::CheckStateRole:
        if (f->type() == FieldType::Bool)
            return rec.flag(*f) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        switch (f->type()) {
        case FieldType::Money:
        case FieldType::Integer:
        case FieldType::AutoInc:
        case FieldType::Float:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    case RawValueRole: {
        const int fi = f->index();
        // An index of -1 (a field outside storage) gives an invalid value.
        return fi >= 0 ? rec.raw(fi) : QVariant();
    }
    case FieldNameRole:
        return f->name();
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= columnCount())
        return {};
    if (role == FieldNameRole) {
        Field *f = fieldAt(section);
        return f ? f->name() : QString();
    }
    if (role == ColumnValuesRole) {
        Field *f = fieldAt(section);
        return f ? ColumnValues(*f) : QStringList();
    }
    if (role != Qt::DisplayRole)
        return {};
    Field *f = fieldAt(section);
    return f ? f->displayLabel() : QString();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !m_ds)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_markColumn && index.column() == 0)
        return fl | Qt::ItemIsUserCheckable;
    Field *f = fieldAt(index.column());
    if (f && m_ds->isEditable() && !f->isReadOnly()) {
        if (f->type() == FieldType::Bool)
            fl |= Qt::ItemIsUserCheckable;
        else if (f->type() != FieldType::Blob)
            fl |= Qt::ItemIsEditable;
    }
    return fl;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_ds)
        return false;
    if (m_markColumn && index.column() == 0) {
        if (role != Qt::CheckStateRole)
            return false;
        setMarked(m_ds->rowIdAt(index.row()), value.toInt() == Qt::Checked);
        return true;
    }
    Field *f = fieldAt(index.column());
    // flags is asked again, so writes to read-only fields or non-editable datasets are refused
    // from any caller, not only from views.
    if (!f || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (f->type() != FieldType::Bool)
            return false;
        v = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    const bool wasEditing = m_ds->isEditing();
    try {
        // The cursor moves only when needed, so an edit already open on this row keeps its buffer.
        if (!wasEditing || m_ds->recNo() != index.row())
            m_ds->setRecNo(index.row());
        m_ds->edit();
        f->setValue(v);
        // Only a cell edit that opened the edit itself is posted at once, and it is cancelled on
        // failure; an edit that was already open stays open.
        if (!wasEditing && m_postEachEdit)
            m_ds->post();
        return true;
    } catch (const DataError &e) {
        if (!wasEditing && m_postEachEdit)
            m_ds->cancel();
        emit editFailed(e.message());
    } catch (const SilentAbort &) {
        if (!wasEditing && m_postEachEdit)
            m_ds->cancel();
    }
    return false;
}

// The database does the sorting: only data fields sort, and an open dataset is queried again in
// the new order.
void DatasetModel::sort(int column, Qt::SortOrder order)
{
    Field *f = fieldAt(column);
    if (!f || !m_ds || f->kind() != FieldKind::Data)
        return;
    m_ds->setOrderBy(f->name() +
                     (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString()));
    if (m_ds->isActive())
        m_ds->requery();
}

void DatasetModel::primeFind(int column)
{
    const Field *f = fieldAt(column);
    if (f && m_ds && m_ds->isActive())
        m_ds->primeTextFind(f->name());
}

// The dataset's own search is tried first. Otherwise the shown texts are compared by searchKey
// prefix, wrapping around from from, and only when between 1 and 2000 rows are known. With 10 rows
// and from 8, the order is 8, 9, 0 through 7.
int DatasetModel::findRow(int column, const QString &text, int from) const
{
    const Field *f = fieldAt(column);
    if (!f || !m_ds || !m_ds->isActive())
        return -1;
    if (const std::optional<int> row = m_ds->findTextFrom(f->name(), text, from))
        return *row;
    // Rows held in memory, or a text only the program knows: the texts shown, on a short list.
    constexpr int kComparedRows = 2000;
    const int rows = m_ds->knownRecordCount();
    const QString wanted = searchKey(text);
    if (rows == 0 || rows > kComparedRows || wanted.isEmpty())
        return -1;
    // A negative start becomes 0, and one past the end becomes the last row.
    from = std::clamp(from, 0, rows - 1);
    for (int i = 0; i < rows; ++i) {
        const int row = (from + i) % rows;
        if (searchKey(data(index(row, column), Qt::DisplayRole).toString()).startsWith(wanted))
            return row;
    }
    return -1;
}

} // namespace kv::data

namespace kv::data
{

// Gives the possible texts of a column: the distinct lookup results when there are no more than
// 100, or one sample of the widest date; otherwise an empty list. Asking for 101 rows tells a set
// of exactly 100 from a larger one.
QStringList DatasetModel::ColumnValues(const Field &f)
{
    // A lookup into a small table: its names (a larger one, the members, is not a known set).
    constexpr int kSmallSet = 100;
    if (f.kind() == FieldKind::Lookup && f.lookupDataset &&
        !f.lookupDataset->tableName().isEmpty()) {
        QStringList names;
        try {
            Query q(f.lookupDataset->connection(),
                    QStringLiteral("SELECT DISTINCT %1 FROM %2 LIMIT %3")
                        .arg(quoteIdentifier(f.lookupResultField),
                             quoteIdentifier(f.lookupDataset->tableName()))
                        .arg(kSmallSet + 1));
            while (q.next())
                names << q.toText(0);
        } catch (const DataError &) {
            // A failed query gives no list rather than an error.
            return {};
        }
        return names.size() > kSmallSet ? QStringList() : names;
    }
    if (f.kind() == FieldKind::Data && f.type() == FieldType::DateTime && !f.onGetText) {
        // The widest date of the column's format (digits are of one width in most fonts; the
        // twenty-eighth of December is as wide as any).
        const QDateTime wide(QDate(2028, 12, 28), QTime(23, 58));
        // With no display format, only the date part is formatted.
        return {f.displayFormat().isEmpty() ? f.format(wide.date()) : f.format(wide)};
    }
    return {};
}

} // namespace kv::data
