// The welcome screen and the about box.
#include "ProgramFixture.h"
#include "tests/support/TestHome.h"

#include "Comunes/FrameMgr.h"
#include "app/AboutAsoFrm.h"
#include "app/EditorFrm.h"
#include "app/WelcomeFrm.h"
#include "platform/richtext/MergeFields.h"
#include "platform/richtext/RichDocument.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

// A fresh home has no last file, so the button is off and the label ends in a blank; once a file
// has been opened, the label shows its name without the ".v2.kvr" ending.
TEST_F(ProgramTest, WelcomeOffersTheLastFileOnlyWhenItExists)
{
    {
        // The inner block destroys this first screen before any file is opened, so the second
        // screen is built from the new state.
        TfrmWelcome w(main.get());
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Bienvenido a VRQ Kovaria 2010"));
        EXPECT_FALSE(w.btnLast->isEnabled());
        EXPECT_EQ(w.lblLast->text(), QStringLiteral("Abrir "));
    }
    const QString file = newFile(QStringLiteral("Peña Ciclista.v2.kvr"));
    // Opening and then closing the file leaves it as the one the second screen offers.
    ASSERT_TRUE(main->OpenDatabase(file));
    ASSERT_TRUE(main->CloseDatabase());
    TfrmWelcome w(main.get());
    w.show();
    EXPECT_TRUE(w.btnLast->isEnabled());
    EXPECT_EQ(w.lblLast->text(), QStringLiteral("Abrir Peña Ciclista"));
    w.btnLast->click();
    EXPECT_TRUE(dm->Connected());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ProgramTest, WelcomeStaysWhenNothingWasOpened)
{
    // No name comes back from the file question, so "Abrir" has nothing to open.
    main->AskOpenFileName = [] { return QString(); };
    TfrmWelcome w(main.get());
    w.show();
    w.btnOpen->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(dm->Connected());
}

TEST_F(ProgramTest, ShowAtStartBoxIsStoredOnEachClick)
{
    // ShowWelcome is written as true first, so the box starts checked.
    AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), true);
    TfrmWelcome w(main.get());
    w.show();
    EXPECT_TRUE(w.chkNoShow->isChecked());
    w.chkNoShow->click();
    // Each read passes the default opposite to the value expected, so it passes only if the click
    // wrote the value.
    EXPECT_FALSE(AppObject->cfgMain().ReadLocalBool(QStringLiteral("ShowWelcome"), true));
    w.chkNoShow->click();
    EXPECT_TRUE(AppObject->cfgMain().ReadLocalBool(QStringLiteral("ShowWelcome"), false));
}

TEST_F(ProgramTest, AboutShowsTitleVersionAndNotice)
{
    TfrmAboutAso about(main.get());
    about.show();
    EXPECT_EQ(about.lblProduct->text(), QStringLiteral("VRQ Kovaria 2010"));
    EXPECT_EQ(TfrmAbout::VersionText(QStringLiteral("1.1.3.0")), QStringLiteral("Versión 1.1.3.0"));
    // With no version given, the result is still the "Versión " prefix alone.
    EXPECT_EQ(TfrmAbout::VersionText(QString()), QStringLiteral("Versión "));
    EXPECT_TRUE(about.memNotice->toPlainText().contains(QStringLiteral("Advertencia legal")));
    EXPECT_TRUE(about.memNotice->toPlainText().contains(QStringLiteral("Créditos")));
}

TEST_F(ProgramTest, DemoFromTheWelcomeScreenHasItsLetterBehindTheMemberList)
{
    // The demo and its letter as the build ships them beside the program.
    main->ShippedDataFolder = qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/app");
    // Both paths are checked to lie inside the test home before they are deleted.
    ASSERT_TRUE(inTestHome(main->DemoFile()) && inTestHome(main->DemoLetterFile()));
    // Both files are removed so that the demo button has to put fresh copies in place.
    QFile::remove(main->DemoFile());
    QFile::remove(main->DemoLetterFile());
    {
        TfrmWelcome w(main.get());
        w.show();
        w.btnDemo->click();
        EXPECT_FALSE(w.isVisible());
    }
    ASSERT_TRUE(dm->Connected());
    // The member list ends up in front, while the letters editor is loaded behind it.
    EXPECT_EQ(main->Frames()->ActiveFrame()->Mgr(),
              main->Frames()->Items(main->itmAsociados->data().toInt()));

    // The letter is the user's copy in the data folder, open and unchanged in the letters editor.
    auto *letters =
        dynamic_cast<TfrmEditor *>(main->Frames()->Items(main->itmCartas->data().toInt())->Frame());
    ASSERT_NE(letters, nullptr);
    EXPECT_NE(main->Frames()->ActiveFrame(), letters);
    EXPECT_EQ(letters->DocumentFileName, main->DemoLetterFile());
    EXPECT_TRUE(QFileInfo(main->DemoLetterFile()).isFile());
    QTextDocument *text = letters->Document->document();
    EXPECT_FALSE(text->isModified());
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Junta General Ordinaria")));
    EXPECT_EQ(letters->Document->usedPictureNames().size(), 1);

    // Its merge fields are columns of the member data the editor offers.
    const QStringList fields = kv::listFields(text);
    // Each of these columns must appear among the letter's merge fields.
    for (const char *expected :
         {"Nombre", "Apellidos", "Direccion", "CP", "Poblacion", "Codigo", "Saldo"})
        EXPECT_TRUE(fields.contains(QString::fromLatin1(expected))) << expected;
    // The other way round, every field in the letter must be an exact entry of the editor's field
    // list.
    for (const QString &field : fields)
        EXPECT_FALSE(letters->lbxFields->findItems(field, Qt::MatchExactly).isEmpty())
            << field.toStdString();

    // Closing the file and removing both copies leaves no demo for later tests.
    ASSERT_TRUE(main->CloseDatabase());
    QFile::remove(main->DemoFile());
    QFile::remove(main->DemoLetterFile());
}
