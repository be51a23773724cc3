#include "tcpproxy.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <future>

namespace servertest {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

using Socket = std::shared_ptr<tcp::socket>;

void pipe(Socket from, Socket to)
{
    auto buffer = std::make_shared<std::array<char, 16384>>();
    from->async_read_some(
        asio::buffer(*buffer), [from, to, buffer](boost::system::error_code ec, std::size_t n) {
            if (ec) {
                boost::system::error_code ignored;
                to->close(ignored);
                from->close(ignored);
                return;
            }
            asio::async_write(*to, asio::buffer(*buffer, n),
                              [from, to, buffer](boost::system::error_code ec, std::size_t) {
                                  if (ec) {
                                      boost::system::error_code ignored;
                                      from->close(ignored);
                                      return;
                                  }
                                  pipe(from, to);
                              });
        });
}

} // namespace

TcpProxy::TcpProxy(unsigned short targetPort) : m_targetPort(targetPort)
{
    listen();
    m_thread = std::thread([this] {
        auto work = asio::make_work_guard(m_io);
        m_io.run();
    });
}

TcpProxy::~TcpProxy()
{
    cut();
    m_io.stop();
    m_thread.join();
}

void TcpProxy::listen()
{
    m_acceptor = std::make_unique<tcp::acceptor>(m_io);
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), m_port);
    m_acceptor->open(endpoint.protocol());
    m_acceptor->set_option(asio::socket_base::reuse_address(true));
    m_acceptor->bind(endpoint);
    m_acceptor->listen();
    m_port = m_acceptor->local_endpoint().port();
    accept();
}

void TcpProxy::accept()
{
    m_acceptor->async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (ec) {
            return;
        }
        auto client = std::make_shared<tcp::socket>(std::move(socket));
        auto server = std::make_shared<tcp::socket>(m_io);
        boost::system::error_code connectError;
        server->connect({asio::ip::make_address("127.0.0.1"), m_targetPort}, connectError);
        if (!connectError) {
            std::lock_guard lock(m_mutex);
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            pipe(client, server);
            pipe(server, client);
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
        for (auto& weak : m_sockets) {
            if (auto s = weak.lock()) {
                s->close(ignored);
            }
        }
        m_sockets.clear();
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
