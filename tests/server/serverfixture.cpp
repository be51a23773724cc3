/*
 * Gives a server test a database of its own and a running HTTP server on top of it.
 * ServerTest::SetUp makes a TestDatabase and passes its name to ServerInstance, which opens the
 * storage, fills it with demo data and serves it from a thread until stop. TearDown ends the
 * server first, so its storage is closed before the database's folder or schema is removed. The
 * PostgreSQL paths take their connection string from the environment, so they may run only where
 * BackendAvailable returns true.
 */
#include "serverfixture.h"

#include "demodata.h"
#include "schema.h"
#include "sqldates.h"
#include "storagefactory.h"

#include <atomic>
#include <cstdlib>
#include <regex>
#include <unistd.h>

namespace servertest {

namespace {

std::atomic<int> g_counter{0};

const char* postgresConninfo()
{
    const char* pg = std::getenv("SUP_TEST_PG");
    // An empty variable counts as unset, so the PostgreSQL tests are skipped instead of connecting
    // with an empty string.
    return pg && *pg ? pg : nullptr;
}

} // namespace

double TestToday()
{
    // Host day 46372, the middle of the week from kWeekStart (46369) to kWeekEnd (46375).
    return server::HostDate(2026, 12, 16);
}

void FillTestDatabase(server::SqlConnection& db, int items)
{
    server::MigrateSchema(db);
    server::DemoOptions demo;
    demo.items = items;
    demo.today = TestToday();
    server::FillDemoData(db, demo);
}

bool BackendAvailable(BackendKind kind)
{
    return kind == BackendKind::Sqlite || postgresConninfo() != nullptr;
}

std::string BackendName(const ::testing::TestParamInfo<BackendKind>& info)
{
    return info.param == BackendKind::Sqlite ? "Sqlite" : "Postgres";
}

void PrintTo(BackendKind kind, std::ostream* out)
{
    *out << (kind == BackendKind::Sqlite ? "SQLite" : "PostgreSQL");
}

unsigned short PostgresPort()
{
    std::smatch m;
    // The match keeps iterators into this string, so it has to be a named variable that outlives
    // m.
    const std::string conninfo = postgresConninfo() ? postgresConninfo() : "";
    if (std::regex_search(conninfo, m, std::regex("port=([0-9]+)"))) {
        return static_cast<unsigned short>(std::stoi(m[1]));
    }
    return 5432;
}

TestDatabase::TestDatabase(BackendKind kind) : m_kind(kind)
{
    // The counter separates the databases of one process, the process id those of test processes
    // running side by side.
    int n = ++g_counter;
    if (kind == BackendKind::Sqlite) {
        m_folder = std::filesystem::temp_directory_path() /
                   ("sup-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        std::filesystem::create_directories(m_folder);
        m_name = "sqlite:" + (m_folder / "test.sqlite").string();
        return;
    }
    // The leading letter lets the name stand unquoted in SQL: process 4321 gets t4321_1 for its
    // first database.
    m_schema = "t" + std::to_string(::getpid()) + "_" + std::to_string(n);
    auto admin = server::OpenStorage({postgresConninfo(), std::chrono::seconds(10), 1});
    // A schema left by an earlier process with the same id would make CREATE SCHEMA fail, hence
    // the drop first.
    admin->acquire()->executeScript("DROP SCHEMA IF EXISTS " + m_schema +
                                    " CASCADE; CREATE SCHEMA " + m_schema);
    // The search path travels in the connection string, so each connection opened by this name
    // works in the test's schema without naming it.
    m_name = std::string(postgresConninfo()) + " options='-csearch_path=" + m_schema + "'";
}

TestDatabase::~TestDatabase()
{
    if (m_kind == BackendKind::Sqlite) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        return;
    }
    // An exception leaving a destructor would end the whole test program; here it becomes a
    // failure of the current test.
    try {
        auto admin = server::OpenStorage({postgresConninfo(), std::chrono::seconds(10), 1});
        admin->acquire()->executeScript("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "dropping the test schema: " << e.what();
    }
}

std::string TestDatabase::nameVia(unsigned short port) const
{
    return m_name + " host=127.0.0.1 port=" + std::to_string(port);
}

ServerInstance::ServerInstance(const std::string& db, const ServerSetup& setup, bool fill)
{
    m_storage = server::OpenStorage({db, setup.dbTimeout, setup.poolSize});
    if (fill) {
        auto c = m_storage->acquire();
        FillTestDatabase(*c, setup.demoItems);
    }
    m_log = std::make_unique<server::AccessLog>(setup.accessLog);
    m_handler = std::make_unique<server::RequestHandler>(*m_storage, setup.token,
                                                         setup.answerCacheBytes, setup.callLimits);
    server::HttpServerConfig config;
    // Port 0 lets the system pick a free port, so m_port can be read only after start().
    config.endpoint = {boost::asio::ip::make_address("127.0.0.1"), 0};
    config.limits = setup.limits;
    config.workers = setup.workers;
    config.ioThreads = setup.ioThreads;
    m_http = std::make_unique<server::HttpServer>(config, *m_handler, *m_log);
    m_http->start();
    m_port = m_http->port();
    // Started last: if an earlier step throws, there is no running thread left to join.
    m_thread = std::thread([this] { m_http->run(); });
}

ServerInstance::~ServerInstance()
{
    stop();
}

void ServerInstance::stop()
{
    // After the first join the thread is no longer joinable, which makes a second call, such as
    // the destructor's, do nothing.
    if (m_thread.joinable()) {
        m_http->shutdown();
        m_thread.join();
    }
}

std::string AccessLogFile::text() const
{
    std::fflush(m_file);
    std::rewind(m_file);
    std::string text;
    char buf[4096];
    // Reading up to end-of-file also leaves the position at the end, where the next log line must
    // be written.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, m_file)) {
        text.append(buf, n);
    }
    return text;
}

void ServerTest::SetUp()
{
    if (!BackendAvailable(GetParam())) {
        GTEST_SKIP() << "PostgreSQL tests need SUP_TEST_PG (scripts/test sets it; or run "
                        "eval \"$(scripts/postgres-env start)\" first)";
    }
    m_db = std::make_unique<TestDatabase>(GetParam());
    // setup() is virtual and is called here, not in a constructor, so a derived fixture's override
    // takes effect.
    m_server = std::make_unique<ServerInstance>(m_db->name(), setup());
}

void ServerTest::TearDown()
{
    m_server.reset();
    m_db.reset();
}

std::string QueryText(server::Storage& storage, const std::string& sql)
{
    auto c = storage.acquire();
    auto rows = c->query(sql);
    // No row and a NULL value both give an empty string.
    if (!rows->next() || rows->isNull(0)) {
        return {};
    }
    return std::string(rows->text(0));
}

} // namespace servertest
