#pragma once
// TOptions: the program-wide named options with their defaults, kept in the settings store under
// their names. Names compare without regard to case; a name defined twice keeps its first default.
//
// The settings store does not write 8-bit integers: an option defined with ByteOption(n) stays
// unwritten while it holds its untouched default, so a later default applies on the next run.

#include "Comunes/Misc.h"

#include <QString>
#include <QVariant>
#include <vector>

class TConfig;

struct TOptionRec {
    QString Name;
    QVariant Value;
    QVariant Default;
    QVariant DefaultValue() const { return Default; }
};

// Raised for an option that was never defined: "Parámetro no definido: <name>".
class EOptionError : public EAppError
{
public:
    using EAppError::EAppError;
};

// The most recent items the option "ItmRec" may ask for.
constexpr int kMaxRecentItems = 100;

// A byte-sized integer default (not written by the settings store).
inline QVariant ByteOption(quint8 n)
{
    return QVariant::fromValue<quint8>(n);
}

class TOptions
{
public:
    // Adds an option unless the name is already defined.
    void Define(const QString &name, const QVariant &defaultValue);
    bool IsDefined(const QString &name) const;
    // The current value; EOptionError for an undefined name.
    QVariant Value(const QString &name) const;
    QVariant GetValue(const QString &name) const { return Value(name); }
    // The option as a whole number from lo to hi. A stored value that is no number, or one
    // outside that range (an edited or foreign settings file), is refused: the default applies.
    int IntValue(const QString &name, int lo, int hi) const;
    // An undefined name is ignored.
    void SetValue(const QString &name, const QVariant &value);
    void ResetDefaults();
    void Load(TConfig &cfg);
    void Save(TConfig &cfg) const;
    // The options in name order (case-insensitive).
    const std::vector<TOptionRec> &Items() const { return m_items; }

private:
    std::vector<TOptionRec>::const_iterator find(const QString &name) const;
    std::vector<TOptionRec> m_items;
};
