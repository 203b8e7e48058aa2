// The agenda's event store: bulk loading, replacement by key, the overlap query the capacity
// warning relies on, and its texts.
#include "platform/agenda/AgendaStore.h"
#include "platform/agenda/AgendaTexts.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kv::agenda;

namespace
{

// Events default to this day, and the other days in these tests are counted from it.
const QDate kDay(2026, 12, 14);

// Builds an event whose caption carries its key and whose length is given in minutes and stored in
// seconds; for example, 90 minutes gives durationSecs 5400.
AgendaEvent makeEvent(qint64 key, qint64 resource, QTime start, qint64 minutes, QDate day = kDay)
{
    AgendaEvent ev;
    ev.key = key;
    ev.resourceId = resource;
    ev.caption = QStringLiteral("Socio %1").arg(key);
    ev.start = QDateTime(day, start);
    ev.durationSecs = minutes * 60;
    return ev;
}

} // namespace

// Nested beginUpdate/endUpdate calls hold back the changed signal until the outermost endUpdate.
// Outside an update, each removal that succeeds signals on its own.
TEST(AgendaStore, BulkLoadingSignalsOnceAndReplacesByKey)
{
    AgendaStore store;
    QSignalSpy changed(&store, &AgendaStore::changed);
    store.beginUpdate();
    store.setResources({{1, "Pista"}, {2, "Sala"}});
    // k % 2 spreads the events over resources 2 and 1 in turn, and each key starts ten minutes
    // after the previous one: key 3 starts at 08:30 and key 50 at 16:20.
    for (qint64 k = 1; k <= 50; ++k)
        store.postEvent(makeEvent(k, 1 + k % 2, QTime(8, 0).addSecs(k * 600), 30));
    store.beginUpdate();                                // nested
    store.postEvent(makeEvent(3, 2, QTime(18, 0), 45)); // replaces key 3
    store.endUpdate();
    // The inner endUpdate closes only the nested level, so nothing has been signalled yet.
    EXPECT_EQ(changed.count(), 0);
    store.endUpdate();
    EXPECT_EQ(changed.count(), 1);

    // The count is 50 and not 51 because posting key 3 again replaced the event instead of adding
    // one.
    EXPECT_EQ(store.eventCount(), 50);
    EXPECT_EQ(store.event(3)->start.time(), QTime(18, 0));
    EXPECT_EQ(store.event(3)->resourceId, 2);
    EXPECT_EQ(store.resourceName(2), "Sala");
    EXPECT_TRUE(store.removeEvent(3));
    // The second removal finds nothing and returns false; the count staying at 2 below shows that
    // a failed removal does not signal.
    EXPECT_FALSE(store.removeEvent(3));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(store.event(3).has_value());
}

TEST(AgendaStore, SpansOfADayOrMoreAreKeptWhole)
{
    AgendaStore store;
    // From 22:00, 26 h 30 min ends at 00:30 two days later: 22:00 + 26:30 = 48:30.
    AgendaEvent ev = makeEvent(1, 1, QTime(22, 0), 26 * 60 + 30); // 26 h 30 min
    store.postEvent(ev);
    // The whole length, 95400 seconds, is kept and not cut at midnight.
    EXPECT_EQ(store.event(1)->durationSecs, (26 * 60 + 30) * 60);
    EXPECT_EQ(store.event(1)->finish(), QDateTime(kDay.addDays(2), QTime(0, 30)));
    // It is found on every day it covers.
    EXPECT_EQ(store
                  .eventsBetween(QDateTime(kDay.addDays(1), QTime(12, 0)),
                                 QDateTime(kDay.addDays(1), QTime(13, 0)))
                  .size(),
              1u);
}

// One probe event checked against the stored ones: when and where it lies, how long it lasts, and
// whether a conflict is expected.
struct OverlapCase {
    const char *name;
    QTime start;
    qint64 minutes;
    qint64 resource;
    bool conflicts;
};

// Lets gtest print a failing case by its name.
void PrintTo(const OverlapCase &c, std::ostream *os)
{
    *os << c.name;
}

class AgendaOverlap : public ::testing::TestWithParam<OverlapCase>
{
};

// The stored event: resource 1, 10:00 to 11:30.
TEST_P(AgendaOverlap, OtherEventsOfTheResourceThatShareTime)
{
    const OverlapCase &c = GetParam();
    AgendaStore store;
    store.postEvent(makeEvent(1, 1, QTime(10, 0), 90));
    store.postEvent(makeEvent(2, 2, QTime(10, 0), 90)); // another resource: never counted
    const AgendaEvent probe = makeEvent(99, c.resource, c.start, c.minutes);
    const QList<AgendaEvent> found = store.conflictingEvents(probe);
    // A conflict is expected exactly when the returned list is not empty.
    EXPECT_EQ(!found.isEmpty(), c.conflicts) << c.name;
    if (c.conflicts) {
        ASSERT_EQ(found.size(), 1) << c.name;
        // Each stored event's key equals its resource, so the one found must carry the probe's
        // resource as its key.
        EXPECT_EQ(found.first().key, c.resource) << c.name;
    }
}

// The cases treat the stored span as half-open, 10:00 up to but not including 11:30. A probe that
// only touches it does not conflict, and neither does a zero-length probe at 11:30, while one at
// 10:00 does. A probe from 9:00 lasting 61 minutes ends at 10:01, so it conflicts. Resource 3 has
// no events at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgendaOverlap,
    ::testing::Values(OverlapCase{"ends where it starts", QTime(9, 0), 60, 1, false},
                      OverlapCase{"starts where it ends", QTime(11, 30), 60, 1, false},
                      OverlapCase{"one minute into it", QTime(9, 0), 61, 1, true},
                      OverlapCase{"inside it", QTime(10, 30), 15, 1, true},
                      OverlapCase{"around it", QTime(9, 0), 240, 1, true},
                      OverlapCase{"same span", QTime(10, 0), 90, 1, true},
                      OverlapCase{"other resource, same span", QTime(10, 0), 90, 2, true},
                      OverlapCase{"no length, inside", QTime(10, 45), 0, 1, true},
                      OverlapCase{"no length, at its start", QTime(10, 0), 0, 1, true},
                      OverlapCase{"no length, at its end", QTime(11, 30), 0, 1, false},
                      OverlapCase{"no resource", QTime(10, 0), 90, 3, false}),
    [](const auto &testInfo) {
        // gtest accepts only letters, digits and underscores in parameter names, so "ends where it
        // starts" becomes ends_where_it_starts.
        std::string n = testInfo.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(AgendaStore, ConflictsLeaveOutTheEventItselfAndFindLongSpans)
{
    AgendaStore store;
    // Starts three days before kDay at 20:00 and lasts 48 h, so it ends the day before kDay at
    // 20:00.
    store.postEvent(makeEvent(1, 1, QTime(20, 0), 48 * 60, kDay.addDays(-3))); // two days
    store.postEvent(makeEvent(2, 1, QTime(10, 0), 60));
    store.postEvent(makeEvent(3, 1, QTime(10, 30), 60));
    // The two-day span ended before kDay: only event 3 shares time with event 2.
    const QList<AgendaEvent> found = store.conflictingEvents(*store.event(2));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().key, 3);
    // A long span that began days before is found by a query on a later day.
    const auto longOne = store.conflictingEvents(1, QDateTime(kDay.addDays(-2), QTime(12, 0)),
                                                 QDateTime(kDay.addDays(-2), QTime(13, 0)));
    ASSERT_EQ(longOne.size(), 1);
    EXPECT_EQ(longOne.first().key, 1);
}

TEST(AgendaStore, WindowsColourOfAChargedReservation)
{
    // 12639424 is 0xC0DCC0 in hex, whose three bytes are the three channels of the colour.
    EXPECT_EQ(colorFromBgr(12639424), QColor(0xC0, 0xDC, 0xC0));
    // The conversion back gives the same number.
    EXPECT_EQ(colorToBgr(QColor(0xC0, 0xDC, 0xC0)), 12639424u);
}

// The material texts replace only the six resource-navigation texts. All other texts keep their
// startup values.
TEST(AgendaTexts, MaterialTextsReplaceTheStartupOnes)
{
    // Starting from the startup texts keeps the result independent of what an earlier test
    // applied.
    AgendaTexts::applyStartupTexts();
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::NextResource), "Siguiente recurso");
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::NextPage), "Página siguiente");
    AgendaTexts::applyMaterialTexts();
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::FirstResource), "Primera columna o fila");
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::PreviousResource), "Material anterior");
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::NextResource), "Siguiente material");
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::LastResource), "Última columna o fila");
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::ShowMoreResources), "Mostrar más material");
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::ShowFewerResources), "Mostrar menos material");
    // The texts the material agenda does not replace stay.
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::PreviousPage), "Página anterior");
    EXPECT_EQ(AgendaTexts::text(AgendaTextId::Delete), "&Eliminar");
    // The texts are set through static calls, so the startup ones are put back for whatever test
    // runs next.
    AgendaTexts::applyStartupTexts();
}
