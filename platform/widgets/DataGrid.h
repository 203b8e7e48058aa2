#pragma once
// The data grid: a table view over any flat item model, with an optional check-box column that
// marks rows, images in column titles, band captions over groups of columns, columns that show
// an image worked out from their value, a footer line under the columns (row count, or a value
// the screen computes), a pop-up menu the screen fills, cell editors with an ellipsis button or
// a pick list, stretch mode, a column chooser and a layout (visible columns, order, widths,
// stretch) kept in a store that the caller passes in. Columns are addressed by their number in
// the source model.
//
// Columns are as wide as their titles, values and footers; the widest text column takes the
// width the view has to spare. Stretched, the columns fill the view: each what its contents
// need and the spare width to the widest text column, or each a share in proportion to its
// needs when the view is too narrow.
//
//   grid->addBand("Teléfonos", {colParticular, colTrabajo, colMovil});
//   grid->setImageColumn(colCSB19, [](const QVariant &v) { return v.toBool() ? icon : QIcon(); });
//   grid->setComputedFooter(colConcepto, "Saldo: %m", [this] { return balance(); });
//   grid->popupMenu()->addAction(actCobrar);
//   grid->setEllipsisButton(colAsociado, [this](int row) { pickMember(row); });
//   grid->setPickList(colCantidad, {"1", "2", "3", "4", "5"});

#include <QHash>
#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <map>

#include "platform/core/Money.h"
#include "platform/widgets/GridParts.h"

class QMenu;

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
    // Header role under which a model may name its columns for the saved layout (a dataset
    // model gives the field's name); without it the column's title names it.
    static constexpr int ColumnKeyRole = Qt::UserRole + 2;
    // Header role under which a model may give every text a column can show (a small known
    // set: states, dates): a fitted column is wide enough for each, not only for the rows read.
    static constexpr int ColumnValuesRole = Qt::UserRole + 4;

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
    // The column's title in this grid, in place of the model's (the saved layout still knows
    // the column by the model's title).
    void setColumnTitle(int column, const QString &title);
    QString columnTitle(int column) const;
    QString columnKey(int column) const;

    // Puts the caption over the given columns; the header then has two rows, band captions
    // above the column titles. Neighbouring visible columns of one band share one caption;
    // columns in no band keep the full height for their title. Calling it again for a column
    // moves the column to the new band.
    void addBand(const QString &caption, const QList<int> &columns);
    void clearBands();
    QString bandOf(int column) const { return m_bands.value(column); }
    // The band captions as drawn from left to right, one per run of neighbouring columns
    // (empty captions for runs of columns in no band are left out).
    QStringList visibleBands() const;

    // The column shows, centred, the image that imageFor gives for the cell's value (its
    // Qt::EditRole data: a bool for a yes/no field) instead of the value; a null icon shows
    // nothing. Its cells are not edited.
    void setImageColumn(int column, std::function<QIcon(const QVariant &value)> imageFor);

    void setFooterText(int column, const QString &text);
    QString footerText(int column) const { return m_footer.value(column); }
    // Keeps a footer with the row count in the given format ("Total: %d") under the column.
    void setCountFooter(int column, const QString &format);
    // Keeps a footer under the column whose "%m" is the amount compute returns, in the Spanish
    // currency format ("Saldo: %m", or just "%m" for a total). Worked out again whenever rows
    // are read, added, removed or changed, and on refreshFooters.
    void setComputedFooter(int column, const QString &format, std::function<kv::Money()> compute);
    void refreshFooters();

    // The pop-up menu of the rows, shown on a right click after the clicked row becomes the
    // current one (an empty menu is not shown). The screen adds its actions to it; actions
    // added to view() itself are shown after them.
    QMenu *popupMenu();

    // The current cell of the column shows a "…" button; clicking it, or Ctrl+Enter on the
    // cell, calls onEllipsis with the row. An editable cell's text editor carries the button
    // too (the typed text is stored first). Works on read-only columns (a lookup) as well.
    // With onTyped, a key typed on a cell of the column that cannot be edited (a lookup) calls
    // it with the row and the text typed, instead of searching the column from that letter: the
    // screen opens its picker with the text, where the typing goes on.
    void setEllipsisButton(int column, std::function<void(int row)> onEllipsis,
                           std::function<void(int row, const QString &typed)> onTyped = {});
    // The column's cells are edited with a drop-down of these values; other text may be typed.
    void setPickList(int column, const QStringList &items);

    void setStretch(bool on);
    bool isStretch() const { return m_stretch; }
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    void moveColumn(int column, int visualPosition); // position among data columns
    int visualPosition(int column) const;
    // The visible columns (source numbers) from left to right, as the user sees them.
    QList<int> visibleColumns() const;
    // A cell being typed in is closed without storing what was typed (its row is cancelled);
    // false when none was.
    bool discardCellEdit();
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

    // Gives the open cell editor's value to the model and closes it; false when the editor
    // refused its text. Over a dataset model it runs by itself before the dataset posts a row,
    // whichever button posts it, and a cancelled row closes the editor without its value.
    bool commitEditor();
    // Whether a cell editor is open.
    bool hasOpenEditor() const;

signals:
    // A cell editor is about to open on the row (a key typed on a cell, F2, a double click).
    void cellEditorAboutToOpen(int row);
    void marksChanged();
    void currentRowChanged(int row);
    void rowDoubleClicked(int row);
    // Return (or Enter) on a row while no cell is being edited.
    void rowReturnPressed(int row);
    void stretchChanged(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int viewColumn(int column) const;
    void updateCountFooter();
    void updateComputedFooters();
    void applyStretch();
    void applyColumnDelegates();
    void fitColumn(int viewColumn);
    // Widens the column of a footer whose text it would cut (never narrows it).
    void fitFooter(int column);
    void keepLayoutAfterReset(const QString &layout);
    bool isTextColumn(int viewColumn) const;
    void fillSpareWidth();
    void queueFill();
    void widenToContents();
    ColumnBehaviour &behaviour(int column);
    QTableView *m_view = nullptr;
    BandedHeader *m_header = nullptr;
    QMenu *m_popup = nullptr;
    QHash<int, QString> m_bands;
    struct ComputedFooter {
        QString format;
        std::function<kv::Money()> compute;
    };
    QMap<int, ComputedFooter> m_computed;
    std::map<int, ColumnBehaviour> m_behaviours;
    QList<QPointer<QAbstractItemDelegate>> m_columnDelegates;
    FooterBar *m_footerBar = nullptr;
    MarkColumnModel *m_marks = nullptr;
    QPointer<QAbstractItemModel> m_source;
    QPointer<QObject> m_sourceDataset; // the dataset of a dataset model
    QList<QMetaObject::Connection> m_datasetConns;
    QMap<int, QString> m_footer;
    int m_countColumn = -1;
    QString m_countFormat;
    bool m_stretch = false;
    bool m_editable = false;
    bool m_readOnly = false;
    GridLayoutStore *m_store = nullptr;
    QString m_section;
    QString m_layoutBeforeReset;
    bool m_changingModel = false;
    bool m_widenPending = false; // the layout was restored on an empty list
    // The text column given the width the view has to spare, and how much it was given.
    int m_fillColumn = -1;
    int m_fillExtra = 0;
    bool m_filling = false;
    bool m_fillQueued = false;
    QHash<int, int> m_natural; // view column -> the width its title, values and footer need
    friend class FooterBar;
};

} // namespace kv
