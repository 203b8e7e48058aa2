/*
 * Holds the agenda's replaceable texts in one table created on first use from the start-up pairs.
 * Whole pair lists can be applied over it: the start-up list resets every text, and the material
 * list overrides the six navigator texts. text() and setText() read and write single entries.
 */
#include "platform/agenda/AgendaTexts.h"

#include "platform/core/TextTable.h"

namespace kv::agenda::AgendaTexts
{

namespace
{

using Pair = TextPair<AgendaTextId>;

// The texts set at program start, in the order they are applied.
constexpr Pair kStartup[] = {
    {AgendaTextId::Open, "&Abrir"},
    {AgendaTextId::ShowTimeAs, "&Mostrar tiempo como"},
    {AgendaTextId::Delete, "&Eliminar"},
    {AgendaTextId::Free, "&Libre"},
    {AgendaTextId::Important, "Importante"},
    {AgendaTextId::FirstResource, "Primer recurso"},
    {AgendaTextId::PreviousPage, "Página anterior"},
    {AgendaTextId::PreviousResource, "Recurso anterior"},
    {AgendaTextId::NextResource, "Siguiente recurso"},
    {AgendaTextId::NextPage, "Página siguiente"},
    {AgendaTextId::LastResource, "Último recurso"},
    {AgendaTextId::ShowMoreResources, "Mostrar más recursos"},
    {AgendaTextId::ShowFewerResources, "Mostrar menos recursos"},
};

// The resource navigator of an agenda whose resources are materials.
constexpr Pair kMaterial[] = {
    {AgendaTextId::FirstResource, "Primera columna o fila"},
    {AgendaTextId::PreviousResource, "Material anterior"},
    {AgendaTextId::NextResource, "Siguiente material"},
    {AgendaTextId::LastResource, "Última columna o fila"},
    {AgendaTextId::ShowMoreResources, "Mostrar más material"},
    {AgendaTextId::ShowFewerResources, "Mostrar menos material"},
};

// Compile-time check, through coversEveryId, of kStartup against ShowFewerResources, the last
// identifier; the table takes its size from kStartup.
static_assert(coversEveryId(kStartup, AgendaTextId::ShowFewerResources),
              "every agenda text has its row, in the order of the identifiers");

TextTable<AgendaTextId, std::size(kStartup)> &table()
{
    // Function-local static, built from kStartup on the first call and shared by every function
    // here.
    static TextTable<AgendaTextId, std::size(kStartup)> texts(kStartup);
    return texts;
}

} // namespace

QString text(AgendaTextId id)
{
    return table().text(id);
}

void setText(AgendaTextId id, const QString &text)
{
    table().setText(id, text);
}

void applyStartupTexts()
{
    table().apply(kStartup);
}

void applyMaterialTexts()
{
    table().apply(kMaterial);
}

} // namespace kv::agenda::AgendaTexts
