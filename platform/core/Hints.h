#pragma once
// A command's hint is written "short|long": the short part is its tooltip, the long part the
// text of the status bar while the pointer is on it. A hint without "|" is both.

#include <QString>

namespace kv
{

inline QString shortHint(const QString &hint)
{
    return hint.section(QLatin1Char('|'), 0, 0);
}

inline QString longHint(const QString &hint)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

} // namespace kv
