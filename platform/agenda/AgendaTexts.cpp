#include "platform/agenda/AgendaTexts.h"

#include <array>

namespace kv::agenda::AgendaTexts
{

namespace
{

constexpr int kCount = int(AgendaTextId::ShowFewerResources) + 1;

struct Pair {
    AgendaTextId id;
    const char *text;
};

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

std::array<QString, kCount> &table()
{
    static std::array<QString, kCount> texts = [] {
        std::array<QString, kCount> t;
        for (const Pair &p : kStartup)
            t[size_t(p.id)] = QString::fromUtf8(p.text);
        return t;
    }();
    return texts;
}

} // namespace

QString text(AgendaTextId id)
{
    return table()[size_t(id)];
}

void setText(AgendaTextId id, const QString &text)
{
    table()[size_t(id)] = text;
}

void applyStartupTexts()
{
    for (const Pair &p : kStartup)
        setText(p.id, QString::fromUtf8(p.text));
}

void applyMaterialTexts()
{
    for (const Pair &p : kMaterial)
        setText(p.id, QString::fromUtf8(p.text));
}

} // namespace kv::agenda::AgendaTexts
