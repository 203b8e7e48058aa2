/*
 * Keeps the grid's texts in one table built on first use from the built-in rows. Reading,
 * replacing and restoring texts all go through that same table. A compile-time check requires the
 * built-in rows to cover the identifiers in order.
 */
#include "platform/widgets/GridTexts.h"

#include "platform/core/TextTable.h"

namespace kv::GridTexts
{

namespace
{

using Pair = TextPair<GridTextId>;

// Each text in the order of its identifier.
constexpr Pair kStartup[] = {
    {GridTextId::ChooserTitle, "Columnas"},
    {GridTextId::VisibleColumns, "&Columnas visibles"},
    {GridTextId::MoveUp, "Subir"},
    {GridTextId::MoveDown, "Bajar"},
    {GridTextId::Ok, "Aceptar"},
    {GridTextId::Cancel, "Cancelar"},
    {GridTextId::Apply, "&Aplicar"},
    {GridTextId::Help, "A&yuda"},
    {GridTextId::Ellipsis, "\u2026"},
};

static_assert(coversEveryId(kStartup, GridTextId::Ellipsis),
              "every grid text has its row, in the order of the identifiers");

TextTable<GridTextId, std::size(kStartup)> &table()
{
    // Built once, so replacements last until applyStartupTexts writes the built-in rows back.
    static TextTable<GridTextId, std::size(kStartup)> texts(kStartup);
    return texts;
}

} // namespace

QString text(GridTextId id)
{
    return table().text(id);
}

void setText(GridTextId id, const QString &text)
{
    table().setText(id, text);
}

void applyStartupTexts()
{
    table().apply(kStartup);
}

} // namespace kv::GridTexts
