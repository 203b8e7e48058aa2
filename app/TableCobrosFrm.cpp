/*
 * Runs the payments list. The constructor takes its dataset from kv::NewPaymentsDataset, makes it
 * follow changes to the table, sets the new-record defaults and the TEditCobro edit screen, and
 * adds a hidden action to mark payments as not exported. AfterCreate adds the Importe footer and
 * the exported flag image. UpdateActions turns off delete for an exported current row when nothing
 * is marked, and shows the mark action for an exported row. That action asks for confirmation
 * before handing the selection to kv::MarkSelectedUnexported.
 */
#include "app/TableCobrosFrm.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/EditCobroFrm.h"
#include "app/MoneyLists.h"
#include "platform/core/SpanishFormat.h"
#include "platform/widgets/DataGrid.h"

#include <QMenu>
#include <QTableView>

using kv::data::Dataset;

TTableCobros::TTableCobros(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TableCobros"));
    setProperty("HelpContext", 100);
    Table = kv::NewPaymentsDataset(dtm->Connection(), *dtm);
    // Rows written by other screens and dialogs show once the program is idle.
    Table->setFollowsTable(true, true);
    Table->onNewRecord = &TableNewRecord;
    FEditFrameClass = FrameClass<TEditCobro>();
    actUnexported = AddFrameAction(QStringLiteral("M&arcar como no contabilizado"),
                                   QStringLiteral("Contabilidad"), -1,
                                   QStringLiteral("Marcar el apunte como no exportado a "
                                                  "contabilidad"));
    // Stays hidden until UpdateActions finds an exported current row.
    actUnexported->setVisible(false);
    DBGrid->popupMenu()->addAction(actUnexported);
    connect(actUnexported, &QAction::triggered, this, &TTableCobros::actUnexportedExecute);
}

void TTableCobros::AfterCreate()
{
    TMyFrameTable::AfterCreate();
    // The returned sums object is not kept, because nothing here reads a value from it.
    kv::KeepMoneyFooters(this, {QStringLiteral("Importe")});
    kv::ShowFlagImage(this, QStringLiteral("Exportado"), QStringLiteral("exported"));
}

void TTableCobros::TableNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("Fecha"), QDate::currentDate());
    // The payment method comes from the current row of tblFormaPago. When that table is missing,
    // closed or has no current row, IdFormaPago is left unset.
    Dataset *formas = dtm->tblFormaPago;
    if (formas && formas->isActive() && formas->recNo() >= 0)
        ds.setValue(QStringLiteral("IdFormaPago"), formas->value(QStringLiteral("IdFormaPago")));
    // Importe starts as zero money instead of null.
    ds.setValue(QStringLiteral("Importe"), QVariant::fromValue(kv::Money()));
}

void TTableCobros::UpdateActions()
{
    TMyFrameTable::UpdateActions();
    const bool exported = Table && Table->isActive() && Table->recNo() >= 0 &&
                          Table->fieldByName(QStringLiteral("Exportado")).asBool();
    // A payment in the accounting files stays until it is marked as not exported; marked rows
    // are each checked by the deletion itself.
    if (exported && DBGrid->markedCount() == 0)
        actDelete->setEnabled(false);
    // The action shows whenever the current row is exported, even with rows marked.
    actUnexported->setVisible(exported);
}

void TTableCobros::actUnexportedExecute()
{
    const int marked = DBGrid->markedCount();
    // Zero or one marked row gives the singular text about the current payment.
    const QString text =
        marked < 2 ? QStringLiteral("Va a marcar el cobro como no exportado")
                   : QStringLiteral("Va a marcar como no exportados %1 cobros").arg(marked);
    if (!AppObject->Confirm(QStringLiteral("Marcar como no exportado"), text,
                            QStringLiteral("Si lo hace serán exportados de nuevo a contabilidad y "
                                           "podrían crearse duplicados, ¿está seguro?")))
        return;
    MarkUnexported();
}

void TTableCobros::MarkUnexported()
{
    // The frame is passed whole, so the shared routine works out which payments are selected.
    kv::MarkSelectedUnexported(this);
}
