#pragma once
// The one walk over every window a user reaches from the main window: the main window itself,
// each registered screen and every command of it, the processes ("Generar vencimientos",
// "Generar recibos", "Importar devoluciones", "Enlace contable"), the password, the bars and the
// options and about boxes. The walks that read every window (Spanish texts, accessible names)
// go through it, so a new screen, command or process is read by all of them without a new test.

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrame.h"
#include "app/DtmFrm.h"
#include "app/GenVencFrm.h"
#include "app/MainFrm.h"
#include "app/OptionsFrm.h"
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"
#include "bank/ImportDevolucionesCmd.h"

#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <functional>

namespace kvtest
{

// The commands of a screen that leave the program or the file: not walked.
inline bool leavesTheProgram(const QAction *a)
{
    static const QStringList words = {QStringLiteral("mapa"), QStringLiteral("e-mail"),
                                      QStringLiteral("correo"), QStringLiteral("enviar")};
    QString t = a->text().toLower();
    t.remove(u'&');
    for (const QString &w : words)
        if (t.contains(w))
            return true;
    return false;
}

struct WalkCount {
    int commands = 0; // commands of the screens triggered
    int others = 0;   // processes and boxes of the menus found
};

// Walks every window; `read(where)` is called each time new windows may show, and reads and
// closes them. The processes open their dialogs without waiting; "Importar devoluciones" reads
// a bank's report, written in `folder`, on a debit the file never sent.
inline WalkCount walkEveryWindow(TfrmMain &main, Tdtm &dm, const QString &folder,
                                 const std::function<void(const QString &)> &read)
{
    const auto showDialog = [&read](QDialog *d, const QString &name) {
        d->show();
        read(name);
        delete d;
    };
    main.OnGenVenc = [&] { showDialog(new TfrmGenVenc(dm, &main), "Generar vencimientos"); };
    main.OnCSB19 = [&] { showDialog(new TdlgCSB19(dm, &main), "CSB19"); };
    main.OnExportConta = [&] { showDialog(new TdlgExportConta(dm, &main), "Enlace contable"); };
    main.OnImportDevoluciones = [&] {
        const QString report = folder + QStringLiteral("/devoluciones.xml");
        QFile f(report);
        if (f.open(QIODevice::WriteOnly))
            f.write("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.002.001.03\">"
                    "<CstmrPmtStsRpt><OrgnlPmtInfAndSts><TxInfAndSts>"
                    "<OrgnlEndToEndId>KV-1</OrgnlEndToEndId><TxSts>RJCT</TxSts>"
                    "<StsRsnInf><Rsn><Cd>MD06</Cd></Rsn></StsRsnInf></TxInfAndSts>"
                    "</OrgnlPmtInfAndSts></CstmrPmtStsRpt></Document>");
        f.close();
        TImportDevoluciones cmd(dm, &main);
        cmd.AskFileName = [report] { return report; };
        cmd.Execute();
        read(QStringLiteral("Importar devoluciones"));
    };
    AppObject->SetOptionsFormClass([](QWidget *p) -> QDialog * { return new TfrmOptions(p); });
    read(QStringLiteral("ventana principal"));

    // Every screen, and every command of each screen.
    WalkCount count;
    for (QAction *item : main.ScreenItems) {
        const QString name = item->text();
        item->trigger();
        read(name);
        TMyFrame *frame = main.Frames()->ActiveFrame();
        if (!frame)
            continue;
        for (QAction *a : frame->ActionList()) {
            if (a == frame->actClose || !a->isEnabled() || a->menu() || leavesTheProgram(a))
                continue;
            a->trigger();
            ++count.commands;
            read(name + QStringLiteral(" / ") + a->text());
            // A screen opened by the command is closed again, its changes cancelled.
            for (int i = 0; i < 3 && main.Frames()->ActiveFrame() &&
                            main.Frames()->ActiveFrame()->MainFrame() == frame &&
                            main.Frames()->ActiveFrame() != frame;
                 ++i)
                main.Frames()->ActiveFrame()->actClose->trigger();
            if (main.Frames()->ActiveFrame() != frame)
                break;
        }
    }
    QList<QAction *> others = {main.actGenVenc,     main.actCSB19,    main.actImportDevoluciones,
                               main.actExportConta, main.itmPassword, main.actCustomize};
    // The options and the about box, found by their captions.
    for (QMenu *m : main.menuBar()->findChildren<QMenu *>())
        for (QAction *a : m->actions())
            if (a->text() == QStringLiteral("&Opciones") ||
                a->text() == QStringLiteral("&Acerca de..."))
                others << a;
    count.others = int(others.size());
    for (QAction *a : others)
        if (a->isEnabled()) {
            a->trigger();
            read(a->text());
        }
    return count;
}

} // namespace kvtest
