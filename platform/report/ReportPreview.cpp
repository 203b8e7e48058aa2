/*
 * Shows a PagedReport as pages stacked one under the other in a scroll area and paints only the
 * pages in view, keeping the latest page images in a small cache with the most recently used
 * first. A zero-interval timer counts the report's pages in time-boxed slices while the program is
 * idle. setReport counts what fits before the first paint and starts the timer for the rest;
 * countSlice grows the scroll range through pagesGrew and, once the count is known, clears the
 * cache and emits counted. m_settingPage marks scrolls the code makes itself, so followScroll does
 * not undo the page just set. printReport and askPrinter fit the printer to the report's layout
 * before printing or showing the dialog.
 */
#include "platform/report/ReportPreview.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv::report
{

namespace
{

// Used both as the margin around the pages and as the gap between them: pitch() adds it below
// every page.
constexpr int kGap = 10;           // pixels around the pages
// Once the cache holds more images than this, the least recently used one is dropped.
constexpr int kCachedPages = 4;    // pages kept painted
constexpr int kSliceMs = 40;       // the longest the count holds the program at a time
constexpr int kFirstSliceMs = 150; // counted before the first page shows: small reports whole
// Rows per count call when no fixed step is set; the clock is checked only between calls, so a
// slice can run over its time by one call.
constexpr int kSliceRows = 256;

// Full-page mode makes the painter's origin the corner of the paper rather than the printable
// area, which preparePageLayout then builds on.
void preparePrinter(const ReportLayout &layout, QPrinter *printer)
{
    printer->setFullPage(true);
    preparePageLayout(layout, printer);
}

} // namespace

// With a zero interval the timer fires whenever the event loop has no other events, so the count
// runs between the user's input and repaints.
ReportPreview::ReportPreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    setBackgroundRole(QPalette::Dark);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    m_counter.setInterval(0);
    connect(&m_counter, &QTimer::timeout, this, &ReportPreview::countSlice);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setReport(std::shared_ptr<PagedReport> report)
{
    // Taken before stop() so that countingChanged is emitted only when the running state really
    // differs once the new report is set.
    const bool wasCounting = m_counter.isActive();
    m_counter.stop();
    m_countStopped = false;
    m_report = std::move(report);
    // The cached images belong to the report being replaced.
    m_cache.clear();
    m_current = 0;
    if (m_report) {
        // A small report is counted before it shows; a long one goes on while the program is idle.
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        // A fixed step makes exactly one count call; otherwise the loop counts until done or until
        // kFirstSliceMs have passed.
        if (m_stepRows > 0)
            done = m_report->count(m_stepRows);
        while (!done && m_stepRows == 0 && clock.elapsed() < kFirstSliceMs)
            done = m_report->count(kSliceRows);
        if (!done)
            m_counter.start();
    }
    updateScrollBars();
    // The scroll resets below would otherwise reach followScroll through scrollContentsBy.
    m_settingPage = true;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_settingPage = false;
    viewport()->update();
    emit currentPageChanged();
    // Only when the whole count fitted into the first slice; otherwise countSlice emits counted
    // later.
    if (m_report && m_report->isCounted())
        emit counted(m_report->pageCount());
    if (wasCounting != m_counter.isActive())
        emit countingChanged();
}

void ReportPreview::stopCount()
{
    // A call while idle changes nothing and emits nothing.
    if (!m_counter.isActive())
        return;
    m_counter.stop();
    // Lets isCountStopped tell a partial count from a finished one; currentPageChanged is emitted
    // so listeners read the page state again.
    m_countStopped = true;
    emit countingChanged();
    emit currentPageChanged();
}

void ReportPreview::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed only while counting; at any other time it goes to the scroll area as
    // usual.
    if (event->key() == Qt::Key_Escape && isCounting()) {
        stopCount();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

int ReportPreview::pageCount() const
{
    // knownPages grows while the count runs, so this value and the scroll range grow with it.
    return m_report ? m_report->knownPages() : 0;
}

int ReportPreview::currentPage() const
{
    return m_report ? m_current + 1 : 0;
}

void ReportPreview::setCurrentPage(int page)
{
    if (!m_report)
        return;
    // Example: with 12 pages known, page 50 becomes 12 and page 0 becomes 1, giving m_current 11
    // and 0; max(1, …) keeps the range valid when no page is known yet.
    m_current = std::clamp(page, 1, std::max(1, pageCount())) - 1;
    m_settingPage = true;
    // Puts the top of the page's gap at the top of the view; QScrollBar clamps values beyond its
    // range.
    verticalScrollBar()->setValue(m_current * pitch());
    m_settingPage = false;
    viewport()->update();
    emit currentPageChanged();
}

bool ReportPreview::finishCount(const Progress &progress)
{
    if (!m_report)
        return true;
    if (!m_report->isCounted()) {
        const bool wasCounting = m_counter.isActive();
        m_counter.stop();
        // countAll counts the rest in one go, reporting to progress, and returns false if progress
        // stopped it.
        const bool done = m_report->countAll(progress);
        pagesGrew();
        if (done)
            countSlice(); // announces the count
        else
            m_countStopped = true;
        if (wasCounting)
            emit countingChanged();
        if (!done) {
            emit currentPageChanged();
            // The pages counted so far stay shown, and a later call goes on from there.
            return false;
        }
    }
    return true;
}

void ReportPreview::countSlice()
{
    if (!m_report) {
        m_counter.stop();
        return;
    }
    const bool wasCounted = m_report->isCounted();
    QElapsedTimer clock;
    clock.start();
    // Starts true when the report is already counted, so the call only announces the result.
    bool done = wasCounted;
    if (!done && m_stepRows > 0)
        done = m_report->count(m_stepRows);
    while (!done && m_stepRows == 0 && clock.elapsed() < kSliceMs)
        done = m_report->count(kSliceRows);
    // Runs on every tick, done or not, so the scroll range follows the pages known so far.
    pagesGrew();
    if (done) {
        const bool wasCounting = m_counter.isActive();
        m_counter.stop();
        m_countStopped = false;
        // Pages painted before the count was known show "…" for it.
        m_cache.clear();
        viewport()->update();
        emit counted(m_report->pageCount());
        emit currentPageChanged();
        if (wasCounting)
            emit countingChanged();
    } else {
        // Emitted only while the count is still unfinished.
        emit countProgress(m_report->knownPages());
    }
}

void ReportPreview::pagesGrew()
{
    // Repaints only when the new page count changed the scroll range.
    const int before = verticalScrollBar()->maximum();
    updateScrollBars();
    if (verticalScrollBar()->maximum() != before)
        viewport()->update();
}

void ReportPreview::setZoomStep(ZoomStep step)
{
    m_zoom = step;
    m_cache.clear();
    updateScrollBars();
    if (m_report)
        setCurrentPage(m_current + 1);
    viewport()->update();
}

void ReportPreview::nextZoomStep()
{
    // Cycles WholePage → PageWidth → Actual → WholePage.
    setZoomStep(m_zoom == ZoomStep::WholePage   ? ZoomStep::PageWidth
                : m_zoom == ZoomStep::PageWidth ? ZoomStep::Actual
                                                : ZoomStep::WholePage);
}

double ReportPreview::scale() const
{
    // max(1.0, …) keeps a zero page size from dividing by zero; without a report a fixed fallback
    // size is used.
    const double w = m_report ? std::max(1.0, m_report->layout().pageWidth) : 210;
    const double h = m_report ? std::max(1.0, m_report->layout().pageHeight) : 297;
    const double vw = viewport()->width() - 2 * kGap, vh = viewport()->height() - 2 * kGap;
    double s = 0;
    switch (m_zoom) {
    case ZoomStep::WholePage:
        // Example: an 800×600 viewport leaves 780×580 after the gaps; a 210×297 page gives
        // min(3.71, 1.95) = 1.95 pixels per millimetre.
        s = std::min(vw / w, vh / h);
        break;
    case ZoomStep::PageWidth:
        s = vw / w;
        break;
    case ZoomStep::Actual:
        // Logical dots per inch divided by millimetres per inch: 96 dpi gives about 3.78 pixels
        // per millimetre.
        s = logicalDpiX() / 25.4;
        break;
    }
    // The floor keeps a tiny or collapsed viewport from giving zero or negative scales.
    return std::max(s, 0.2);
}

QSize ReportPreview::pageSize() const
{
    if (!m_report)
        return {};
    const double s = scale();
    return QSize(int(std::lround(m_report->layout().pageWidth * s)),
                 int(std::lround(m_report->layout().pageHeight * s)));
}

int ReportPreview::pitch() const
{
    return pageSize().height() + kGap;
}

void ReportPreview::updateScrollBars()
{
    const QSize page = pageSize();
    // Worked out in 64 bits, since pages × pitch can pass int; example: 1000 pages at a pitch of
    // 600 give 600,010 pixels.
    const qint64 height = kGap + qint64(pageCount()) * pitch();
    const qint64 width = page.width() + 2 * kGap;
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    // Clamped to INT_MAX because the scroll bar range is an int.
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - view.height(), 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setRange(0, int(std::max<qint64>(0, width - view.width())));
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Taken before updateScrollBars, whose range change can move the scroll bar and let
    // followScroll change m_current.
    const int page = m_current + 1;
    m_cache.clear();
    updateScrollBars();
    // At Actual the scale does not depend on the viewport, so the scroll position stays as it is.
    if (m_report && m_zoom != ZoomStep::Actual)
        setCurrentPage(page);
}

void ReportPreview::scrollContentsBy(int, int dy)
{
    viewport()->update();
    // Only vertical movement can change the current page; horizontal movement just repaints.
    if (dy != 0 && !m_settingPage)
        followScroll();
}

void ReportPreview::followScroll()
{
    if (!m_report)
        return;
    // The page under the middle of the view is the current one.
    const int middle = verticalScrollBar()->value() + viewport()->height() / 2 - kGap;
    const int page = std::clamp(middle / std::max(1, pitch()), 0, std::max(0, pageCount() - 1));
    if (page != m_current) {
        m_current = page;
        emit currentPageChanged();
    }
}

const QImage &ReportPreview::pageImage(int page)
{
    const double s = scale();
    const bool isCounted = m_report->isCounted();
    // The key includes the counted flag because pages painted before the count was known show no
    // total. A hit moves to the front, which keeps the list in order of most recent use.
    for (int i = 0; i < m_cache.size(); ++i)
        if (m_cache[i].page == page && m_cache[i].scale == s && m_cache[i].counted == isCounted) {
            if (i > 0)
                m_cache.move(i, 0);
            return m_cache.first().image;
        }
    const QSize size = pageSize();
    // The image is made in device pixels while its logical size stays pageSize(), so it is sharp
    // on high-density screens.
    const qreal ratio = devicePixelRatioF();
    Cached c;
    c.page = page;
    c.scale = s;
    c.counted = isCounted;
    c.image = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
    c.image.setDevicePixelRatio(ratio);
    c.image.fill(Qt::white);
    {
        // The painter is scoped so that it ends before the image is moved into the cache.
        QPainter p(&c.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintPage(p, m_report->page(page), page, m_report->pageCount(), s);
    }
    m_cache.prepend(std::move(c));
    // Drops the oldest entries from the back.
    while (m_cache.size() > kCachedPages)
        m_cache.removeLast();
    // The reference is good only until the next change to the cache, so callers use it at once.
    return m_cache.first().image;
}

void ReportPreview::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    if (!m_report)
        return;
    const QSize page = pageSize();
    const int step = pitch();
    const int top = verticalScrollBar()->value();
    // Centred when the page is narrower than the view; otherwise kGap from the left, moved by the
    // horizontal scroll.
    const int x =
        std::max(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    // The first page whose slot reaches the top of the view; the loop stops at the first page
    // whose top lies below the viewport.
    const int firstPage = std::max(0, (top - kGap) / std::max(1, step));
    for (int i = firstPage; i < pageCount(); ++i) {
        const int y = kGap + i * step - top;
        if (y > viewport()->height())
            break;
        const QRect r(QPoint(x, y), page);
        // A translucent shadow offset by 3 pixels to the lower right.
        p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 90)); // shadow
        p.drawImage(r.topLeft(), pageImage(i));
        p.setPen(Qt::black);
        // Shrunk by one pixel so the outline falls inside the image's rectangle.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

bool printReport(PagedReport &report, QPrinter *printer, QString *error, const Progress &progress,
                 bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    preparePrinter(report.layout(), printer);
    int first = 0, last = -1;
    // A fromPage of 0 means no range was chosen, and then first 0 and last −1 are passed on; a
    // chosen range is turned from 1-based to 0-based.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = printer->fromPage() - 1;
        last = printer->toPage() - 1;
    }
    // Printed to a file: the file appears whole or not at all.
    if (printsToFile(printer))
        return exportPdf(report, printer->outputFileName(), error, progress, cancelled, first,
                         last);
    QPainter p;
    // begin fails when the printer cannot be opened; nothing is painted then.
    if (!p.begin(printer)) {
        if (error)
            *error = QStringLiteral("No se puede imprimir en «%1».").arg(printer->printerName());
        return false;
    }
    bool stopped = false;
    const bool ok = paintPages(p, report, printer, first, last, progress, &stopped);
    // Aborting the job keeps a stopped print from reaching the printer.
    if (stopped)
        printer->abort();
    // end() is called even after an abort, because begin() succeeded.
    const bool ended = p.end();
    if (cancelled)
        *cancelled = stopped;
    if (error && stopped)
        *error = QStringLiteral("Se ha cancelado la impresión del informe.");
    else if (error && !(ok && ended))
        *error = QStringLiteral("No se ha podido imprimir el informe en «%1».")
                     .arg(printer->printerName());
    // True only when painting and ending both succeeded and nothing stopped the job.
    return ok && ended && !stopped;
}

bool askPrinter(const PagedReport &report, QPrinter *printer, QWidget *parent)
{
    preparePrinter(report.layout(), printer);
    // At least 1, so the dialog gets a valid range even before any page is known; only the pages
    // counted so far are offered.
    const int pages = std::max(1, report.knownPages());
    printer->setFromTo(1, pages);
    QPrintDialog dialog(printer, parent);
    dialog.setMinMax(1, pages);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kv::report
