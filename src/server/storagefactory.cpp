/*
 * Picks the back end from the form of the one database string: text that starts with "sqlite:"
 * goes to the SQLite opener with that prefix cut off, and other non-empty text goes to PostgreSQL
 * unchanged as its connection string.
 */
#include "storagefactory.h"

#include "postgresstorage.h"
#include "sqlitestorage.h"

#include <stdexcept>

namespace server {

std::unique_ptr<Storage> OpenStorage(const StorageSettings& s)
{
    constexpr std::string_view kSqlite = "sqlite:";
    if (s.db.empty()) {
        throw std::invalid_argument("no database given: use --db sqlite:PATH or --db "
                                    "'host=... dbname=...' (or SUP_DB)");
    }
    if (s.db.rfind(kSqlite, 0) == 0) {
        SqliteSettings sqlite;
        sqlite.path = s.db.substr(kSqlite.size());
        if (sqlite.path.empty()) {
            throw std::invalid_argument("sqlite: needs a file path, e.g. sqlite:/tmp/demo.sqlite");
        }
        sqlite.busyTimeout = s.timeout;
        sqlite.poolSize = s.poolSize;
        return OpenSqliteStorage(sqlite);
    }
    PostgresSettings pg;
    pg.conninfo = s.db;
    pg.connectTimeout = s.timeout;
    pg.statementTimeout = s.timeout;
    // Twice the statement limit, so 10000 ms with the default timeout of 5000 ms.
    pg.idleInTransactionTimeout = s.timeout * 2;
    pg.poolSize = s.poolSize;
    return OpenPostgresStorage(pg);
}

} // namespace server
