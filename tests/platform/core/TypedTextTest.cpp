/*
 * Tests the readers that turn typed text into an amount, date or time, each giving either a value
 * or a Spanish refusal. It also tests how Money totals behave once they pass the int64 range.
 * Amounts here are held tighter than in Money::parse: at most two decimals and no more than
 * 999.999.999,99 in either sign.
 */
#include "platform/core/TypedText.h"

#include <gtest/gtest.h>

using kv::Money;

// Each text an amount field or cell may be given, and what it reads as: its value in
// ten-thousandths, or the beginning of the reason it is refused.
TEST(TypedText, AmountsAreReadWholeOrRefusedWithTheReason)
{
    struct Case {
        const char *text;
        std::int64_t raw;
        // Null when the text must be read as a value; otherwise the start of the expected message,
        // which is checked with startsWith.
        const char *refusal;
    } cases[] = {
        {"1.234,50", 12345000, nullptr},
        {"1234,5", 12345000, nullptr},
        {"1234.50", 12345000, nullptr},
        {"1.234", 12340000, nullptr},
        {"-3", -30000, nullptr},
        {"12,5 €", 125000, nullptr},
        {"999.999.999,99", 9999999999900, nullptr},
        {"1.2.3", 0, "«1.2.3» no es un importe válido"},
        {"1..5", 0, "«1..5» no es un importe válido"},
        {"1.234.5", 0, "«1.234.5» no es un importe válido"},
        {"0.50.0", 0, "«0.50.0» no es un importe válido"},
        {"1e9999", 0, "«1e9999» no es un importe válido"},
        {"12,345", 0, "Los importes llevan como mucho dos decimales"},
        {"0,001", 0, "Los importes llevan como mucho dos decimales"},
        {"1,234567", 0, "Los importes llevan como mucho dos decimales"},
        {"1.000.000.000", 0, "El importe «1.000.000.000» pasa de 999.999.999,99 €"},
        {"99999999999999", 0, "El importe «99999999999999» pasa de 999.999.999,99 €"},
        {"-1000000000", 0, "El importe «-1000000000» pasa de 999.999.999,99 €"},
    };
    for (const auto &c : cases) {
        const auto r = kv::readAmount(QString::fromUtf8(c.text));
        if (!c.refusal) {
            ASSERT_TRUE(r.value.has_value()) << c.text << ' ' << r.refusal.toStdString();
            EXPECT_EQ(r.value->raw(), c.raw) << c.text;
        } else {
            EXPECT_FALSE(r.value.has_value()) << c.text;
            EXPECT_TRUE(r.refusal.startsWith(QString::fromUtf8(c.refusal)))
                << c.text << ": " << r.refusal.toStdString();
        }
    }
    EXPECT_TRUE(kv::readAmount(QStringLiteral("  ")).isEmpty());
}

TEST(TypedText, DatesAndTimesAreReadOrRefused)
{
    EXPECT_EQ(kv::readDate(QStringLiteral("15/02/2026")).value, QDate(2026, 2, 15));
    for (const char *bad : {"31/02/2026", "13/13/2026", "1/2/3/4"})
        EXPECT_EQ(kv::readDate(QString::fromUtf8(bad)).refusal,
                  QStringLiteral("«%1» no es una fecha válida").arg(QString::fromUtf8(bad)));
    // Hours and minutes may come with no separator or with a dot. Minutes need two digits, so
    // "9:5" is refused.
    EXPECT_EQ(kv::readTime(QStringLiteral("930")).value, QTime(9, 30));
    EXPECT_EQ(kv::readTime(QStringLiteral("23.00")).value, QTime(23, 0));
    for (const char *bad : {"25:00", "12:60", "9:5", "x"})
        EXPECT_EQ(kv::readTime(QString::fromUtf8(bad)).refusal,
                  QStringLiteral("«%1» no es una hora válida").arg(QString::fromUtf8(bad)));
}

// A total that does not fit says so instead of wrapping round into another figure.
TEST(TypedText, TotalsOutOfRangeSaySoAndStaySo)
{
    // huge is 999999999999990000 raw, close to 1e18, so ten of them pass INT64_MAX, which is about
    // 9,22e18.
    const Money huge = Money::fromUnits(99999999999999);
    Money sum;
    for (int i = 0; i < 10; ++i)
        sum += huge;
    EXPECT_TRUE(sum.isOutOfRange());
    EXPECT_EQ(sum.toSpanish(), QStringLiteral("Suma fuera de límites"));
    // Out of range is kept through later arithmetic instead of wrapping back into an ordinary
    // figure.
    EXPECT_TRUE((sum - huge).isOutOfRange());
    std::int64_t total = 0;
    for (int i = 0; i < 10; ++i)
        Money::addToTotal(total, huge.raw());
    EXPECT_TRUE(Money::fromRaw(total).isOutOfRange());
    // fromSqlTotal takes a raw total as a double: 1e19 lies past int64, and 12345000.0 is 1234,50.
    EXPECT_TRUE(Money::fromSqlTotal(1e19).isOutOfRange());
    EXPECT_EQ(Money::fromSqlTotal(12345000.0).raw(), 12345000);
    EXPECT_EQ((Money::fromCents(5) + Money::fromCents(-7)).roundedCents(), -2);
}
