#include "platform/core/SpanishFormat.h"

#include <gtest/gtest.h>

TEST(SpanishFormat, DatesAndNames)
{
    EXPECT_EQ(kv::formatDate(QDate(2010, 1, 5)), QStringLiteral("05/01/2010"));
    EXPECT_EQ(kv::formatDate(QDate()), QString());
    EXPECT_EQ(kv::parseDate("5/1/2010"), QDate(2010, 1, 5));
    EXPECT_FALSE(kv::parseDate("31/02/2010").isValid());
    EXPECT_EQ(kv::monthName(9), QStringLiteral("septiembre"));
    EXPECT_EQ(kv::dayName(3), QString::fromUtf8("miércoles"));
}

TEST(SpanishFormat, NamesSortWithAccentsBesideTheirLetterAndEnyeAfterN)
{
    EXPECT_LT(kv::compareSpanish(QString::fromUtf8("Álvarez"), "Benítez"), 0);
    EXPECT_LT(kv::compareSpanish("Nuñez", QString::fromUtf8("Ñúñez")), 0);
    EXPECT_LT(kv::compareSpanish("Nz", QString::fromUtf8("Ña")), 0);
    EXPECT_EQ(kv::compareSpanish("pena", "PENA"), 0);
}
