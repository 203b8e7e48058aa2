#pragma once
// Parts of the data grid that screens reach only through DataGrid: the header that draws band
// captions over groups of columns, and the per-column delegate that centres images, shows an
// ellipsis button on the current cell and edits with a pick list.

#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;

namespace kv
{

// A horizontal header of two rows when any column has a band: the band captions above, the
// column titles below. A caption spans the neighbouring visible columns of the same band;
// columns in no band take the full height for their title.
class BandedHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit BandedHeader(QWidget *parent = nullptr);
    // caption(logicalIndex) gives the band of a header section, empty for none.
    void setBandSource(std::function<QString(int logical)> caption);
    bool hasBands() const;
    // The band runs from left to right as they are drawn: caption, first and last logical index.
    struct Run {
        QString caption;
        int first = -1;
        int last = -1;
    };
    QList<Run> bandRuns() const;
    // Height of the upper (band) row, 0 without bands.
    int bandHeight() const;
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QString captionOf(int logical) const;
    std::function<QString(int)> m_caption;
};

// What a column's cells do beyond showing their value.
struct ColumnBehaviour {
    bool centredImage = false;
    std::function<void(int row)> ellipsis; // the "…" button
    std::function<void(int row, const QString &typed)> typed; // a key typed on a locked cell
    QStringList pickList;                  // edited with a drop-down of these values
    bool isEmpty() const { return !centredImage && !ellipsis && pickList.isEmpty(); }
};

class GridColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    GridColumnDelegate(QAbstractItemView *view, ColumnBehaviour behaviour, QObject *parent);
    const ColumnBehaviour &behaviour() const { return m_behaviour; }
    // The button's rectangle inside a cell.
    static QRect buttonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    bool showsButton(const QModelIndex &index) const;
    QPointer<QAbstractItemView> m_view;
    ColumnBehaviour m_behaviour;
};

} // namespace kv
