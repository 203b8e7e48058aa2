// The main window's file commands, enabling by connection state, daily maintenance, command line
// and activity summary.
#include "ProgramFixture.h"
#include "tests/support/TestHome.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/PasswordDlg.h"
#include "Comunes/SingleInstance.h"
#include "app/EditorFrm.h"
#include "app/GenVencFrm.h"
#include "app/ImportAsoFrm.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/NavPane.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <future>

namespace
{

// Reads the last opened file from the local settings, giving an empty string when none is
// recorded. The tests use it to check when a successful open records the file.
QString lastDB()
{
    return AppObject->cfgMain().ReadLocalStr(QStringLiteral("LastDB"), QString());
}

} // namespace

// With no file open, the letters item is the only enabled item among the screens, the file
// commands and the reports. Opening a file enables them all, and closing it brings back the first
// state. The title carries the file's base name, so "Club Náutico.kvr" gives "Club Náutico - VRQ
// Kovaria 2010".
TEST_F(ProgramTest, OnlyLettersAreEnabledWithNoFileOpenAndEverythingRegisteredAfterOpening)
{
    // One navigation button per registered frame manager, in registration order. It is rebuilt on
    // each call, so every check reads the enabled state current at that moment.
    auto registered = [this] {
        QList<QAction *> r;
        for (int i = 0; i < main->Frames()->Count(); ++i)
            r << main->Frames()->Items(i)->NavButton();
        return r;
    };
    // The commands that only make sense while an association is open.
    const QList<QAction *> commands{
        main->actClose,       main->actGenVenc, main->actCSB19,   main->actImportDevoluciones,
        main->actExportConta, main->actImport,  main->actOptions, main->itmPassword};
    // Makes sure the loops below have buttons to check, so they cannot pass vacuously.
    ASSERT_FALSE(registered().isEmpty());
    for (QAction *a : registered())
        EXPECT_EQ(a->isEnabled(), a == main->itmCartas) << qPrintable(a->text());
    for (QAction *a : commands + main->ReportItems)
        EXPECT_FALSE(a->isEnabled()) << qPrintable(a->text());
    EXPECT_TRUE(main->itmCartas->isEnabled());
    EXPECT_TRUE(main->actNew->isEnabled());
    EXPECT_TRUE(main->actOpen->isEnabled());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("VRQ Kovaria 2010"));

    const QString file = newFile(QStringLiteral("Club Náutico.kvr"));
    ASSERT_TRUE(main->OpenDatabase(file));
    for (QAction *a : registered() + commands + main->ReportItems)
        EXPECT_TRUE(a->isEnabled()) << qPrintable(a->text());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Club Náutico - VRQ Kovaria 2010"));
    // The full path is recorded, only after the open has succeeded.
    EXPECT_EQ(lastDB(), file);

    ASSERT_TRUE(main->CloseDatabase());
    // After closing, the reports are not checked again; only the registered screens and the
    // commands are.
    for (QAction *a : registered() + commands)
        EXPECT_EQ(a->isEnabled(), a == main->itmCartas) << qPrintable(a->text());
    EXPECT_TRUE(main->itmCartas->isEnabled());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("VRQ Kovaria 2010"));
}

// ScreenItems keeps fixed places: the lookup tables sit at 2 to 10, the member list at 11, and the
// letters at 20. Place 9 is the payment methods list, whose manager must wrap dm->tblFormaPago.
TEST_F(ProgramTest, LookupScreensAndMemberListFollowTheirItems)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    // The lookup tables take the places 2 to 10; the member list 11.
    EXPECT_EQ(main->ScreenItems.indexOf(main->itmAsociados), 11);
    EXPECT_EQ(main->ScreenItems.indexOf(main->itmCartas), 20);
    main->ScreenItems[9]->trigger(); // "&Formas de pago"
    ASSERT_NE(main->Frames()->ActiveFrame(), nullptr);
    // The last entry of the stack is the manager in front.
    auto *mgr = qobject_cast<TMyTableMgr *>(main->Frames()->Items(main->Frames()->Stack().last()));
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->Table(), dm->tblFormaPago);
    main->itmAsociados->trigger();
    // The summary, the payment methods and the members make three stacked screens. Closing the
    // association empties the stack.
    EXPECT_EQ(main->Frames()->StackCount(), 3); // the summary panel, shown at the open, first
    EXPECT_EQ(main->ActiveHelpContext(), 90);   // the member list's own topic
    ASSERT_TRUE(main->CloseDatabase());
    EXPECT_EQ(main->Frames()->StackCount(), 0);
}

// A failed open of a missing path leaves the previous connection, its file name and the recorded
// last file untouched. It shows one error whose detail is the path asked for.
TEST_F(ProgramTest, MissingFileIsToldAndChangesNothing)
{
    const QString file = newFile();
    ASSERT_TRUE(main->OpenDatabase(file));
    EXPECT_FALSE(main->OpenDatabase(path(QStringLiteral("no-existe.kvr"))));
    ASSERT_EQ(prompts.count(QStringLiteral("error")), 1);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se ha encontrado el archivo"));
    EXPECT_EQ(prompts.messages.back().detail, path(QStringLiteral("no-existe.kvr")));
    EXPECT_TRUE(dm->Connected());
    EXPECT_EQ(dm->FileName(), file);
    EXPECT_EQ(lastDB(), file);
}

TEST_F(ProgramTest, LastDBIsWrittenOnlyAfterASuccessfulOpen)
{
    // A file of plain text bytes, so the open fails at the database level rather than for a
    // missing file.
    const QString broken = path(QStringLiteral("roto.kvr"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("esto no es una asociación");
    f.close();
    EXPECT_FALSE(main->OpenDatabase(broken));
    EXPECT_FALSE(dm->Connected());
    // The fixture starts with no last file, so an empty value shows that the failed open wrote
    // nothing.
    EXPECT_EQ(lastDB(), QString());
    EXPECT_FALSE(main->actClose->isEnabled());
}

// Only a lowercase ".rvf" ending counts as a letter. "carta.RVF" is taken as an association file,
// and so is "carta.rvf.kvr", whose ending is ".kvr". Dots in a folder name, as in "cartas.v2", do
// not matter.
TEST_F(ProgramTest, CommandLineTellsLettersFromAssociationFiles)
{
    struct Case {
        QString argument;
        bool letter;
    };
    const Case cases[] = {
        {QStringLiteral("carta.rvf"), true},
        {QStringLiteral("/tmp/cartas.v2/saludo.rvf"), true},
        {QStringLiteral("carta.RVF"), false},
        {QStringLiteral("carta.rvf.kvr"), false},
        {QStringLiteral("asociacion.kvr"), false},
    };
    for (const Case &c : cases) {
        prompts.messages.clear();
        // Each call also passes a second argument. Exactly one message per call shows that only
        // the first argument is acted on.
        main->OpenCommandLineFile({c.argument, QStringLiteral("ignorado.kvr")});
        ASSERT_EQ(prompts.messages.size(), 1u) << qPrintable(c.argument);
        if (c.letter) {
            // The letters editor opens and says the letter is not there.
            EXPECT_EQ(prompts.messages[0].kind, QStringLiteral("error"));
            // The letter does not exist, yet the error comes from the letters editor and not from
            // the association opener.
            EXPECT_NE(prompts.messages[0].text, QStringLiteral("No se ha encontrado el archivo"));
            EXPECT_NE(dynamic_cast<TfrmEditor *>(main->Frames()->ActiveFrame()), nullptr);
        } else {
            // Treated as an association file, which does not exist.
            EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No se ha encontrado el archivo"));
        }
    }
    prompts.messages.clear();
    const QString file = newFile();
    main->OpenCommandLineFile({file});
    EXPECT_TRUE(dm->Connected());
    EXPECT_TRUE(prompts.messages.empty());
}

// A file opened from the desktop while the program runs: the later start hands it over and ends,
// and this window opens it as "Abrir" does, once the dialog the user has open is closed.
TEST_F(ProgramTest, AFileFromALaterStartOpensHereOnceTheOpenDialogCloses)
{
    // The first file is open while the second is only created. The listener stands in for the
    // running program, and each path received goes to OpenFromOtherStart.
    const QString first = newFile(QStringLiteral("primera.kvr"));
    ASSERT_TRUE(main->OpenDatabase(first));
    const QString second = newFile(QStringLiteral("segunda.kvr"));
    TSingleInstance running(path(QStringLiteral("kovaria-socket")));
    ASSERT_TRUE(running.Listen());
    QObject::connect(&running, &TSingleInstance::received, main.get(),
                     &TfrmMain::OpenFromOtherStart);
    // A modal dialog the user has open. A handed-over file must wait until it closes.
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();

    const QString socket = path(QStringLiteral("kovaria-socket"));
    // SendToRunning blocks for up to 20000 ms waiting for an answer, so it runs on another thread.
    // The main thread keeps processing events meanwhile, so the listener can accept and reply;
    // without that loop both sides would wait until the timeout.
    auto later = std::async(std::launch::async, [socket, second] {
        return TSingleInstance(socket).SendToRunning({second}, 20000);
    });
    while (later.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_TRUE(later.get());
    // Gives any queued open a chance to run. The file must stay the first one while the dialog is
    // shown.
    QTest::qWait(50);
    EXPECT_EQ(dm->FileName(), first); // the dialog is still open
    dialog.close();
    // Once the dialog closes, the pending open runs; the macro polls for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(dm->FileName(), second, 20000);
    EXPECT_TRUE(prompts.messages.empty());
}

// The welcome form asks which association to open: a file given by a later start answers it.
TEST_F(ProgramTest, AFileFromALaterStartClosesTheWelcomeFormAndOpens)
{
    const QString file = newFile();
    bool welcomeShown = false;
    // A zero timer fires once the welcome form's modal loop is running. It records that a modal
    // widget is up and hands a file over as a later start would.
    QTimer::singleShot(0, main.get(), [&] {
        welcomeShown = QApplication::activeModalWidget() != nullptr;
        main->OpenFromOtherStart({file});
    });
    AppObject->ShowWelcome(); // returns once the welcome form has closed
    EXPECT_TRUE(welcomeShown);
    QTRY_COMPARE_WITH_TIMEOUT(dm->FileName(), file, 20000);
    // The form has already closed, so closing it again reports false.
    EXPECT_FALSE(AppObject->CloseWelcome());
}

// SetToday fixes the date the program takes as today, and Version.Fecha keeps the day of the last
// maintenance in ISO form. An old history line from 2020-01-01 survives a reopen on 2026-12-12. It
// is removed on the first open on 2026-12-13, which also moves Fecha to that day.
TEST_F(ProgramTest, DailyMaintenanceRunsOnTheFirstOpenOfEachDay)
{
    const QString file = newFile();
    const QDate day(2026, 12, 12);
    main->SetToday(day);
    ASSERT_TRUE(main->OpenDatabase(file));
    auto fecha = [this] { return sql(QStringLiteral("SELECT Fecha FROM Version")).toString(); };
    EXPECT_EQ(fecha(), QStringLiteral("2026-12-12"));
    // A history line far older than the months kept.
    auto addOld = [this] {
        db().exec(QStringLiteral("INSERT INTO Historico (Fecha, Accion) VALUES (?, ?)"),
                  {QDate(2020, 1, 1), QStringLiteral("antigua")});
    };
    auto oldLines = [this] {
        return sql(QStringLiteral("SELECT COUNT(*) FROM Historico WHERE Accion = 'antigua'"))
            .toInt();
    };
    addOld();
    ASSERT_TRUE(main->OpenDatabase(file)); // the same file again, the same day
    EXPECT_EQ(oldLines(), 1);
    main->SetToday(day.addDays(1));
    ASSERT_TRUE(main->OpenDatabase(file));
    EXPECT_EQ(oldLines(), 0);
    EXPECT_EQ(fecha(), QStringLiteral("2026-12-13"));
    EXPECT_EQ(prompts.count(QStringLiteral("error")), 0);
}

// The target already holds a member named 'viejo'. NewDatabase replaces it with the template,
// giving zero members, opens the options once and leaves no ".tmp" file, hidden ones included, in
// the temporary folder.
TEST_F(ProgramTest, NewFileReplacesAnotherFileWithTheTemplateAndOpensTheOptions)
{
    const QString open = newFile(QStringLiteral("abierta.kvr"));
    const QString target = newFile(QStringLiteral("destino.kvr"));
    {
        // The connection is scoped so it is closed before the program opens or replaces the file.
        kv::data::Connection c;
        ASSERT_EQ(c.open(target), kv::data::OpenResult::Ok);
        c.exec(QStringLiteral("INSERT INTO Asociados (Nombre) VALUES ('viejo')"));
    }
    ASSERT_TRUE(main->OpenDatabase(open));
    ASSERT_TRUE(main->NewDatabase(target)) << qPrintable(prompts.messages.back().text);
    EXPECT_EQ(dm->FileName(), target);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt(), 0);
    EXPECT_EQ(optionsShown, 1);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Hidden | QDir::Files).filter(".tmp").size(), 0);
}

// Creating a new file over the one that is open is refused with one error. The connection, its
// member and the options counter stay unchanged.
TEST_F(ProgramTest, NewFileRefusesToReplaceTheOpenFile)
{
    const QString file = newFile();
    ASSERT_TRUE(main->OpenDatabase(file));
    db().exec(QStringLiteral("INSERT INTO Asociados (Nombre) VALUES ('se queda')"));
    EXPECT_FALSE(main->NewDatabase(file));
    EXPECT_EQ(prompts.count(QStringLiteral("error")), 1);
    EXPECT_TRUE(dm->Connected());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Asociados")).toInt(), 1);
    EXPECT_EQ(optionsShown, 0);
}

// The folder does not exist, so creation fails with its own message and leaves no association
// connected.
TEST_F(ProgramTest, NewFileInAFolderThatCannotBeWrittenLeavesNothingOpen)
{
    EXPECT_FALSE(main->NewDatabase(path(QStringLiteral("no/existe/nueva.kvr"))));
    EXPECT_EQ(prompts.count(QStringLiteral("error")), 1);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se ha podido crear el archivo"));
    EXPECT_EQ(optionsShown, 0);
    EXPECT_FALSE(dm->Connected());
}

// ShowSummary raises an info prompt with the caption and text, expands the summary group and shows
// the third argument escaped. So "<b>x</b>" appears as "&lt;b&gt;x&lt;/b&gt;". Closing an
// association clears the caption, the text and the group, and collapses it.
TEST_F(ProgramTest, SummaryIsEmptiedWhenTheAssociationCloses)
{
    main->ShowSummary(QStringLiteral("Generar vencimientos"),
                      QStringLiteral("Se han generado 3 vencimientos"), QStringLiteral("<b>x</b>"));
    ASSERT_EQ(prompts.count(QStringLiteral("info")), 1);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Generar vencimientos"));
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Se han generado 3 vencimientos"));
    EXPECT_TRUE(main->nbgResumen->isExpanded());
    EXPECT_TRUE(main->nbgResumen->text().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    ASSERT_TRUE(main->CloseDatabase());
    EXPECT_EQ(main->SummaryCaption(), QString());
    EXPECT_EQ(main->SummaryText(), QString());
    EXPECT_EQ(main->nbgResumen->text(), QString());
    EXPECT_FALSE(main->nbgResumen->isExpanded());
}

TEST_F(ProgramTest, HelpWithoutABrowserSaysSo)
{
    // An empty index.html is enough, because the page opener is replaced and never reads the file.
    QFile index(path(QStringLiteral("index.html")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    main->HelpFolder = tmp.path();
    QStringList opened;
    bool browser = true;
    // Records each page asked for, and reports success or failure according to the browser flag.
    main->OpenHelpPage = [&](const QString &page) {
        opened << page;
        return browser;
    };
    main->itmHelpContext->trigger(); // F1 with no screen open: the contents
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/index.html")));
    EXPECT_TRUE(prompts.messages.empty());

    browser = false;
    // With no browser, the contents item shows one error whose detail mentions the browser.
    main->itmHelpContent->trigger();
    ASSERT_EQ(prompts.count(QStringLiteral("error")), 1);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No se puede mostrar la ayuda"));
    EXPECT_TRUE(prompts.messages[0].detail.contains(QStringLiteral("navegador")));
}

// OnCSB19 is replaced by a counter, so a permitted remittance only counts instead of showing the
// dialog. Trace: AsoDC empty is refused. All seven filled opens, giving 1. AsoDC empty with an
// IBAN set opens, giving 2. AsoNIF empty with the IBAN still set is refused, naming «N.I.F.».
TEST_F(ProgramTest, RemittanceNeedsEverySevenAssociationFields)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    int opened = 0;
    main->OnCSB19 = [&opened] { ++opened; };
    const QStringList fields{QStringLiteral("AsoNIF"),         QStringLiteral("AsoSufijo"),
                             QStringLiteral("AsoPresentador"), QStringLiteral("AsoEntidad"),
                             QStringLiteral("AsoOficina"),     QStringLiteral("AsoDC"),
                             QStringLiteral("AsoCuenta")};
    // Sets all seven fields to "1" and the named one to null. Passing an empty name fills them
    // all. The requery makes tblConfig see the direct SQL update.
    auto fill = [&](const QString &empty) {
        for (const QString &f : fields)
            db().exec(QStringLiteral("UPDATE Config SET \"%1\" = ?").arg(f),
                      {f == empty ? QString() : QStringLiteral("1")});
        dm->tblConfig->requery();
    };
    // Captures the banner messages, whose first argument is the text shown.
    QSignalSpy banner(AppObject, &TMyApp::errorShown);
    fill(QStringLiteral("AsoDC"));
    main->actCSB19->trigger();
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(banner.count(), 1);
    EXPECT_TRUE(banner[0][0].toString().contains(
        QStringLiteral("Faltan datos de la asociación en opciones para poder generar un archivo "
                       "CSB19")));
    fill(QString());
    main->actCSB19->trigger();
    EXPECT_EQ(opened, 1);
    // An account given as IBAN needs no Spanish parts; the field missing is named.
    fill(QStringLiteral("AsoDC"));
    // fill never touches AsoIBAN, so this value stays for the rest of the test.
    db().exec(QStringLiteral("UPDATE Config SET AsoIBAN = 'DE89370400440532013000'"));
    dm->tblConfig->requery();
    main->actCSB19->trigger();
    EXPECT_EQ(opened, 2);
    fill(QStringLiteral("AsoNIF"));
    main->actCSB19->trigger();
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(banner.last()[0].toString().endsWith(QStringLiteral("«N.I.F.»")));
}

// The demo file is removed first, so OpenDemo must copy it from ShippedDataFolder. The second
// OpenDemo finds the user's copy and opens it without copying again, so the inserted member
// survives. The demo then opens on the member list.
TEST_F(ProgramTest, DemoIsCopiedOnceIntoTheDataFolder)
{
    const QString demo = main->DemoFile();
    ASSERT_TRUE(inTestHome(demo)) << qPrintable(demo);
    QFile::remove(demo);
    // A program folder of its own that ships the demo (without its letter).
    main->ShippedDataFolder = path(QStringLiteral("programa"));
    ASSERT_TRUE(QDir().mkpath(main->ShippedDataFolder));
    ASSERT_TRUE(
        QFile::copy(templatePath(), path(QStringLiteral("programa/Comunidad Las Palmeras.kvr"))));
    ASSERT_TRUE(main->OpenDemo());
    db().exec(QStringLiteral("INSERT INTO Asociados (Nombre) VALUES ('cambio del usuario')"));
    ASSERT_TRUE(main->CloseDatabase());
    ASSERT_TRUE(main->OpenDemo()); // the user's copy is opened where it lies, changes kept
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Asociados WHERE Nombre = ?"),
                  {QStringLiteral("cambio del usuario")})
                  .toInt(),
              1);
    // The data of itmAsociados holds the index of the member list's manager.
    EXPECT_EQ(main->Frames()->ActiveFrame()->Mgr(),
              main->Frames()->Items(main->itmAsociados->data().toInt()));
    ASSERT_TRUE(main->CloseDatabase());
    QFile::remove(demo);
}

// The demo's young members are girls and boys, each greeted as their name asks.
TEST_F(ProgramTest, DemoJuvenileMembersHaveTheSexAndTreatmentOfTheirNames)
{
    // Each juvenile member's name must appear in the table below, with the sex and treatment the
    // table gives it. Both sexes must be present among them.
    ASSERT_TRUE(main->OpenDatabase(demoCopy()));
    const QHash<QString, QPair<QString, QString>> byName = {
        {"Martina", {"M", "Sra."}}, {"Sofía", {"M", "Sra."}}, {"Valeria", {"M", "Sra."}},
        {"Julia", {"M", "Sra."}},   {"Carla", {"M", "Sra."}}, {"Noa", {"M", "Sra."}},
        {"Alba", {"M", "Sra."}},    {"Irene", {"M", "Sra."}}, {"Hugo", {"H", "Sr."}},
        {"Lucas", {"H", "Sr."}},    {"Mateo", {"H", "Sr."}},  {"Leo", {"H", "Sr."}},
        {"Álvaro", {"H", "Sr."}},   {"Daniel", {"H", "Sr."}}, {"Marco", {"H", "Sr."}},
        {"Adrián", {"H", "Sr."}}};
    kv::data::Dataset young(db());
    young.setQuery(QStringLiteral(
        "SELECT Asociados.Nombre, Asociados.Sexo, Tratamientos.Nombre AS Tratamiento "
        "FROM Asociados JOIN Tipos ON Tipos.IdTipo = Asociados.IdTipo "
        "LEFT JOIN Tratamientos ON Tratamientos.IdTratamiento = Asociados.IdTratamiento "
        "WHERE Tipos.Nombre = 'Socio juvenil'"));
    young.open();
    QSet<QString> sexes;
    for (int r = 0; r < young.recordCount(); ++r) {
        const kv::data::RecordView m = young.record(r);
        const QString name = m.text("Nombre");
        ASSERT_TRUE(byName.contains(name)) << qPrintable(name);
        EXPECT_EQ(m.text("Sexo"), byName[name].first) << qPrintable(name);
        EXPECT_EQ(m.text("Tratamiento"), byName[name].second) << qPrintable(name);
        sexes << m.text("Sexo");
    }
    EXPECT_EQ(sexes, QSet<QString>({"H", "M"}));
}

// A dialog whose "Aceptar" is greyed says why, over its buttons and on "Aceptar".
TEST_F(ProgramTest, AGreyedAceptarSaysWhy)
{
    // Each entry builds a dialog, brings it into a state where "Aceptar" is greyed, and gives the
    // reason expected. That reason must appear both in the visible label and in the button's
    // tooltip.
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    const struct {
        std::function<TfrmDialog *()> make;
        std::function<void(TfrmDialog *)> act;
        const char *says;
    } dialogs[] = {
        {[&] { return new TdlgPassword(dm.get(), main.get()); },
         [](TfrmDialog *d) {
             auto *p = static_cast<TdlgPassword *>(d);
             p->edtNueva->setText(QStringLiteral("uno"));
             p->edtRepetir->setText(QStringLiteral("dos"));
         },
         "La contraseña nueva y su repetición no coinciden."},
        {[&] { return new TfrmGenVenc(*dm, main.get()); }, [](TfrmDialog *) {},
         "Marque en la lista las cuotas cuyos vencimientos quiere generar."},
        {[&] { return new TfrmImportAso(main.get(), dm->tblAsociado); }, [](TfrmDialog *) {},
         "Seleccione el archivo a importar."},
    };
    for (const auto &d : dialogs) {
        std::unique_ptr<TfrmDialog> dlg(d.make());
        // QDialog::done deletes a dialog that has WA_DeleteOnClose set. Clearing the flag leaves
        // the unique_ptr as the dialog's only owner when reject runs.
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->show();
        d.act(dlg.get());
        EXPECT_FALSE(dlg->btnOk->isEnabled()) << d.says;
        EXPECT_TRUE(dlg->lblOkReason->isVisible()) << d.says;
        EXPECT_EQ(dlg->lblOkReason->text(), QString::fromUtf8(d.says));
        EXPECT_EQ(dlg->btnOk->toolTip(), QString::fromUtf8(d.says));
        dlg->reject();
    }
}

// The payment methods list holds its own table, apart from dm->tblFormaPago. A pending edit on it
// blocks the password change with an error naming the screen, and the edit stays open. Once it is
// posted, the change goes through with one dialog, the connection becomes encrypted and the list
// reads the same rows into its table and grid again.
TEST_F(ProgramTest, PasswordChangeWaitsForUnsavedEditsAndReopensEveryScreensData)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    main->ScreenItems[9]->trigger(); // "&Formas de pago", a list with a table of its own
    auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->Table, dm->tblFormaPago);
    const int rows = list->Table->recordCount();
    ASSERT_GT(rows, 0);

    // The password dialog, when it shows, gets the new password twice and is accepted.
    int dialogs = 0;
    // Every 10 ms, answers a password dialog if one is the active modal widget. The count shows
    // whether the change ever reached the dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<TdlgPassword *>(QApplication::activeModalWidget())) {
            ++dialogs;
            d->edtNueva->setText("clave");
            d->edtRepetir->setText("clave");
            d->accept();
        }
    });
    poll.start(10);

    // An edit in progress: the change is refused, naming the screen, and the edit is kept.
    list->Table->edit();
    list->Table->setValue("Nombre", "Bizum");
    main->itmPassword->trigger();
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(prompts.messages.back().detail.contains("Formas de pago"))
        << qPrintable(prompts.messages.back().detail);
    EXPECT_TRUE(list->Table->isEditing());
    // Posting clears the pending edit so the next attempt can proceed.
    list->Table->post();

    // Without edits it goes through, and the open list reads its rows again.
    main->itmPassword->trigger();
    poll.stop();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(dm->Connection().isEncrypted());
    ASSERT_TRUE(list->Table->isActive());
    EXPECT_EQ(list->Table->recordCount(), rows);
    EXPECT_EQ(list->DBGrid->rowCount(), rows);
}
