/*
 * Checks UserFormat, which turns a printf-like format and a list of FormatArg values into a
 * QString. There are three tables of FormatCase rows: formats with the exact text they must give,
 * formats that must throw kv::UserFormatError, and Money amounts at the ends of the qint64 range.
 * Each failure message carries the row's format, so a failing row names itself.
 */
#include "app/UserFormat.h"

#include <gtest/gtest.h>
#include <limits>

using kv::FormatArg;
using kv::UserFormat;

// One table row: a UTF-8 format, the arguments it is applied to, and the UTF-8 text expected;
// expected is null in the rows that must throw, and there it is never read.
struct FormatCase {
    const char *format;
    std::vector<FormatArg> args;
    const char *expected;
};

TEST(UserFormat, FormatsTheSpecifiersOfTheAssociationFormats)
{
    // Precision pads digits after the sign (-12 with %.4d gives -0012) and cuts text (%.3s). An
    // index such as %1: picks an argument, and a plain %s after it takes the next one (a, b, c
    // give "b c"). m adds the euro sign and n does not; %.0m rounds 150 cents up to "2 €". A
    // percent inside an argument's text is copied as it is.
    const FormatCase cases[] = {
        {"%.5d", {42}, "00042"},
        {"A-%.3d", {7}, "A-007"},
        {"%d", {-12}, "-12"},
        {"%.4d", {-12}, "-0012"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%x", {255}, "FF"},
        {"Cuota %s", {"Anual"}, "Cuota Anual"},
        {"%s (%s)", {"Natación", "Infantil"}, "Natación (Infantil)"},
        {"%1:s - %0:s", {"a", "b"}, "b - a"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},
        {"%.3s", {"Abcdef"}, "Abc"},
        {"%m", {kv::Money::fromCents(123450)}, "1.234,50 €"},
        {"%n", {kv::Money::fromCents(-5)}, "-0,05"},
        {"%.0m", {kv::Money::fromCents(150)}, "2 €"},
        {"Nuevo vcto: %s (%m pendiente)",
         {"Cuota 100%", kv::Money::fromUnits(30)},
         "Nuevo vcto: Cuota 100% (30,00 € pendiente)"},
        {"100%%", {}, "100%"},
        {"sin marcas", {}, "sin marcas"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(UserFormat(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
            << c.format;
}

TEST(UserFormat, RefusesAFormatThatDoesNotFitItsArguments)
{
    const FormatCase cases[] = {
        {"%s", {42}, nullptr},            // a number for a text
        {"%d", {"7"}, nullptr},           // a text for a number
        {"%.5d", {}, nullptr},            // a missing argument
        {"%s %s", {"a"}, nullptr},        // one too few
        {"%m", {3}, nullptr},             // a number for an amount
        {"%u", {-1}, nullptr},            // a negative number for an unsigned
        {"%q", {"x"}, nullptr},           // an unknown type
        {"abc%", {"x"}, nullptr},         // a lone percent at the end
        {"%3:s", {"a", "b"}, nullptr},    // an index past the arguments
        {"%.d", {1}, nullptr},            // a point without precision
        {"%99999d", {1}, nullptr},        // an absurd width
        {"%n%n%n%s%s%s", {"x"}, nullptr}, // what would crash printf
    };
    for (const FormatCase &c : cases)
        EXPECT_THROW(UserFormat(QString::fromUtf8(c.format), c.args), kv::UserFormatError)
            << c.format;
}

TEST(UserFormat, AmountsAtTheEndsOfTheRangeKeepTheirDigits)
{
    // From the expected texts, the raw value 9223372036854775807 shows four decimals as
    // 922.337.203.685.477,5807. Two decimals round it to ,58, and none round it up to ...478.
    const kv::Money largest = kv::Money::fromRaw(std::numeric_limits<qint64>::max());
    const kv::Money smallest = kv::Money::fromRaw(std::numeric_limits<qint64>::min());
    // Raw -499 is -0,0499, which rounds at one decimal to zero and prints with no minus sign.
    const FormatCase cases[] = {
        {"%m", {largest}, "922.337.203.685.477,58 €"},
        {"%.4n", {largest}, "922.337.203.685.477,5807"},
        {"%.0m", {largest}, "922.337.203.685.478 €"},
        {"%m", {smallest}, "-922.337.203.685.477,58 €"},
        {"%.4n", {smallest}, "-922.337.203.685.477,5808"},
        {"%.1n", {kv::Money::fromRaw(-499)}, "0,0"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(UserFormat(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
            << c.format;
}
