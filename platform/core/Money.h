#pragma once
// Money: an exact amount in ten-thousandths of the currency unit (the precision of the
// association file's CURRENCY columns). Never a double.

#include <QString>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>

namespace kv
{

class Money
{
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(std::int64_t tenThousandths) { return Money(tenThousandths); }
    static constexpr Money fromUnits(std::int64_t units) { return Money(units * kScale); }
    static constexpr Money fromCents(std::int64_t cents) { return Money(cents * 100); }
    // Parses "1.234,50", "1234,5", "1234.50", "-3", "12,5 €". Empty or malformed text gives
    // nullopt.
    static std::optional<Money> parse(const QString &text);

    constexpr std::int64_t raw() const { return m_raw; }
    // Whole cents, rounded half away from zero.
    std::int64_t roundedCents() const;
    bool isZero() const { return m_raw == 0; }

    // "1.234,50 €"; withSymbol false gives "1.234,50".
    QString toSpanish(bool withSymbol = true) const;
    // As toSpanish, with the third and fourth decimals when the amount has them: "60,0049 €",
    // "60,50 €". What an amount being edited shows, so that what is stored is what is seen.
    QString toSpanishExact(bool withSymbol = true) const;
    // Locale-independent text for settings and files: "1234.5" (no grouping, '.' decimal).
    QString toPlainText() const;

    // Sums and differences are checked: one that does not fit is the out-of-range amount, and
    // stays so through every later sum, so that a total never wraps round into a wrong figure.
    static constexpr Money outOfRange() { return Money(kOutOfRangeRaw); }
    constexpr bool isOutOfRange() const { return m_raw == kOutOfRangeRaw; }
    // What an out-of-range amount shows: "Suma fuera de límites".
    static QString outOfRangeText();
    // A sum made by SQL's TOTAL() (a double, never an overflow error) as an amount; out of
    // range when it goes past what a double holds exactly.
    static Money fromSqlTotal(double total);
    // Adds v to a running total of raw amounts, kept out of range once it goes out.
    template <class Integer> static constexpr void addToTotal(Integer &total, std::int64_t v)
    {
        static_assert(sizeof(Integer) == sizeof(std::int64_t));
        Integer r = 0;
        if (total == kOutOfRangeRaw || v == kOutOfRangeRaw || __builtin_add_overflow(total, v, &r))
            total = kOutOfRangeRaw;
        else
            total = r;
    }

    constexpr Money operator+(Money o) const
    {
        std::int64_t t = m_raw;
        addToTotal(t, o.m_raw);
        return Money(t);
    }
    constexpr Money operator-(Money o) const { return *this + (-o); }
    constexpr Money operator-() const { return isOutOfRange() ? *this : Money(-m_raw); }
    Money &operator+=(Money o)
    {
        *this = *this + o;
        return *this;
    }
    Money &operator-=(Money o)
    {
        *this = *this - o;
        return *this;
    }
    // Multiplies by a whole quantity (tariff × units): exact.
    constexpr Money operator*(std::int64_t n) const { return Money(m_raw * n); }
    // Multiplies by the fraction numerator/denominator, worked out exactly and then rounded
    // half away from zero to the four decimals of the currency: price.mulDiv(3, 2) is the
    // price of an hour and a half, price.mulDiv(30, 60) that of 30 minutes at an hourly price.
    // Rounding happens once, at the end, so mulDiv(30, 60) is not (price / 60) * 30.
    // Throws std::domain_error when denominator is 0 and std::overflow_error when the result
    // does not fit.
    Money mulDiv(std::int64_t numerator, std::int64_t denominator) const;
    // Divides by a whole number, rounded half away from zero to four decimals (the same
    // errors as mulDiv).
    Money operator/(std::int64_t divisor) const { return mulDiv(1, divisor); }
    constexpr auto operator<=>(const Money &) const = default;

private:
    static constexpr std::int64_t kOutOfRangeRaw = std::numeric_limits<std::int64_t>::min();
    constexpr explicit Money(std::int64_t raw) : m_raw(raw) {}
    std::int64_t m_raw = 0;
};

inline constexpr Money min(Money a, Money b)
{
    return a < b ? a : b;
}
inline constexpr Money max(Money a, Money b)
{
    return a < b ? b : a;
}

} // namespace kv
