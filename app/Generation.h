#pragma once
// Generation of due items from what the members are subscribed to (fees, activity enrolments,
// material reservations) and the daily maintenance of an association file. No window is shown
// here: every run returns a GenerationResult and the caller decides how to tell the user.
//
// A run happens inside one transaction. The due items of fees are written set-based: a few
// statements make the due items, lower the balances and write the history lines of every
// subscription whose member has no credit to apply; the members with credit (and a member
// subscribed twice to one fee) go one due item at a time through Tdtm::CreateDueItem, in their
// place in the order of the subscriptions, so the rows come out exactly as one at a time. The
// due items of enrolments and reservations go one at a time. Each one-at-a-time due item has its
// savepoint and fails alone (together with the enrolment or reservation mark written beside
// it); a set-based step that fails rolls back and its subscriptions are made one at a time. The
// run commits what it made, and the errors met are collected in the result instead of one
// message box per item (messages that Tdtm::CreateDueItem would show are collected too).
//
// "Not charged" in AsociadoAct.IdVencimiento and Reservas.IdVencimiento is 0 or empty.

#include "platform/core/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Tdtm;

namespace kv
{

// What a long run reports while it works; every member may be left empty. The caller's step
// is also where the window gets to process pending events.
struct GenerationProgress {
    std::function<void(int max)> setMax;
    std::function<void()> step;
    // Several rows done at once; when empty, step is called once for each.
    std::function<void(int rows)> advance;
    std::function<void(const QString &text)> setText;
};

// How the fee branch writes: set-based for the common case (the program's way), or every due
// item through Tdtm::CreateDueItem (the reference the set-based way gives the same rows as).
enum class FeeWriting { SetBased, OneAtATime };

struct GenerationResult {
    int count = 0;      // due items made
    Money importe;      // sum of their Importe
    Money pendiente;    // sum of their Pendiente after member credit
    QStringList errors; // one line per problem met (each text once), in the order met
    // The activity summary of the run (empty caption: there is nothing to report).
    QString caption, title, text;
    bool hasSummary() const { return !caption.isEmpty(); }
};

// --- Charge dates ---------------------------------------------------------------------------

// One step of a periodicity: years, then months (the day kept and clamped to the month's last
// day), then days.
QDate NextChargeDate(const QDate &from, int dias, int meses, int anos);

// The charge date of a fee for the charge date D, or nothing when the fee has no charge for D.
//  - manual fee: D;
//  - periodic fee (any count not 0): starting on the fee's first charge date, step while the
//    next date is before D (the last charge date before D; the first charge date itself when it
//    is D or later);
//  - one-off fee (all counts 0): its first charge date when it is not after D.
// Errors (no first charge date, a periodicity that does not move the date forward) come back in
// error, naming the fee.
struct FeeSchedule {
    QString nombre;
    QDate inicio; // first charge date (Cuotas.Inicio); invalid when empty
    bool manual = false;
    int dias = 0, meses = 0, anos = 0;
};
std::optional<QDate> FeeChargeDate(const FeeSchedule &fee, const QDate &D, QString *error);

// --- The generation dialog's runs -----------------------------------------------------------

// Due items of the subscriptions to the fees whose Nombre is exactly one of names, for the
// charge date D. A subscription gets one when its Inicio (empty: 1/1/1980) <= the fee's charge
// date <= its Fin (empty: 31/12/2999) and there is no due item of the same fee, member and date.
GenerationResult GenerateFees(Tdtm &dm, const QDate &D, const QStringList &names,
                              const GenerationProgress &progress = {},
                              FeeWriting writing = FeeWriting::SetBased);
// Due items of every non-charged enrolment of the activities whose Nombre is exactly one of
// names, dated D, for the tariff's Importe times the enrolment's Cantidad; each enrolment is
// marked with its due item.
GenerationResult GenerateActivities(Tdtm &dm, const QDate &D, const QStringList &names,
                                    const GenerationProgress &progress = {});
// Due items of the non-charged reservations before today of the given materials with a rent
// (Alquiler > 0), dated on the reservation and for the flat Alquiler; each reservation is
// marked with its due item.
GenerationResult GenerateMaterial(Tdtm &dm, const QList<int> &materialIds, const QDate &today,
                                  const GenerationProgress &progress = {});

// The summary of the dialog's run: "Generar vencimientos", "Se han generado %d vencimientos",
// "Por un importe total de %m  (%m pdte.)"; nothing when count is 0.
void SetGenerationSummary(GenerationResult &r);

// --- Daily maintenance ----------------------------------------------------------------------

struct MaintenanceResult : GenerationResult {
    bool ran = false;     // false: it had already run today (or no file is open)
    int fees = 0;         // due items of fees
    int reservations = 0; // due items of past reservations
};

// True when the Fecha of the Version row (the last maintenance) is empty or before today.
bool MaintenanceDue(Tdtm &dm, const QDate &today);

// The daily maintenance, for the main window to call once the tables of a newly opened file are
// open: when MaintenanceDue, in one transaction,
//   1. deletes the history lines older than the option "MesesHistorico" months (0: keep all);
//   2. when Config.AutoGenerar is set, generates the due items of every non-manual fee for
//      today and charges the past reservations of rented material not charged yet;
//   3. deletes the reservations older than the option "MesesReservas" months (0: keep all),
//      never one of rented material that is still not charged;
//   4. stores today in the Fecha of the Version row.
// Errors met on the way are shown once, at the end, in one error box; the run never leaves a
// modal message per item. When something was generated the refresh-pending flag of AppObject is
// set and the result carries the summary ("Mantenimiento diario", "Se han generado nuevos
// vencimientos", "%d de cuotas y %d de reservas de material anteriores a hoy.") for
// TfrmMain::ShowSummary. The caller brackets it with its modal state and wait window
// ("Mantenimiento diario"); progress gets "Limpiando histórico y reservas...", "Generando
// vencimientos de cuotas..." and "Generando vencimientos de material...".
MaintenanceResult RunDailyMaintenance(Tdtm &dm, const QDate &today,
                                      const GenerationProgress &progress = {});

} // namespace kv
