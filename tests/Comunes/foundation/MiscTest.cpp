/*
 * Checks the text and date helpers: accent removal that folds only vowels, StrLeft's handling of
 * lengths out of range, a length rule in email checking, base names cut at the file name's first
 * dot, and SQL dates that drop the time of day.
 */
#include "Comunes/Misc.h"

#include <gtest/gtest.h>

namespace
{

TEST(TextRoutines, RemoveAccentsFoldsVowelsOfBothCasesButKeepsEnye)
{
    EXPECT_EQ(RemoveAccents(QStringLiteral("Álvaro Íñiguez")), QStringLiteral("Alvaro Iñiguez"));
    EXPECT_EQ(RemoveAccents(QStringLiteral("àáèéìíòóùúûü")), QStringLiteral("aaeeiioouuuu"));
    EXPECT_EQ(RemoveAccents(QStringLiteral("ÀÁÈÉÌÍÒÓÙÚÛÜ")), QStringLiteral("AAEEIIOOUUUU"));
    // Ñ, ñ, ç and Ç come back unchanged, so only accented vowels are folded.
    EXPECT_EQ(RemoveAccents(QStringLiteral("ÑñçÇ")), QStringLiteral("ÑñçÇ"));
}

TEST(TextRoutines, StrLeftEmailAndBaseName)
{
    EXPECT_EQ(StrLeft(QStringLiteral("abcde"), 0), QString());
    // A negative count gives an empty string, as zero does, and a count past the end gives the
    // whole text.
    EXPECT_EQ(StrLeft(QStringLiteral("abcde"), -2), QString());
    EXPECT_EQ(StrLeft(QStringLiteral("abcde"), 10), QStringLiteral("abcde"));
    EXPECT_EQ(StrLeft(QStringLiteral("abcde"), 2), QStringLiteral("ab"));

    // The shortest address shown is refused while one with a letter more before the @ passes.
    EXPECT_FALSE(IsValidEmail(QStringLiteral("a@b.es")));
    EXPECT_TRUE(IsValidEmail(QStringLiteral("ab@c.es")));
    EXPECT_FALSE(IsValidEmail(QStringLiteral("abcdefgh")));

    // The base name stops at the first dot of the file name, so both .2010 and .kvr go, while the
    // dot in the folder x.y is not taken.
    EXPECT_EQ(FileBaseName(QStringLiteral("/home/x/Club.2010.kvr")), QStringLiteral("Club"));
    EXPECT_EQ(FileBaseName(QStringLiteral("/home/x.y/Club")), QStringLiteral("Club"));
}

TEST(DateRoutines, DateToSQLDropsTheTimeOfDay)
{
    EXPECT_EQ(DateToSQL(QDate(2010, 3, 5)), QStringLiteral("2010-03-05"));
    EXPECT_EQ(DateToSQL(QDateTime(QDate(2010, 3, 5), QTime(17, 42))), QStringLiteral("2010-03-05"));
    // An invalid date gives an empty string rather than a zero date.
    EXPECT_EQ(DateToSQL(QDate()), QString());
}

} // namespace
