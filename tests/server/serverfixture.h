// Starts the real server for a test: a fresh database (a SQLite file in a temporary folder, or
// a schema of its own in the PostgreSQL named by SUP_TEST_PG) with demo data dated around a
// fixed day, and the HTTP front on 127.0.0.1 with port 0 in a thread. Stopped and joined when
// the instance ends. The suite runs once per back end.
#pragma once

#include "accesslog.h"
#include "httpserver.h"
#include "requestdecoder.h"
#include "requesthandler.h"
#include "sqlconnection.h"
#include "testclient.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace servertest {

enum class BackendKind
{
    Sqlite,
    Postgres
};

//! The day the demo data is dated around: Wednesday 16/12/2026; its week runs from Sunday
//! 13/12 (host day 46369) to Saturday 19/12 (46375).
double TestToday();
constexpr double kWeekStart = 46369, kWeekEnd = 46375;

//! Brings db to the newest schema and fills it with `items` demo items dated around TestToday().
void FillTestDatabase(server::SqlConnection& db, int items);

struct ServerSetup
{
    server::HttpLimits limits;
    std::optional<std::string> token;
    int demoItems = 40;
    int workers = 4;
    int ioThreads = 2;
    std::size_t answerCacheBytes = 64 * 1024 * 1024; // on, as appserver runs by default
    std::chrono::milliseconds dbTimeout{3000};
    int poolSize = 4;
    std::FILE* accessLog = nullptr;
    server::CallLimits callLimits;
};

//! A temporary file for a server's access log (ServerSetup::accessLog), read back as text.
//! Closed when it ends: a fixture member, it outlives the server, which TearDown stops.
class AccessLogFile
{
public:
    AccessLogFile() : m_file(std::tmpfile()) {}
    ~AccessLogFile() { std::fclose(m_file); }
    AccessLogFile(const AccessLogFile&) = delete;
    AccessLogFile& operator=(const AccessLogFile&) = delete;

    std::FILE* file() const { return m_file; }
    //! Everything written so far.
    std::string text() const;

private:
    std::FILE* m_file;
};

//! The database of one test: created on construction, removed on destruction.
class TestDatabase
{
public:
    explicit TestDatabase(BackendKind kind);
    ~TestDatabase();
    //! The --db value of the database (for a second storage or a child process).
    const std::string& name() const { return m_name; }
    //! The --db value through another host and port (PostgreSQL only).
    std::string nameVia(unsigned short port) const;
    BackendKind kind() const { return m_kind; }

private:
    BackendKind m_kind;
    std::string m_name;
    std::filesystem::path m_folder;
    std::string m_schema;
};

class ServerInstance
{
public:
    //! db: the --db value of an existing test database; fills it with demo data unless filled.
    ServerInstance(const std::string& db, const ServerSetup& setup, bool fill = true);
    ~ServerInstance();

    unsigned short port() const { return m_port; }
    server::Storage& storage() { return *m_storage; }
    //! Stops serving gracefully and joins; idempotent.
    void stop();

private:
    std::unique_ptr<server::Storage> m_storage;
    std::unique_ptr<server::AccessLog> m_log;
    std::unique_ptr<server::RequestHandler> m_handler;
    std::unique_ptr<server::HttpServer> m_http;
    std::thread m_thread;
    unsigned short m_port = 0;
};

//! Skips the test when the back end is not available (PostgreSQL without SUP_TEST_PG).
bool BackendAvailable(BackendKind kind);
//! The port of the test's PostgreSQL (SUP_TEST_PG), for a relay in front of it.
unsigned short PostgresPort();

std::string BackendName(const ::testing::TestParamInfo<BackendKind>& info);
//! How test names and failure messages show a back end.
void PrintTo(BackendKind kind, std::ostream* out);

//! Base of the parameterised server tests: a database and a server per test.
class ServerTest : public ::testing::TestWithParam<BackendKind>
{
protected:
    void SetUp() override;
    void TearDown() override;
    //! The set-up of the server of this fixture; override for other limits.
    virtual ServerSetup setup() const { return {}; }
    unsigned short port() const { return m_server->port(); }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ServerInstance> m_server;
};

//! Runs a query on the test database and returns the first column of the first row as text.
std::string QueryText(server::Storage& storage, const std::string& sql);

} // namespace servertest
