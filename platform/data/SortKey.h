#pragma once
// The Spanish order of texts as bytes: two texts' keys compare (byte by byte) as the texts
// compare in the Spanish collation, without regard to case. Ordering a large table by a key
// computed once per row is far cheaper than comparing texts at every step of the sort.

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace kv::data
{

QByteArray spanishSortKey(const QString &text);
// Registers KVSORTKEY(text) -> BLOB on a database handle.
void registerSortKeyFunction(sqlite3 *db);

} // namespace kv::data
