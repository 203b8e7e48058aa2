#include "platform/core/Money.h"

#include <cstdlib>

namespace kv
{

std::optional<Money> Money::parse(const QString &text)
{
    QString s = text.trimmed();
    s.remove(QChar(0x20AC)); // €
    s.remove(QChar(0x00A0));
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (s.startsWith('-')) {
        negative = true;
        s = s.mid(1).trimmed();
    } else if (s.startsWith('+')) {
        s = s.mid(1).trimmed();
    }
    // The decimal separator is the last ',' or, when there is no comma, a single '.' that is
    // not followed by exactly three digits as a thousands group would be.
    int decimalPos = s.lastIndexOf(',');
    if (decimalPos < 0) {
        const int dot = s.lastIndexOf('.');
        if (dot >= 0 && (s.count('.') == 1 && s.size() - dot - 1 != 3))
            decimalPos = dot;
    }
    QString intPart = decimalPos >= 0 ? s.left(decimalPos) : s;
    QString fracPart = decimalPos >= 0 ? s.mid(decimalPos + 1) : QString();
    intPart.remove('.');
    if (intPart.isEmpty() && fracPart.isEmpty())
        return std::nullopt;
    // Only the digits 0-9: other scripts' digits would not convert.
    auto plainDigits = [](const QString &t) {
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    };
    if (!plainDigits(intPart) || !plainDigits(fracPart))
        return std::nullopt;
    if (fracPart.size() > 4 || intPart.size() > 14)
        return std::nullopt;
    std::int64_t units = intPart.isEmpty() ? 0 : intPart.toLongLong();
    std::int64_t frac = 0;
    if (!fracPart.isEmpty())
        frac = (fracPart + QString(4 - fracPart.size(), '0')).toLongLong();
    std::int64_t raw = units * kScale + frac;
    return Money(negative ? -raw : raw);
}

std::int64_t Money::roundedCents() const
{
    const std::int64_t a = std::llabs(m_raw);
    const std::int64_t cents = (a + 50) / 100;
    return m_raw < 0 ? -cents : cents;
}

QString Money::toSpanish(bool withSymbol) const
{
    const std::int64_t cents = roundedCents();
    const std::int64_t a = std::llabs(cents);
    QString units = QString::number(a / 100);
    for (int i = units.size() - 3; i > 0; i -= 3)
        units.insert(i, '.');
    QString out = (cents < 0 ? QStringLiteral("-") : QString()) + units + ',' +
                  QStringLiteral("%1").arg(a % 100, 2, 10, QChar('0'));
    if (withSymbol)
        out += QStringLiteral(" €");
    return out;
}

QString Money::toPlainText() const
{
    const std::int64_t a = std::llabs(m_raw);
    QString out = (m_raw < 0 ? QStringLiteral("-") : QString()) + QString::number(a / kScale);
    std::int64_t frac = a % kScale;
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QChar('0'));
        while (f.endsWith('0'))
            f.chop(1);
        out += '.' + f;
    }
    return out;
}

} // namespace kv
