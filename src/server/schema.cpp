#include "schema.h"

#include "serviceerror.h"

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

void MigrateSchema(SqlConnection& db)
{
    InTransaction(db, true, [&] {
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
        if (version < 1) {
            db.executeScript(db.dialect() == SqlDialect::Sqlite ? kSqliteMigration1
                                                                : kPostgresMigration1);
            db.execute("INSERT INTO SUPSCHEMA (VERSAO) VALUES (1)");
        }
        if (version < 2) {
            if (db.dialect() == SqlDialect::Postgres) {
                db.executeScript(kPostgresMigration2);
            }
            db.execute("INSERT INTO SUPSCHEMA (VERSAO) VALUES (2)");
        }
        if (version < 3) {
            if (db.dialect() == SqlDialect::Postgres) {
                db.executeScript(kPostgresMigration3);
            }
            db.execute("INSERT INTO SUPSCHEMA (VERSAO) VALUES (3)");
        }
        if (version < 4) {
            db.executeScript(kItemOrderMigration);
            db.execute("INSERT INTO SUPSCHEMA (VERSAO) VALUES (4)");
        }
    });
}

} // namespace server
