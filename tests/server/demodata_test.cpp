// The demo data are the same rows for a seed and a day whatever compiler built the server: the
// values below were drawn by earlier builds, and each comes from several draws of the generator
// made for one row (a phone number, a due time, a stock quantity).
#include "demodata.h"
#include "schema.h"
#include "serverfixture.h"
#include "storagefactory.h"

#include <chrono>
#include <string>
#include <vector>

using namespace servertest;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> column(server::Storage& storage, const std::string& sql)
{
    auto c = storage.acquire();
    auto rows = c->query(sql);
    std::vector<std::string> values;
    while (rows->next()) {
        values.emplace_back(rows->isNull(0) ? "null" : std::string(rows->text(0)));
    }
    return values;
}

} // namespace

TEST(DemoData, TheSameSeedAndDayGiveTheSameRowsOnEveryCompiler)
{
    TestDatabase db(BackendKind::Sqlite);
    auto storage = server::OpenStorage({db.name(), 5s, 1});
    {
        auto c = storage->acquire();
        FillTestDatabase(*c, 40);
    }
    const std::string firstItems = " FROM ITEMCOLEPRECO"
                                   " ORDER BY CDFILIAL, NRCOLEPRECO, CDMARCA, CDFORNECED, CDPRODUTO"
                                   " LIMIT 4";
    EXPECT_EQ(column(*storage, "SELECT NRTELEFORN FROM FORNECEDOR ORDER BY CDFORNECED LIMIT 3"),
              (std::vector<std::string>{"(25) 7241-9555", "(12) 3053-2780", "(74) 3079-9391"}));
    EXPECT_EQ(column(*storage, "SELECT DTCOMPPREV" + firstItems),
              (std::vector<std::string>{"2026-11-30 20:58:00", "2026-11-29 23:21:00",
                                        "2026-11-29 23:06:00", "2026-11-29 22:30:00"}));
    EXPECT_EQ(column(*storage, "SELECT QTDISPPRODMARC" + firstItems),
              (std::vector<std::string>{"1562.0", "4916.0", "253.0", "331.0"}));
}

// Building an index again after the rows are written reads every row of the table: at millions
// of items that takes longer than a request's statement timeout, which the filling must not be
// held to. An index whose expression takes 10 ms per row stands in for the large table.
TEST(DemoData, IndexesAreBuiltAgainWithoutTheStatementTimeout)
{
    if (!BackendAvailable(BackendKind::Postgres)) {
        GTEST_SKIP() << "PostgreSQL is not configured (SUP_TEST_PG)";
    }
    TestDatabase db(BackendKind::Postgres);
    auto storage = server::OpenStorage({db.name(), 1s, 1});
    {
        auto c = storage->acquire();
        server::MigrateSchema(*c);
        c->executeScript(
            "CREATE FUNCTION SLOW_KEY(CODE TEXT) RETURNS TEXT LANGUAGE plpgsql IMMUTABLE"
            " AS $$ BEGIN PERFORM pg_sleep(0.01); RETURN CODE; END $$;"
            " CREATE INDEX ITEMCOLEPRECO_SLOW ON ITEMCOLEPRECO (SLOW_KEY(CDPRODUTO));");
        server::DemoOptions demo;
        demo.items = 40; // some 200 rows: two seconds for the index
        demo.today = TestToday();
        EXPECT_NO_THROW(server::FillDemoData(*c, demo));
    }
    EXPECT_EQ(column(*storage, "SELECT indexname FROM pg_indexes WHERE schemaname ="
                               " current_schema() AND indexname = 'itemcolepreco_slow'"),
              std::vector<std::string>{"itemcolepreco_slow"});
}
