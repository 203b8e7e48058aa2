// Work over many rows named by their keys: one statement in one transaction, and a stop at any
// moment, while the keys are written or while the statement runs, leaves the file as it was.

#include "platform/data/KeySet.h"
#include "tests/platform/data/DataFixture.h"

#include "platform/data/DataError.h"

#include <gtest/gtest.h>

using kv::data::execOverKeys;

namespace
{

class KeySet : public DataFixture
{
protected:
    // Many rows, so that the statement runs long enough to be stopped inside.
    void addRows(int n)
    {
        kv::data::Transaction t(conn);
        kv::data::Query q(conn,
                          QStringLiteral("INSERT INTO Cuotas (IdSocio, Importe) VALUES (9, ?)"));
        for (int i = 0; i < n; ++i) {
            q.bind(1, qint64(i));
            q.exec();
            q.reset();
        }
        t.commit();
    }
    std::vector<qint64> keysOf(const QString &where)
    {
        std::vector<qint64> keys;
        kv::data::Query q(conn, QStringLiteral("SELECT rowid FROM Cuotas WHERE ") + where);
        while (q.next())
            keys.push_back(q.toInt64(0));
        return keys;
    }
};

TEST_F(KeySet, ChangesTheNamedRowsOnlyAndReportsThemAll)
{
    addRows(3000);
    // Every other row of the many, unordered and with a key named twice and one gone.
    std::vector<qint64> keys = keysOf(QStringLiteral("IdSocio = 9 AND Importe % 2 = 0"));
    std::reverse(keys.begin(), keys.end());
    keys.push_back(keys.front());
    keys.push_back(999999);
    qint64 last = 0, total = 0;
    const int changed =
        execOverKeys(conn, QStringLiteral("UPDATE Cuotas SET IdSocio = ? WHERE rowid IN kv_keys"),
                     keys, {7}, [&](qint64 done, qint64 all) {
                         EXPECT_GE(done, last);
                         last = done;
                         total = all;
                         return true;
                     });
    EXPECT_EQ(changed, 1500);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Cuotas WHERE IdSocio = 7")).toInt(),
              1500);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Cuotas WHERE IdSocio = 7 AND "
                                         "Importe % 2 = 1"))
                  .toInt(),
              0);
    EXPECT_EQ(total, qint64(keys.size()) * 2);
    EXPECT_EQ(conn.transactionDepth(), 0);
    // The keys do not stay for the next work.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM kv_keys")).toInt(), 0);
}

TEST_F(KeySet, AStopOrAFailureAtAnyMomentLeavesTheFileAsItWas)
{
    addRows(20000);
    const QStringList before = dump(QStringLiteral("Cuotas"));
    const std::vector<qint64> keys = keysOf(QStringLiteral("1"));
    const qint64 n = qint64(keys.size());
    const QString sql = QStringLiteral("UPDATE Cuotas SET Importe = 0 WHERE rowid IN kv_keys");
    // While the keys are written, just after, and with half the rows changed by the statement.
    for (const qint64 stopAt : {n / 3, n, n + n / 2}) {
        SCOPED_TRACE(stopAt);
        bool stoppedInside = false;
        EXPECT_THROW(execOverKeys(conn, sql, keys, {},
                                  [&](qint64 done, qint64) {
                                      if (done < stopAt)
                                          return true;
                                      stoppedInside = true;
                                      return false;
                                  }),
                     kv::data::SilentAbort);
        EXPECT_TRUE(stoppedInside);
        EXPECT_EQ(dump(QStringLiteral("Cuotas")), before);
        EXPECT_EQ(conn.transactionDepth(), 0);
    }
    // A statement the file refuses.
    conn.setFaultHook([](const QString &s) { return s.startsWith(QStringLiteral("UPDATE")); });
    EXPECT_THROW(execOverKeys(conn, sql, keys), kv::data::DataError);
    conn.setFaultHook(nullptr);
    EXPECT_EQ(dump(QStringLiteral("Cuotas")), before);
    // And the same work, let run, is done whole.
    EXPECT_EQ(execOverKeys(conn, sql, keys), int(n));
}

} // namespace
