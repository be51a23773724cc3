// A TCP relay between the server and PostgreSQL that a test can cut and restore, to make the
// database go away and come back without touching the database itself, or slow down, to make
// what the database sends (answers, notifications) arrive late.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace servertest {

class TcpProxy
{
public:
    explicit TcpProxy(unsigned short targetPort);
    ~TcpProxy();

    unsigned short port() const { return m_port; }
    //! Closes every relayed connection and stops accepting new ones.
    void cut();
    //! Accepts again on the same port.
    void restore();
    //! Keeps every connection open but relays nothing more: a database that stops answering.
    //! New connections are accepted and left unanswered too. thaw() relays again.
    void freeze();
    void thaw();
    bool frozen() const { return m_frozen; }
    //! Holds every chunk this long before relaying it, both ways, in order (0: at once).
    void setDelay(std::chrono::milliseconds delay) { m_delayMs = delay.count(); }

private:
    void listen();
    void accept();

    boost::asio::io_context m_io;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptor;
    unsigned short m_targetPort;
    unsigned short m_port = 0;
    std::mutex m_mutex;
    std::vector<std::weak_ptr<boost::asio::ip::tcp::socket>> m_sockets;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> m_parked; // accepted while frozen
    std::atomic<bool> m_frozen{false};
    std::atomic<long long> m_delayMs{0};
    std::thread m_thread;
};

} // namespace servertest
