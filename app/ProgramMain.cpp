// Kovaria: the program's main block. The application object first, then the main window, the
// association data module, and the message loop.
//
// Arguments: a first argument ending exactly in ".rvf" is a letter, "--demo" opens the demo
// association (copied into the data folder when it is not there yet), anything else is an
// association file; with an argument the welcome screen is not shown. With an argument, a window
// of the program already running for the same user takes it and this start ends.
#include "app/ProgramMain.h"

#include "Comunes/ExceptionHnd.h"
#include "Comunes/MyApp.h"
#include "Comunes/SingleInstance.h"
#include "app/DtmFrm.h"
#include "app/GenVencFrm.h"
#include "app/MainFrm.h"
#include "app/PanelResumenFrm.h"
#include "app/ReportsDtm.h"
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"
#include "bank/ImportDevolucionesCmd.h"

#include <QApplication>
#include <memory>

void WireProcessDialogs(TfrmMain *main, Tdtm &data)
{
    auto summary = [main](const QString &caption, const QString &title, const QString &text) {
        main->ShowSummary(caption, title, text);
    };
    // The process dialogs are owned by the command that runs them and go when exec() returns.
    main->OnCSB19 = [&data, summary] {
        TdlgCSB19 dlg(data, nullptr);
        dlg.OnSummary = summary;
        dlg.exec();
    };
    main->OnExportConta = [&data, summary] {
        TdlgExportConta dlg(data, nullptr);
        dlg.OnSummary = summary;
        dlg.exec();
    };
    main->OnImportDevoluciones = [&data, main, summary] {
        TImportDevoluciones cmd(data, main);
        cmd.OnSummary = summary;
        cmd.Execute();
    };
    main->OnGenVenc = [&data, main, summary] {
        TfrmGenVenc dlg(data, main);
        dlg.OnSummary = summary;
        dlg.exec();
    };
}

int KovariaMain(int argc, char *argv[])
{
    // The map window's web engine shares its drawing contexts; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TMyApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("VRQ Kovaria 2010"));
    InstallSpanishTranslations();
    // A file opened from the desktop while the program runs goes to the window already open.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    TSingleInstance instance(TSingleInstance::SocketName());
    if (!arguments.isEmpty() && instance.SendToRunning(arguments))
        return 0;
    TExceptionHnd::InstallTerminateHandler();
    AppObject = new TMyApp;
    AppObject->SetCompany(QStringLiteral("VRQ"));
    AppObject->SetProduct(QStringLiteral("Kovaria"));
    TExceptionHnd crashReports;
    crashReports.AditionalText = QStringList{QStringLiteral("Kovaria BETA")};
    AppObject->ShowSplash();

    auto *main = new TfrmMain;
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    auto data = std::make_unique<Tdtm>();
    main->SetDatamodule(data.get());
    dtmReports = new TdtmReports(data->Connection(), &app);
    QString templateError;
    if (!TdtmReports::InstallTemplates(AppObject->CommonDataPath() + QStringLiteral("Reports/"),
                                       &templateError))
        qWarning("%s", qPrintable(templateError));
    if (!TPanelResumen::InstallChartDefinitions(&templateError))
        qWarning("%s", qPrintable(templateError));

    WireProcessDialogs(main, *data);

    if (instance.Listen())
        QObject::connect(&instance, &TSingleInstance::received, main,
                         &TfrmMain::OpenFromOtherStart);
    main->show();
    const int rc = app.exec();
    delete main; // saves the options
    data.reset();
    delete AppObject;
    AppObject = nullptr;
    return rc;
}
