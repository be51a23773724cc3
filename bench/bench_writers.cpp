// Order-price writes on SQLite under contention: 32 writers and one reader at the same time,
// each writer on an item of its own, for SUP_BENCH_SECONDS (default 5) each:
//   Writers/sqlite/direct_sql   32 threads, each on a connection of its own straight on the
//                               database library (WAL, synchronous=FULL, BEGIN IMMEDIATE, a
//                               busy timeout of 5 s), and one thread reading the region's items
//   Writers/sqlite/http         32 keep-alive clients calling SetItemCole on the server of this
//                               process (32 workers), and one client calling GetProduto
// Counters: writes_per_s, p50_us, p99_us and max_us of the writes, failed_writes (any answer but
// 200, or a database error), reads, and ratio_vs_direct_sql (writes per second against the
// reference).
#include "benchsettings.h"
#include "demodata.h"
#include "httpserver.h"
#include "requesthandler.h"
#include "schema.h"
#include "server_httpclient.h"
#include "server_latency.h"
#include "sqldates.h"
#include "storagefactory.h"

#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace serverbench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One number sets the writer threads, the items picked for them and the server's workers, and with
// two added the last setting given to OpenStorage, so changing it here keeps one item for each
// writer.
constexpr int kWriters = 32;
// A fixed day rather than the real one: both the demo data and the week asked of GetProduto are
// derived from it, so they agree whenever the benchmark runs.
constexpr const char* kToday = "2026-12-16";
// This order is a contract: ItemKey holds its six values in it, kUpdate's conditions follow it,
// and setItemColeBody sends them in it after the price.
constexpr const char* kKeyColumns =
    "CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, CDFORNECED, CDPRODUTO";
// Placeholder 1 is the price and 2 to 7 are the key columns, which is why update() binds key[c] at
// c + 2.
constexpr const char* kUpdate =
    "UPDATE ITEMCOLEPRECO SET VRPRECOVNDORDEM = ? WHERE CDFILIAL = ? AND NRCOLEPRECO = ?"
    " AND CDMARCA = ? AND CDREGIAO = ? AND CDFORNECED = ? AND CDPRODUTO = ?";

// Read from the environment at each run. Text that is not a number counts as 0, which stops the
// threads as soon as they have been started.
std::chrono::seconds runLength()
{
    return std::chrono::seconds(bench::EnvNumber("SUP_BENCH_SECONDS", 5));
}

using ItemKey = std::array<std::string, 6>;

// What one run measured.
struct Figures
{
    // Holds successful writes only; a failed one adds to the count below and leaves no latency
    // sample.
    LatencySamples writes;
    long long failed = 0;
    long long reads = 0;
    // Wall time from before the first thread starts until the last one is joined.
    double seconds = 0;
    std::string firstFailure;

    // Needs seconds to be set, which Recorder::figures does; in a default Figures it would divide
    // zero by zero.
    double writesPerSecond() const { return static_cast<double>(writes.size()) / seconds; }
};

// Collects the samples of the threads of one run.
class Recorder
{
public:
    // Callers work out the elapsed time before the call, so waiting for this mutex is not part of
    // the sample, though it does count in the run's wall time.
    void write(std::chrono::duration<double> elapsed)
    {
        std::lock_guard lock(m_mutex);
        m_figures.writes.add(elapsed);
    }
    void failure(const std::string& what)
    {
        std::lock_guard lock(m_mutex);
        // Only the first message is kept, cut to 300 bytes, because an HTTP failure carries the
        // whole answer body and a run can fail many times.
        if (m_figures.failed++ == 0) {
            m_figures.firstFailure = what.substr(0, 300);
        }
    }
    void read()
    {
        std::lock_guard lock(m_mutex);
        ++m_figures.reads;
    }
    // Moves the samples out, so it is called once per Recorder, after all threads have been
    // joined.
    Figures figures(double seconds)
    {
        std::lock_guard lock(m_mutex);
        m_figures.seconds = seconds;
        return std::move(m_figures);
    }

private:
    std::mutex m_mutex;
    Figures m_figures;
};

// Starts the writers and the reader, lets them run for the run's length and joins them.
Figures runContention(const std::function<void(int, const std::atomic<bool>&, Recorder&)>& writer,
                      const std::function<void(const std::atomic<bool>&, Recorder&)>& reader)
{
    Recorder recorder;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.reserve(kWriters + 1);
    auto start = Clock::now();
    for (int w = 0; w < kWriters; ++w) {
        // The writer's number is captured by value because w changes while the thread starts; the
        // rest may go by reference since those objects outlive the joins below.
        threads.emplace_back([&, w] { writer(w, stop, recorder); });
    }
    threads.emplace_back([&] { reader(stop, recorder); });
    std::this_thread::sleep_for(runLength());
    // Threads look at the flag only between operations, so each one finishes the write or read it
    // has begun.
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    // The clock is read after the joins, so the operations that ended after the stop are counted
    // together with the time they took.
    return recorder.figures(std::chrono::duration<double>(Clock::now() - start).count());
}

// A demo database of its own in a temporary folder, with the server of this process on it.
class WriterSetup
{
public:
    WriterSetup()
    {
        std::string pattern = (fs::temp_directory_path() / "sup-bench-writers.XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // only after this call.
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        m_dir = pattern;
        m_file = (m_dir / "writers.sqlite").string();
        m_storage =
            server::OpenStorage({"sqlite:" + m_file, std::chrono::seconds(5), kWriters + 2});
        {
            // The connection and the result set end with this block, before the server starts to
            // work on the same storage.
            auto db = m_storage->acquire();
            server::MigrateSchema(*db);
            server::DemoOptions demo;
            demo.items = 400;
            demo.today = *server::HostDateFromIso(kToday);
            server::FillDemoData(*db, demo);
            // Takes the first items of region 002, the same region both readers ask for, so reads
            // and writes meet on the same rows.
            auto rows = db->query(std::string("SELECT ") + kKeyColumns +
                                  " FROM ITEMCOLEPRECO WHERE CDREGIAO = '002' ORDER BY " +
                                  kKeyColumns + " LIMIT " + std::to_string(kWriters));
            while (rows->next()) {
                ItemKey key;
                for (int c = 0; c < 6; ++c) {
                    key[c] = std::string(rows->text(c));
                }
                m_keys.push_back(key);
            }
        }
        // With fewer keys some writer would have no item of its own.
        if (m_keys.size() != kWriters) {
            throw std::runtime_error("the demo data has too few items");
        }
        m_log = std::make_unique<server::AccessLog>(nullptr);
        m_handler = std::make_unique<server::RequestHandler>(*m_storage, std::nullopt,
                                                             std::size_t{256} * 1024 * 1024);
        server::HttpServerConfig config;
        // Port 0 lets the system choose a free one; clients learn it through port().
        config.endpoint = {boost::asio::ip::make_address("127.0.0.1"), 0};
        config.workers = kWriters;
        config.ioThreads = 4;
        m_http = std::make_unique<server::HttpServer>(config, *m_handler, *m_log);
        m_http->start();
        // run() gets a thread of its own so that this constructor can return and the benchmark can
        // call the server from the same process.
        m_thread = std::thread([this] { m_http->run(); });
    }
    // The order matters: shutdown lets run() return, the join waits for that, and then server,
    // handler and storage go in reverse order of their making, since each was built on the next.
    // The folder is removed last, when the storage on its file is gone.
    ~WriterSetup()
    {
        m_http->shutdown();
        m_thread.join();
        m_http.reset();
        m_handler.reset();
        m_storage.reset();
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    WriterSetup(const WriterSetup&) = delete;
    WriterSetup& operator=(const WriterSetup&) = delete;

    const std::string& file() const { return m_file; }
    const ItemKey& key(int writer) const { return m_keys.at(static_cast<std::size_t>(writer)); }
    unsigned short port() const { return m_http->port(); }

private:
    fs::path m_dir;
    std::string m_file;
    std::vector<ItemKey> m_keys;
    std::unique_ptr<server::Storage> m_storage;
    std::unique_ptr<server::AccessLog> m_log;
    std::unique_ptr<server::RequestHandler> m_handler;
    std::unique_ptr<server::HttpServer> m_http;
    std::thread m_thread;
};

// Built on the first call and shared by both benchmarks. The measuring functions call it before
// runContention starts its clock, so filling the database is not in the figures.
WriterSetup& setup()
{
    static WriterSetup s;
    return s;
}

// One connection straight on the database library, set up as the server sets up its own.
class DirectConnection
{
public:
    explicit DirectConnection(const std::string& file)
    {
        // NOMUTEX leaves out SQLite's lock on the connection, so an object of this class must stay
        // within one thread; each thread here opens its own.
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + file);
        }
        sqlite3_busy_timeout(m_db, 5000);
        // synchronous and foreign_keys belong to the connection, not to the file, so each new
        // connection has to set them again.
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    }
    ~DirectConnection() { sqlite3_close(m_db); }
    DirectConnection(const DirectConnection&) = delete;
    DirectConnection& operator=(const DirectConnection&) = delete;

    //! Empty on success, SQLite's message otherwise.
    std::string exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) == SQLITE_OK) {
            return {};
        }
        // The message is copied first because SQLite allocated it and the next line gives it back.
        std::string message = error ? error : "error";
        sqlite3_free(error);
        return message;
    }
    // Reports like exec: empty on success, otherwise SQLite's message. The caller must have opened
    // the transaction.
    std::string update(double price, const ItemKey& key)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, kUpdate, -1, &stmt, nullptr) != SQLITE_OK) {
            return sqlite3_errmsg(m_db);
        }
        sqlite3_bind_double(stmt, 1, price);
        for (int c = 0; c < 6; ++c) {
            sqlite3_bind_text(stmt, c + 2, key[c].c_str(), -1, SQLITE_TRANSIENT);
        }
        int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        // An UPDATE yields no rows, so success is SQLITE_DONE on the first step, even where the
        // conditions match no item.
        return rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(m_db);
    }
    //! Every item row of the region, in one read transaction.
    std::string readRegion()
    {
        sqlite3_stmt* stmt = nullptr;
        std::string failure = exec("BEGIN");
        if (failure.empty() &&
            sqlite3_prepare_v2(m_db, "SELECT * FROM ITEMCOLEPRECO WHERE CDREGIAO = '002'", -1,
                               &stmt, nullptr) == SQLITE_OK) {
            int rc;
            // The empty body is intended: stepping to the end makes SQLite visit every matching
            // row, and the values themselves are not needed.
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE) {
                failure = sqlite3_errmsg(m_db);
            }
        }
        // Finalized before COMMIT so that no statement is still open when the transaction ends; on
        // a null statement the call does nothing.
        sqlite3_finalize(stmt);
        exec("COMMIT");
        return failure;
    }

private:
    sqlite3* m_db = nullptr;
};

Figures measureDirect()
{
    const WriterSetup& s = setup();
    return runContention(
        [&](int w, const std::atomic<bool>& stop, Recorder& r) {
            DirectConnection db(s.file());
            for (int i = 0; !stop; ++i) {
                // Started before BEGIN so that the wait for SQLite's single write lock is part of
                // the latency.
                auto start = Clock::now();
                // IMMEDIATE takes the write lock here, under the busy timeout, instead of at the
                // UPDATE.
                std::string failure = db.exec("BEGIN IMMEDIATE");
                if (failure.empty()) {
                    // The price changes with every pass, so each update writes a new value: writer
                    // 3 stores 3000, then 3001, then 3002.
                    failure = db.update(w * 1000.0 + i, s.key(w));
                    failure = failure.empty() ? db.exec("COMMIT") : failure;
                    if (!failure.empty()) {
                        // Leaves the transaction, since the next BEGIN on this connection would
                        // fail inside an open one. After a failed BEGIN there is nothing to roll
                        // back.
                        db.exec("ROLLBACK");
                    }
                }
                if (failure.empty()) {
                    r.write(Clock::now() - start);
                } else {
                    r.failure(failure);
                }
            }
        },
        [&](const std::atomic<bool>& stop, Recorder& r) {
            DirectConnection db(s.file());
            while (!stop) {
                if (std::string failure = db.readRegion(); failure.empty()) {
                    r.read();
                }
            }
        });
}

// Gives {"args":[3001.50,"...",...]} for the price 3001.5, with the six key values as strings.
// They are inserted without JSON escaping, so a key must hold no quote or backslash.
std::string setItemColeBody(double price, const ItemKey& key)
{
    char number[32];
    std::snprintf(number, sizeof number, "%.2f", price);
    std::string body = std::string("{\"args\":[") + number;
    for (const std::string& k : key) {
        body += ",\"" + k + "\"";
    }
    return body + "]}";
}

std::string getProdutoBody()
{
    double today = *server::HostDateFromIso(kToday);
    // 2026-12-16 is a Wednesday, for which fmod gives 2: monday becomes the 14th, and monday + 6
    // below is Sunday the 20th.
    double monday = today - std::fmod(today + 5, 7); // host day 0 was a Saturday
    char body[256];
    std::snprintf(body, sizeof body,
                  R"({"args":[%.0f,%.0f,%.0f,"002","SUP","0001","T","",false,false]})", monday,
                  monday + 6, today);
    return body;
}

Figures measureHttp()
{
    const WriterSetup& s = setup();
    const std::string module = "/rdm/" + std::string(server::kModuleName) + "/";
    return runContention(
        [&](int w, const std::atomic<bool>& stop, Recorder& r) {
            KeepAliveClient client(s.port());
            for (int i = 0; !stop; ++i) {
                auto start = Clock::now();
                // The added 0.5 keeps these prices apart from the whole numbers the direct run
                // stores in the same items: writer 3's second price is 3001.50 here and 3001
                // there.
                HttpAnswer answer = client.post(module + "SetItemCole",
                                                setItemColeBody(w * 1000.0 + i + 0.5, s.key(w)));
                if (answer.status == 200) {
                    r.write(Clock::now() - start);
                } else {
                    r.failure(std::to_string(answer.status) + " " + answer.body);
                }
            }
        },
        [&](const std::atomic<bool>& stop, Recorder& r) {
            KeepAliveClient client(s.port());
            // Built once, because the reader repeats the same question for the whole run.
            std::string body = getProdutoBody();
            while (!stop) {
                if (client.post(module + "GetProduto", body).status == 200) {
                    r.read();
                }
            }
        });
}

// Set by the direct benchmark, or by WritersHttp itself when a filter left that one out.
std::optional<double> g_directWritesPerSecond;
// Becomes main's exit code. An exception in either benchmark sets it, and so does a failed write
// over HTTP; failed writes of the direct run are only reported.
bool g_failed = false;

void report(benchmark::State& state, const char* entry, const Figures& f)
{
    state.counters["writes_per_s"] = f.writesPerSecond();
    state.counters["p50_us"] = f.writes.percentile(0.50);
    state.counters["p99_us"] = f.writes.percentile(0.99);
    state.counters["max_us"] = f.writes.percentile(1.0);
    state.counters["failed_writes"] = static_cast<double>(f.failed);
    state.counters["reads"] = static_cast<double>(f.reads);
    // Counters hold numbers only, so the text of the first failure goes to stderr.
    if (f.failed > 0) {
        std::fprintf(stderr, "bench_writers: %s: %lld writes failed, the first: %s\n", entry,
                     f.failed, f.firstFailure.c_str());
    }
}

void WritersDirectSql(benchmark::State& state)
{
    try {
        Figures f;
        for (auto _ : state) {
            f = measureDirect();
            // Reports the run's own wall time, which leaves out the database setup that the first
            // measurement triggers.
            state.SetIterationTime(f.seconds);
        }
        g_directWritesPerSecond = f.writesPerSecond();
        report(state, "direct_sql", f);
    } catch (const std::exception& e) {
        g_failed = true;
        state.SkipWithError(e.what());
    }
}

void WritersHttp(benchmark::State& state)
{
    try {
        // The reference must exist before the ratio is formed; measuring it here costs one more
        // run of the full length.
        if (!g_directWritesPerSecond) {
            g_directWritesPerSecond = measureDirect().writesPerSecond();
        }
        Figures f;
        for (auto _ : state) {
            f = measureHttp();
            state.SetIterationTime(f.seconds);
        }
        report(state, "http", f);
        state.counters["ratio_vs_direct_sql"] = f.writesPerSecond() / *g_directWritesPerSecond;
        g_failed = g_failed || f.failed > 0;
    } catch (const std::exception& e) {
        g_failed = true;
        state.SkipWithError(e.what());
    }
}

} // namespace

// Registered first so that its result is there when the HTTP benchmark needs it. One iteration is
// enough, as a single pass already lasts the whole set time.
BENCHMARK(WritersDirectSql)
    ->Name("Writers/sqlite/direct_sql")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WritersHttp)
    ->Name("Writers/sqlite/http")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
