// The SQLite back end: one database file in WAL mode, shared with the host shell, which reads it
// at the same time. Every session waits for locks up to the busy timeout, writes with
// BEGIN IMMEDIATE and syncs every commit (synchronous=FULL), so an acknowledged write survives
// a crash of the process or of the machine.
#pragma once

#include "sqlconnection.h"

#include <chrono>
#include <memory>
#include <string>

namespace server {

struct SqliteSettings
{
    std::string path;
    std::chrono::milliseconds busyTimeout{5000};
    int poolSize = 4;
};

std::unique_ptr<Storage> OpenSqliteStorage(const SqliteSettings& settings);

} // namespace server
