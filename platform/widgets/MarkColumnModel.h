#pragma once
// A flat proxy over a table model that can put a check-box column first: the check box marks the
// row (multi-row selection for commands that act on several rows). Marks follow their rows when
// rows are inserted or removed and are dropped when the source is reset. Column titles may carry
// an image, and a column may show an image worked out from its value instead of the value.

#include <QAbstractProxyModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <functional>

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
    // A column title of the grid's own in place of the source's (an empty text restores it).
    void setTitleText(int sourceColumn, const QString &title);
    // The column shows imageFor(value) as its decoration, where value is the source cell's
    // Qt::EditRole data, and neither text nor check box; its cells cannot be edited. A null
    // icon shows nothing. nullptr makes it an ordinary column again.
    void setImageColumn(int sourceColumn, std::function<QIcon(const QVariant &value)> imageFor);
    bool isImageColumn(int sourceColumn) const { return m_imageColumns.contains(sourceColumn); }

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
    // The rows of the marks, ordered, while m_rowsValid (see isMarked).
    mutable QList<int> m_rows;
    mutable bool m_rowsValid = false;
    QHash<int, QIcon> m_titleImages;
    QHash<int, QString> m_titleTexts;
    QHash<int, std::function<QIcon(const QVariant &)>> m_imageColumns;
    QList<QMetaObject::Connection> m_conns;
    bool m_markColumn = false;
};

} // namespace kv
