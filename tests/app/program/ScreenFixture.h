#pragma once
// The main window shown and active over a fresh association file, with no welcome screen and no
// error sound, the error banner's messages recorded; and what a test of its screens needs to open
// a list and read the file back.

#include "BannerRecorder.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "ProgramFixture.h"
#include "app/EditAsociadoFrm.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

class ScreenTest : public ProgramTest
{
protected:
    QStringList banner;
    std::unique_ptr<BannerRecorder> recorder;

    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(main->OpenDatabase(newFile()));
        AppObject->SetErrorSoundEnabled(false);
        recorder = std::make_unique<BannerRecorder>(banner);
        AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
        main->resize(1000, 700);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void TearDown() override
    {
        recorder.reset();
        ProgramTest::TearDown();
    }
    // The main window's screen item with this caption.
    QAction *item(const QString &caption)
    {
        for (QAction *a : std::as_const(main->ScreenItems))
            if (a->text() == caption)
                return a;
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
    TMyFrameTable *openList(QAction *a)
    {
        a->trigger();
        return qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
    }
    // The record screen of the list's current row, the list read again first.
    template <class Edit> Edit *editRecord(TMyFrameTable *list)
    {
        list->RefreshData();
        list->EditCurrent();
        return qobject_cast<Edit *>(list->Child());
    }
    TEditAsociado *editMember(TMyFrameTable *list) { return editRecord<TEditAsociado>(list); }
    // The parts of the account number on the member screen's "Datos bancarios", that page shown.
    static QList<QLineEdit *> accountParts(TEditAsociado *edit)
    {
        edit->PageControl->setCurrentWidget(edit->tabDatosBancarios);
        QList<QLineEdit *> parts;
        for (auto *g : edit->tabDatosBancarios->findChildren<QGroupBox *>())
            if (g->title() == "Número de cuenta")
                parts = g->findChildren<QLineEdit *>();
        return parts;
    }
    // A stored value as text, "<null>" for an empty one.
    QString stored(const QString &query, const QVariantList &args = {})
    {
        const QVariant v = sql(query, args);
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    int addMember(const QString &nombre)
    {
        db().exec("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago, Alta) "
                  "VALUES (?, 'Gil', 1, '2010-01-05')",
                  {nombre});
        dm->tblAsociado->requery();
        return int(db().lastInsertId());
    }
};
