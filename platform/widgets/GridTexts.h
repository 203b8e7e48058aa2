#pragma once
// The built-in texts of the grid and its column chooser, each addressed by an identifier, with
// a facility to replace them. The grid reads a text each time it builds what shows it, so a
// replacement made before the grid or the chooser is shown is what the user sees; the last
// replacement of a text wins. The built-in texts are Spanish.

#include <QString>

namespace kv
{

enum class GridTextId {
    ChooserTitle,   // the column chooser's caption
    VisibleColumns, // the label of its list
    MoveUp,
    MoveDown,
    Ok,
    Cancel,
    Apply,
    Help,     // the chooser's help button: it does what F1 does there
    Ellipsis, // the cell button that opens a column's own editor, and its tooltip
};

namespace GridTexts
{

QString text(GridTextId id);
void setText(GridTextId id, const QString &text);
// Restores the built-in texts.
void applyStartupTexts();

} // namespace GridTexts

} // namespace kv
