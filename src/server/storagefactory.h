// Opens the storage named by --db: "sqlite:PATH" or a PostgreSQL connection string.
#pragma once

#include "serviceerror.h"
#include "sqlconnection.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace server {

struct StorageSettings
{
    std::string db;
    std::chrono::milliseconds timeout{5000};
    int poolSize = 4;
};

//! Raises std::invalid_argument for an empty name, ServiceError when SQLite cannot open the file.
std::unique_ptr<Storage> OpenStorage(const StorageSettings& settings);

//! OpenStorage, and the schema brought to the newest version (MigrateSchema). A database that
//! another session or program holds (a fill of demo data, another server's migration) is waited
//! for as long as it takes: each try that finds it busy is told to `waiting`, and a moment
//! later tried again. Any other failure raises as OpenStorage and MigrateSchema do.
std::unique_ptr<Storage>
OpenMigratedStorage(const StorageSettings& settings,
                    const std::function<void(const StorageBusy&)>& waiting);

} // namespace server
