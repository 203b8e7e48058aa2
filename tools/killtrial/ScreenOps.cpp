/*
 * Runs a payment and a fee subscription through the program's own list and edit screens, with the
 * data picked beforehand by SQL queries on the connection. Each Run function first chooses its
 * inputs and fails early if none fit. It then builds a Screens object, which makes dm the
 * application's datamodule and creates a frame manager list. Next it opens the list frame,
 * triggers an action that opens the edit frame as the list's child, fills it in and calls step.
 * Finally it clicks the confirm button and checks that the child closed.
 */
#include "ScreenOps.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/Options.h"
#include "app/DtmFrm.h"
#include "app/EditCobroFrm.h"
#include "app/EditCuotaFrm.h"
#include "app/PaymentEntry.h"
#include "app/TableCobrosFrm.h"
#include "app/TableCuotaFrm.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/NavPane.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace kv::killtrial
{

namespace
{

// The screen manager of the main window, with the one list the operation needs.
class Screens
{
public:
    // dm is bound to AppObject and to dtm for the object's lifetime. Each of the two options is
    // defined as 1 only when missing, so values already set are kept.
    explicit Screens(Tdtm &dm)
    {
        dtm = &dm;
        AppObject->SetDatamodule(&dm);
        TOptions &o = AppObject->Options();
        for (const char *name : {"TableActionsPos", "ItmRec"})
            if (!o.IsDefined(QString::fromLatin1(name)))
                o.Define(QString::fromLatin1(name), 1);
        m_host.resize(1000, 700);
        // Gets the host, task bar and back widgets, which are declared before m_mgrs. Being held
        // in a unique_ptr lets the destructor release it first.
        m_mgrs = std::make_unique<TMyFrameMgrList>(&m_host, &m_taskBar, &m_back);
        m_mgrs->SetActionsGroup(m_pane.addGroup(QStringLiteral("Navegación")));
        m_mgrs->SetRecentGroup(m_pane.addGroup(QStringLiteral("Items recientes")));
    }
    ~Screens()
    {
        // Order matters: the manager list goes first, then posted deferred deletes are delivered
        // so frames queued for deletion are destroyed while the datamodule is still set; only then
        // is it unbound.
        m_mgrs.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppObject->SetDatamodule(nullptr);
        dtm = nullptr;
    }
    // Registers a table frame for item with the given rights, shows it by its index and returns
    // the frame cast to T, or null when it is not a T.
    template <class T> T *open(QAction *item, FrameFactory factory, quint8 rights)
    {
        TMyTableMgr *mgr = m_mgrs->RegisterTableFrame(item, std::move(factory), rights);
        m_mgrs->ShowFrame(mgr->Index());
        return qobject_cast<T *>(mgr->Frame());
    }

private:
    QWidget m_host, m_back;
    QToolBar m_taskBar;
    kv::NavPane m_pane;
    std::unique_ptr<TMyFrameMgrList> m_mgrs;
};

// Returns false so callers can write return fail(...).
bool fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

} // namespace

PaymentInputs ChoosePayment(data::Connection &c)
{
    PaymentInputs in;
    // The lowest IdAsociado with at least two rows of Pendiente > 0; the caller treats 0 as no
    // such member.
    in.member = c.scalar(QStringLiteral("SELECT IdAsociado FROM Vencimientos WHERE Pendiente > 0 "
                                        "GROUP BY IdAsociado HAVING COUNT(*) >= 2 "
                                        "ORDER BY IdAsociado LIMIT 1"))
                    .toInt();
    in.cash = c.scalar(QStringLiteral("SELECT MIN(IdFormaPago) FROM FormasPago WHERE Caja <> 0"))
                  .toInt();
    // The member's two earliest pending due items. Same-date items are ordered by id, e.g. (10,
    // 2024-03-01), (4, 2024-03-01) gives 4 then 10.
    data::Query q(c,
                  QStringLiteral("SELECT IdVencimiento FROM Vencimientos WHERE IdAsociado = ? AND "
                                 "Pendiente > 0 ORDER BY Fecha, IdVencimiento LIMIT 2"),
                  {in.member});
    while (q.next())
        in.dueItems.push_back(q.toInt64(0));
    return in;
}

int ChooseFee(data::Connection &c)
{
    // Counts, per fee, the members with no AsociadoCuota row for it and takes the highest count,
    // ties to the lowest IdCuota. For example fee 1 with 5, fee 2 with 8 and fee 3 with 5 gives 2.
    return c
        .scalar(QStringLiteral("SELECT IdCuota FROM Cuotas ORDER BY (SELECT COUNT(*) FROM "
                               "Asociados a WHERE NOT EXISTS (SELECT 1 FROM AsociadoCuota s "
                               "WHERE s.IdAsociado = a.IdAsociado AND s.IdCuota = "
                               "Cuotas.IdCuota)) DESC, IdCuota LIMIT 1"))
        .toInt();
}

bool RunPaymentScreen(Tdtm &dm, const StepFn &step)
{
    const PaymentInputs in = ChoosePayment(dm.Connection());
    const int member = in.member;
    const int cash = in.cash;
    if (member == 0 || cash == 0 || in.dueItems.size() != 2)
        return fail("payment: no member with two pending due items, or no cash method");
    Screens screens(dm);
    QAction item(QStringLiteral("&Cobros"));
    auto *list = screens.open<TTableCobros>(&item, FrameClass<TTableCobros>(),
                                            RightNew | RightDelete | RightPrint | RightCharts);
    if (!list)
        return fail("payment: the payment list did not open");
    list->actNew->trigger();
    auto *edit = qobject_cast<TEditCobro *>(list->Child());
    if (!edit)
        return fail("payment: the payment screen did not open");
    const int index = edit->cmbAsociado->findData(qint64(member));
    if (index < 0)
        return fail("payment: the member is not in the list");
    edit->cmbAsociado->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt emits only on a user's choice, so it is
    // emitted by hand to run the screen's reaction to picking a member.
    emit edit->cmbAsociado->activated(index);
    list->Table->setValue(QStringLiteral("IdFormaPago"), cash);
    for (const qint64 due : in.dueItems) {
        // locate moves the Pending cursor to the due item; btnAdd then links that current row, so
        // the two items are linked in the chosen order.
        if (!edit->Entry()->Pending->locate(QStringLiteral("IdVencimiento"), due))
            return fail("payment: a due item is not in the pending list");
        edit->btnAdd->click();
    }
    if (edit->Entry()->Links->recordCount() != 2)
        return fail("payment: the due items were not linked");
    step("abierto");
    edit->btnOk->click();
    // A refused confirmation leaves the edit frame open as the list's child.
    if (list->Child() != nullptr)
        return fail("payment: \"Aceptar\" was refused");
    return true;
}

bool RunSubscribeScreen(Tdtm &dm, const StepFn &step)
{
    const int fee = ChooseFee(dm.Connection());
    if (fee == 0)
        return fail("subscribe: no fee");
    Screens screens(dm);
    QAction item(QStringLiteral("Cuotas"));
    auto *list = screens.open<TTableCuota>(&item, FrameClass<TTableCuota>(), RightAll);
    if (!list || !list->Table->locate(QStringLiteral("IdCuota"), fee))
        return fail("subscribe: the fee list did not open on the fee");
    list->actEdit->trigger();
    auto *edit = qobject_cast<TEditCuota *>(list->Child());
    if (!edit)
        return fail("subscribe: the fee screen did not open");
    step("abierto");
    // Clicks the Asociados panel's auxiliary button after step, so step sees the fee screen
    // untouched.
    edit->Asociados->btnAux->click();
    // The fee itself was not changed: its screen closes with "Cerrar".
    (edit->actOk->isEnabled() ? edit->btnOk : edit->btnClose)->click();
    if (list->Child() != nullptr)
        return fail("subscribe: the fee screen did not close");
    return true;
}

} // namespace kv::killtrial
