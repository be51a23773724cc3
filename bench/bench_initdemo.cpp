// Filling a new database with `appserver --init-demo --items N`, for several N on each back end:
//   InitDemo/<db>/<N>   the whole program, timed from start to exit, three runs (or
//                       SUP_BENCH_DEMO_RUNS); counters min_s and median_s, peak_MiB (the program's
//                       largest peak resident memory of the runs, from the kernel at its exit) and
//                       us_per_item (the median time per item of the current week of a region)
// Targets: the peak under kPeakTarget MiB at every N, and the time per item at the largest N
// at most kLinearTarget times that at the smallest (time linear in N).
// Settings: SUP_BENCH_DEMO_ITEMS (comma-separated N, default "50000,200000"), SUP_BENCH_PG
// (or SUP_TEST_PG) for PostgreSQL.
#include "benchsettings.h"
#include "server_backend.h"
#include "server_process.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace serverbench;

namespace {

constexpr double kPeakTarget = 200;   // MiB
constexpr double kLinearTarget = 1.3; // time per item, largest N against smallest

struct Filling
{
    double seconds = 0;
    double peakMiB = 0;
};

// Runs the program to its end with its output in log; its peak resident memory comes from
// wait4, which reports the child's own high-water mark.
Filling runMeasured(const std::vector<std::string>& argv, const std::filesystem::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Filling f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " failed: " + TailOf(log));
    }
    return f;
}

struct Backends
{
    std::string appserver = SUP_APPSERVER_PATH;
    std::string postgres; // conninfo; empty: SQLite only
    bool failed = false;
    // median seconds per item, per back end and N
    std::map<std::string, std::map<int, double>> perItem;
    std::map<std::string, double> peak;
};

Backends& backends()
{
    static Backends b;
    return b;
}

void InitDemo(benchmark::State& state, const std::string& db, int items)
{
    Backends& b = backends();
    TempDir dir("sup-bench-initdemo");
    std::vector<double> seconds;
    double peak = 0;
    try {
        for (auto _ : state) {
            std::string target;
            std::string database = "supbench_demo_" + std::to_string(getpid());
            if (db == "sqlite") {
                std::filesystem::remove(dir.path() / "demo.sqlite");
                target = "sqlite:" + (dir.path() / "demo.sqlite").string();
            } else {
                RunAdmin(b.postgres, "DROP DATABASE IF EXISTS " + database);
                RunAdmin(b.postgres, "CREATE DATABASE " + database);
                target = WithDatabase(b.postgres, database);
            }
            Filling f = runMeasured({b.appserver, "--db", target, "--init-demo", "--items",
                                     std::to_string(items), "--today", "2026-12-16"},
                                    dir.path() / "init-demo.log");
            if (db != "sqlite") {
                RunAdmin(b.postgres, "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
            }
            state.SetIterationTime(f.seconds);
            seconds.push_back(f.seconds);
            peak = std::max(peak, f.peakMiB);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        b.failed = true;
        return;
    }
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    b.perItem[db][items] = median / items;
    b.peak[db] = std::max(b.peak[db], peak);
    state.counters["min_s"] = seconds.front();
    state.counters["median_s"] = median;
    state.counters["peak_MiB"] = peak;
    state.counters["us_per_item"] = median / items * 1e6;
}

std::vector<int> sizes()
{
    const char* v = std::getenv("SUP_BENCH_DEMO_ITEMS");
    std::stringstream in(v && *v ? v : "50000,200000");
    std::vector<int> out;
    for (std::string n; std::getline(in, n, ',');) {
        out.push_back(std::stoi(n));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void printTargets()
{
    Backends& b = backends();
    std::printf("\nDemo filling targets (this run):\n");
    for (const auto& [db, byItems] : b.perItem) {
        bool peakMet = b.peak[db] < kPeakTarget;
        std::printf("  %-10s peak %.1f MiB (target < %.0f MiB: %s)\n", db.c_str(), b.peak[db],
                    kPeakTarget, peakMet ? "met" : "missed");
        if (byItems.size() >= 2) {
            double ratio = byItems.rbegin()->second / byItems.begin()->second;
            bool met = ratio <= kLinearTarget;
            std::printf("  %-10s time per item at %d items / at %d items: %.2fx (target <= %.1fx: "
                        "%s)\n",
                        db.c_str(), byItems.rbegin()->first, byItems.begin()->first, ratio,
                        kLinearTarget, met ? "met" : "missed");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* pg = std::getenv("SUP_BENCH_PG");
    if (!pg || !*pg) {
        pg = std::getenv("SUP_TEST_PG");
    }
    std::vector<std::string> dbs = {"sqlite"};
    if (pg && *pg) {
        backends().postgres = pg;
        dbs.emplace_back("postgres");
    } else {
        std::fprintf(stderr, "bench_initdemo: SUP_BENCH_PG is not set; PostgreSQL is left out\n");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const int runs = std::max(1, bench::EnvNumber("SUP_BENCH_DEMO_RUNS", 3));
    for (const std::string& db : dbs) {
        for (int items : sizes()) {
            benchmark::RegisterBenchmark(("InitDemo/" + db + "/" + std::to_string(items)).c_str(),
                                         InitDemo, db, items)
                ->UseManualTime()
                ->Iterations(runs)
                ->Unit(benchmark::kSecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTargets();
    return backends().failed ? 1 : 0;
}
