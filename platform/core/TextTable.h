#pragma once
// A table of a control's built-in texts, each addressed by an identifier of an enumeration, with
// a facility to replace them: the control reads a text each time it builds what shows it, so the
// last replacement made before that is what the user sees.

#include <QString>

#include <array>
#include <cstddef>

namespace kv
{

template <typename Id> struct TextPair {
    Id id;
    const char *text; // UTF-8
};

// True when rows give every identifier of the enumeration once, in its order, up to last.
template <typename Id, std::size_t N>
constexpr bool coversEveryId(const TextPair<Id> (&rows)[N], Id last)
{
    if (N != std::size_t(last) + 1)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (std::size_t(rows[i].id) != i)
            return false;
    return true;
}

template <typename Id, std::size_t Count> class TextTable
{
public:
    template <std::size_t N> explicit TextTable(const TextPair<Id> (&startup)[N])
    {
        apply(startup);
    }

    const QString &text(Id id) const { return m_texts[std::size_t(id)]; }
    void setText(Id id, const QString &text) { m_texts[std::size_t(id)] = text; }
    // Replaces the texts rows name, in their order, so the last row of an identifier wins.
    template <std::size_t N> void apply(const TextPair<Id> (&rows)[N])
    {
        for (const TextPair<Id> &p : rows)
            setText(p.id, QString::fromUtf8(p.text));
    }

private:
    std::array<QString, Count> m_texts;
};

} // namespace kv
