#include "Comunes/PasswordDlg.h"
#include "Comunes/MyDatamodule.h"
#include "RecordingPrompts.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(PasswordDlg, AceptarNeedsBothNewPasswordsEqual)
{
    TdlgPassword *dlg = new TdlgPassword(nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Cambiar contraseña"));
    EXPECT_TRUE(dlg->btnOk->isEnabled());
    struct Case {
        const char *nueva, *repetir;
        bool enabled;
    };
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

TEST_F(PasswordDlgFile, AceptarChangesThePasswordAndCloses)
{
    RecordingPrompts prompts;
    const QString file = path(QStringLiteral("a.kvr"));
    {
        kv::data::Connection c;
        ASSERT_TRUE(c.create(file));
        c.exec(QStringLiteral("CREATE TABLE T (x)"));
    }
    TMyDatamodule dm;
    dm.SetFileName(file);
    ASSERT_TRUE(dm.Open());
    {
        // The caller owns the dialog: closing hides it and leaves it to be read and deleted.
        TdlgPassword dlg(&dm);
        dlg.show();
        dlg.edtActual->setText(QStringLiteral("mal"));
        dlg.edtNueva->setText(QStringLiteral("nueva"));
        dlg.edtRepetir->setText(QStringLiteral("nueva"));
        dlg.btnOk->click(); // a wrong current password: told, and the dialog closes all the same
        EXPECT_EQ(prompts.count("error"), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dlg.isVisible());
    }
    {
        TdlgPassword dlg(&dm);
        dlg.edtNueva->setText(QStringLiteral("nueva"));
        dlg.edtRepetir->setText(QStringLiteral("nueva"));
        dlg.btnOk->click();
        EXPECT_EQ(prompts.count("error"), 1);
    }
    dm.Close();
    EXPECT_EQ(kv::data::Connection::inspect(file), kv::data::FileKind::Encrypted);
}
