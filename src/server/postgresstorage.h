// The PostgreSQL back end, through libpq: a small pool of sessions, each opened with a connect
// timeout and TCP keep-alives and set up with a statement timeout and an idle-in-transaction
// timeout. Every round trip waits at most the statement deadline on the socket, so a database
// that goes away mid-query gives an error, never a hang; a session that broke is closed and a
// new one is opened the next time one is needed.
#pragma once

#include "sqlconnection.h"

#include <chrono>
#include <memory>
#include <string>

namespace server {

struct PostgresSettings
{
    std::string conninfo; //!< a libpq connection string or URI
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds statementTimeout{5000};
    std::chrono::milliseconds idleInTransactionTimeout{10000};
    int poolSize = 4;
};

//! Does not connect yet: a database that is down at start-up is retried on every request.
std::unique_ptr<Storage> OpenPostgresStorage(const PostgresSettings& settings);

} // namespace server
