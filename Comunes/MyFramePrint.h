#pragma once
// TMyFramePrint: the report screen. It prints one dataset through a banded report whose layout
// the user designs ("&Modificar") and saves ("&Guardar") as the template
// CommonDataPath()/Reports/<name>.rtm. The dataset is the manager's report query (a report
// list, name = the query's object name) or else the manager's list dataset or lookup table
// (a print from a list, name = its table name). The report is produced again at every
// activation, so it always shows current data; a filtered list prints its filtered rows.
// Without a template the report is a plain list (platform/report/ListLayout.h): the columns the
// list screen's grid shows, in its order and widths, under the list's caption; a report list
// without a template prints its visible fields. A template that cannot be read is reported and
// the plain list is shown instead.
// The report is read as a stream: the first page shows at once and the pages are counted while
// the program is idle ("Página 3" until then, "Página 3 de 120" after); printing and the PDF go
// page by page in the wait window, which shows the progress and can stop them with "Cancelar".
// While the pages are counted the page text tells how many are counted so far, and "Cancelar"
// (or Escape) stops the count, leaving the pages counted so far to look through. A count is
// kept for the program's run: the same report over the same rows of a file written nothing
// since shows its page count at once.

#include "Comunes/MyFrame.h"

#include "platform/report/ListLayout.h"
#include "platform/report/ReportLayout.h"

#include <memory>

class QLabel;
class QPushButton;
class QShortcut;
class DatasetReportSource;
namespace kv::report
{
class ReportPreview;
class ReportSource;
} // namespace kv::report

class TMyFramePrint : public TMyFrame
{
    Q_OBJECT
public:
    explicit TMyFramePrint(TMyFrameMgr *mgr);
    ~TMyFramePrint() override;

    void CreateNavItems() override;
    void FillToolbar() override;
    void AfterCreate() override;
    void Initialize() override;
    void Activate() override;
    void RefreshData() override;
    bool CanClose() override;

    // The report's name: the query's name or the table's name.
    QString ReportName() const { return FName; }
    QString FileName() const { return FFileName; }
    kv::data::Dataset *DataSet() const { return FDataSet; }
    const kv::report::ReportLayout &Layout() const { return FLayout; }
    bool IsModified() const { return FModified; }
    int PageCount() const { return FPageCount; }
    int CurrentPage() const;
    QString PageText() const { return FPageText; }
    kv::report::ReportPreview *Viewer() const { return ppViewer; }
    // Writes the report as it is shown to a PDF file, page by page in the wait window; on
    // failure or when the user stops it with "Cancelar" no file is written and *error says why.
    bool ExportPdf(const QString &path, QString *error);
    // Replaces the design as the designer would (marks the report modified).
    void SetLayout(const kv::report::ReportLayout &layout);

    QAction *actPrint = nullptr, *actEdit = nullptr, *actSave = nullptr, *actFirst = nullptr,
            *actPrevious = nullptr, *actNext = nullptr, *actLast = nullptr, *actZoom = nullptr;
    // Stops the count of the pages; shown while they are counted.
    QAction *actCancelCount = nullptr;
    QWidget *pnlBottom = nullptr;
    QLabel *lblPage = nullptr;
    QPushButton *btnCancelCount = nullptr;

    void actFirstExecute();
    void actPreviousExecute();
    void actNextExecute();
    void actLastExecute();
    void actZoomExecute();
    void actPrintExecute();
    void actEditExecute();
    void actSaveExecute();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EnsureLayout(const kv::report::ReportSource &source);
    // The columns of the plain list: those the list screen's grid shows, else the fields.
    QVector<kv::report::ListColumn> ListColumns(const kv::report::ReportSource &source) const;
    void Produce();
    void ppReportEndFirstPass(int pages);
    void ppViewerPageChange();
    void ppViewerCountingChanged();
    // Keeps the count just made for the next showing of the same report over the same rows.
    void KeepCount();
    bool SaveTemplate();
    // Counts the rest of the pages in the wait window; false when the user cancelled.
    bool CountPages();

    kv::report::ReportPreview *ppViewer = nullptr;
    std::unique_ptr<DatasetReportSource> FSource; // what the shown report reads
    kv::data::Dataset *FDataSet = nullptr;
    kv::report::ReportLayout FLayout;
    bool FLayoutReady = false; // false: the plain list is made at first showing
    bool FPlainList = false;   // the layout is the plain list, made again at every showing
    bool FModified = false;
    bool FFieldsToCheck = false; // the layout read from the file, its fields not yet checked
    int FPageCount = -1;
    QString FName;
    QString FFileName;
    QString FPageText;
    QLabel *FPagesItem = nullptr; // toolbar mode
    QShortcut *FEscape = nullptr; // stops the count while there is one
    QString FCountKey;            // what the report shown reads, for its kept count; empty: none
};
