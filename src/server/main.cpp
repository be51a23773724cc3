// appserver: the application server of the remote data module Sup03000.rdmConsListPrec.
#include "accesslog.h"
#include "demodata.h"
#include "httpserver.h"
#include "listenaddress.h"
#include "requesthandler.h"
#include "serveroptions.h"
#include "serviceerror.h"
#include "sqldates.h"
#include "storagefactory.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>

using namespace server;

namespace {

double todayFrom(const ServerOptions& o)
{
    if (o.today) {
        auto day = HostDateFromIso(*o.today);
        // The length check turns away a day with a time behind it: "2024-05-06 10:00" has 16
        // characters, whatever HostDateFromIso makes of it.
        if (!day || o.today->size() != 10) {
            throw std::invalid_argument("--today: '" + *o.today + "' is not a day YYYY-MM-DD");
        }
        return *day;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and is
    // passed on as 2024 and 3.
    return HostDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// A token file wins over o.token, and only its first line counts. A file that cannot be read or
// gives no token raises an error instead of falling back, so the server does not start without the
// token the operator asked for.
std::optional<std::string> loadToken(const ServerOptions& o)
{
    if (o.tokenFile) {
        std::ifstream in(*o.tokenFile);
        std::string line;
        if (!in || !std::getline(in, line)) {
            throw std::invalid_argument("cannot read the token file '" + *o.tokenFile + "'");
        }
        // getline drops the newline but leaves a carriage return or trailing blanks: "abc \r"
        // becomes "abc". Leading blanks stay part of the token.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
            line.pop_back();
        }
        if (line.empty()) {
            throw std::invalid_argument("the token file '" + *o.tokenFile + "' is empty");
        }
        return line;
    }
    return o.token;
}

int initDemo(Storage& storage, const ServerOptions& o)
{
    DemoOptions demo;
    demo.items = o.demoItems;
    demo.seed = o.demoSeed;
    // Worked out before the lease is taken, so a bad --today fails without occupying a session.
    demo.today = todayFrom(o);
    Storage::Lease db = storage.acquire();
    DemoSummary s = FillDemoData(*db, demo);
    std::printf("appserver: demo data dated around %s: %lld regions, %lld branches, %lld products, "
                "%lld suppliers, %lld price collections, %lld items, %lld change records\n",
                IsoDate(demo.today).c_str(), s.regions, s.branches, s.products, s.suppliers,
                s.collections, s.items, s.changeRecords);
    return 0;
}

int serve(Storage& storage, const ServerOptions& o)
{
    std::optional<std::string> token = loadToken(o);
    HttpServerConfig config;
    config.endpoint = ResolveListenAddress(o.listen);
    if (!token && !config.endpoint.address().is_loopback()) {
        std::fprintf(stderr,
                     "appserver: refusing to listen on %s without a token; set --token-file or "
                     "SUP_TOKEN, or listen on 127.0.0.1\n",
                     o.listen.c_str());
        return 2;
    }
    config.limits.headerTimeout = o.headerTimeout;
    config.limits.bodyTimeout = o.bodyTimeout;
    config.limits.idleTimeout = o.idleTimeout;
    config.limits.requestLineTimeout = o.requestLineTimeout;
    config.limits.maxConnections = o.maxConnections;
    config.limits.maxConnectionsPerAddress = o.maxConnectionsPerAddress;
    config.limits.reservedConnections = o.reservedConnections;
    config.ioThreads = o.ioThreads;
    config.workers = o.workers;

    std::FILE* logFile = stderr;
    // "off" hands AccessLog a null file and "-" leaves stderr; any other value is a path opened
    // for appending, so lines from earlier runs survive.
    if (o.accessLog == "off") {
        logFile = nullptr;
    } else if (o.accessLog != "-") {
        logFile = std::fopen(o.accessLog.c_str(), "a");
        if (!logFile) {
            throw std::invalid_argument("cannot open the access log '" + o.accessLog + "'");
        }
    }
    AccessLog log(logFile);
    CallLimits callLimits;
    callLimits.maxOrderPrice = o.maxOrderPrice;
    RequestHandler handler(storage, token, o.answerCacheMiB * 1024 * 1024, callLimits);
    // Declared after handler and log, which it is given, so it is destroyed before them.
    HttpServer http(config, handler, log);
    http.start();
    http.stopOnSignals();
    // Written only once start() has returned; the temporary stream closes at the end of the
    // statement, so the port is in the file before run() begins.
    if (o.portFile) {
        std::ofstream(*o.portFile) << http.port() << "\n";
    }
    std::fprintf(stderr, "appserver: serving on %s port %u%s\n",
                 config.endpoint.address().to_string().c_str(), http.port(),
                 token ? " (token required)" : "");
    http.run();
    std::fprintf(stderr, "appserver: stopped\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The handlers are tried in order, so std::invalid_argument has to come before std::exception:
    // unusable settings then exit with 2, other failures with 1.
    try {
        ServerOptions o = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (o.help) {
            std::cout << ServerHelp();
            return 0;
        }
        // Empty until the first busy report, which is therefore printed at once. With reports at
        // 0, 3 and 6 seconds, the one at 3 is dropped and the one at 6 printed, as 5 seconds have
        // passed since the last line.
        std::optional<std::chrono::steady_clock::time_point> told;
        auto storage =
            OpenMigratedStorage({o.db, o.dbTimeout, o.poolSize}, [&](const StorageBusy& e) {
                const auto now = std::chrono::steady_clock::now();
                if (!told || now - *told >= std::chrono::seconds(5)) { // once, then now and then
                    told = now;
                    std::fprintf(stderr, "appserver: banco de dados ocupado (%s); aguardando\n",
                                 e.logDetail().c_str());
                }
            });
        return o.initDemo ? initDemo(*storage, o) : serve(*storage, o);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "appserver: %s\n", e.what());
        return 2;
    } catch (const ServiceError& e) {
        // The operator reads the engine's own words too, which a buyer's message leaves out.
        std::fprintf(stderr, "appserver: %s (%s)\n", e.what(), e.logDetail().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "appserver: %s\n", e.what());
        return 1;
    }
}
