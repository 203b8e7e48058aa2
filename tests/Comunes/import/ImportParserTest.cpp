// Reading delimited text: encodings, lines, separators and quotes.
#include "Comunes/ImportParser.h"

#include <gtest/gtest.h>

using kv::ParseDelimitedText;

namespace
{

using Rows = QList<QStringList>;

// \r\n, \n and \r each end a line. A final line break adds no row, but an empty line in the middle
// gives {""}. Cells keep their blanks, and a character other than the chosen separator stays plain
// text.
TEST(ImportParser, CutsLinesAtEverySeparatorWithoutTrimming)
{
    struct Case {
        const char *text;
        char separator;
        Rows rows;
    };
    const Case cases[] = {
        {"Ana;Gil;Lugo\r\nEva;Sanz;Vigo\r\n",
         ';',
         {{"Ana", "Gil", "Lugo"}, {"Eva", "Sanz", "Vigo"}}},
        {"Ana;Gil;Lugo\r\nEva;Sanz;Vigo", ',', {{"Ana;Gil;Lugo"}, {"Eva;Sanz;Vigo"}}},
        {"a,b\nc,d\re,f", ',', {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"a;;b;\n", ';', {{"a", "", "b", ""}}},
        {"a\n\nb\n", ';', {{"a"}, {""}, {"b"}}},
        {" a ; b ", ';', {{" a ", " b "}}},
        {"\n", ';', {{""}}},
        {"a|b", '|', {{"a", "b"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDelimitedText(QString::fromUtf8(c.text), QChar(c.separator)), c.rows)
            << c.text;
    // Empty text gives no rows at all, whereas "\n" gives one row.
    EXPECT_TRUE(ParseDelimitedText(QString(), u';').isEmpty());
}

// Inside quotes, separators and line breaks belong to the cell and "" stands for one quote. Text
// right after the closing quote joins the same cell, so "a"b reads ab.
TEST(ImportParser, QuotedCellsKeepTheirSeparatorsQuotesAndLineBreaks)
{
    struct Case {
        const char *text;
        Rows rows;
    };
    const Case cases[] = {
        // The usual rule where a cell is enclosed in quotes.
        {"\"Gil; Ana\";Lugo", {{"Gil; Ana", "Lugo"}}},
        {"\"dijo \"\"hola\"\"\";x", {{"dijo \"hola\"", "x"}}},
        {"\"Mayor 1\n2º B\";Lugo\nx;y", {{"Mayor 1\n2º B", "Lugo"}, {"x", "y"}}},
        {"\"\";x", {{"", "x"}}},
        {"\"a\"b;c", {{"ab", "c"}}},
        // Quotes anywhere else are dropped, as the plain reading of a line does.
        {"Ana \"la\" Gil;x", {{"Ana la Gil", "x"}}},
        {"\"Ana\";\"Gil\"", {{"Ana", "Gil"}}},
        // An opening quote that is never closed is dropped: the rest splits as usual.
        {"\"a;b\nc;d", {{"a", "b"}, {"c", "d"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDelimitedText(QString::fromUtf8(c.text), u';'), c.rows) << c.text;
}

// UTF-8 with or without its mark is decoded as UTF-8, and other bytes as Windows-1252: 0x80 gives
// the euro, and 0x93 and 0x94 give curly quotes. Plain ASCII reads the same either way.
TEST(ImportParser, RecognisesUtf8WithOrWithoutMarkAndOtherwiseWindows1252)
{
    const QString expected = QStringLiteral("Muñoz;Peñíscola;5 €");
    const QByteArray utf8 = expected.toUtf8();
    EXPECT_EQ(kv::DecodeImportText(utf8), expected);
    EXPECT_EQ(kv::DecodeImportText(QByteArray("\xEF\xBB\xBF") + utf8), expected);
    const QByteArray cp1252("Mu\xF1oz;Pe\xF1\xEDscola;5 \x80");
    EXPECT_EQ(kv::DecodeImportText(cp1252), expected);
    EXPECT_EQ(kv::DecodeImportText(QByteArray("\x93"
                                              "a\x94 \x8A")),
              QStringLiteral("“a” Š"));
    EXPECT_EQ(kv::DecodeImportText(QByteArray("plain")), QStringLiteral("plain"));
}

// A UTF-8 file with a stray byte of another encoding names the lines that are not UTF-8; a file
// with no UTF-8 outside ASCII (Windows-1252 throughout) names none.
TEST(ImportParser, NamesTheLinesThatAreNotUtf8InAFileThatIsUtf8Elsewhere)
{
    const struct {
        QByteArray bytes;
        QList<int> lines;
    } cases[] = {
        {"Nombre;Apellidos\r\nJos\xC3\xA9;Mu\xC3\xB1oz\r\nAna;Pe\xF1"
         "a\r\n",
         {3}},
        {"Jos\xC3\xA9\nMu\xF1oz\rA\r\nPe\xF1"
         "a",
         {2, 4}},
        {"Jos\xE9;Mu\xF1oz\r\nAna;Pe\xF1"
         "a\r\n",
         {}},                                     // Windows-1252 throughout
        {"Jos\xC3\xA9;Mu\xC3\xB1oz\r\n", {}},     // UTF-8 throughout
        {"\xEF\xBB\xBFJos\xC3\xA9\n\xFF\n", {2}}, // with its mark
        {"\xFF\xFEJ\x00", {}},                    // UTF-16
    };
    for (const auto &c : cases)
        EXPECT_EQ(kv::NonUtf8Lines(c.bytes), c.lines) << c.bytes.toHex().constData();
    // The UTF-8 mark is dropped from the result.
    EXPECT_EQ(kv::FromUtf8Leniently("\xEF\xBB\xBFMu\xC3\xB1oz"), QStringLiteral("Muñoz"));
}

TEST(ImportParser, RecognisesUtf16ByItsMarkAndRefusesOtherBytesWithNul)
{
    // The emoji makes the encoding loop write a surrogate pair as two 16-bit units.
    const QString expected = QStringLiteral("Nombre\tApellidos\r\nJosé\tMuñoz 😀\r\n");
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    // Each 16-bit unit goes out after the mark: its low byte first for LE, its high byte first for
    // BE.
    for (const QChar qc : expected) {
        const char16_t u = qc.unicode();
        le += char(u & 0xFF);
        le += char(u >> 8);
        be += char(u >> 8);
        be += char(u & 0xFF);
    }
    const struct {
        const char *what;
        QByteArray bytes;
        bool isText;
        QString text;
    } cases[] = {
        {"UTF-16 LE", le, true, expected},
        {"UTF-16 BE", be, true, expected},
        {"UTF-16 without its mark", le.mid(2), false, {}},
        {"UTF-16 cut in a character", le.left(le.size() - 1), false, {}},
        {"a NUL byte in 8-bit text", QByteArray("Ana;Gil\0\n", 9), false, {}},
        {"UTF-16 holding a NUL character",
         QByteArray("\xFF\xFE"
                    "A\0\0\0",
                    6),
         false,
         {}},
        {"UTF-8", QByteArray("Jos\xC3\xA9"), true, QStringLiteral("José")},
    };
    for (const auto &c : cases) {
        // isText starts opposite to the expected value, so the check shows DecodeImportText set
        // it.
        bool isText = !c.isText;
        EXPECT_EQ(kv::DecodeImportText(c.bytes, &isText), c.text) << c.what;
        EXPECT_EQ(isText, c.isText) << c.what;
    }
    // The rows of the decoded UTF-16 text, tab-separated.
    EXPECT_EQ(ParseDelimitedText(kv::DecodeImportText(le), u'\t'),
              Rows({{"Nombre", "Apellidos"}, {"José", "Muñoz 😀"}}));
}

// Each row records the line it starts on. A quoted cell that spans lines pushes the next row down
// (1 then 3), \r\n counts once, and an unclosed quote does not join lines.
TEST(ImportParser, EachRowKnowsTheLineWhereItBegins)
{
    struct Case {
        const char *text;
        QList<int> lines;
    };
    const Case cases[] = {
        {"a;b\nc;d\n", {1, 2}},          {"a\r\n\r\nb\rc", {1, 2, 3, 4}},
        {"\"uno\ndos\";x\ny;z", {1, 3}}, {"\"uno\r\ndos\r\ntres\";x\r\ny", {1, 4}},
        {"\"sin cierre\nx;y", {1, 2}},
    };
    for (const Case &c : cases) {
        QList<int> lines;
        const Rows rows = ParseDelimitedText(QString::fromUtf8(c.text), u';', &lines);
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(rows.size(), lines.size()) << c.text;
    }
}

// Cells that are empty, a blank or a tab make a blank row, but one cell with text makes the row
// not blank.
TEST(ImportParser, BlankRowsHoldOnlySeparatorsAndBlanks)
{
    EXPECT_TRUE(kv::IsBlankRow({""}));
    EXPECT_TRUE(kv::IsBlankRow({"", " ", "\t"}));
    EXPECT_FALSE(kv::IsBlankRow({"", "x"}));
}

} // namespace
