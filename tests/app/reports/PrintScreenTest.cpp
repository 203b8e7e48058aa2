// The report screen: printing a list screen's rows (filtered or not) with page navigation, zoom
// and PDF output; report lists over the queries with their hidden columns; templates that are
// saved only when the user says so, an unreadable template that falls back with a message, and
// the shipped templates.
#include "AssocFixture.h"
#include "Comunes/Config.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFramePrint.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/Options.h"
#include "Comunes/WaitDlg.h"
#include "PdfText.h"
#include "app/ReportsDtm.h"
#include "platform/data/Connection.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/RtmFile.h"
#include "platform/widgets/NavPane.h"
#include "tests/support/OutputTextCases.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

using kv::report::ReportPreview;

namespace
{

// Fixture for the print screen tests. SetUp wires a frame manager list to a host widget, a task
// bar and two nav pane groups, and creates the reports data module over the test database. Its
// helpers open either the lookup table's list screen and its print, or a report query, and return
// the TMyFramePrint frame. The reports directory is emptied before and after each test, so every
// test starts with no saved template and a report opens as the plain list of its fields.
class PrintScreen : public AssocTest
{
protected:
    void SetUp() override
    {
        AssocTest::SetUp();
        // Templates are read from and saved to this directory as "<query name>.rtm". The design,
        // fallback and shipped-template tests all depend on it starting empty.
        reportsDir = AppObject->CommonDataPath() + "Reports";
        // SetUp stops here if the directory is not inside the test home, so removeRecursively
        // below never runs on any other directory.
        ASSERT_TRUE(inTestHome(reportsDir)) << qPrintable(reportsDir);
        QDir(reportsDir).removeRecursively();
        AppObject->Options().Define("ItmRec", 8);
        AppObject->Options().Define("TableActionsPos", 1);
        AppObject->Options().Define("DimMainForm", false);
        // The value is set, not only defined, so each test starts with TableActionsPos at 1. The
        // toolbar test sets 0 only while its report opens.
        AppObject->Options().SetValue("TableActionsPos", 1);
        AppObject->SetErrorSoundEnabled(false);
        // A fixed host size gives the preview a known viewport. The wheel test needs that viewport
        // to be shorter than a page at actual size, or there is nothing to scroll.
        host.resize(900, 700);
        recent = pane.addGroup("Items recientes");
        actions = pane.addGroup("Navegación");
        // Created after the base SetUp because the module is built over db(), which the base
        // fixture provides.
        reports = std::make_unique<TdtmReports>(db());
    }
    void TearDown() override
    {
        // The managers go first, then queued DeferredDelete events are delivered, so objects
        // queued for deletion by the frames are destroyed before the reports directory is removed
        // and the base fixture tears down.
        mgrs.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (inTestHome(reportsDir))
            QDir(reportsDir).removeRecursively();
        AssocTest::TearDown();
    }
    // openReport calls this only when no managers exist, but printTitles calls it every time. A
    // test therefore uses printTitles once, and before any openReport.
    void makeManagers()
    {
        mgrs = std::make_unique<TMyFrameMgrList>(&host, &taskBar, &back);
        mgrs->SetActionsGroup(actions);
        mgrs->SetRecentGroup(recent);
        host.show();
    }
    // The titles of the file in the generic list screen of the lookup table, and its print.
    TMyFramePrint *printTitles(int rows, const QString &search = {})
    {
        // Names are zero-padded to three digits: i = 7 gives "Trato 007". Text order then matches
        // numeric order, and with 30 rows the search "Trato 01" matches exactly 010 to 019.
        for (int i = 1; i <= rows; ++i)
            db().exec("INSERT INTO Tratamientos (Nombre) VALUES (?)",
                      {QStringLiteral("Trato %1").arg(i, 3, 10, QLatin1Char('0'))});
        // requery makes the table see the rows just inserted. The key column is hidden so the
        // print can be checked to leave it out.
        dm->tblTratamiento->requery();
        dm->tblTratamiento->fieldByName("IdTratamiento").setVisible(false);
        makeManagers();
        // ShowFrame is what creates the list frame. Before it, mgr->Frame() has nothing to cast.
        auto *mgr = mgrs->RegisterTable(&btnList, dm->tblTratamiento);
        mgrs->ShowFrame(mgr->Index());
        auto *list = qobject_cast<TMyFrameTable *>(mgr->Frame());
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        if (!search.isEmpty()) {
            const int nombre = list->cmbSearchField->findData("Nombre");
            EXPECT_GE(nombre, 0);
            list->cmbSearchField->setCurrentIndex(nombre);
            // setCurrentIndex does not emit activated, which Qt sends only for user picks, so the
            // signal is emitted by hand for the screen to take the chosen field.
            emit list->cmbSearchField->activated(nombre);
            list->cmbSearchType->setCurrentIndex(0);
            list->edtSearch->setText(search);
            // The filter timer is stopped and the filter applied at once, so the rows are filtered
            // before printing and not after a timer the test would have to wait for.
            list->TimerFilter.stop();
            list->ApplyFilter();
        }
        EXPECT_TRUE(list->actPrint->isEnabled());
        list->actPrint->trigger();
        // The print frame is the list frame's child once actPrint has run. The cast yields null if
        // it is not a print frame.
        return qobject_cast<TMyFramePrint *>(list->Child());
    }
    TMyFramePrint *openReport(kv::data::Dataset *query)
    {
        if (!mgrs)
            makeManagers();
        // Each call registers the query again under btnReport and shows it. The returned frame is
        // null if the manager did not build a print frame.
        auto *mgr = mgrs->RegisterReport(&btnReport, query);
        mgrs->ShowFrame(mgr->Index());
        return qobject_cast<TMyFramePrint *>(mgr->Frame());
    }
    QString pdf(TMyFramePrint *p, bool layout = false)
    {
        // Every export overwrites the same informe.pdf in the test path. The layout flag is passed
        // through to pdfText, and the tests ask for it where the order of texts along a line
        // matters.
        const QString file = path("informe.pdf");
        QString error;
        EXPECT_TRUE(p->ExportPdf(file, &error)) << qPrintable(error);
        return pdfText(file, 0, layout);
    }
    void addDebtor(const QString &nombre)
    {
        const int id = addMember(nombre, "Deudor");
        // A large negative balance is what the tests that print qryAsociadosDeudores rely on to
        // find the member's name in that report.
        db().exec("UPDATE Asociados SET Saldo = -1000000 WHERE IdAsociado = ?", {id});
    }
    // A design with a title text and a detail line of the member's name.
    static kv::report::ReportLayout design(const QString &title)
    {
        // Rects are in millimetres, the same unit the caption test compares measured widths
        // against. The title sits in the page header and prints once per page. The Nombre field
        // sits in the detail band and prints once per row.
        kv::report::ReportLayout l = kv::report::ReportLayout::emptyDefault();
        kv::report::ReportElement t;
        t.kind = kv::report::ElementKind::Text;
        t.text = title;
        t.rect = QRectF(0, 0, 120, 6);
        l.pageHeader.elements << t;
        kv::report::ReportElement f;
        f.kind = kv::report::ElementKind::Field;
        f.field = "Nombre";
        f.rect = QRectF(0, 0, 80, 6);
        l.detail.elements << f;
        return l;
    }

    QString reportsDir;
    QWidget host, back;
    QToolBar taskBar;
    kv::NavPane pane;
    kv::NavGroup *recent = nullptr, *actions = nullptr;
    // The menu texts carry & accelerators. The report tests check frame names and titles, never
    // these texts.
    QAction btnList{"&Tratamientos"}, btnReport{"Asociados &deudores"};
    std::unique_ptr<TMyFrameMgrList> mgrs;
    std::unique_ptr<TdtmReports> reports;
};

TEST_F(PrintScreen, ListPrintShowsPagesNavigatesAndWritesPdf)
{
    // 150 rows are enough for at least two pages. The test asserts that before checking
    // navigation.
    TMyFramePrint *p = printTitles(150);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->objectName().left(20), "frmPrintTratamientos");
    const int pages = p->PageCount();
    ASSERT_GE(pages, 2);
    EXPECT_EQ(p->Viewer()->pageCount(), pages);
    EXPECT_EQ(p->PageText(), QStringLiteral("Página 1 de %1").arg(pages));
    EXPECT_EQ(p->lblPage->text(), p->PageText());
    // On page 1, First and Previous are disabled and Next is enabled. On the last page, Next and
    // Last are disabled.
    EXPECT_FALSE(p->actFirst->isEnabled());
    EXPECT_FALSE(p->actPrevious->isEnabled());
    EXPECT_TRUE(p->actNext->isEnabled());

    p->actNext->trigger();
    EXPECT_EQ(p->CurrentPage(), 2);
    EXPECT_TRUE(p->actPrevious->isEnabled());
    p->actLast->trigger();
    EXPECT_EQ(p->CurrentPage(), pages);
    EXPECT_EQ(p->PageText(), QStringLiteral("Página %1 de %1").arg(pages));
    EXPECT_FALSE(p->actNext->isEnabled());
    EXPECT_FALSE(p->actLast->isEnabled());
    p->actFirst->trigger();
    EXPECT_EQ(p->CurrentPage(), 1);

    // Each trigger moves the preview to the next zoom step. From the opening zoom, three triggers
    // go through page width, actual size and whole page, in that order.
    for (auto step : {ReportPreview::ZoomStep::PageWidth, ReportPreview::ZoomStep::Actual,
                      ReportPreview::ZoomStep::WholePage}) {
        p->actZoom->trigger();
        EXPECT_EQ(p->Viewer()->zoomStep(), step);
    }

    // The wheel scrolls by one visible height.
    p->Viewer()->setZoomStep(ReportPreview::ZoomStep::Actual);
    ReportPreview *view = p->Viewer();
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    // An angle delta of -120 is one wheel notch down. From 0 the bar should move by one viewport
    // height, capped at its maximum.
    QWheelEvent wheel(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), view->viewport()->height()));
    // Whole page again, so that the PDF export below starts from a reset zoom.
    p->Viewer()->setZoomStep(ReportPreview::ZoomStep::WholePage);

    const QString text = pdf(p);
    // inOrder checks the texts appear in this sequence: the column caption first, then rows 001,
    // 002 and 150 in order.
    EXPECT_TRUE(inOrder(text, {"Nombre", "Trato 001", "Trato 002", "Trato 150"}))
        << qPrintable(text);
    EXPECT_FALSE(text.contains("IdTratamiento")); // a hidden field is not printed
    // The exported PDF has exactly as many pages as the preview counted.
    EXPECT_EQ(pdfPageCount(path("informe.pdf")), pages);

    p->Close();
    // Closing a print whose design was never changed shows no prompt at all.
    EXPECT_EQ(prompts.messages.size(), 0u); // nothing modified, nothing asked
}

TEST_F(PrintScreen, PdfStoppedWithCancelarInTheWaitWindowLeavesNoFile)
{
    TMyFramePrint *p = printTitles(150);
    ASSERT_TRUE(p);
    ASSERT_GE(p->PageCount(), 3);
    // "Cancelar" is pressed as soon as the wait window offers it.
    QString progress;
    // An interval of 0 makes the timer fire on every pass of an event loop. It therefore runs
    // inside the event processing that ExportPdf does while its wait window is up. There it looks
    // for a visible wait window with a visible Cancelar button, records its text, clicks once and
    // stops.
    QTimer press;
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *wait = qobject_cast<TfrmMyAppWait *>(w);
                wait && wait->isVisible() && wait->btnCancel->isVisible()) {
                progress = wait->lblDesc->text();
                wait->btnCancel->click();
                press.stop();
            }
    });
    press.start();
    const QString file = path("cancelado.pdf");
    QString error;
    // A cancelled export returns false and sets an error that starts with the cancellation
    // message.
    EXPECT_FALSE(p->ExportPdf(file, &error));
    EXPECT_EQ(progress, "Escribiendo el archivo PDF");
    EXPECT_TRUE(error.startsWith("Se ha cancelado la creación del archivo PDF"))
        << qPrintable(error);
    EXPECT_FALSE(QFile::exists(file));
    // No partial file, nor any other file with the same name prefix, is left in the folder.
    EXPECT_TRUE(QDir(QFileInfo(file).absolutePath()).entryList({"cancelado*"}).isEmpty());
    EXPECT_FALSE(AppObject->WaitDlg().IsShowing());

    // Not stopped, it writes the whole file.
    EXPECT_TRUE(p->ExportPdf(file, &error)) << qPrintable(error);
    EXPECT_EQ(pdfPageCount(file), p->PageCount());
}

TEST_F(PrintScreen, FilteredListPrintsOnlyItsRowsAndSaysSo)
{
    // With 30 rows and the search "Trato 01", only 010 to 019 remain, which is one page. The page
    // text says a filter is active.
    TMyFramePrint *p = printTitles(30, "Trato 01");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->PageText(), "Página 1 de 1 (filtro activo)");
    const QString text = pdf(p);
    EXPECT_TRUE(text.contains("Trato 010"));
    EXPECT_TRUE(text.contains("Trato 019"));
    EXPECT_FALSE(text.contains("Trato 020"));
    EXPECT_FALSE(text.contains("Trato 001"));
}

// Importe 150000 prints as "15,00 €", so stored amounts are in ten-thousandths: 150000 / 10000 =
// 15.
TEST_F(PrintScreen, ReportListHidesComparisonColumnsAndShowsCurrentData)
{
    const int m = addMember("Clara", "Soto", 1, "C7");
    db().exec("INSERT INTO Vencimientos (IdAsociado, Fecha, Importe, Pendiente, IdCuota, "
              "IdActividad, IdMaterial) VALUES (?, '2026-02-01', 150000, 150000, 1, 0, 0)",
              {m});
    // The report's template file takes the query's name. The PDF shows the month of the due date
    // and a type caption, while the comparison column EsCuota stays hidden.
    TMyFramePrint *p = openReport(reports->qryVencimientosAsociados);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ReportName(), "qryVencimientosAsociados");
    EXPECT_EQ(QFileInfo(p->FileName()).fileName(), "qryVencimientosAsociados.rtm");
    const QString text = pdf(p, true);
    EXPECT_TRUE(inOrder(text, {"Clara", "febrero 2026", "15,00 €", "Cuota"})) << qPrintable(text);
    EXPECT_FALSE(text.contains("EsCuota"));

    // The designer offers the visible fields only.
    QStringList offered;
    // actEdit opens the designer modally and blocks. This single shot runs once the modal loop
    // starts, reads the offered fields and rejects. An ASSERT failing inside the lambda returns
    // only from the lambda.
    QTimer::singleShot(0, [&offered] {
        auto *d = qobject_cast<kv::report::ReportDesigner *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Diseñador de informes");
        for (int i = 0; i < d->fieldList()->count(); ++i)
            offered << d->fieldList()->item(i)->text();
        d->reject();
    });
    p->actEdit->trigger();
    EXPECT_TRUE(offered.join(' ').contains("Tipo")) << qPrintable(offered.join(' '));
    EXPECT_FALSE(offered.join(' ').contains("EsMaterial"));
    // Rejecting the designer leaves the design unmodified, so Save stays disabled.
    EXPECT_FALSE(p->actSave->isEnabled()); // nothing changed in the designer

    // Brought back to the top, the report shows rows added meanwhile.
    const int n = addMember("Pedro", "Nieto");
    db().exec("INSERT INTO Vencimientos (IdAsociado, Fecha, Importe, Pendiente, IdCuota) "
              "VALUES (?, '2026-02-02', 10000, 10000, 2)",
              {n});
    // Rows added after the first print appear when the frame is shown again, and the test checks
    // for them in a fresh export.
    mgrs->ShowFrame(p->Mgr()->Index());
    EXPECT_TRUE(pdf(p).contains("Pedro"));
}

TEST_F(PrintScreen, DesignIsSavedOnlyWhenTheUserSaysSo)
{
    addDebtor("Berta");
    TMyFramePrint *p = openReport(reports->qryAsociadosDeudores);
    ASSERT_TRUE(p);
    const QString file = p->FileName();
    // SetLayout marks the design as modified, which enables Save. The preview shows the new title
    // at once.
    p->SetLayout(design("Listado de deudores"));
    EXPECT_TRUE(p->actSave->isEnabled());
    EXPECT_TRUE(pdf(p).contains("Listado de deudores"));
    // The first confirm prompt is answered No, so the close goes ahead without saving.
    prompts.confirmAnswers = {false};
    p->Close();
    ASSERT_EQ(prompts.count("confirm"), 1);
    EXPECT_EQ(prompts.messages[0].caption, "Guardar cambios");
    EXPECT_EQ(prompts.messages[0].text, "El diseño del informe ha sido modificado");
    EXPECT_EQ(prompts.messages[0].detail, "¿Desea guardar los cambios?");
    // Declining leaves no template file at all, because none existed before the test.
    EXPECT_FALSE(QFile::exists(file));

    // With no saved file, the report opens again as the plain list of its fields.
    p = openReport(reports->qryAsociadosDeudores); // the plain list of the fields again
    ASSERT_TRUE(p);
    EXPECT_FALSE(pdf(p).contains("Listado de deudores"));
    p->SetLayout(design("Listado de deudores"));
    // An explicit save writes the file and clears the modified state, so closing afterwards asks
    // nothing.
    p->actSave->trigger();
    EXPECT_FALSE(p->actSave->isEnabled());
    ASSERT_TRUE(QFile::exists(file));
    p->Close();
    // Prompts accumulate across the test, so a count still at 1 means this close asked nothing
    // new.
    EXPECT_EQ(prompts.count("confirm"), 1); // saved: nothing to ask

    p = openReport(reports->qryAsociadosDeudores);
    ASSERT_TRUE(p);
    // A third opening reads the saved template, so the title prints before the member's name.
    EXPECT_TRUE(inOrder(pdf(p, true), {"Listado de deudores", "Berta"}));
}

TEST_F(PrintScreen, UnreadableTemplateFallsBackToTheFieldListWithAMessage)
{
    addDebtor("Carmen");
    QDir().mkpath(reportsDir);
    const QString file = reportsDir + "/qryAsociadosDeudores.rtm";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A truncated document: its elements are never closed, so the template cannot be parsed.
    f.write("<kvreport version=\"1\"><page");
    f.close();
    TMyFramePrint *p = openReport(reports->qryAsociadosDeudores);
    ASSERT_TRUE(p);
    // Exactly one error prompt is shown, and it carries a non-empty detail. The report still
    // opens, using the field list.
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(prompts.messages[0].text.startsWith("No se puede leer el diseño del informe"));
    EXPECT_FALSE(prompts.messages[0].detail.isEmpty());
    EXPECT_TRUE(inOrder(pdf(p, true), {"Nombre", "Carmen"}));
    p->Close();
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The fallback is never written back: after close, the file holds the same broken bytes.
    EXPECT_EQ(again.readAll(), "<kvreport version=\"1\"><page"); // left as it was
}

// A template that would print wrongly is refused as an unreadable one, naming why: a detail
// band of no height (every row over the last), a field the report's data lack (an empty column).
TEST_F(PrintScreen, ATemplateThatWouldPrintWronglyIsRefusedNamingItsBandOrField)
{
    addDebtor("Carmen");
    QDir().mkpath(reportsDir);
    const QString file = reportsDir + "/qryAsociadosDeudores.rtm";
    // A Field element 40 wide and 5 high at x on the band's first line. Two fields at x = 0 and x
    // = 50 do not overlap.
    const auto field = [](const QString &name, double x) {
        kv::report::ReportElement e;
        e.kind = kv::report::ElementKind::Field;
        e.field = name;
        e.rect = QRectF(x, 0, 40, 5);
        return e;
    };
    // Each case gives a detail height, an optional extra field, and the reason the error detail
    // must name.
    const struct Case {
        const char *what;
        double detailHeight;
        QString extraField;
        QString reason;
    } cases[] = {
        {"detail of no height", 0, QString(), "la banda «Detalle» no tiene altura"},
        {"a field the data lack", 6, "NumeroSocio",
         "el campo «NumeroSocio» no está en los datos del informe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each round, so the count and messages[0] refer to this case only.
        prompts.messages.clear();
        kv::report::ReportLayout layout = kv::report::ReportLayout::emptyDefault();
        layout.detail.height = c.detailHeight;
        layout.detail.elements = {field("Nombre", 0)};
        if (!c.extraField.isEmpty())
            layout.detail.elements.append(field(c.extraField, 50));
        QString error;
        // saveTemplate accepts both layouts. The refusal comes only when the report opens the
        // file.
        ASSERT_TRUE(kv::report::saveTemplate(file, layout, &error)) << error.toStdString();
        TMyFramePrint *p = openReport(reports->qryAsociadosDeudores);
        ASSERT_TRUE(p);
        ASSERT_EQ(prompts.count("error"), 1);
        EXPECT_TRUE(prompts.messages[0].text.startsWith("No se puede leer el diseño del informe"));
        EXPECT_TRUE(prompts.messages[0].detail.contains(c.reason))
            << prompts.messages[0].detail.toStdString();
        // The report is the list of the data's fields instead.
        EXPECT_TRUE(inOrder(pdf(p, true), {"Nombre", "Carmen"}));
        p->Close();
    }
}

TEST_F(PrintScreen, ToolbarModePutsMainCommandsInThePaneAndPagesOnTheToolbar)
{
    // The option is read while the frame is being built. Restoring it right after openReport
    // leaves this frame in mode 0 and everything later in mode 1.
    AppObject->Options().SetValue("TableActionsPos", 0);
    addDebtor("Dora");
    TMyFramePrint *p = openReport(reports->qryAsociadosDeudores);
    AppObject->Options().SetValue("TableActionsPos", 1);
    ASSERT_TRUE(p);
    // In this mode the bottom panel is hidden and the main commands go to the nav pane category.
    // The toolbar gets navigation and zoom, with the page label as its last widget.
    EXPECT_TRUE(p->pnlBottom->isHidden());
    for (QAction *a : {p->actPrint, p->actEdit, p->actSave, p->actClose})
        EXPECT_EQ(ActionCategory(a), kCatNavBar) << qPrintable(a->text());
    ASSERT_TRUE(p->Toolbar());
    const QList<QAction *> bar = p->Toolbar()->actions();
    EXPECT_TRUE(bar.contains(p->actFirst));
    EXPECT_TRUE(bar.contains(p->actZoom));
    EXPECT_FALSE(bar.contains(p->actPrint));
    auto *last = qobject_cast<QLabel *>(p->Toolbar()->widgetForAction(bar.last()));
    ASSERT_TRUE(last);
    // One debtor fits on one page.
    EXPECT_EQ(last->text(), "Página 1 de 1");
}

// A query is read as a stream: its dates and times of day print as such, told by its first rows.
TEST_F(PrintScreen, ReservationsPrintTheirDateAndTimeOfDay)
{
    const int m = addMember("Eva", "Lago");
    db().exec("INSERT INTO Material (Nombre) VALUES ('Pista de tenis')");
    const QDate day = QDate::currentDate().addDays(2);
    db().exec("INSERT INTO Reservas (IdMaterial, IdAsociado, IdVencimiento, Fecha, Inicio, "
              "Duracion, Comentario) VALUES (?, ?, 0, ?, ?, ?, 'Torneo')",
              {db().lastInsertId(), m, day, QTime(17, 30), QTime(1, 30)});
    TMyFramePrint *p = openReport(reports->qryReservasMaterial);
    ASSERT_TRUE(p);
    const QString text = pdf(p, true);
    EXPECT_TRUE(inOrder(text, {"Pista de tenis", day.toString("dd/MM/yyyy"), "17:30", "01:30",
                               "Eva", "Lago", "Torneo"}))
        << qPrintable(text);
    // The query object still has rows pending afterwards, so printing did not drain the dataset
    // the module holds.
    EXPECT_TRUE(reports->qryReservasMaterial->rowsPending()); // the report read the rows itself
}

TEST_F(PrintScreen, ShippedTemplatesGroupWithSumsAndPrintLabelsInColumns)
{
    QDir().mkpath(reportsDir);
    QString error;
    // A user's own design is saved first. InstallTemplates must then write every query's template
    // but leave this one file as it is.
    ASSERT_TRUE(kv::report::saveTemplate(reportsDir + "/qryAsociadosDeudores.rtm",
                                         design("Mi diseño"), &error));
    ASSERT_TRUE(TdtmReports::InstallTemplates(reportsDir, &error)) << qPrintable(error);
    for (const QString &name : TdtmReports::QueryNames())
        EXPECT_TRUE(QFile::exists(reportsDir + "/" + name + ".rtm")) << qPrintable(name);
    kv::report::ReportLayout kept;
    ASSERT_TRUE(kv::report::loadTemplate(reportsDir + "/qryAsociadosDeudores.rtm", &kept, &error));
    EXPECT_EQ(kept, design("Mi diseño")); // the user's own design is not replaced

    const int tr = sql("SELECT MIN(IdTratamiento) FROM Tratamientos").toInt();
    for (const char *n : {"Irene", "Jaime", "Lucía"}) {
        const int id = addMember(QString::fromUtf8(n), "Prado");
        db().exec("UPDATE Asociados SET Direccion = 'C/ Río 4', IdTratamiento = ? "
                  "WHERE IdAsociado = ?",
                  {tr, id});
        // Three members with one 100000 item (10,00 €) in each of January and February. Each month
        // totals 3 × 10 = 30,00 € and the grand total is 60,00 €. Pendiente 0 does not keep them
        // out of the report.
        for (const char *fecha : {"2026-01-10", "2026-02-10"})
            db().exec("INSERT INTO Vencimientos (IdAsociado, Fecha, Importe, Pendiente, IdCuota) "
                      "VALUES (?, ?, 100000, 0, 1)",
                      {id, QString::fromLatin1(fecha)});
    }

    TMyFramePrint *due = openReport(reports->qryVencimientosAsociados);
    ASSERT_TRUE(due);
    const QString text = pdf(due, true);
    // The expected order follows the group layout: month header, its rows, its sum, the next
    // month, the grand total, and the page footer last.
    EXPECT_TRUE(inOrder(text, {"Vencimientos", "enero 2026", "Irene", "Total del mes", "30,00 €",
                               "febrero 2026", "Lucía", "Total del mes", "30,00 €", "Total",
                               "60,00 €", "Página 1 de 1"}))
        << qPrintable(text);
    due->Close();

    TMyFramePrint *labels = openReport(reports->qryEtiquetasAsociados);
    ASSERT_TRUE(labels);
    // With layout text, a line of the PDF holds what is side by side on the page. Three names on
    // one line means the labels are laid out in three columns.
    const QStringList lines = pdf(labels, true).split('\n');
    const bool threeAcross = std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return inOrder(l, {"Irene Prado", "Jaime Prado", "Lucía Prado"});
    });
    EXPECT_TRUE(threeAcross) << qPrintable(lines.join('\n'));
}

// An address of three lines prints as three lines on its label: the house number "1⏎2 B" never
// reads "12 B". A name holding a line break (a one-line element) prints it as a blank; every
// text of the table prints composed.
TEST_F(PrintScreen, LabelsKeepTheAddressLinesAndPrintOtherFieldsOnOneLine)
{
    QDir().mkpath(reportsDir);
    QString error;
    ASSERT_TRUE(TdtmReports::InstallTemplates(reportsDir, &error)) << qPrintable(error);
    // The name has a line break in it. The Nombre element is one line, so the break must print as
    // a single blank: "Ana María Prado".
    const int id = addMember(QStringLiteral("Ana\r\nMaría"), "Prado");
    db().exec("UPDATE Asociados SET Direccion = ?, Poblacion = ?, IdTratamiento = "
              "(SELECT MIN(IdTratamiento) FROM Tratamientos) WHERE IdAsociado = ?",
              {QStringLiteral("Calle Mayor 1\r\n2 B\nEdificio Sol"),
               QString::fromUtf8("Jose\xCC\x81n"), id});
    TMyFramePrint *labels = openReport(reports->qryEtiquetasAsociados);
    ASSERT_TRUE(labels);
    // pageTexts gives the texts placed on the first page as the report prepared them, which is
    // checked before looking at the PDF.
    const QStringList texts = labels->Viewer()->report()->pageTexts(0);
    EXPECT_TRUE(texts.contains(QStringLiteral("Calle Mayor 1\n2 B\nEdificio Sol")))
        << qPrintable(texts.join(u'|'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ana María Prado"))) << qPrintable(texts.join(u'|'));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Jos\xC3\xA9n"))) << qPrintable(texts.join(u'|'));
    const QString text = pdf(labels, true);
    if (qEnvironmentVariableIsSet("KV_KEEP_PDF")) // to look at the labels
        QFile::copy(path("informe.pdf"), qEnvironmentVariable("KV_KEEP_PDF"));
    // "12 B" would show the line break lost between "1" and "2 B".
    EXPECT_FALSE(text.contains(QStringLiteral("12 B"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Edificio Sol"))) << qPrintable(text);
}

// Every text of the table in a one-line field of the labels (the town) prints as the one
// conversion gives it for a one-line output: composed, each control character one blank.
TEST_F(PrintScreen, EveryTextOfTheTablePrintsOnOneLine)
{
    QDir().mkpath(reportsDir);
    QString error;
    ASSERT_TRUE(TdtmReports::InstallTemplates(reportsDir, &error)) << qPrintable(error);
    // The numbered names keep the members apart. The test assumes every case's label lands on the
    // first page.
    int n = 0;
    for (const kv::test::OutputTextCase &c : kv::test::kOutputTextCases) {
        const int id = addMember(QStringLiteral("Socio %1").arg(++n), "Prado");
        db().exec("UPDATE Asociados SET Direccion = 'Calle', Poblacion = ?, IdTratamiento = "
                  "(SELECT MIN(IdTratamiento) FROM Tratamientos) WHERE IdAsociado = ?",
                  {QString::fromUtf8(c.text), id});
    }
    TMyFramePrint *labels = openReport(reports->qryEtiquetasAsociados);
    ASSERT_TRUE(labels);
    const QStringList texts = labels->Viewer()->report()->pageTexts(0);
    for (const kv::test::OutputTextCase &c : kv::test::kOutputTextCases)
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.unicode))) << c.what;
}

// Every template the program ships opens: none is refused as printing other than it shows.
TEST(ShippedReports, EveryShippedTemplateOpens)
{
    // Each built-in layout is written to XML and read back, so it must pass the same checks a file
    // would meet on loading.
    for (const QString &name : TdtmReports::QueryNames()) {
        kv::report::ReportLayout layout;
        QString error;
        EXPECT_TRUE(kv::report::templateFromXml(
            kv::report::templateToXml(TdtmReports::ShippedLayout(name)), &layout, &error))
            << qPrintable(name + ": " + error);
    }
    // Every .rtm under the source tree's resources folder must load too. KV_SOURCE_DIR locates
    // that tree.
    QDirIterator it(QDir(qEnvironmentVariable("KV_SOURCE_DIR")).filePath("resources"),
                    {QStringLiteral("*.rtm")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        kv::report::ReportLayout layout;
        QString error;
        EXPECT_TRUE(kv::report::loadTemplate(file, &layout, &error))
            << qPrintable(file + ": " + error);
    }
}

} // namespace

// Every title and caption of the shipped reports fits its box ("Cant.", not "Ca..."), on paper
// and in the preview at any zoom, where letters take whole pixels.
TEST(ShippedReports, EveryTitleAndCaptionFitsItsBox)
{
    // The shipped reports are laid out for Arial's widths: only a font with the same widths
    // (Arial itself or one made to its measures) can tell whether a caption fits.
    // The font the letters are drawn with, not the family the font was asked by.
    const QString family = QRawFont::fromFont(QFont(QStringLiteral("Arial"))).familyName();
    // Fonts with Arial's widths. Any other family would measure captions differently and prove
    // nothing.
    const QStringList sameWidths = {"Arial", "Liberation Sans", "Arimo", "Nimbus Sans",
                                    "Nimbus Sans L", "Helvetica"};
    if (!sameWidths.contains(family))
        GTEST_SKIP() << "Arial is drawn here with " << qPrintable(family);
    // A 1×1 image with its resolution set acts as the paint device that QFontMetricsF measures
    // against. For example, 96 dpi / 0.0254 ≈ 3780 dots per metre.
    for (const int dpi : {50, 72, 96, 150, 600}) {
        QImage page(1, 1, QImage::Format_RGB32);
        page.setDotsPerMeterX(qRound(dpi / 0.0254));
        page.setDotsPerMeterY(qRound(dpi / 0.0254));
        for (const QString &name : TdtmReports::QueryNames()) {
            const kv::report::ReportLayout layout = TdtmReports::ShippedLayout(name);
            for (const kv::report::BandRef &ref : layout.bands())
                for (const kv::report::ReportElement &e : layout.band(ref)->elements) {
                    // Only one-line, non-empty texts are measured. Wrapped text may take more
                    // lines and need not fit one width.
                    if (e.kind != kv::report::ElementKind::Text || e.wordWrap || e.text.isEmpty())
                        continue;
                    // Each caption measured with the font that draws it (a bold or a size of
                    // its own may be drawn by another family).
                    const QString drawnWith = QRawFont::fromFont(e.font()).familyName();
                    // GTEST_SKIP returns from the whole test, so one caption drawn by another
                    // family skips all the rest.
                    if (!sameWidths.contains(drawnWith))
                        GTEST_SKIP() << qPrintable(e.text) << " is drawn here with "
                                     << qPrintable(drawnWith);
                    // Pixels to millimetres: 96 px at 96 dpi is one inch, that is 25.4 mm,
                    // compared against the box width in mm.
                    const double mm =
                        QFontMetricsF(e.font(), &page).horizontalAdvance(e.text) / dpi * 25.4;
                    EXPECT_LE(mm, e.rect.width())
                        << qPrintable(name + ": " + e.text) << " at " << dpi << " dpi";
                }
        }
    }
}

TEST_F(PrintScreen, TheDesignerKeepsItsSettingsAmongTheProgramsOwn)
{
    TMyFramePrint *p = openReport(reports->qryVencimientosAsociados);
    ASSERT_TRUE(p);
    // The designer's zoom box is found as the combo that holds a "100 %" item, since the test has
    // no other handle on it.
    const auto zoomOf = [](QWidget *designer) -> QComboBox * {
        for (QComboBox *c : designer->findChildren<QComboBox *>())
            if (c->findText(QStringLiteral("100 %")) >= 0)
                return c;
        return nullptr;
    };
    // The user picks another zoom and closes the designer; the next time it opens so.
    QString picked;
    QTimer::singleShot(0, [&] {
        QWidget *d = QApplication::activeModalWidget();
        ASSERT_TRUE(d);
        QComboBox *zoom = zoomOf(d);
        ASSERT_TRUE(zoom);
        zoom->setFocus();
        // One step down picks the item after the current one. Closing the designer must then store
        // it under RBuilder/Zoom in the program's own settings.
        QTest::keyClick(zoom, Qt::Key_Down);
        picked = zoom->currentText();
        d->close();
    });
    p->actEdit->trigger();
    ASSERT_FALSE(picked.isEmpty());
    EXPECT_FALSE(AppObject->cfgMain().ReadLocalStr(QStringLiteral("RBuilder/Zoom")).isEmpty());
    QString again;
    // The designer is opened a second time. It must start on the zoom picked before.
    QTimer::singleShot(0, [&] {
        QWidget *d = QApplication::activeModalWidget();
        ASSERT_TRUE(d);
        QComboBox *zoom = zoomOf(d);
        ASSERT_TRUE(zoom);
        again = zoom->currentText();
        d->close();
    });
    p->actEdit->trigger();
    EXPECT_EQ(again, picked);
    // Nothing went to a settings file of no organization.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_FALSE(QDir(config + QStringLiteral("/Unknown Organization")).exists());
    // The probe path shows that the config location itself lies in the test home, so the check
    // above never looks at a real user's folder.
    EXPECT_TRUE(inTestHome(config + QStringLiteral("/x")));
}

namespace
{

// Due items of ten members on 300 dates, one report row each, and a design of one line per row:
// a report of many pages whose rows are read one date at a time.
class LongDueReport : public PrintScreen
{
protected:
    // Ten members with 3000 items: item i belongs to member i % 10 and falls on day i / 10. Items
    // 0 to 9 fall on 2020-01-01 and item 2999 on day 299, so there are 300 dates of ten rows each.
    // All inserts share one transaction committed at the end. The saved one-line-per-row design
    // makes the report run to many pages.
    void SetUp() override
    {
        PrintScreen::SetUp();
        QVector<int> members;
        for (int i = 0; i < 10; ++i)
            members << addMember(QStringLiteral("Socio %1").arg(i), "Prado");
        const QDate first(2020, 1, 1);
        kv::data::Transaction t(db());
        for (int i = 0; i < 3000; ++i)
            db().exec("INSERT INTO Vencimientos (IdAsociado, Fecha, Importe, Pendiente, IdCuota) "
                      "VALUES (?, ?, 10000, 0, 1)",
                      {members[i % 10], first.addDays(i / 10).toString(Qt::ISODate)});
        t.commit();
        QDir().mkpath(reportsDir);
        QString error;
        ASSERT_TRUE(kv::report::saveTemplate(reportsDir + "/qryVencimientosAsociados.rtm",
                                             design("Vencimientos"), &error));
        // The parts of the report's query read from the file (one date each).
        db().setFaultHook([this](const QString &s) {
            if (s.contains("Vencimientos.Fecha IS ?"))
                ++partsRead;
            return false;
        });
    }
    void TearDown() override
    {
        db().setFaultHook({});
        PrintScreen::TearDown();
    }
    // Adds one item for the lowest member id on the given date. "2030-01-01" lies after every date
    // in SetUp, so it makes a new last date.
    void addDueItem(const QString &fecha)
    {
        db().exec("INSERT INTO Vencimientos (IdAsociado, Fecha, Importe, Pendiente, IdCuota) "
                  "VALUES ((SELECT MIN(IdAsociado) FROM Asociados), ?, 10000, 0, 1)",
                  {fecha});
    }
    // Reset by tests before each step they measure.
    int partsRead = 0;
};

TEST_F(LongDueReport, CountShowsItsProgressAndCancelarLeavesThePagesCountedSoFar)
{
    TMyFramePrint *p = openReport(reports->qryVencimientosAsociados);
    ASSERT_TRUE(p);
    // Shown again over rows written meanwhile, it counts them in small steps.
    addDueItem("2030-01-01");
    // Small count steps of 40 rows make the count run in many steps, so it can be watched and
    // stopped midway.
    p->Viewer()->setCountStepRows(40);
    mgrs->ShowFrame(p->Mgr()->Index());
    ASSERT_TRUE(p->Viewer()->isCounting());
    EXPECT_TRUE(p->btnCancelCount->isVisibleTo(p));
    // While counting, the total is unknown and PageCount is -1.
    EXPECT_EQ(p->PageCount(), -1);

    QSignalSpy progress(p->Viewer(), &ReportPreview::countProgress);
    // Events are processed until three progress signals arrive or the count ends. The ASSERT below
    // fails if it ended first.
    while (progress.count() < 3 && p->Viewer()->isCounting())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GE(progress.count(), 3);
    const int soFar = p->Viewer()->pageCount();
    EXPECT_GT(soFar, progress.first().at(0).toInt());
    EXPECT_EQ(p->lblPage->text(), QStringLiteral("Página 1 (contando páginas: %1)").arg(soFar));

    p->btnCancelCount->click();
    EXPECT_FALSE(p->Viewer()->isCounting());
    EXPECT_FALSE(p->btnCancelCount->isVisibleTo(p));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // After the stop, further events add no pages: the count stays where it was cancelled.
    EXPECT_EQ(p->Viewer()->pageCount(), soFar); // no step after the stop
    EXPECT_EQ(p->PageText(),
              QStringLiteral("Página 1 (recuento cancelado: %1 páginas)").arg(soFar));

    // The pages counted so far are there to look through.
    p->actNext->trigger();
    EXPECT_EQ(p->CurrentPage(), 2);
    EXPECT_FALSE(p->Viewer()->viewport()->grab().isNull());
    // Every date holds Socio 0 to 9, so page 2 (index 1) holds Socio 0.
    EXPECT_TRUE(p->Viewer()->report()->pageTexts(1).contains("Socio 0"));
    // "Última" counts the rest in the wait window and goes there.
    p->actLast->trigger();
    // Last counts the remaining pages, finishing above the cancelled total, and moves to the final
    // page.
    ASSERT_GT(p->PageCount(), soFar);
    EXPECT_EQ(p->CurrentPage(), p->PageCount());
    EXPECT_EQ(p->PageText(), QStringLiteral("Página %1 de %1").arg(p->PageCount()));
}

TEST_F(LongDueReport, EscapeStopsTheCount)
{
    TMyFramePrint *p = openReport(reports->qryVencimientosAsociados);
    ASSERT_TRUE(p);
    addDueItem("2030-01-01");
    p->Viewer()->setCountStepRows(40);
    mgrs->ShowFrame(p->Mgr()->Index());
    ASSERT_TRUE(p->Viewer()->isCounting());
    // Escape goes to the focused viewer, which stops the count and marks it as stopped rather than
    // finished.
    p->Viewer()->setFocus();
    QTest::keyClick(p->Viewer(), Qt::Key_Escape);
    EXPECT_FALSE(p->Viewer()->isCounting());
    EXPECT_TRUE(p->Viewer()->isCountStopped());
    EXPECT_TRUE(p->PageText().contains("recuento cancelado"));
}

TEST_F(LongDueReport, ReopenedOverAnUnchangedFileShowsItsCountAtOnce)
{
    TMyFramePrint *p = openReport(reports->qryVencimientosAsociados);
    ASSERT_TRUE(p);
    // finishCount runs the count to its end. Reading at least 300 parts means one part per date.
    ASSERT_TRUE(p->Viewer()->finishCount());
    const int pages = p->PageCount();
    ASSERT_GT(pages, 50);
    EXPECT_GE(partsRead, 300);
    // The manager outlives its closed frame. ShowFrame on its index builds a new frame below.
    TMyFrameMgr *mgr = p->Mgr();
    p->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    partsRead = 0;
    mgrs->ShowFrame(mgr->Index());
    p = qobject_cast<TMyFramePrint *>(mgr->Frame());
    ASSERT_TRUE(p);
    // Reopened over unchanged data, the frame knows its page count at once and is not counting.
    EXPECT_EQ(p->PageCount(), pages);
    EXPECT_FALSE(p->Viewer()->isCounting());
    EXPECT_EQ(p->PageText(), QStringLiteral("Página 1 de %1").arg(pages));
    // The last page is read from its own date on, not from the first row.
    p->actLast->trigger();
    EXPECT_EQ(p->CurrentPage(), pages);
    const QStringList last = p->Viewer()->report()->pageTexts(pages - 1);
    EXPECT_TRUE(last.join(' ').contains("Socio 9")) << qPrintable(last.join(' '));
    // Reaching the last page reads only a few parts, starting from that page's own date and not
    // from the first row.
    EXPECT_LE(partsRead, 6);

    // A write to a table the report does not read keeps the count.
    db().exec("INSERT INTO Tratamientos (Nombre) VALUES ('Dra.')");
    partsRead = 0;
    mgrs->ShowFrame(mgr->Index());
    EXPECT_EQ(p->PageCount(), pages);
    EXPECT_LE(partsRead, 3);

    // After a write to the file the report counts again, and finds the new row.
    addDueItem("2030-01-01");
    partsRead = 0;
    mgrs->ShowFrame(mgr->Index());
    ASSERT_TRUE(p->Viewer()->finishCount());
    EXPECT_GE(partsRead, 300);
    EXPECT_GE(p->PageCount(), pages);
    EXPECT_EQ(p->Viewer()->report()->rowCount(), 3001);
}

} // namespace
