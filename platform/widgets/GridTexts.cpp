#include "platform/widgets/GridTexts.h"

#include <array>

namespace kv::GridTexts
{

namespace
{

struct Pair {
    GridTextId id;
    const char *text;
};

// Each text in the order of its identifier.
constexpr Pair kStartup[] = {
    {GridTextId::ChooserTitle, "Columnas"},
    {GridTextId::VisibleColumns, "&Columnas visibles"},
    {GridTextId::MoveUp, "Subir"},
    {GridTextId::MoveDown, "Bajar"},
    {GridTextId::Ok, "Aceptar"},
    {GridTextId::Cancel, "Cancelar"},
    {GridTextId::Apply, "&Aplicar"},
    {GridTextId::Ellipsis, "\u2026"},
};

constexpr size_t kCount = std::size(kStartup);

constexpr bool inIdOrder()
{
    for (size_t i = 0; i < kCount; ++i)
        if (size_t(kStartup[i].id) != i)
            return false;
    return true;
}
static_assert(inIdOrder() && kCount == size_t(GridTextId::Ellipsis) + 1,
              "every grid text has its row, in the order of the identifiers");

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

QString text(GridTextId id)
{
    return table()[size_t(id)];
}

void setText(GridTextId id, const QString &text)
{
    table()[size_t(id)] = text;
}

void applyStartupTexts()
{
    for (const Pair &p : kStartup)
        setText(p.id, QString::fromUtf8(p.text));
}

} // namespace kv::GridTexts
