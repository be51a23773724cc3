// The demo data are the same rows for a seed and a day whatever compiler built the server: the
// values below were drawn by earlier builds, and each comes from several draws of the generator
// made for one row (a phone number, a due time, a stock quantity).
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
