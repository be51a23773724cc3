/*
 * Sets up and tears down a complete server installation for a test, and reads the database
 * directly so that a test can compare what was stored with what the servers answered. The
 * Deployment constructor works in dependency order: database, token file, demo data, server
 * instances, relay, certificates, balancer. Each long-running program is a Child, whose destructor
 * kills it, and a polling wait holds the constructor until that program is reachable. Files pass
 * between the steps in one private directory, and the destructor undoes the whole in reverse,
 * dropping the database after its users are gone.
 */
#include "deployment.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <regex>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace deploytest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Days since 30/12/1899, the host's date scale.
double hostDate(std::chrono::year_month_day day)
{
    using std::chrono::sys_days;
    // With this epoch 1 January 1900 is day 2.
    constexpr std::chrono::year_month_day epoch{std::chrono::year(1899), std::chrono::month(12),
                                                std::chrono::day(30)};
    return static_cast<double>((sys_days(day) - sys_days(epoch)).count());
}

// Must stay the same day as the --today argument in the Deployment constructor, or the dates given
// to tests no longer fit the demo data.
constexpr std::chrono::year_month_day kToday{std::chrono::year(2026), std::chrono::month(12),
                                             std::chrono::day(16)}; // a Wednesday

// An unset variable and an empty one are treated alike. missingParts does not look at this
// variable, so its absence is an error and not a reason to skip.
const char* appserverPath()
{
    const char* path = std::getenv("SUP_APPSERVER");
    if (!path || !*path) {
        throw std::runtime_error("SUP_APPSERVER must name the appserver program");
    }
    return path;
}

// The shell's command -v accepts a bare name as well as a full path, and haproxyProgram may return
// either. The name goes into the command unquoted, so it must hold no spaces or shell characters.
bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Debian puts it in /usr/sbin, which a user's PATH may lack.
std::string haproxyProgram()
{
    return fs::exists("/usr/sbin/haproxy") ? "/usr/sbin/haproxy" : "haproxy";
}

//! A file of packaging/haproxy/ in the source tree.
std::string shippedFile(const std::string& name)
{
    return std::string(SUP_HAPROXY_DIR) + "/" + name;
}

// Binds to port 0, for which the kernel picks an unused port, and reads the choice back with
// getsockname. The socket is closed before returning so that HAProxy can bind the number itself.
unsigned short freePort()
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        ::close(s);
        throw std::runtime_error("no free loopback port");
    }
    ::close(s);
    return ntohs(a.sin_port);
}

// A completed TCP connect is enough: it shows that something listens on the port, without any TLS
// handshake.
bool accepts(unsigned short port)
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Tries the condition every 20 ms and throws after about 20 seconds. The condition may have
// effects of its own: startInstance stores the port from inside it. The steady clock keeps the
// limit unaffected by changes of the system time.
template <class Condition> void waitFor(Condition ready, const std::string& what)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("timed out waiting for " + what);
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Takes the port out of a key=value connection string: "host=/tmp port=5433" gives 5433, and a
// string without a port gives PostgreSQL's default.
unsigned short postgresPort(const std::string& conninfo)
{
    std::smatch m;
    if (std::regex_search(conninfo, m, std::regex("port=([0-9]+)"))) {
        return static_cast<unsigned short>(std::stoi(m[1]));
    }
    return 5432;
}

} // namespace

// 16 December 2026 is 46372 on the host's scale.
double DemoToday()
{
    return hostDate(kToday);
}

// 2 December 2026, or 46358.
double DemoFirstDay()
{
    return DemoToday() - 14;
}

double DemoLastDay()
{
    // 6 January 2027, or 46393.
    return DemoToday() + 21;
}

// Forks and runs argv[0], searched on PATH, with argv as its arguments. Only a failed fork throws
// here; a program that cannot be executed shows up as a child that exits with 127, which run()
// reports as a failure.
Child::Child(const std::vector<std::string>& argv)
{
    // Built before the fork, so that the child needs no memory allocation between fork and exec.
    // The pointers refer to the strings in argv, and the closing null is what execvp requires.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    if (m_pid == 0) {
        // Dies with the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If the test ended between
        // fork and prctl, the child already has another parent and must leave by itself.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // Nothing of the test's own: an inherited listening socket of the relay would keep
        // accepting after the relay is cut, and keep its port from being taken again.
        ::close_range(3, ~0U, 0);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

Child::~Child()
{
    kill();
}

void Child::signal(int sig) const
{
    // The check matters after kill(): a pid of -1 given to the system call would signal every
    // process the user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, sig);
    }
}

void Child::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // Marks the child as reaped, so the destructor or a second call does nothing.
        m_pid = -1;
    }
}

// Returns the first missing part only. Ask this before building a Deployment, whose constructor
// takes SUP_TEST_PG as set.
std::string Deployment::missingParts()
{
    const char* pg = std::getenv("SUP_TEST_PG");
    if (!pg || !*pg) {
        return "needs SUP_TEST_PG (scripts/test starts a PostgreSQL and sets it)";
    }
    for (const std::string& program : {haproxyProgram(), std::string("openssl")}) {
        if (!onPath(program)) {
            return std::string("needs ") + program + " (scripts/install-deps installs it)";
        }
    }
    return {};
}

Deployment::Deployment()
{
    // The process id separates test programs running at the same time, the counter separates
    // deployments within one program: process 4711 gets 4711_1, then 4711_2. Directory, database
    // and token all carry this id.
    static int counter = 0;
    const std::string id = std::to_string(::getpid()) + "_" + std::to_string(++counter);
    m_dir = fs::temp_directory_path() / ("sup-deploy-" + id);
    fs::create_directories(m_dir);
    // Only the owner may enter, since the token and the private keys are written here.
    fs::permissions(m_dir, fs::perms::owner_all);
    m_adminConninfo = std::getenv("SUP_TEST_PG");
    m_database = "deploy_" + id;
    // An earlier run with the same process id may have left its database behind. Dropping and
    // creating are separate calls because PostgreSQL refuses CREATE DATABASE inside a transaction,
    // which several statements in one PQexec would form.
    sql(m_adminConninfo, "DROP DATABASE IF EXISTS " + m_database);
    sql(m_adminConninfo, "CREATE DATABASE " + m_database);
    // The options are appended because libpq lets a later value of a keyword replace an earlier
    // one. The relay's host and port below rely on the same rule.
    m_conninfo = m_adminConninfo + " dbname=" + m_database;

    m_token = "deploy-test-token-" + id;
    {
        // The temporary stream closes at the end of this statement, so the token is on disk before
        // an instance reads it.
        std::ofstream(m_dir / "token") << m_token << "\n";
        fs::permissions(m_dir / "token", fs::perms::owner_read | fs::perms::owner_write);
    }
    // Runs to its end before any instance starts, so the instances find the tables and the demo
    // items in place.
    run({appserverPath(), "--db", m_conninfo, "--init-demo", "--items", "200", "--today",
         "2026-12-16"});
    for (int i = 0; i < 3; ++i) {
        m_instances.push_back(startInstance(m_conninfo, "app" + std::to_string(i)));
    }
    // Created before the fourth instance, which needs the relay's port in its connection string.
    m_relay = std::make_unique<servertest::TcpProxy>(postgresPort(m_adminConninfo));
    m_instances.push_back(startInstance(
        m_conninfo + " host=127.0.0.1 port=" + std::to_string(m_relay->port()), "app3"));
    makeCertificates();
    startBalancer();
}

Deployment::~Deployment()
{
    // The balancer goes first, then the instances with their database connections, then the relay
    // that one of them uses. FORCE ends any session still open, which would otherwise block the
    // drop.
    m_balancer.reset();
    m_instances.clear();
    m_relay.reset();
    // sql() throws on failure, and an exception leaving a destructor would end the test program.
    try {
        sql(m_adminConninfo, "DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
    } catch (const std::exception&) {
        // Leaves a database of a unique name behind; the next run's names differ.
    }
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
}

// Runs a program to its end and throws unless it exits with 0; death by a signal counts as
// failure. The message uses argv[1], so pass at least one argument.
void Deployment::run(const std::vector<std::string>& argv) const
{
    Child child(argv);
    int status = 0;
    ::waitpid(child.pid(), &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
    }
}

// Opens a connection for this one statement and closes it again. Only statements that return no
// rows pass, as success is PGRES_COMMAND_OK.
void Deployment::sql(const std::string& conninfo, const std::string& statement) const
{
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the text libpq returned.
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot connect to PostgreSQL: " + message);
    }
    // Drops notices such as the one DROP DATABASE IF EXISTS gives for a database that does not
    // exist; libpq would print them to stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(conn, statement.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string message = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(conn);
    if (!ok) {
        throw std::runtime_error(statement + ": " + message);
    }
}

// Starts an instance on port 0, so the system chooses a free one, and learns the number from the
// port file the server writes. If the wait times out, the local Instance goes out of scope and its
// process is killed.
Instance Deployment::startInstance(const std::string& db, const std::string& name)
{
    const fs::path portFile = m_dir / (name + ".port");
    Instance instance;
    instance.process = std::make_unique<Child>(std::vector<std::string>{
        appserverPath(), "--db", db, "--listen", "127.0.0.1:0", "--port-file", portFile.string(),
        "--token-file", (m_dir / "token").string(), "--access-log", "off", "--db-timeout-ms",
        "1000"});
    waitFor(
        [&] {
            // Opened afresh at each try: while the file is missing or still empty the read fails
            // and the wait goes on. The assignment at the end stores the port and, being nonzero,
            // makes the condition true.
            std::ifstream in(portFile);
            int port = 0;
            return in >> port && port > 0 && (instance.port = static_cast<unsigned short>(port));
        },
        name + " to listen");
    return instance;
}

// Makes a CA, then a server key with its signing request, then the certificate signed by that CA;
// each step reads files of the one before. The keys have no passphrase, so nothing prompts for
// one.
void Deployment::makeCertificates()
{
    const std::string d = m_dir.string();
    // Clients match the address against these names, so both ways of naming the loopback host are
    // listed.
    std::ofstream(m_dir / "san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    const std::string quiet = " >/dev/null 2>&1";
    const std::vector<std::string> steps = {
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=sup03000-test-ca -keyout " +
            d + "/ca.key -out " + d + "/ca.pem",
        "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d +
            "/server.key -out " + d + "/server.csr",
        "openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
            "/ca.key -CAcreateserial -days 2 -extfile " + d + "/san.ext -out " + d + "/server.crt",
    };
    for (const std::string& step : steps) {
        if (std::system((step + quiet).c_str()) != 0) {
            throw std::runtime_error("making the test certificates failed: " + step);
        }
    }
    // HAProxy takes the certificate and its key in one file.
    std::ofstream pem(m_dir / "server.pem");
    pem << std::ifstream(m_dir / "server.crt").rdbuf()
        << std::ifstream(m_dir / "server.key").rdbuf();
}

void Deployment::startBalancer()
{
    // The shipped configuration itself, with the test's address, certificate, error page and
    // instances in place of the installation's: what is tested is what is shipped.
    const std::string shipped = shippedFile("sup03000.cfg");
    std::ifstream in(shipped);
    if (!in) {
        throw std::runtime_error("cannot read " + shipped);
    }
    // Chosen before the loop, because the rewritten bind line contains it.
    m_balancerPort = freePort();
    std::ofstream cfg(m_dir / "haproxy.cfg");
    // Each pattern is anchored at the start of the line and needs a space after the word, so a
    // default-server line is kept. Of the log lines only those that name a path go: "log /dev/log
    // local0" is dropped, "log global" stays.
    const std::regex bind(R"(^\s*bind\s)"), server(R"(^\s*server\s)"), logTo(R"(^\s*log\s+/)");
    const std::regex errorPage(R"(/etc/haproxy/errors/(\S+))");
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, server) || std::regex_search(line, logTo)) {
            continue;
        }
        if (std::regex_search(line, bind)) {
            line = "    bind 127.0.0.1:" + std::to_string(m_balancerPort) + " ssl crt " +
                   (m_dir / "server.pem").string();
        }
        std::smatch page;
        if (std::regex_search(line, page, errorPage)) {
            // Keeps what stands before the path, such as "errorfile 503 ", and points the rest at
            // the source tree. The match refers into line, so the new text is built completely
            // before it is assigned.
            line = page.prefix().str() + shippedFile(page[1].str());
        }
        cfg << line << "\n";
    }
    // Appended at the end of the file, so they belong to its last section: the shipped
    // configuration must end with the backend that takes the servers. The instance behind the
    // relay is among them.
    for (std::size_t i = 0; i < m_instances.size(); ++i) {
        cfg << "    server app" << i << " 127.0.0.1:" << m_instances[i].port << "\n";
    }
    // Flushes the file before HAProxy reads it; the stream would otherwise stay open until the
    // function returns.
    cfg.close();
    // With -db HAProxy stays in the foreground, so the Child holds the pid of the process that
    // serves and can stop it.
    m_balancer = std::make_unique<Child>(std::vector<std::string>{
        haproxyProgram(), "-db", "-q", "-f", (m_dir / "haproxy.cfg").string()});
    waitFor([&] { return accepts(m_balancerPort); }, "HAProxy to listen");
}

// Returns all that openssl prints, errors included, and drops its exit status, so callers judge
// the handshake by the text. The request is a printf format inside single quotes: it must hold no
// single quote, and a percent sign must be doubled. An empty result means the command could not be
// started or printed nothing.
std::string Deployment::tlsHandshake(const std::string& options, const std::string& request) const
{
    // The request goes through printf, so it is written with printf's escapes (\\r\\n).
    const std::string command = "printf '" + request + "' | openssl s_client -connect 127.0.0.1:" +
                                std::to_string(m_balancerPort) + " -servername localhost -CAfile " +
                                caFile() + " " + options + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

// Returns fewer keys when the table holds fewer, and none when the connection or the query fails.
// The columns are selected in the order in which storedPrice and orderPriceChanges bind them.
std::vector<ItemKey> Deployment::itemKeys(int count) const
{
    PGconn* conn = PQconnectdb(m_conninfo.c_str());
    const std::string query =
        "SELECT CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, CDFORNECED, CDPRODUTO FROM ITEMCOLEPRECO"
        " ORDER BY CDFILIAL, NRCOLEPRECO, CDMARCA, CDFORNECED, CDPRODUTO LIMIT " +
        std::to_string(count);
    PGresult* r = PQexec(conn, query.c_str());
    std::vector<ItemKey> keys;
    // The status is checked first, so a failed result is not read for rows.
    for (int row = 0; PQresultStatus(r) == PGRES_TUPLES_OK && row < PQntuples(r); ++row) {
        ItemKey key;
        for (int column = 0; column < 6; ++column) {
            key.emplace_back(PQgetvalue(r, row, column));
        }
        keys.push_back(key);
    }
    PQclear(r);
    PQfinish(conn);
    return keys;
}

// The key must have its six columns. A failed query and a key that matches no row both give the
// text "(no such item)"; a null price gives an empty string.
std::string Deployment::storedPrice(const ItemKey& key) const
{
    PGconn* conn = PQconnectdb(m_conninfo.c_str());
    // Points into the strings of key, which outlive the query.
    const char* values[6];
    for (int i = 0; i < 6; ++i) {
        values[i] = key[i].c_str();
    }
    PGresult* r = PQexecParams(conn,
                               "SELECT VRPRECOVNDORDEM FROM ITEMCOLEPRECO WHERE CDFILIAL = $1 AND "
                               "NRCOLEPRECO = $2 AND CDMARCA = $3 AND CDREGIAO = $4 AND "
                               "CDFORNECED = $5 AND CDPRODUTO = $6",
                               6, nullptr, values, nullptr, nullptr, 0);
    std::string price = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                            ? PQgetvalue(r, 0, 0)
                            : "(no such item)";
    PQclear(r);
    PQfinish(conn);
    return price;
}

// Throws when the query fails, so an empty list really means that no change was stored for the
// item.
std::vector<OrderPriceChange> Deployment::orderPriceChanges(const ItemKey& key) const
{
    PGconn* conn = PQconnectdb(m_conninfo.c_str());
    const char* values[6];
    for (int i = 0; i < 6; ++i) {
        values[i] = key[i].c_str();
    }
    PGresult* r = PQexecParams(conn,
                               "SELECT IDTENTATIVA, VRANTERIOR, VRNOVO FROM ALTPRECOORDEM WHERE "
                               "CDFILIAL = $1 AND NRCOLEPRECO = $2 AND CDMARCA = $3 AND "
                               "CDREGIAO = $4 AND CDFORNECED = $5 AND CDPRODUTO = $6 "
                               "ORDER BY NRALTPRECOORDEM",
                               6, nullptr, values, nullptr, nullptr, 0);
    // PostgreSQL writes a double precision in the shortest text that reads back the same.
    auto number = [r](int row, int column) {
        // PQgetvalue gives an empty string for a null, on which stod would throw, so nulls are
        // told apart first.
        return PQgetisnull(r, row, column) ? std::nullopt
                                           : std::optional(std::stod(PQgetvalue(r, row, column)));
    };
    std::vector<OrderPriceChange> changes;
    for (int row = 0; PQresultStatus(r) == PGRES_TUPLES_OK && row < PQntuples(r); ++row) {
        changes.push_back({PQgetvalue(r, row, 0), number(row, 1), number(row, 2)});
    }
    // Status and message are taken before PQclear releases the result, and the throw waits until
    // the connection is closed too.
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string message = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(conn);
    if (!ok) {
        throw std::runtime_error("reading the order price changes: " + message);
    }
    return changes;
}

} // namespace deploytest
