#pragma once
// Every row of an association file, to compare the file before and after an operation.

#include "app/Schema.h"
#include "platform/data/Connection.h"

#include <QString>
#include <QStringList>

// Every row of every table (and the key counters), in a stable order.
inline QString dumpFile(kv::data::Connection &conn)
{
    QString out;
    QStringList tables;
    for (const auto &t : kv::schema::Tables())
        tables << t.name;
    tables << QStringLiteral("sqlite_sequence");
    for (const QString &t : tables) {
        out += QStringLiteral("[%1]\n").arg(t);
        kv::data::Query q(conn, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
        while (q.next()) {
            for (int c = 0; c < q.columnCount(); ++c)
                out += (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString()) + u'|';
            out += u'\n';
        }
    }
    return out;
}
