/*
 * Sets up the fee list over the Cuotas table and supplies its row rules as dataset callbacks:
 * defaults for a new row, a check before saving, and a check-then-cascade before deleting. The tab
 * bar narrows the rows by periodicity: FilterRecord joins the list's general filter with
 * TabAccepts on the current tab index. Field display settings are applied only after a successful
 * open.
 */
#include "app/TableCuotaFrm.h"

#include "Comunes/MyApp.h"
#include "app/DeletionRules.h"
#include "app/DtmFrm.h"
#include "app/EditCuotaFrm.h"
#include "app/FeeOperations.h"

#include <QTabBar>

using kv::data::Dataset;
using kv::data::Field;
using kv::data::RecordView;

TTableCuota::TTableCuota(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TableCuota"));
    setProperty("HelpContext", 100);
    Table = new Dataset(dtm->Connection());
    Table->setTable(QStringLiteral("Cuotas"));
    Table->setOrderBy(QStringLiteral("Nombre"));
    Table->addLookupField(QStringLiteral("Periodicidad"), QStringLiteral("IdPeriodicidad"),
                          dtm->tblPeriodicidad, QStringLiteral("IdPeriodicidad"),
                          QStringLiteral("Nombre"));
    Table->setFieldOrder({QStringLiteral("Nombre"), QStringLiteral("Importe"),
                          QStringLiteral("Periodicidad"), QStringLiteral("Inicio"),
                          QStringLiteral("Manual")});
    // The callbacks are static and receive the dataset they act on, so they keep no link to this
    // screen.
    Table->onNewRecord = &TableNewRecord;
    Table->beforePost = &TableBeforePost;
    Table->beforeDelete = &TableBeforeDelete;
    TabControl->addTab(QStringLiteral("Todas"));
    TabControl->addTab(QStringLiteral("Mensuales"));
    TabControl->addTab(QStringLiteral("Anuales"));
    TabControl->show();
    FEditFrameClass = FrameClass<TEditCuota>();
    try {
        Table->open();
    } catch (const kv::data::DataError &) {
        return; // the list's own opening tells why
    }
    for (const char *hidden : {"IdCuota", "IdPeriodicidad"})
        Table->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
    Table->fieldByName(QStringLiteral("Inicio")).setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
}

void TTableCuota::TableNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("Inicio"), QDate::currentDate());
    ds.setValue(QStringLiteral("Manual"), false);
    Dataset *per = dtm->tblPeriodicidad;
    // The new fee takes the periodicity of the periodicity table's current row. When that table is
    // missing, closed or empty, the field is left unset.
    if (per && per->isActive() && !per->isEmpty())
        ds.setValue(QStringLiteral("IdPeriodicidad"), per->value(QStringLiteral("IdPeriodicidad")));
}

void TTableCuota::TableBeforePost(Dataset &ds)
{
    // A zero or negative amount is refused. The message is shown here, and SilentAbort stops the
    // post.
    if (ds.fieldByName(QStringLiteral("Importe")).asMoney() <= kv::Money()) {
        AppObject->ShowError(QStringLiteral("No puede añadir una cuota sin importe"));
        throw kv::data::SilentAbort();
    }
}

void TTableCuota::TableBeforeDelete(Dataset &ds)
{
    const qint64 id = ds.fieldByName(QStringLiteral("IdCuota")).asInteger();
    // The check comes first, so a fee with due items keeps its subscriptions as well.
    if (kv::HasDueItems(ds.connection(), kv::DueOrigin::Fee, id)) {
        AppObject->ShowError(
            QStringLiteral("No puede borrar esta cuota porque hay vencimientos asociados a ella"));
        throw kv::data::SilentAbort();
    }
    // The subscriptions go with the fee; the caller's transaction holds both.
    kv::DeleteFeeSubscriptions(ds.connection(), id);
    // The AsociadoCuota data held by dtm is flagged for requery, since its rows for this fee were
    // just deleted.
    if (dtm)
        dtm->MarkForRequery(QStringLiteral("AsociadoCuota"));
}

bool TTableCuota::TabAccepts(int tab, const RecordView &row)
{
    // Tab 0 and any out-of-range index accept every row. For example, tab 1 accepts a row whose
    // IdPeriodicidad is kMensual (2) and refuses one with kAnual (7).
    switch (tab) {
    case 1:
        return row.integer(QStringLiteral("IdPeriodicidad")) == kMensual;
    case 2:
        return row.integer(QStringLiteral("IdPeriodicidad")) == kAnual;
    default:
        return true;
    }
}

bool TTableCuota::FilterRecord(const RecordView &row) const
{
    return TableFilterRecord(row) && TabAccepts(TabControl->currentIndex(), row);
}
