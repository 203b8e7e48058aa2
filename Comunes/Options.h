#pragma once
// TOptions: named options with defaults, loaded from and saved to the settings store.
// Placeholder API; the foundation work completes it.

#include <QString>
#include <QVariant>
#include <vector>

class TConfig;

struct TOptionRec {
    QString Name;
    QVariant Value;
    QVariant Default;
};

class TOptions {
public:
    void Define(const QString &name, const QVariant &defaultValue);
    QVariant Value(const QString &name) const;
    void SetValue(const QString &name, const QVariant &value);
    void Load(TConfig &cfg);
    void Save(TConfig &cfg) const;

private:
    std::vector<TOptionRec> m_items;
};
