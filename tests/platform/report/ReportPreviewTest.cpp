// The preview shows the report's pages and paints only those in view; printing goes through the
// same painting, page by page.
#include "platform/report/ReportPreview.h"
#include "PdfText.h"
#include "tests/support/TempDir.h"

#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv::report;

namespace
{

// Builds 100 rows, each a single "Nombre" text value "Socio 0" to "Socio 99", and a default layout
// whose detail band is 8 tall, so the report runs to several pages; the preview test needs at
// least three.
struct Members {
    Members()
    {
        for (int i = 0; i < 100; ++i)
            rows.addRow({QStringLiteral("Socio %1").arg(i)});
        // The layout is made from the rows first and the detail height is set afterwards, so the
        // report uses 8 whatever height makeDefaultLayout chose.
        layout = makeDefaultLayout(rows);
        layout.detail.height = 8;
    }
    // Member initializers run before the constructor body, so the "Nombre" column already exists
    // when the loop adds its rows.
    ReportRows rows{{{"Nombre", "Nombre", FieldType::Text}}};
    ReportLayout layout;
};

} // namespace

class ReportPreviewTest : public TempDirTest
{
};

TEST_F(ReportPreviewTest, PreviewShowsEveryPageAndZoomCyclesBackToWholePage)
{
    Members m;
    ReportPreview preview;
    // The spy is attached before setReport and show, so a count emitted while the report is set up
    // is still recorded.
    QSignalSpy counted(&preview, &ReportPreview::counted);
    preview.resize(600, 800);
    preview.setReport(std::make_shared<PagedReport>(m.layout, m.rows));
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    // A short report is counted before it shows.
    ASSERT_EQ(counted.count(), 1);
    // The count is the first argument of the first emission; the preview must report the same
    // number.
    const int pages = counted.first().first().toInt();
    EXPECT_EQ(preview.pageCount(), pages);
    ASSERT_GE(pages, 3);
    preview.setCurrentPage(3);
    EXPECT_EQ(preview.currentPage(), 3);
    // A page past the end is clamped: asking for pages + 5 leaves the last page current.
    preview.setCurrentPage(pages + 5);
    EXPECT_EQ(preview.currentPage(), pages);

    // Scrolling back to the top makes the first page current again.
    QSignalSpy moved(&preview, &ReportPreview::currentPageChanged);
    // Scrolling to the top from the last page must make page 1 current and emit currentPageChanged
    // exactly once.
    preview.verticalScrollBar()->setValue(0);
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(moved.count(), 1);

    EXPECT_EQ(preview.zoomStep(), ReportPreview::ZoomStep::WholePage);
    // The scroll range at WholePage is kept so that, after a full cycle through the three steps,
    // an equal range shows the whole-page zoom is really back.
    const int wholePageRange = preview.verticalScrollBar()->maximum();
    preview.nextZoomStep();
    EXPECT_EQ(preview.zoomStep(), ReportPreview::ZoomStep::PageWidth);
    preview.nextZoomStep();
    EXPECT_EQ(preview.zoomStep(), ReportPreview::ZoomStep::Actual);
    preview.nextZoomStep();
    EXPECT_EQ(preview.zoomStep(), ReportPreview::ZoomStep::WholePage);
    EXPECT_EQ(preview.verticalScrollBar()->maximum(), wholePageRange);
}

TEST_F(ReportPreviewTest, PrinterReceivesThePagesAskedFor)
{
    Members m;
    PagedReport report(m.layout, m.rows);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("impreso.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    // With the range 2 to 3 the PDF gets two pages, and its first page (pdfText index 1) is report
    // page 2, whose text reads "Página 2 de N", where N is the report's total page count.
    printer.setFromTo(2, 3);
    QString error;
    ASSERT_TRUE(printReport(report, &printer, &error)) << qPrintable(error);
    EXPECT_EQ(pdfPageCount(path("impreso.pdf")), 2);
    const QString second = QStringLiteral("Página 2 de %1").arg(report.pageCount());
    EXPECT_TRUE(pdfText(path("impreso.pdf"), 1).contains(second));
}
