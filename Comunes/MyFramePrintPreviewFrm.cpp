/*
 * Shows a formatted document in a print-preview widget above a bottom panel with page arrows, a
 * "Página x de y" label, and Zoom, Print and Close buttons. The buttons only trigger the frame's
 * actions, so the toolbar or navigation pane and the panel share one set of handlers. Page moves
 * go through GoTo, which clamps the page and then calls UpdatePageInfo to re-enable the arrows and
 * rewrite the counter. The preview draws nothing until SetDocument supplies a document and asks
 * the widget to repaint. In toolbar mode the panel is hidden and the counter goes to a toolbar
 * static created in FillToolbar.
 */
#include "Comunes/MyFramePrintPreviewFrm.h"

#include "Comunes/MyApp.h"
#include "platform/report/ReportEngine.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TMyFramePrintPreview::TMyFramePrintPreview(TMyFrameMgr *mgr) : TMyFrame(mgr)
{
    SetDesignName(QStringLiteral("MyFramePrintPreview"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    RVPrintPreview = new QPrintPreviewWidget(this);
    RVPrintPreview->setZoomMode(QPrintPreviewWidget::FitInView);
    box->addWidget(RVPrintPreview, 1);

    pnlBottom = new QWidget(this);
    pnlBottom->setFixedHeight(33);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(2, 2, 2, 2);
    box->addWidget(pnlBottom);

    actFirst = AddFrameAction(QStringLiteral("Primera"), QStringLiteral("Page"), -1,
                              QStringLiteral("Primera página"));
    actPrevious = AddFrameAction(QStringLiteral("Anterior"), QStringLiteral("Page"), -1,
                                 QStringLiteral("Página anterior"));
    actNext = AddFrameAction(QStringLiteral("Siguiente"), QStringLiteral("Page"), -1,
                             QStringLiteral("Siguiente página"));
    actLast = AddFrameAction(QStringLiteral("Última"), QStringLiteral("Page"), -1,
                             QStringLiteral("Última página"));
    actZoom = AddFrameAction(QStringLiteral("&Zoom"), QStringLiteral("View"), -1,
                             QStringLiteral("Amplía o reduce la visión"));
    actPrint = AddFrameAction(QStringLiteral("&Imprimir"), kCatMain, 3,
                              QStringLiteral("Enviar el documento a la impresora"));
    SetActionCategory(actClose, kCatMain);
    // The close action was created first; it goes last, after Print.
    removeAction(actClose);
    addAction(actClose);

    // Builds a 25x25 arrow tool button on the bottom panel bound to the action, so the button
    // follows the action's enabled state.
    auto button = [this, bottom](QAction *a, Qt::ArrowType arrow) {
        auto *b = new QToolButton(pnlBottom);
        b->setDefaultAction(a);
        b->setArrowType(arrow);
        b->setFixedSize(25, 25);
        bottom->addWidget(b);
        return b;
    };
    btnFirst = button(actFirst, Qt::UpArrow);
    btnPrevious = button(actPrevious, Qt::LeftArrow);
    btnNext = button(actNext, Qt::RightArrow);
    btnLast = button(actLast, Qt::DownArrow);
    lblPage = new QLabel(QStringLiteral("?"), pnlBottom);
    bottom->addSpacing(4);
    bottom->addWidget(lblPage);
    bottom->addStretch(1);
    btnZoom = new QPushButton(QStringLiteral("&Zoom"), pnlBottom);
    btnPrint = new QPushButton(QStringLiteral("&Imprimir"), pnlBottom);
    btnClose = new QPushButton(QStringLiteral("Cerrar"), pnlBottom);
    for (QPushButton *b : {btnZoom, btnPrint, btnClose})
        bottom->addWidget(b);
    connect(btnZoom, &QPushButton::clicked, actZoom, &QAction::trigger);
    connect(btnPrint, &QPushButton::clicked, actPrint, &QAction::trigger);
    connect(btnClose, &QPushButton::clicked, actClose, &QAction::trigger);

    connect(actFirst, &QAction::triggered, this, [this] { GoTo(1); });
    // Previous and Next step from the current page and rely on GoTo's clamp, so Previous on page 1
    // stays on page 1.
    connect(actPrevious, &QAction::triggered, this, [this] { GoTo(CurrentPage() - 1); });
    connect(actNext, &QAction::triggered, this, [this] { GoTo(CurrentPage() + 1); });
    connect(actLast, &QAction::triggered, this, [this] { GoTo(PageCount()); });
    // Zoom cycles FitInView, then FitToWidth, then 100% custom zoom, then back. Any other mode,
    // such as a custom zoom set elsewhere, returns to FitInView.
    connect(actZoom, &QAction::triggered, this, [this] {
        switch (RVPrintPreview->zoomMode()) {
        case QPrintPreviewWidget::FitInView:
            RVPrintPreview->setZoomMode(QPrintPreviewWidget::FitToWidth);
            break;
        case QPrintPreviewWidget::FitToWidth:
            RVPrintPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
            RVPrintPreview->setZoomFactor(1.0);
            break;
        default:
            RVPrintPreview->setZoomMode(QPrintPreviewWidget::FitInView);
        }
    });
    // Print does not print by itself: it forwards to the opener's command and does nothing while
    // PrintAction is null.
    connect(actPrint, &QAction::triggered, this, [this] {
        if (PrintAction)
            PrintAction->trigger();
    });
    // The widget asks for pages whenever it rebuilds the preview. With no document it paints
    // nothing. The painting counts as failed when printDocument reports zero pages, and the error
    // box adds the detail on a second line only when there is one.
    connect(RVPrintPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *p) {
        if (!FDocument)
            return;
        QString error, detail;
        if (!kv::report::printOrWriteFile(
                p,
                [this](QPagedPaintDevice *device) {
                    return kv::printDocument(*FDocument, device) > 0;
                },
                &error, &detail))
            AppObject->ShowErrorBox(QStringLiteral("No se ha podido imprimir el documento"),
                                    detail.isEmpty() ? error : error + u'\n' + detail);
    });
    // In toolbar mode stPages is still null here, so the call below only sets the actions' enabled
    // state.
    if (ToolbarMode())
        pnlBottom->hide();
    UpdatePageInfo();
}

void TMyFramePrintPreview::AfterCreate()
{
    TMyFrame::AfterCreate();
    // The toolbar exists only after BuildToolbar, so the page text is written again to reach
    // stPages.
    if (ToolbarMode()) {
        BuildToolbar();
        UpdatePageInfo();
    }
}

void TMyFramePrintPreview::CreateNavItems()
{
    // In toolbar mode Print and Close go to the navigation pane, the page commands stay on the
    // toolbar.
    if (ToolbarMode())
        for (QAction *a : ActionList())
            if (a->isVisible() && ActionCategory(a) == kCatMain)
                SetActionCategory(a, kCatNavBar);
    TMyFrame::CreateNavItems();
}

void TMyFramePrintPreview::FillToolbar()
{
    TMyFrame::FillToolbar();
    // UpdatePageInfo checks this static for null, because it exists only after the toolbar has
    // been filled.
    stPages = AddToolbarStatic(QStringLiteral("Páginas"));
}

void TMyFramePrintPreview::SetDocument(const kv::RichDocument *doc)
{
    FDocument = doc;
    // updatePreview raises paintRequested again, so the pages are rebuilt from the new document
    // before the view moves to the first page.
    RVPrintPreview->updatePreview();
    RVPrintPreview->setCurrentPage(1);
    UpdatePageInfo();
}

int TMyFramePrintPreview::PageCount() const
{
    // Without a document the result is 0, even if the widget still holds pages from an earlier
    // paint.
    return FDocument ? RVPrintPreview->pageCount() : 0;
}

int TMyFramePrintPreview::CurrentPage() const
{
    return FDocument ? RVPrintPreview->currentPage() : 0;
}

QString TMyFramePrintPreview::PageText() const
{
    return QStringLiteral("Página %1 de %2").arg(CurrentPage()).arg(PageCount());
}

void TMyFramePrintPreview::GoTo(int page)
{
    // Example with 5 pages: GoTo(0) gives 1 and GoTo(6) gives 5. With 0 pages, max(1, 0) keeps the
    // upper bound at 1, so the range never runs backwards.
    RVPrintPreview->setCurrentPage(std::clamp(page, 1, std::max(1, PageCount())));
    UpdatePageInfo();
}

void TMyFramePrintPreview::UpdatePageInfo()
{
    // Example: page 1 of 3 disables First and Previous and enables Next and Last. Without a
    // document both values are 0, so all four are disabled.
    const int page = CurrentPage(), pages = PageCount();
    actFirst->setEnabled(page > 1);
    actPrevious->setEnabled(page > 1);
    actNext->setEnabled(page < pages);
    actLast->setEnabled(page < pages);
    // The counter goes to the panel label while the panel shows, and otherwise to the toolbar
    // static once it exists.
    if (!pnlBottom->isHidden())
        lblPage->setText(PageText());
    else if (stPages)
        stPages->setText(PageText());
}
