#include "Comunes/Config.h"

#include <QSettings>

TConfig::TConfig() = default;
TConfig::~TConfig() = default;

QVariant TConfig::ReadLocal(const QString &name, const QVariant &defaultValue) const
{
    QSettings s(Company, Product);
    return s.value(name, defaultValue);
}

void TConfig::WriteLocal(const QString &name, const QVariant &value)
{
    QSettings s(Company, Product);
    s.setValue(name, value);
}
