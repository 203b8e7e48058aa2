// "Generar recibos" in its SEPA format, through the window the user works in: the format
// chosen, a collection date refused with the next one offered, the file written and read back;
// and the demo association sending last month and then this month.
#include "bank/CSB19Dlg.h"
#include "bank/Remittance.h"

#include "SepaFile.h"
#include "tests/app/data/AssocFixture.h"

#include "Comunes/WaitDlg.h"
#include "platform/widgets/DateField.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{

// Starts from the base association setup, then gives the association a name, NIF, suffix and IBAN.
// The second test breaks only the NIF, to see the refusal.
class SepaDialog : public AssocTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before db() is used below.
        AssocTest::SetUp();
        db().exec("UPDATE Config SET AsoNombre = 'Club', AsoNIF = 'G12345674', "
                  "AsoSufijo = '000', AsoIBAN = 'ES9121000418450200051332'");
    }
};

} // namespace

TEST_F(SepaDialog, ChoosesSepaRefusesADayThatIsNoCollectionDayAndWritesTheFile)
{
    // The third argument, 2, is the payment method the remittance fixture also uses for direct
    // debit members.
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Ruiz"), 2);
    db().exec("UPDATE Asociados SET IBAN = 'ES2121000418410200051333', MandatoRef = 'A1', "
              "MandatoFecha = '2025-01-01' WHERE IdAsociado = ?",
              {ana});
    // A 25.00 item dated 5 January, inside the January period the dialog offers by default. The
    // assertion only checks that an item id came back.
    ASSERT_GT(dm->CreateDueItem(ana, QStringLiteral("Cuota enero"), 0, 0, 0,
                                kv::Money::fromCents(2500), QDate(2026, 1, 5)),
              0);

    TdlgCSB19 dlg(*dm);
    // Today is fixed so the test does not depend on the clock. Monday 12 January 2026 makes
    // Tuesday 13 the first collection date proposed.
    dlg.Today = QDate(2026, 1, 12);
    QString summary;
    // The summary is captured as title, a newline and text instead of being shown, so a single
    // comparison checks it all.
    dlg.OnSummary = [&](const QString &, const QString &t, const QString &x) {
        summary = t + u'\n' + x;
    };
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.cmbFormato->currentText(), QStringLiteral("SEPA XML (pain.008.001.02)"));
    EXPECT_EQ(dlg.dtpCargo->date(), QDate(2026, 1, 13)); // the first collection day
    // The file name is built from the date: 12 January 2026 gives "12012026", with ".xml" when the
    // second argument is true.
    EXPECT_EQ(TdlgCSB19::DefaultFileName(QDate(2026, 1, 12), true), QStringLiteral("12012026.xml"));

    // The name follows the format; a SEPA file's ends in ".xml".
    dlg.edtFilename->setText(path("remesa.txt"));
    // A ".txt" name under the SEPA format disables OK, and the label says which extension is
    // needed.
    EXPECT_FALSE(dlg.btnOk->isEnabled());
    EXPECT_TRUE(dlg.lblWhyDisabled->text().contains(QStringLiteral("«.xml»")));
    // Switching to CSB19 accepts the same name. Switching back rewrites the extension, so
    // "remesa.txt" becomes "remesa.xml".
    dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
    EXPECT_TRUE(dlg.btnOk->isEnabled());
    dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoSEPA);
    EXPECT_EQ(dlg.edtFilename->text(), path("remesa.xml"));
    EXPECT_TRUE(dlg.btnOk->isEnabled());

    // Saturday 17: refused, Monday 19 offered; declined, the dialog stays open.
    dlg.dtpCargo->setDate(QDate(2026, 1, 17));
    // The first confirmation is answered "no", so the dialog must not write anything.
    prompts.confirmAnswers = {false};
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    // Exactly one confirmation is expected. Its text names the refused Saturday and its detail the
    // Monday offered.
    ASSERT_EQ(prompts.count("confirm"), 1);
    EXPECT_TRUE(prompts.messages.back().text.contains(QStringLiteral("17/01/2026")));
    EXPECT_TRUE(prompts.messages.back().detail.contains(QStringLiteral("19/01/2026")));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(QFile::exists(path("remesa.xml")));
    // Accepted: the day offered is the collection date.
    prompts.confirmAnswers = {true};
    // The same click, now answered "yes", accepts the dialog with the collection date moved to the
    // 19th.
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.dtpCargo->date(), QDate(2026, 1, 19));
    EXPECT_EQ(prompts.count("error"), 0);
    // 2500 cents shows as 25,00 €. A mandate never collected before counts as first (FRST).
    EXPECT_EQ(summary, QStringLiteral("Se han generado 1 recibos\nPor un importe total de 25,00 €\n"
                                      "Adeudos SEPA: 1 primeros de su mandato (FRST) y 0 "
                                      "recurrentes (RCUR), con cargo el 19/01/2026"));
    // An empty list means the schema found nothing wrong.
    EXPECT_EQ(sepafile::validate(path("remesa.xml")), QStringList());
    const sepafile::File f = sepafile::read(path("remesa.xml"));
    ASSERT_EQ(f.debits(), 1);
    EXPECT_EQ(f.batches[0].date, "2026-01-19");
    EXPECT_EQ(f.batches[0].debits[0].ustrd, "Cuota enero");
    // The item's 2500 cents appear in the file with a point and two decimals.
    EXPECT_EQ(f.batches[0].debits[0].amount, "25.00");
    // The wait dialog is expected to be closed once the remittance finishes.
    EXPECT_FALSE(AppObject->WaitDlg().IsShowing());
    expectConsistent();
}

TEST_F(SepaDialog, AWrongNifRefusesTheRemittanceNamingTheField)
{
    // An eight-character NIF that the remittance must refuse before writing anything.
    db().exec("UPDATE Config SET AsoNIF = 'G1234567'");
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Ruiz"), 2);
    db().exec("UPDATE Asociados SET IBAN = 'ES2121000418410200051333', MandatoRef = 'A1', "
              "MandatoFecha = '2025-01-01' WHERE IdAsociado = ?",
              {ana});
    dm->CreateDueItem(ana, QStringLiteral("Cuota"), 0, 0, 0, kv::Money::fromCents(100),
                      QDate(2026, 1, 5));
    // This dump is compared at the end, so nothing may have changed in the database.
    const QString before = dumpFile(db());
    TdlgCSB19 dlg(*dm);
    dlg.Today = QDate(2026, 1, 12);
    dlg.show();
    // A ".xml" name keeps OK enabled under the default SEPA format, so the click reaches the NIF
    // check.
    dlg.edtFilename->setText(path("remesa.xml"));
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text,
              QStringLiteral("No se ha generado el archivo de recibos"));
    EXPECT_TRUE(prompts.messages.back().detail.contains(QStringLiteral("campo «N.I.F.»")));
    EXPECT_FALSE(QFile::exists(path("remesa.xml")));
    EXPECT_EQ(dumpFile(db()), before);
}

// Uses only a temporary directory, not the association fixture; the test opens its own copy of the
// demo file.
class DemoSepa : public TempDirTest
{
};

// The demo association on its own day sends last month and then this month through the
// window; both files are valid, and a mandate collected in the first goes recurrent in the
// second.
TEST_F(DemoSepa, LastMonthThenThisMonthThroughTheWindow)
{
    RecordingPrompts prompts;
    const QString file = path("demo.kvr");
    // The demo file is copied from the build directory into the temporary one, so the remittances
    // are written to the copy.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KV_BINARY_DIR") +
                                QStringLiteral("/app/Comunidad Las Palmeras.kvr"),
                            file));
    // The copy is made readable and writable by its owner, so the remittances can be recorded in
    // it.
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Tdtm dm;
    ASSERT_TRUE(dm.OpenFile(file));
    dm.OpenTables();
    // Each call opens a fresh dialog on the same data, picks a period and sends it. Today is
    // Saturday 12 December 2026, so the date proposed is Monday 14.
    const auto send = [&](int period, const QString &name) {
        TdlgCSB19 dlg(dm);
        dlg.Today = QDate(2026, 12, 12);
        // A summary that does nothing, so no summary is shown.
        dlg.OnSummary = [](const QString &, const QString &, const QString &) {};
        dlg.show();
        dlg.cmbPeriod->setCurrentIndex(period);
        dlg.edtFilename->setText(path(name));
        // If OK is disabled, the failure message shows the label's reason.
        EXPECT_TRUE(dlg.btnOk->isEnabled()) << qPrintable(dlg.lblWhyDisabled->text());
        QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(prompts.count("error"), 0);
        EXPECT_EQ(prompts.count("confirm"), 0) << "the proposed date is a collection day";
        EXPECT_EQ(sepafile::validate(path(name)), QStringList()) << qPrintable(name);
        return sepafile::read(path(name));
    };
    // Sent first, so every mandate is collected for the first time and there is a single FRST
    // batch.
    const sepafile::File november = send(TdlgSelectDate::MesPasado, QStringLiteral("nov.xml"));
    ASSERT_GT(november.debits(), 0);
    ASSERT_EQ(november.batches.size(), 1u);
    EXPECT_EQ(november.batches[0].sequence, "FRST");
    EXPECT_EQ(november.batches[0].date, "2026-12-14");
    EXPECT_EQ(november.initiatorId.left(2), "ES");
    // Remembers November's mandates, so December can be checked debit by debit.
    QSet<QString> collected;
    for (const auto &d : november.batches[0].debits)
        collected.insert(d.mandate);

    const sepafile::File december = send(TdlgSelectDate::MesActual, QStringLiteral("dic.xml"));
    ASSERT_GT(december.debits(), 0);
    int recurrent = 0;
    for (const auto &b : december.batches)
        for (const auto &d : b.debits) {
            // Each December debit must be RCUR exactly when its mandate was collected in November.
            EXPECT_EQ(b.sequence == "RCUR", collected.contains(d.mandate)) << qPrintable(d.mandate);
            recurrent += b.sequence == "RCUR";
        }
    // Expects one AdeudosSEPA row for each debit in the two files.
    EXPECT_EQ(dm.Connection().scalar(QStringLiteral("SELECT COUNT(*) FROM AdeudosSEPA")).toInt(),
              november.debits() + december.debits());
    EXPECT_TRUE(kv::CheckConsistency(dm.Connection()).ok());
    // When KV_KEEP_REMITTANCE is set, both files are copied to that prefix plus ".nov.xml" and
    // ".dic.xml" so they can be inspected.
    if (!qEnvironmentVariableIsEmpty("KV_KEEP_REMITTANCE")) {
        QFile::copy(path("nov.xml"), qEnvironmentVariable("KV_KEEP_REMITTANCE") + ".nov.xml");
        QFile::copy(path("dic.xml"), qEnvironmentVariable("KV_KEEP_REMITTANCE") + ".dic.xml");
    }
    std::printf("demo: %d debits in November, %d in December (%d recurrent)\n", november.debits(),
                december.debits(), recurrent);
}
