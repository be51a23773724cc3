// Reused answers are never stale: a change made through this server, through another server on
// the same database, or by another program straight in the database is seen by the next read.
// A caller reads its own writes on any server: the answers carry the stored write version and a
// call that sends it on is never answered from before it. Also the cache's own bounds, and
// statements prepared again on a new database session.
#include "answercache.h"
#include "serverfixture.h"
#include "serviceerror.h"
#include "storagefactory.h"
#include "tcpproxy.h"

#include <algorithm>
#include <array>
#include <charconv>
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

// A call with header Sup-Min-Version when `minVersion` is given.
HttpResult callSeeing(unsigned short port, const std::string& method, const json& args,
                      std::optional<std::uint64_t> minVersion = std::nullopt)
{
    const std::string body = json{{"args", args}}.dump();
    std::string request = "POST /rdm/Sup03000.rdmConsListPrec/" + method +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (minVersion) {
        request += "Sup-Min-Version: " + std::to_string(*minVersion) + "\r\n";
    }
    request +=
        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return Exchange(port, request);
}

// The figure of header Sup-Data-Version; none when the answer has no such header.
std::optional<std::uint64_t> dataVersionOf(const HttpResult& r)
{
    std::string lower = r.headers;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string name = "sup-data-version:";
    const std::size_t at = lower.find(name);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::size_t start = lower.find_first_not_of(' ', at + name.size());
    std::uint64_t version = 0;
    auto [end, ec] = std::from_chars(lower.data() + start, lower.data() + lower.size(), version);
    return ec == std::errc() ? std::optional(version) : std::nullopt;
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

TEST_P(AnswerCacheTest, EveryAnswerCarriesTheStoredWriteVersionOfEveryServer)
{
    ServerInstance other(m_db->name(), {}, false);
    HttpResult read = callSeeing(port(), "GetProduto", itemArgs());
    ASSERT_EQ(read.status, 200) << read.body;
    const json key = firstKey(read.json()["result"][0]);
    const auto before = dataVersionOf(read);
    ASSERT_TRUE(before) << read.headers;
    EXPECT_GT(*before, 0u);

    json args = json::array({12.75});
    args.insert(args.end(), key.begin(), key.end());
    HttpResult write = callSeeing(port(), "SetItemCole", args);
    ASSERT_EQ(write.status, 200) << write.body;
    const auto written = dataVersionOf(write);
    ASSERT_TRUE(written) << write.headers;
    EXPECT_GT(*written, *before) << "a write advances the version";

    // Another server on the database counts alike: asked for the write, it says at least it.
    HttpResult elsewhere = callSeeing(other.port(), "GetProduto", itemArgs(), written);
    ASSERT_EQ(elsewhere.status, 200) << elsewhere.body;
    EXPECT_EQ(firstOrderPrice(elsewhere.json()["result"][0]), 12.75);
    ASSERT_TRUE(dataVersionOf(elsewhere));
    EXPECT_GE(*dataVersionOf(elsewhere), *written);

    // A refused call carries it too; the health check, outside the methods, does not.
    HttpResult refused = callSeeing(port(), "GetProduto", json::array({1}));
    EXPECT_EQ(refused.status, 400);
    ASSERT_TRUE(dataVersionOf(refused)) << refused.headers;
    EXPECT_GE(*dataVersionOf(refused), *written);
    EXPECT_FALSE(dataVersionOf(Get(port(), "/health")));
}

// A server on PostgreSQL hears of another server's commit by a notification, a moment after it;
// here its database connection is slowed down so that moment lasts. Until then it answers a
// repeated read from its cache, but not a call that sends the version the write was
// acknowledged with: that one reads the version from the database, and so the new data.
TEST_P(AnswerCacheTest, ACallThatSendsTheVersionItSawReadsItOnAServerThatHasNotHeardOfIt)
{
    if (GetParam() != BackendKind::Postgres) {
        GTEST_SKIP() << "SQLite reads its data version on every call";
    }
    TcpProxy slow(PostgresPort());
    ServerInstance late(m_db->nameVia(slow.port()), {}, false);
    const json key = firstKey(items());
    const auto price = [&](const HttpResult& r) {
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
        return firstOrderPrice(r.json()["result"][0]);
    };
    for (double written : {41.5, 42.5, 43.5}) {
        SCOPED_TRACE(written);
        slow.setDelay(0ms);
        callSeeing(late.port(), "GetProduto", itemArgs());
        const double old = price(callSeeing(late.port(), "GetProduto", itemArgs())); // cached
        std::this_thread::sleep_for(100ms); // the listener's heartbeat in flight has come back
        slow.setDelay(150ms);

        json args = json::array({written});
        args.insert(args.end(), key.begin(), key.end());
        HttpResult write = callSeeing(port(), "SetItemCole", args);
        ASSERT_EQ(write.status, 200) << write.body;
        ASSERT_TRUE(dataVersionOf(write));

        // The window the version closes: without it, the late server still answers from before.
        EXPECT_EQ(price(callSeeing(late.port(), "GetProduto", itemArgs())), old);
        HttpResult seeing = callSeeing(late.port(), "GetProduto", itemArgs(), dataVersionOf(write));
        EXPECT_EQ(price(seeing), written);
        ASSERT_TRUE(dataVersionOf(seeing));
        EXPECT_GE(*dataVersionOf(seeing), *dataVersionOf(write));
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
                       " WHERE application_name = 'appserver-versao ' || current_schema()");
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
    auto answer = [](char c) {
        return std::make_shared<const server::KeptAnswer>(std::string(180, c));
    };
    server::AnswerCache cache(1000);
    cache.store("a", 1, answer('a'), 1);
    cache.store("b", 1, answer('b'), 1);
    ASSERT_TRUE(cache.find("a", 1)); // a is now used more recently than b
    cache.store("c", 1, answer('c'), 1);
    cache.store("d", 1, answer('d'), 1);
    cache.store("e", 1, answer('e'), 1); // over 1000 bytes: b goes first
    EXPECT_FALSE(cache.find("b", 1));
    ASSERT_TRUE(cache.find("a", 1));
    EXPECT_EQ(cache.find("a", 1)->kept->text(), std::string(180, 'a'));
    EXPECT_TRUE(cache.find("e", 1));

    cache.store("big", 1, std::make_shared<const server::KeptAnswer>(std::string(300, 'x')), 1);
    EXPECT_FALSE(cache.find("big", 1)) << "more than a quarter of the budget is not kept";

    EXPECT_FALSE(cache.find("a", 2)) << "another version";
    cache.store("a", 1, answer('a'), 1);
    EXPECT_FALSE(cache.find("a", 1)) << "read before the newest version: not kept";
    EXPECT_FALSE(cache.find("a", 2));
}

INSTANTIATE_TEST_SUITE_P(Backends, AnswerCacheTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
