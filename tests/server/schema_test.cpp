// Upgrades of the schema: a database made at each earlier version and holding data is brought to
// the newest version by the step the server runs at start-up, and keeps every row. The earlier
// versions are made by the migration list itself, so a step is tested as soon as it is appended.
#include "schema.h"
#include "serverfixture.h"
#include "serviceerror.h"
#include "storagefactory.h"

#include <chrono>
#include <string>
#include <vector>

using namespace servertest;
using namespace std::chrono_literals;

namespace {

using Texts = std::vector<std::string>;

//! The rows of a query of `width` columns, each value as text ("null" for NULL).
std::vector<Texts> select(server::SqlConnection& db, const std::string& sql, int width,
                          const std::vector<server::SqlParam>& params = {})
{
    auto cursor = db.query(sql, params);
    std::vector<Texts> rows;
    while (cursor->next()) {
        Texts& row = rows.emplace_back();
        for (int c = 0; c < width; ++c) {
            row.emplace_back(cursor->isNull(c) ? "null" : std::string(cursor->text(c)));
        }
    }
    return rows;
}

Texts firstColumn(server::SqlConnection& db, const std::string& sql,
                  const std::vector<server::SqlParam>& params = {})
{
    Texts values;
    for (Texts& row : select(db, sql, 1, params)) {
        values.push_back(std::move(row[0]));
    }
    return values;
}

//! The data tables in the order they were created, which is an order their references allow.
//! The schema's own bookkeeping (versions) is left out.
Texts tables(server::SqlConnection& db)
{
    return firstColumn(db, db.dialect() == server::SqlDialect::Sqlite
                               ? "SELECT UPPER(name) FROM sqlite_master WHERE type = 'table'"
                                 "   AND name NOT LIKE 'sqlite%'"
                                 "   AND name NOT IN ('SUPSCHEMA', 'SUPVERSAODADOS') ORDER BY rowid"
                               : "SELECT UPPER(c.relname) FROM pg_class c"
                                 "  JOIN pg_namespace n ON n.oid = c.relnamespace"
                                 " WHERE n.nspname = current_schema() AND c.relkind = 'r'"
                                 "   AND c.relname NOT IN ('supschema', 'supversaodados')"
                                 " ORDER BY c.oid");
}

Texts columns(server::SqlConnection& db, const std::string& table)
{
    return firstColumn(db,
                       db.dialect() == server::SqlDialect::Sqlite
                           ? "SELECT UPPER(name) FROM pragma_table_info(?) ORDER BY cid"
                           : "SELECT UPPER(column_name) FROM information_schema.columns"
                             " WHERE table_schema = current_schema() AND table_name = LOWER(?)"
                             " ORDER BY ordinal_position",
                       {table});
}

std::string joined(const Texts& names, const std::string& separator)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : separator) + name;
    }
    return text;
}

//! Every row of the table, in the columns given, in one fixed order.
std::vector<Texts> rowsOf(server::SqlConnection& db, const std::string& table, const Texts& cols)
{
    Texts positions;
    for (std::size_t i = 1; i <= cols.size(); ++i) {
        positions.push_back(std::to_string(i));
    }
    return select(db,
                  "SELECT " + joined(cols, ", ") + " FROM " + table + " ORDER BY " +
                      joined(positions, ", "),
                  static_cast<int>(cols.size()));
}

//! Copies the rows of every table of `to` from `from`, in the columns `to` has.
void copyData(server::SqlConnection& from, server::SqlConnection& to)
{
    server::InTransaction(to, true, [&] {
        for (const std::string& table : tables(to)) {
            const Texts cols = columns(to, table);
            // The numbers PostgreSQL generates itself are copied as they are.
            const std::string insert =
                "INSERT INTO " + table + " (" + joined(cols, ", ") + ")" +
                (to.dialect() == server::SqlDialect::Postgres ? " OVERRIDING SYSTEM VALUE" : "") +
                " VALUES (" + joined(Texts(cols.size(), "?"), ", ") + ")";
            for (const Texts& row : rowsOf(from, table, cols)) {
                std::vector<server::SqlParam> values;
                for (const std::string& value : row) {
                    values.emplace_back(value == "null" ? server::SqlParam{}
                                                        : server::SqlParam{value});
                }
                try {
                    to.execute(insert, values);
                } catch (const server::ServiceError& e) {
                    ADD_FAILURE() << table << e.logDetail();
                    throw;
                }
            }
        }
    });
}

class SchemaUpgradeTest : public ::testing::TestWithParam<BackendKind>
{
protected:
    void SetUp() override
    {
        if (!BackendAvailable(GetParam())) {
            GTEST_SKIP() << "PostgreSQL tests need SUP_TEST_PG";
        }
    }
};

TEST_P(SchemaUpgradeTest, ADatabaseAtEveryEarlierVersionReachesTheNewestWithItsData)
{
    // The newest schema with demo data: the rows every upgraded database must end up holding.
    TestDatabase newestDb(GetParam());
    auto newest = server::OpenStorage({newestDb.name(), 10s, 1});
    auto reference = newest->acquire();
    FillTestDatabase(*reference, 20);
    // The demo holds no order-price changes (the screen writes them): one, so that the table's
    // rows are checked too.
    server::InTransaction(*reference, true, [&] {
        reference->execute("INSERT INTO ALTPRECOORDEM (CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO,"
                           " CDFORNECED, CDPRODUTO, DTALTERACAO, CDUSUARIO, VRANTERIOR, VRNOVO)"
                           " SELECT CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, CDFORNECED,"
                           " CDPRODUTO, DTINIVALITM, 'demo', NULL, 12.5 FROM ITEMCOLEPRECO"
                           " WHERE CDPRODUTO = (SELECT MIN(CDPRODUTO) FROM ITEMCOLEPRECO)");
    });
    const Texts newestTables = tables(*reference);

    for (int version = 1; version < server::kSchemaVersion; ++version) {
        SCOPED_TRACE("upgrade from version " + std::to_string(version));
        TestDatabase oldDb(GetParam());
        auto old = server::OpenStorage({oldDb.name(), 10s, 1});
        auto db = old->acquire();
        server::MigrateSchema(*db, version);
        ASSERT_EQ(firstColumn(*db, "SELECT MAX(VERSAO) FROM SUPSCHEMA"),
                  Texts{std::to_string(version)});
        copyData(*reference, *db);
        std::vector<std::pair<std::string, Texts>> before;
        for (const std::string& table : tables(*db)) {
            before.emplace_back(table, columns(*db, table));
        }

        server::MigrateSchema(*db);

        EXPECT_EQ(firstColumn(*db, "SELECT MAX(VERSAO) FROM SUPSCHEMA"),
                  Texts{std::to_string(server::kSchemaVersion)});
        EXPECT_EQ(tables(*db), newestTables);
        for (const auto& [table, cols] : before) {
            EXPECT_EQ(columns(*db, table), columns(*reference, table)) << table;
            const std::vector<Texts> kept = rowsOf(*db, table, cols);
            EXPECT_FALSE(kept.empty()) << table << " holds no rows: the check would be empty";
            EXPECT_EQ(kept, rowsOf(*reference, table, cols)) << table;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaUpgradeTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
