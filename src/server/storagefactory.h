// Opens the storage named by --db: "sqlite:PATH" or a PostgreSQL connection string.
#pragma once

#include "sqlconnection.h"

#include <chrono>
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

} // namespace server
