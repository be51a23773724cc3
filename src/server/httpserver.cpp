/*
 * Accepts TCP connections, gives each one a session on the next single-threaded io_context, and
 * limits how many short reads run on I/O threads at once. The acceptor, its retry timer, the
 * signal wait and the shutdown task share the first context, which the caller of run() serves, so
 * they need no lock among themselves. The session map has a mutex because sessions remove
 * themselves from other threads. start() must precede run(), which relies on the worker pool
 * created there.
 */
#include "httpserver.h"

#include "httpsession.h"
#include "workerpool.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace server {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::vector<std::unique_ptr<asio::io_context>> makeContexts(int count)
{
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (int i = 0; i < std::max(count, 1); ++i) {
        contexts.push_back(std::make_unique<asio::io_context>(1)); // run by one thread only
    }
    return contexts;
}

} // namespace

// Members initialise in the order the header declares them: m_contexts reads m_config, and
// m_acceptor needs the first context, so those declarations must keep their order.
HttpServer::HttpServer(HttpServerConfig config, RequestHandler& handler, AccessLog& log)
    : m_config(std::move(config)), m_handler(handler), m_log(log),
      m_contexts(makeContexts(m_config.ioThreads)), m_acceptor(*m_contexts.front()),
      m_admission(m_config.limits.maxConnections, m_config.limits.maxConnectionsPerAddress,
                  m_config.limits.reservedConnections)
{
    for (auto& context : m_contexts) {
        m_keepRunning.push_back(asio::make_work_guard(*context));
    }
}

HttpServer::~HttpServer()
{
    // Null when start() never ran or threw while binding. After run() this is a second stop().
    if (m_workers) {
        m_workers->stop();
    }
}

void HttpServer::start()
{
    m_acceptor.open(m_config.endpoint.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(m_config.endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    // Must exist before accept(), since workers() dereferences it unchecked.
    m_workers = std::make_unique<WorkerPool>(m_config.workers);
    accept();
}

unsigned short HttpServer::port() const
{
    return m_acceptor.local_endpoint().port();
}

asio::io_context& HttpServer::nextContext()
{
    asio::io_context& context = *m_contexts[m_nextContext];
    m_nextContext = (m_nextContext + 1) % m_contexts.size();
    return context;
}

void HttpServer::accept()
{
    m_acceptor.async_accept(
        nextContext(), [this](boost::system::error_code ec, tcp::socket socket) {
            // The is_open() test catches an accept that succeeded just before shutdown() closed
            // the acceptor; its socket is simply dropped.
            if (ec == asio::error::operation_aborted || !m_acceptor.is_open()) {
                return;
            }
            if (ec) {
                // Out of descriptors and the like: wait a little instead of spinning.
                auto timer = std::make_shared<asio::steady_timer>(m_acceptor.get_executor(),
                                                                  std::chrono::milliseconds(100));
                timer->async_wait([this, timer](boost::system::error_code) {
                    if (m_acceptor.is_open()) {
                        accept();
                    }
                });
                return;
            }
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto session = std::make_shared<HttpSession>(std::move(socket), *this);
            {
                std::lock_guard lock(m_sessionsMutex);
                // Weak, so the map never keeps a session alive; the session's destructor calls
                // forget() to remove the entry.
                m_sessions[session.get()] = session;
            }
            // The session lives on its socket's io_context from its first step on; start() admits
            // or refuses the connection.
            asio::post(session->executor(), [session] { session->start(); });
            accept();
        });
}

HttpServer::InlineSlot HttpServer::inlineSlot()
{
    if (std::chrono::steady_clock::now().time_since_epoch().count() <
        m_inlinePausedUntil.load(std::memory_order_relaxed)) {
        return {};
    }
    int running = m_inline.load();
    // With four I/O threads at most three slots are out; with one, none. A failed exchange reloads
    // the count, so the limit is tested again before each attempt.
    while (running < m_config.ioThreads - 1) {
        if (m_inline.compare_exchange_weak(running, running + 1)) {
            return InlineSlot(m_inline);
        }
    }
    return {};
}

void HttpServer::inlineTook(std::chrono::steady_clock::duration elapsed)
{
    if (elapsed <= kSlowInline) {
        if (m_slowInlineRun.load(std::memory_order_relaxed) != 0) {
            m_slowInlineRun.store(0, std::memory_order_relaxed);
        }
        return;
    }
    // fetch_add returns the old count: the third slow read gets 2, plus 1 reaches kSlowInlineRun
    // and starts the pause. The run is counted across all I/O threads together.
    if (m_slowInlineRun.fetch_add(1, std::memory_order_relaxed) + 1 >= kSlowInlineRun) {
        m_slowInlineRun.store(0, std::memory_order_relaxed);
        auto until = std::chrono::steady_clock::now() + kInlinePause;
        m_inlinePausedUntil.store(until.time_since_epoch().count(), std::memory_order_relaxed);
    }
}

void HttpServer::forget(HttpSession* session)
{
    std::lock_guard lock(m_sessionsMutex);
    m_sessions.erase(session);
}

void HttpServer::run()
{
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < m_contexts.size(); ++i) {
        threads.emplace_back([this, i] { m_contexts[i]->run(); });
    }
    m_contexts.front()->run();
    for (std::thread& t : threads) {
        t.join();
    }
    // Last, because sessions waiting for a worker's answer hold a work guard that keeps their
    // context running.
    m_workers->stop();
}

void HttpServer::stopOnSignals()
{
    m_signals.emplace(m_acceptor.get_executor(), SIGTERM, SIGINT);
    m_signals->async_wait([this](boost::system::error_code ec, int) {
        if (!ec) {
            shutdown();
        }
    });
}

void HttpServer::shutdown()
{
    asio::post(m_acceptor.get_executor(), [this] {
        // Set before the sessions are collected, so a busy one sees draining() when it answers and
        // ends its connection. A repeated call stops here.
        if (m_draining.exchange(true)) {
            return;
        }
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        // A pending signal wait counts as work and would keep the first context's run() from
        // returning.
        if (m_signals) {
            m_signals->cancel(ignored);
        }
        // Declared outside the lock: releasing the last reference runs forget(), which would
        // deadlock on m_sessionsMutex if it were still held.
        std::vector<std::shared_ptr<HttpSession>> open;
        {
            std::lock_guard lock(m_sessionsMutex);
            for (auto& [raw, weak] : m_sessions) {
                if (auto s = weak.lock()) {
                    open.push_back(std::move(s));
                }
            }
        }
        for (auto& s : open) {
            s->postCloseIfIdle();
        }
        // Each thread returns from run() once the connections of its context have ended.
        for (WorkGuard& guard : m_keepRunning) {
            guard.reset();
        }
    });
}

} // namespace server
