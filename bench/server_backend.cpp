/*
 * Prepares a demo database, starts appserver on it as a child process, and opens the same database
 * in this process through the storage library. Construction runs in a fixed order: the database is
 * filled, the server is polled until it answers /health, and then the storage is opened. SQLite
 * and PostgreSQL share that path and differ in what m_db holds and in whether m_databaseName is
 * set, which also decides on the final drop. Teardown goes the other way: storage, server,
 * database.
 */
#include "server_backend.h"

#include "server_httpclient.h"
#include "storagefactory.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <libpq-fe.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace serverbench {

namespace fs = std::filesystem;

namespace {

// Quotes a value for a key=value connection string, where a quote or backslash inside the quotes
// takes a backslash: it's becomes 'it\'s'. An empty value gives '', which still parses.
std::string quotedConninfoValue(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

} // namespace

// libpq parses the settings, so a URI and a key=value string both come out as key=value text. With
// database supbench_77, "host=db1 dbname=app" becomes "host='db1' dbname='supbench_77'".
std::string WithDatabase(const std::string& conninfo, const std::string& database)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        // libpq leaves the error pointer null when it could not allocate the message.
        std::string message = error ? error : "out of memory";
        PQfreemem(error);
        throw std::runtime_error("SUP_BENCH_PG is not a connection string: " + message);
    }
    std::string out;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        std::string key = o->keyword;
        if (key == "dbname") {
            continue;
        }
        // The array lists every option libpq knows, and those that were not given have a null
        // value.
        if (o->val && *o->val) {
            out += key + "=" + quotedConninfoValue(o->val) + " ";
        }
    }
    PQconninfoFree(options);
    return out + "dbname=" + quotedConninfoValue(database);
}

// Opens a connection for this one statement and closes it again. Sent alone, the statement runs
// outside a transaction block, which CREATE DATABASE, DROP DATABASE and VACUUM require. A
// statement that returns rows counts as failed, because its status is not PGRES_COMMAND_OK.
void RunAdmin(const std::string& conninfo, const std::string& sql)
{
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot connect to PostgreSQL: " + message);
    }
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr); // "does not exist, skipping"
    PGresult* r = PQexec(conn, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // Copied before PQclear, which frees the text that the result owns.
    std::string message = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(conn);
    if (!ok) {
        throw std::runtime_error(sql + ": " + message);
    }
}

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// m_dir takes its prefix from m_name, so m_name has to stay declared before it. An empty db
// selects SQLite, whose path can be built once the folder exists.
Backend::Backend(std::string name, const DemoSettings& demo, std::string db,
                 std::string adminConninfo, std::string databaseName)
    : m_name(std::move(name)), m_dir("sup-bench-" + m_name), m_db(std::move(db)),
      m_adminConninfo(std::move(adminConninfo)), m_databaseName(std::move(databaseName))
{
    if (m_db.empty()) { // SQLite: a file of our own folder
        m_db = "sqlite:" + (m_dir.path() / "demo.sqlite").string();
    }
    fill(demo);
    serve(demo);
    m_storage = server::OpenStorage({m_db, std::chrono::milliseconds(30000), 2});
}

std::unique_ptr<Backend> Backend::Sqlite(const DemoSettings& demo)
{
    return std::unique_ptr<Backend>(new Backend("sqlite", demo, {}, {}, {}));
}

// The process id in the name keeps benchmarks running at the same time on one server apart.
std::unique_ptr<Backend> Backend::Postgres(const DemoSettings& demo, const std::string& conninfo)
{
    std::string database = "supbench_" + std::to_string(getpid());
    RunAdmin(conninfo, "DROP DATABASE IF EXISTS " + database);
    RunAdmin(conninfo, "CREATE DATABASE " + database);
    try {
        return std::unique_ptr<Backend>(
            new Backend("postgres", demo, WithDatabase(conninfo, database), conninfo, database));
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the new database is dropped
        // here. FORCE ends sessions still connected to it, which would otherwise make the drop
        // fail.
        RunAdmin(conninfo, "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        throw;
    }
}

// Our own sessions and the server's go before the drop. A failing drop is printed, since an
// exception leaving a destructor would end the program. The folder outlives this body, so the
// server has stopped before its files are removed.
Backend::~Backend()
{
    m_storage.reset();
    if (m_server) {
        m_server->stop(SIGTERM);
    }
    if (!m_databaseName.empty()) {
        try {
            RunAdmin(m_adminConninfo,
                     "DROP DATABASE IF EXISTS " + m_databaseName + " WITH (FORCE)");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_server: %s\n", e.what());
        }
    }
}

void Backend::fill(const DemoSettings& demo)
{
    auto start = std::chrono::steady_clock::now();
    RunOrThrow({demo.appserver, "--db", m_db, "--init-demo", "--items", std::to_string(demo.items),
                "--today", demo.today},
               m_dir.path() / "init-demo.log");
    if (!m_databaseName.empty()) {
        // Statistics and hint bits settled once, rather than by whichever entry comes first.
        RunAdmin(m_db, "VACUUM ANALYZE");
    }
    std::fprintf(stderr, "bench_server: %s demo database (%d items per region) filled in %.1f s\n",
                 m_name.c_str(), demo.items, secondsSince(start));
}

// Port 0 lets the system choose a free port, which appserver reports through the port file. The
// loop tries every 20 ms and sets m_port after /health has answered 200; it gives up when the
// process exits or 30 seconds pass.
void Backend::serve(const DemoSettings& demo)
{
    fs::path portFile = m_dir.path() / "port";
    fs::path log = m_dir.path() / "appserver.log";
    std::vector<std::string> args{demo.appserver,    "--db",         m_db,
                                  "--listen",        "127.0.0.1:0",  "--port-file",
                                  portFile.string(), "--access-log", "off"};
    if (demo.answerCacheMiB > 0) {
        args.insert(args.end(), {"--answer-cache-mib", std::to_string(demo.answerCacheMiB)});
    }
    m_server = std::make_unique<ChildProcess>(args, log);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        std::error_code ec;
        if (fs::exists(portFile, ec)) {
            try {
                // An empty file makes stoi throw, which counts as not ready yet, just like a
                // refused connection.
                unsigned short port = static_cast<unsigned short>(std::stoi(ReadFile(portFile)));
                if (KeepAliveClient(port).get("/health").status == 200) {
                    m_port = port;
                    return;
                }
            } catch (const std::exception&) {
                // the file is being written or the server is starting
            }
        }
        if (!m_server->running() || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("appserver on " + m_name + " did not come up:\n" +
                                     TailOf(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// An empty m_databaseName marks SQLite, whose library wants the bare path:
// sqlite:/tmp/x/demo.sqlite gives /tmp/x/demo.sqlite.
std::unique_ptr<DirectSql> Backend::openDirectSql() const
{
    if (m_databaseName.empty()) {
        return OpenDirectSqlite(m_db.substr(std::string("sqlite:").size()));
    }
    return OpenDirectPostgres(m_db);
}

} // namespace serverbench
