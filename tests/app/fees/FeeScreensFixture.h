#pragma once
// The fee and activity screens over a real association file: the list screen made as the screen
// manager would make it, the record screen its New and Edit open, the error banner recorded.

#include "AssocFixture.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/Options.h"
#include "app/SelectAsociadoDlg.h"
#include "app/TableAsociadoFrm.h"
#include "tests/support/BannerRecorder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>

template <class List, class Edit> class ScreenTest : public AssocTest
{
protected:
    QStringList banner;
    std::unique_ptr<BannerRecorder> recorder;
    List *list = nullptr;

    void SetUp() override
    {
        AssocTest::SetUp();
        dtm = dm.get();
        AppObject->SetErrorSoundEnabled(false);
        TOptions &o = AppObject->Options();
        if (!o.IsDefined("TableActionsPos"))
            o.Define("TableActionsPos", 0);
        recorder = std::make_unique<BannerRecorder>(banner);
    }
    void TearDown() override
    {
        delete list;
        recorder.reset();
        dtm = nullptr;
        AssocTest::TearDown();
    }
    // The member picker that the next "Añadir" or "…" opens picks member (0: closed without
    // choosing).
    void pickMemberWhenAsked(int member)
    {
        QTimer::singleShot(0, [member] {
            auto *dlg = qobject_cast<TdlgSelectAsociado *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            if (member == 0) {
                dlg->reject();
                return;
            }
            ASSERT_TRUE(dlg->TableAso->Table->locate("IdAsociado", member));
            dlg->btnOkClick();
        });
    }
    QStringList takeBanner()
    {
        QStringList out = banner;
        banner.clear();
        return out;
    }
    void openList()
    {
        list = TMyFrame::Make<List>(nullptr);
        list->Activate();
    }
    Edit *editScreen() { return qobject_cast<Edit *>(list->Child()); }
    // Opens the record screen on the row of the list whose key field is key.
    Edit *editRow(const QString &keyField, qint64 key)
    {
        EXPECT_TRUE(list->Table->locate(keyField, key));
        list->EditCurrent();
        return editScreen();
    }
    void search(const QString &field, const QString &text)
    {
        QComboBox *f = list->FBarField ? list->FBarField : list->cmbSearchField;
        QLineEdit *t = list->FBarText ? list->FBarText : list->edtSearch;
        f->setCurrentIndex(f->findData(field));
        emit f->activated(f->currentIndex());
        t->setText(text);
        list->ApplyFilter();
    }
    int count(const QString &table, const QString &where = QStringLiteral("1"),
              const QVariantList &args = {})
    {
        return sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), args)
            .toInt();
    }
};
