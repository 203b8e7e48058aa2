#pragma once
// TMyFramePrintPreview: the print preview of a letter, opened by the editor as its child. Page
// moves, a three-step zoom, the page counter "Página %d de %d" and printing through the editor's
// own print command. It shows the pages formatted from the document when it was opened.

#include "Comunes/MyFrame.h"

class QLabel;
class QPrintPreviewWidget;
class QPushButton;
class QToolButton;
namespace kv
{
class RichDocument;
}

class TMyFramePrintPreview : public TMyFrame
{
    Q_OBJECT
public:
    explicit TMyFramePrintPreview(TMyFrameMgr *mgr);

    void AfterCreate() override;
    void CreateNavItems() override;
    void FillToolbar() override;

    // Formats the pages of the document (not owned; it must outlive the preview) and shows the
    // first one.
    void SetDocument(const kv::RichDocument *doc);
    void UpdatePageInfo();
    int PageCount() const;
    int CurrentPage() const;
    QString PageText() const;

    QPrintPreviewWidget *RVPrintPreview = nullptr;
    QWidget *pnlBottom = nullptr;
    QToolButton *btnFirst = nullptr, *btnPrevious = nullptr, *btnNext = nullptr, *btnLast = nullptr;
    QLabel *lblPage = nullptr;
    QPushButton *btnZoom = nullptr, *btnPrint = nullptr, *btnClose = nullptr;
    QLabel *stPages = nullptr;
    QAction *actFirst = nullptr, *actPrevious = nullptr, *actNext = nullptr, *actLast = nullptr,
            *actZoom = nullptr, *actPrint = nullptr;
    QAction *PrintAction = nullptr; // the opener's print command

private:
    void GoTo(int page);
    const kv::RichDocument *FDocument = nullptr;
};
