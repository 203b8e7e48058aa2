// The date-range, remittance and export dialogs under the offscreen platform.
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"

#include "Comunes/Config.h"
#include "Comunes/WaitDlg.h"
#include "tests/app/data/AssocFixture.h"

#include "platform/widgets/DateField.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

TEST(SelectDate, PresetsOnTheTenthOfJanuary2010)
{
    const QDate today(2010, 1, 10);
    struct Case {
        int period;
        QDate from, to;
    } cases[] = {
        {TdlgSelectDate::Hoy, today, today},
        {TdlgSelectDate::Ayer, QDate(2010, 1, 9), QDate(2010, 1, 9)},
        {TdlgSelectDate::SemanaPasada, QDate(2009, 12, 28), QDate(2010, 1, 3)},
        {TdlgSelectDate::MesActual, QDate(2010, 1, 1), QDate(2010, 1, 31)},
        {TdlgSelectDate::MesPasado, QDate(2009, 12, 1), QDate(2009, 12, 31)},
        {TdlgSelectDate::AnioEnCurso, QDate(2010, 1, 1), QDate(2010, 12, 31)},
        {TdlgSelectDate::AnioPasado, QDate(2009, 1, 1), QDate(2009, 12, 31)},
    };
    for (const auto &c : cases) {
        QDate from, to;
        TdlgSelectDate::PeriodRange(c.period, today, from, to);
        EXPECT_EQ(from, c.from) << c.period;
        EXPECT_EQ(to, c.to) << c.period;
    }
    QDate from(2001, 1, 1), to(2001, 1, 2);
    TdlgSelectDate::PeriodRange(TdlgSelectDate::Personalizado, today, from, to);
    EXPECT_EQ(from, QDate(2001, 1, 1));
}

class RemittanceDialog : public AssocTest
{
};

TEST_F(RemittanceDialog, OpensOnTheCurrentMonthAndOnlyAcceptsAPathInAnExistingFolder)
{
    TdlgCSB19 dlg(*dm);
    dlg.Today = QDate(2010, 1, 10);
    dlg.show();
    EXPECT_EQ(dlg.cmbPeriod->currentText(), QStringLiteral("Mes actual"));
    EXPECT_EQ(dlg.From(), QDate(2010, 1, 1));
    EXPECT_EQ(dlg.To(), QDate(2010, 1, 31));
    dlg.dtpFrom->setDate(QDate(2010, 1, 5)); // a change by hand
    EXPECT_EQ(dlg.cmbPeriod->currentText(), QStringLiteral("Personalizado"));

    EXPECT_FALSE(dlg.btnOk->isEnabled());
    dlg.edtFilename->setText(QStringLiteral("remesa.txt"));
    EXPECT_FALSE(dlg.btnOk->isEnabled());
    dlg.edtFilename->setText(path("no/existe/remesa.txt"));
    EXPECT_FALSE(dlg.btnOk->isEnabled());
    dlg.edtFilename->setText(path("remesa.txt"));
    EXPECT_TRUE(dlg.btnOk->isEnabled());
    EXPECT_EQ(TdlgCSB19::DefaultFileName(QDate(2010, 3, 15)), QStringLiteral("15032010.txt"));
}

TEST_F(RemittanceDialog, ADeclinedReplacementKeepsTheDialogOpenAndTheFileAsItWas)
{
    QFile old(path("remesa.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("anterior");
    old.close();
    TdlgCSB19 dlg(*dm);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtFilename->setText(path("remesa.txt"));
    prompts.confirmAnswers = {false};
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    ASSERT_EQ(prompts.count("confirm"), 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("anterior"));
}

TEST_F(RemittanceDialog, NothingToChargeSaysSoAndLeavesNoFile)
{
    TdlgCSB19 dlg(*dm);
    int summaries = 0;
    dlg.OnSummary = [&](const QString &, const QString &, const QString &) { ++summaries; };
    EXPECT_FALSE(dlg.GenerateReceipts(path("remesa.txt"), QDate(2010, 1, 15)));
    EXPECT_EQ(summaries, 0);
    ASSERT_EQ(prompts.count("info"), 1);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se ha generado ningún recibo"));
    EXPECT_FALSE(QFile::exists(path("remesa.txt")));
    EXPECT_FALSE(AppObject->WaitDlg().IsShowing());
}

TEST_F(RemittanceDialog, ExportRemembersTheFolderEvenOnCancel)
{
    {
        TdlgExportConta dlg(*dm);
        dlg.show();
        EXPECT_FALSE(dlg.chkCobros->isEnabled()) << "no members' sub-account prefix yet";
        dlg.edtFolder->setText(tmp.path());
        EXPECT_TRUE(dlg.btnOk->isEnabled());
        QFile f(path("asientos.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        dlg.edtFolder->setText(tmp.path() + "/");
        EXPECT_FALSE(dlg.btnOk->isEnabled());
        EXPECT_TRUE(dlg.lblFileExists->isVisibleTo(&dlg));
        dlg.reject();
    }
    EXPECT_EQ(AppObject->cfgMain().ReadLocalStr(QStringLiteral("ContaFolder")), tmp.path() + "/");
}
