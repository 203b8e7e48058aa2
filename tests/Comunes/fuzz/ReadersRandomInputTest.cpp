// Random input for the two readers that take files from outside: the delimited-text reader of
// the import and the chart definitions reader. Inputs are made from pieces of valid files and
// the characters that matter to each reader, with a fixed seed, so every run reads the same
// few thousand inputs.
#include "Comunes/ChartDefs.h"
#include "Comunes/ImportParser.h"
#include "TempDir.h"

#include <QFile>
#include <random>

namespace
{

// Builds inputs out of pieces chosen at random.
class Pieces
{
public:
    // The seed fixes the random sequence, so every run builds the same inputs.
    Pieces(std::initializer_list<QByteArray> pieces, unsigned seed) : m_pieces(pieces), m_rng(seed)
    {
    }
    QByteArray next(int maxPieces)
    {
        QByteArray out;
        // The count runs from 0 to maxPieces inclusive, so an empty input can come out.
        const int count = int(m_rng() % unsigned(maxPieces + 1));
        for (int i = 0; i < count; ++i) {
            // One piece in eight is a single random byte; the others are listed pieces, picked
            // with equal chance.
            if (m_rng() % 8 == 0)
                out += char(m_rng() % 256); // any byte at all
            else
                out += m_pieces[m_rng() % m_pieces.size()];
        }
        return out;
    }

private:
    std::vector<QByteArray> m_pieces;
    std::mt19937 m_rng;
};

TEST(ReadersRandomInput, TheImportReaderGivesRowsWithTheirLinesOrSaysItIsNoText)
{
    // Besides words and separators, the pieces hold the marks that start UTF-8 and both UTF-16
    // orders, a lone 0xF1 byte, NUL bytes and byte pairs that are not valid UTF-8, so every
    // decoding branch is reached.
    Pieces pieces({"Ana",
                   "Muñoz",
                   "\xF1",
                   "\xEF\xBB\xBF",
                   "\xFF\xFE",
                   "\xFE\xFF",
                   ";",
                   ",",
                   "\t",
                   "\"",
                   "\"\"",
                   "\r",
                   "\n",
                   "\r\n",
                   " ",
                   QByteArray(1, '\0'),
                   "\xF0\x9F\x98\x80",
                   "\xD8\x3D",
                   QByteArray("A\0", 2),
                   QByteArray("\0A", 2)},
                  20261213);
    for (int run = 0; run < 4000; ++run) {
        const QByteArray bytes = pieces.next(40);
        bool isText = false;
        const QString text = kv::DecodeImportText(bytes, &isText);
        // A refused input must also give empty text.
        if (!isText) {
            EXPECT_TRUE(text.isEmpty());
            continue;
        }
        // Whatever the bytes, accepted text never holds a NUL character.
        EXPECT_FALSE(text.contains(QChar(0))) << bytes.toHex().constData();
        for (const QChar separator : {QChar(u';'), QChar(u','), QChar(u'\t')}) {
            QList<int> lines;
            const QList<QStringList> rows = kv::ParseDelimitedText(text, separator, &lines);
            ASSERT_EQ(rows.size(), lines.size()) << bytes.toHex().constData();
            // Each \r and each \n is counted, so "\r\n" counts twice. This makes an upper bound
            // that is never below the real number of lines.
            const int lineCount = int(text.count(u'\n') + text.count(u'\r')) + 1;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // Line numbers start at 1 or later and strictly increase from row to row.
                EXPECT_GE(lines[i], i == 0 ? 1 : lines[i - 1] + 1) << bytes.toHex().constData();
                EXPECT_LE(lines[i], lineCount) << bytes.toHex().constData();
                // Even an empty line gives a row with one empty cell, never a row with no cells.
                EXPECT_FALSE(rows[i].isEmpty());
            }
        }
    }
}

// The fixture supplies a temporary folder through path().
class ReadersRandomFile : public TempDirTest
{
};

TEST_F(ReadersRandomFile, TheDefinitionsReaderReadsWholeOrRefusesAndWhatItReadSavesBack)
{
    // Texts for the elements, and pieces that break or bend a file when dropped anywhere.
    Pieces texts({"Socios por población", "SELECT Nombre, Saldo FROM Asociados", "&#13;", "&amp;",
                  "&lt;grafico-diseno version=&quot;1&quot;/&gt;", "\xF0\x9F\x98\x80", "\r\n", "\r",
                  "\t", "&#x1F600;", "<![CDATA[a<b]]>", "<!-- c -->", "á", "x"},
                 1213);
    // These pieces break the XML or bend it: stray markup characters, a bad byte, character
    // references to forbidden code points, a second version, and unbalanced elements.
    Pieces breakers({"<", ">", "&", "\"", "</grafico>", "<grafico IdGrafico=\"1\">",
                     "version=\"2\"", "\xFF", "&#1;", "&#xD800;", "]]>", "<SQL>"},
                    1214);
    // A generator apart from the two Pieces, so the shape of each file does not depend on what
    // went inside it.
    std::mt19937 rng(1215);
    const QString file = path("Asociados.xml");
    const QString again = path("Copia.xml");
    int whole = 0;
    const int runs = 400;
    for (int run = 0; run < runs; ++run) {
        QByteArray bytes = "<kovaria-graficos version=\"1\">";
        // From 0 to 3 charts, with ids 1 to 5 so repeated ids also come up.
        const int rows = int(rng() % 4);
        for (int r = 0; r < rows; ++r) {
            bytes += "<grafico IdGrafico=\"" + QByteArray::number(int(rng() % 5) + 1) + "\">";
            for (const char *element : {"Titulo", "SQL", "Chart"})
                if (rng() % 4 != 0)
                    bytes += QByteArray("<") + element + ">" + texts.next(8) + "</" + element + ">";
            bytes += "</grafico>";
        }
        bytes += "</kovaria-graficos>";
        // A value of 0 inserts a piece, 1 cuts the file short, and 2 or 3 leave it as made, so
        // about half the files stay well formed.
        switch (rng() % 4) {
        case 0: // a piece dropped anywhere
            // The position runs from 0 to the size inclusive, so the piece can also land after the
            // last byte.
            bytes.insert(qsizetype(rng() % unsigned(bytes.size() + 1)), breakers.next(2));
            break;
        case 1: // cut short
            bytes.truncate(qsizetype(rng() % unsigned(bytes.size() + 1)));
            break;
        default: // as made
            break;
        }
        {
            // The file sits in its own block, so it is closed and flushed before Load reads it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        kv::charts::ChartDefinitions defs;
        QString error;
        // A refusal must come with an error message and no rows, so a file is read either whole or
        // not at all.
        if (!defs.Load(file, &error)) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(defs.Rows.empty());
            continue;
        }
        ++whole;
        for (const kv::charts::ChartDefinition &d : defs.Rows)
            EXPECT_LE(d.Titulo.size(), kv::charts::kTitleLength);
        // Whatever was read must save and load again with the same three fields in the same order.
        ASSERT_TRUE(defs.Save(again, &error)) << qPrintable(error) << bytes.constData();
        kv::charts::ChartDefinitions back;
        ASSERT_TRUE(back.Load(again, &error)) << qPrintable(error);
        ASSERT_EQ(back.Rows.size(), defs.Rows.size());
        for (std::size_t i = 0; i < back.Rows.size(); ++i) {
            EXPECT_EQ(back.Rows[i].Titulo, defs.Rows[i].Titulo);
            EXPECT_EQ(back.Rows[i].SQL, defs.Rows[i].SQL);
            EXPECT_EQ(back.Rows[i].Chart, defs.Rows[i].Chart);
        }
    }
    // Both ways are taken: some inputs read whole, some are refused.
    EXPECT_GT(whole, 0);
    // With both bounds, the generator is shown to produce readable files as well as refused ones.
    EXPECT_LT(whole, runs);
}

} // namespace
