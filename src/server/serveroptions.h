// Command line and environment of appserver. Every option has an environment variable; the
// command line wins over the environment.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace server {

//! One I/O thread per core, at least four.
int DefaultIoThreads();

struct ServerOptions
{
    std::string db; //!< "sqlite:PATH" or a PostgreSQL connection string
    bool initDemo = false;
    int demoItems = 400;
    unsigned long long demoSeed = 1;
    std::optional<std::string> today; //!< YYYY-MM-DD for the demo dates; default the real day
    std::string listen = "127.0.0.1:8421";
    std::optional<std::string> tokenFile;
    std::optional<std::string> token; //!< from SUP_TOKEN only; never from the command line
    std::string accessLog = "-";      //!< "-" standard error, "off" none, or a file
    std::optional<std::string> portFile;
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds requestLineTimeout{2000};
    std::chrono::milliseconds bodyTimeout{30000};
    std::chrono::milliseconds idleTimeout{60000};
    std::chrono::milliseconds dbTimeout{5000};
    int maxConnections = 256;
    int maxConnectionsPerAddress = 64;
    int reservedConnections = -1;        //!< negative: a quarter of maxConnections
    double maxOrderPrice = 999999999.99; //!< largest order price SetItemCole stores
    std::size_t answerCacheMiB = 256;
    int ioThreads = DefaultIoThreads();
    int workers = 4;
    //! As many sessions as I/O threads, since each may run a short read at once.
    int poolSize = DefaultIoThreads();
    bool help = false;
};

//! Reads the environment (getenv) and then argv; raises std::invalid_argument with a message
//! for the user for an unknown option or a bad value.
ServerOptions ParseServerOptions(const std::vector<std::string>& args);

//! The text of --help.
std::string ServerHelp();

} // namespace server
