#pragma once
// TMyEditTable: an editable grid of detail rows that record screens embed ("Hijos", "Tarifas"),
// with its own Añadir, Aceptar, Cancelar and Eliminar buttons (and a spare one, btnAux, that the
// screen may show). The record screen owns the detail dataset and hands it over with SetDataSet.

#include <QFrame>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QToolButton;
namespace kv
{
class DataGrid;
class GridLayoutStore;
} // namespace kv
namespace kv::data
{
class Dataset;
class DatasetModel;
} // namespace kv::data

class TMyEditTable : public QFrame
{
    Q_OBJECT
public:
    explicit TMyEditTable(QWidget *parent = nullptr);
    ~TMyEditTable() override;

    // Opens the dataset when it is closed; the grid layout is kept under LayoutName.
    void SetDataSet(kv::data::Dataset *ds);
    // The name the grid's layout is kept under: the containing screen's name and the frame's, so
    // that grids of the same name on different screens keep layouts of their own.
    QString LayoutName() const;
    kv::data::Dataset *DataSet() const { return m_ds; }
    // Re-evaluates Eliminar; the containing screen may call it from its own handlers.
    void DataSourceDataChange();

    // "Añadir": writes a new detail row at once and leaves it in edit. A master still being
    // inserted is posted first (and put back in edit) unless the detail dataset has a
    // beforeInsert handler, which then posts it itself and may refuse the row.
    void Add();
    // "Aceptar": writes the row being edited, with what is typed in the open cell first.
    void Post();
    // "Cancelar" (and Escape on the grid): puts the row being edited back as it was, the open
    // cell's typing dropped.
    void Cancel();
    // "Eliminar": the marked lines, or else the current one, through the one deletion path
    // (the table's rule checks every line; the question counts what goes with them).
    void Delete();

    kv::DataGrid *DBGrid = nullptr;
    kv::data::DatasetModel *Model = nullptr;
    QToolButton *btnNew = nullptr, *btnPost = nullptr, *btnCancel = nullptr, *btnDelete = nullptr,
                *btnAux = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *mnuNew = nullptr, *mnuPost = nullptr, *mnuCancel = nullptr, *mnuDelete = nullptr;

protected:
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StateChange();
    // Puts the row a cell editor opens on in edit (after writing another row being edited).
    void EditRow(int row);
    QPointer<kv::data::Dataset> m_ds;
    // The row Añadir wrote so the grid can show it, and what it held then: cancelled or left as
    // it was written, it is not kept.
    qint64 m_freshRow = 0;
    std::vector<QVariant> m_freshValues;
    bool IsFreshRowUntouched() const;
    void RemoveFreshRow();
    std::unique_ptr<kv::GridLayoutStore> m_store;
};
