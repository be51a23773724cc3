// Concurrent order-price writes on the same and on different items: every write that was
// acknowledged is in the database afterwards, read through a session of its own.
#include "serverfixture.h"
#include "storagefactory.h"

#include <atomic>
#include <map>
#include <thread>

using namespace servertest;
using nlohmann::json;

namespace {

// Eight workers match the eight writing threads of the test, so a call from every thread can be in
// progress at once and the writes really overlap.
class ConcurrencyTest : public ServerTest
{
protected:
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.workers = 8;
        return s;
    }
};

// Returns the first count item keys in a fixed order, or fewer when the table holds fewer rows,
// which is why callers assert the size. The six parts stand in the order SetItemCole takes them
// after the price, so a key can be appended to the arguments as it is.
std::vector<json> itemKeys(server::Storage& storage, int count)
{
    auto c = storage.acquire();
    auto rows = c->query("SELECT CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, CDFORNECED, CDPRODUTO"
                         "  FROM ITEMCOLEPRECO"
                         " ORDER BY CDFILIAL, NRCOLEPRECO, CDMARCA, CDFORNECED, CDPRODUTO");
    std::vector<json> keys;
    // The size is tested before next(), so no row is fetched beyond the last one wanted.
    while (static_cast<int>(keys.size()) < count && rows->next()) {
        json key = json::array();
        for (int i = 0; i < 6; ++i) {
            key.push_back(std::string(rows->text(i)));
        }
        keys.push_back(key);
    }
    return keys;
}

// Binds the key parts to the six placeholders in array order, so the WHERE clause must name the
// columns in the order itemKeys selects them. A NULL price comes back as -1, a value no test here
// writes.
double storedPrice(server::Storage& storage, const json& key)
{
    auto c = storage.acquire();
    std::vector<server::SqlParam> p;
    for (const json& k : key) {
        p.emplace_back(k.get<std::string>());
    }
    auto rows = c->query("SELECT VRPRECOVNDORDEM FROM ITEMCOLEPRECO WHERE CDFILIAL = ? AND "
                         "NRCOLEPRECO = ? AND CDMARCA = ? AND CDREGIAO = ? AND CDFORNECED = ? AND "
                         "CDPRODUTO = ?",
                         p);
    EXPECT_TRUE(rows->next());
    return rows->isNull(0) ? -1 : rows->real(0);
}

TEST_P(ConcurrencyTest, EveryAcknowledgedWriteIsStored)
{
    constexpr int kThreads = 8, kWrites = 20;
    // One key more than threads: keys[0] to keys[7] belong to one thread each and keys[8] is the
    // item all of them write.
    std::vector<json> keys = itemKeys(m_server->storage(), kThreads + 1);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(kThreads + 1));
    const json shared = keys.back();

    // Sized before the threads start, and thread t touches only element t, so these vectors need
    // no lock. The -1 stands for no acknowledged write.
    std::vector<double> lastOwn(kThreads, -1);
    std::vector<std::vector<double>> sharedWrites(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                // Tells thread and pass apart: thread 3 in pass 7 writes 3007.25. Passes stay
                // below 1000, so no two threads share a value, and a quarter is exact in binary,
                // so the stored price can be compared with ==.
                double value = t * 1000 + i + 0.25;
                for (bool toShared : {false, true}) {
                    json args = json::array({value});
                    const json& key = toShared ? shared : keys[t];
                    args.insert(args.end(), key.begin(), key.end());
                    HttpResult r = CallArgs(port(), "SetItemCole", args);
                    if (r.status != 200) {
                        // The thread gives up at its first refused call; the values recorded so
                        // far are the acknowledged ones and are still checked below.
                        failures[t] = r.transportError + r.body;
                        return;
                    }
                    (toShared ? sharedWrites[t].emplace_back(value) : lastOwn[t]) = value;
                }
            }
        });
    }
    // The vectors filled by the threads may be read only after these joins.
    for (auto& th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
    }
    m_server->stop();

    // A storage of its own, so nothing is read from the server's sessions.
    auto reader = server::OpenStorage({m_db->name(), std::chrono::seconds(5), 1});
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(storedPrice(*reader, keys[t]), lastOwn[t]) << "item of thread " << t;
    }
    // Which thread writes last is open, but a thread sends its next write after the previous
    // answer. If thread 2 ended with 2019.25, finding 2005.25 here would mean that a later
    // acknowledged write was lost.
    double finalShared = storedPrice(*reader, shared);
    bool isALastWrite = false;
    for (const auto& writes : sharedWrites) {
        isALastWrite = isALastWrite || (!writes.empty() && writes.back() == finalShared);
    }
    EXPECT_TRUE(isALastWrite) << "the shared item holds " << finalShared
                              << ", which is no thread's last write";
}

// Ordinary contention: 32 writers on items of their own and a reader of the long list at the
// same time, with a storage deadline of one second. No write may fail for want of the lock.
class ContendedWritersTest : public ServerTest
{
protected:
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.workers = 32;
        s.poolSize = 32; // every writer on a session of its own, as with appserver's defaults
        s.dbTimeout = std::chrono::milliseconds(1000);
        return s;
    }
};

TEST_P(ContendedWritersTest, NoWriteFailsUnderThirtyTwoWritersAndAReader)
{
    constexpr int kWriters = 32, kWrites = 150;
    // No two writers share a row. On SQLite they still compete, because it admits one writer per
    // database at a time.
    std::vector<json> keys = itemKeys(m_server->storage(), kWriters);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(kWriters));
    // The reader runs until this count reaches 0, so it overlaps the writers to the end.
    std::atomic<int> writersLeft{kWriters};
    std::vector<std::string> failures(kWriters);
    std::string readFailure;
    std::thread reader([&] {
        while (writersLeft > 0) {
            HttpResult r =
                CallArgs(port(), "GetProduto",
                         {kWeekStart, kWeekEnd, 1, "002", "SUP", "0001", "T", "", false, false});
            if (r.status != 200) {
                readFailure = std::to_string(r.status) + r.transportError + r.body;
                return;
            }
        }
    });
    std::vector<std::thread> writers;
    writers.reserve(kWriters);
    for (int t = 0; t < kWriters; ++t) {
        writers.emplace_back([&, t] {
            // All 150 writes of a thread go over this one connection, each sent after the answer
            // to the previous one was read.
            TestConnection c(port());
            for (int i = 0; i < kWrites && failures[t].empty(); ++i) {
                json args = json::array({t * 1000 + i + 0.5});
                args.insert(args.end(), keys[t].begin(), keys[t].end());
                std::string body = json{{"args", args}}.dump();
                c.send("POST /rdm/Sup03000.rdmConsListPrec/SetItemCole HTTP/1.1\r\nHost: a\r\n"
                       "Content-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
                // Ten seconds is well above the storage deadline of one second, so a write that
                // misses the lock is seen as the server's own answer and not as a client timeout.
                HttpResult r = c.read(std::chrono::seconds(10));
                if (r.status != 200) {
                    failures[t] = "write " + std::to_string(i) + ": " + std::to_string(r.status) +
                                  r.transportError + r.body;
                }
            }
            // Reached after a failure too, since a failure ends the loop and does not return;
            // otherwise the reader would go on forever.
            --writersLeft;
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    reader.join();
    for (int t = 0; t < kWriters; ++t) {
        EXPECT_EQ(failures[t], "") << "writer " << t;
    }
    EXPECT_EQ(readFailure, "");
    for (int t = 0; t < kWriters; ++t) {
        // The last pass is 149, so writer 3 must leave 3149.5. This reads through the storage of
        // the server, which is still running.
        EXPECT_EQ(storedPrice(m_server->storage(), keys[t]), t * 1000 + kWrites - 1 + 0.5)
            << "writer " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ContendedWritersTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, ConcurrencyTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
