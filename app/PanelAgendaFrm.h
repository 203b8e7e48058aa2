#pragma once
// TPanelAgenda: the members' reservations of material on a calendar, one column per reservable
// material. The user creates, changes, moves, resizes, deletes and charges reservations; every
// change is written to the table Reservas at once. A charged reservation shows pale green.

#include "Comunes/MyFrame.h"
#include "platform/core/Money.h"

#include <functional>

class QMenu;
class TdlgReserva;
namespace kv::agenda
{
class AgendaWidget;
struct AgendaEvent;
} // namespace kv::agenda
namespace kv::data
{
class Dataset;
}

class TPanelAgenda : public TMyFrame
{
    Q_OBJECT
public:
    explicit TPanelAgenda(TMyFrameMgr *mgr);
    ~TPanelAgenda() override;

    void AfterCreate() override;

    // The colour of a charged reservation (0x00C0DCC0 written the Windows way).
    static constexpr quint32 kChargedColour = 12639424;

    void LoadResources();
    void LoadReservations();
    // Shows the reservation on the current row of dsReserva as its event; the capacity warning
    // follows unless the reservations are being loaded.
    void FillEvent();
    // "Recuerde que solo tiene %d unidades de %s" when the event's material has no unit left.
    void CheckCapacity(qint64 key);
    // The price of the reservation on the current row of dsReserva.
    kv::Money ReservationPrice() const;

    void actNewResExecute();
    void actEditResExecute();
    void actDelResExecute();
    void actPayResExecute();
    void SchedulerEventSelectionChanged();

    kv::agenda::AgendaWidget *Scheduler = nullptr;
    kv::data::Dataset *dsReserva = nullptr;
    QAction *actDay = nullptr, *actWeek = nullptr, *actMonth = nullptr, *actYear = nullptr,
            *actTimeGrid = nullptr, *actGroupByResource = nullptr, *actNewRes = nullptr,
            *actEditRes = nullptr, *actDelRes = nullptr, *actPayRes = nullptr;
    QMenu *PopupEmpty = nullptr, *PopupEvent = nullptr;

    // Runs the reservation dialog (shown modally unless a test replaces it).
    std::function<bool(TdlgReserva *)> RunDialog;

    // Writes a booking moved or resized with the mouse; false puts the event back.
    bool SaveMovedEvent(const kv::agenda::AgendaEvent &after);
    // An event's text: its member, and its material's name in brackets when not grouped.
    QString DisplayText(const kv::agenda::AgendaEvent &ev) const;

private:
    bool IsCharged(qint64 key) const;
    QString MaterialName(qint64 idMaterial) const;

    bool FLoading = false;
};
