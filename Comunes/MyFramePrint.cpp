/*
 * Shows one dataset as a paged report in a preview, with commands to page through it, zoom, print,
 * export to PDF and edit the design, which is saved as a template file. Produce builds a
 * DatasetReportSource and a PagedReport from the current layout and today's date, then hands the
 * report to the viewer. The viewer's counting signals then drive ppViewerPageChange, which keeps
 * the page text and the navigation actions in step. A finished count is stored in a table shared
 * by the whole process, under a hash of the connection's state, the query and the layout. A later
 * Produce over unchanged data can then adopt that count and the stream positions. EnsureLayout
 * must run before a report is built, since it may replace the layout with a plain list.
 */
#include "Comunes/MyFramePrint.h"

#include "Comunes/Config.h"
#include "Comunes/DatasetReportSource.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/WaitDlg.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/RtmFile.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/StandardIcons.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <utility>

using kv::data::Dataset;
using kv::report::ReportPreview;

namespace
{
const QString kCatPage = QStringLiteral("Page");
const QString kCatView = QStringLiteral("View");
const QString kWaitTitle = QStringLiteral("Espere un momento por favor");

// A count made while the program runs, with where the stream's parts begin.
struct KeptCount {
    std::shared_ptr<const kv::report::PagedReport::Count> count;
    DatasetReportSource::Positions positions;
};
// At most this many counts are kept; when the table is full, KeepCount drops every entry, so the
// ninth count starts a new table of one.
constexpr int kKeptCounts = 8;

// A function-local static, created on first use and shared by every print screen for the rest of
// the run.
QHash<QString, KeptCount> &keptCounts()
{
    static QHash<QString, KeptCount> kept;
    return kept;
}

// What a report over a query reads and lays out: the connection as it is now (a write to the
// tables read, a rollback or an opening since moves its counters or its epoch), the query and its
// parameters, the layout and the printing date. Empty for what cannot be told apart this way: a
// table, a filtered or reordered query.
QString countKey(const Dataset &ds, const kv::report::ReportLayout &layout, const QDate &date)
{
    // An empty key makes Produce skip the lookup and KeepCount keep nothing.
    if (!ds.tableName().isEmpty() || ds.querySql().isEmpty() || ds.isFiltered() ||
        !ds.orderBy().isEmpty())
        return {};
    const kv::data::Connection &c = ds.connection();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The connection's address and path go in, so the same file opened through another
        // connection object gives another key.
        out << quint64(quintptr(&c)) << c.path() << c.epoch();
        // The rows written in the tables the query reads, when it says which, and any write
        // not told row by row; else every write.
        const QStringList tables = ReportTables(ds);
        if (tables.isEmpty())
            out << c.changeCount() << c.rowsWritten();
        else
            for (const QString &t : tables)
                out << c.rowsWritten(t);
        // Written in both branches. With changeCount 10 and rowsWritten 7 it adds 3, so a write
        // not counted row by row changes the key even when the listed tables' counts stay the
        // same.
        out << c.changeCount() - c.rowsWritten();
        // The dataset's address, parameters, layout XML and date all go in, so a new parameter
        // value, an edited design or a new day each give a new key.
        out << quint64(quintptr(&ds)) << ds.querySql() << ds.params()
            << kv::report::templateToXml(layout) << date;
    }
    // A SHA-256 digest in hex, so the key is 64 characters long whatever the layout's size.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
} // namespace

TMyFramePrint::TMyFramePrint(TMyFrameMgr *mgr) : TMyFrame(mgr)
{
    actPrint = AddFrameAction(QStringLiteral("&Imprimir"), kCatMain, kv::ImgPrint,
                              QStringLiteral("Enviar informe a la impresora"));
    actEdit = AddFrameAction(QStringLiteral("&Modificar"), kCatMain, kv::ImgEdit,
                             QStringLiteral("Modificar el diseño del informe"));
    actSave = AddFrameAction(QStringLiteral("&Guardar"), kCatMain, kv::ImgAccept,
                             QStringLiteral("Guarda los cambios realizados al informe"));
    // Save stays disabled until the designer or SetLayout changes the layout.
    actSave->setEnabled(false);
    // The close action comes after the screen's own main commands.
    removeAction(actClose);
    // Put in the main category, so in toolbar mode CreateNavItems moves it to the navigation bar
    // with the other main commands.
    SetActionCategory(actClose, kCatMain);
    addAction(actClose);
    actFirst =
        AddFrameAction(QStringLiteral("Primera"), kCatPage, -1, QStringLiteral("Primera página"));
    actPrevious =
        AddFrameAction(QStringLiteral("Anterior"), kCatPage, -1, QStringLiteral("Página anterior"));
    actNext = AddFrameAction(QStringLiteral("Siguiente"), kCatPage, -1,
                             QStringLiteral("Siguiente página"));
    actLast =
        AddFrameAction(QStringLiteral("Última"), kCatPage, -1, QStringLiteral("Última página"));
    actFirst->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    actPrevious->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    actNext->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    actLast->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    actZoom = AddFrameAction(QStringLiteral("&Zoom"), kCatView, kv::ImgView,
                             QStringLiteral("Amplía o reduce la visión"));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ppViewer = new ReportPreview(this);
    ppViewer->setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(ppViewer, 1);
    // Wheel events on the viewport reach eventFilter before the viewer handles them itself.
    ppViewer->viewport()->installEventFilter(this);

    pnlBottom = new QWidget(this);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 4, 4, 4);
    // Each button copies the action's icon, text and tooltip once; afterwards only its enabled
    // state follows the action, through the changed signal.
    auto button = [this, bottom](QAction *a, bool withText) {
        auto *pb = new QPushButton(a->icon(), withText ? a->text() : QString(), pnlBottom);
        pb->setToolTip(a->toolTip());
        pb->setEnabled(a->isEnabled());
        if (withText)
            pb->setFixedSize(83, 25);
        else
            pb->setFixedSize(25, 25);
        connect(pb, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, pb, [pb, a] { pb->setEnabled(a->isEnabled()); });
        bottom->addWidget(pb);
    };
    for (QAction *a : {actFirst, actPrevious, actNext, actLast})
        button(a, false);
    lblPage = new QLabel(QStringLiteral("?"), pnlBottom);
    bottom->addWidget(lblPage);
    // Not added through AddFrameAction: it appears only as btnCancelCount or, in toolbar mode, in
    // FillToolbar. ppViewerCountingChanged shows and hides both.
    actCancelCount = new QAction(QStringLiteral("Cancelar"), this);
    actCancelCount->setToolTip(QStringLiteral("Dejar de contar las páginas del informe"));
    actCancelCount->setVisible(false);
    btnCancelCount = new QPushButton(actCancelCount->text(), pnlBottom);
    btnCancelCount->setToolTip(actCancelCount->toolTip());
    btnCancelCount->setFixedSize(83, 25);
    btnCancelCount->setVisible(false);
    connect(btnCancelCount, &QPushButton::clicked, actCancelCount, &QAction::trigger);
    bottom->addWidget(btnCancelCount);
    // Escape stops the count only while there is one: otherwise it is left to others.
    FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Fires only while the focus is inside this frame.
    FEscape->setContext(Qt::WidgetWithChildrenShortcut);
    FEscape->setEnabled(false);
    connect(FEscape, &QShortcut::activated, actCancelCount, &QAction::trigger);
    bottom->addStretch(1);
    for (QAction *a : {actEdit, actZoom, actPrint, actClose})
        button(a, true);
    lay->addWidget(pnlBottom);

    connect(actFirst, &QAction::triggered, this, &TMyFramePrint::actFirstExecute);
    connect(actPrevious, &QAction::triggered, this, &TMyFramePrint::actPreviousExecute);
    connect(actNext, &QAction::triggered, this, &TMyFramePrint::actNextExecute);
    connect(actLast, &QAction::triggered, this, &TMyFramePrint::actLastExecute);
    connect(actZoom, &QAction::triggered, this, &TMyFramePrint::actZoomExecute);
    connect(actPrint, &QAction::triggered, this, &TMyFramePrint::actPrintExecute);
    connect(actEdit, &QAction::triggered, this, &TMyFramePrint::actEditExecute);
    connect(actSave, &QAction::triggered, this, &TMyFramePrint::actSaveExecute);
    connect(ppViewer, &ReportPreview::currentPageChanged, this, &TMyFramePrint::ppViewerPageChange);
    connect(ppViewer, &ReportPreview::counted, this, &TMyFramePrint::ppReportEndFirstPass);
    connect(ppViewer, &ReportPreview::countProgress, this, &TMyFramePrint::ppViewerPageChange);
    connect(ppViewer, &ReportPreview::countingChanged, this,
            &TMyFramePrint::ppViewerCountingChanged);
    // Stopping keeps the pages counted so far viewable.
    connect(actCancelCount, &QAction::triggered, ppViewer, &ReportPreview::stopCount);

    // The data and the template.
    auto *tm = qobject_cast<TMyTableMgr *>(mgr);
    // A report query takes precedence over the list's table. With a manager of another type,
    // FDataSet stays null and FName stays empty, so Produce and the edit command do nothing.
    if (tm && tm->ReportQuery()) {
        FDataSet = tm->ReportQuery();
        FName = FDataSet->objectName();
    } else if (tm) {
        FDataSet = tm->GetTable();
        if (FDataSet)
            FName = FDataSet->tableName();
    }
    SetDesignName(QStringLiteral("frmPrint") + FName);
    FFileName =
        AppObject->CommonDataPath() + QStringLiteral("Reports/") + FName + QStringLiteral(".rtm");
    // Without a file, FLayoutReady stays false, so the first EnsureLayout builds the plain list. A
    // file that fails to load also leads to the plain list, after the error box.
    if (QFile::exists(FFileName)) {
        QString error;
        if (kv::report::loadTemplate(FFileName, &FLayout, &error)) {
            FLayoutReady = true;
            FFieldsToCheck = true; // against the data, once they are read
        } else
            AppObject->ShowErrorBox(
                QStringLiteral("No se puede leer el diseño del informe \"%1\"; se muestra la "
                               "lista de sus campos.")
                    .arg(QDir::toNativeSeparators(FFileName)),
                error);
    }
}

TMyFramePrint::~TMyFramePrint() = default;

void TMyFramePrint::AfterCreate()
{
    TMyFrame::AfterCreate(); // the navigation items first: they take the main commands
    // In toolbar mode the bottom panel is hidden and its commands and page text move to the
    // toolbar.
    if (ToolbarMode()) {
        pnlBottom->hide();
        BuildToolbar();
    }
}

void TMyFramePrint::CreateNavItems()
{
    if (ToolbarMode())
        for (QAction *a : actions())
            if (ActionCategory(a) == kCatMain && a->isVisible())
                SetActionCategory(a, kCatNavBar);
    TMyFrame::CreateNavItems();
}

void TMyFramePrint::FillToolbar()
{
    TMyFrame::FillToolbar();
    // Without a toolbar, FPagesItem stays null and the page text goes only to lblPage.
    if (!Toolbar())
        return;
    Toolbar()->addSeparator();
    Toolbar()->addAction(actCancelCount);
    // A toolbar label that ppViewerPageChange keeps equal to lblPage.
    FPagesItem = AddToolbarStatic(QStringLiteral("Páginas"));
}

void TMyFramePrint::Initialize()
{
    TMyFrame::Initialize();
    // An already active dataset is left as it is. Datasets that read a table load in full.
    if (FDataSet && !FDataSet->isActive()) {
        // The report reads a query as a stream: the dataset need not hold its rows.
        if (FDataSet->tableName().isEmpty())
            FDataSet->setReadOnDemand(true);
        FDataSet->open();
    }
}

void TMyFramePrint::RefreshData()
{
    TMyFrame::RefreshData();
    if (FDataSet && FDataSet->isActive())
        FDataSet->requery();
    else if (FDataSet)
        FDataSet->open();
}

void TMyFramePrint::Activate()
{
    // With Child() set, only the base activation runs: its exceptions are not caught here and no
    // report is produced.
    if (Child()) {
        TMyFrame::Activate();
        return;
    }
    // An error in the base activation is shown, and the report is still produced afterwards.
    try {
        TMyFrame::Activate();
    } catch (const std::exception &e) {
        AppObject->ShowError(e);
    }
    Produce();
}

void TMyFramePrint::EnsureLayout(const kv::report::ReportSource &source)
{
    // A template that prints a field the data lack would print an empty column: it is refused
    // as a damaged one is.
    if (FFieldsToCheck && !source.fields().isEmpty() && std::exchange(FFieldsToCheck, false) &&
        FLayoutReady) {
        if (const QString missing = kv::report::fieldMissingFrom(FLayout, source);
            !missing.isEmpty()) {
            FLayoutReady = false;
            AppObject->ShowErrorBox(
                QStringLiteral("No se puede leer el diseño del informe \"%1\"; se muestra la "
                               "lista de sus campos.")
                    .arg(QDir::toNativeSeparators(FFileName)),
                QStringLiteral("el campo «%1» no está en los datos del informe").arg(missing));
        }
    }
    // Without a template of its own the report is a plain list; it follows the grid's columns
    // as they are now, until the user changes the design.
    if (!FLayoutReady || (FPlainList && !FModified)) {
        // A caption "&Lista" becomes the title "Lista".
        const QString title = Mgr() ? Mgr()->Caption().remove(QLatin1Char('&')) : QString();
        FLayout = kv::report::makeListLayout(source, ListColumns(source), title);
        FLayoutReady = true;
        FPlainList = true;
    }
}

QVector<kv::report::ListColumn>
TMyFramePrint::ListColumns(const kv::report::ReportSource &source) const
{
    const auto *list = qobject_cast<const TMyFrameTable *>(MainFrame());
    // The grid is used only when the main frame is a list over this same dataset; otherwise each
    // field gets a default column.
    if (!list || !list->DBGrid || list->Table != FDataSet)
        return kv::report::defaultListColumns(source);
    // Grid pixels become millimetres on paper, where the list prints in 8 points.
    const kv::DataGrid *grid = list->DBGrid;
    const double screenPoints = grid->view()->font().pointSizeF();
    // At 96 dpi with a 10-point grid font, 25.4 / 96 × 8 / 10 is about 0.212 mm per pixel, so a
    // 100-pixel column prints 21.2 mm wide. A font sized in pixels reports a point size of -1, and
    // then only the dpi is used.
    const double mmPerPixel = 25.4 / std::max(1, grid->view()->logicalDpiX()) *
                              (screenPoints > 0 ? 8 / screenPoints : 1.0);
    QVector<kv::report::ListColumn> columns;
    // Columns follow the grid's visible order, each keeping its band.
    for (int c : grid->visibleColumns())
        columns.append({grid->columnKey(c), grid->columnTitle(c), grid->columnWidth(c) * mmPerPixel,
                        grid->bandOf(c)});
    return columns.isEmpty() ? kv::report::defaultListColumns(source) : columns;
}

void TMyFramePrint::Produce()
{
    if (!FDataSet)
        return;
    auto source = std::make_unique<DatasetReportSource>(*FDataSet);
    EnsureLayout(*source);
    // -1 means not counted yet: the page text shows "Página n" until the viewer signals counted.
    FPageCount = -1;
    // One date serves both the report and the key, so KeepCount, which rebuilds the key from
    // printDate, gets the same key when nothing has been written.
    const QDate today = QDate::currentDate();
    auto report = std::make_shared<kv::report::PagedReport>(FLayout, *source, today);
    FCountKey = countKey(*FDataSet, FLayout, today);
    const auto kept = FCountKey.isEmpty() ? keptCounts().cend() : keptCounts().constFind(FCountKey);
    // With a kept count, the report knows its page count at once and the source starts from the
    // stream positions recorded for each part.
    if (kept != keptCounts().cend()) {
        report->adoptCount(kept->count);
        source->adoptPositions(kept->positions);
    }
    // The viewer lets the old report go before the source it reads goes.
    std::unique_ptr<DatasetReportSource> old = std::move(FSource);
    FSource = std::move(source);
    ppViewer->setReport(std::move(report));
    old.reset();
    // Updates the page text and actions at once, since FPageCount has been reset.
    ppViewerPageChange();
}

void TMyFramePrint::KeepCount()
{
    const std::shared_ptr<kv::report::PagedReport> report = ppViewer->report();
    // The first count kept under a key stays; later counts for the same key are not stored.
    if (FCountKey.isEmpty() || !report || !FSource || !FDataSet || keptCounts().contains(FCountKey))
        return;
    // Only a count over the rows as they were when it began: nothing written since.
    if (countKey(*FDataSet, FLayout, report->printDate()) != FCountKey)
        return;
    if (keptCounts().size() >= kKeptCounts)
        keptCounts().clear();
    // Stores the final count together with the positions the source reached while counting.
    keptCounts().insert(FCountKey, {report->countResult(), FSource->positions()});
}

void TMyFramePrint::ppViewerCountingChanged()
{
    const bool counting = ppViewer->isCounting();
    actCancelCount->setVisible(counting);
    btnCancelCount->setVisible(counting);
    FEscape->setEnabled(counting);
    ppViewerPageChange();
}

void TMyFramePrint::ppReportEndFirstPass(int pages)
{
    // Called when the viewer finishes counting; from here on, the page text shows "de" with the
    // total.
    FPageCount = pages;
    KeepCount();
    ppViewerPageChange();
}

int TMyFramePrint::CurrentPage() const
{
    return ppViewer->currentPage();
}

void TMyFramePrint::ppViewerPageChange()
{
    // The viewer may report page 0 before a page is shown; the text and actions then treat it as
    // page 1.
    const int page = std::max(1, ppViewer->currentPage());
    actFirst->setEnabled(page > 1);
    actPrevious->setEnabled(page > 1);
    QString text;
    if (FPageCount < 0) {
        // While the pages are counted the pages counted so far can be shown, and the last one
        // is reached once the count is finished.
        actNext->setEnabled(page < ppViewer->pageCount());
        // Last stays enabled because actLastExecute finishes the count before it jumps.
        actLast->setEnabled(true);
        text = QStringLiteral("Página %1").arg(page);
        if (ppViewer->isCounting())
            text += QStringLiteral(" (contando páginas: %1)").arg(ppViewer->pageCount());
        else if (ppViewer->isCountStopped())
            text += QStringLiteral(" (recuento cancelado: %1 páginas)").arg(ppViewer->pageCount());
    } else {
        // At page 3 of 120, Next and Last are enabled; at page 120 both are disabled.
        actNext->setEnabled(page < FPageCount);
        actLast->setEnabled(page < FPageCount);
        text = QStringLiteral("Página %1 de %2").arg(page).arg(FPageCount);
    }
    if (FDataSet && FDataSet->isFiltered())
        text += QStringLiteral(" (filtro activo)");
    // Kept for PageText().
    FPageText = text;
    lblPage->setText(text);
    if (FPagesItem)
        FPagesItem->setText(text);
}

void TMyFramePrint::actFirstExecute()
{
    ppViewer->setCurrentPage(1);
    ppViewerPageChange();
}

void TMyFramePrint::actPreviousExecute()
{
    ppViewer->setCurrentPage(std::max(1, ppViewer->currentPage() - 1));
    ppViewerPageChange();
}

void TMyFramePrint::actNextExecute()
{
    // Limited to the pages counted so far.
    ppViewer->setCurrentPage(std::min(ppViewer->pageCount(), ppViewer->currentPage() + 1));
    ppViewerPageChange();
}

void TMyFramePrint::actLastExecute()
{
    // The last page needs the full count; if the user cancels it, the current page stays.
    if (!CountPages())
        return;
    ppViewer->setCurrentPage(ppViewer->pageCount());
    ppViewerPageChange();
}

bool TMyFramePrint::CountPages()
{
    // Without a report, or once counted, no wait window is shown.
    if (!ppViewer->report() || ppViewer->isCounted())
        return true;
    TWaitDlg &wait = AppObject->WaitDlg();
    wait.Start(kWaitTitle, QStringLiteral("Contando las páginas del informe"));
    wait.AllowCancel();
    // Each progress call passes the wait window's answer back to finishCount; done is false when
    // the count did not finish.
    const bool done = ppViewer->finishCount(
        [&wait](int rows, int total) { return wait.SetProgress(rows, total); });
    // Closed whether the count finished or was stopped.
    wait.Stop();
    return done;
}

void TMyFramePrint::actZoomExecute()
{
    ppViewer->nextZoomStep();
}

// The mouse wheel scrolls the viewer by one visible height.
bool TMyFramePrint::eventFilter(QObject *watched, QEvent *event)
{
    // Only vertical wheel movement on the viewer's viewport is handled; anything else goes to the
    // base class.
    if (watched == ppViewer->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->angleDelta().y() != 0) {
            QScrollBar *bar = ppViewer->verticalScrollBar();
            const int step = ppViewer->viewport()->height();
            // Wheel toward the user (negative y) moves down. With a 600-pixel viewport and the bar
            // at 1200, the bar moves to 1800, and the scroll bar clamps the value to its range.
            bar->setValue(bar->value() + (wheel->angleDelta().y() < 0 ? step : -step));
            // Consumed, so the viewer does not also scroll by its own step.
            return true;
        }
    }
    return TMyFrame::eventFilter(watched, event);
}

void TMyFramePrint::actPrintExecute()
{
    const std::shared_ptr<kv::report::PagedReport> report = ppViewer->report();
    // Printing waits for the full count, so the progress total and the page range are known.
    if (!report || !CountPages())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Returns without printing when the printer dialog is dismissed.
    if (!kv::report::askPrinter(*report, &printer, this))
        return;
    TWaitDlg &wait = AppObject->WaitDlg();
    wait.Start(kWaitTitle, QStringLiteral("Imprimiendo el informe"));
    wait.AllowCancel();
    QString error;
    bool cancelled = false;
    const bool ok = kv::report::printReport(
        *report, &printer, &error,
        [&wait](int done, int total) {
            return wait.SetProgress(
                done, total, QStringLiteral("Impresas %1 de %2 páginas").arg(done).arg(total));
        },
        &cancelled);
    wait.Stop();
    // A cancelled print goes through ShowError; any other failure goes to the error box.
    if (cancelled)
        AppObject->ShowError(error);
    else if (!ok)
        AppObject->ShowErrorBox(error);
}

bool TMyFramePrint::ExportPdf(const QString &path, QString *error)
{
    const std::shared_ptr<kv::report::PagedReport> report = ppViewer->report();
    if (!report) {
        if (error)
            *error = QStringLiteral("No hay ningún informe que guardar como PDF.");
        return false;
    }
    // The count must finish before any file is written.
    if (!CountPages()) {
        if (error)
            *error = QStringLiteral("Se ha cancelado la creación del archivo PDF «%1»; no se ha "
                                    "escrito el archivo.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    TWaitDlg &wait = AppObject->WaitDlg();
    wait.Start(kWaitTitle, QStringLiteral("Escribiendo el archivo PDF"));
    wait.AllowCancel();
    // The wait window's progress answer goes back to the export on each page.
    const bool ok = kv::report::exportPdf(*report, path, error, [&wait](int done, int total) {
        return wait.SetProgress(done, total,
                                QStringLiteral("Escritas %1 de %2 páginas").arg(done).arg(total));
    });
    wait.Stop();
    return ok;
}

void TMyFramePrint::SetLayout(const kv::report::ReportLayout &layout)
{
    // Clearing FPlainList stops EnsureLayout from replacing this layout with the grid's columns.
    FLayout = layout;
    FLayoutReady = true;
    FPlainList = false;
    FModified = true;
    actSave->setEnabled(true);
    Produce();
}

void TMyFramePrint::actEditExecute()
{
    if (!FDataSet)
        return;
    // A temporary source that only supplies fields to EnsureLayout and the designer; the report
    // shown keeps reading FSource.
    const DatasetReportSource source(*FDataSet);
    EnsureLayout(source);
    kv::report::ReportDesigner designer(this);
    designer.setWindowIcon(QApplication::windowIcon());
    // The designer's own settings go with the program's, under "RBuilder".
    designer.setSettings(
        {[](const QString &name) {
             return AppObject->cfgMain().ReadLocalStr(QStringLiteral("RBuilder/") + name);
         },
         [](const QString &name, const QString &value) {
             AppObject->cfgMain().WriteLocal(QStringLiteral("RBuilder/") + name, value);
         }});
    designer.setReport(FLayout);
    designer.setFields(source);
    designer.setWindowState(Qt::WindowMaximized);
    designer.exec();
    // Only a modified design replaces the layout. Save then follows FModified either way, so an
    // earlier unsaved change stays saveable.
    if (designer.isModified()) {
        FLayout = designer.report();
        FModified = true;
        FPlainList = false;
    }
    actSave->setEnabled(FModified);
    // The report is produced again even when nothing changed, so a plain list picks up the grid's
    // current columns.
    Produce();
}

bool TMyFramePrint::SaveTemplate()
{
    // Creates the Reports folder when it is missing, so the first template can be written.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QString error;
    if (!kv::report::saveTemplate(FFileName, FLayout, &error)) {
        AppObject->ShowErrorBox(QStringLiteral("No se puede guardar el diseño del informe \"%1\".")
                                    .arg(QDir::toNativeSeparators(FFileName)),
                                error);
        return false;
    }
    FModified = false;
    actSave->setEnabled(false);
    return true;
}

void TMyFramePrint::actSaveExecute()
{
    SaveTemplate();
}

bool TMyFramePrint::CanClose()
{
    // The base class can refuse first. After that, an unsaved design prompts the user, and
    // answering no closes the screen without saving.
    if (!TMyFrame::CanClose())
        return false;
    if (FModified && AppObject->Confirm(QStringLiteral("Guardar cambios"),
                                        QStringLiteral("El diseño del informe ha sido modificado"),
                                        QStringLiteral("¿Desea guardar los cambios?")))
        SaveTemplate();
    return true;
}
