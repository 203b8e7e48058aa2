// The date-range, remittance and export dialogs under the offscreen platform.
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"
#include "bank/Remittance.h"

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
    // 10 January 2010 is a Sunday, so last week runs from Monday 28 December 2009 to Sunday 3
    // January 2010, and the month and year presets before it cross into 2009.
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
    // For Personalizado, from and to are set beforehand; the test expects from to come back
    // unchanged and checks only from.
    QDate from(2001, 1, 1), to(2001, 1, 2);
    TdlgSelectDate::PeriodRange(TdlgSelectDate::Personalizado, today, from, to);
    EXPECT_EQ(from, QDate(2001, 1, 1));
}

class RemittanceDialog : public AssocTest
{
};

TEST_F(RemittanceDialog, OpensOnTheCurrentMonthAndSaysWhyAPathIsNotAFileInAnExistingFolder)
{
    TdlgCSB19 dlg(*dm);
    dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
    // Today is set before show so that the presets the dialog opens with are computed from 10
    // January 2010 and not from the clock.
    dlg.Today = QDate(2010, 1, 10);
    dlg.show();
    EXPECT_EQ(dlg.cmbPeriod->currentText(), QStringLiteral("Mes actual"));
    EXPECT_EQ(dlg.From(), QDate(2010, 1, 1));
    EXPECT_EQ(dlg.To(), QDate(2010, 1, 31));
    // Editing a date by hand must move the period combo to Personalizado, because the range no
    // longer matches a preset.
    dlg.dtpFrom->setDate(QDate(2010, 1, 5)); // a change by hand
    EXPECT_EQ(dlg.cmbPeriod->currentText(), QStringLiteral("Personalizado"));

    // A greyed "Aceptar" says why, on the button and in a line of the dialog.
    struct Case {
        QString file;
        bool ok;
        QString says;
    } cases[] = {
        {QString(), false, QStringLiteral("Indique la carpeta y el nombre")},
        {QStringLiteral("remesa.txt"), false, QStringLiteral("Indique también la carpeta")},
        {path("no/existe/remesa.txt"), false, QStringLiteral("No existe la carpeta")},
        {tmp.path(), false, QStringLiteral("es una carpeta")},
        {tmp.path() + QStringLiteral("/"), false, QStringLiteral("es una carpeta")},
        {path("remesa.txt"), true, QString()},
    };
    for (const Case &c : cases) {
        dlg.edtFilename->setText(c.file);
        // The reason label is visible only while the button is greyed, and the tooltip repeats its
        // text; when the path is valid the expected text is empty, so the contains check passes
        // whatever the label holds.
        EXPECT_EQ(dlg.btnOk->isEnabled(), c.ok) << qPrintable(c.file);
        EXPECT_EQ(dlg.lblWhyDisabled->isVisibleTo(&dlg), !c.ok) << qPrintable(c.file);
        EXPECT_TRUE(dlg.lblWhyDisabled->text().contains(c.says)) << qPrintable(c.file);
        EXPECT_EQ(dlg.btnOk->toolTip(), dlg.lblWhyDisabled->text()) << qPrintable(c.file);
    }
    // The default name is the date as day, month and four-digit year followed by .txt: 15 March
    // 2010 gives 15032010.txt.
    EXPECT_EQ(TdlgCSB19::DefaultFileName(QDate(2010, 3, 15)), QStringLiteral("15032010.txt"));
}

TEST_F(RemittanceDialog, ADeclinedReplacementKeepsTheDialogOpenAndTheFileAsItWas)
{
    // A file with known contents is written first, so the test can show that declining the
    // replacement leaves it unchanged.
    QFile old(path("remesa.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("anterior");
    old.close();
    TdlgCSB19 dlg(*dm);
    dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
    dlg.show();
    // The window must be exposed before the click, or the synthetic mouse event may not reach the
    // button.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtFilename->setText(path("remesa.txt"));
    // The next confirmation prompt is answered no; exactly one confirmation must be asked, and it
    // is the question about replacing the file.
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
    // The fixture holds no due items to charge, so GenerateReceipts is expected to return false
    // and to give a single info message in place of a summary.
    TdlgCSB19 dlg(*dm);
    dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
    int summaries = 0;
    dlg.OnSummary = [&](const QString &, const QString &, const QString &) { ++summaries; };
    EXPECT_FALSE(dlg.GenerateReceipts(path("remesa.txt"), QDate(2010, 1, 15)));
    EXPECT_EQ(summaries, 0);
    ASSERT_EQ(prompts.count("info"), 1);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se ha generado ningún recibo"));
    EXPECT_FALSE(QFile::exists(path("remesa.txt")));
    // The wait dialog must be closed again even though the run produced nothing.
    EXPECT_FALSE(AppObject->WaitDlg().IsShowing());
}

// A greyed "Aceptar" or data box says why, on the button and in a line of the dialog.
TEST_F(RemittanceDialog, ExportSaysWhatIsMissingWhileAceptarIsGreyed)
{
    TdlgExportConta dlg(*dm);
    dlg.show();
    // The checkbox's tooltip points to the options, where the missing setting is entered.
    EXPECT_TRUE(dlg.chkCobros->toolTip().contains(QStringLiteral("Opciones")));
    struct Case {
        QString folder;
        bool ok;
        QString says;
    } cases[] = {
        {QString(), false, QStringLiteral("Indique la carpeta")},
        {path("no/existe"), false, QStringLiteral("No existe la carpeta")},
        {tmp.path(), true, QString()},
    };
    for (const Case &c : cases) {
        dlg.edtFolder->setText(c.folder);
        EXPECT_EQ(dlg.btnOk->isEnabled(), c.ok) << qPrintable(c.folder);
        EXPECT_EQ(dlg.lblWhyDisabled->isVisibleTo(&dlg), !c.ok) << qPrintable(c.folder);
        // Here the reason must begin the label's text, and once the folder is valid the tooltip
        // must be empty, not a copy of the label as in the remittance dialog.
        EXPECT_TRUE(dlg.lblWhyDisabled->text().startsWith(c.says)) << qPrintable(c.folder);
        EXPECT_EQ(dlg.btnOk->toolTip(), c.ok ? QString() : dlg.lblWhyDisabled->text());
        if (!c.ok) { // the line is shown whole inside the dialog
            // The label's rectangle, mapped into dialog coordinates, must lie entirely inside the
            // dialog, so the reason is never clipped.
            EXPECT_TRUE(dlg.rect().contains(
                QRect(dlg.lblWhyDisabled->mapTo(&dlg, QPoint(0, 0)), dlg.lblWhyDisabled->size())));
        }
    }
    dlg.reject();
}

TEST_F(RemittanceDialog, ExportRemembersTheFolderEvenOnCancel)
{
    {
        TdlgExportConta dlg(*dm);
        dlg.show();
        // No prefix for members' sub-accounts is configured in the fixture, so the payments option
        // stays disabled.
        EXPECT_FALSE(dlg.chkCobros->isEnabled()) << "no members' sub-account prefix yet";
        dlg.edtFolder->setText(tmp.path());
        EXPECT_TRUE(dlg.btnOk->isEnabled());
        // An empty asientos.txt is created in the chosen folder, after which the same folder is no
        // longer accepted.
        QFile f(path("asientos.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // The folder is typed again with a trailing slash, so the field's text changes and the
        // dialog checks it again after the file has appeared.
        dlg.edtFolder->setText(tmp.path() + "/");
        EXPECT_FALSE(dlg.btnOk->isEnabled());
        EXPECT_TRUE(dlg.lblFileExists->isVisibleTo(&dlg));
        dlg.reject();
    }
    // The folder is saved to local settings exactly as typed, trailing slash included, even though
    // the dialog was cancelled.
    EXPECT_EQ(AppObject->cfgMain().ReadLocalStr(QStringLiteral("ContaFolder")), tmp.path() + "/");
}

// A file past the millionth due item: every receipt is written, each with the last six digits of
// its due item's id as its return code, and each code names its own due item among those sent.
TEST_F(RemittanceDialog, ReceiptsPastTheMillionthDueItemCarryTheLastSixDigitsOfTheirIds)
{
    // The association's own tax id, suffix, presenter name and bank account are set so that the
    // file's header records can be written.
    db().exec("UPDATE Config SET AsoNIF = 'G12345678', AsoSufijo = '000', "
              "AsoPresentador = 'Club', AsoEntidad = '2100', AsoOficina = '0123', "
              "AsoDC = '45', AsoCuenta = '1234567890'");
    const int member = addMember(QStringLiteral("Ana"), QStringLiteral("Ruiz"), 2);
    db().exec("UPDATE Asociados SET BancoEntidad = '1234', BancoOficina = '5678', "
              "BancoDC = '06', BancoCuenta = '1234567890' WHERE IdAsociado = ?",
              {member});
    struct Case {
        int id;          // the due item's id
        QByteArray code; // the return code in the debit record
    } cases[] = {{42, "42    "}, {999999, "999999"}, {1000001, "000001"}, {2345678, "345678"}};
    int day = 1;
    for (const Case &c : cases) {
        // Setting the Vencimientos sequence to id minus one makes SQLite's AUTOINCREMENT hand out
        // exactly the wanted id for the next due item.
        db().exec("DELETE FROM sqlite_sequence WHERE name = 'Vencimientos'");
        db().exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('Vencimientos', ?)", {c.id - 1});
        // The due items fall on 1 to 4 January, so the date order of their receipts in the file
        // matches the order of the cases.
        ASSERT_EQ(dm->CreateDueItem(member, QStringLiteral("Cuota"), 0, 0, 0, eur(10),
                                    QDate(2010, 1, day++)),
                  c.id);
    }

    TdlgCSB19 dlg(*dm);
    dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
    dlg.Today = QDate(2010, 1, 10);
    int summaries = 0;
    dlg.OnSummary = [&](const QString &, const QString &, const QString &) { ++summaries; };
    dlg.show();
    const QString file = path("remesa.txt");
    dlg.edtFilename->setText(file);
    ASSERT_TRUE(dlg.btnOk->isEnabled());
    dlg.btnOk->click();
    EXPECT_EQ(prompts.count("error"), 0);
    EXPECT_EQ(summaries, 1);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // Four receipts give two records each plus four, so 12 records of 164 bytes.
    ASSERT_EQ(all.size(), (2 * 4 + 4) * 164);
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QByteArray debit = all.mid(164 * (2 + 2 * k++), 162);
        ASSERT_EQ(debit.left(4), "5680");
        // The return code is the six bytes at offset 98 of the debit record.
        const QByteArray code = debit.mid(98, 6);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ReturnCode(c.id).toLatin1(), code.trimmed());
        // Read back as a returned receipt: the newest due item sent whose id ends in the code.
        EXPECT_EQ(sql("SELECT IdVencimiento FROM Vencimientos WHERE CSB19 <> 0 AND "
                      "substr('000000' || IdVencimiento, -6) = substr('000000' || ?, -6) "
                      "ORDER BY IdVencimiento DESC LIMIT 1",
                      {QString::fromLatin1(code.trimmed())})
                      .toInt(),
                  c.id);
        EXPECT_EQ(sql("SELECT CSB19 FROM Vencimientos WHERE IdVencimiento = ?", {c.id}).toInt(), 1);
    }
    expectConsistent();
}
