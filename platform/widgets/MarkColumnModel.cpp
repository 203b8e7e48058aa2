/*
 * Puts a check-box column in front of a flat table model and maps every other cell one column to
 * the right, so that proxy column c is source column c - offset(). Marks are kept as persistent
 * indexes on column 0 of the source; they follow their rows as the source moves them, and prune()
 * drops those whose rows are gone, emitting marksChanged. A sorted cache of marked rows, rebuilt
 * on demand and invalidated whenever marks or rows change, answers isMarked quickly. Source
 * signals are forwarded with the column shift, and any structural change other than top-level row
 * insertion or removal becomes a reset.
 */
#include "platform/widgets/MarkColumnModel.h"

#include <algorithm>

namespace kv
{

MarkColumnModel::MarkColumnModel(QObject *parent) : QAbstractProxyModel(parent) {}

void MarkColumnModel::setSourceModel(QAbstractItemModel *source)
{
    // The reset is begun before the old source is disconnected and the marks are dropped, so views
    // never see marks of one source against rows of another.
    beginResetModel();
    for (const auto &c : std::as_const(m_conns))
        disconnect(c);
    m_conns.clear();
    m_marks.clear();
    m_rowsValid = false;
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        const int off = offset();
        Q_UNUSED(off)
        m_conns << connect(
            source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                // mapFromSource adds the offset, so a change to source column 0 is reported for
                // proxy column 1 while the mark column is shown.
                emit dataChanged(mapFromSource(tl), mapFromSource(br), roles);
            });
        m_conns << connect(source, &QAbstractItemModel::headerDataChanged, this,
                           [this](Qt::Orientation o, int first, int last) {
                               // Only horizontal sections shift; vertical sections are rows, which
                               // keep their numbers.
                               const int d = o == Qt::Horizontal ? offset() : 0;
                               emit headerDataChanged(o, first + d, last + d);
                           });
        m_conns << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                           [this](const QModelIndex &p, int first, int last) {
                               // Only top-level rows are passed on; this proxy has no children, so
                               // changes under a valid parent are ignored.
                               if (!p.isValid())
                                   beginInsertRows({}, first, last);
                           });
        m_conns << connect(source, &QAbstractItemModel::rowsInserted, this,
                           [this](const QModelIndex &p, int, int) {
                               if (!p.isValid()) {
                                   // The rows below the insertion have new numbers, so the cached
                                   // row list no longer matches the marks.
                                   m_rowsValid = false;
                                   endInsertRows();
                               }
                           });
        m_conns << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                           [this](const QModelIndex &p, int first, int last) {
                               if (!p.isValid())
                                   beginRemoveRows({}, first, last);
                           });
        m_conns << connect(source, &QAbstractItemModel::rowsRemoved, this,
                           [this](const QModelIndex &p, int, int) {
                               if (!p.isValid()) {
                                   m_rowsValid = false;
                                   endRemoveRows();
                                   const int before = int(m_marks.size());
                                   // A removed row's persistent mark has become invalid; prune
                                   // drops it, and listeners hear of it only if the count actually
                                   // fell.
                                   prune();
                                   if (before != m_marks.size())
                                       emit marksChanged();
                               }
                           });
        // Anything that reshapes the table is passed on as a reset.
        auto begin = [this] { beginResetModel(); };
        // After a reset or layout change, persistent indexes the source no longer holds are
        // invalid; prune drops their marks, so a full source reset leaves none.
        auto end = [this] {
            m_rowsValid = false;
            endResetModel();
            const int before = int(m_marks.size());
            prune();
            if (before != m_marks.size())
                emit marksChanged();
        };
        m_conns << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        m_conns << connect(source, &QAbstractItemModel::modelReset, this, end);
        m_conns << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        m_conns << connect(source, &QAbstractItemModel::layoutChanged, this, end);
        m_conns << connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        m_conns << connect(source, &QAbstractItemModel::rowsMoved, this, end);
        m_conns << connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
        m_conns << connect(source, &QAbstractItemModel::columnsInserted, this, end);
        m_conns << connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
        m_conns << connect(source, &QAbstractItemModel::columnsRemoved, this, end);
        m_conns << connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, begin);
        m_conns << connect(source, &QAbstractItemModel::columnsMoved, this, end);
    }
    endResetModel();
}

void MarkColumnModel::setMarkColumn(bool on)
{
    if (on == m_markColumn)
        return;
    // Adding or removing a whole column at the front shifts every other column, so views are reset
    // rather than told column by column.
    beginResetModel();
    m_markColumn = on;
    endResetModel();
}

void MarkColumnModel::prune() const
{
    // Marks whose persistent index has gone invalid are moved to the end and erased; the row cache
    // is invalidated only when something was actually dropped.
    const auto gone = std::remove_if(m_marks.begin(), m_marks.end(),
                                     [](const QPersistentModelIndex &i) { return !i.isValid(); });
    if (gone != m_marks.end()) {
        m_marks.erase(gone, m_marks.end());
        m_rowsValid = false;
    }
}

bool MarkColumnModel::isMarked(int sourceRow) const
{
    // The marked rows, ordered, are worked out once while the marks and the rows stay as they
    // are: drawing the check boxes of a list with every row marked looks each row up.
    if (!m_rowsValid) {
        // Marks of rows gone are left for prune, which tells of them.
        m_rows.clear();
        for (const auto &i : std::as_const(m_marks))
            if (i.isValid())
                m_rows.append(i.row());
        // Sorted so that binary_search works, e.g. marks on rows 5, 2, 9 give [2, 5, 9] and
        // isMarked(5) is found in two steps.
        std::sort(m_rows.begin(), m_rows.end());
        m_rowsValid = true;
    }
    return std::binary_search(m_rows.cbegin(), m_rows.cend(), sourceRow);
}

void MarkColumnModel::emitMarkChanged(int sourceRow)
{
    if (m_markColumn) {
        const QModelIndex i = index(sourceRow, 0);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
}

void MarkColumnModel::setMarked(int sourceRow, bool marked)
{
    // Rows outside the source are ignored, as is any call while no source is set.
    if (!sourceModel() || sourceRow < 0 || sourceRow >= sourceModel()->rowCount())
        return;
    // Marking a marked row or clearing an unmarked one does nothing and emits nothing, so a mark
    // is never held twice for the same row.
    if (isMarked(sourceRow) == marked)
        return;
    m_rowsValid = false;
    if (marked)
        m_marks.append(QPersistentModelIndex(sourceModel()->index(sourceRow, 0)));
    else
        m_marks.erase(std::remove_if(m_marks.begin(), m_marks.end(),
                                     [sourceRow](const QPersistentModelIndex &i) {
                                         // Unmarking also sweeps out marks whose rows are gone,
                                         // without emitting marksChanged for them.
                                         return !i.isValid() || i.row() == sourceRow;
                                     }),
                      m_marks.end());
    // The cell signal is sent only while the check column exists (emitMarkChanged), but
    // marksChanged is sent either way.
    emitMarkChanged(sourceRow);
    emit marksChanged();
}

void MarkColumnModel::markAll()
{
    if (!sourceModel())
        return;
    // Existing marks are replaced rather than added to, so every row ends with exactly one mark.
    m_marks.clear();
    m_rowsValid = false;
    const int n = sourceModel()->rowCount();
    for (int r = 0; r < n; ++r)
        m_marks.append(QPersistentModelIndex(sourceModel()->index(r, 0)));
    // One dataChanged covers the whole check column instead of one signal per row.
    if (m_markColumn && n > 0)
        emit dataChanged(index(0, 0), index(n - 1, 0), {Qt::CheckStateRole});
    emit marksChanged();
}

void MarkColumnModel::clearMarks()
{
    prune();
    if (m_marks.isEmpty())
        return;
    // The rows are read before the marks are cleared, because the signal's range needs the first
    // and last of them, e.g. marks on rows 3, 7 and 12 give one change over rows 3 to 12.
    const QList<int> rows = markedRows();
    m_marks.clear();
    m_rowsValid = false;
    // One change from the first row marked to the last, however many there were.
    if (m_markColumn && !rows.isEmpty())
        emit dataChanged(index(rows.first(), 0), index(rows.last(), 0), {Qt::CheckStateRole});
    emit marksChanged();
}

int MarkColumnModel::markedCount() const
{
    // Pruned first so that marks of removed rows are not counted.
    prune();
    return int(m_marks.size());
}

QList<int> MarkColumnModel::markedRows() const
{
    prune();
    QList<int> rows;
    for (const auto &i : std::as_const(m_marks))
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    // Duplicates are removed so each marked row appears once in the ascending list.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void MarkColumnModel::setTitleImage(int sourceColumn, const QIcon &icon)
{
    // The image is kept even while the column does not exist yet; the header signal is sent only
    // when the shifted column is present, and with no source columnCount() is 0, so none is sent.
    m_titleImages.insert(sourceColumn, icon);
    const int c = sourceColumn + offset();
    if (c < columnCount())
        emit headerDataChanged(Qt::Horizontal, c, c);
}

void MarkColumnModel::setTitleText(int sourceColumn, const QString &title)
{
    // An empty title removes the override, so headerData falls back to the source's title.
    if (title.isEmpty())
        m_titleTexts.remove(sourceColumn);
    else
        m_titleTexts.insert(sourceColumn, title);
    const int c = sourceColumn + offset();
    if (c < columnCount())
        emit headerDataChanged(Qt::Horizontal, c, c);
}

void MarkColumnModel::setImageColumn(int sourceColumn,
                                     std::function<QIcon(const QVariant &)> imageFor)
{
    if (imageFor)
        m_imageColumns.insert(sourceColumn, std::move(imageFor));
    else
        m_imageColumns.remove(sourceColumn);
    const int c = sourceColumn + offset();
    // The signal passes no roles, so views refresh every role of that column, including the
    // decoration now worked out or now gone.
    if (rowCount() > 0 && c < columnCount())
        emit dataChanged(index(0, c), index(rowCount() - 1, c));
}

QModelIndex MarkColumnModel::index(int row, int column, const QModelIndex &parent) const
{
    // Out-of-range rows or columns and any valid parent give an invalid index, keeping the model
    // one flat level deep.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex MarkColumnModel::parent(const QModelIndex &) const
{
    return {};
}

QModelIndex MarkColumnModel::sibling(int row, int column, const QModelIndex &) const
{
    // The model is flat, so a sibling is just the index at that row and column.
    return index(row, column);
}

bool MarkColumnModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

int MarkColumnModel::rowCount(const QModelIndex &parent) const
{
    // Rows are the source's top-level rows one for one; mark state lives beside them, not in extra
    // rows.
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int MarkColumnModel::columnCount(const QModelIndex &parent) const
{
    // One extra column while the mark column is on, e.g. a 4-column source gives 5.
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount() + offset();
}

QModelIndex MarkColumnModel::mapToSource(const QModelIndex &proxyIndex) const
{
    // The check column has no source cell, so it maps to an invalid index.
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.column() < offset())
        return {};
    return sourceModel()->index(proxyIndex.row(), proxyIndex.column() - offset());
}

QModelIndex MarkColumnModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // E.g. with the mark column on, source (2, 0) becomes proxy (2, 1).
    return index(sourceIndex.row(), sourceIndex.column() + offset());
}

QVariant MarkColumnModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid())
        return {};
    // The check column only answers CheckStateRole, from the marks; every other role is empty.
    if (idx.column() < offset()) {
        if (role == Qt::CheckStateRole)
            return isMarked(idx.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    const auto image = m_imageColumns.constFind(idx.column() - offset());
    if (image != m_imageColumns.cend()) {
        switch (role) {
        case Qt::DecorationRole: {
            // The icon is worked out from the source's EditRole value on each call, and a null
            // icon gives an empty decoration rather than a blank image.
            const QIcon icon = (*image)(sourceModel()->data(mapToSource(idx), Qt::EditRole));
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::CheckStateRole:
            // Text and check box are hidden in an image column, so only the picture shows.
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignCenter);
        default:
            break;
        }
    }
    // Every other role, and every role of an ordinary column, comes from the source cell.
    return sourceModel()->data(mapToSource(idx), role);
}

bool MarkColumnModel::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (!idx.isValid())
        return false;
    if (idx.column() < offset()) {
        if (role != Qt::CheckStateRole)
            return false;
        // Any value other than Qt::Checked unmarks; the call reports success even when the mark
        // was already in that state.
        setMarked(idx.row(), value.toInt() == Qt::Checked);
        return true;
    }
    // Image columns show a computed picture, so edits to them are refused rather than passed to
    // the source.
    if (m_imageColumns.contains(idx.column() - offset()))
        return false;
    return sourceModel()->setData(mapToSource(idx), value, role);
}

Qt::ItemFlags MarkColumnModel::flags(const QModelIndex &idx) const
{
    if (!idx.isValid())
        return Qt::NoItemFlags;
    // The check cell can be toggled by the view but never edited as text.
    if (idx.column() < offset())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (m_imageColumns.contains(idx.column() - offset()))
        return sourceModel()->flags(mapToSource(idx)) &
               ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    return sourceModel()->flags(mapToSource(idx));
}

QVariant MarkColumnModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    // Vertical headers are row headers and need no shift.
    if (orientation == Qt::Vertical)
        return sourceModel()->headerData(section, orientation, role);
    // The check column has no title of its own.
    if (section < offset())
        return {};
    const int s = section - offset();
    // A title image or title text set here takes precedence over the source's for that role only;
    // other roles still come from the source.
    if (role == Qt::DecorationRole && m_titleImages.contains(s))
        return m_titleImages.value(s);
    if (role == Qt::DisplayRole && m_titleTexts.contains(s))
        return m_titleTexts.value(s);
    return sourceModel()->headerData(s, orientation, role);
}

} // namespace kv
