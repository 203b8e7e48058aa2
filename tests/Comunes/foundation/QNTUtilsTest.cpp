/*
 * Checks the helpers for bank-file fields and identity numbers. PadField turns text into
 * upper-case bytes of an exact width, reducing accents and other scripts to ASCII and keeping Ñ as
 * the single byte 0xA5. CleanCode keeps only digits and capitals. NIFLetter, CIFControl and
 * DigitSum compute control characters, which CheckNIF and CheckCCC then verify.
 */
#include "Comunes/QNTUtils.h"

#include <gtest/gtest.h>

namespace
{

// One PadField call: the text as UTF-8, the alignment code, the width, the fill byte, and the
// exact bytes it must give.
struct PadCase {
    const char *text; // UTF-8
    const char *align;
    int width;
    char fill;
    QByteArray expected;
};

TEST(BankFields, PadFieldMakesUpperCaseLatinBytesOfExactWidth)
{
    // Blanks and tabs around the text are dropped before padding. "I" in either case fills on the
    // left and "D" on the right. Text that is too long keeps its start under both alignments
    // (ABCDEFGH to ABCD). Empty text becomes all fill, and width 0 gives no bytes.
    const PadCase cases[] = {
        {"  josé \t", "I", 6, '0', "00JOSE"},
        {"  josé ", "D", 6, ' ', "JOSE  "},
        {"  josé ", "i", 6, '0', "00JOSE"},
        {"PEÑA", "D", 4, ' ',
         QByteArray("PE\xA5"
                    "A")},
        {"peña", "D", 4, ' ',
         QByteArray("PE\xA5"
                    "A")},
        {"Muñoz", "D", 5, ' ', QByteArray("MU\xA5OZ")},
        {"ÁNGEL ÚBEDA Güell", "D", 17, ' ', "ANGEL UBEDA GUELL"},
        {"ABCDEFGH", "I", 4, '0', "ABCD"},
        {"ABCDEFGH", "D", 4, '0', "ABCD"},
        {"", "I", 3, '0', "000"},
        {"abc", "D", 0, ' ', ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            PadField(QString::fromUtf8(c.text), QString::fromLatin1(c.align), c.width, c.fill),
            c.expected)
            << c.text << " " << c.align << " " << c.width;
    }
}

// Every letter but Ñ in its closest ASCII form, never '?': a decomposed accent, a ligature, another
// script, an emoji (left out); a line break inside a value one blank, as typed or with an accent.
TEST(BankFields, EveryLetterButEnyeIsAsciiAndLineBreaksAreOneBlank)
{
    // The width is the expected size, so only the conversion is checked. A decomposed n with a
    // combining tilde still becomes the 0xA5 byte. The euro and the emoji leave nothing, and right
    // padding makes up their place with blanks.
    const std::pair<const char *, QByteArray> cases[] = {
        {"äâÿ ÄÂŸ", "AAY AAY"},
        {"ŒUVRE œ 5 €", "OEUVRE OE 5  "}, // the euro sign has no letters: left out
        {"çÇ", "CC"},
        {"ñÑ", "\xA5\xA5"},
        {"ìòùỳ", "IOUY"},
        {"日", "RI"},
        {"Jose\xCC\x81 Mun\xCC\x83oz", "JOSE MU\xA5OZ"},
        {"0354😀", "0354"},
        {"王小明", "WANG XIAO MING"},
        {"محمد", "MHMD"},
        {"שלום", "SLWM"},
        {"CALLE\r\nMAYOR 1", "CALLE MAYOR 1"},
        {"CALLE\r\nMAYOR Ñ", "CALLE MAYOR \xA5"},
        {"A\tB\nC", "A B C"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(PadField(QString::fromUtf8(text), QStringLiteral("D"), int(expected.size()), ' '),
                  expected)
            << text;
}

// Empty input gives "0" while a lone "-" gives nothing. Ñ is dropped rather than folded to N, é
// folds to E, and lower case is raised.
TEST(BankFields, CleanCodeKeepsOnlyDigitsAndCapitals)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"", "0"},
        {"-", ""},
        {"b-12.345.678", "B12345678"},
        {"ñ1", "1"},
        {"x 1234567-l", "X1234567L"},
        {"é9", "E9"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(CleanCode(QString::fromUtf8(text)), expected) << text;
}

TEST(IdentityChecks, DigitSumAndControlCharacters)
{
    // DigitSum adds the decimal digits: 16 gives 1 + 6 = 7, and 18 gives 1 + 8 = 9.
    EXPECT_EQ(DigitSum(16), 7);
    EXPECT_EQ(DigitSum(0), 0);
    EXPECT_EQ(DigitSum(18), 9);
    EXPECT_EQ(NIFLetter("12345678"), QChar(u'Z'));
    EXPECT_EQ(NIFLetter("00000000"), QChar(u'T'));
    EXPECT_EQ(NIFLetter("01234567"), QChar(u'L'));
    // Input holding a non-digit gives a null QChar instead of a letter.
    EXPECT_TRUE(NIFLetter("12A").isNull());
    // For these seven-digit inputs the control comes back as a digit character.
    EXPECT_EQ(CIFControl("1234567"), QChar(u'4'));
    EXPECT_EQ(CIFControl("0000019"), QChar(u'0'));
}

TEST(IdentityChecks, CheckNIFAcceptsOnlyRightControl)
{
    // Letter case is ignored. X, Y and Z prefixes pass while K, L and M are refused. The length
    // must be exact. A code in the B12345674 form needs a digit control, the number zero fails
    // even with its letter, and a trailing blank fails.
    const std::pair<const char *, bool> cases[] = {
        {"12345678Z", true},  {"12345678z", true},   {"12345678A", false}, {"12345678T", false},
        {"X1234567L", true},  {"x1234567l", true},   {"Y1234567X", true}, // 11234567 mod 23 = 10
        {"Z1234567R", true},                                              // 21234567 mod 23 = 1
        {"X1234567M", false}, {"00000000T", false}, // the number 0 is not an identifier
        {"1234567Z", false},  {"123456789Z", false}, {"K1234567L", false}, {"L1234567L", false},
        {"M1234567L", false}, {"B12345674", true},   {"A00000190", true},  {"B12345675", false},
        {"B1234567D", false}, // control written as a letter
        {"B0000000 ", false}, {"", false},
    };
    for (const auto &[text, ok] : cases)
        EXPECT_EQ(CheckNIF(QString::fromLatin1(text)), ok) << text;
}

TEST(IdentityChecks, CheckCCCValidatesBothCheckDigits)
{
    const QString good = QStringLiteral("12345678061234567890");
    EXPECT_TRUE(CheckCCC(good));
    // Each position in turn is raised by one, 9 wrapping to 0 (the first 1 becomes 2). Every such
    // change must fail, so each digit is covered by one of the two check digits.
    for (int i = 0; i < good.size(); ++i) {
        QString changed = good;
        changed[i] = QChar(u'0' + (good.at(i).unicode() - u'0' + 1) % 10);
        EXPECT_FALSE(CheckCCC(changed)) << "digit " << i;
    }
    // A length one short or one over fails, so exactly 20 characters are needed.
    EXPECT_FALSE(CheckCCC(good.left(19)));
    EXPECT_FALSE(CheckCCC(good + u'0'));
    // Twenty letters pass, so CheckCCC does not refuse characters that are not digits.
    EXPECT_TRUE(CheckCCC(QString(20, u'A')));
}

} // namespace
