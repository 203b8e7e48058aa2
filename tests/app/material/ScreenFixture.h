#pragma once
// An association file opened by a Tdtm that the screens reach through dtm, with the error
// banner's messages recorded.

#include "AssocFixture.h"
#include "Comunes/MyApp.h"
#include "Comunes/Options.h"

class ScreenTest : public AssocTest
{
protected:
    QStringList banner;

    void SetUp() override
    {
        AssocTest::SetUp();
        dtm = dm.get();
        AppObject->SetErrorSoundEnabled(false);
        TOptions &o = AppObject->Options();
        if (!o.IsDefined("TableActionsPos"))
            o.Define("TableActionsPos", 0);
        m_banner = QObject::connect(AppObject, &TMyApp::errorShown, [this](const QString &all) {
            banner << all.section(QStringLiteral(" - "), -1);
        });
    }
    void TearDown() override
    {
        QObject::disconnect(m_banner);
        dtm = nullptr;
        AssocTest::TearDown();
    }
    // Every message shown in the banner since the last call.
    QStringList takeBanner()
    {
        QStringList out = banner;
        banner.clear();
        return out;
    }
    int count(const QString &table)
    {
        return sql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

private:
    QMetaObject::Connection m_banner;
};
