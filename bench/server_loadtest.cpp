/*
 * Runs wrk as a child process and turns its text report into figures in requests per second and
 * microseconds. GET and POST loads share one runner, which builds the command line, waits for wrk
 * to end and passes the log to the parser; a POST load first writes a Lua script holding its
 * bodies. A run with failed answers or socket errors ends in an exception instead of figures. The
 * log and the script have fixed names, so two runs at once need different work folders.
 */
#include "server_loadtest.h"

#include "server_process.h"

#include <regex>
#include <stdexcept>

namespace serverbench {

namespace fs = std::filesystem;

namespace {

// wrk prints durations as 12.34us, 1.20ms, 2.00s and counts as 1234, 12.3k, 1.2M.
double microseconds(const std::string& number, const std::string& unit)
{
    double v = std::stod(number);
    if (unit == "us") {
        return v;
    }
    if (unit == "ms") {
        return v * 1e3;
    }
    if (unit == "s") {
        return v * 1e6;
    }
    // Minutes: "1.50" with "m" gives 90,000,000 microseconds.
    if (unit == "m") {
        return v * 60e6;
    }
    throw std::runtime_error("wrk: unknown time unit '" + unit + "'");
}

// Quotes and backslashes get a backslash, so {"a":1} becomes "{\"a\":1}". Other characters pass as
// they are, so the text must hold no raw line break, which would end the Lua literal early.
std::string luaString(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

LoadFigures runWrk(const std::string& url, const LoadOptions& options, const fs::path& script,
                   const fs::path& workDir)
{
    fs::path log = workDir / "wrk.out";
    // The child appends to its log, and the parser takes the first match: an old report left here
    // would supply the figures of the earlier run.
    fs::remove(log);
    std::vector<std::string> argv = {
        "wrk", "-t" + std::to_string(options.threads), "-c" + std::to_string(options.connections),
        "-d" + std::to_string(options.duration.count()) + "s", "--latency"};
    if (!script.empty()) {
        argv.push_back("-s");
        argv.push_back(script.string());
    }
    argv.push_back(url);
    RunOrThrow(argv, log);
    return ParseWrkReport(ReadFile(log));
}

} // namespace

LoadFigures ParseWrkReport(const std::string& report)
{
    std::smatch m;
    LoadFigures f;
    if (!std::regex_search(report, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) {
        throw std::runtime_error("wrk printed no Requests/sec:\n" + report);
    }
    f.rps = std::stod(m[1]);
    // This line is optional: without it requests and seconds stay 0. "640000 requests in 10.00s,"
    // gives 640000 and 10.
    if (std::regex_search(report, m, std::regex(R"((\d+) requests in ([0-9.]+)(us|ms|s|m),)"))) {
        f.requests = std::stoll(m[1]);
        f.seconds = microseconds(m[2], m[3]) / 1e6;
    }
    if (!std::regex_search(report, m, std::regex(R"(\n\s+50%\s+([0-9.]+)(us|ms|s|m)\s)"))) {
        throw std::runtime_error("wrk printed no latency distribution:\n" + report);
    }
    f.p50_us = microseconds(m[1], m[2]);
    if (!std::regex_search(report, m, std::regex(R"(\n\s+99%\s+([0-9.]+)(us|ms|s|m)\s)"))) {
        throw std::runtime_error("wrk printed no 99th percentile:\n" + report);
    }
    f.p99_us = microseconds(m[1], m[2]);
    // wrk prints this line only when it counted such answers, so its presence alone fails the run.
    if (std::regex_search(report, m, std::regex(R"(Non-2xx or 3xx responses: (\d+))"))) {
        throw std::runtime_error("wrk saw " + std::string(m[1]) + " failed answers:\n" + report);
    }
    if (std::regex_search(report, m,
                          std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), )"
                                     R"(timeout (\d+))")) &&
        (m[1] != "0" || m[2] != "0" || m[3] != "0" || m[4] != "0")) {
        throw std::runtime_error("wrk saw socket errors:\n" + report);
    }
    return f;
}

LoadFigures RunGetLoad(const std::string& url, const LoadOptions& options, const fs::path& workDir)
{
    return runWrk(url, options, {}, workDir);
}

LoadFigures RunPostLoad(const std::string& url, const std::vector<std::string>& bodies,
                        const LoadOptions& options, const fs::path& workDir)
{
    // Requests are formatted once per thread in init(); request() only hands them out.
    std::string lua = "local bodies = {\n";
    for (const std::string& b : bodies) {
        lua += "  " + luaString(b) + ",\n";
    }
    // The counter goes round the list: with three bodies it gives 1, 2, 3, then 3 % 3 + 1 = 1. The
    // list must not be empty, since the modulo divides by its length.
    lua += "}\n"
           "local requests = {}\n"
           "local turn = 0\n"
           "function init(args)\n"
           "  for i, body in ipairs(bodies) do\n"
           "    requests[i] = wrk.format(\"POST\", nil,\n"
           "      {[\"Content-Type\"] = \"application/json\"}, body)\n"
           "  end\n"
           "end\n"
           "function request()\n"
           "  turn = turn % #requests + 1\n"
           "  return requests[turn]\n"
           "end\n";
    fs::path script = workDir / "post.lua";
    WriteFile(script, lua);
    return runWrk(url, options, script, workDir);
}

} // namespace serverbench
