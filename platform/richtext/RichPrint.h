#pragma once
// Printing a letter on its own page setup. The same routine feeds the printer, PDF files and the
// print preview (connect QPrintPreviewWidget::paintRequested to it), so the preview shows exactly
// the printed pages. Fields print like the text around them, without their screen background.

class QPagedPaintDevice;

namespace kv
{

class RichDocument;

// Lays the document out on the device's pages (the document's page size, orientation and margins
// are applied to the device first) and paints every page. Answers the number of pages.
int printDocument(const RichDocument &doc, QPagedPaintDevice *device);

} // namespace kv
