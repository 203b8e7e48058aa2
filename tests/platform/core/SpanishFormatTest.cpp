/*
 * Tests the Spanish date and name helpers: day/month/year formatting and reading, month and
 * weekday names, and name comparison. It also checks how a typed date in the short format is read
 * against a given today, including where a two-digit year is placed.
 */
#include "platform/core/SpanishFormat.h"

#include <gtest/gtest.h>

TEST(SpanishFormat, DatesAndNames)
{
    // Day and month are padded to two digits, and an invalid date gives an empty string.
    EXPECT_EQ(kv::formatDate(QDate(2010, 1, 5)), QStringLiteral("05/01/2010"));
    EXPECT_EQ(kv::formatDate(QDate()), QString());
    EXPECT_EQ(kv::parseDate("5/1/2010"), QDate(2010, 1, 5));
    EXPECT_FALSE(kv::parseDate("31/02/2010").isValid());
    // Months count from 1 and weekdays from Monday = 1, so 3 is Wednesday.
    EXPECT_EQ(kv::monthName(9), QStringLiteral("septiembre"));
    EXPECT_EQ(kv::dayName(3), QString::fromUtf8("miércoles"));
}

TEST(SpanishFormat, NamesSortWithAccentsBesideTheirLetterAndEnyeAfterN)
{
    EXPECT_LT(kv::compareSpanish(QString::fromUtf8("Álvarez"), "Benítez"), 0);
    EXPECT_LT(kv::compareSpanish("Nuñez", QString::fromUtf8("Ñúñez")), 0);
    // Ñ sorts after every N, so "Nz" comes before "Ña", while case is ignored.
    EXPECT_LT(kv::compareSpanish("Nz", QString::fromUtf8("Ña")), 0);
    EXPECT_EQ(kv::compareSpanish("pena", "PENA"), 0);
}

// A date typed in the short format, with or without separators; a two-digit year lies within
// the 90 years before and the 10 years after today.
TEST(SpanishFormat, TypedDatesInTheShortFormat)
{
    struct Case {
        const char *typed;
        QDate today, read;
    } cases[] = {
        {"1/6/2020", QDate(2026, 12, 13), QDate(2020, 6, 1)},
        {"01/06/2020", QDate(2026, 12, 13), QDate(2020, 6, 1)},
        {"01062020", QDate(2026, 12, 13), QDate(2020, 6, 1)},
        {"01-06-2020", QDate(2026, 12, 13), QDate(2020, 6, 1)},
        {"010620", QDate(2026, 12, 13), QDate(2020, 6, 1)},
        {"15/03/45", QDate(2026, 12, 13), QDate(1945, 3, 15)},
        {"15/03/36", QDate(2026, 12, 13), QDate(2036, 3, 15)},
        {"15/03/37", QDate(2026, 12, 13), QDate(1937, 3, 15)},
        {"13/12/36", QDate(2026, 12, 13), QDate(2036, 12, 13)},
        {"14/12/36", QDate(2026, 12, 13), QDate(1936, 12, 14)},
        {"29/02/28", QDate(2026, 12, 13), QDate(2028, 2, 29)},
        {"31/02/2020", QDate(2026, 12, 13), QDate()},
        {"1/6", QDate(2026, 12, 13), QDate()},
        {"0106202", QDate(2026, 12, 13), QDate()},
        {"ayer", QDate(2026, 12, 13), QDate()},
    };
    // With today at 13/12/2026 the window ends on 13/12/2036. "13/12/36" is that last day and
    // stays in 2036, "14/12/36" falls back to 1936, and "15/03/37" goes to 1937.
    for (const Case &c : cases)
        EXPECT_EQ(kv::parseDate(QString::fromLatin1(c.typed), c.today), c.read) << c.typed;
}
