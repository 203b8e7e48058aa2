/*
 * Builds the money screens on top of the association fixture. SetUp points the application at this
 * test's data module, forces the table-actions option, records every banner message into banner,
 * and registers the due-item, payment, cash-book and member lists with their rights. Tests raise a
 * list through show, which attaches a fatal model tester to the models of the first eight lists
 * shown. The other helpers drive the payment screen and read the file. TearDown undoes SetUp in
 * reverse: testers first, then the managers and their posted deletions, the recorder, and the data
 * module, before the base fixture closes the file.
 */
#pragma once
// An association file with the money screens registered on a screen manager as the main window
// registers them (due items, payments, cash book, members), recorded prompts and banner, due
// items made through the data module, and the consistency check.

#include "AssocFixture.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/Options.h"
#include "app/EditCobroFrm.h"
#include "app/PaymentEntry.h"
#include "app/TableAsociadoFrm.h"
#include "app/TableCajaFrm.h"
#include "app/TableCobrosFrm.h"
#include "app/TableVencimientosFrm.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/NavPane.h"
#include "tests/support/BannerRecorder.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

class MoneyTest : public AssocTest
{
protected:
    // Filled by the recorder with each banner text in order; takeBanner empties it.
    QStringList banner;
    std::unique_ptr<BannerRecorder> recorder;
    QWidget host, back;
    QToolBar taskBar;
    kv::NavPane pane;
    QAction itmVenc{"Vencimientos"}, itmCobros{"&Cobros"}, itmCaja{"Diario de caja"},
        itmAsociados{"&Asociados"};
    // Owns the managers and their frames; the raw manager pointers below stay valid only until
    // TearDown resets it.
    std::unique_ptr<TMyFrameMgrList> mgrs;
    TMyTableMgr *mgrVenc = nullptr, *mgrCobros = nullptr, *mgrCaja = nullptr,
                *mgrAsociados = nullptr;
    // Cleared before the managers so no tester outlives the model it watches.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    // Id of the member made in SetUp, used when due or newPayment is given no other member.
    int member = 0;

    void SetUp() override
    {
        AssocTest::SetUp();
        // dtm and the application both point at this test's data module; TearDown clears both
        // before the base fixture destroys it.
        dtm = dm.get();
        AppObject->SetDatamodule(dm.get());
        AppObject->SetErrorSoundEnabled(false);
        TOptions &o = AppObject->Options();
        // Defined only when still undefined, since the options object outlives each test; SetValue
        // then forces 1 whatever an earlier test left.
        if (!o.IsDefined("TableActionsPos"))
            o.Define("TableActionsPos", 1);
        if (!o.IsDefined("ItmRec"))
            o.Define("ItmRec", 8);
        o.SetValue("TableActionsPos", 1);
        recorder = std::make_unique<BannerRecorder>(banner);
        host.resize(900, 600);
        mgrs = std::make_unique<TMyFrameMgrList>(&host, &taskBar, &back);
        mgrs->SetActionsGroup(pane.addGroup("Navegación"));
        mgrs->SetRecentGroup(pane.addGroup("Items recientes"));
        // The due-item list gets no RightNew, so due items come only from the data module, as due
        // makes them.
        mgrVenc = mgrs->RegisterTableFrame(&itmVenc, FrameClass<TTableVencimientos>(),
                                           RightDelete | RightPrint | RightCharts);
        mgrCobros = mgrs->RegisterTableFrame(&itmCobros, FrameClass<TTableCobros>(),
                                             RightNew | RightDelete | RightPrint | RightCharts);
        mgrCaja = mgrs->RegisterTableFrame(&itmCaja, FrameClass<TTableCaja>(), RightAll);
        mgrAsociados =
            mgrs->RegisterTableFrame(&itmAsociados, FrameClass<TTableAsociado>(), RightAll);
        member = addMember("Ana", "Gil");
        // Requeried so the members dataset already holds the member added by SQL.
        dm->tblAsociado->requery();
    }
    void TearDown() override
    {
        testers.clear();
        mgrs.reset();
        // Runs the deletions the frames posted with deleteLater now, while the data module and
        // recorder still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        recorder.reset();
        AppObject->SetDatamodule(nullptr);
        dtm = nullptr;
        AssocTest::TearDown();
    }

    template <class T> T *show(TMyTableMgr *mgr)
    {
        mgrs->ShowFrame(mgr->Index());
        auto *list = qobject_cast<T *>(mgr->Frame());
        // Testers stop at eight; later lists are shown without one.
        if (list && testers.size() < 8)
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                list->Model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        return list;
    }
    TTableCobros *payments() { return show<TTableCobros>(mgrCobros); }
    TTableVencimientos *dueItems() { return show<TTableVencimientos>(mgrVenc); }
    TTableCaja *cashBook() { return show<TTableCaja>(mgrCaja); }

    // A due item made as generation makes it (the member's balance drops by its amount).
    int due(kv::Money importe, const QString &descripcion = "Cuota", int who = 0,
            const QDate &fecha = QDate(2026, 1, 1))
    {
        // A who of 0 picks the fixture's member.
        return dm->CreateDueItem(who ? who : member, descripcion, 0, 0, 1, importe, fecha);
    }
    // A new payment from the payment list, its screen open.
    TEditCobro *newPayment(TTableCobros *list)
    {
        list->actNew->trigger();
        auto *edit = qobject_cast<TEditCobro *>(list->Child());
        if (edit) {
            // Writes the member into the new payment row of the list's table, which the open
            // screen edits.
            kv::data::Dataset &ds = *list->Table;
            ds.setValue("IdAsociado", member);
        }
        return edit;
    }
    // Puts the pending list on the due item and presses ">".
    static void add(TEditCobro *edit, int venc)
    {
        // A failed ASSERT returns only from this helper; the calling test goes on.
        ASSERT_TRUE(edit->Entry()->Pending->locate("IdVencimiento", venc));
        edit->btnAdd->click();
    }
    static void typeAmount(TEditCobro *edit, const QString &text)
    {
        edit->edtImporte->setFocus();
        edit->edtImporte->selectAll();
        // selectAll makes the typed text replace the old amount; editingFinished is emitted by
        // hand because keyClicks does not emit it.
        QTest::keyClicks(edit->edtImporte, text);
        emit edit->edtImporte->editingFinished();
    }
    kv::Money linkAmount(int venc)
    {
        // COALESCE turns a due item with no links into zero money instead of NULL.
        return money("SELECT COALESCE(SUM(Importe), 0) FROM CobroVencs WHERE IdVencimiento = ?",
                     {venc});
    }
    int count(const QString &table) { return sql("SELECT COUNT(*) FROM " + table).toInt(); }
    QStringList takeBanner()
    {
        // Copies, then clears, so each call returns only the messages since the previous call.
        QStringList out = banner;
        banner.clear();
        return out;
    }
};
