/*
 * Generates repeatable sample content for an AgendaStore: materials() builds the resource list,
 * memberName() builds reservation captions, and fill() loads both into a store between
 * beginUpdate() and endUpdate(). Every random choice in fill() comes from one QRandomGenerator
 * seeded by its argument, so the same seed yields the same reservations.
 */
#pragma once
// Sample data for the agenda's benchmark and demo: materials and a plausible pattern of
// reservations.

#include "platform/agenda/AgendaStore.h"

#include <QRandomGenerator>

namespace kv::agenda::sample
{

// Ids run from 1 to count; names cycle through the 20 entries and from the 21st on carry the
// suffix i / 20 + 1, so i = 20 gives "Pista de pádel 2" and i = 45 gives "Piscina pequeña 3". A
// count of zero or less returns an empty list.
inline QList<AgendaResource> materials(int count)
{
    static const char *const names[] = {
        "Pista de pádel",    "Sala de reuniones", "Proyector",
        "Mesa de ping-pong", "Barbacoa",          "Piscina pequeña",
        "Frontón",           "Salón social",      "Bicicleta 1",
        "Bicicleta 2",       "Tienda de campaña", "Equipo de sonido",
        "Pista de tenis",    "Sala de lectura",   "Cocina",
        "Gimnasio",          "Furgoneta",         "Carpa",
        "Mesas plegables",   "Sillas plegables"};
    QList<AgendaResource> out;
    for (int i = 0; i < count; ++i)
        out.append(
            {qint64(i + 1), QString::fromUtf8(names[i % 20]) +
                                (i >= 20 ? QStringLiteral(" %1").arg(i / 20 + 1) : QString())});
    return out;
}

inline QString memberName(quint32 n)
{
    static const char *const first[] = {"María",  "José",  "Carmen", "Antonio", "Lucía",
                                        "Javier", "Elena", "Manuel", "Ana",     "Pablo"};
    static const char *const last[] = {"García", "Fernández", "López", "Martínez", "Sánchez",
                                       "Pérez",  "Gómez",     "Ruiz",  "Díaz",     "Moreno"};
    // The units digit picks the surname and the tens digit the first name, so n = 37 gives "Ruiz,
    // Antonio"; only 100 distinct names exist, which is why fill() draws n below 100.
    return QStringLiteral("%1, %2").arg(QString::fromUtf8(last[n % 10]),
                                        QString::fromUtf8(first[(n / 10) % 10]));
}

// count reservations from firstDay over days, on resources 1..resources, between 8:00 and
// 20:00, lasting 30 minutes to 3 hours; one in four charged (pale green).
inline void fill(AgendaStore &store, int resources, const QDate &firstDay, int days, int count,
                 quint32 seed = 7)
{
    // Each event draws from rng in a fixed order, so adding or moving one draw changes every later
    // event for the same seed.
    QRandomGenerator rng(seed);
    store.beginUpdate();
    store.setResources(materials(resources));
    for (int k = 1; k <= count; ++k) {
        AgendaEvent ev;
        ev.key = k;
        // Resource ids are drawn in 1..resources, the same ids materials() assigns.
        ev.resourceId = 1 + rng.bounded(resources);
        ev.caption = memberName(rng.bounded(100u));
        if (rng.bounded(3) == 0)
            ev.message = QStringLiteral("Cumpleaños");
        // Slots 0..21 put starts from 8:00 to 18:30; slot 21 adds 37,800 seconds.
        const int slot = int(rng.bounded(22)); // half hours from 8:00
        ev.start = QDateTime(firstDay.addDays(rng.bounded(days)), QTime(8, 0).addSecs(slot * 1800));
        // One to six half hours: 30 minutes to 3 hours.
        ev.durationSecs = qint64(1 + rng.bounded(6)) * 1800;
        if (rng.bounded(4) == 0)
            ev.labelColor = colorFromBgr(12639424);
        store.postEvent(ev);
    }
    store.endUpdate();
}

} // namespace kv::agenda::sample
