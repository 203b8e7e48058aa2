// The HTML the bulk e-mail sender reads: "carta.html" with its pictures beside it.
#include "platform/richtext/HtmlExport.h"
#include "LetterFixture.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace
{

class LetterHtmlExportTest : public TempDirTest
{
protected:
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The lines holding "src=", and the file names the sender takes from them: from the first
    // "src=" (never at the start of a line) and its quote up to the next quote.
    QStringList srcLines(const QString &html, QStringList *names) const
    {
        QStringList lines;
        for (const QString &line : html.split(QLatin1Char('\n'))) {
            const qsizetype p = line.indexOf(QLatin1String("src="));
            if (p < 0)
                continue;
            lines << line;
            EXPECT_GT(p, 0) << line.toStdString();
            const QString rest = line.mid(p + 5, 200);
            names->append(rest.left(rest.indexOf(QLatin1Char('"'))));
        }
        return lines;
    }
};

TEST_F(LetterHtmlExportTest, WritesCartaHtmlWithPicturesBesideIt)
{
    auto letter = kvtest::makeLetter();
    // A picture used twice is written once and referenced twice.
    QTextCursor c(letter->document());
    c.movePosition(QTextCursor::End);
    letter->insertPictureItem(c, QStringLiteral("logo asociación.png"));
    // An old picture of the same name is overwritten.
    QFile old(path("carta1.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("viejo");
    old.close();

    QString error;
    ASSERT_TRUE(
        kv::exportHtml(*letter, path("carta.html"), "/home/ana/Cartas/Cuota 2027.rvf", &error))
        << error.toStdString();

    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files),
              QStringList({"carta.html", "carta1.png", "carta2.jpg"}));
    EXPECT_EQ(read("carta1.png"), letter->pictures().value("logo asociación.png").data);
    EXPECT_EQ(read("carta2.jpg"), letter->pictures().value("Firma.jpg").data);

    const QString html = QString::fromUtf8(read("carta.html"));
    QStringList names;
    EXPECT_EQ(srcLines(html, &names),
              QStringList({"--><img src=\"carta1.png\" /><!--", "--><img src=\"carta2.jpg\" /><!--",
                           "--><img src=\"carta1.png\" /><!--"}));
    EXPECT_EQ(names, QStringList({"carta1.png", "carta2.jpg", "carta1.png"}));

    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\" />")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Cuota 2027.rvf</title>")));
    EXPECT_FALSE(html.contains(QStringLiteral("/home/ana")));
    for (const char *mark : {"Estimado «Nombre»", "«Apellidos»", "Vive en «Poblacion»"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(mark))) << mark;

    // The line breaks around pictures add no text: read back, the paragraph is one line.
    QTextDocument shown;
    shown.setHtml(html);
    EXPECT_TRUE(shown.toPlainText().contains(
        QStringLiteral("nuestra web y el logotipo \uFFFC y la firma \uFFFC\nSegunda página")));
}

TEST_F(LetterHtmlExportTest, UnwritableFolderIsReported)
{
    auto letter = kvtest::makeLetter();
    QString error;
    EXPECT_FALSE(kv::exportHtml(*letter, path("no/existe/carta.html"), "carta.rvf", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se puede escribir el archivo «")))
        << error.toStdString();
}

} // namespace
