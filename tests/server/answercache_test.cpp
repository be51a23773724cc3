// Reused answers are never stale: a change made through this server, through another server on
// the same database, or by another program straight in the database is seen by the next read.
// Also the cache's own bounds, and statements prepared again on a new database session.
#include "answercache.h"
#include "serverfixture.h"
#include "serviceerror.h"
#include "storagefactory.h"

#include <array>
#include <functional>
#include <thread>

using namespace servertest;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Another program's change to an item's order price, straight on the database.
void updateDirectly(server::Storage& direct, const json& key, double price)
{
    static const char* kColumns[] = {"CDFILIAL", "NRCOLEPRECO", "CDMARCA",
                                     "CDREGIAO", "CDFORNECED",  "CDPRODUTO"};
    std::string sql = "UPDATE ITEMCOLEPRECO SET VRPRECOVNDORDEM = ? WHERE 1 = 1";
    std::vector<server::SqlParam> params{price};
    for (int i = 0; i < 6; ++i) {
        sql += std::string(" AND ") + kColumns[i] + " = ?";
        params.emplace_back(key[i].get<std::string>());
    }
    EXPECT_EQ(direct.acquire()->execute(sql, params), 1);
}

json itemArgs()
{
    return json::array({kWeekStart, kWeekEnd, 1.0, "002", "SUP", "0001", "T", "", false, false});
}

class AnswerCacheTest : public ServerTest
{
protected:
    json items()
    {
        HttpResult r = CallArgs(port(), "GetProduto", itemArgs());
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
        return r.json()["result"][0];
    }
    // The order price of the first item of the list, and the list.
    static double firstOrderPrice(const json& packet)
    {
        const json& fields = packet["fields"];
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i]["name"] == "VRPRECOVNDORDEM") {
                const json& v = packet["rows"][0][i];
                return v.is_null() ? -1 : v.get<double>();
            }
        }
        ADD_FAILURE() << "no VRPRECOVNDORDEM";
        return -1;
    }
    static json firstKey(const json& packet)
    {
        json key = json::array();
        for (const char* name :
             {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED", "CDPRODUTO"}) {
            for (std::size_t i = 0; i < packet["fields"].size(); ++i) {
                if (packet["fields"][i]["name"] == name) {
                    key.push_back(packet["rows"][0][i]);
                }
            }
        }
        return key;
    }
};

TEST_P(AnswerCacheTest, EveryWriterIsSeenByTheNextRead)
{
    // Another server on the same database, with its own sessions and cache, as a second
    // appserver process would have.
    ServerInstance other(m_db->name(), {}, false);
    auto direct = server::OpenStorage({m_db->name(), 5s, 1});

    struct Writer
    {
        const char* name;
        std::function<void(const json& key, double price)> write;
        unsigned short through = 0; // the server the write went through, if any
    };
    auto setItemCole = [](unsigned short port) {
        return [port](const json& key, double price) {
            json args = json::array({price});
            args.insert(args.end(), key.begin(), key.end());
            HttpResult r = CallArgs(port, "SetItemCole", args);
            ASSERT_EQ(r.status, 200) << r.body;
        };
    };
    std::vector<Writer> writers = {
        {"SetItemCole on this server", setItemCole(port()), port()},
        {"SetItemCole on another server", setItemCole(other.port()), other.port()},
        {"an UPDATE by another program",
         [&](const json& key, double price) { updateDirectly(*direct, key, price); }},
    };

    json before = items();
    EXPECT_EQ(items(), before) << "a repeated read gives the same answer";
    json key = firstKey(before);
    double price = 10;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        price += 1.25;
        // Both servers hold the list read before the change.
        items();
        CallArgs(other.port(), "GetProduto", itemArgs());
        w.write(key, price);
        for (unsigned short reader : {port(), other.port()}) {
            // On PostgreSQL a server hears of another's commit by its notification, which
            // takes a moment to arrive; the server that wrote knows at once.
            bool atOnce = GetParam() == BackendKind::Sqlite || reader == w.through;
            auto deadline = std::chrono::steady_clock::now() + (atOnce ? 0ms : 300ms);
            double seen = -1;
            do {
                HttpResult r = CallArgs(reader, "GetProduto", itemArgs());
                ASSERT_EQ(r.status, 200) << r.body;
                seen = firstOrderPrice(r.json()["result"][0]);
            } while (seen != price && std::chrono::steady_clock::now() < deadline);
            EXPECT_EQ(seen, price) << (reader == port() ? "this server" : "the other server");
        }
    }
}

// On PostgreSQL the server learns of commits from a listening session instead of reading the
// version before each answer. Without that session (ended by the database, then listening
// again), another program's changes must still be seen.
TEST_P(AnswerCacheTest, ChangesAreSeenWhileTheListeningSessionIsLostAndBack)
{
    if (GetParam() != BackendKind::Postgres) {
        GTEST_SKIP() << "SQLite reads its data version on every call";
    }
    auto direct = server::OpenStorage({m_db->name(), 5s, 1});
    json key = firstKey(items());
    auto update = [&](double price) { updateDirectly(*direct, key, price); };
    items(); // cached
    QueryText(*direct, "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity"
                       " WHERE application_name = 'appserver-versao'");
    std::this_thread::sleep_for(200ms); // the closed session is noticed at once
    update(31.5);
    EXPECT_EQ(firstOrderPrice(items()), 31.5) << "while not listening";
    std::this_thread::sleep_for(1500ms); // listening again
    items();
    update(32.5);
    std::this_thread::sleep_for(50ms); // the notification's way
    EXPECT_EQ(firstOrderPrice(items()), 32.5) << "listening again";
}

// A new session (after an outage, a restart of the database) prepares its statements again.
TEST_P(AnswerCacheTest, StatementsArePreparedAgainOnANewSession)
{
    if (GetParam() != BackendKind::Postgres) {
        GTEST_SKIP() << "SQLite sessions do not lose their statements";
    }
    auto storage = server::OpenStorage({m_db->name(), 5s, 1});
    auto backend = [&] {
        auto c = storage->acquire();
        std::array<server::SqlParam, 1> p{std::string("002")};
        auto rows = c->query("SELECT pg_backend_pid() FROM REGIAO WHERE CDREGIAO = ?", p);
        EXPECT_TRUE(rows->next());
        return std::string(rows->text(0));
    };
    std::string first = backend();
    QueryText(m_server->storage(), "SELECT pg_terminate_backend(" + first + ")");
    // The first use of the dead session may fail (503 to a client); it is then dropped.
    std::string second;
    try {
        second = backend();
    } catch (const server::StorageUnavailable&) {
        second = backend();
    }
    EXPECT_NE(second, first);
}

TEST(AnswerCache, KeepsOneVersionWithinItsBudget)
{
    auto answer = [](char c) { return server::MethodResult{std::string(180, c), 1, {}}; };
    server::AnswerCache cache(1000);
    cache.store("a", 1, answer('a'));
    cache.store("b", 1, answer('b'));
    ASSERT_TRUE(cache.find("a", 1)); // a is now used more recently than b
    cache.store("c", 1, answer('c'));
    cache.store("d", 1, answer('d'));
    cache.store("e", 1, answer('e')); // over 1000 bytes: b goes first
    EXPECT_FALSE(cache.find("b", 1));
    ASSERT_TRUE(cache.find("a", 1));
    EXPECT_EQ(cache.find("a", 1)->body, std::string(180, 'a'));
    EXPECT_TRUE(cache.find("e", 1));

    cache.store("big", 1, server::MethodResult{std::string(300, 'x'), 1, {}});
    EXPECT_FALSE(cache.find("big", 1)) << "more than a quarter of the budget is not kept";

    EXPECT_FALSE(cache.find("a", 2)) << "another version";
    cache.store("a", 1, answer('a'));
    EXPECT_FALSE(cache.find("a", 1)) << "read before the newest version: not kept";
    EXPECT_FALSE(cache.find("a", 2));
}

INSTANTIATE_TEST_SUITE_P(Backends, AnswerCacheTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
