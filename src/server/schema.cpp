#include "schema.h"

#include "serviceerror.h"

namespace server {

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
            db.executeScript(db.dialect() == SqlDialect::Sqlite ? kSqliteMigration4
                                                                : kPostgresMigration4);
            db.execute("INSERT INTO SUPSCHEMA (VERSAO) VALUES (4)");
        }
    });
}

} // namespace server
