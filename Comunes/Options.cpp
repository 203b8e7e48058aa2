#include "Comunes/Options.h"

#include "Comunes/Config.h"

void TOptions::Define(const QString &name, const QVariant &defaultValue)
{
    m_items.push_back({name, defaultValue, defaultValue});
}

QVariant TOptions::Value(const QString &name) const
{
    for (const auto &o : m_items)
        if (o.Name.compare(name, Qt::CaseInsensitive) == 0)
            return o.Value;
    return {};
}

void TOptions::SetValue(const QString &name, const QVariant &value)
{
    for (auto &o : m_items)
        if (o.Name.compare(name, Qt::CaseInsensitive) == 0)
            o.Value = value;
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
