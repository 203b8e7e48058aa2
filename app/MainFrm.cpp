/*
 * Builds and runs the program's main window: the menus, toolbar and navigation pane, the screen
 * registrations, the association file commands, the daily maintenance, and help and web pages. The
 * window's QActions are the hub: BuildMenus collects the screen items in ScreenItems and then puts
 * them into a fixed order. BuildPane and RegisterFrames address items by index in that order, so
 * BuildMenus must run first, and SetDatamodule must run before RegisterFrames or the file
 * commands. Opening, creating and closing a file all go through Frames()->CloseAll first, and
 * EnableFrames switches the file-bound commands on and off.
 */
#include "app/MainFrm.h"

#include "Comunes/CheckVersionFrm.h"
#include "Comunes/Config.h"
#include "Comunes/Dialog.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/HelpKey.h"
#include "Comunes/Misc.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/MyOptionsFrm.h"
#include "Comunes/Options.h"
#include "Comunes/PasswordDlg.h"
#include "Comunes/RecentDocs.h"
#include "Comunes/Utilidades.h"
#include "Comunes/WaitDlg.h"
#include "app/AboutAsoFrm.h"
#include "app/DtmFrm.h"
#include "app/EditorFrm.h"
#include "app/Generation.h"
#include "app/ImportAsoFrm.h"
#include "app/OptionsFrm.h"
#include "app/PanelAgendaFrm.h"
#include "app/PanelResumenFrm.h"
#include "app/ReportsDtm.h"
#include "app/TableActividadFrm.h"
#include "app/TableAsociadoFrm.h"
#include "app/TableCajaFrm.h"
#include "app/TableCobrosFrm.h"
#include "app/TableCuotaFrm.h"
#include "app/TableHistoricoFrm.h"
#include "app/TableMaterialFrm.h"
#include "app/TablePersonalFrm.h"
#include "app/TableVencimientosFrm.h"
#include "app/WelcomeFrm.h"
#include "platform/agenda/AgendaTexts.h"
#include "platform/core/HeldFiles.h"
#include "platform/core/Hints.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/NavPane.h"
#include "platform/widgets/StandardIcons.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolBar>
#include <cstdio>
#include <cstring>

// Set by the constructor and cleared by the destructor, so code outside the window can reach it
// while it exists.
TfrmMain *frmMain = nullptr;

namespace
{

// Settings key under which OpenDatabase stores the absolute path of the file it opened last.
const QString kLastDB = QStringLiteral("LastDB");
// The shipped demo association and its letter; OpenDemo copies them under these names into the
// common data folder.
const QString kDemoName = QStringLiteral("Comunidad Las Palmeras.kvr");
const QString kDemoLetterName = QStringLiteral("Carta Las Palmeras.rvf");
// Shared by the new-file and open-file dialogs.
const QString kFilter = QStringLiteral("Datos de Kovaria (*.kvr)");
// Passed with the file name to the desktop's recent documents list.
const QString kMimeType = QStringLiteral("application/x-kovaria");
// Help topic of the list screens without one of their own.
constexpr int kListHelpContext = 10;
// The maker's pages: settings, with these defaults.
QString webAddress()
{
    return AppObject->cfgMain().ReadLocalStr(QStringLiteral("WebAddress"),
                                             QStringLiteral("https://www.vrq.example"));
}
QString supportAddress()
{
    return AppObject->cfgMain().ReadLocalStr(QStringLiteral("SupportAddress"),
                                             QStringLiteral("https://www.vrq.example/soporte"));
}

} // namespace

TfrmMain::TfrmMain(QWidget *parent) : TfrmMyMain(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    frmMain = this;
    // The app object builds this program's options, welcome and about dialogs through these
    // factories whenever it needs one, each with the parent it passes in.
    AppObject->SetOptionsFormClass([](QWidget *p) -> QDialog * { return new TfrmOptions(p); });
    AppObject->SetWelcomeFormClass([](QWidget *p) -> QDialog * { return new TfrmWelcome(p); });
    AppObject->SetAboutFormClass([](QWidget *p) -> QDialog * { return new TfrmAboutAso(p); });
    TaskBar->setWindowTitle(QStringLiteral("Ventanas activas"));
    // Both hooks return false when the desktop cannot open the target, and ShowHelp and
    // ShowWebPage then show an error box.
    OpenHelpPage = [](const QString &page) { return OpenWithDesktop(page); };
    OpenWebPage = [](const QString &address) { return OpenWithDesktop(address); };
    // F1 in a modal dialog opens the dialog's (or its page's) help topic.
    qApp->installEventFilter(new THelpKeyFilter([this](const QString &topic) { ShowHelp(topic); },
                                                [this] { return ActiveHelpTopic(); }, this));
    // The toolkit's file dialogs show their column titles whole.
    qApp->installEventFilter(new TDialogTitlesFit(this));
    // The agenda's resources are the association's materials.
    kv::agenda::AgendaTexts::applyMaterialTexts();
    // The task bar of open screens may only dock at the bottom.
    TaskBar->setAllowedAreas(Qt::BottomToolBarArea);
    // BuildMenus must come before BuildPane: the pane's links look up screen items by index in the
    // ScreenItems order that BuildMenus fixes. SetRecentGroup needs nbgRecientes, which BuildPane
    // creates.
    BuildMenus();
    BuildPane();
    FrameMgr->SetRecentGroup(nbgRecientes);
    // Returns an empty string on cancel, and actNewExecute then does nothing. The suffix is added
    // when the typed name has none, so "Club" becomes "Club.kvr".
    AskNewFileName = [this] {
        QFileDialog dlg(this, QStringLiteral("Nueva asociación"), AppObject->CommonDataPath(),
                        kFilter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("kvr"));
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
    };
    // ExistingFile lets only a file that is already there be chosen; an empty result again means
    // cancel.
    AskOpenFileName = [this] {
        QFileDialog dlg(this, QStringLiteral("Abrir asociación"), AppObject->CommonDataPath(),
                        kFilter);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(QStringLiteral("kvr"));
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
    };
}

TfrmMain::~TfrmMain()
{
    // Cleared only while it still points here, so a window that took the global over later is left
    // alone.
    if (frmMain == this)
        frmMain = nullptr;
}

QAction *TfrmMain::screenItem(QMenu *menu, const QString &caption, const QString &hint)
{
    // Every screen item starts checkable and disabled until a file enables the screens. It is
    // appended to ScreenItems, but BuildMenus rebuilds that list afterwards, so the order of these
    // calls does not fix the indices.
    QAction *a = menu->addAction(caption);
    a->setToolTip(kv::shortHint(hint));
    a->setStatusTip(kv::longHint(hint));
    a->setCheckable(true);
    a->setEnabled(false);
    ScreenItems << a;
    return a;
}

void TfrmMain::BuildMenus()
{
    QMenuBar *bar = menuBar();
    // The short hint goes to the tooltip and the long one to the status bar. Returning the action
    // lets creation and hinting happen in one expression.
    auto hinted = [](QAction *a, const QString &hint) {
        a->setToolTip(kv::shortHint(hint));
        a->setStatusTip(kv::longHint(hint));
        return a;
    };

    // "&Archivo": the file commands before the base "&Salir".
    actNew =
        hinted(new QAction(kv::namedIcon(QStringLiteral("new")), QStringLiteral("Nuevo..."), this),
               QStringLiteral("Crear una asociación nueva"));
    actOpen = hinted(
        new QAction(kv::namedIcon(QStringLiteral("open")), QStringLiteral("&Abrir..."), this),
        QStringLiteral("Abrir una asociación"));
    actClose =
        hinted(new QAction(kv::namedIcon(QStringLiteral("close")), QStringLiteral("&Cerrar"), this),
               QStringLiteral("Cerrar la asociación actual"));
    actClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    // Inserted before the base "Salir", which stays the last command of the menu.
    mnuArchivo->insertActions(actSalir, {actNew, actOpen, actClose});
    mnuArchivo->insertSeparator(actSalir);
    connect(actNew, &QAction::triggered, this, &TfrmMain::actNewExecute);
    connect(actOpen, &QAction::triggered, this, &TfrmMain::actOpenExecute);
    connect(actClose, &QAction::triggered, this, [this] { CloseDatabase(); });

    // "&Edición": the standard edit commands on the focused control.
    mnuEdicion = new QMenu(QStringLiteral("&Edición"), this);
    // Inserted before "&Ver", so the menu bar reads Archivo, Edición, Ver.
    bar->insertMenu(mnuVer->menuAction(), mnuEdicion);
    struct EditCmd {
        QString caption, hint;
        QKeySequence::StandardKey key;
        const char *slot;
        bool sepAfter;
    };
    const EditCmd edits[] = {
        {QStringLiteral("&Deshacer"), QStringLiteral("Deshace la última acción de escritura"),
         QKeySequence::Undo, "undo", true},
        {QStringLiteral("Cor&tar"), QStringLiteral("Corta el texto seleccionado al portapapeles"),
         QKeySequence::Cut, "cut", false},
        {QStringLiteral("&Copiar"), QStringLiteral("Copia el texto seleccionado al portapapeles"),
         QKeySequence::Copy, "copy", false},
        {QStringLiteral("&Pegar"), QStringLiteral("Pega el contenido del portapapeles"),
         QKeySequence::Paste, "paste", true},
        {QStringLiteral("&Seleccionar todo"), QStringLiteral("Selecciona todo el texto actual"),
         QKeySequence::SelectAll, "selectAll", false},
    };
    // Each row gives one command; a separator follows the undo and paste commands only.
    for (const EditCmd &c : edits) {
        QAction *a = hinted(mnuEdicion->addAction(c.caption), c.hint);
        a->setShortcut(c.key);
        a->setShortcutContext(Qt::WidgetShortcut); // the controls keep their own keys
        const QByteArray slot = c.slot;
        // The slot is looked up by name on whatever widget has focus at the moment of the click,
        // so "copy" reaches a line edit or a text editor alike. With no focus widget, or a widget
        // without that slot, nothing happens.
        connect(a, &QAction::triggered, this, [slot] {
            if (QWidget *w = QApplication::focusWidget())
                QMetaObject::invokeMethod(w, slot.constData());
        });
        if (c.sepAfter)
            mnuEdicion->addSeparator();
    }

    // "&Ver": the summary panel after the welcome screen.
    itmResumen = new QAction(QStringLiteral("Panel de re&sumen"), this);
    // Made by hand rather than through screenItem because it goes into "&Ver" before the
    // navigation bar command; it is put first in ScreenItems below.
    hinted(itmResumen, QStringLiteral("Panel de resumen"));
    itmResumen->setCheckable(true);
    itmResumen->setEnabled(false);
    ScreenItems << itmResumen;
    mnuVer->insertAction(actNavBar, itmResumen);
    mnuVer->insertSeparator(actNavBar);

    // "&Datos", "&Procesos", "&Informes" before "&Herramientas".
    mnuDatos = new QMenu(QStringLiteral("&Datos"), this);
    mnuProcesos = new QMenu(QStringLiteral("&Procesos"), this);
    mnuInformes = new QMenu(QStringLiteral("&Informes"), this);
    // Inserting each before "&Herramientas" in turn keeps the order Datos, Procesos, Informes.
    for (QMenu *m : {mnuDatos, mnuProcesos, mnuInformes})
        bar->insertMenu(mnuHerramientas->menuAction(), m);

    // The agenda screen's item; it is the second screen item (index 1) in the final order.
    itmReservas = screenItem(mnuProcesos, QStringLiteral("&Reservas"),
                             QStringLiteral("Reservas de material"));
    mnuAuxiliares = new QMenu(QStringLiteral("&Auxiliares"), this);
    const QStringList aux{QStringLiteral("&Tratamientos"), QStringLiteral("&Naturalezas"),
                          QStringLiteral("&Orígenes"),     QStringLiteral("&Familias"),
                          QStringLiteral("T&ipos"),        QStringLiteral("Ti&pos de actividades"),
                          QStringLiteral("&Acciones"),     QStringLiteral("&Formas de pago"),
                          QStringLiteral("&Cargos")};
    // Read by the same index as aux in the loop below, so both lists must keep nine entries in the
    // same order.
    const QStringList auxHints{QStringLiteral("Mantenimiento de tratamientos de asociados"),
                               QStringLiteral("Mantenimiento de naturalezas de asociados"),
                               QStringLiteral("Mantenimiento de orígenes de asociados"),
                               QStringLiteral("Mantenimiento de familias de asociados"),
                               QStringLiteral("Mantenimiento de tipos de asociados"),
                               QStringLiteral("Mantenimiento de tipos de actividades"),
                               QStringLiteral("Mantenimiento de acciones del material"),
                               QStringLiteral("Formas de pago"),
                               QStringLiteral("Cargos de personal")};
    QList<QAction *> auxItems;
    for (int i = 0; i < aux.size(); ++i)
        auxItems << screenItem(mnuAuxiliares, aux[i], auxHints[i]);
    // The menu groups the payment methods with the activity types; the registration keeps the
    // order of the tables.
    mnuAuxiliares->insertAction(auxItems[5], auxItems[7]);
    // The menu then reads Tratamientos … Tipos, a separator, Formas de pago, Tipos de actividades,
    // Acciones, Cargos. auxItems keeps the table order.
    mnuAuxiliares->insertSeparator(auxItems[7]);

    itmAsociados = screenItem(mnuDatos, QStringLiteral("&Asociados"),
                              QStringLiteral("Mantenimiento de asociados"));
    itmCuotas = screenItem(mnuDatos, QStringLiteral("&Cuotas"),
                           QStringLiteral("Mantenimiento de cuotas de asociados"));
    itmActividades = screenItem(mnuDatos, QStringLiteral("A&ctividades"),
                                QStringLiteral("Mantenimiento de actividades de asociados"));
    mnuDatos->addSeparator();
    QAction *itmMaterial = screenItem(mnuDatos, QStringLiteral("Material"),
                                      QStringLiteral("Mantenimiento de material"));
    QAction *itmPersonal = screenItem(mnuDatos, QStringLiteral("&Personal"),
                                      QStringLiteral("Mantenimiento de personal de la asociación"));
    QAction *itmVencimientos = screenItem(mnuDatos, QStringLiteral("Vencimientos"),
                                          QStringLiteral("Vencimientos de cuotas y actividades"));
    QAction *itmCobros = screenItem(mnuDatos, QStringLiteral("&Cobros"), QStringLiteral("Cobros"));
    // Menu order: members, fees, activities | due items, payments, cash book | material, staff.
    mnuDatos->insertActions(itmMaterial, {itmVencimientos, itmCobros});
    // Not made by screenItem because it goes at the end of "&Procesos" after a separator; like the
    // others, it starts checkable and disabled.
    QAction *itmHistorico = new QAction(QStringLiteral("&Histórico"), this);
    hinted(itmHistorico, QStringLiteral("Consulta el histórico de procesos"));
    itmHistorico->setCheckable(true);
    itmHistorico->setEnabled(false);
    ScreenItems << itmHistorico;
    // Appended last and then moved before Material. The menu ends up as Asociados, Cuotas,
    // Actividades | Vencimientos, Cobros, Diario de caja | Material, Personal | Auxiliares.
    QAction *itmCaja =
        screenItem(mnuDatos, QStringLiteral("Diario de caja"), QStringLiteral("Diario de caja"));
    mnuDatos->insertAction(itmMaterial, itmCaja);
    mnuDatos->insertSeparator(itmMaterial);
    mnuDatos->addSeparator();
    mnuDatos->addMenu(mnuAuxiliares);

    actGenVenc = hinted(new QAction(QStringLiteral("Generar &vencimientos"), this),
                        QStringLiteral("Genera vencimientos a partir de cuotas, actividades y "
                                       "reservas"));
    actCSB19 = hinted(new QAction(QStringLiteral("Generar &recibos"), this),
                      QStringLiteral("Generar recibos CSB19"));
    actImportDevoluciones =
        hinted(new QAction(QStringLiteral("Importar &devoluciones..."), this),
               QStringLiteral("Importar los adeudos rechazados o devueltos por el banco"));
    actExportConta = hinted(new QAction(QStringLiteral("&Enlace contable"), this),
                            QStringLiteral("Exportar a VRQ Contabilidad"));
    // Put before Reservas, with a separator between the commands and the screens.
    mnuProcesos->insertActions(itmReservas,
                               {actGenVenc, actCSB19, actImportDevoluciones, actExportConta});
    mnuProcesos->insertSeparator(itmReservas);
    itmCartas = screenItem(mnuProcesos, QStringLiteral("&Cartas"), QStringLiteral("Cartas"));
    // Unlike the other screen items it shows no check mark.
    itmCartas->setCheckable(false);
    mnuProcesos->addSeparator();
    mnuProcesos->addAction(itmHistorico);
    // The generation itself is a hook set elsewhere; while it is unset the command does nothing.
    connect(actGenVenc, &QAction::triggered, this, [this] {
        if (OnGenVenc)
            OnGenVenc();
    });
    connect(actCSB19, &QAction::triggered, this, &TfrmMain::actCSB19Execute);
    connect(actImportDevoluciones, &QAction::triggered, this, [this] {
        // Besides the hook being set, the import needs an open association.
        if (OnImportDevoluciones && m_dm && m_dm->Connected())
            OnImportDevoluciones();
    });
    connect(actExportConta, &QAction::triggered, this, [this] {
        if (OnExportConta)
            OnExportConta();
    });

    const QStringList reports{
        QStringLiteral("Asociados &deudores"), QStringLiteral("Asociados por &actividad"),
        QStringLiteral("&Etiquetas de asociados"), QStringLiteral("&Vencimientos"),
        QStringLiteral("&Reservas de material")};
    const QStringList reportHints{QStringLiteral("Informe de asociados deudores"),
                                  QStringLiteral("Informe de asociados en cada actividad"),
                                  QStringLiteral("Imprimir etiquetas de asociados"),
                                  QStringLiteral("Informe de vencimientos de asociados"),
                                  QStringLiteral("Informe de reservas de material")};
    // The separator goes before the fourth report, which splits the member reports from the due
    // item and material ones.
    for (int i = 0; i < reports.size(); ++i) {
        if (i == 3)
            mnuInformes->addSeparator();
        screenItem(mnuInformes, reports[i], reportHints[i]);
    }
    // Registration order: summary, agenda, the nine lookup tables, members, fees, activities,
    // material, staff, due items, payments, history, cash book, letters, the five reports.
    const QList<QAction *> reportItems = ScreenItems.mid(ScreenItems.size() - 5);
    // The final indices: 0 summary, 1 agenda, 2–10 lookup tables, 11 members, 12 fees, 13
    // activities, 14 material, 15 staff, 16 due items, 17 payments, 18 history, 19 cash book, 20
    // letters, 21–25 reports. The five reports are the last screenItem calls, which is why mid
    // takes the tail. BuildPane and RegisterFrames use these numbers, so moving an item here
    // changes which screen each link and registration reaches.
    ScreenItems = {itmResumen, itmReservas};
    ScreenItems << auxItems;
    ScreenItems << QList<QAction *>{itmAsociados, itmCuotas,       itmActividades, itmMaterial,
                                    itmPersonal,  itmVencimientos, itmCobros,      itmHistorico,
                                    itmCaja,      itmCartas};
    ScreenItems << reportItems;

    // "&Herramientas".
    actImport = new QAction(QStringLiteral("&Importar asociados"), this);
    itmPassword = hinted(new QAction(QStringLiteral("Cambiar &contraseña"), this),
                         QStringLiteral("Cambia o establece una contraseña para el archivo de la "
                                        "asociación"));
    // Both go before "Opciones", with a separator between them.
    mnuHerramientas->insertActions(actOptions, {actImport, itmPassword});
    // Execute returns without a dialog when no data module or member table exists.
    connect(actImport, &QAction::triggered, this, [this] { TfrmImportAso::Execute(this, m_dm); });
    mnuHerramientas->insertSeparator(actOptions);
    connect(itmPassword, &QAction::triggered, this, &TfrmMain::itmPasswordClick);

    // "&?".
    itmHelpContext = hinted(new QAction(QStringLiteral("A&yuda"), this),
                            QStringLiteral("Ayuda sensible al contexto"));
    itmHelpContext->setShortcut(QKeySequence(Qt::Key_F1));
    // The application context makes F1 work from any of the program's windows, not only the
    // focused widget's. Modal dialogs are handled by the event filter installed in the
    // constructor.
    itmHelpContext->setShortcutContext(Qt::ApplicationShortcut);
    itmHelpContent = hinted(new QAction(QStringLiteral("&Índice de la ayuda"), this),
                            QStringLiteral("Muestra el índice de la ayuda"));
    itmWeb = new QAction(QStringLiteral("&Visitar VRQ en Internet"), this);
    itmSupport = hinted(new QAction(QStringLiteral("&Soporte técnico"), this),
                        QStringLiteral("Soporte técnico"));
    // The help items come first, then a separator, then the web, support and update items, then
    // another separator before "About".
    mnuAyuda->insertActions(actAbout, {itmHelpContext, itmHelpContent});
    mnuAyuda->insertSeparator(actAbout);
    QAction *itmUpdate =
        new QAction(QStringLiteral("&Comprobar si existe una actualización"), this);
    hinted(itmUpdate, QStringLiteral("Comprobar si existe una actualización"));
    mnuAyuda->insertActions(actAbout, {itmWeb, itmSupport, itmUpdate});
    mnuAyuda->insertSeparator(actAbout);
    connect(itmUpdate, &QAction::triggered, this, [this] {
        TfrmCheckVersion dlg(this);
        dlg.exec();
    });
    connect(itmHelpContext, &QAction::triggered, this, [this] { ShowHelp(ActiveHelpTopic()); });
    connect(itmHelpContent, &QAction::triggered, this, [this] { ShowHelp(QString()); });
    connect(itmWeb, &QAction::triggered, this, [this] { ShowWebPage(webAddress()); });
    connect(itmSupport, &QAction::triggered, this, [this] { ShowWebPage(supportAddress()); });

    // The categories of the toolbar customisation: a command is in the one of its menu, but
    // "&Opciones" (in "Opciones") and the items of "&?" (in "Default").
    BarCategories = {
        QStringLiteral("Default"),      QStringLiteral("Datos"),   QStringLiteral("Opciones"),
        QStringLiteral("Procesos"),     QStringLiteral("Archivo"), QStringLiteral("Ver"),
        QStringLiteral("Herramientas"), QStringLiteral("Edición"), QStringLiteral("Informes")};
    const struct {
        QMenu *menu;
        const char *category;
    } categories[] = {{mnuArchivo, "Archivo"},
                      {mnuEdicion, "Edición"},
                      {mnuVer, "Ver"},
                      {mnuDatos, "Datos"},
                      {mnuProcesos, "Procesos"},
                      {mnuInformes, "Informes"},
                      {mnuHerramientas, "Herramientas"},
                      {mnuAyuda, "Default"}};
    // A toolbar command is offered under the category of the menu it sits in.
    for (const auto &c : categories)
        SetMenuCategory(c.menu, QString::fromUtf8(c.category));

    // Toolbar "Principal".
    tbMain->addActions({actNew, actOpen});
    // The toolbar shares the menu's QActions, so its buttons are enabled and checked together with
    // the menu items.
    tbMain->addSeparator();
    tbMain->addActions({itmAsociados, itmCuotas, itmActividades});
    tbMain->addSeparator();
    tbMain->addActions({itmVencimientos, itmCobros, itmCaja});
    tbMain->addSeparator();
    tbMain->addActions({itmMaterial, itmReservas, itmCartas});
}

void TfrmMain::BuildPane()
{
    // The process links reuse the menu actions, so their enabled state follows EnableFrames.
    nbgProcesos = dxNavBar->addGroup(QStringLiteral("Procesos"));
    for (QAction *a : {actGenVenc, actCSB19, actImportDevoluciones, actExportConta})
        nbgProcesos->addActionItem(a);
    nbgFavoritos = dxNavBar->addGroup(QStringLiteral("Favoritos"));
    // The favourites group is built but kept hidden.
    nbgFavoritos->hide();
    struct Link {
        QString caption, hint;
        int target;
    };
    // The numbers are ScreenItems indices: 11 members, 12 fees, 15 staff, 19 cash book, 1 agenda.
    const Link favourites[] = {
        {QStringLiteral("Asociados"), QStringLiteral("Mantenimiento de asociados"), 11},
        {QStringLiteral("Cuotas"), QStringLiteral("Mantenimiento de cuotas"), 12},
        {QStringLiteral("Personal"), QStringLiteral("Mantenimiento de personal"), 15},
        {QStringLiteral("Caja"), QStringLiteral("Diario de caja"), 19},
        {QStringLiteral("Reservas"), QStringLiteral("Panel de reservas de material"), 1},
    };
    for (const Link &l : favourites) {
        auto *a = new QAction(l.caption, this);
        a->setToolTip(kv::shortHint(l.hint));
        a->setStatusTip(kv::longHint(l.hint));
        // QList::value gives nullptr for an index out of range, which the lambda checks along with
        // the enabled state.
        QAction *target = ScreenItems.value(l.target);
        connect(a, &QAction::triggered, this, [target] {
            if (target && target->isEnabled())
                target->trigger();
        });
        nbgFavoritos->addActionItem(a);
    }
    nbgInformes = dxNavBar->addGroup(QStringLiteral("Informes"));
    const QStringList captions{
        QStringLiteral("Asociados deudores"), QStringLiteral("Asociados por actividad"),
        QStringLiteral("Vencimientos"), QStringLiteral("Reservas de material")};
    // 21 debtors, 22 members by activity, 24 due items, 25 material bookings; the labels report
    // (23) has no link here.
    const int targets[] = {21, 22, 24, 25};
    for (int i = 0; i < captions.size(); ++i) {
        auto *a = new QAction(captions[i], this);
        a->setEnabled(false);
        QAction *target = ScreenItems.value(targets[i]);
        // A click on a disabled menu item does nothing.
        connect(a, &QAction::triggered, this, [target] {
            if (target && target->isEnabled())
                target->trigger();
        });
        nbgInformes->addActionItem(a);
        // EnableFrames enables these links with the other file-bound commands.
        ReportItems << a;
    }
    nbgRecientes = dxNavBar->addGroup(QStringLiteral("Items recientes"));
    nbgResumen = dxNavBar->addGroup(QStringLiteral("Resumen de actividad"));
    // Stays collapsed and empty until ShowSummary fills it.
    nbgResumen->setExpanded(false);
}

void TfrmMain::SetDatamodule(Tdtm *dm)
{
    // RegisterFrames and every file command read m_dm, so this must come before any of them.
    m_dm = dm;
    AppObject->SetDatamodule(dm);
    connect(dm, &TMyDatamodule::EnableFrames, this, &TfrmMain::EnableFrames);
    // The daily maintenance of a large file waits for the file's check; a damaged file gets none.
    connect(dm, &TMyDatamodule::FileChecked, this, [this](bool sound) {
        // The signal may come after the file was closed, and then there is nothing to show or
        // maintain.
        if (!m_dm || !m_dm->Connected())
            return;
        // The check decides whether the file counts as damaged, and that changes the title.
        ShowFileTitle();
        if (sound)
            DailyMaintenance();
    });
    connect(dm, &TMyDatamodule::ClearRecentItems, this, [] {
        if (FrameMgr)
            FrameMgr->ClearRecentItems();
    });
    // Every file-bound command starts disabled until a file is open.
    EnableFrames(false);
}

void TfrmMain::DefineOptions()
{
    TfrmMyMain::DefineOptions();
    TOptions &o = AppObject->Options();
    // Registered with the defaults 3 and 1 alongside the base options.
    o.Define(QStringLiteral("MesesHistorico"), ByteOption(3));
    o.Define(QStringLiteral("MesesReservas"), ByteOption(1));
}

void TfrmMain::RegisterFrames()
{
    // Runs only once, and only once a data module exists. OpenLetter calls it too, so the letters
    // editor can be shown with no association open.
    if (m_registered || !m_dm)
        return;
    m_registered = true;
    // In the order of the items: the order gives each screen its manager index (0 to 25).
    TMyFrameMgrList &f = *Frames();
    // The summary panel comes first: it is shown after every successful open.
    f.RegisterFrame(ScreenItems[0], FrameClass<TPanelResumen>());
    f.RegisterFrame(ScreenItems[1], FrameClass<TPanelAgenda>());
    // The nine lookup tables in the generic list screen (charts only with a definitions file).
    kv::data::Dataset *lookups[] = {m_dm->tblTratamiento, m_dm->tblNaturaleza, m_dm->tblOrigen,
                                    m_dm->tblFamilia,     m_dm->tblTipo,       m_dm->tblTipoAct,
                                    m_dm->tblAccion,      m_dm->tblFormaPago,  m_dm->tblCargo};
    // The array follows the aux menu list, so lookup i lands on ScreenItems[2 + i].
    for (int i = 0; i < 9; ++i)
        f.RegisterTable(ScreenItems[2 + i], lookups[i]);
    f.RegisterTableFrame(ScreenItems[11], FrameClass<TTableAsociado>(), RightAll);
    f.RegisterTableFrame(ScreenItems[12], FrameClass<TTableCuota>(), RightAll);
    f.RegisterTableFrame(ScreenItems[13], FrameClass<TTableActividad>(), RightAll);
    f.RegisterTableFrame(ScreenItems[14], FrameClass<TTableMaterial>(), RightAll);
    // Staff without charts.
    f.RegisterTableFrame(ScreenItems[15], FrameClass<TTablePersonal>(),
                         RightNew | RightEdit | RightDelete | RightPrint);
    // Due items: delete, print, charts; payments: new, delete, print, charts (both "&Ver").
    f.RegisterTableFrame(ScreenItems[16], FrameClass<TTableVencimientos>(),
                         RightDelete | RightPrint | RightCharts);
    f.RegisterTableFrame(ScreenItems[17], FrameClass<TTableCobros>(),
                         RightNew | RightDelete | RightPrint | RightCharts);
    // The history is read only: printing alone.
    f.RegisterTableFrame(ScreenItems[18], FrameClass<TTableHistorico>(), RightPrint);
    f.RegisterTableFrame(ScreenItems[19], FrameClass<TTableCaja>(), RightAll);
    // The letters editor works with or without an association open.
    m_lettersMgr = f.RegisterFrame(ScreenItems[20], FrameClass<TfrmEditor>());
    // The five report lists.
    if (dtmReports) {
        kv::data::Dataset *queries[] = {
            dtmReports->qryAsociadosDeudores, dtmReports->qryAsociadosActividad,
            dtmReports->qryEtiquetasAsociados, dtmReports->qryVencimientosAsociados,
            dtmReports->qryReservasMaterial};
        for (int i = 0; i < 5; ++i)
            f.RegisterReport(ScreenItems[21 + i], queries[i]);
    }
    // Screens registered while a file is already open are enabled at once.
    EnableFrames(AppObject->IsConnected());
}

void TfrmMain::EnableFrames(bool value)
{
    TfrmMyMain::EnableFrames(value);
    for (QAction *a : {actClose, actGenVenc, actCSB19, actImportDevoluciones, actExportConta,
                       actImport, actOptions, itmPassword})
        a->setEnabled(value);
    for (QAction *a : ReportItems)
        a->setEnabled(value);
    // The letters editor stays reachable with or without a file.
    itmCartas->setEnabled(true);
    // The title names the open association only while it is open: an association closed on the
    // way (a refused open closes the one before) leaves the program's title alone.
    if (!value)
        setWindowTitle(QApplication::applicationDisplayName());
    // Every time the screens are enabled (a file opened), the maintenance gets its chance;
    // DailyMaintenance decides whether anything is due.
    if (value)
        DailyMaintenance();
}

void TfrmMain::DailyMaintenance()
{
    // It writes in transactions of its own: never inside another operation's.
    if (m_dm && m_dm->Connected() && m_dm->Connection().transactionDepth() > 0) {
        // The deferred call runs this method again, so every check below is repeated once the
        // transaction is over.
        m_dm->WhenNoTransaction(this, [this] { DailyMaintenance(); });
        return;
    }
    // Nothing is written before the file is checked, nor ever to a damaged file.
    if (!m_dm || !m_dm->Connected() || m_dm->FileChecking() || m_dm->FileDamaged() ||
        !kv::MaintenanceDue(*m_dm, Today()))
        return;
    TWaitDlg &wait = AppObject->WaitDlg();
    wait.Start(QStringLiteral("Mantenimiento diario"), QString());
    kv::GenerationProgress progress;
    progress.setMax = [&wait](int max) { wait.SetMax(max); };
    progress.step = [&wait] { wait.Step(); };
    // Adds the rows straight to the bar, so a batch of rows moves it once rather than once per
    // step.
    progress.advance = [&wait](int rows) {
        QProgressBar *bar = wait.ProgressBar();
        bar->setValue(bar->value() + rows);
    };
    progress.setText = [&wait](const QString &t) { wait.SetDesc(t); };
    // The result carries a summary only when there is something to report, and ShowSummary then
    // also keeps it in the pane.
    const kv::MaintenanceResult r = kv::RunDailyMaintenance(*m_dm, Today(), progress);
    wait.Stop();
    if (r.hasSummary())
        ShowSummary(r.caption, r.title, r.text);
}

void TfrmMain::WMAfterShow()
{
    TfrmMyMain::WMAfterShow();
    // mid(1) drops the program path, so the arguments given to the program are handled once the
    // window is on screen.
    if (!QCoreApplication::closingDown())
        OpenCommandLineFile(QCoreApplication::arguments().mid(1));
}

void TfrmMain::OpenCommandLineFile(const QStringList &arguments)
{
    // Only the first argument is used. An empty list opens nothing.
    if (arguments.isEmpty())
        return;
    const QString first = arguments.first();
    if (first == QLatin1String("--demo")) {
        OpenDemo();
        return;
    }
    // Only the lower-case extension names a letter.
    const QString name = QFileInfo(first).fileName();
    // The last dot counts, so "Carta.2024.rvf" is a letter. A name with no dot, or ending ".RVF",
    // goes to OpenDatabase.
    const int dot = name.lastIndexOf(u'.');
    if (dot >= 0 && name.mid(dot) == QLatin1String(".rvf"))
        OpenLetter(first);
    else
        OpenDatabase(first);
}

// Handles the arguments of another start of the program, bringing this window to the front first.
void TfrmMain::OpenFromOtherStart(const QStringList &arguments)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // The retries go through the event loop, and the QPointer turns a window deleted meanwhile
    // into a no-op.
    QPointer<TfrmMain> self(this);
    // The welcome form asks which file to open: the file given answers it.
    if (AppObject->CloseWelcome()) {
        // Retried on the next pass of the event loop, once the welcome form has gone.
        QTimer::singleShot(0, this, [self, arguments] {
            if (self)
                self->OpenFromOtherStart(arguments);
        });
        return;
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        // Retried every half second for as long as some modal dialog is open, with the dialog
        // brought up to meet the user.
        QTimer::singleShot(500, this, [self, arguments] {
            if (self)
                self->OpenFromOtherStart(arguments);
        });
        return;
    }
    OpenCommandLineFile(arguments);
}

bool TfrmMain::OpenDatabase(const QString &fileName)
{
    // An empty name or a path that is not a regular file is refused before anything closes.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        AppObject->ShowErrorBox(QStringLiteral("No se ha encontrado el archivo"), fileName);
        return false;
    }
    // A file another window holds is refused before anything of the open one closes.
    if (kv::isLockedElsewhere(fileName)) {
        AppObject->ShowErrorBox(QStringLiteral("No se puede abrir el archivo"),
                                kv::lockedElsewhereText());
        return false;
    }
    // When a screen does not close, nothing is opened and the current association stays as it is.
    if (!Frames()->CloseAll(ProgressBar))
        return false;
    if (!m_dm->OpenFile(fileName))
        return false;
    m_dm->OpenTables();
    // OpenTables can leave the data module disconnected, which counts as a failed open.
    if (!m_dm->Connected())
        return false;
    ShowFileTitle();
    // The desktop offers the file again among its recent documents.
    if (!kv::AddToRecentDocs(
            fileName, kMimeType, QStringLiteral("Kovaria"),
            QStringLiteral("'%1' %u").arg(QCoreApplication::applicationFilePath())))
        qWarning("No se puede anotar el archivo en la lista de documentos recientes");
    // The summary panel comes up after each successful open, when its item is enabled.
    if (itmResumen->isEnabled())
        itmResumen->trigger();
    AppObject->cfgMain().WriteLocal(kLastDB, QFileInfo(fileName).absoluteFilePath());
    return true;
}

void TfrmMain::ShowFileTitle()
{
    // A damaged file is open for reading only, and the title says so.
    setWindowTitle(FileBaseName(m_dm->FileName()) +
                   (m_dm->FileDamaged() ? QStringLiteral(" (solo lectura)") : QString()) +
                   QStringLiteral(" - ") + QApplication::applicationDisplayName());
}

bool TfrmMain::CloseDatabase()
{
    // All screens must close first. If one stays open, the file stays open too and false comes
    // back.
    if (!Frames()->CloseAll(ProgressBar))
        return false;
    if (m_dm && m_dm->Connected()) {
        // The program version is stored while the connection is still open.
        m_dm->StoreProgramVersion();
        m_dm->Close();
    }
    // The summary belongs to the file that was open: it never shows over the next one.
    m_sumCaption.clear();
    m_sumTitle.clear();
    m_sumText.clear();
    nbgResumen->setText(QString());
    nbgResumen->setToolTip(QString());
    nbgResumen->setExpanded(false);
    setWindowTitle(QApplication::applicationDisplayName());
    // Also true when no association was open.
    return true;
}

void TfrmMain::actOpenExecute()
{
    // An unset hook and a cancelled dialog both leave the file as it is.
    const QString file = AskOpenFileName ? AskOpenFileName() : QString();
    if (!file.isEmpty())
        OpenDatabase(file);
}

void TfrmMain::actNewExecute()
{
    const QString file = AskNewFileName ? AskNewFileName() : QString();
    if (!file.isEmpty())
        NewDatabase(file);
}

bool TfrmMain::NewDatabase(const QString &fileName)
{
    const QString target = QFileInfo(fileName).absoluteFilePath();
    // Refuses a target that is the association this program has open, before any file work.
    if (kv::isHeldFile(target)) {
        AppObject->ShowErrorBox(QStringLiteral("No se puede sustituir la asociación que está "
                                               "abierta"),
                                QStringLiteral("Elija otro nombre de archivo o cierre antes la "
                                               "asociación."));
        return false;
    }
    // A file another window has open is never replaced: that window would go on writing into a
    // file that is gone.
    if (kv::isLockedElsewhere(target)) {
        AppObject->ShowErrorBox(QStringLiteral("No se puede sustituir el archivo \"%1\"")
                                    .arg(QDir::toNativeSeparators(target)),
                                kv::lockedElsewhereText());
        return false;
    }
    const QString templ =
        TemplateFile.isEmpty() ? ShippedDataPath(QStringLiteral("empty.dat")) : TemplateFile;
    if (!QFileInfo(templ).isFile()) {
        AppObject->ShowErrorBox(QStringLiteral("No se ha encontrado la plantilla de asociación"),
                                templ);
        return false;
    }
    // The template goes through the one writer: a temporary beside the target (beside the file
    // a link leads to) replaces it only once complete and checked, with the old file's mode,
    // owner and group, and only if no other window has taken the file meanwhile (its lock is
    // asked at the moment of replacing). A failed copy leaves an existing file as it was, and
    // what a kill leaves of it is removed by the next opening of the target.
    QString copyName;
    kv::WriteOptions options;
    // The mode given to a file that did not exist before: read and write for the owner, read for
    // group and others.
    options.newFilePermissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    options.temporaryName = [&copyName](const QString &replaced) {
        // The name is kept so the scope guard can end the partial copy on every way out, the early
        // return below included.
        copyName = TMyDatamodule::BeginPartialCopy(replaced);
        return copyName;
    };
    const auto endCopy = qScopeGuard([&] {
        if (!copyName.isEmpty())
            TMyDatamodule::EndPartialCopy(copyName);
    });
    const QString cannotCreate = QStringLiteral("No se ha podido crear el archivo");
    QString why, detail;
    {
        // The block ends the writer and the template file before the result is reported or the new
        // file opened.
        kv::WholeFileWriter out(target, options);
        QFile source(templ);
        bool ok = out.open();
        if (ok && !source.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("No se puede leer la plantilla «%1».")
                      .arg(QDir::toNativeSeparators(templ));
            detail = source.errorString();
            ok = false;
        }
        if (ok) {
            const QByteArray bytes = source.readAll();
            // Each test runs only if the one before passed: readAll must return the template's
            // whole size (a short read fails), the write must take every byte, and finish must
            // succeed.
            ok = bytes.size() == source.size() && out.device()->write(bytes) == bytes.size() &&
                 out.finish();
            if (ok &&
                kv::data::Connection::inspect(out.temporaryPath()) != kv::data::FileKind::Plain) {
                why = QStringLiteral("La plantilla «%1» no es un archivo de asociación.")
                          .arg(QDir::toNativeSeparators(templ));
                ok = false;
            }
        }
        // The new file is whole beside the target before the open association closes (a letter
        // may ask to save its changes, or keep its screen open): then it takes the target's place.
        if (ok && !CloseDatabase())
            return false;
        if (ok)
            ok = out.commit();
        // A failure the template checks did not name takes the writer's own text, or a generic one
        // naming the target.
        if (!ok && why.isEmpty()) {
            why = out.errorText().isEmpty()
                      ? QStringLiteral("No se puede escribir el archivo «%1».")
                            .arg(QDir::toNativeSeparators(target))
                      : out.errorText();
            detail = out.errorDetail();
        }
    }
    if (!why.isEmpty()) {
        // The detail goes on a second line of the box when there is one.
        AppObject->ShowErrorBox(cannotCreate, detail.isEmpty() ? why : why + u'\n' + detail);
        return false;
    }
    if (!OpenDatabase(target))
        return false;
    // Once the new association is open, the options dialog comes up.
    AppObject->ShowOptions();
    return true;
}

QString TfrmMain::DemoFile() const
{
    // Joined without a separator, so CommonDataPath must end with one.
    return AppObject->CommonDataPath() + kDemoName;
}

QString TfrmMain::DemoLetterFile() const
{
    return AppObject->CommonDataPath() + kDemoLetterName;
}

bool TfrmMain::OpenDemo()
{
    // The demo and its letter ship with the program; the user works on copies in the data
    // folder, made the first time and kept with the user's changes afterwards.
    for (const auto &[name, copy] :
         {std::pair{kDemoName, DemoFile()}, std::pair{kDemoLetterName, DemoLetterFile()}}) {
        // A ShippedDataFolder that is set wins over the shipped data path.
        const QString shipped = ShippedDataFolder.isEmpty()
                                    ? ShippedDataPath(name)
                                    : QDir(ShippedDataFolder).filePath(name);
        // The copy is made only when the user has none yet and the shipped file exists, and it
        // gets owner read/write whatever mode the shipped file has. A failed copy is silent;
        // OpenDatabase then reports the missing file.
        if (!QFileInfo::exists(copy) && QFileInfo(shipped).isFile() && QFile::copy(shipped, copy))
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!OpenDatabase(DemoFile()))
        return false;
    // The letter waits in the letters editor behind the member list.
    if (QFileInfo(DemoLetterFile()).isFile())
        OpenLetter(DemoLetterFile());
    // The member list is opened last, so it is the screen in front.
    if (itmAsociados->isEnabled())
        itmAsociados->trigger();
    return true;
}

void TfrmMain::OpenLetter(const QString &fileName)
{
    // Registration comes first so the letters manager exists even with no association open.
    RegisterFrames();
    itmCartas->trigger();
    // When the letters frame is not an editor, the editor is shown but no document is opened. An
    // empty name shows the editor alone.
    auto *editor = m_lettersMgr ? dynamic_cast<TfrmEditor *>(m_lettersMgr->Frame()) : nullptr;
    if (editor && !fileName.isEmpty())
        editor->OpenDocument(fileName);
}

void TfrmMain::ShowSummary(const QString &caption, const QString &title, const QString &text)
{
    // Shown as a box and kept in the fields CloseDatabase clears, so it belongs to the open file.
    AppObject->ShowInfo(caption, title, text);
    m_sumCaption = caption;
    m_sumTitle = title;
    m_sumText = text;
    // The texts are HTML-escaped, so a "<" in them shows as typed, and each newline of the text
    // becomes a line break in the pane.
    nbgResumen->setText(QStringLiteral("<b>%1</b><br><b><font color=\"navy\">%2</font></b><br>%3")
                            .arg(caption.toHtmlEscaped(), title.toHtmlEscaped(),
                                 text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    // The tooltip carries the same three texts as plain lines.
    nbgResumen->setToolTip(caption + u'\n' + title + u'\n' + text);
    nbgResumen->setExpanded(true);
}

void TfrmMain::actCSB19Execute()
{
    if (!m_dm || !m_dm->Connected())
        return;
    // Each field named as "Opciones" shows it.
    const std::pair<const char *, const char *> fields[] = {{"AsoNIF", "N.I.F."},
                                                            {"AsoSufijo", "Sufijo"},
                                                            {"AsoPresentador", "Presentador"},
                                                            {"AsoEntidad", "Número de cuenta"},
                                                            {"AsoOficina", "Número de cuenta"},
                                                            {"AsoDC", "Número de cuenta"},
                                                            {"AsoCuenta", "Número de cuenta"}};
    // An account given as IBAN (of any SEPA country) needs no Spanish parts: the remittance
    // checks what each format needs.
    const bool iban =
        !m_dm->tblConfig->value(QStringLiteral("AsoIBAN")).toString().trimmed().isEmpty();
    for (const auto &[f, label] : fields) {
        // With an IBAN set, the four rows labelled "Número de cuenta" are skipped, and only
        // N.I.F., Sufijo and Presentador are required.
        if (iban && std::strcmp(label, "Número de cuenta") == 0)
            continue;
        // The first empty field stops the command and names its label. For example, with no IBAN
        // and an empty AsoOficina, the message names "Número de cuenta".
        if (m_dm->tblConfig->value(QString::fromLatin1(f)).toString().isEmpty()) {
            AppObject->ShowError(QStringLiteral("Faltan datos de la asociación en opciones para "
                                                "poder generar un archivo CSB19: «%1»")
                                     .arg(QString::fromUtf8(label)));
            return;
        }
    }
    if (OnCSB19)
        OnCSB19();
}

void TfrmMain::itmPasswordClick()
{
    // The file is closed and opened again under its new password: a row being edited would be
    // lost, and every screen reads its data again afterwards.
    const QString busy = ScreenWithUnsavedEdits();
    if (!busy.isEmpty()) {
        AppObject->ShowErrorBox(QStringLiteral("No se puede cambiar la contraseña"),
                                QStringLiteral("Hay cambios sin guardar en «%1». Acéptelos o "
                                               "cancélelos antes de cambiar la contraseña.")
                                    .arg(busy));
        return;
    }
    // The open screens' datasets are gathered before the dialog. As QPointers they become null if
    // a dataset is deleted while the dialog runs.
    const QList<QPointer<kv::data::Dataset>> screenData = OpenScreenData();
    {
        // The dialog's scope ends before the screens read their data again.
        TdlgPassword dlg(m_dm);
        dlg.exec();
    }
    ReopenScreenData(screenData);
}

QString TfrmMain::HelpFile(const QString &topic) const
{
    const QString folder =
        HelpFolder.isEmpty() ? ShippedDataPath(QStringLiteral("help")) : HelpFolder;
    // When no help folder is known at all, the help folder beside the program is used.
    const QString dir = folder.isEmpty() ? AppObject->AppPath() + QStringLiteral("help/")
                                         : QDir(folder).absolutePath() + u'/';
    const QString page = dir + topic + QStringLiteral(".html");
    // A topic page is used only when the topic is non-empty, holds no slash (so it names a file in
    // that folder) and the page exists. Otherwise the index is shown: topic "10" gives "10.html"
    // if present, "a/b" gives "index.html".
    if (!topic.isEmpty() && !topic.contains(u'/') && QFileInfo(page).isFile())
        return page;
    return dir + QStringLiteral("index.html");
}

QString TfrmMain::ActiveHelpTopic() const
{
    TMyFrame *main = Frames()->ActiveFrame();
    if (!main)
        return {};
    // The screen shown in front: a record screen (or print, chart screen) opened over the list
    // has its own topic; one without takes that of the screen it was opened from.
    TMyFrame *shown = main;
    // Goes down to the innermost child, the screen the user actually sees.
    while (shown->Child())
        shown = shown->Child();
    // Walks back up through MainFrame until a main frame has been tried; the first screen with a
    // topic of its own wins.
    for (TMyFrame *f = shown; f; f = f->IsMainFrame() ? nullptr : f->MainFrame()) {
        const QString own = THelpKeyFilter::TopicOf(f);
        if (!own.isEmpty())
            return own;
    }
    // A list screen with no topic falls back to the shared list topic. Any other screen gives an
    // empty topic, which HelpFile turns into the index.
    return qobject_cast<TMyFrameTable *>(main) ? QString::number(kListHelpContext) : QString();
}

int TfrmMain::ActiveHelpContext() const
{
    // A topic that is empty or not a number gives 0.
    return ActiveHelpTopic().toInt();
}

void TfrmMain::ShowWebPage(const QString &address)
{
    if (!OpenWebPage(address))
        AppObject->ShowErrorBox(
            QStringLiteral("No se puede mostrar la página web"),
            QStringLiteral("No hay ningún navegador web disponible para abrir la dirección «%1». "
                           "Instale un navegador o visite usted mismo esa dirección.")
                .arg(address));
}

void TfrmMain::ShowHelp(const QString &topic)
{
    const QString file = HelpFile(topic);
    // A missing file is reported with its path and the browser is never asked.
    if (!QFileInfo(file).isFile()) {
        AppObject->ShowErrorBox(QStringLiteral("No se ha encontrado la ayuda"), file);
        return;
    }
    RegisterShellFile(file);
    if (!OpenHelpPage(file))
        AppObject->ShowErrorBox(
            QStringLiteral("No se puede mostrar la ayuda"),
            QStringLiteral("No hay ningún navegador web disponible para abrir la página de ayuda "
                           "«%1». Instale un navegador o ábrala usted mismo.")
                .arg(QDir::toNativeSeparators(file)));
}
