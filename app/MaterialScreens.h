#pragma once
// The designed column widths that the grids of the material, staff and history screens take until
// the user keeps a layout of his own.

#include <QList>
#include <QString>
#include <QStringList>

namespace kv
{
class DataGrid;
}
namespace kv::data
{
class DatasetModel;
}

struct ColumnDesign {
    const char *field;
    int width;
};

// Gives the grid's columns their designed widths (at least; a wider title or text keeps its room)
// and hides the folded ones, unless the section already holds a layout the user kept (a grid
// without a section always takes them).
void ApplyColumnDesign(kv::DataGrid *grid, kv::data::DatasetModel *model, const QString &section,
                       const QList<ColumnDesign> &widths, const QStringList &folded = {});
