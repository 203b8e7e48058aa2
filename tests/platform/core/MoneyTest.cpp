/*
 * Checks kv::Money, which holds an amount as a signed count of ten-thousandths. It covers parsing
 * Spanish and plain text, Spanish formatting, cent rounding, and multiplying or dividing with a
 * single rounding. Expected values are compared through raw(), so each one is the amount times
 * 10000.
 */
#include "platform/core/Money.h"

#include <gtest/gtest.h>

using kv::Money;

TEST(Money, ParsesSpanishAndPlainTexts)
{
    struct Case {
        const char *text;
        // In ten-thousandths, 1234,50 × 10000 = 12345000. A dot before exactly three digits, as in
        // "1.234", is read as a thousands mark and not as a decimal point.
        std::int64_t raw;
    } cases[] = {
        {"1.234,50", 12345000}, {"1234,5", 12345000}, {"1234.50", 12345000}, {"-3", -30000},
        {"12,5 €", 125000},     {"0,0001", 1},        {"1.234", 12340000},   {"7,25", 72500},
    };
    for (const auto &c : cases) {
        const auto m = Money::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(m.has_value()) << c.text;
        EXPECT_EQ(m->raw(), c.raw) << c.text;
    }
    for (const char *bad : {"", "abc", "1,2,3x", "1,23456", "--1", "１２", "٣,5"})
        EXPECT_FALSE(Money::parse(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(Money, FormatsTheSpanishWayAndRoundsCentsHalfAwayFromZero)
{
    EXPECT_EQ(Money::fromRaw(12345000).toSpanish(), QString::fromUtf8("1.234,50 €"));
    EXPECT_EQ(Money::fromRaw(-12345000).toSpanish(false), QStringLiteral("-1.234,50"));
    EXPECT_EQ(Money::fromRaw(1234567890000).toSpanish(false), QStringLiteral("123.456.789,00"));
    // A cent is 100 raw, so 50 raw is exactly half a cent and rounds up, 49 rounds down, and -50
    // goes away from zero to -1.
    EXPECT_EQ(Money::fromRaw(50).roundedCents(), 1);
    EXPECT_EQ(Money::fromRaw(49).roundedCents(), 0);
    EXPECT_EQ(Money::fromRaw(-50).roundedCents(), -1);
    // The sum is 19,75, which makes 1975 cents.
    EXPECT_EQ((*Money::parse("12,5") + *Money::parse("7,25")).roundedCents(), 1975);
}

TEST(Money, PlainTextRoundTripsExactly)
{
    for (std::int64_t raw : {0LL, 1LL, 12345000LL, -72500LL, 99999999999LL}) {
        const Money m = Money::fromRaw(raw);
        // The values include raw 1, so toPlainText must keep all four decimals for parse to give
        // the same raw value back.
        EXPECT_EQ(Money::parse(m.toPlainText())->raw(), raw) << m.toPlainText().toStdString();
    }
}

TEST(Money, MultipliesAndDividesRoundingOnceHalfAwayFromZero)
{
    const Money six = Money::fromUnits(6);
    struct Case {
        Money value;
        std::int64_t num, den;
        std::int64_t raw;
    } cases[] = {
        {six, 3, 2, 90000},                     // 6,00 × 1,5 h = 9,00
        {six, 30, 60, 30000},                   // 6,00 ÷ 60 × 30 = 3,00
        {Money::fromUnits(10), 7, 60, 11667},   // 1,16666… rounds up
        {Money::fromUnits(-10), 7, 60, -11667}, // and away from zero below it
        {Money::fromRaw(1), 1, 2, 1},           // an exact half goes away from zero
        {Money::fromRaw(-1), 1, 2, -1},
        {Money::fromRaw(3), 1, 2, 2},
        {Money::fromRaw(1), 1, 3, 0},
        {Money::fromUnits(5), 2, -4, -25000}, // a negative denominator flips the sign
        {Money::fromRaw(900000000000000000), 10, 10, 900000000000000000}, // no overflow inside
    };
    // Only the final result is rounded: 10 units are 100000 raw, and 100000 × 7 / 60 = 11666,67,
    // which becomes 11667.
    for (const auto &c : cases)
        EXPECT_EQ(c.value.mulDiv(c.num, c.den).raw(), c.raw)
            << c.value.raw() << " " << c.num << "/" << c.den;
    // The hourly rule: 1 h 30 min at 6,00 is the exact hour plus the rounded minutes.
    EXPECT_EQ(six * 1 + six.mulDiv(30, 60), Money::fromUnits(9));
    // The same single rounding applies to division: 100000 / 3 = 33333,33 gives 33333, and 20000 /
    // 3 = 6666,67 gives 6667.
    EXPECT_EQ((Money::fromUnits(10) / 3).raw(), 33333);
    EXPECT_EQ((Money::fromUnits(-10) / 3).raw(), -33333);
    EXPECT_EQ((Money::fromUnits(2) / 3).raw(), 6667);
    EXPECT_THROW(six / 0, std::domain_error);
    EXPECT_THROW(Money::fromRaw(INT64_MAX).mulDiv(2, 1), std::overflow_error);
}
