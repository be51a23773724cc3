// A whole deployment on loopback for one test: a database of its own on the PostgreSQL that
// SUP_TEST_PG names, filled with demo data, three appserver instances on it, a certificate
// authority and a server certificate made for the test, and HAProxy terminating TLS in front of
// the instances with the shipped configuration (packaging/haproxy). A fourth instance reaches the
// database through a relay that the test can cut. Everything is stopped and the database dropped at
// the end.
#pragma once

#include "tcpproxy.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace deploytest {

//! A child process, killed (SIGKILL) when the object goes unless it was stopped before.
class Child
{
public:
    explicit Child(const std::vector<std::string>& argv);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    void signal(int sig) const;
    //! SIGKILL and wait: the instance is gone at once, with whatever it had in flight.
    void kill();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

//! One appserver instance and the port it listens on.
struct Instance
{
    std::unique_ptr<Child> process;
    unsigned short port = 0;
};

//! The six key columns of an item, in the order SetItemCole and GetPrazoPgto take them.
using ItemKey = std::vector<std::string>;

//! One stored change of an item's order price (a row of ALTPRECOORDEM).
struct OrderPriceChange
{
    std::string attempt;          //!< IDTENTATIVA; empty when the store sent none
    std::optional<double> before; //!< VRANTERIOR; none when it was empty
    std::optional<double> after;  //!< VRNOVO
};

class Deployment
{
public:
    //! Reasons to skip: no SUP_TEST_PG, no haproxy or openssl; empty when everything is there.
    static std::string missingParts();

    Deployment();
    Deployment(const Deployment&) = delete;
    Deployment& operator=(const Deployment&) = delete;
    ~Deployment();

    //! The TLS port of HAProxy on 127.0.0.1.
    unsigned short balancerPort() const { return m_balancerPort; }
    std::string caFile() const { return (m_dir / "ca.pem").string(); }
    std::string token() const { return m_token; }
    //! Instances 0 to 2 on the database; 3 reaches it through the relay.
    Instance& instance(std::size_t i) { return m_instances.at(i); }
    servertest::TcpProxy& relay() { return *m_relay; }

    //! What `openssl s_client` with these options says of a handshake with HAProxy, trusting
    //! the test's CA, and the answer to `request` (printf escapes; none: it ends after the
    //! handshake).
    std::string tlsHandshake(const std::string& options, const std::string& request = {}) const;

    //! Item keys of the demo data, count of them, in a stable order.
    std::vector<ItemKey> itemKeys(int count) const;
    //! The stored order price of an item, as PostgreSQL gives its text.
    std::string storedPrice(const ItemKey& key) const;
    //! The item's order price changes in the order they were stored.
    std::vector<OrderPriceChange> orderPriceChanges(const ItemKey& key) const;

private:
    void run(const std::vector<std::string>& argv) const;
    void sql(const std::string& conninfo, const std::string& statement) const;
    Instance startInstance(const std::string& db, const std::string& name);
    void makeCertificates();
    void startBalancer();

    std::filesystem::path m_dir;
    std::string m_adminConninfo;
    std::string m_database;
    std::string m_conninfo;
    std::string m_token;
    std::unique_ptr<servertest::TcpProxy> m_relay;
    std::vector<Instance> m_instances;
    unsigned short m_balancerPort = 0;
    std::unique_ptr<Child> m_balancer;
};

//! The demo data's day (the data is dated around it) and a validity period that holds every
//! price list of the demo data, as host dates.
double DemoToday();
double DemoFirstDay();
double DemoLastDay();

} // namespace deploytest
