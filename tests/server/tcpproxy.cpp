/*
 * Relays TCP connections on a loopback port to a target port, with one thread running all socket
 * work. Each accepted client is paired with a new connection to the target, and two pipe chains,
 * one per direction, keep both sockets alive by holding them in their handlers. The methods a test
 * calls either set an atomic flag that the handlers read, or post work to the relay thread and
 * wait for it. For that reason cut, restore and thaw must not be called from the relay thread,
 * where the wait would never end.
 */
#include "tcpproxy.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <future>

namespace servertest {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

using Socket = std::shared_ptr<tcp::socket>;

// Relays from -> to until either side closes; while frozen, what arrives is swallowed. Each
// chunk waits `delayMs` before it is written; the next is read only then, so the order holds.
void pipe(Socket from, Socket to, const std::atomic<bool>& frozen,
          const std::atomic<long long>& delayMs)
{
    auto buffer = std::make_shared<std::array<char, 16384>>();
    from->async_read_some(asio::buffer(*buffer), [from, to, buffer, &frozen, &delayMs](
                                                     boost::system::error_code ec, std::size_t n) {
        // End of stream arrives as an error too. Closing both sockets also ends the chain of the
        // opposite direction, whose pending read then fails.
        if (ec) {
            boost::system::error_code ignored;
            to->close(ignored);
            from->close(ignored);
            return;
        }
        // Reading goes on while frozen, so the sender sees an open connection that takes its data.
        // The dropped bytes are not sent after thaw().
        if (frozen) {
            pipe(from, to, frozen, delayMs);
            return;
        }
        auto relay = [from, to, buffer, n, &frozen, &delayMs] {
            asio::async_write(
                *to, asio::buffer(*buffer, n),
                [from, to, buffer, &frozen, &delayMs](boost::system::error_code ec, std::size_t) {
                    if (ec) {
                        boost::system::error_code ignored;
                        from->close(ignored);
                        return;
                    }
                    pipe(from, to, frozen, delayMs);
                });
        };
        if (delayMs == 0) {
            relay();
            return;
        }
        auto timer = std::make_shared<asio::steady_timer>(from->get_executor());
        timer->expires_after(std::chrono::milliseconds(delayMs.load()));
        // The handler holds the timer itself; without that the timer would be destroyed on return
        // and its wait cancelled, cutting the delay short.
        timer->async_wait([timer, relay](boost::system::error_code) { relay(); });
    });
}

} // namespace

TcpProxy::TcpProxy(unsigned short targetPort) : m_targetPort(targetPort)
{
    // Listening before the thread starts means port() is already valid when the constructor
    // returns.
    listen();
    m_thread = std::thread([this] {
        // After cut() there may be no pending work left, and run() would return; a later restore()
        // would then wait for a handler that nobody runs.
        auto work = asio::make_work_guard(m_io);
        m_io.run();
    });
}

TcpProxy::~TcpProxy()
{
    // cut() needs the thread still running, so it comes before stop().
    cut();
    m_io.stop();
    m_thread.join();
}

void TcpProxy::listen()
{
    m_acceptor = std::make_unique<tcp::acceptor>(m_io);
    // m_port is 0 the first time and the system chooses; afterwards it holds that choice, so
    // restore() binds the same port.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), m_port);
    m_acceptor->open(endpoint.protocol());
    // Connections closed a moment ago can linger on the port, and without this option the bind in
    // restore() could fail.
    m_acceptor->set_option(asio::socket_base::reuse_address(true));
    m_acceptor->bind(endpoint);
    m_acceptor->listen();
    m_port = m_acceptor->local_endpoint().port();
    accept();
}

void TcpProxy::accept()
{
    m_acceptor->async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        // Closing the acceptor in cut() ends the accept chain here; listen() starts a new one.
        if (ec) {
            return;
        }
        auto client = std::make_shared<tcp::socket>(std::move(socket));
        if (m_frozen) {
            // No handler refers to a parked socket, so the list must own it or the connection
            // would close at once.
            m_parked.push_back(client);
            accept();
            return;
        }
        auto server = std::make_shared<tcp::socket>(m_io);
        boost::system::error_code connectError;
        server->connect({asio::ip::make_address("127.0.0.1"), m_targetPort}, connectError);
        // If the target refuses, both sockets go out of scope and the client sees its connection
        // closed.
        if (!connectError) {
            std::lock_guard lock(m_mutex);
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            pipe(client, server, m_frozen, m_delayMs);
            pipe(server, client, m_frozen, m_delayMs);
        }
        accept();
    });
}

void TcpProxy::cut()
{
    std::promise<void> done;
    asio::post(m_io, [&] {
        boost::system::error_code ignored;
        m_acceptor->close(ignored);
        std::lock_guard lock(m_mutex);
        // The list holds weak pointers, so connections that ended by themselves are skipped.
        for (auto& weak : m_sockets) {
            if (auto s = weak.lock()) {
                s->close(ignored);
            }
        }
        m_sockets.clear();
        for (auto& s : m_parked) {
            s->close(ignored);
        }
        m_parked.clear();
        done.set_value();
    });
    done.get_future().wait();
}

void TcpProxy::restore()
{
    std::promise<void> done;
    asio::post(m_io, [&] {
        listen();
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace servertest

namespace servertest {

void TcpProxy::freeze()
{
    // The flag is tested when a chunk arrives: one already waiting out its delay is still relayed.
    m_frozen = true;
}

void TcpProxy::thaw()
{
    m_frozen = false;
    std::promise<void> done;
    asio::post(m_io, [&] {
        boost::system::error_code ignored;
        // Parked clients never got a connection to the target, so they are closed and have to
        // connect again.
        for (auto& s : m_parked) {
            s->close(ignored);
        }
        m_parked.clear();
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace servertest
