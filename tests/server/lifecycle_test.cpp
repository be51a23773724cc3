// The life of the server: shutdown on SIGTERM with a request in flight (the real appserver as a
// child process), and storage that goes away and comes back.
#include "serverfixture.h"
#include "storagefactory.h"
#include "tcpproxy.h"

#include <csignal>
#include <cstdint>
#include <fstream>
#include <future>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn takes the child's environment as an argument. Both places below that start appserver
// pass environ, so a variable set or unset in this test process reaches the child.
extern char** environ;

using namespace servertest;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The storage and its lease live inside this function alone and are destroyed on return, so the
// filling leaves no session open beside the server that a test starts next.
void fill(const std::string& db)
{
    auto storage = server::OpenStorage({db, 5s, 1});
    auto c = storage->acquire();
    FillTestDatabase(*c, 40);
}

// Gives the six key values in the order that priceArgs and keyCondition rely on. The ORDER BY
// makes the choice repeatable, so two calls on unchanged data name the same item.
json firstItemKey(server::Storage& storage)
{
    auto c = storage.acquire();
    auto rows = c->query("SELECT CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, CDFORNECED, CDPRODUTO"
                         "  FROM ITEMCOLEPRECO"
                         " ORDER BY CDFILIAL, NRCOLEPRECO, CDMARCA, CDFORNECED, CDPRODUTO");
    EXPECT_TRUE(rows->next());
    json key = json::array();
    for (int i = 0; i < 6; ++i) {
        key.push_back(std::string(rows->text(i)));
    }
    return key;
}

// SetItemCole takes the price first and the item's key after it: 77.5 and a six-part key give an
// array of seven arguments.
json priceArgs(double price, const json& key)
{
    json args = json::array({price});
    args.insert(args.end(), key.begin(), key.end());
    return args;
}

// The values are matched to kColumns by position, so the key must come in the order of
// firstItemKey. The result starts with a blank and WHERE, ready to follow a table name or a SET
// clause.
std::string keyCondition(const json& key)
{
    static const char* kColumns[] = {"CDFILIAL", "NRCOLEPRECO", "CDMARCA",
                                     "CDREGIAO", "CDFORNECED",  "CDPRODUTO"};
    std::string s = " WHERE ";
    for (int i = 0; i < 6; ++i) {
        s += std::string(i ? " AND " : "") + kColumns[i] + " = '" + key[i].get<std::string>() + "'";
    }
    return s;
}

//! Holds the write lock on an item from a session of its own until release().
class ItemLock
{
public:
    ItemLock(const std::string& db, const json& key)
        : m_storage(server::OpenStorage({db, 5s, 1})), m_lease(m_storage->acquire())
    {
        // The transaction stays open after the constructor, and that is what holds the lock. On
        // PostgreSQL it covers the updated row; on SQLite it keeps out other writers of the whole
        // file.
        m_lease->begin(true);
        m_lease->execute("UPDATE ITEMCOLEPRECO SET VRPRECOVNDORDEM = 1" + keyCondition(key));
    }
    // Commits instead of rolling back, so the item is left with order price 1 until somebody
    // writes it again. Tests that look at the price afterwards must expect that.
    void release() { m_lease->commit(); }

private:
    // Declared before the lease because members are built in this order and destroyed in reverse:
    // the lease comes from the storage and must be gone before it.
    std::unique_ptr<server::Storage> m_storage;
    server::Storage::Lease m_lease;
};

class LifecycleTest : public ::testing::TestWithParam<BackendKind>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the bodies may take m_db as set.
        if (!BackendAvailable(GetParam())) {
            GTEST_SKIP() << "PostgreSQL tests need SUP_TEST_PG";
        }
        m_db = std::make_unique<TestDatabase>(GetParam());
        fill(m_db->name());
    }
    std::unique_ptr<TestDatabase> m_db;
};

//! The real appserver as a child process on a free loopback port.
class AppserverProcess
{
public:
    // Listening on port 0 lets the system choose a free port, which the child reports through the
    // port file. The constructor returns once that port is read, or with port() still 0 when none
    // came.
    explicit AppserverProcess(const std::string& db)
    {
        // A file left by an earlier run would be read as this child's port before the child has
        // written its own.
        std::remove(m_portFile.c_str());
        std::vector<std::string> args = {
            APPSERVER_PATH, "--db",         db,    "--listen",        "127.0.0.1:0", "--port-file",
            m_portFile,     "--access-log", "off", "--db-timeout-ms", "8000"};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        // posix_spawn finds the end of the arguments by this null pointer. The other pointers lead
        // into args, which must not change or go away before the call.
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return;
        }
        // Looks up to 100 times, 50 ms apart, so a start may take about 5 seconds. A missing or
        // still empty file leaves the port at 0 and the loop goes on.
        for (int i = 0; i < 100 && !m_port; ++i) {
            std::this_thread::sleep_for(50ms);
            std::ifstream in(m_portFile);
            in >> m_port;
        }
    }
    ~AppserverProcess()
    {
        // running() also collects a child that has ended by itself. The kill is followed by a
        // blocking wait so that no zombie process stays behind.
        if (m_pid && running()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::remove(m_portFile.c_str());
    }
    // A copy would hold the same process id and port file, and the first of the two to be
    // destroyed would end the child under the other.
    AppserverProcess(const AppserverProcess&) = delete;
    AppserverProcess& operator=(const AppserverProcess&) = delete;

    pid_t pid() const { return m_pid; }
    //! 0 when it did not start.
    unsigned short port() const { return m_port; }
    bool running()
    {
        // An exited child can be waited for just once. Its end is therefore remembered here, and
        // later calls neither wait again nor overwrite m_status.
        if (m_exited) {
            return false;
        }
        m_exited = ::waitpid(m_pid, &m_status, WNOHANG) == m_pid;
        return !m_exited;
    }
    //! The wait status once it has exited.
    int status() const { return m_status; }

private:
    // The process id keeps test programs running side by side apart, and the object's address does
    // the same for two children alive in one program.
    std::string m_portFile = ::testing::TempDir() + "appserver-port-" + std::to_string(::getpid()) +
                             "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    pid_t m_pid = 0;
    unsigned short m_port = 0;
    bool m_exited = false;
    int m_status = 0;
};

TEST_P(LifecycleTest, SigtermLetsTheRequestInFlightFinishAndExitsZero)
{
    auto reader = server::OpenStorage({m_db->name(), 5s, 1});
    json key = firstItemKey(*reader);
    AppserverProcess appserver(m_db->name());
    unsigned short port = appserver.port();
    ASSERT_NE(port, 0) << "appserver did not start";

    auto lock = std::make_unique<ItemLock>(m_db->name(), key);
    auto inFlight = std::async(std::launch::async,
                               [&] { return CallArgs(port, "SetItemCole", priceArgs(77.5, key)); });
    std::this_thread::sleep_for(400ms); // the call now waits for the lock
    ASSERT_EQ(::kill(appserver.pid(), SIGTERM), 0);
    // Leaves the child time to act on the signal and close its listening socket while the held
    // lock still keeps the first request unanswered.
    std::this_thread::sleep_for(300ms);
    EXPECT_THROW(TestConnection refused(port), std::runtime_error) << "no new connections";
    // The waiting update can go on only after this commit, so its 77.5 is written over the lock's
    // own price of 1.
    lock->release();

    HttpResult r = inFlight.get();
    EXPECT_EQ(r.status, 200) << r.transportError << r.body;
    for (int i = 0; i < 100 && appserver.running(); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(appserver.running()) << "appserver did not stop";
    int status = appserver.status();
    // WIFEXITED tells a normal end from one by the signal itself: a process that SIGTERM simply
    // killed has no exit code and fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // Four characters are compared, so further digits in a back end's text for the number do not
    // matter.
    EXPECT_EQ(QueryText(*reader, "SELECT VRPRECOVNDORDEM FROM ITEMCOLEPRECO" + keyCondition(key))
                  .substr(0, 4),
              "77.5");
}

// A fault on one connection (a trailer Beast cannot store raised an exception out of the
// parser) ends that connection only; the process goes on serving.
TEST_P(LifecycleTest, AFaultOnOneConnectionLeavesTheProcessServing)
{
    AppserverProcess appserver(m_db->name());
    ASSERT_NE(appserver.port(), 0) << "appserver did not start";
    // The chunk size is hexadecimal: 11 means 17 bytes, the length of the JSON text after it. The
    // 0 line ends the body, and the trailer follows where the headers of a chunked message may
    // continue.
    const std::string head = "POST /rdm/Sup03000.rdmConsListPrec/GetParaSupri HTTP/1.1\r\n"
                             "Host: a\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "11\r\n{\"args\":[\"0001\"]}\r\n0\r\n";
    for (const std::string& trailer :
         {"X-T: " + std::string(70000, 'a'), std::string(70000, 'N') + ": a"}) {
        TestConnection c(appserver.port());
        c.send(head + trailer + "\r\n\r\n");
        HttpResult r = c.read(5s);
        EXPECT_EQ(r.status, 431) << r.transportError;
        // Gives a failing process time to end before running() asks; without the pause a crash
        // just after the answer could be missed.
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(appserver.running()) << "appserver ended, status " << appserver.status();
        EXPECT_EQ(Get(appserver.port(), "/health").status, 200);
    }
}

// Starts appserver with the arguments; 0 when it could not be started.
pid_t spawnAppserver(std::vector<std::string> args)
{
    // The program's path becomes argv[0], so callers pass the options alone. The vector is taken
    // by value because posix_spawn wants writable strings.
    args.insert(args.begin(), APPSERVER_PATH);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// The exit status of a started appserver: -1 killed by a signal, -2 still running after
// `limit` (then killed).
int exitStatusOf(pid_t pid, std::chrono::milliseconds limit = 5s)
{
    int status = 0;
    // The limit is counted in sleeps of 10 ms: 5 s means 500 looks at the child. A child that
    // ended is collected here, so its id must not be waited for again.
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -2;
}

// Runs appserver with the arguments and returns its exit status (killed after 5 s).
int runAppserver(std::vector<std::string> args)
{
    pid_t pid = spawnAppserver(std::move(args));
    // A child that could not be started also gives -1, which matches none of the exit codes 0, 1
    // and 2 that the tests expect.
    return pid ? exitStatusOf(pid) : -1;
}

TEST(AppserverCommandLine, RefusesToListenBeyondLoopbackWithoutAToken)
{
    TestDatabase db(BackendKind::Sqlite);
    ::unsetenv("SUP_TOKEN");
    ::unsetenv("SUP_TOKEN_FILE");
    EXPECT_EQ(runAppserver({"--db", db.name(), "--listen", "0.0.0.0:0", "--access-log", "off"}), 2);
    EXPECT_EQ(runAppserver({"--db", db.name(), "--no-such-option"}), 2);
    EXPECT_EQ(runAppserver({"--help"}), 0);
    // The order of these two runs matters: the first fills the new database and gives 0, the
    // second finds it filled and gives 1.
    EXPECT_EQ(runAppserver({"--db", db.name(), "--init-demo", "--items", "10"}), 0);
    EXPECT_EQ(runAppserver({"--db", db.name(), "--init-demo"}), 1) << "a filled database is kept";
}

// A fill of demo data and a serving start on a database that does not exist yet, at the same
// moment: opening it and creating the schema wait their turn like any write, so both succeed.
class StartRaceTest : public ::testing::TestWithParam<BackendKind>
{
};

TEST_P(StartRaceTest, AFillOfDemoDataAndAServingStartOnANewDatabaseBothSucceed)
{
    if (!BackendAvailable(GetParam())) {
        GTEST_SKIP() << "PostgreSQL tests need SUP_TEST_PG";
    }
    // Whether the two starts collide depends on timing, so the race is run several times, each on
    // a database of its own.
    const int tries = GetParam() == BackendKind::Sqlite ? 40 : 10;
    for (int i = 0; i < tries; ++i) {
        TestDatabase db(GetParam());
        pid_t demo = spawnAppserver(
            {"--db", db.name(), "--init-demo", "--items", "20", "--today", "2026-12-16"});
        ASSERT_NE(demo, 0);
        // The constructor waits for the port while the fill is still under way, so both processes
        // open the new database together.
        AppserverProcess serving(db.name());
        // The fill must have ended before GetParaSupri is called below, since the branch it asks
        // for comes from the demo data.
        EXPECT_EQ(exitStatusOf(demo, 30s), 0) << "the fill of try " << i;
        ASSERT_NE(serving.port(), 0)
            << "try " << i << ": the serving start ended, status " << serving.status();
        EXPECT_TRUE(serving.running()) << "try " << i;
        EXPECT_EQ(Get(serving.port(), "/health").status, 200) << "try " << i;
        HttpResult r = CallArgs(serving.port(), "GetParaSupri", json::array({"0001"}));
        EXPECT_EQ(r.status, 200) << "try " << i << ": " << r.transportError << r.body;
        // The EXPECT checks do not leave the loop by themselves. Stopping at the first bad try
        // keeps one failure from being reported again for the tries after it.
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StartRaceTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

TEST_P(LifecycleTest, StorageThatGoesAwayGives503AndComesBackByItself)
{
    // This reader goes straight to the database and not through the proxy, so it can look at the
    // stored price whatever the proxy does.
    auto reader = server::OpenStorage({m_db->name(), 5s, 1});
    json key = firstItemKey(*reader);
    ServerSetup setup;
    setup.dbTimeout = 1000ms;
    // Declared before the server instance and therefore destroyed after it, so the server never
    // outlives the proxy it connects through.
    std::unique_ptr<TcpProxy> proxy;
    std::string db = m_db->name();
    if (GetParam() == BackendKind::Postgres) {
        proxy = std::make_unique<TcpProxy>(PostgresPort());
        db = m_db->nameVia(proxy->port());
    }
    ServerInstance instance(db, setup, false);
    ASSERT_EQ(CallArgs(instance.port(), "GetParaSupri", {"0001"}).status, 200);

    // Away: the PostgreSQL connection is cut; the SQLite file is locked by another writer.
    std::unique_ptr<ItemLock> lock;
    if (proxy) {
        proxy->cut();
    } else {
        // The lock stops writers and not readers, which is why the refused read and the failing
        // health check below are expected with the proxy alone.
        lock = std::make_unique<ItemLock>(m_db->name(), key);
    }
    auto t0 = std::chrono::steady_clock::now();
    HttpResult write = CallArgs(instance.port(), "SetItemCole", priceArgs(55.5, key));
    EXPECT_EQ(write.status, 503) << write.body;
    EXPECT_EQ(write.json()["error"]["code"], "ARMAZENAMENTO_INDISPONIVEL");
    EXPECT_EQ(write.json()["error"]["message"],
              "Banco de dados indisponível. Tente novamente em instantes.")
        << "the engine's words stay in the log";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "within the deadline";
    if (proxy) {
        // Another branch: the answer for 0001 may still come from the answer cache.
        EXPECT_EQ(CallArgs(instance.port(), "GetParaSupri", {"0002"}).status, 503);
        EXPECT_EQ(Get(instance.port(), "/health").status, 503);
    }

    // Back.
    if (proxy) {
        proxy->restore();
    } else {
        lock->release();
    }
    // On SQLite the price is now the 1 committed by the lock, on PostgreSQL the one from before
    // the cut; 55.5 would mean that the refused call was carried out after all.
    EXPECT_NE(QueryText(*reader, "SELECT VRPRECOVNDORDEM FROM ITEMCOLEPRECO" + keyCondition(key))
                  .substr(0, 4),
              "55.5")
        << "a refused write is not stored";
    EXPECT_EQ(Get(instance.port(), "/health").status, 200);
    HttpResult again = CallArgs(instance.port(), "SetItemCole", priceArgs(66.5, key));
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(QueryText(*reader, "SELECT VRPRECOVNDORDEM FROM ITEMCOLEPRECO" + keyCondition(key))
                  .substr(0, 4),
              "66.5");
}

TEST(PostgresOutage, ADatabaseThatStopsAnsweringGives503WithinTheDeadline)
{
    if (!BackendAvailable(BackendKind::Postgres)) {
        GTEST_SKIP() << "PostgreSQL tests need SUP_TEST_PG";
    }
    TestDatabase db(BackendKind::Postgres);
    fill(db.name());
    TcpProxy proxy(PostgresPort());
    ServerSetup setup;
    setup.dbTimeout = 1000ms;
    ServerInstance instance(db.nameVia(proxy.port()), setup, false);
    ASSERT_EQ(CallArgs(instance.port(), "GetParaSupri", {"0001"}).status, 200);

    // Unlike a cut, a freeze reports no error to the server: its connections stay open and silent,
    // so nothing but its own time limits can end the call.
    proxy.freeze();
    for (int i = 0; i < 2; ++i) { // a pooled session, then a new connection that gets no answer
        auto t0 = std::chrono::steady_clock::now();
        // Another branch: the answer for 0001 may still come from the answer cache.
        HttpResult r = CallArgs(instance.port(), "GetParaSupri", {"0002"});
        EXPECT_EQ(r.status, 503) << r.transportError << r.body;
        // The bound leaves room over the 1 s database timeout, yet fails a call that waits for the
        // network's own much longer limits.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s) << "call " << i;
    }
    proxy.thaw();
    HttpResult back = CallArgs(instance.port(), "GetParaSupri", {"0001"});
    EXPECT_EQ(back.status, 200) << back.body;
}

INSTANTIATE_TEST_SUITE_P(Backends, LifecycleTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
