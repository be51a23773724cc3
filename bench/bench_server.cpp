// The application server against its references, on demo data of 100 000 items per region:
//   GetProduto/<db>/direct_sql    the statements of one GetProduto run straight on the database
//   GetProduto/<db>/in_process    the server's method code in this process: query and packet
//   GetProduto/<db>/http_first_call  the whole call over HTTP, each one after a write (no
//                                 answer cache can help)
//   GetProduto/<db>/http_cached   the same call repeated, answered from the server's cache
//   GetProduto/sqlite/cached_transfer  a cached answer of SUP_BENCH_TRANSFER_ITEMS items (200 000)
//                                 sent again, against nginx serving the same bytes
//   GetPrazoPgto/nginx_static     nginx serving a file as large as one GetPrazoPgto answer
//   GetPrazoPgto/<db>/http        appserver answering GetPrazoPgto to 64 keep-alive clients
// <db> is sqlite, and postgres when SUP_BENCH_PG (or SUP_TEST_PG) names a PostgreSQL server.
// Settings: SUP_BENCH_ITEMS (items per region), SUP_BENCH_SAMPLES (calls per latency figure),
// SUP_BENCH_SECONDS (length of each load run), SUP_BENCH_TRANSFER_ITEMS (items per region of the
// cached transfer).
#include "benchmemory.h"
#include "benchsettings.h"
#include "requestdecoder.h"
#include "server_backend.h"
#include "server_httpclient.h"
#include "server_latency.h"
#include "server_loadtest.h"
#include "server_nginx.h"
#include "sqldates.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace serverbench;

namespace {

constexpr const char* kToday = "2026-12-16"; // a Wednesday: the current week is 13 to 19/12
constexpr const char* kRegion = "002";
constexpr int kClients = 64;
// The goals: a first call after a write at most this many times the direct SQL; under load,
// at least this share of nginx's requests per second.
constexpr double kFirstCallTarget = 1.1;
constexpr double kLoadTarget = 0.6;
// A cached answer sent again: at most this many times nginx's time for the same bytes.
constexpr double kTransferTarget = 1.5;

std::string target(std::string_view method)
{
    return "/rdm/" + std::string(server::kModuleName) + "/" + std::string(method);
}

// The buyer's usual question: every item of the region's current week, all buyers, all products.
std::string getProdutoBody()
{
    double today = *server::HostDateFromIso(kToday);
    double sunday = today - std::fmod(today + 6, 7); // host day 0 was a Saturday
    char body[256];
    std::snprintf(body, sizeof body,
                  R"({"args":[%.0f,%.0f,%.0f,"%s","SUP","0001","T","",false,false]})", sunday,
                  sunday + 6, today, kRegion);
    return body;
}

// A SetItemCole through the server before each timed call: the data version moves, so the
// answer cache cannot answer the call that follows, and the database's own caches see a write
// as they would after a buyer's change.
class ItemWriter
{
public:
    explicit ItemWriter(Backend& b) : m_client(b.port()), m_path(target("SetItemCole"))
    {
        server::Storage::Lease db = b.storage().acquire();
        std::array<server::SqlParam, 1> region{std::string(kRegion)};
        auto rows = db->query("SELECT CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, CDFORNECED,"
                              " CDPRODUTO FROM ITEMCOLEPRECO WHERE CDREGIAO = ?"
                              " ORDER BY 6, 3, 5, 1, 2 LIMIT 1",
                              region);
        if (!rows->next()) {
            throw std::runtime_error("the demo data has no items in region " +
                                     std::string(kRegion));
        }
        for (int c = 0; c < 6; ++c) {
            m_key += ",\"" + std::string(rows->text(c)) + "\"";
        }
    }

    void operator()()
    {
        std::string body = "{\"args\":[" + std::to_string(10 + (++m_writes % 2)) + m_key + "]}";
        HttpAnswer answer = m_client.post(m_path, body);
        if (answer.status != 200) {
            throw std::runtime_error("SetItemCole answered " + std::to_string(answer.status) +
                                     ": " + answer.body.substr(0, 300));
        }
    }

private:
    KeepAliveClient m_client;
    std::string m_path;
    std::string m_key;
    int m_writes = 0;
};

// A backend is set up on first use and kept for the whole run.
struct BackendRun
{
    std::string name;
    std::function<std::unique_ptr<Backend>()> open;
    std::unique_ptr<Backend> backend;
    std::optional<double> directSqlP50; // microseconds

    Backend& get()
    {
        if (!backend) {
            backend = open();
        }
        return *backend;
    }
};

// One row of the targets table printed at the end.
struct TargetRow
{
    std::string measure;
    std::string reference;
    double ratio = 0;
    double target = 0;
    bool atMost = true; // the ratio must stay at or below the target (else at or above)
};

struct Run
{
    DemoSettings demo;
    int samples = 60;
    LoadOptions load;
    std::vector<std::unique_ptr<BackendRun>> backends;
    std::unique_ptr<BackendRun> transfer; // more items, a cache that keeps their answer
    std::optional<LoadFigures> nginx;
    std::size_t nginxFileBytes = 0;
    bool failed = false;
    std::vector<TargetRow> targets;
};

Run& run()
{
    static Run r;
    return r;
}

// Setup or a call failed: the entry is marked as an error and the program exits non-zero.
void fail(benchmark::State& state, const std::exception& e)
{
    run().failed = true;
    state.SkipWithError(e.what());
}

void reportLatency(benchmark::State& state, const LatencySamples& samples)
{
    state.counters["p50_us"] = samples.percentile(0.50);
    state.counters["p99_us"] = samples.percentile(0.99);
}

LatencySamples directSqlSamples(Backend& b, int calls, benchmark::State* state)
{
    auto statements = CaptureStatements(
        b.storage(), server::DecodeCall(server::Method::GetProduto, getProdutoBody()));
    auto direct = b.openDirectSql();
    std::size_t rows = direct->run(statements); // warms the cache as the other entries do
    ItemWriter write(b);
    LatencySamples samples;
    auto once = [&] {
        write(); // the same state as the server's first call after a write
        auto start = std::chrono::steady_clock::now();
        direct->run(statements);
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        samples.add(elapsed);
        return elapsed.count();
    };
    if (state) {
        for (auto _ : *state) {
            state->SetIterationTime(once());
        }
        state->counters["rows"] = static_cast<double>(rows);
    } else {
        for (int i = 0; i < calls; ++i) {
            once();
        }
    }
    return samples;
}

double directSqlP50(BackendRun& r)
{
    if (!r.directSqlP50) {
        r.directSqlP50 = directSqlSamples(r.get(), run().samples, nullptr).percentile(0.5);
    }
    return *r.directSqlP50;
}

void GetProdutoDirectSql(benchmark::State& state, BackendRun* r)
{
    try {
        LatencySamples samples = directSqlSamples(r->get(), 0, &state);
        r->directSqlP50 = samples.percentile(0.5);
        reportLatency(state, samples);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// A write before each call, through a writer opened on first use (the backend is set up lazily).
std::function<void()> writesBefore(BackendRun* r)
{
    auto writer = std::make_shared<std::optional<ItemWriter>>();
    return [r, writer] {
        if (!*writer) {
            writer->emplace(r->get());
        }
        (**writer)();
    };
}

// The sizes of the answer cache's memory files of process pid.
std::uintmax_t keptAnswerBytes(pid_t pid)
{
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind("/memfd:appserver-answer", 0) == 0) {
            total += std::filesystem::file_size(fd.path(), ec); // of the file it names
        }
    }
    return total;
}

// Times `call` once per iteration, after an untimed `before` when given; call returns the
// answer's size in bytes.
void timeCalls(benchmark::State& state, BackendRun* r, const std::function<std::size_t()>& call,
               const std::function<void()>& before = {}, const char* targetMeasure = nullptr)
{
    try {
        double reference = directSqlP50(*r);
        std::size_t bytes = call(); // warm-up
        LatencySamples samples;
        for (auto _ : state) {
            if (before) {
                before();
            }
            auto start = std::chrono::steady_clock::now();
            call();
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            samples.add(elapsed);
            state.SetIterationTime(elapsed.count());
        }
        reportLatency(state, samples);
        state.counters["answer_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
        double ratio = samples.percentile(0.5) / reference;
        state.counters["ratio_vs_direct_sql"] = ratio;
        if (targetMeasure) {
            run().targets.push_back({std::string(targetMeasure) + ", " + r->name,
                                     "the same statements straight on the database", ratio,
                                     kFirstCallTarget, true});
            state.counters["target_at_most"] = kFirstCallTarget;
        }
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

void GetProdutoInProcess(benchmark::State& state, BackendRun* r)
{
    server::MethodCall call = server::DecodeCall(server::Method::GetProduto, getProdutoBody());
    timeCalls(
        state, r, [&] { return server::RunMethod(r->get().storage(), call).body.size(); },
        writesBefore(r));
}

void GetProdutoHttp(benchmark::State& state, BackendRun* r, bool afterWrite)
{
    std::optional<KeepAliveClient> client;
    std::string body = getProdutoBody(), path = target("GetProduto");
    auto call = [&] {
        if (!client) {
            client.emplace(r->get().port());
        }
        HttpAnswer answer = client->post(path, body);
        if (answer.status != 200) {
            throw std::runtime_error("GetProduto answered " + std::to_string(answer.status) + ": " +
                                     answer.body.substr(0, 300));
        }
        return answer.body.size();
    };
    if (afterWrite) {
        timeCalls(state, r, call, writesBefore(r), "GetProduto first call after a write");
    } else {
        timeCalls(state, r, call);
    }
    // What appserver keeps while the kept-alive connection waits for its next request: not the
    // answer written; the answer cache's copy is in its memory files, outside the resident set.
    double idle = bench::StatusBytes("VmRSS:", std::to_string(r->get().serverPid()));
    state.counters["server_idle_MiB"] = idle / (1024.0 * 1024.0);
    state.counters["server_kept_MiB"] =
        static_cast<double>(keptAnswerBytes(r->get().serverPid())) / (1024.0 * 1024.0);
}

// The same answer from appserver's cache and from nginx as a static file, one call of each in
// turn on a keep-alive connection of the same client, timed until its last byte is read (and
// dropped, so that the client's own copying does not hide the servers'): what the server adds
// to sending bytes it already holds.
void GetProdutoCachedTransfer(benchmark::State& state, BackendRun* r)
{
    try {
        Backend& b = r->get();
        KeepAliveClient server(b.port());
        std::string path = target("GetProduto"), body = getProdutoBody();
        HttpAnswer first = server.post(path, body); // read, sent in chunks and kept
        if (first.status != 200) {
            throw std::runtime_error("GetProduto answered " + std::to_string(first.status));
        }
        NginxStatic nginx(first.body);
        KeepAliveClient reference(nginx.port());
        std::string file = nginx.path();
        auto timed = [&](auto&& call, LatencySamples& samples) {
            auto start = std::chrono::steady_clock::now();
            HttpSize a = call();
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (a.status != 200 || a.bodyBytes != first.body.size()) {
                throw std::runtime_error("an answer of " + std::to_string(a.bodyBytes) +
                                         " bytes, status " + std::to_string(a.status));
            }
            samples.add(elapsed);
            return elapsed.count();
        };
        LatencySamples fromServer, fromNginx;
        for (auto _ : state) {
            timed([&] { return reference.fetchDiscarding(false, file); }, fromNginx);
            state.SetIterationTime(
                timed([&] { return server.fetchDiscarding(true, path, body); }, fromServer));
        }
        reportLatency(state, fromServer);
        double ratio = fromServer.percentile(0.5) / fromNginx.percentile(0.5);
        state.counters["nginx_p50_us"] = fromNginx.percentile(0.5);
        state.counters["answer_MiB"] = static_cast<double>(first.body.size()) / (1024.0 * 1024.0);
        state.counters["ratio_vs_nginx"] = ratio;
        state.counters["target_at_most"] = kTransferTarget;
        run().targets.push_back({"GetProduto cached answer sent again, " + r->name,
                                 "nginx serving a static file of the same bytes", ratio,
                                 kTransferTarget, true});
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// Item keys of the region that have payment terms, the same on every back end.
std::vector<std::string> prazoPgtoBodies(Backend& b)
{
    server::Storage::Lease db = b.storage().acquire();
    std::array<server::SqlParam, 1> region{std::string(kRegion)};
    auto rows = db->query("SELECT DISTINCT CDFILIAL, NRCOLEPRECO, CDREGIAO, CDFORNECED, CDPRODUTO,"
                          " CDMARCA FROM PZOPGTITMCOL WHERE CDREGIAO = ?"
                          " ORDER BY 2, 5, 6, 4, 1 LIMIT 256",
                          region);
    std::vector<std::string> bodies;
    while (rows->next()) {
        std::string body = "{\"args\":[";
        for (int c = 0; c < 6; ++c) {
            body += (c ? ",\"" : "\"") + std::string(rows->text(c)) + "\"";
        }
        bodies.push_back(body + "]}");
    }
    if (bodies.empty()) {
        throw std::runtime_error("the demo data has no payment terms in region " +
                                 std::string(kRegion));
    }
    return bodies;
}

void reportLoad(benchmark::State& state, const LoadFigures& f)
{
    state.counters["rps"] = f.rps;
    state.counters["p50_us"] = f.p50_us;
    state.counters["p99_us"] = f.p99_us;
}

// nginx serving the answer to the first key, under the same load as appserver.
LoadFigures measureNginx()
{
    Run& r = run();
    Backend& b = r.backends.front()->get();
    HttpAnswer answer =
        KeepAliveClient(b.port()).post(target("GetPrazoPgto"), prazoPgtoBodies(b).front());
    if (answer.status != 200) {
        throw std::runtime_error("GetPrazoPgto answered " + std::to_string(answer.status));
    }
    NginxStatic nginx(answer.body);
    r.nginxFileBytes = answer.body.size();
    TempDir work("sup-bench-wrk");
    return RunGetLoad(nginx.url(), r.load, work.path());
}

void GetPrazoPgtoNginx(benchmark::State& state)
{
    try {
        for (auto _ : state) {
            run().nginx = measureNginx();
            state.SetIterationTime(run().nginx->seconds);
        }
        reportLoad(state, *run().nginx);
        state.counters["file_bytes"] = static_cast<double>(run().nginxFileBytes);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

void GetPrazoPgtoHttp(benchmark::State& state, BackendRun* r)
{
    try {
        if (!run().nginx) {
            run().nginx = measureNginx();
        }
        double reference = run().nginx->rps;
        Backend& b = r->get();
        std::vector<std::string> bodies = prazoPgtoBodies(b);
        std::string url = "http://127.0.0.1:" + std::to_string(b.port()) + target("GetPrazoPgto");
        TempDir work("sup-bench-wrk");
        LoadFigures f;
        for (auto _ : state) {
            f = RunPostLoad(url, bodies, run().load, work.path());
            state.SetIterationTime(f.seconds);
        }
        reportLoad(state, f);
        state.counters["ratio_vs_nginx"] = f.rps / reference;
        state.counters["target_at_least"] = kLoadTarget;
        run().targets.push_back(
            {"GetPrazoPgto, " + std::to_string(kClients) + " keep-alive clients, " + r->name,
             "nginx serving a static file of the same bytes", f.rps / reference, kLoadTarget,
             false});
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// The server's rows of the targets table, with the ratio of this run.
void printTargets(const std::vector<TargetRow>& rows)
{
    if (rows.empty()) {
        return;
    }
    std::printf("\nServer targets (ratios measured in this run):\n");
    for (const TargetRow& t : rows) {
        bool met = t.atMost ? t.ratio <= t.target : t.ratio >= t.target;
        std::printf("  %-55s %5.2fx %s  (target %s %.1fx: %s)\n", t.measure.c_str(), t.ratio,
                    t.reference.c_str(), t.atMost ? "<=" : ">=", t.target, met ? "met" : "missed");
    }
}

void registerAll()
{
    Run& r = run();
    for (auto& backend : r.backends) {
        std::string prefix = "GetProduto/" + backend->name;
        benchmark::RegisterBenchmark((prefix + "/direct_sql").c_str(), GetProdutoDirectSql,
                                     backend.get())
            ->UseManualTime()
            ->Iterations(r.samples)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/in_process").c_str(), GetProdutoInProcess,
                                     backend.get())
            ->UseManualTime()
            ->Iterations(r.samples)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/http_first_call").c_str(), GetProdutoHttp,
                                     backend.get(), true)
            ->UseManualTime()
            ->Iterations(r.samples)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/http_cached").c_str(), GetProdutoHttp,
                                     backend.get(), false)
            ->UseManualTime()
            ->Iterations(r.samples)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("GetProduto/sqlite/cached_transfer", GetProdutoCachedTransfer,
                                 r.transfer.get())
        ->UseManualTime()
        ->Iterations(r.samples)
        ->Unit(benchmark::kMillisecond);
    std::string clients = "/" + std::to_string(kClients) + "_clients";
    benchmark::RegisterBenchmark(("GetPrazoPgto/nginx_static" + clients).c_str(), GetPrazoPgtoNginx)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    for (auto& backend : r.backends) {
        benchmark::RegisterBenchmark(("GetPrazoPgto/" + backend->name + "/http" + clients).c_str(),
                                     GetPrazoPgtoHttp, backend.get())
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Run& r = run();
    r.demo.appserver = SUP_APPSERVER_PATH;
    r.demo.items = bench::EnvNumber("SUP_BENCH_ITEMS", 100000);
    r.demo.today = kToday;
    r.samples = bench::EnvNumber("SUP_BENCH_SAMPLES", 60);
    r.load.connections = kClients;
    r.load.threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 1, 4);
    r.load.duration = std::chrono::seconds(bench::EnvNumber("SUP_BENCH_SECONDS", 10));

    r.backends.push_back(std::make_unique<BackendRun>(
        BackendRun{"sqlite", [] { return Backend::Sqlite(run().demo); }, nullptr, {}}));
    DemoSettings transfer = r.demo;
    transfer.items = bench::EnvNumber("SUP_BENCH_TRANSFER_ITEMS", 200000);
    transfer.answerCacheMiB = 1024; // an entry limit of 256 MiB: the answer is kept
    r.transfer = std::make_unique<BackendRun>(
        BackendRun{"sqlite " + std::to_string(transfer.items) + " items",
                   [transfer] { return Backend::Sqlite(transfer); },
                   nullptr,
                   {}});
    const char* pg = std::getenv("SUP_BENCH_PG");
    if (!pg || !*pg) {
        pg = std::getenv("SUP_TEST_PG");
    }
    if (pg && *pg) {
        std::string conninfo = pg;
        r.backends.push_back(std::make_unique<BackendRun>(
            BackendRun{"postgres",
                       [conninfo] { return Backend::Postgres(run().demo, conninfo); },
                       nullptr,
                       {}}));
    } else {
        std::fprintf(stderr, "bench_server: SUP_BENCH_PG is not set; PostgreSQL is left out\n");
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTargets(r.targets);
    r.backends.clear(); // stops the servers and drops the PostgreSQL database
    r.transfer.reset();
    return r.failed ? 1 : 0;
}
