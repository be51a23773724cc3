/*
 * Turns environment and command line into one ServerOptions, driven by a single table that also
 * produces the help text. Each table entry holds its names, its help and a function that checks
 * the text and stores it. Parsing starts from the struct's defaults, applies the environment and
 * then the arguments in order, so whatever is applied last stands. A bad value raises from inside
 * the entry's function and ends the parsing. Options are checked one by one, not against each
 * other.
 */
#include "serveroptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

namespace server {

namespace {

// One row of the option table. A new option needs only a row here and a field in ServerOptions;
// parsing and help pick it up from the table.
struct OptionEntry
{
    const char* flag;
    // nullptr when the option can be given on the command line only, as --help.
    const char* env;
    const char* value; // nullptr: a switch without value
    const char* help;
    // Gets the raw text, or an empty one for a switch on the command line, and raises
    // std::invalid_argument when the text does not fit.
    std::function<void(ServerOptions&, const std::string&)> apply;
};

// Reads a whole number in the closed range low to high. The name goes into the error message only;
// callers pass the flag, which is therefore what the user sees even when the value came from the
// environment.
long long number(const std::string& name, const std::string& text, long long low, long long high)
{
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so the end has to be compared as
    // well: "10s" would otherwise pass as 10. Empty text, a leading blank or "+", and a number too
    // large for long long fail too.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) {
        throw std::invalid_argument(name + ": '" + text + "' is not a whole number from " +
                                    std::to_string(low) + " to " + std::to_string(high));
    }
    return v;
}

double amount(const std::string& name, const std::string& text)
{
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also accepts "inf" and "nan", and a NaN would slip past v <= 0, hence isfinite.
    // "1,5" stops at the comma and is refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v <= 0) {
        throw std::invalid_argument(name + ": '" + text +
                                    "' is not a positive amount (a decimal point, no grouping)");
    }
    return v;
}

// From one millisecond to one hour (3600000 ms). Zero is refused, so it cannot be used to switch a
// deadline off.
std::chrono::milliseconds millis(const std::string& name, const std::string& text)
{
    return std::chrono::milliseconds(number(name, text, 1, 3600000));
}

// Built on the first call and shared by parsing and help. The order of the rows is the order of
// the help text and of the environment pass. The ranges given here keep each later cast to a
// narrower type from losing digits.
const std::vector<OptionEntry>& optionTable()
{
    static const std::vector<OptionEntry> table = {
        {"--db", "SUP_DB", "DB",
         "database: sqlite:PATH or a PostgreSQL connection string (required)",
         [](ServerOptions& o, const std::string& v) { o.db = v; }},
        {"--init-demo", "SUP_INIT_DEMO", nullptr,
         "create the schema, fill an empty database with demo data and exit",
         [](ServerOptions& o, const std::string&) { o.initDemo = true; }},
        {"--items", "SUP_DEMO_ITEMS", "N",
         "demo items in the current week's price lists of each region (default 400)",
         [](ServerOptions& o, const std::string& v) {
             o.demoItems = static_cast<int>(number("--items", v, 1, 10000000));
         }},
        {"--seed", "SUP_DEMO_SEED", "S", "seed of the demo data (default 1)",
         [](ServerOptions& o, const std::string& v) {
             // The upper bound 2^62 still fits a signed long long, the type number() works in;
             // zero is a valid seed.
             o.demoSeed = static_cast<unsigned long long>(number("--seed", v, 0, 1LL << 62));
         }},
        {"--today", "SUP_TODAY", "YYYY-MM-DD",
         "the day the demo data is dated around (default: today)",
         [](ServerOptions& o, const std::string& v) { o.today = v; }},
        {"--listen", "SUP_LISTEN", "HOST:PORT", "address to serve on (default 127.0.0.1:8421)",
         [](ServerOptions& o, const std::string& v) { o.listen = v; }},
        {"--token-file", "SUP_TOKEN_FILE", "FILE",
         "file whose first line is the bearer token (SUP_TOKEN may hold the token itself)",
         [](ServerOptions& o, const std::string& v) { o.tokenFile = v; }},
        {"--access-log", "SUP_ACCESS_LOG", "FILE",
         "access log: '-' standard error (default), 'off', or a file",
         [](ServerOptions& o, const std::string& v) { o.accessLog = v; }},
        {"--port-file", "SUP_PORT_FILE", "FILE", "write the bound port here once listening",
         [](ServerOptions& o, const std::string& v) { o.portFile = v; }},
        {"--header-timeout-ms", "SUP_HEADER_TIMEOUT_MS", "MS",
         "deadline for the whole request header (default 10000)",
         [](ServerOptions& o, const std::string& v) {
             o.headerTimeout = millis("--header-timeout-ms", v);
         }},
        {"--request-line-timeout-ms", "SUP_REQUEST_LINE_TIMEOUT_MS", "MS",
         "deadline for the first line of a request, from its first byte or the connection's "
         "opening (default 2000)",
         [](ServerOptions& o, const std::string& v) {
             o.requestLineTimeout = millis("--request-line-timeout-ms", v);
         }},
        {"--body-timeout-ms", "SUP_BODY_TIMEOUT_MS", "MS",
         "deadline for the request body (default 30000)",
         [](ServerOptions& o, const std::string& v) {
             o.bodyTimeout = millis("--body-timeout-ms", v);
         }},
        {"--idle-timeout-ms", "SUP_IDLE_TIMEOUT_MS", "MS",
         "how long a kept-alive connection may wait for its next request (default 60000)",
         [](ServerOptions& o, const std::string& v) {
             o.idleTimeout = millis("--idle-timeout-ms", v);
         }},
        {"--db-timeout-ms", "SUP_DB_TIMEOUT_MS", "MS",
         "SQLite busy timeout; PostgreSQL connect and statement timeout (default 5000)",
         [](ServerOptions& o, const std::string& v) {
             o.dbTimeout = millis("--db-timeout-ms", v);
         }},
        {"--max-connections", "SUP_MAX_CONNECTIONS", "N", "open connections at most (default 256)",
         [](ServerOptions& o, const std::string& v) {
             o.maxConnections = static_cast<int>(number("--max-connections", v, 1, 100000));
         }},
        {"--max-connections-per-address", "SUP_MAX_CONNECTIONS_PER_ADDRESS", "N",
         "open connections at most from one client address (default 64)",
         [](ServerOptions& o, const std::string& v) {
             o.maxConnectionsPerAddress =
                 static_cast<int>(number("--max-connections-per-address", v, 1, 100000));
         }},
        {"--reserved-connections", "SUP_RESERVED_CONNECTIONS", "N",
         "connections kept for addresses served a call with the token in the last ten minutes "
         "(default a quarter of --max-connections)",
         [](ServerOptions& o, const std::string& v) {
             // Zero is allowed and means none reserved. The negative default, which stands for a
             // quarter of the connections, cannot be entered here.
             o.reservedConnections =
                 static_cast<int>(number("--reserved-connections", v, 0, 100000));
         }},
        {"--max-order-price", "SUP_MAX_ORDER_PRICE", "AMOUNT",
         "largest order price stored; larger ones are refused (default 999999999.99)",
         [](ServerOptions& o, const std::string& v) {
             o.maxOrderPrice = amount("--max-order-price", v);
         }},
        {"--answer-cache-mib", "SUP_ANSWER_CACHE_MIB", "MIB",
         "memory for answers of repeated reads, reused until the data change; 0 turns it off "
         "(default 256)",
         [](ServerOptions& o, const std::string& v) {
             o.answerCacheMiB = static_cast<std::size_t>(number("--answer-cache-mib", v, 0, 65536));
         }},
        {"--io-threads", "SUP_IO_THREADS", "N",
         "threads that read and write the connections (default the number of cores, at least 4)",
         [](ServerOptions& o, const std::string& v) {
             o.ioThreads = static_cast<int>(number("--io-threads", v, 1, 256));
         }},
        {"--workers", "SUP_WORKERS", "N", "threads that run database work (default 4)",
         [](ServerOptions& o, const std::string& v) {
             o.workers = static_cast<int>(number("--workers", v, 1, 256));
         }},
        {"--pool-size", "SUP_POOL_SIZE", "N",
         "database connections at most (default the number of cores, at least 4)",
         [](ServerOptions& o, const std::string& v) {
             o.poolSize = static_cast<int>(number("--pool-size", v, 1, 256));
         }},
        {"--help", nullptr, nullptr, "show this help and exit",
         [](ServerOptions& o, const std::string&) { o.help = true; }},
    };
    return table;
}

} // namespace

int DefaultIoThreads()
{
    // hardware_concurrency may return 0 when the count is unknown, and the lower bound covers that
    // as well: 0 or 2 gives 4, 16 gives 16.
    return std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
}

ServerOptions ParseServerOptions(const std::vector<std::string>& args)
{
    ServerOptions o;
    for (const OptionEntry& s : optionTable()) {
        // getenv must not be given a null name, so entries without a variable are skipped.
        const char* value = s.env ? std::getenv(s.env) : nullptr;
        // A variable set to nothing counts as not set and leaves the default in place.
        if (value && *value) {
            s.apply(o, value);
        }
    }
    // Read apart from the table because the token has no flag: no argument can set this field.
    if (const char* token = std::getenv("SUP_TOKEN"); token && *token) {
        o.token = token;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Splits at the first "=" only, so a value may contain more of them: "--db=host=a
        // dbname=b" gives "--db" and "host=a dbname=b".
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const OptionEntry* option = nullptr;
        for (const OptionEntry& s : optionTable()) {
            // The whole flag has to match; shortened flags are unknown options.
            if (arg == s.flag) {
                option = &s;
            }
        }
        if (!option) {
            throw std::invalid_argument("unknown option '" + arg + "' (see --help)");
        }
        // A switch does not consume the next argument, which is read as an option of its own.
        // After --help parsing goes on too, so a wrong option behind it still raises.
        if (!option->value) {
            option->apply(o, "");
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument(arg + " needs a value: " + option->value);
            }
            // Takes the next argument as it stands, even if it begins with "--" or contains "=",
            // and moves i past it so that it is not read as an option.
            inlineValue = args[++i];
        }
        option->apply(o, *inlineValue);
    }
    return o;
}

std::string ServerHelp()
{
    std::string s =
        "Usage: appserver --db DB --init-demo [--items N] [--seed S] [--today DAY]\n"
        "       appserver --db DB [--listen HOST:PORT] [--token-file FILE] [options]\n\n"
        "Serves the remote data module Sup03000.rdmConsListPrec over HTTP.\n\n"
        "Options (environment variable in brackets; the command line wins):\n";
    for (const OptionEntry& o : optionTable()) {
        // Builds a line such as "  --db DB [SUP_DB]", with the help text indented below it; a
        // switch shows no value name.
        std::string left = std::string("  ") + o.flag + (o.value ? std::string(" ") + o.value : "");
        if (o.env) {
            left += " [" + std::string(o.env) + "]";
        }
        s += left + "\n      " + o.help + "\n";
    }
    // Added by hand, since the token has no row in the table.
    s += "  [SUP_TOKEN]\n      the bearer token itself (use instead of a token file)\n\n"
         "Without a token the server listens on loopback addresses only.\n";
    return s;
}

} // namespace server
