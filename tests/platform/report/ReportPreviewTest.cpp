// The preview shows the laid-out pages; printing goes through the same painting.
#include "platform/report/ReportPreview.h"
#include "PdfText.h"
#include "tests/support/TempDir.h"

#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv::report;

namespace
{

ReportDocument severalPages()
{
    ReportRows rows({{"Nombre", "Nombre", FieldType::Text}});
    for (int i = 0; i < 100; ++i)
        rows.addRow({QStringLiteral("Socio %1").arg(i)});
    ReportLayout l = makeDefaultLayout(rows);
    l.detail.height = 8;
    return layoutReport(l, rows);
}

} // namespace

class ReportPreviewTest : public TempDirTest
{
};

TEST_F(ReportPreviewTest, PreviewShowsEveryPageAndZoomCyclesBackToWholePage)
{
    ReportPreview preview;
    preview.resize(600, 800);
    preview.setDocument(severalPages());
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_EQ(preview.pageCount(), preview.document().pageCount());
    ASSERT_GE(preview.pageCount(), 3);
    preview.setCurrentPage(3);
    EXPECT_EQ(preview.currentPage(), 3);

    EXPECT_EQ(preview.zoomStep(), ReportPreview::ZoomStep::WholePage);
    preview.nextZoomStep();
    EXPECT_EQ(preview.zoomMode(), QPrintPreviewWidget::FitToWidth);
    preview.nextZoomStep();
    EXPECT_EQ(preview.zoomMode(), QPrintPreviewWidget::CustomZoom);
    EXPECT_DOUBLE_EQ(preview.zoomFactor(), 1.0);
    preview.nextZoomStep();
    EXPECT_EQ(preview.zoomMode(), QPrintPreviewWidget::FitInView);
}

TEST_F(ReportPreviewTest, PrinterReceivesThePagesAskedFor)
{
    const ReportDocument doc = severalPages();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("impreso.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    ASSERT_TRUE(printDocument(doc, &printer));
    EXPECT_EQ(pdfPageCount(path("impreso.pdf")), 2);
    const QString second = QStringLiteral("Página 2 de %1").arg(doc.pageCount());
    EXPECT_TRUE(pdfText(path("impreso.pdf"), 1).contains(second));
}
