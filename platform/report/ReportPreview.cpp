#include "platform/report/ReportPreview.h"

#include <QPrintDialog>
#include <QPrinter>

namespace kv::report
{

namespace
{

void preparePrinter(const ReportDocument &doc, QPrinter *printer)
{
    printer->setFullPage(true);
    if (doc.layout)
        preparePageLayout(*doc.layout, printer);
}

} // namespace

ReportPreview::ReportPreview(QWidget *parent)
    : ReportPreview(new QPrinter(QPrinter::HighResolution), parent)
{
}

ReportPreview::ReportPreview(QPrinter *printer, QWidget *parent)
    : QPrintPreviewWidget(printer, parent), m_printer(printer)
{
    preparePrinter(m_doc, printer);
    connect(this, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *target) { paintDocument(m_doc, target); });
    fitInView();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setDocument(ReportDocument doc)
{
    m_doc = std::move(doc);
    preparePrinter(m_doc, m_printer.get());
    updatePreview();
}

void ReportPreview::setZoomStep(ZoomStep step)
{
    m_zoom = step;
    switch (step) {
    case ZoomStep::WholePage:
        fitInView();
        break;
    case ZoomStep::PageWidth:
        fitToWidth();
        break;
    case ZoomStep::Actual:
        setZoomMode(CustomZoom);
        setZoomFactor(1.0);
        break;
    }
}

void ReportPreview::nextZoomStep()
{
    setZoomStep(m_zoom == ZoomStep::WholePage   ? ZoomStep::PageWidth
                : m_zoom == ZoomStep::PageWidth ? ZoomStep::Actual
                                                : ZoomStep::WholePage);
}

bool printDocument(const ReportDocument &doc, QPrinter *printer)
{
    preparePrinter(doc, printer);
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0)
        return paintDocument(doc, printer, printer->fromPage() - 1, printer->toPage() - 1);
    return paintDocument(doc, printer);
}

bool printWithDialog(const ReportDocument &doc, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(doc, &printer);
    printer.setFromTo(1, doc.pageCount());
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, std::max(1, doc.pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return printDocument(doc, &printer);
}

} // namespace kv::report
