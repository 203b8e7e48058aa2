// A print that goes to a file goes through the one writer: a preview of a printer set to print to
// a file writes nothing, the print itself writes the PDF whole, and a file replaced keeps its mode.
#include "platform/report/ReportEngine.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(PrintToFile, APreviewWritesNothingAndThePrintWritesTheWholeFile)
{
    QTemporaryDir tmp;
    const QString file = QDir(tmp.path()).filePath(QStringLiteral("grafico.pdf"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly)); // the test's own file
        old.write("antes");
    }
    ASSERT_TRUE(
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    QPrintPreviewWidget preview(&printer);
    int painted = 0;
    QString error;
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter *p) {
        ++painted;
        EXPECT_TRUE(kv::report::printOrWriteFile(
            p,
            [](QPagedPaintDevice *device) {
                QPainter painter(device);
                painter.drawText(100, 100, QStringLiteral("Asociados por población"));
                return painter.end();
            },
            &error))
            << qPrintable(error);
    });
    preview.updatePreview();
    ASSERT_GE(painted, 1);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("antes")) << "the preview wrote the file";
    read.close();

    preview.print();
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_TRUE(read.readAll().startsWith("%PDF"));
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << qPrintable(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).join(u' '));
}

} // namespace
