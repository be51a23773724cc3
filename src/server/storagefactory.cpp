/*
 * Chooses the back end by the prefix of the database name and translates the common settings into
 * that back end's own. The migrating variant repeats opening and migration as one unit until
 * neither meets a busy database.
 */
#include "storagefactory.h"

#include "postgresstorage.h"
#include "schema.h"
#include "sqlitestorage.h"

#include <stdexcept>
#include <thread>

namespace server {

std::unique_ptr<Storage> OpenStorage(const StorageSettings& s)
{
    constexpr std::string_view kSqlite = "sqlite:";
    if (s.db.empty()) {
        throw std::invalid_argument("no database given: use --db sqlite:PATH or --db "
                                    "'host=... dbname=...' (or SUP_DB)");
    }
    // Matches at position 0 only, so a connection string with "sqlite:" further in still goes to
    // PostgreSQL.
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
    // Twice the statement limit: 5000 ms gives 10000 ms.
    pg.idleInTransactionTimeout = s.timeout * 2;
    pg.poolSize = s.poolSize;
    return OpenPostgresStorage(pg);
}

std::unique_ptr<Storage> OpenMigratedStorage(const StorageSettings& settings,
                                             const std::function<void(const StorageBusy&)>& waiting)
{
    for (;;) {
        try {
            std::unique_ptr<Storage> storage = OpenStorage(settings);
            {
                // The inner block ends the lease before the storage passes to the caller.
                Storage::Lease db = storage->acquire();
                MigrateSchema(*db);
            }
            return storage;
        } catch (const StorageBusy& e) {
            // Unwinding has already destroyed this try's storage. An exception thrown by the
            // callback leaves the loop, which has no limit of its own.
            waiting(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace server
