#pragma once
// Work on many rows named by their keys (the rows marked in a list), done set-based: the keys go
// into a temporary table of the connection, and one statement names the rows through it
// ("UPDATE Cobros SET Exportado = 0 WHERE rowid IN kv_keys"). Everything runs in one
// transaction: stopped or failed, nothing of it stays in the file.

#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace kv::data
{

class Connection;

// The temporary table that holds the keys while the statement runs (one column, k).
inline constexpr const char *kKeysTable = "kv_keys";

// Called while the keys are written and while the statement runs: how far the work is, out of
// total (each key once as it is written, each row once as the statement writes it). Answering
// false stops the work: nothing of it stays, and execOverKeys throws SilentAbort.
using KeysProgress = std::function<bool(qint64 done, qint64 total)>;

// Runs sql, which names the rows as "IN kv_keys", over keys in one transaction (a savepoint
// inside one already open), with args bound in order. Returns the rows the statement changed.
// A failure throws DataError, a stop SilentAbort; either way the file is as it was.
int execOverKeys(Connection &conn, const QString &sql, const std::vector<qint64> &keys,
                 const QVariantList &args = {}, const KeysProgress &progress = {});

} // namespace kv::data
