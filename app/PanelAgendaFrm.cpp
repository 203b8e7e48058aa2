/*
 * Shows the rows of the table Reservas as events on an agenda widget with one resource per
 * reservable material, and writes every change back through the dataset dsReserva. The constructor
 * builds the view switches, the reservation actions and the two context menus, and hands the
 * widget its callbacks; AfterCreate then loads the materials before the reservations, whose events
 * carry an IdMaterial as their resource. The new, edit and charge paths first make the wanted row
 * current in dsReserva (through the dialog, locate or requery) and then call FillEvent to turn
 * that row into an event. FLoading holds back the capacity warning during the bulk load, and the
 * charged label colour decides which actions the selection enables.
 */
#include "app/PanelAgendaFrm.h"

#include "Comunes/Deletion.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/ReservaDlg.h"
#include "app/ReservationOperations.h"
#include "app/UserFormat.h"
#include "platform/agenda/AgendaWidget.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/StandardIcons.h"

#include <QActionGroup>
#include <QMenu>
#include <QVBoxLayout>

using kv::Money;
using kv::agenda::AgendaEvent;
using kv::agenda::AgendaViewKind;
using kv::data::Dataset;

namespace
{
// Category names passed to AddFrameAction for the view switches and for the grouping toggle.
const QString kCatVista = QStringLiteral("Vista");
const QString kCatAgrupar = QStringLiteral("Agrupar");
} // namespace

TPanelAgenda::TPanelAgenda(TMyFrameMgr *mgr) : TMyFrame(mgr)
{
    setProperty("HelpContext", 200);
    SetDesignName(QStringLiteral("PanelAgenda"));
    // Each view action is checkable. Day first selects today and Month reselects the first
    // selected day before the view changes, and grouping by material is turned off only in the
    // year view. actGroupByResource is assigned further down, but the lambda reads it only when an
    // action fires, after the constructor has finished.
    auto view = [this](const QString &caption, const QString &hint, AgendaViewKind kind) {
        QAction *a = AddFrameAction(caption, kCatVista, -1, hint);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, kind] {
            if (kind == AgendaViewKind::Day)
                Scheduler->selectDay(QDate::currentDate());
            else if (kind == AgendaViewKind::Month)
                Scheduler->selectDay(Scheduler->firstSelectedDay());
            Scheduler->setView(kind);
            actGroupByResource->setEnabled(kind != AgendaViewKind::Year);
        });
        return a;
    };
    actDay =
        view(QStringLiteral("Día"), QStringLiteral("Mostrar un día completo"), AgendaViewKind::Day);
    actWeek = view(QStringLiteral("Semana"), QStringLiteral("Mostrar la semana completa"),
                   AgendaViewKind::Week);
    actMonth = view(QStringLiteral("Mes"), QStringLiteral("Mostrar el mes completo"),
                    AgendaViewKind::Month);
    actYear = view(QStringLiteral("Año"), QStringLiteral("Mostrar el año completo"),
                   AgendaViewKind::Year);
    actTimeGrid = view(QStringLiteral("Continuo"), QStringLiteral("Vista horizontal por hora"),
                       AgendaViewKind::TimeGrid);
    // The group makes the five view actions exclusive, so checking one unchecks the others; Day
    // starts checked.
    auto *views = new QActionGroup(this);
    for (QAction *a : {actDay, actWeek, actMonth, actYear, actTimeGrid})
        views->addAction(a);
    actDay->setChecked(true);
    actGroupByResource = AddFrameAction(QStringLiteral("Agrupar por material"), kCatAgrupar, -1,
                                        QStringLiteral("Separar el material en columnas"));
    actGroupByResource->setCheckable(true);
    // The check is set before the connection is made, so only later changes, by the user or by
    // code, reach the widget through toggled.
    actGroupByResource->setChecked(true);
    connect(actGroupByResource, &QAction::toggled, this,
            [this](bool on) { Scheduler->setGroupByResource(on); });

    actNewRes = AddFrameAction(QStringLiteral("&Nueva reserva"), kCatNavBar, kv::ImgNew);
    actEditRes = AddFrameAction(QStringLiteral("&Modificar"), kCatNavBar, kv::ImgEdit);
    actDelRes = AddFrameAction(QStringLiteral("&Eliminar"), kCatNavBar, kv::ImgDelete);
    actPayRes = AddFrameAction(QStringLiteral("&Cobrar"), kCatNavBar, kv::ImgAccept);
    // Editing, deleting and charging need a selected event; SchedulerEventSelectionChanged turns
    // them on and off from then on.
    for (QAction *a : {actEditRes, actDelRes, actPayRes})
        a->setEnabled(false);
    // The close command comes last in the pane.
    removeAction(actClose);
    addAction(actClose);
    connect(actNewRes, &QAction::triggered, this, &TPanelAgenda::actNewResExecute);
    connect(actEditRes, &QAction::triggered, this, &TPanelAgenda::actEditResExecute);
    connect(actDelRes, &QAction::triggered, this, &TPanelAgenda::actDelResExecute);
    connect(actPayRes, &QAction::triggered, this, &TPanelAgenda::actPayResExecute);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Scheduler = new kv::agenda::AgendaWidget(this);
    Scheduler->setResourcesPerPage(5);
    Scheduler->setWorkTime(QTime(8, 0), QTime(20, 0));
    lay->addWidget(Scheduler);
    PopupEmpty = new QMenu(this);
    PopupEmpty->addAction(actNewRes);
    PopupEvent = new QMenu(this);
    PopupEvent->addActions({actEditRes, actDelRes});
    PopupEvent->addSeparator();
    PopupEvent->addAction(actPayRes);
    Scheduler->setEmptySpaceMenu(PopupEmpty);
    Scheduler->setEventMenu(PopupEvent);
    // Only the event as it stands after the change is passed on; the widget keeps the change or
    // undoes it according to the value SaveMovedEvent returns.
    Scheduler->setEventChangeFilter(
        [this](const AgendaEvent &, const AgendaEvent &after) { return SaveMovedEvent(after); });
    Scheduler->setDisplayTextProvider([this](const AgendaEvent &ev) { return DisplayText(ev); });
    connect(Scheduler, &kv::agenda::AgendaWidget::clicked, AppObject, &TMyApp::HideStaleError);
    // A double click edits when exactly one uncharged event is selected, and otherwise asks for a
    // new reservation, which does nothing while no reservable material exists.
    connect(Scheduler, &kv::agenda::AgendaWidget::doubleClicked, this, [this] {
        if (actEditRes->isEnabled())
            actEditRes->trigger();
        else
            actNewRes->trigger();
    });
    connect(Scheduler, &kv::agenda::AgendaWidget::eventSelectionChanged, this,
            &TPanelAgenda::SchedulerEventSelectionChanged);
    connect(Scheduler, &kv::agenda::AgendaWidget::eventChanged, this, &TPanelAgenda::CheckCapacity);

    // The default runner shows the dialog modally and counts only an accepted dialog as success.
    RunDialog = [](TdlgReserva *d) { return d->exec() == QDialog::Accepted; };

    // The whole table, with the member's display name and the material's units.
    dsReserva = new Dataset(dtm->Connection(), this);
    dsReserva->setObjectName(QStringLiteral("dsReserva"));
    dsReserva->setTable(QStringLiteral("Reservas"));
    // The lookups add the member's ApeNom as Asociado, which becomes each event's caption, and the
    // material's Cantidad.
    dsReserva->addLookupField(QStringLiteral("Asociado"), QStringLiteral("IdAsociado"),
                              dtm->tblAsociado, QStringLiteral("IdAsociado"),
                              QStringLiteral("ApeNom"));
    dsReserva->addLookupField(QStringLiteral("Cantidad"), QStringLiteral("IdMaterial"),
                              dtm->tblMaterial, QStringLiteral("IdMaterial"),
                              QStringLiteral("Cantidad"));
}

TPanelAgenda::~TPanelAgenda() = default;

// A failure while loading is shown to the user rather than passed on; if loading the materials
// throws, the reservations are not loaded at all.
void TPanelAgenda::AfterCreate()
{
    TMyFrame::AfterCreate();
    BuildToolbar();
    try {
        LoadResources();
        LoadReservations();
    } catch (const std::exception &e) {
        AppObject->ShowError(e);
    }
}

QString TPanelAgenda::MaterialName(qint64 idMaterial) const
{
    return Scheduler->store()->resourceName(idMaterial);
}

// The material table is requeried first when it has been marked. Only materials whose Reservas
// column is nonzero become resources, sorted by name with the ES collation; with none, new
// reservations stay disabled.
void TPanelAgenda::LoadResources()
{
    dtm->RequeryIfMarked(*dtm->tblMaterial);
    QList<kv::agenda::AgendaResource> resources;
    kv::data::Query q(dtm->Connection(),
                      QStringLiteral("SELECT IdMaterial, Nombre FROM Material WHERE Reservas <> 0 "
                                     "ORDER BY Nombre COLLATE ES"));
    while (q.next())
        resources.append({q.toInt64(0), q.toText(1)});
    Scheduler->store()->setResources(resources);
    actNewRes->setEnabled(!resources.isEmpty());
}

// The catch block repeats the three closing steps of the normal path before rethrowing, so a
// failing row leaves neither the store in update mode, nor the progress open, nor FLoading set.
void TPanelAgenda::LoadReservations()
{
    if (!dsReserva->isActive())
        dsReserva->open();
    AppObject->BeginProgress(QStringLiteral("Cargando reservas..."), dsReserva->recordCount());
    kv::agenda::AgendaStore *store = Scheduler->store();
    store->beginUpdate();
    FLoading = true;
    try {
        for (dsReserva->first(); !dsReserva->eof(); dsReserva->next()) {
            FillEvent();
            AppObject->StepProgress(dsReserva->recNo() + 1);
        }
    } catch (...) {
        store->endUpdate();
        AppObject->EndProgress();
        FLoading = false;
        throw;
    }
    store->endUpdate();
    AppObject->EndProgress();
    FLoading = false;
}

// The duration is the Duracion time read as seconds after midnight: 01:30 gives 5400. A nonzero
// IdVencimiento marks the reservation as charged through its label colour.
void TPanelAgenda::FillEvent()
{
    AgendaEvent ev;
    ev.key = dsReserva->fieldByName(QStringLiteral("IdReserva")).asInteger();
    ev.resourceId = dsReserva->fieldByName(QStringLiteral("IdMaterial")).asInteger();
    ev.caption = dsReserva->fieldByName(QStringLiteral("Asociado")).asString();
    ev.message = dsReserva->fieldByName(QStringLiteral("Comentario")).asString();
    const QDate day = dsReserva->fieldByName(QStringLiteral("Fecha")).asDate();
    ev.start = QDateTime(day, kv::ReservationTime(dsReserva->value(QStringLiteral("Inicio"))));
    ev.durationSecs =
        QTime(0, 0).secsTo(kv::ReservationTime(dsReserva->value(QStringLiteral("Duracion"))));
    ev.state = kv::agenda::EventState::Busy;
    if (dsReserva->fieldByName(QStringLiteral("IdVencimiento")).asInteger() != 0)
        ev.labelColor = kv::agenda::colorFromBgr(kChargedColour);
    Scheduler->store()->postEvent(ev);
    if (!FLoading)
        CheckCapacity(ev.key);
}

// The material's name is added only when the columns are not grouped by material, where it would
// otherwise not be visible.
QString TPanelAgenda::DisplayText(const AgendaEvent &ev) const
{
    if (actGroupByResource->isChecked())
        return ev.caption;
    return ev.caption + QStringLiteral(" (") + MaterialName(ev.resourceId) + u')';
}

// An event without a label colour, or with any other colour, counts as not charged; the comparison
// is made on the BGR number, not on the QColor.
bool TPanelAgenda::IsCharged(qint64 key) const
{
    const auto ev = Scheduler->store()->event(key);
    return ev && ev->labelColor.isValid() &&
           kv::agenda::colorToBgr(ev->labelColor) == kChargedColour;
}

// Warns when the number of other bookings overlapping this one reaches the material's units. With
// 2 units, an event that overlaps 2 others makes 3 bookings and gives the warning; one that
// overlaps only 1 other does not. A material that is not found gives no warning.
void TPanelAgenda::CheckCapacity(qint64 key)
{
    const auto ev = Scheduler->store()->event(key);
    if (!ev)
        return;
    const QList<AgendaEvent> others = Scheduler->store()->conflictingEvents(*ev);
    if (others.isEmpty())
        return;
    kv::data::Query q(dtm->Connection(),
                      QStringLiteral("SELECT Cantidad, Nombre FROM Material WHERE IdMaterial = ?"),
                      {ev->resourceId});
    if (!q.next())
        return;
    const qint64 units = q.toInt64(0);
    if (others.size() >= units)
        AppObject->ShowError(QStringLiteral("Recuerde que solo tiene %1 unidades de %2")
                                 .arg(units)
                                 .arg(q.toText(1)));
}

// Only the first selected event's charged state is checked. Editing and charging need exactly one
// uncharged event, while deletion of several is left on, because the deletion checks each row
// itself.
void TPanelAgenda::SchedulerEventSelectionChanged()
{
    const QList<qint64> selected = Scheduler->selectedEvents();
    if (selected.isEmpty()) {
        for (QAction *a : {actEditRes, actDelRes, actPayRes})
            a->setEnabled(false);
        return;
    }
    const bool charged = IsCharged(selected.first());
    actEditRes->setEnabled(!charged && selected.size() == 1);
    actPayRes->setEnabled(!charged && selected.size() == 1);
    // Several bookings: the deletion checks each of them.
    actDelRes->setEnabled(!charged || selected.size() > 1);
}

// Returns at once while the action is disabled, that is, while no reservable material exists,
// since the method is public and may be called directly.
void TPanelAgenda::actNewResExecute()
{
    if (!actNewRes->isEnabled())
        return;
    // Owned here: a dialog that deleted itself on closing would be gone when exec() returns.
    TdlgReserva dlg(this);
    dlg.Run = RunDialog;
    // The dialog starts from the selected material and time span; FillEvent then reads the row
    // that the dialog left current.
    const bool ok = dlg.NewReservation(dsReserva, Scheduler->selectedResourceId(),
                                       Scheduler->selectionStart(), Scheduler->selectionFinish());
    if (ok)
        FillEvent();
}

void TPanelAgenda::actEditResExecute()
{
    const QList<qint64> selected = Scheduler->selectedEvents();
    if (selected.size() != 1)
        return;
    TdlgReserva dlg(this);
    dlg.Run = RunDialog;
    const bool ok = dlg.EditReservation(dsReserva, selected.first());
    if (ok)
        FillEvent();
}

// The date and the start time are stored in separate fields. The modulo keeps Duracion within one
// day: 5400 seconds is stored as 01:30. If locating or posting throws, a pending edit is cancelled
// and false is returned.
bool TPanelAgenda::SaveMovedEvent(const AgendaEvent &after)
{
    // 24 hours or more would lose whole days: such a change is refused and the event goes back.
    if (kv::ReservationTooLong(after.durationSecs)) {
        AppObject->ShowError(
            QStringLiteral("Una reserva no puede durar 24 horas o más: el cambio no se guarda"));
        return false;
    }
    try {
        if (!dsReserva->locate(QStringLiteral("IdReserva"), after.key))
            return true; // not in the table: the agenda keeps the change
        dsReserva->edit();
        dsReserva->setValue(QStringLiteral("Fecha"), after.start.date());
        dsReserva->setValue(QStringLiteral("Inicio"), after.start.time());
        dsReserva->setValue(QStringLiteral("Duracion"),
                            QTime(0, 0).addSecs(int(after.durationSecs % 86400)));
        dsReserva->setValue(QStringLiteral("IdMaterial"), after.resourceId);
        dsReserva->post();
        return true;
    } catch (...) {
        if (dsReserva->isEditing())
            dsReserva->cancel();
        return false; // the event goes back where it was
    }
}

// DeleteRows asks for confirmation and deletes. Afterwards each selected key is looked up again,
// and an event leaves the agenda only when its row is really gone. The check and the requery catch
// their errors separately, so a failed check still lets the dataset be refreshed, and the actions
// are then reset for the new selection.
void TPanelAgenda::actDelResExecute()
{
    const QList<qint64> selected = Scheduler->selectedEvents();
    if (selected.isEmpty())
        return;
    // Every selected booking is checked: a charged one stays, whichever was selected first.
    kv::DeletionQuestion question;
    question.caption = QStringLiteral("Eliminar reserva");
    question.one = question.many = QStringLiteral("¿Está seguro?");
    question.intro = QStringLiteral("Va a eliminar %1 reserva(s)");
    kv::DeleteRows(dtm->Connection(), QStringLiteral("Reservas"), selected, question);
    // The agenda shows what the file holds: the bookings that went, and any another screen
    // deleted meanwhile, leave it.
    try {
        for (qint64 key : selected)
            if (dtm->Connection()
                    .scalar(QStringLiteral("SELECT 1 FROM Reservas WHERE IdReserva = ?"), {key})
                    .isNull())
                Scheduler->store()->removeEvent(key);
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    try {
        dsReserva->requery();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    SchedulerEventSelectionChanged();
}

// Reads the material of the current row: a material that is not found gives an empty Money,
// otherwise the price follows from Alquiler, PorHoras and the reservation's duration.
Money TPanelAgenda::ReservationPrice() const
{
    kv::data::Query q(
        dtm->Connection(),
        QStringLiteral("SELECT Alquiler, PorHoras FROM Material WHERE IdMaterial = ?"),
        {dsReserva->fieldByName(QStringLiteral("IdMaterial")).asInteger()});
    if (!q.next())
        return Money();
    return kv::ReservationPrice(q.toMoney(0), q.toBool(1),
                                kv::ReservationTime(dsReserva->value(QStringLiteral("Duracion"))));
}

// locate makes the reservation the current row, which ReservationPrice reads. A zero price is
// refused before the user is asked. Only Charged and AlreadyCharged requery and refill the event,
// so it takes the charged colour and the actions follow; any other result leaves the agenda as it
// is.
void TPanelAgenda::actPayResExecute()
{
    const QList<qint64> selected = Scheduler->selectedEvents();
    if (selected.size() != 1) {
        AppObject->ShowError(QStringLiteral("Debe seleccionar únicamente una reserva"));
        return;
    }
    const qint64 key = selected.first();
    if (!dsReserva->locate(QStringLiteral("IdReserva"), key))
        return;
    const Money price = ReservationPrice();
    if (price.isZero()) {
        AppObject->ShowError(QStringLiteral("El importe de la reserva es cero por lo que no puede "
                                            "generarse ningún vencimiento"));
        return;
    }
    if (!AppObject->Confirm(
            QStringLiteral("Cobrar"),
            QStringLiteral("¿Está seguro que desea anotar como cobrada esta reserva?"),
            kv::UserFormat(QStringLiteral("Se generará un vencimiento y un cobro en "
                                          "efectivo para la misma por %m"),
                           {price})))
        return;
    const kv::InvoiceResult r = kv::InvoiceReservation(*dtm, key, price);
    if (r == kv::InvoiceResult::AlreadyCharged)
        AppObject->ShowError(QStringLiteral("Esta reserva ya está cobrada"));
    if (r == kv::InvoiceResult::Charged)
        AppObject->RefreshPending = true; // the due item, payment and cash entry made
    if (r == kv::InvoiceResult::Charged || r == kv::InvoiceResult::AlreadyCharged) {
        dsReserva->requery();
        if (dsReserva->locate(QStringLiteral("IdReserva"), key))
            FillEvent();
        SchedulerEventSelectionChanged();
    }
}
