// The welcome screen and the about box.
#include "ProgramFixture.h"

#include "app/AboutAsoFrm.h"
#include "app/WelcomeFrm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TEST_F(ProgramTest, WelcomeOffersTheLastFileOnlyWhenItExists)
{
    {
        TfrmWelcome w(main.get());
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Bienvenido a VRQ Kovaria 2010"));
        EXPECT_FALSE(w.btnLast->isEnabled());
        EXPECT_EQ(w.lblLast->text(), QStringLiteral("Abrir "));
    }
    const QString file = newFile(QStringLiteral("Peña Ciclista.v2.kvr"));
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
    main->AskOpenFileName = [] { return QString(); };
    TfrmWelcome w(main.get());
    w.show();
    w.btnOpen->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(dm->Connected());
}

TEST_F(ProgramTest, ShowAtStartBoxIsStoredOnEachClick)
{
    AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), true);
    TfrmWelcome w(main.get());
    w.show();
    EXPECT_TRUE(w.chkNoShow->isChecked());
    w.chkNoShow->click();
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
    EXPECT_EQ(TfrmAbout::VersionText(QString()), QStringLiteral("Versión "));
    EXPECT_TRUE(about.memNotice->toPlainText().contains(QStringLiteral("Advertencia legal")));
    EXPECT_TRUE(about.memNotice->toPlainText().contains(QStringLiteral("Créditos")));
}
