/*
 * Tests kv::outputText, which turns typed text into what a chosen output charset can carry and can
 * cut it to a length. The table test fixes exact results per charset: decomposed accents are
 * composed, other scripts are transliterated, each control or line separator becomes one blank,
 * and no cut splits a character. The second test runs each of the four charsets, with many texts
 * and lengths, through invariants that include kv::fitsCharset.
 */
#include "platform/core/OutputText.h"

#include <gtest/gtest.h>

namespace
{

using kv::OutputCharset;
using kv::outputText;

// One expectation: text is written out in charset and cut to maxChars when maxChars is 0 or more,
// or left whole at -1, and must then equal expected. The what field labels the failure.
struct Case {
    const char *what;
    const char *text; // UTF-8
    OutputCharset charset;
    int maxChars;
    const char *expected; // UTF-8
};

// Names a charset for failure messages, giving "?" only for a value outside the four cases.
const char *charsetName(OutputCharset c)
{
    switch (c) {
    case OutputCharset::Unicode:
        return "Unicode";
    case OutputCharset::Latin1:
        return "Latin1";
    case OutputCharset::BankAscii:
        return "BankAscii";
    case OutputCharset::SepaLatin:
        return "SepaLatin";
    }
    return "?";
}

// The decomposed "José Muñoz" some keyboards and pastes give.
const char *const kDecomposed = "Jose\xCC\x81 Mun\xCC\x83oz";

TEST(OutputText, EveryOutputGetsComposedLinesTransliteratedAndWholeCharacters)
{
    // The charsets differ in what they keep. Latin1 keeps ñ, € and œ. BankAscii keeps Ñ but strips
    // other accents and spells ß as ss. SepaLatin also turns ñ into n, & into +, a double quote
    // into a single one, and @, _ and ; into blanks.
    const Case cases[] = {
        {"plain", "Calle Mayor 1", OutputCharset::BankAscii, -1, "Calle Mayor 1"},
        {"NFC kept", "José Muñoz", OutputCharset::Unicode, -1, "José Muñoz"},
        {"NFD composed", kDecomposed, OutputCharset::Unicode, -1, "José Muñoz"},
        {"NFD in Latin1", kDecomposed, OutputCharset::Latin1, -1, "José Muñoz"},
        {"NFD in the bank file", kDecomposed, OutputCharset::BankAscii, -1, "Jose Muñoz"},
        {"NFD in SEPA", kDecomposed, OutputCharset::SepaLatin, -1, "Jose Munoz"},
        {"emoji kept in a column", "0354😀", OutputCharset::Unicode, -1, "0354😀"},
        {"emoji left out, Latin1", "0354😀", OutputCharset::Latin1, -1, "0354"},
        {"emoji left out, bank", "0354😀", OutputCharset::BankAscii, -1, "0354"},
        {"emoji left out, SEPA", "0354😀", OutputCharset::SepaLatin, -1, "0354"},
        {"family emoji left out", "Ana 👨‍👩‍👧 Gil", OutputCharset::BankAscii, -1,
         "Ana  Gil"},
        {"Chinese", "王小明", OutputCharset::BankAscii, -1, "wang xiao ming"},
        {"Chinese in Latin1", "王", OutputCharset::Latin1, -1, "wang"},
        {"Chinese kept in a column", "王小明", OutputCharset::Unicode, -1, "王小明"},
        {"Arabic", "محمد", OutputCharset::BankAscii, -1, "mhmd"},
        {"Hebrew", "שלום", OutputCharset::SepaLatin, -1, "slwm"},
        {"Greek", "Αθήνα", OutputCharset::Latin1, -1, "Athena"},
        {"Latin1 keeps its own", "Peña € œ ü", OutputCharset::Latin1, -1, "Peña € œ ü"},
        {"Latin1 outside", "Łódź Őz", OutputCharset::Latin1, -1, "Lódz Oz"},
        {"bank keeps Ñ only", "Ñandú Çà ß Œ", OutputCharset::BankAscii, -1, "Ñandu Ca ss OE"},
        {"SEPA signs", "A&B \"x\" a@b_c;", OutputCharset::SepaLatin, -1, "A+B 'x' a b c "},
        {"CR LF one blank", "Calle Mayor 1\r\n2 B", OutputCharset::Unicode, -1,
         "Calle Mayor 1 2 B"},
        {"CR LF one blank, bank", "CALLE\r\nMAYOR", OutputCharset::BankAscii, -1, "CALLE MAYOR"},
        {"CR LF one blank, accented", "José\r\nMuñoz", OutputCharset::BankAscii, -1, "Jose Muñoz"},
        {"each control one blank",
         "a\tb\nc\rd\x1F"
         "e\x7F"
         "f",
         OutputCharset::Latin1, -1, "a b c d e f"},
        {"C1 and separators",
         "a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d",
         OutputCharset::Unicode, -1, "a b c d"},
        {"two line breaks two blanks", "a\n\nb", OutputCharset::SepaLatin, -1, "a  b"},
        {"cut plain", "ABCDEFGH", OutputCharset::BankAscii, 4, "ABCD"},
        {"cut zero", "ABC", OutputCharset::BankAscii, 0, ""},
        {"cut after transliteration", "王小明", OutputCharset::BankAscii, 6, "wang x"},
        {"cut before a surrogate pair", "ab😀", OutputCharset::Unicode, 3, "ab"},
        {"cut after a surrogate pair", "ab😀c", OutputCharset::Unicode, 4, "ab😀"},
        {"cut never splits a letter and its mark", "ab\xCC\xB8x", OutputCharset::Unicode, 2, "a"},
        {"cut composed first", kDecomposed, OutputCharset::Unicode, 4, "José"},
        {"no cut when short", "José", OutputCharset::Unicode, 10, "José"},
    };
    // Cuts are made on the finished text in UTF-16 units. "wang xiao ming" cut to 6 gives "wang
    // x". "ab😀" cut to 3 gives "ab" because the emoji takes two units. A letter and its combining
    // mark are kept or dropped together.
    for (const Case &c : cases)
        EXPECT_EQ(outputText(QString::fromUtf8(c.text), c.charset, c.maxChars).toStdString(),
                  std::string(c.expected))
            << c.what << " (" << charsetName(c.charset) << ")";
}

// Whatever goes in, what comes out is only what the output carries: never a "?" that was not
// typed, never a control character, never half a character.
TEST(OutputText, NothingComesOutThatTheOutputCannotCarry)
{
    // None of these texts contains a "?", so any "?" in the output would be one the conversion put
    // there.
    const char *const texts[] = {kDecomposed, "0354😀",      "王小明", "محمد",    "שלום",
                                 "a\r\nb\tc", "Ærøskøbing", "Ñoño ☃", "Ⅻ ½ ™ ©", "😀😀😀"};
    // 4 charsets × 10 texts × 6 lengths gives 240 runs. A length of -1 leaves the text uncut, and
    // a length of 0 must give an empty result.
    for (const OutputCharset cs : {OutputCharset::Unicode, OutputCharset::Latin1,
                                   OutputCharset::BankAscii, OutputCharset::SepaLatin})
        for (const char *t : texts)
            for (int max : {-1, 0, 1, 2, 3, 5}) {
                const QString out = outputText(QString::fromUtf8(t), cs, max);
                EXPECT_TRUE(kv::fitsCharset(out, cs)) << t << " " << charsetName(cs);
                EXPECT_FALSE(out.contains(u'?')) << t << " " << charsetName(cs);
                for (const QChar c : out) {
                    EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7F) << t;
                }
                if (max >= 0) {
                    EXPECT_LE(out.size(), max) << t;
                }
                if (!out.isEmpty()) {
                    // A high surrogate at the end would be half of a pair split by the length
                    // limit.
                    EXPECT_FALSE(out.back().isHighSurrogate()) << t;
                }
            }
}

} // namespace
