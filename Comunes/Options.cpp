/*
 * Keeps the options in a vector sorted by name without regard to case, so lookups and inserts use
 * binary search. Define adds each name once; Value throws for an unknown name, while SetValue
 * ignores one. Load and Save copy every option to and from the local settings under its name.
 */
#include "Comunes/Options.h"

#include "Comunes/Config.h"

#include <algorithm>

namespace
{
bool lessName(const TOptionRec &r, const QString &name)
{
    return r.Name.compare(name, Qt::CaseInsensitive) < 0;
}
} // namespace

std::vector<TOptionRec>::const_iterator TOptions::find(const QString &name) const
{
    // lower_bound gives the first name not less than the one sought; the equality test that
    // follows tells a match from a mere insertion point.
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), name, lessName);
    if (it != m_items.end() && it->Name.compare(name, Qt::CaseInsensitive) == 0)
        return it;
    return m_items.end();
}

void TOptions::Define(const QString &name, const QVariant &defaultValue)
{
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), name, lessName);
    if (it != m_items.end() && it->Name.compare(name, Qt::CaseInsensitive) == 0)
        return;
    // Inserting at the lower bound keeps the order; Value and Default both start as the given
    // default.
    m_items.insert(it, TOptionRec{name, defaultValue, defaultValue});
}

bool TOptions::IsDefined(const QString &name) const
{
    return find(name) != m_items.end();
}

QVariant TOptions::Value(const QString &name) const
{
    const auto it = find(name);
    if (it == m_items.end())
        throw EOptionError(QStringLiteral("Parámetro no definido: ") + name);
    return it->Value;
}

int TOptions::IntValue(const QString &name, int lo, int hi) const
{
    const QVariant v = Value(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok && n >= lo && n <= hi)
        return n;
    // find cannot return end here, because Value has already thrown for an unknown name. Example:
    // with lo 1, hi 100, stored "abc" and default 500, the result is 100.
    return std::clamp(find(name)->Default.toInt(), lo, hi);
}

void TOptions::SetValue(const QString &name, const QVariant &value)
{
    const auto it = find(name);
    if (it != m_items.end())
        m_items[it - m_items.begin()].Value = value;
}

void TOptions::ResetDefaults()
{
    for (auto &o : m_items)
        o.Value = o.Default;
}

void TOptions::Load(TConfig &cfg)
{
    for (auto &o : m_items)
        o.Value = cfg.ReadLocal(o.Name, o.Default);
}

void TOptions::Save(TConfig &cfg) const
{
    for (const auto &o : m_items)
        cfg.WriteLocal(o.Name, o.Value);
}
