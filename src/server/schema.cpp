#include "schema.h"

#include "serviceerror.h"

#include <array>
#include <cassert>
#include <iterator>

namespace server {

// One index per price the list can be ordered by (unit price, PI price): the rows of a region
// by product, priced rows first and cheapest first, then the rest of the key. The validity
// dates at the end let the period be checked in the index before a row is read.
extern const char* const kItemOrderMigration = R"SQL(
CREATE INDEX ITEMCOLEPRECO_ORDEM_PRECO ON ITEMCOLEPRECO
    (CDREGIAO, CDPRODUTO, (VRPRECUNIITM IS NULL), VRPRECUNIITM, CDMARCA, CDFORNECED, CDFILIAL,
     NRCOLEPRECO, DTINIVALITM, DTFINVALITM);
CREATE INDEX ITEMCOLEPRECO_ORDEM_PRECO_PI ON ITEMCOLEPRECO
    (CDREGIAO, CDPRODUTO, (VRPRECOITMPI IS NULL), VRPRECOITMPI, CDMARCA, CDFORNECED, CDFILIAL,
     NRCOLEPRECO, DTINIVALITM, DTFINVALITM);
)SQL";

namespace {

//! One step of the schema: its script for each dialect, nullptr where that dialect has nothing to
//! run. A database at version N has run the first N steps. A step that shipped is never edited,
//! since databases made by it exist: a change to the schema is a new step at the end.
struct Migration
{
    const char* sqlite;
    const char* postgres;
};

const Migration kMigrations[] = {
    {kSqliteMigration1, kPostgresMigration1}, {nullptr, kPostgresMigration2},
    {nullptr, kPostgresMigration3},           {kSqliteMigration4, nullptr},
    {kSqliteMigration5, kPostgresMigration5}, {kItemOrderMigration, kItemOrderMigration},
};

} // namespace

void MigrateSchema(SqlConnection& db, int target)
{
    assert(std::size(kMigrations) == kSchemaVersion && "one step per schema version");
    assert(target >= 0 && target <= kSchemaVersion);
    InTransaction(db, true, [&] {
        if (db.dialect() == SqlDialect::Postgres) {
            // Two servers starting on a new schema would both create its tables, and the second
            // fail on the first one's names: the migrations of one schema take turns. (SQLite's
            // write transaction already holds the whole file.)
            db.query("SELECT pg_advisory_xact_lock(hashtext('SUPSCHEMA ' || current_schema()))")
                ->next();
        }
        db.executeScript("CREATE TABLE IF NOT EXISTS SUPSCHEMA (VERSAO INTEGER NOT NULL)");
        long long version = 0;
        auto rows = db.query("SELECT MAX(VERSAO) FROM SUPSCHEMA");
        if (rows->next() && !rows->isNull(0)) {
            version = rows->integer(0);
        }
        if (version > kSchemaVersion) {
            throw StorageFault("o banco está na versão " + std::to_string(version) +
                               " do esquema, mais nova que a deste servidor (" +
                               std::to_string(kSchemaVersion) + ")");
        }
        for (long long step = version + 1; step <= target; ++step) {
            const Migration& migration = kMigrations[step - 1];
            const char* script =
                db.dialect() == SqlDialect::Sqlite ? migration.sqlite : migration.postgres;
            if (script) {
                db.executeScript(script);
            }
            db.execute("INSERT INTO SUPSCHEMA (VERSAO) VALUES (?)", std::array<SqlParam, 1>{step});
        }
    });
}

} // namespace server
