#pragma once
// The data grid: a table view over any flat item model, with an optional check-box column that
// marks rows, images in column titles, a footer line under the columns, stretch mode, a column
// chooser and a layout (visible columns, order, widths, stretch) kept in a store that the caller
// passes in. Columns are addressed by their number in the source model.

#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QTableView>
#include <QWidget>

namespace kv
{

class MarkColumnModel;
class FooterBar;

// Where grid layouts are kept; the application gives one over its settings.
class GridLayoutStore
{
public:
    virtual ~GridLayoutStore() = default;
    virtual QString readLayout(const QString &section) const = 0;
    virtual void writeLayout(const QString &section, const QString &layout) = 0;
};

class DataGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_source; }
    QTableView *view() const { return m_view; }
    MarkColumnModel *markModel() const { return m_marks; }

    void setMarkColumn(bool on);
    bool hasMarkColumn() const;
    int markedCount() const;
    QList<int> markedRows() const;
    bool isMarked(int row) const;
    void setMarked(int row, bool marked);
    void markAll();
    void clearMarks();

    int rowCount() const;
    int currentRow() const;
    void setCurrentRow(int row);
    // The source column of the first data column (the footer of "Total: %d" goes there).
    int firstVisibleColumn() const;

    void setTitleImage(int column, const QIcon &icon);
    void setFooterText(int column, const QString &text);
    QString footerText(int column) const { return m_footer.value(column); }
    // Keeps a footer with the row count in the given format ("Total: %d") under the column.
    void setCountFooter(int column, const QString &format);

    void setStretch(bool on);
    bool isStretch() const { return m_stretch; }
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    void moveColumn(int column, int visualPosition); // position among data columns
    int visualPosition(int column) const;
    void setEditable(bool on);
    bool isEditable() const { return m_editable; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

    // Layout text (versioned JSON) and its store.
    QString layoutText() const;
    void applyLayoutText(const QString &text);
    void setLayoutStore(GridLayoutStore *store, const QString &section);
    void saveLayout();
    void restoreLayout(); // with no stored layout the columns are fitted to their contents
    void fitColumns();

    // The column chooser dialog "Columnas"; modal.
    void showColumnChooser();

signals:
    void marksChanged();
    void currentRowChanged(int row);
    void rowDoubleClicked(int row);
    void stretchChanged(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int viewColumn(int column) const;
    void updateCountFooter();
    void applyStretch();
    QTableView *m_view = nullptr;
    FooterBar *m_footerBar = nullptr;
    MarkColumnModel *m_marks = nullptr;
    QPointer<QAbstractItemModel> m_source;
    QMap<int, QString> m_footer;
    int m_countColumn = -1;
    QString m_countFormat;
    bool m_stretch = false;
    bool m_editable = false;
    bool m_readOnly = false;
    GridLayoutStore *m_store = nullptr;
    QString m_section;
    friend class FooterBar;
};

} // namespace kv
