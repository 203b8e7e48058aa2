#pragma once
// The grid's column chooser "Columnas": the data columns in their order, visible ones checked;
// columns can be moved up and down. "Aceptar" and "&Aplicar" apply to the grid.

#include <QDialog>

class QListWidget;

namespace kv
{

class DataGrid;

class ColumnChooser : public QDialog
{
    Q_OBJECT
public:
    explicit ColumnChooser(DataGrid *grid);
    QListWidget *list() const { return m_list; }
    void apply();
    void accept() override;

private:
    void move(int delta);
    DataGrid *m_grid;
    QListWidget *m_list;
};

} // namespace kv
