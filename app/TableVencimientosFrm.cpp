/*
 * Lists due items from the Vencimientos table, showing member, payment method and state by name.
 * It adds Cobrar and Devolver actions to the toolbar and to the grid's popup menu. Cobrar opens
 * the payment screen on a new row of this screen's own payments dataset, prefilled from the
 * selected due item, and hands that item's id to the screen. Devolver finds the payment covering
 * the item and asks for confirmation, with wording that depends on how many items the payment
 * covers and whether it was exported; dtm then carries out the return. UpdateActions keeps both
 * actions and deletion in step with the current row.
 */
#include "app/TableVencimientosFrm.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/EditCobroFrm.h"
#include "app/EditVencimientoFrm.h"
#include "app/MoneyLists.h"
#include "app/TableAsociadoFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/StandardIcons.h"

#include <QMenu>
#include <QTabBar>
#include <QTableView>

using kv::Money;
using kv::data::Dataset;
using kv::data::RecordView;

namespace
{
// The payment that covers a due item (the first one, when several share it) ...
const QString kFirstPayment = QStringLiteral(
    "SELECT IdCobro FROM CobroVencs WHERE IdVencimiento = ? ORDER BY IdCobroVenc LIMIT 1");
// ... and every due item that payment covers.
const QString kPaymentLinks = QStringLiteral(
    "SELECT Cobros.IdCobro, CobroVencs.IdVencimiento FROM Cobros INNER JOIN CobroVencs "
    "ON Cobros.IdCobro = CobroVencs.IdCobro WHERE Cobros.IdCobro = ?");
// Gives the bound used to open the payments dataset past every existing payment. COALESCE makes an
// empty table give 0, so every new id passes IdCobro > 0.
const QString kLastPayment = QStringLiteral("SELECT COALESCE(MAX(IdCobro), 0) FROM Cobros");
// Whether the payment is in the accounting files already.
const QString kPaymentExported =
    QStringLiteral("SELECT COALESCE(Exportado, 0) <> 0 FROM Cobros WHERE IdCobro = ?");

const std::pair<const char *, const char *> kLabels[] = {{"FormaPago", "Forma de pago"},
                                                         {"CSB19", "Recibo emitido"}};
} // namespace

TTableVencimientos::TTableVencimientos(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TableVencimientos"));
    setProperty("HelpContext", 120);
    Table = new Dataset(dtm->Connection());
    Table->setTable(QStringLiteral("Vencimientos"));
    // Rows written by other screens and dialogs show once the program is idle.
    Table->setFollowsTable(true, true);
    Table->addLookupField(QStringLiteral("Asociado"), QStringLiteral("IdAsociado"),
                          dtm->tblAsociado, QStringLiteral("IdAsociado"), QStringLiteral("ApeNom"));
    Table->addLookupField(QStringLiteral("FormaPago"), QStringLiteral("IdFormaPago"),
                          dtm->tblFormaPago, QStringLiteral("IdFormaPago"),
                          QStringLiteral("Nombre"));
    Table->addLookupField(QStringLiteral("Estado"), QStringLiteral("IdVencEstado"),
                          dtm->tblVencEstado, QStringLiteral("IdVencEstado"),
                          QStringLiteral("Nombre"));
    Table->setFieldOrder({QStringLiteral("Asociado"), QStringLiteral("Fecha"),
                          QStringLiteral("Descripcion"), QStringLiteral("FormaPago"),
                          QStringLiteral("Importe"), QStringLiteral("Pendiente"),
                          QStringLiteral("Estado"), QStringLiteral("CSB19")});
    // These settings run in afterOpen, so every open of the dataset receives them. Every column
    // whose name starts with "Id" is hidden, and findField returns null for an absent field, which
    // is then skipped.
    Table->afterOpen = [](Dataset &d) {
        for (int i = 0; i < d.fieldCount(); ++i)
            if (d.fieldAt(i)->name().startsWith(QStringLiteral("Id")))
                d.fieldAt(i)->setVisible(false);
        if (kv::data::Field *f = d.findField(QStringLiteral("Fecha")))
            f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        for (const auto &[name, label] : kLabels)
            if (kv::data::Field *f = d.findField(QString::fromLatin1(name)))
                f->setDisplayLabel(QString::fromUtf8(label));
    };
    for (const char *tab : {"Todos", "Cuotas", "Actividades", "Material"})
        TabControl->addTab(QString::fromLatin1(tab));
    TabControl->show();
    FEditFrameClass = FrameClass<TEditVencimiento>();

    // The payments dataset used by Cobrar is parented to this screen and reused on each charge.
    tblCobros = kv::NewPaymentsDataset(dtm->Connection(), *dtm);
    tblCobros->setParent(this);

    actCobrar = AddFrameAction(QStringLiteral("&Cobrar"), kCatNavBar, kv::ImgView,
                               QStringLiteral("Cobrar el vencimiento seleccionado"));
    actDevolver = AddFrameAction(QStringLiteral("&Devolver"), kCatNavBar, -1,
                                 QStringLiteral("Marcar vencimiento como devuelto"));
    // Both actions start disabled until UpdateActions finds a current row.
    for (QAction *a : {actCobrar, actDevolver}) {
        a->setEnabled(false);
        DBGrid->popupMenu()->addAction(a);
    }
    connect(actCobrar, &QAction::triggered, this, [this] { actCobrarExecute(); });
    connect(actDevolver, &QAction::triggered, this, &TTableVencimientos::actDevolverExecute);
}

void TTableVencimientos::AfterCreate()
{
    TMyFrameTable::AfterCreate();
    if (!Table->isActive())
        return;
    kv::KeepMoneyFooters(this, {QStringLiteral("Importe"), QStringLiteral("Pendiente")});
    kv::ShowFlagImage(this, QStringLiteral("CSB19"), QStringLiteral("receipt"));
    // Pendiente cells get the delegate's colouring while the amount is non-zero, that is, while
    // something is still owed.
    DBGrid->view()->setItemDelegate(new TMoneyColourDelegate(
        QStringLiteral("Pendiente"), [](Money m) { return !m.isZero(); }, DBGrid));
}

bool TTableVencimientos::TabAccepts(int tab, const RecordView &row)
{
    switch (tab) {
    case 1:
        // Tabs 1 to 3 select items by origin: a fee, activity or material id other than zero. Tab
        // 0 and any other index accept every row.
        return row.integer(QStringLiteral("IdCuota")) != 0;
    case 2:
        return row.integer(QStringLiteral("IdActividad")) != 0;
    case 3:
        return row.integer(QStringLiteral("IdMaterial")) != 0;
    default:
        return true;
    }
}

// The SQL form of TabAccepts. It adds no bound values to the list it is given.
std::optional<QString> TTableVencimientos::TabCondition(int tab, QVariantList &) const
{
    // An origin id that is missing counts as none.
    switch (tab) {
    case 1:
        return QStringLiteral("COALESCE(IdCuota, 0) <> 0");
    case 2:
        return QStringLiteral("COALESCE(IdActividad, 0) <> 0");
    case 3:
        return QStringLiteral("COALESCE(IdMaterial, 0) <> 0");
    default:
        return QString();
    }
}

bool TTableVencimientos::FilterRecord(const RecordView &row) const
{
    return TableFilterRecord(row) && TabAccepts(TabControl->currentIndex(), row);
}

void TTableVencimientos::UpdateActions()
{
    TMyFrameTable::UpdateActions();
    // A current row exists only when the table is open and positioned on a record. Without one,
    // both amounts count as zero.
    const bool row = Table && Table->isActive() && Table->recNo() >= 0;
    const Money importe = row ? Table->fieldByName(QStringLiteral("Importe")).asMoney() : Money();
    const Money pendiente =
        row ? Table->fieldByName(QStringLiteral("Pendiente")).asMoney() : Money();
    // Only a due item of which nothing is paid can go.
    // Marked rows are each checked by the deletion itself.
    if (row && pendiente != importe && DBGrid->markedCount() == 0)
        actDelete->setEnabled(false);
    // Cobrar needs something owed and at most one marked row. Devolver needs only a current row.
    actCobrar->setEnabled(row && !pendiente.isZero() && DBGrid->markedCount() < 2);
    actDevolver->setEnabled(row);
}

TEditCobro *TTableVencimientos::actCobrarExecute()
{
    // Rechecks the state UpdateActions relied on and returns null when there is nothing to charge.
    if (!actCobrar->isEnabled() || !Table || Table->recNo() < 0)
        return nullptr;
    const RecordView due = Table->current();
    // The id is captured before any dataset work, so it stays that of the selected item.
    const int venc = int(due.integer(QStringLiteral("IdVencimiento")));
    try {
        // Money always belongs to a member: a due item whose member is gone is not charged.
        if (dtm->Connection()
                .scalar(QStringLiteral("SELECT 1 FROM Asociados WHERE IdAsociado = ?"),
                        {due.integer(QStringLiteral("IdAsociado"))})
                .isNull()) {
            AppObject->ShowError(QStringLiteral("El vencimiento no pertenece a ningún asociado: "
                                                "no se puede cobrar"));
            return nullptr;
        }
        // Member data flagged for requery is reread before the payment is started.
        dtm->RequeryIfMarked(*dtm->tblAsociado);
        // Only the payments made from here on are read.
        if (tblCobros->isActive())
            tblCobros->close();
        // Bounded by the highest existing id, the reopened dataset holds no payment made before
        // this point, so the appended row stands alone.
        tblCobros->setWhere(QStringLiteral("IdCobro > ?"),
                            {dtm->Connection().scalar(kLastPayment)});
        tblCobros->open();
        tblCobros->append();
        tblCobros->setValue(QStringLiteral("IdAsociado"),
                            due.integer(QStringLiteral("IdAsociado")));
        tblCobros->setValue(QStringLiteral("Fecha"), QDate::currentDate());
        // The payment defaults to the whole outstanding amount: for a due item of 50 with 20
        // pending, 20 is proposed.
        tblCobros->setValue(QStringLiteral("Importe"),
                            QVariant::fromValue(due.money(QStringLiteral("Pendiente"))));
        tblCobros->setValue(QStringLiteral("IdFormaPago"),
                            due.integer(QStringLiteral("IdFormaPago")));
    } catch (const kv::data::SilentAbort &) {
        // A failed step leaves no half-filled row in the payments dataset.
        if (tblCobros->isEditing())
            tblCobros->cancel();
        return nullptr;
    } catch (const kv::data::DataError &e) {
        if (tblCobros->isEditing())
            tblCobros->cancel();
        AppObject->ShowError(e.message());
        return nullptr;
    }
    // The screen opens on the payments dataset's new row, and the due item is then attached by id.
    // A null result tells the caller that no payment screen was opened.
    auto *edit = qobject_cast<TEditCobro *>(OpenEditFrame(FrameClass<TEditCobro>(), tblCobros));
    if (edit)
        edit->AddDueItem(venc);
    return edit;
}

void TTableVencimientos::actDevolverExecute()
{
    if (!Table || Table->recNo() < 0)
        return;
    const int venc = int(Table->fieldByName(QStringLiteral("IdVencimiento")).asInteger());
    int payment = 0;
    int n = 0;
    bool exported = false;
    try {
        kv::data::Connection &conn = dtm->Connection();
        // payment stays 0 when no payment covers the item, which then takes the plain confirmation
        // path.
        payment = conn.scalar(kFirstPayment, {venc}).toInt();
        if (payment != 0) {
            kv::data::Query q(conn, kPaymentLinks, {payment});
            // n counts every due item linked to that payment, including this one.
            while (q.next())
                ++n;
            exported = conn.scalar(kPaymentExported, {payment}).toBool();
        }
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    const QString caption = QStringLiteral("Devolver vencimiento");
    // The accounting program keeps the entry of an exported payment: the user undoes it there.
    if (n > 0 && exported &&
        !AppObject->Confirm(caption,
                            QStringLiteral("El cobro ya se ha exportado a contabilidad: tendrá que "
                                           "anular el asiento en el programa de contabilidad. "
                                           "¿Desea devolverlo?"),
                            QString()))
        return;
    // A payment that is found but linked to no item (n = 0) is handled like an unpaid item. Its
    // export state is not asked about either.
    if (n > 0) {
        // With n = 3, the message says the payment covers 2 more due items, and all of them are
        // returned with it.
        const bool yes =
            n >= 2
                ? AppObject->Confirm(
                      caption,
                      QStringLiteral("Existe un cobro de este vencimiento junto a %1 "
                                     "vencimientos más")
                          .arg(n - 1),
                      QStringLiteral("Si continua será eliminado y se devolverán todos los "
                                     "vencimientos ¿está seguro?"))
                : AppObject->Confirm(caption, QStringLiteral("Existe un cobro de este vencimiento"),
                                     QStringLiteral("Si continua será eliminado ¿está seguro?"));
        if (!yes)
            return;
    } else if (!AppObject->Confirm(caption,
                                   QStringLiteral("Va a anotar el vencimiento como devuelto"),
                                   QStringLiteral("¿Está seguro?"))) {
        return;
    }
    // The same operation returns the due items of the bank's returns file.
    if (!dtm->ReturnDueItem(venc))
        dtm->ShowMoneyFailure(QStringLiteral("No se ha podido devolver el vencimiento"));
    else
        AppObject->RefreshPending = true; // a payment and its cash entry may be gone
    // The list is refreshed whether or not the return succeeded.
    RefreshData();
}
