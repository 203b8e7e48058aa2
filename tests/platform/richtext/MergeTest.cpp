// Mail merge into one document and printing of the result.
#include "LetterFixture.h"
#include "platform/richtext/RichPrint.h"
#include "tests/platform/report/PdfText.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextTable>
#include <gtest/gtest.h>

using kv::RichDocument;

namespace
{

// Each copy is loaded afresh from the saved file, so every member starts from the letter's fields,
// not from a copy already filled in; an ASSERT failing here stops only this helper, and the
// calling test goes on.
class DocumentMergeTest : public TempDirTest
{
protected:
    // Merges the letter saved at `file` for each member, the way the letters screen does: load,
    // replace the fields, append.
    static void merge(RichDocument &target, const QString &file,
                      const std::vector<QMap<QString, QString>> &members)
    {
        for (const auto &member : members) {
            RichDocument copy;
            ASSERT_TRUE(copy.load(file));
            kv::replaceFields(copy.document(), member);
            target.append(copy);
        }
    }

    // Counts "/Type /Page" objects in the raw file; \b keeps "/Pages" out of the count, Latin-1
    // keeps every byte, and -1 means the file could not be opened.
    static int pdfPages(const QString &file)
    {
        QFile pdf(file);
        if (!pdf.open(QIODevice::ReadOnly))
            return -1;
        return int(QString::fromLatin1(pdf.readAll())
                       .count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))));
    }

    // The second member's keys are written "nombre" and "APELLIDOS", yet the test expects "Luis
    // Pérez", so field names are matched regardless of case.
    const std::vector<QMap<QString, QString>> members = {
        {{"Nombre", "Ana"}, {"Apellidos", "García"}, {"Poblacion", "Sevilla"}},
        {{"nombre", "Luis"}, {"APELLIDOS", "Pérez"}, {"Poblacion", "Cádiz"}},
        {{"Nombre", "Marta"}, {"Apellidos", "Núñez"}, {"Poblacion", "Jaén"}},
    };
};

TEST_F(DocumentMergeTest, ThreeMembersGiveThreeCopiesEachOnNewPages)
{
    auto letter = kvtest::makeLetter();
    ASSERT_TRUE(letter->save(path("carta.rvf")));

    RichDocument merged;
    merge(merged, path("carta.rvf"), members);
    QTextDocument *doc = merged.document();

    // After the merge no field is left in the document.
    EXPECT_TRUE(kv::listFields(doc).isEmpty());
    QStringList greetings, places;
    std::vector<bool> breaks;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.text().startsWith(QStringLiteral("Estimado"))) {
            greetings << b.text();
            // Only copies after the first start on a new page, giving {false, true, true} for the
            // three greetings.
            breaks.push_back(b.blockFormat().pageBreakPolicy() &
                             QTextFormat::PageBreak_AlwaysBefore);
        }
        if (b.text().startsWith(QStringLiteral("Vive en"))) {
            places << b.text();
            // Still inside the nested table of its copy.
            QTextCursor c(b);
            // The block must be in a table whose parent frame is itself a table: replacing
            // «Poblacion» keeps the nesting of each copy.
            ASSERT_NE(c.currentTable(), nullptr);
            EXPECT_NE(qobject_cast<QTextTable *>(c.currentTable()->parentFrame()), nullptr);
        }
    }
    EXPECT_EQ(
        greetings,
        QStringList({"Estimado Ana García:", "Estimado Luis Pérez:", "Estimado Marta Núñez:"}));
    EXPECT_EQ(breaks, std::vector<bool>({false, true, true}));
    EXPECT_EQ(places, QStringList({"Vive en Sevilla", "Vive en Cádiz", "Vive en Jaén"}));
    // The typed mark is text and stays as written in every copy.
    EXPECT_EQ(doc->toPlainText().count(QStringLiteral("«Nombre» escrito a mano")), 3);
    // The pictures are shared by the copies, not repeated.
    EXPECT_EQ(merged.usedPictureNames(), letter->usedPictureNames());

    // Each copy has two pages (its own explicit page break): six pages in all.
    QPdfWriter pdf(path("cartas.pdf"));
    // Three copies of two pages each make six, both as printDocument's returned count and as pages
    // in the file.
    EXPECT_EQ(kv::printDocument(merged, &pdf), 6);
    EXPECT_EQ(pdfPages(path("cartas.pdf")), 6);
}

TEST_F(DocumentMergeTest, AppendedDifferentPictureOfTheSameNameIsRenamed)
{
    RichDocument first, second;
    QTextCursor a(first.document());
    first.insertPictureItem(a, first.addPicture("logo.png", kvtest::pictureBytes("PNG", Qt::red)));
    QTextCursor b(second.document());
    second.insertPictureItem(b,
                             second.addPicture("logo.png", kvtest::pictureBytes("PNG", Qt::green)));

    // Both pictures are named "logo.png" but hold different bytes, so the appended one is renamed
    // "logo (2).png" and keeps its green data.
    first.append(second);
    EXPECT_EQ(first.usedPictureNames(), QStringList({"logo.png", "logo (2).png"}));
    EXPECT_EQ(first.pictures().value("logo (2).png").data,
              second.pictures().value("logo.png").data);
    // The image the document shows under the new name is the green one, so the appended copy
    // points at its own picture, not the first letter's red one.
    const QImage shown = first.document()
                             ->resource(QTextDocument::ImageResource, QUrl("logo (2).png"))
                             .value<QImage>();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(DocumentMergeTest, PrintUsesThePageSetupAndFlowsOntoPages)
{
    auto letter = kvtest::makeLetter();
    QPdfWriter pdf(path("carta.pdf"));
    EXPECT_EQ(kv::printDocument(*letter, &pdf), 2);
    // The writer takes the letter's page layout, landscape Letter with its margins.
    EXPECT_TRUE(pdf.pageLayout().isEquivalentTo(letter->pageLayout()));

    // A letter too long for one page flows onto more pages.
    RichDocument longLetter;
    QTextCursor c(longLetter.document());
    // Two hundred lines of text need more than three pages.
    for (int i = 0; i < 200; ++i)
        c.insertText(QStringLiteral("Línea %1 de la carta\n").arg(i));
    QPdfWriter longPdf(path("larga.pdf"));
    EXPECT_GT(kv::printDocument(longLetter, &longPdf), 3);
}

TEST_F(DocumentMergeTest, PreviewShowsThePrintedPages)
{
    auto letter = kvtest::makeLetter();
    QPrinter printer;
    QPrintPreviewWidget preview(&printer);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &preview,
                     [&](QPrinter *p) { kv::printDocument(*letter, p); });
    preview.updatePreview();
    EXPECT_EQ(preview.pageCount(), 2);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(DocumentMergeTest, EachPrintedPageHoldsOnlyItsOwnMembersLetter)
{
    // The test reads text back from the PDF and is skipped where pdftotext cannot be found.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    RichDocument letter;
    QTextCursor c(letter.document());
    c.insertText(QStringLiteral("Estimado/a "));
    kv::insertField(c, QStringLiteral("Nombre"));
    c.insertText(QStringLiteral(":"));
    // Six short paragraphs keep each copy to one page, so 13 members make 13 pages.
    for (int i = 0; i < 6; ++i) {
        c.insertBlock();
        c.insertText(QStringLiteral("Le escribimos para recordarle la asamblea del próximo mes."));
    }
    ASSERT_TRUE(letter.save(path("carta.rvf")));
    std::vector<QMap<QString, QString>> thirteen;
    for (int i = 1; i <= 13; ++i)
        thirteen.push_back({{"Nombre", QStringLiteral("Socio %1").arg(i)}});
    RichDocument merged;
    merge(merged, path("carta.rvf"), thirteen);

    QPdfWriter pdf(path("cartas.pdf"));
    ASSERT_EQ(kv::printDocument(merged, &pdf), 13);
    for (int page = 1; page <= 13; ++page) {
        const QString text = pdfText(path("cartas.pdf"), page);
        // Page n must hold exactly one greeting, and it must be for "Socio n": no copy spills onto
        // its neighbour's page.
        EXPECT_EQ(text.count(QStringLiteral("Estimado/a")), 1) << page << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Estimado/a Socio %1:").arg(page))) << page;
    }
}

TEST_F(DocumentMergeTest, AParagraphFlowingOverPagesPrintsEachLineOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // One paragraph of 300 lines, followed by a short one, both in red on a grey background.
    RichDocument letter;
    QTextCursor c(letter.document());
    QTextCharFormat coloured;
    coloured.setForeground(Qt::red);
    coloured.setBackground(Qt::lightGray);
    for (int i = 0; i < 300; ++i)
        c.insertText(QStringLiteral("renglón%1").arg(i) + QChar(QChar::LineSeparator), coloured);
    c.insertBlock();
    c.insertText(QStringLiteral("Despedida"));
    QPdfWriter pdf(path("larga.pdf"));
    const int pages = kv::printDocument(letter, &pdf);
    ASSERT_GT(pages, 3);
    QString all;
    for (int page = 1; page <= pages; ++page)
        all += pdfText(path("larga.pdf"), page);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("renglón%1\\b").arg(i))), 1) << i;
    EXPECT_EQ(all.count(QStringLiteral("Despedida")), 1);
}

TEST_F(DocumentMergeTest, PrintedLetterReadsAsTypedInAFontWithLigatures)
{
    RichDocument letter;
    QTextCursor c(letter.document());
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("DejaVu Sans")}); // it joins "fi" and "fl" into one glyph
    c.insertText(QStringLiteral("Oficina de Fuenlabrada, flores y afiliados"), f);
    const QString file = path("oficina.pdf");
    {
        QPdfWriter pdf(file);
        ASSERT_EQ(kv::printDocument(letter, &pdf), 1);
    }
    QProcess p;
    // pdftotext writes to standard output ("-"); simplified collapses its line breaks and spacing,
    // and the result must equal the typed sentence, so the joined glyphs must read back as their
    // separate letters.
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    EXPECT_EQ(text, QStringLiteral("Oficina de Fuenlabrada, flores y afiliados"));
}

} // namespace
