#pragma once
// A flat proxy over a table model that can put a check-box column first: the check box marks the
// row (multi-row selection for commands that act on several rows). Marks follow their rows when
// rows are inserted or removed and are dropped when the source is reset. Column titles may carry
// an image.

#include <QAbstractProxyModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>

namespace kv
{

class MarkColumnModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit MarkColumnModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    void setMarkColumn(bool on);
    bool hasMarkColumn() const { return m_markColumn; }
    int offset() const { return m_markColumn ? 1 : 0; }

    // Marks, by source row.
    bool isMarked(int sourceRow) const;
    void setMarked(int sourceRow, bool marked);
    void markAll();
    void clearMarks();
    int markedCount() const;
    QList<int> markedRows() const; // ascending

    void setTitleImage(int sourceColumn, const QIcon &icon);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;

signals:
    void marksChanged();

private:
    void prune() const;
    void emitMarkChanged(int sourceRow);
    mutable QList<QPersistentModelIndex> m_marks;
    QHash<int, QIcon> m_titleImages;
    QList<QMetaObject::Connection> m_conns;
    bool m_markColumn = false;
};

} // namespace kv
