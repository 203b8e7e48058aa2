/*
 * Parses, scales, rounds and formats amounts held as a raw count of ten-thousandths. parse accepts
 * Spanish or dot-decimal text and builds the raw value. mulDiv scales by a fraction in 128-bit
 * arithmetic with a single rounding. The text methods either round to cents (toSpanish), keep up
 * to four decimals (toSpanishExact), or write an ungrouped dot-decimal form (toPlainText). The two
 * Spanish formats show the out-of-range amount as its text.
 */
#include "platform/core/Money.h"

#include <QStringList>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace kv
{

std::optional<Money> Money::parse(const QString &text)
{
    QString s = text.trimmed();
    // Strips the euro sign and no-break spaces so that "12,5 €" parses.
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
        // "1234.50" takes the dot as the decimal separator, "1.234" (three digits after it) reads
        // as 1234, and "1.234.567" has two dots, so it has no decimal part.
        if (dot >= 0 && (s.count('.') == 1 && s.size() - dot - 1 != 3))
            decimalPos = dot;
    }
    QString intPart = decimalPos >= 0 ? s.left(decimalPos) : s;
    QString fracPart = decimalPos >= 0 ? s.mid(decimalPos + 1) : QString();
    // Dots in the units are thousands separators, each before a group of three digits
    // ("1.234.567"): "1.2.3", "1..5" or "1.234.5" are no amount.
    if (intPart.contains('.')) {
        const QStringList groups = intPart.split('.');
        for (qsizetype i = 0; i < groups.size(); ++i)
            if (groups[i].size() != 3 && !(i == 0 && !groups[i].isEmpty() && groups[i].size() < 3))
                return std::nullopt;
        intPart.remove('.');
    }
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
    // The limits are at most four decimals (the scale) and 14 digits of units, so units * kScale
    // stays below 10^18 and fits in 64 bits.
    if (fracPart.size() > 4 || intPart.size() > 14)
        return std::nullopt;
    std::int64_t units = intPart.isEmpty() ? 0 : intPart.toLongLong();
    std::int64_t frac = 0;
    if (!fracPart.isEmpty())
        frac = (fracPart + QString(4 - fracPart.size(), '0')).toLongLong();
    std::int64_t raw = units * kScale + frac;
    return Money(negative ? -raw : raw);
}

Money Money::mulDiv(std::int64_t numerator, std::int64_t denominator) const
{
    if (denominator == 0)
        throw std::domain_error("Money::mulDiv: division by zero");
    // 128-bit intermediate: the product of two 64-bit values cannot overflow it.
    __int128 product = static_cast<__int128>(m_raw) * numerator;
    __int128 den = denominator;
    // The sign moves to the product so that the divisor is positive for the rounding below.
    if (den < 0) {
        den = -den;
        product = -product;
    }
    const bool negative = product < 0;
    const __int128 magnitude = negative ? -product : product;
    // Half away from zero: (2·m + d) / (2·d) keeps the half of an odd denominator.
    const __int128 rounded = (2 * magnitude + den) / (2 * den);
    const __int128 result = negative ? -rounded : rounded;
    if (result > std::numeric_limits<std::int64_t>::max() ||
        result < std::numeric_limits<std::int64_t>::min())
        throw std::overflow_error("Money::mulDiv: result out of range");
    return Money(static_cast<std::int64_t>(result));
}

Money Money::fromSqlTotal(double total)
{
    // Beyond 2^53 ten-thousandths a double no longer holds every whole number.
    constexpr double kExact = 9007199254740992.0;
    if (!std::isfinite(total) || std::fabs(total) > kExact)
        return outOfRange();
    // The total is already counted in ten-thousandths, so it only needs rounding to a whole
    // number.
    return Money(std::llround(total));
}

std::int64_t Money::roundedCents() const
{
    const std::int64_t a = std::llabs(m_raw);
    // For example, raw 12350 (1,235) gives (12350 + 50) / 100 = 124 cents; the sign is put back
    // afterwards, so -1,235 gives -124.
    const std::int64_t cents = (a + 50) / 100;
    return m_raw < 0 ? -cents : cents;
}

QString Money::toSpanish(bool withSymbol) const
{
    if (isOutOfRange())
        return outOfRangeText();
    const std::int64_t cents = roundedCents();
    const std::int64_t a = std::llabs(cents);
    QString units = QString::number(a / 100);
    // Inserts a dot every three digits from the right: "1234567" becomes "1.234.567".
    for (int i = units.size() - 3; i > 0; i -= 3)
        units.insert(i, '.');
    QString out = (cents < 0 ? QStringLiteral("-") : QString()) + units + ',' +
                  QStringLiteral("%1").arg(a % 100, 2, 10, QChar('0'));
    if (withSymbol)
        out += QStringLiteral(" €");
    return out;
}

QString Money::toSpanishExact(bool withSymbol) const
{
    if (isOutOfRange())
        return outOfRangeText();
    const std::int64_t a = std::llabs(m_raw);
    // With no third or fourth decimal, the amount shows exactly as toSpanish shows it.
    if (a % 100 == 0)
        return toSpanish(withSymbol);
    QString units = QString::number(a / kScale);
    for (int i = units.size() - 3; i > 0; i -= 3)
        units.insert(i, '.');
    QString fraction = QStringLiteral("%1").arg(a % kScale, 4, 10, QChar('0'));
    // Only one trailing zero is dropped, so at least three decimals remain: 0040 shows as "004".
    if (fraction.endsWith('0'))
        fraction.chop(1);
    QString out = (m_raw < 0 ? QStringLiteral("-") : QString()) + units + ',' + fraction;
    if (withSymbol)
        out += QStringLiteral(" €");
    return out;
}

QString Money::outOfRangeText()
{
    return QStringLiteral("Suma fuera de límites");
}

QString Money::toPlainText() const
{
    const std::int64_t a = std::llabs(m_raw);
    QString out = (m_raw < 0 ? QStringLiteral("-") : QString()) + QString::number(a / kScale);
    std::int64_t frac = a % kScale;
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QChar('0'));
        // Every trailing zero goes: raw 12345000 gives "1234.5".
        while (f.endsWith('0'))
            f.chop(1);
        out += '.' + f;
    }
    return out;
}

} // namespace kv
