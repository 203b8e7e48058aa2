#pragma once
// The report on screen and on the printer: a print preview over a laid-out report, with the
// zoom steps the report screen cycles through, and printing after the print dialog.

#include "platform/report/ReportEngine.h"

#include <QPrintPreviewWidget>
#include <memory>

class QPrinter;

namespace kv::report
{

class ReportPreview : public QPrintPreviewWidget
{
    Q_OBJECT
public:
    enum class ZoomStep { WholePage, PageWidth, Actual };

    explicit ReportPreview(QWidget *parent = nullptr);
    ~ReportPreview() override;

    void setDocument(ReportDocument doc);
    const ReportDocument &document() const { return m_doc; }

    ZoomStep zoomStep() const { return m_zoom; }
    void setZoomStep(ZoomStep step);
    // Whole page -> page width -> 100 % -> whole page.
    void nextZoomStep();

private:
    ReportPreview(QPrinter *printer, QWidget *parent);

    std::unique_ptr<QPrinter> m_printer;
    ReportDocument m_doc;
    ZoomStep m_zoom = ZoomStep::WholePage;
};

// Paints the report on printer (set up for the report's paper first).
bool printDocument(const ReportDocument &doc, QPrinter *printer);
// Shows the print dialog, then prints; false when the user cancels or printing fails.
bool printWithDialog(const ReportDocument &doc, QWidget *parent);

} // namespace kv::report
