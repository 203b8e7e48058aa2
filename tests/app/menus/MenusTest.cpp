// The main window's menus, toolbar and its customisation, navigation pane and the
// recent-documents list.
#include "Comunes/CustomizeBarsDlg.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyFrame.h"
#include "Comunes/MyFrameEditorFrm.h"
#include "Comunes/RecentDocs.h"
#include "ProgramFixture.h"
#include "platform/widgets/NavPane.h"

#include <QDomDocument>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QUrl>

namespace
{

// "caption (shortcut); caption | caption" for a menu; submenus by their title.
QString describe(const QMenu *menu)
{
    // describe builds a flat list in which each separator is a lone "|", joins it with "; " and
    // then rewrites every "; |; " to " | ". For example [Nuevo..., |, Salir] becomes "Nuevo...; |;
    // Salir" and then "Nuevo... | Salir". A separator at the very start or end of a menu has no ";
    // " on one side, so it stays as "|; " or "; |".
    QStringList parts;
    QString current;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            parts << QStringLiteral("|");
            continue;
        }
        // The text keeps its mnemonic ampersands, and a submenu shows up under its title.
        QString text = a->text();
        // The shortcut is added in its portable text form, for example "&Cerrar (Ctrl+F4)".
        // Actions without a shortcut keep their bare text.
        if (!a->shortcut().isEmpty())
            text += QStringLiteral(" (") + a->shortcut().toString() + u')';
        parts << text;
    }
    return parts.join(QStringLiteral("; ")).replace(QStringLiteral("; |; "), QStringLiteral(" | "));
}

// menuNamed returns the first menu-bar menu whose action text, ampersand included, is exactly
// equal to the title. It returns nullptr when none matches, and the test uses that to fall back to
// the submenus of "&Datos".
QMenu *menuNamed(QMenuBar *bar, const QString &title)
{
    for (QAction *a : bar->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

TEST_F(ProgramTest, MainMenuFollowsItsDesign)
{
    QStringList titles;
    for (QAction *a : main->menuBar()->actions())
        titles << a->text();
    // The titles are compared in bar order with their mnemonics, so moving or renaming a menu
    // fails here.
    EXPECT_EQ(titles, QStringList({"&Archivo", "&Edición", "&Ver", "&Datos", "&Procesos",
                                   "&Informes", "&Herramientas", "&?"}));
    // "&Auxiliares" is not on the bar; it is looked up as a submenu of "&Datos" by the fallback
    // below.
    const struct {
        const char *menu, *items;
    } expected[] = {
        {"&Archivo", "Nuevo...; &Abrir...; &Cerrar (Ctrl+F4) | &Salir"},
        {"&Edición", "&Deshacer (Ctrl+Z) | Cor&tar (Ctrl+X); &Copiar (Ctrl+C); &Pegar (Ctrl+V) | "
                     "&Seleccionar todo (Ctrl+A)"},
        {"&Datos", "&Asociados; &Cuotas; A&ctividades | Vencimientos; &Cobros; Diario de caja | "
                   "Material; &Personal | &Auxiliares"},
        {"&Auxiliares", "&Tratamientos; &Naturalezas; &Orígenes; &Familias; T&ipos | "
                        "&Formas de pago; Ti&pos de actividades; &Acciones; &Cargos"},
        {"&Procesos", "Generar &vencimientos; Generar &recibos; Importar &devoluciones...; "
                      "&Enlace contable | &Reservas; &Cartas | &Histórico"},
        {"&Informes", "Asociados &deudores; Asociados por &actividad; &Etiquetas de asociados | "
                      "&Vencimientos; &Reservas de material"},
        {"&Herramientas", "&Importar asociados; Cambiar &contraseña | &Opciones"},
        {"&?", "A&yuda (F1); &Índice de la ayuda | &Visitar VRQ en Internet; &Soporte técnico; "
               "&Comprobar si existe una actualización | &Acerca de..."},
    };
    for (const auto &e : expected) {
        const QMenu *m = menuNamed(main->menuBar(), e.menu);
        // This fallback scans the actions of "&Datos" for a submenu with that exact text. When
        // several match, the last one wins.
        if (!m) // a submenu of "&Datos"
            for (QAction *a : menuNamed(main->menuBar(), "&Datos")->actions())
                if (a->menu() && a->text() == e.menu)
                    m = a->menu();
        // ASSERT ends the test here and names the menu that was found neither on the bar nor under
        // "&Datos".
        ASSERT_NE(m, nullptr) << e.menu;
        EXPECT_EQ(describe(m), QString::fromUtf8(e.items)) << e.menu;
    }
    // "&Ver": the welcome screen and the summary panel, then the bars.
    const QString ver = describe(menuNamed(main->menuBar(), "&Ver"));
    // Only the start of "&Ver" is pinned: the welcome screen, the summary panel and the navigation
    // bar. Whatever entries follow are not checked.
    EXPECT_TRUE(ver.startsWith("&Pantalla de bienvenida; Panel de re&sumen | Barra de &navegación"))
        << qPrintable(ver);

    // Hints shown in the status bar.
    const struct {
        // The hints are read from statusTip. ScreenItems[18] and ScreenItems[25] are screen items
        // picked by their position in that list.
        QAction *action;
        const char *hint;
    } hints[] = {
        {main->actNew, "Crear una asociación nueva"},
        {main->actOpen, "Abrir una asociación"},
        {main->actClose, "Cerrar la asociación actual"},
        {main->actGenVenc, "Genera vencimientos a partir de cuotas, actividades y reservas"},
        {main->actCSB19, "Generar recibos CSB19"},
        {main->actExportConta, "Exportar a VRQ Contabilidad"},
        {main->actImportDevoluciones, "Importar los adeudos rechazados o devueltos por el banco"},
        {main->itmPassword, "Cambia o establece una contraseña para el archivo de la asociación"},
        {main->itmAsociados, "Mantenimiento de asociados"},
        {main->ScreenItems[18], "Consulta el histórico de procesos"},
        {main->ScreenItems[25], "Informe de reservas de material"},
    };
    // The action's text is streamed into the failure message, so a mismatch names the command.
    for (const auto &h : hints)
        EXPECT_EQ(h.action->statusTip(), QString::fromUtf8(h.hint)) << qPrintable(h.action->text());

    // Toolbar "Principal".
    QStringList buttons;
    // Separators become "|" and the texts are joined with spaces. This matches what toolbarTexts
    // builds for the later tests.
    for (QAction *a : main->tbMain->actions())
        buttons << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(buttons.join(' '),
              "Nuevo... &Abrir... | &Asociados &Cuotas A&ctividades | "
              "Vencimientos &Cobros Diario de caja | Material &Reservas &Cartas");
}

// The texts of a list, joined by "; ".
QString listed(const QListWidget *list)
{
    // listed returns the items in row order; an empty list gives an empty string.
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts.join(QStringLiteral("; "));
}

// Chooses a category and one of its commands in the customisation form.
void choose(TdlgCustomizeBars &dlg, const QString &category, const QString &command)
{
    // The category must match exactly once. A failed ASSERT inside this void helper returns from
    // choose only, not from the calling test.
    const auto cats = dlg.lstCategories->findItems(category, Qt::MatchExactly);
    ASSERT_EQ(cats.size(), 1) << qPrintable(category);
    // Selecting a category refills lstCommands with that category's commands, which the lookup on
    // the next line depends on.
    dlg.lstCategories->setCurrentItem(cats[0]);
    const auto cmds = dlg.lstCommands->findItems(command, Qt::MatchExactly);
    // A command may be listed more than once; the first match is chosen.
    ASSERT_FALSE(cmds.isEmpty()) << qPrintable(command);
    dlg.lstCommands->setCurrentItem(cmds[0]);
}

// toolbarTexts uses the same notation as the check in MainMenuFollowsItsDesign: "|" for separators
// and spaces between button texts.
QString toolbarTexts(const QToolBar *bar)
{
    QStringList buttons;
    for (QAction *a : bar->actions())
        buttons << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return buttons.join(u' ');
}

TEST_F(ProgramTest, ToolbarCustomisationShowsEveryCommandInTheCategoryOfItsMenu)
{
    // The dialog is never shown; its lists are already filled once it is constructed.
    TdlgCustomizeBars dlg(main.get());
    // The category of the commands of no menu is "Default" in the program, "Predefinido" on screen.
    EXPECT_EQ(listed(dlg.lstCategories), "Predefinido; Datos; Opciones; Procesos; Archivo; Ver; "
                                         "Herramientas; Edición; Informes");
    // The bars are listed in this order, and later code selects them by row.
    EXPECT_EQ(listed(dlg.lstBars), "Principal; Ventanas activas");
    const struct {
        const char *category, *commands;
    } expected[] = {
        {"Archivo", "Nuevo...; Abrir...; Cerrar; Salir"},
        {"Edición", "Deshacer; Cortar; Copiar; Pegar; Seleccionar todo"},
        {"Ver", "Pantalla de bienvenida; Panel de resumen; Barra de navegación"},
        {"Datos", "Asociados; Cuotas; Actividades; Vencimientos; Cobros; Diario de caja; "
                  "Material; Personal; Tratamientos; Naturalezas; Orígenes; Familias; Tipos; "
                  "Formas de pago; Tipos de actividades; Acciones; Cargos"},
        {"Procesos", "Generar vencimientos; Generar recibos; Importar devoluciones...; "
                     "Enlace contable; Reservas; Cartas; Histórico"},
        {"Informes", "Asociados deudores; Asociados por actividad; Etiquetas de asociados; "
                     "Vencimientos; Reservas de material"},
        {"Herramientas", "Importar asociados; Cambiar contraseña"},
        {"Opciones", "Opciones"},
        {"Predefinido", "Ayuda; Índice de la ayuda; Visitar VRQ en Internet; Soporte técnico; "
                        "Comprobar si existe una actualización; Acerca de..."},
    };
    // Each category is selected in turn and its whole command list is compared, so both the order
    // and the membership of commands are fixed.
    for (const auto &e : expected) {
        const auto items =
            dlg.lstCategories->findItems(QString::fromUtf8(e.category), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << e.category;
        dlg.lstCategories->setCurrentItem(items[0]);
        EXPECT_EQ(listed(dlg.lstCommands), QString::fromUtf8(e.commands)) << e.category;
    }
    // Choosing a command shows its status-bar hint as the description, the same text checked for
    // actCSB19 in the menu test.
    choose(dlg, "Procesos", "Generar recibos"); // the description is the command's hint
    EXPECT_EQ(dlg.lblDescription->text(), "Generar recibos CSB19");
    EXPECT_EQ(dlg.SelectedCommand(), main->actCSB19);
}

TEST_F(ProgramTest, CustomisedToolbarButtonsAreKeptAndResetGivesTheDesignedOnesBack)
{
    // The designed buttons are captured before any change so that the reset at the end can be
    // compared with them.
    const QString designed = toolbarTexts(main->tbMain);
    {
        TdlgCustomizeBars dlg(main.get());
        choose(dlg, "Datos", "Personal");
        // Personal is not on the bar, so Remove starts disabled. Once Add places it there, Add
        // turns disabled too.
        EXPECT_FALSE(dlg.btnRemove->isEnabled());
        dlg.btnAdd->click();
        EXPECT_FALSE(dlg.btnAdd->isEnabled());
        // Removing Nuevo... and Abrir... leaves the separator that followed them at the front of
        // the bar. The expected text shows that separator is dropped.
        choose(dlg, "Archivo", "Nuevo...");
        dlg.btnRemove->click();
        choose(dlg, "Archivo", "Abrir...");
        dlg.btnRemove->click();
    }
    const QString custom = "&Asociados &Cuotas A&ctividades | Vencimientos &Cobros Diario de caja "
                           "| Material &Reservas &Cartas &Personal";
    // The changes reach tbMain while the dialog is still open; the dialog was destroyed at the
    // closing brace without any other call.
    EXPECT_EQ(toolbarTexts(main->tbMain), custom); // no group start is left in front

    // The next start of the same version shows them again.
    main.reset();
    main = std::make_unique<TfrmMain>();
    main->LoadToolbarButtons();
    EXPECT_EQ(toolbarTexts(main->tbMain), custom);

    TdlgCustomizeBars dlg(main.get());
    // Row 1 is "Ventanas activas", for which Reset stays disabled. Row 0, "Principal", is
    // reselected before Reset is clicked.
    dlg.lstBars->setCurrentRow(1); // the bar of open screens is the program's own
    EXPECT_FALSE(dlg.btnReset->isEnabled());
    dlg.lstBars->setCurrentRow(0);
    // The first Reset click is declined, so the bar keeps the custom buttons. The second is
    // accepted and brings back the designed ones.
    prompts.confirmAnswers = {false, true};
    dlg.btnReset->click();
    EXPECT_EQ(toolbarTexts(main->tbMain), custom);
    dlg.btnReset->click();
    // The confirmation text is checked word for word, including the quoted bar name.
    EXPECT_EQ(prompts.messages.back().text, "¿Usted está seguro usted quiere restablecer los "
                                            "cambios hechos a la barra de herramientas "
                                            "\"Principal\"?");
    EXPECT_EQ(toolbarTexts(main->tbMain), designed);
}

// The groups are read in child order, which is the order the pane shows them in.
TEST_F(ProgramTest, PaneGroupsInTheirOrderAndTheirLinksOpenTheirScreens)
{
    QStringList groups;
    for (kv::NavGroup *g : main->dxNavBar->findChildren<kv::NavGroup *>())
        groups << g->caption();
    EXPECT_EQ(groups, QStringList({"Navegación", "Procesos", "Favoritos", "Informes",
                                   "Items recientes", "Resumen de actividad"}));
    // Before a file is opened, Favoritos is hidden and the activity summary is collapsed.
    EXPECT_TRUE(main->nbgFavoritos->isHidden());
    EXPECT_FALSE(main->nbgResumen->isExpanded());

    // With no file open the links do nothing.
    for (kv::NavItem *item : main->nbgFavoritos->items())
        item->boundAction()->trigger();
    // With no database open, triggering every Favoritos link stacks no frame.
    EXPECT_EQ(main->Frames()->StackCount(), 0);

    ASSERT_TRUE(main->OpenDatabase(newFile()));
    // Each entry gives a link's position within its group and the ScreenItems index of the screen
    // that link must open.
    const struct {
        kv::NavGroup *group;
        int link;
        int screen; // the item index of the screen it opens
    } links[] = {
        {main->nbgFavoritos, 0, 11}, {main->nbgFavoritos, 1, 12}, {main->nbgFavoritos, 2, 15},
        {main->nbgFavoritos, 3, 19}, {main->nbgInformes, 0, 21},  {main->nbgInformes, 1, 22},
        {main->nbgInformes, 2, 24},  {main->nbgInformes, 3, 25},
    };
    for (const auto &l : links) {
        // The link's bound action is triggered. The frame that becomes active must belong to that
        // screen's item, and the item must end up checked.
        l.group->item(l.link)->boundAction()->trigger();
        TMyFrame *active = main->Frames()->ActiveFrame();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->Mgr()->NavButton(), main->ScreenItems[l.screen])
            << qPrintable(l.group->item(l.link)->boundAction()->text());
        EXPECT_TRUE(main->ScreenItems[l.screen]->isChecked());
    }
}

TEST_F(ProgramTest, ScreensTakeTheIndexOfTheirItemAndTheirRights)
{
    // There are 26 frames, and frame i belongs to ScreenItems[i], as the loop below checks.
    ASSERT_EQ(main->Frames()->Count(), 26);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(main->Frames()->Items(i)->NavButton(), main->ScreenItems[i]) << i;
    EXPECT_EQ(main->ScreenItems.indexOf(main->itmResumen), 0);
    EXPECT_EQ(main->ScreenItems.indexOf(main->itmReservas), 1);
    EXPECT_EQ(main->ScreenItems.indexOf(main->itmCartas), 20);
    EXPECT_EQ(main->ScreenItems[25]->text(), "&Reservas de material");
    // Each pair holds a frame index and the Rights() value that frame must report.
    const int rights[][2] = {{11, 31}, {12, 31}, {13, 31}, {14, 31}, {15, 15},
                             {16, 28}, {17, 29}, {18, 8},  {19, 31}};
    for (const auto &r : rights)
        EXPECT_EQ(main->Frames()->Items(r[0])->Rights(), r[1]) << r[0];
    // Without chart definitions the lookup tables offer no charts.
    for (int i = 2; i <= 10; ++i)
        EXPECT_EQ(main->Frames()->Items(i)->Rights(), 15) << i;
}

TEST_F(ProgramTest, FirstRunFillsTheScreensWorkArea)
{
    // The window is shown first, because the size and position are only set as it first appears.
    main->show(); // the placement is put back as the window first shows
    // The check falls back to the primary screen when the window reports none.
    const QScreen *screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    EXPECT_EQ(main->size(), area.size());
    // The window, or its frame where the platform draws one, from the area's corner.
    EXPECT_TRUE(main->geometry().topLeft() == area.topLeft() ||
                main->frameGeometry().topLeft() == area.topLeft());
}

TEST_F(ProgramTest, AnOpenedFileJoinsTheDesktopsRecentDocuments)
{
    // The file name has a space and non-ASCII letters. The bookmark's href is therefore decoded
    // with QUrl::toLocalFile before it is compared with the absolute path.
    const QString file = newFile(QStringLiteral("Peña Ñandú.kvr"));
    // The file is opened, closed and opened again. The result must be a single bookmark (found ==
    // 1) whose application count is "2", not two bookmarks.
    ASSERT_TRUE(main->OpenDatabase(file));
    ASSERT_TRUE(main->CloseDatabase());
    ASSERT_TRUE(main->OpenDatabase(file));
    QFile list(kv::RecentDocsFile());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&list));
    const QDomNodeList bookmarks = doc.documentElement().elementsByTagName("bookmark");
    QDomElement b;
    int found = 0;
    for (int i = 0; i < bookmarks.size(); ++i)
        if (QUrl(bookmarks.at(i).toElement().attribute("href")).toLocalFile() ==
            QFileInfo(file).absoluteFilePath()) {
            b = bookmarks.at(i).toElement();
            ++found;
        }
    ASSERT_EQ(found, 1);
    // Only the first bookmark:application element under the matched bookmark is read.
    const QDomElement app = b.elementsByTagName("bookmark:application").at(0).toElement();
    EXPECT_EQ(app.attribute("name"), "Kovaria");
    EXPECT_EQ(app.attribute("count"), "2");
}

TEST(RecentDocs, OtherEntriesStayAndAListThatIsNotOneIsLeftAlone)
{
    QTemporaryDir dir;
    const QString list = dir.filePath("recently-used.xbel");
    // The list already holds a bookmark for another file, and that entry must survive the
    // addition.
    const QByteArray other =
        "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" "
        "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">"
        "<bookmark href=\"file:///tmp/otro.txt\" added=\"x\"/></xbel>";
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(other);
    }
    // The last argument is the path of the list file, so this test writes only inside its
    // temporary directory.
    ASSERT_TRUE(
        kv::AddToRecentDocs("/tmp/a.kvr", "application/x-kovaria", "Kovaria", "kovaria %u", list));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("file:///tmp/otro.txt"));
    EXPECT_TRUE(bytes.contains("file:///tmp/a.kvr"));
    f.close();

    // The file is truncated XML. Adding to it must return false and leave its bytes exactly as
    // they were.
    const QString broken = dir.filePath("broken.xbel");
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("<xbel><bookmark");
    b.close();
    EXPECT_FALSE(
        kv::AddToRecentDocs("/tmp/a.kvr", "application/x-kovaria", "Kovaria", "k", broken));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("<xbel><bookmark"));
}

TEST_F(ProgramTest, StatusBarShowsTheLongHintOfTheCommandUnderThePointer)
{
    // Turning off the welcome screen keeps it from being shown when the window first appears.
    AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
    main->show();
    // The window is resized after it is shown, since showing it puts back the last placement and
    // would override an earlier size.
    main->resize(1200, 800); // once shown: showing puts back the last placement
    // The window has to be exposed before the mouse moves can reach its widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    main->itmCartas->trigger();
    // qobject_cast gives nullptr if the active frame is not the letter editor, and the ASSERT that
    // follows stops the test in that case.
    auto *letters = qobject_cast<TMyFrameEditor *>(main->Frames()->ActiveFrame());
    ASSERT_NE(letters, nullptr);
    ASSERT_NE(letters->Toolbar(), nullptr);
    kv::NavItem *pageSetup = nullptr;
    // The pane item bound to the page-setup action is found by scanning the items; if more than
    // one is bound to it, the last one wins.
    for (kv::NavItem *it : letters->NavGroup()->items())
        if (it->boundAction() == letters->rvActionPageSetup1)
            pageSetup = it;
    ASSERT_NE(pageSetup, nullptr);
    // Toolbar buttons show the short hint as tooltip; they and the pane's items show the long
    // one in the status bar.
    const struct {
        QWidget *widget;
        const char *tip, *status;
    } cases[] = {
        {letters->Toolbar()->widgetForAction(letters->rvActionSave1), "Guardar",
         "Guarda el documento"},
        {letters->Toolbar()->widgetForAction(letters->rvActionCut1), "Cortar",
         "Corta la selección"},
        {pageSetup, nullptr, "Cambia el tamaño del papel y los márgenes"},
    };
    for (const auto &c : cases) {
        ASSERT_NE(c.widget, nullptr) << c.status;
        ASSERT_TRUE(c.widget->isVisible()) << c.status;
        if (c.tip) {
            EXPECT_EQ(c.widget->toolTip(), QString::fromUtf8(c.tip));
        }
        // Moving the pointer over each widget must put its long hint into the status-bar label.
        QTest::mouseMove(c.widget);
        EXPECT_EQ(main->pnlStatus->text(), QString::fromUtf8(c.status));
    }
}

} // namespace
