#pragma once
// TConfig: the settings store over QSettings (INI files under the user's config folder).
// Placeholder API; the foundation work completes it (typed suffixes, form positions, INI mode).

#include <QString>
#include <QVariant>

class TConfig {
public:
    TConfig();
    ~TConfig();
    QString Company = QStringLiteral("VRQ");
    QString Product = QStringLiteral("TestApp");
    bool MaximizeForm = true;

    QVariant ReadLocal(const QString &name, const QVariant &defaultValue) const;
    void WriteLocal(const QString &name, const QVariant &value);
};
