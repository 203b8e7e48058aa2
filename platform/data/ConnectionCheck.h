#pragma once
// The check of a file's structure that runs on a second, read-only connection in a thread of its
// own while the program's connection goes on reading (see Connection::startIntegrityCheck).
// Private to the data layer.

#include "platform/data/Connection.h"

#include <QString>
#include <atomic>
#include <functional>
#include <thread>

struct sqlite3;

namespace kv::data
{

struct Connection::IntegrityCheck {
    sqlite3 *db = nullptr; // the second connection, used by the thread alone
    std::thread thread;
    std::atomic<bool> done{false};
    QString result; // "ok" for a sound file; read once the thread has ended
};

} // namespace kv::data
