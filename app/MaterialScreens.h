#pragma once
// The material, staff and history screens as the main window registers them, and the designed
// column widths that their grids take until the user keeps a layout of his own.

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class TMyFrameMgrList;
class TMyFrameTable;
namespace kv
{
class DataGrid;
}
namespace kv::data
{
class DatasetModel;
}

// "Material" with every right, "&Personal" without charts, "&Histórico" with printing only.
void RegisterMaterialScreens(TMyFrameMgrList &frames, QAction *material, QAction *personal,
                             QAction *historico);

struct ColumnDesign {
    const char *field;
    int width;
};

// Gives the grid's columns their designed widths (at least; a wider title or text keeps its room)
// and hides the folded ones, unless the section already holds a layout the user kept (a grid
// without a section always takes them).
void ApplyColumnDesign(kv::DataGrid *grid, kv::data::DatasetModel *model, const QString &section,
                       const QList<ColumnDesign> &widths, const QStringList &folded = {});
