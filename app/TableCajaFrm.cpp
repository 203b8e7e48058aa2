/*
 * Runs the cash book list. The constructor binds a dataset to the Caja table, sets the new-record
 * default and the pre-post check, hides the link and detail columns each time the table opens, and
 * adds a hidden action to mark entries as not exported. AfterCreate runs only on an open table; it
 * builds the Ingreso and Gasto footers and a balance figure that a computed footer under Concepto
 * reads through DBGridTotalCalcValue. UpdateActions reads the current row's Exportado and IdCobro
 * to turn off delete and edit and to show the mark action, which asks for confirmation before
 * handing the selection to kv::MarkSelectedUnexported.
 */
#include "app/TableCajaFrm.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/EditCajaFrm.h"
#include "app/MoneyLists.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"

#include <QMenu>
#include <QTableView>

using kv::data::Dataset;

TTableCaja::TTableCaja(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TableCaja"));
    setProperty("HelpContext", 140);
    Table = new Dataset(dtm->Connection());
    Table->setTable(QStringLiteral("Caja"));
    Table->setFieldOrder({QStringLiteral("Fecha"), QStringLiteral("Concepto"),
                          QStringLiteral("Ingreso"), QStringLiteral("Gasto"),
                          QStringLiteral("Exportado")});
    Table->onNewRecord = &TableNewRecord;
    Table->beforePost = &TableBeforePost;
    // Runs on every open. Each field is looked up and skipped when absent, so a table without one
    // of these columns still opens.
    Table->afterOpen = [](Dataset &d) {
        for (const char *hidden : {"IdCaja", "IdCobro", "Detalle"})
            if (kv::data::Field *f = d.findField(QString::fromLatin1(hidden)))
                f->setVisible(false);
        if (kv::data::Field *f = d.findField(QStringLiteral("Fecha")))
            f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        if (kv::data::Field *f = d.findField(QStringLiteral("Exportado")))
            f->setDisplayLabel(QStringLiteral("Contabilizado"));
    };
    // The edit screen opened for a row is TEditCaja.
    FEditFrameClass = FrameClass<TEditCaja>();
    actUnexported = AddFrameAction(QStringLiteral("M&arcar como no contabilizado"),
                                   QStringLiteral("Contabilidad"), -1,
                                   QStringLiteral("Marcar el apunte como no exportado a "
                                                  "contabilidad"));
    // Stays hidden until UpdateActions finds an exported current row.
    actUnexported->setVisible(false);
    DBGrid->popupMenu()->addAction(actUnexported);
    connect(actUnexported, &QAction::triggered, this, &TTableCaja::actUnexportedExecute);
}

void TTableCaja::AfterCreate()
{
    TMyFrameTable::AfterCreate();
    // On a closed table no footers are built, FSums stays null and the balance reads as zero
    // money.
    if (!Table->isActive())
        return;
    // FBalance is the index that FSums->value uses to read income less expense. With Ingreso 150
    // and Gasto 40 in the rows shown, the balance is 110.
    FSums = kv::KeepMoneyFooters(this, {QStringLiteral("Ingreso"), QStringLiteral("Gasto")});
    // The balance of the rows shown, under the concept.
    FBalance = FSums->add({QStringLiteral("Ingreso")}, {QStringLiteral("Gasto")});
    // columnOf gives a negative value when Concepto is not a grid column, and then no balance
    // footer is added.
    if (const int col = Model->columnOf(QStringLiteral("Concepto")); col >= 0)
        DBGrid->setComputedFooter(col, QStringLiteral("Saldo: %m"),
                                  [this] { return DBGridTotalCalcValue(); });
    kv::ShowFlagImage(this, QStringLiteral("Exportado"), QStringLiteral("exported"));
}

kv::Money TTableCaja::DBGridTotalCalcValue() const
{
    return FSums ? FSums->value(FBalance) : kv::Money();
}

void TTableCaja::TableNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("Fecha"), QDate::currentDate());
}

void TTableCaja::TableBeforePost(Dataset &ds)
{
    // The throw leaves TableBeforePost at the first failed check, so only one error is shown per
    // attempt.
    auto refuse = [](const QString &text) {
        AppObject->ShowError(text);
        throw kv::data::SilentAbort();
    };
    if (ds.fieldByName(QStringLiteral("Concepto")).asString().trimmed().isEmpty())
        refuse(QStringLiteral("Indique el concepto del apunte"));
    // The amounts of an entry made by a payment are the payment's.
    if (ds.fieldByName(QStringLiteral("IdCobro")).asInteger() != 0)
        return;
    const kv::Money ingreso = ds.fieldByName(QStringLiteral("Ingreso")).asMoney();
    const kv::Money gasto = ds.fieldByName(QStringLiteral("Gasto")).asMoney();
    // This check runs first, so Ingreso -5 with Gasto 0 gets this message and not the one about a
    // missing amount.
    if (ingreso < kv::Money() || gasto < kv::Money())
        refuse(QStringLiteral("El ingreso o el gasto del apunte debe ser mayor que cero"));
    // Ingreso 20 with Gasto 5 is refused here; Ingreso 20 with Gasto 0 passes all three checks.
    if (!ingreso.isZero() && !gasto.isZero())
        refuse(QStringLiteral("Un apunte lleva un ingreso o un gasto, no los dos"));
    if (ingreso.isZero() && gasto.isZero())
        refuse(QStringLiteral("Indique el ingreso o el gasto del apunte"));
}

void TTableCaja::UpdateActions()
{
    TMyFrameTable::UpdateActions();
    // The flags below are read only when there is a current record, so an empty or closed table
    // leaves delete and edit to the base rules.
    const bool row = Table && Table->isActive() && Table->recNo() >= 0;
    const bool exported = row && Table->fieldByName(QStringLiteral("Exportado")).asBool();
    const bool byPayment = row && Table->fieldByName(QStringLiteral("IdCobro")).asInteger() != 0;
    // Marked rows are each checked by the deletion itself.
    if ((exported || byPayment) && DBGrid->markedCount() == 0)
        actDelete->setEnabled(false);
    // Editing is turned off for an exported row even when rows are marked.
    if (exported)
        actEdit->setEnabled(false);
    actUnexported->setVisible(exported);
}

void TTableCaja::actUnexportedExecute()
{
    const int marked = DBGrid->markedCount();
    // With zero or one marked row the singular text is used, because the action then works on the
    // current row.
    const QString text =
        marked < 2 ? QStringLiteral("Va a marcar como no exportado un apunte")
                   : QStringLiteral("Va a marcar como no exportados %1 apuntes").arg(marked);
    if (!AppObject->Confirm(QStringLiteral("Marcar como no exportado"), text,
                            QStringLiteral("Si lo hace serán exportados de nuevo a contabilidad y "
                                           "podrían crearse duplicados, ¿está seguro?")))
        return;
    MarkUnexported();
}

void TTableCaja::MarkUnexported()
{
    // The frame is passed whole, so the shared routine works out which rows are selected.
    kv::MarkSelectedUnexported(this);
}
