// Reading delimited text: encodings, lines, separators and quotes.
#include "Comunes/ImportParser.h"

#include <gtest/gtest.h>

using kv::ParseDelimitedText;

namespace
{

using Rows = QList<QStringList>;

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
    EXPECT_TRUE(ParseDelimitedText(QString(), u';').isEmpty());
}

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

} // namespace
