/*
 * Checks the password dialog: Aceptar is enabled only while the two new-password fields hold the
 * same text. Against an opened data file, a wrong current password keeps the dialog open with its
 * entries and leaves the file plain. The right one encrypts the file and closes the dialog with
 * Accepted.
 */
#include "Comunes/PasswordDlg.h"
#include "Comunes/MyDatamodule.h"
#include "RecordingPrompts.h"
#include "TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

TEST(PasswordDlg, AceptarNeedsBothNewPasswordsEqual)
{
    // Built without a data module, so only the rule on the two new fields is checked here; the
    // pointer is deleted by hand at the end.
    TdlgPassword *dlg = new TdlgPassword(nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Cambiar contraseña"));
    EXPECT_TRUE(dlg->btnOk->isEnabled());
    struct Case {
        const char *nueva, *repetir;
        bool enabled;
    };
    // Two empty fields count as equal, so clearing both leaves Aceptar enabled, while a difference
    // only in case, abc against ABC, disables it.
    const Case cases[] = {
        {"abc", "", false}, {"abc", "ABC", false}, {"abc", "abc", true}, {"", "", true}};
    for (const Case &c : cases) {
        dlg->edtNueva->setText(QString::fromUtf8(c.nueva));
        dlg->edtRepetir->setText(QString::fromUtf8(c.repetir));
        EXPECT_EQ(dlg->btnOk->isEnabled(), c.enabled) << c.nueva << "/" << c.repetir;
    }
    EXPECT_EQ(dlg->edtActual->echoMode(), QLineEdit::Password);
    delete dlg;
}

class PasswordDlgFile : public TempDirTest
{
};

TEST_F(PasswordDlgFile, WrongCurrentPasswordKeepsTheDialogOnItAndTheRightOneChangesIt)
{
    RecordingPrompts prompts;
    const QString file = path(QStringLiteral("a.kvr"));
    {
        // The connection lives only inside this block, so it is destroyed before the data module
        // opens the same file.
        kv::data::Connection c;
        ASSERT_TRUE(c.create(file));
        c.exec(QStringLiteral("CREATE TABLE T (x)"));
    }
    TMyDatamodule dm;
    dm.SetFileName(file);
    ASSERT_TRUE(dm.Open());
    // The caller owns the dialog: closing hides it and leaves it to be read.
    auto dlg = std::make_unique<TdlgPassword>(&dm);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QTest::keyClicks(dlg->edtActual, "mal");
    QTest::keyClick(dlg->edtActual, Qt::Key_Tab);
    QTest::keyClicks(dlg->edtNueva, "nueva");
    QTest::keyClick(dlg->edtNueva, Qt::Key_Tab);
    QTest::keyClicks(dlg->edtRepetir, "nueva");
    QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    // A wrong current password: told, and the dialog stays with that password selected and the
    // new ones kept.
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().detail,
              QStringLiteral("La contraseña actual no es correcta."));
    // Runs any deferred deletions posted by the click, so the checks below see the dialog as it is
    // once they have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dlg->edtActual);
    EXPECT_EQ(dlg->edtActual->selectedText(), QStringLiteral("mal"));
    EXPECT_EQ(dlg->edtNueva->text(), QStringLiteral("nueva"));
    EXPECT_EQ(dlg->edtRepetir->text(), QStringLiteral("nueva"));
    // The refused attempt leaves the file unencrypted.
    EXPECT_EQ(kv::data::Connection::inspect(file), kv::data::FileKind::Plain);

    // The file has no password yet: the current one is cleared, and Aceptar changes it and
    // closes.
    QTest::keyClick(dlg->edtActual, Qt::Key_Backspace);
    // With the current field emptied, Aceptar succeeds; the error count staying at one shows that
    // no new error was raised.
    QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    EXPECT_EQ(prompts.count("error"), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    dm.Close();
    // The file kind is read only after the data module has been closed.
    EXPECT_EQ(kv::data::Connection::inspect(file), kv::data::FileKind::Encrypted);
}
