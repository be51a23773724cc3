// The HTTP/1.1 front of the application server on Boost.Beast: asynchronous, so a slow or idle
// client holds no thread. Limits: headers at most 8 KiB (431), bodies at most 1 MiB after
// de-chunking (413), one deadline for the whole header, one for the body, an idle timeout
// between keep-alive requests and a cap on open connections. Requests are answered by the
// RequestHandler on a worker pool, since the database calls block. Each I/O thread runs an
// io_context of its own (connections are dealt out to them in turn), so that the threads
// share no scheduler, lock or wake-up.
#pragma once

#include "accesslog.h"
#include "connectionadmission.h"
#include "requesthandler.h"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace server {

class WorkerPool;
class HttpSession;

struct HttpLimits
{
    std::size_t headerBytes = std::size_t{8} * 1024;
    std::size_t bodyBytes = std::size_t{1024} * 1024;
    std::chrono::milliseconds headerTimeout{10000};
    //! For the request line, from the connection's first byte (or its opening).
    std::chrono::milliseconds requestLineTimeout{2000};
    std::chrono::milliseconds bodyTimeout{30000};
    std::chrono::milliseconds idleTimeout{60000};
    std::chrono::milliseconds writeTimeout{30000};
    int maxConnections = 256;
    int maxConnectionsPerAddress = 64;
    //! Slots kept for addresses served an authenticated call lately (ConnectionAdmission);
    //! negative: a quarter of maxConnections.
    int reservedConnections = -1;
};

struct HttpServerConfig
{
    boost::asio::ip::tcp::endpoint endpoint;
    HttpLimits limits;
    int ioThreads = 2;
    int workers = 4;
};

class HttpServer
{
public:
    HttpServer(HttpServerConfig config, RequestHandler& handler, AccessLog& log);
    ~HttpServer();

    //! Binds and listens; raises boost::system::system_error when the address is not free.
    void start();
    //! The bound port (useful after binding port 0).
    unsigned short port() const;
    //! Serves until shutdown() has finished; returns on the calling thread.
    void run();
    //! Graceful stop, from any thread: accepts no more connections, closes idle ones, lets the
    //! requests in flight finish and answer (with "Connection: close"), then run() returns.
    void shutdown();
    //! SIGTERM and SIGINT start shutdown(). Call before run().
    void stopOnSignals();

    // Used by the sessions.
    const HttpLimits& limits() const { return m_config.limits; }
    RequestHandler& handler() { return m_handler; }
    AccessLog& log() { return m_log; }
    WorkerPool& workers() { return *m_workers; }
    ConnectionAdmission& admission() { return m_admission; }
    //! Leave to run one short read on the calling I/O thread; empty when every I/O thread but
    //! one is running one already (or there is only one), and for a while after a short read
    //! took long (a slow database then holds up the workers, not the I/O threads).
    class InlineSlot
    {
    public:
        InlineSlot() = default;
        explicit InlineSlot(std::atomic<int>& count) : m_count(&count) {}
        InlineSlot(InlineSlot&& o) noexcept : m_count(std::exchange(o.m_count, nullptr)) {}
        InlineSlot& operator=(InlineSlot&&) = delete;
        ~InlineSlot() { reset(); }
        explicit operator bool() const { return m_count != nullptr; }
        void reset()
        {
            if (m_count) {
                m_count->fetch_sub(1);
                m_count = nullptr;
            }
        }

    private:
        std::atomic<int>* m_count = nullptr;
    };
    InlineSlot inlineSlot();
    //! A short read run on an I/O thread took this long: after kSlowInlineRun of them in a row
    //! beyond kSlowInline, short reads go to the workers for kInlinePause.
    void inlineTook(std::chrono::steady_clock::duration elapsed);
    bool draining() const { return m_draining.load(); }
    void forget(HttpSession* session);

private:
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
    static constexpr std::chrono::milliseconds kSlowInline{20};
    static constexpr std::chrono::seconds kInlinePause{2};
    // A slow database makes every short read slow; a thread that lost its core for a while on
    // a busy machine makes one slow now and then, which must not send them all to the workers.
    static constexpr int kSlowInlineRun = 3;

    void accept();
    boost::asio::io_context& nextContext();

    HttpServerConfig m_config;
    RequestHandler& m_handler;
    AccessLog& m_log;
    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts; // one per I/O thread
    std::vector<WorkGuard> m_keepRunning; // until shutdown, also contexts without connections
    std::size_t m_nextContext = 0;        // the acceptor's only
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::unique_ptr<WorkerPool> m_workers;
    std::optional<boost::asio::signal_set> m_signals;
    std::atomic<bool> m_draining{false};
    std::atomic<int> m_inline{0}; // short reads running on I/O threads
    std::atomic<std::chrono::steady_clock::rep> m_inlinePausedUntil{0};
    std::atomic<int> m_slowInlineRun{0}; // short reads beyond kSlowInline since the last quick one
    ConnectionAdmission m_admission;
    std::mutex m_sessionsMutex;
    std::map<HttpSession*, std::weak_ptr<HttpSession>> m_sessions; // open connections
};

} // namespace server
