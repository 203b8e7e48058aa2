#include "platform/core/Money.h"

#include <gtest/gtest.h>

using kv::Money;

TEST(Money, ParsesSpanishAndPlainTexts)
{
    struct Case {
        const char *text;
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
    EXPECT_EQ(Money::fromRaw(50).roundedCents(), 1);
    EXPECT_EQ(Money::fromRaw(49).roundedCents(), 0);
    EXPECT_EQ(Money::fromRaw(-50).roundedCents(), -1);
    EXPECT_EQ((*Money::parse("12,5") + *Money::parse("7,25")).roundedCents(), 1975);
}

TEST(Money, PlainTextRoundTripsExactly)
{
    for (std::int64_t raw : {0LL, 1LL, 12345000LL, -72500LL, 99999999999LL}) {
        const Money m = Money::fromRaw(raw);
        EXPECT_EQ(Money::parse(m.toPlainText())->raw(), raw) << m.toPlainText().toStdString();
    }
}
