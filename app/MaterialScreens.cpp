/*
 * Gives a grid designed column widths and hides chosen columns, but leaves it untouched when its
 * settings section already holds a layout the user kept.
 */
#include "app/MaterialScreens.h"

#include "Comunes/MyFrameTable.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"

#include <algorithm>

void ApplyColumnDesign(kv::DataGrid *grid, kv::data::DatasetModel *model, const QString &section,
                       const QList<ColumnDesign> &widths, const QStringList &folded)
{
    // Without a grid or a model nothing happens; a stored layout for the section wins over every
    // designed width and fold.
    if (!grid || !model ||
        (!section.isEmpty() && !TConfigGridLayoutStore().readLayout(section).isEmpty()))
        return;
    for (const ColumnDesign &c : widths) {
        const int column = model->columnOf(QString::fromLatin1(c.field));
        // The designed width, or more where the title or the rows need it.
        if (column >= 0)
            grid->setColumnWidth(column, std::max(c.width, grid->columnWidth(column)));
    }
    // A folded name that the model lacks is skipped, as an unknown width entry is above.
    for (const QString &f : folded) {
        const int column = model->columnOf(f);
        if (column >= 0)
            grid->setColumnVisible(column, false);
    }
}
