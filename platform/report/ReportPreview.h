#pragma once
// The report on screen and on the printer. The preview shows the pages of a report one under the
// other and lays out and paints only those in view, so the first page shows at once however long
// the report; meanwhile it counts the pages a slice at a time while the program is idle and says
// so when the count is known. Zoom steps are those the report screen cycles through.

#include "platform/report/ReportEngine.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <memory>

class QPrinter;

namespace kv::report
{

class ReportPreview : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class ZoomStep { WholePage, PageWidth, Actual };

    explicit ReportPreview(QWidget *parent = nullptr);
    ~ReportPreview() override;

    // Shows the report from its first page and starts counting its pages.
    void setReport(std::shared_ptr<PagedReport> report);
    const std::shared_ptr<PagedReport> &report() const { return m_report; }

    // Pages that can be shown: all of them once counted, those counted so far before.
    int pageCount() const;
    // 1-based; 0 without a report.
    int currentPage() const;
    void setCurrentPage(int page);
    bool isCounted() const { return m_report && m_report->isCounted(); }
    // Counts the rest of the pages now; false when progress stopped it.
    bool finishCount(const Progress &progress = {});
    // Whether the pages are being counted while the program is idle.
    bool isCounting() const { return m_counter.isActive(); }
    // Stops counting while idle; the pages counted so far stay shown and finishCount goes on
    // from there. Nothing happens when the count is not running.
    void stopCount();
    // Each step of the count while idle goes through this many rows (0, the default: as many as
    // it can in a short time). From the next report set.
    void setCountStepRows(int rows) { m_stepRows = std::max(0, rows); }
    // Whether the count was stopped before it was finished.
    bool isCountStopped() const { return m_countStopped; }

    ZoomStep zoomStep() const { return m_zoom; }
    void setZoomStep(ZoomStep step);
    // Whole page -> page width -> 100 % -> whole page.
    void nextZoomStep();

signals:
    void currentPageChanged();
    // The page count became known (the end of the first pass).
    void counted(int pages);
    // Told after each step of the count while idle with the pages counted so far.
    void countProgress(int pages);
    // The count while idle began, was stopped or ended: isCounting() tells which.
    void countingChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double scale() const; // pixels per millimetre
    QSize pageSize() const;
    int pitch() const; // a page and the gap below it
    void updateScrollBars();
    void countSlice();
    void pagesGrew();
    void followScroll();
    const QImage &pageImage(int page);

    std::shared_ptr<PagedReport> m_report;
    ZoomStep m_zoom = ZoomStep::WholePage;
    int m_current = 0; // 0-based
    bool m_settingPage = false;
    bool m_countStopped = false;
    int m_stepRows = 0;
    QTimer m_counter;
    struct Cached {
        int page = -1;
        double scale = 0;
        bool counted = false;
        QImage image;
    };
    QVector<Cached> m_cache; // the pages painted last, newest first
};

// Paints the report's pages in the printer's range on printer (set up for the report's paper
// first), page by page, telling progress the pages done; a stop aborts the print job. Printing
// to a PDF file writes it whole or not at all. *error says why it failed or stopped, *cancelled
// tells a stop from a failure.
bool printReport(PagedReport &report, QPrinter *printer, QString *error,
                 const Progress &progress = {}, bool *cancelled = nullptr);
// Shows the print dialog for the report's pages. False when the user cancels it.
bool askPrinter(const PagedReport &report, QPrinter *printer, QWidget *parent);

} // namespace kv::report
