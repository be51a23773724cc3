// A small HTTP/1.1 server on 127.0.0.1 for screen tests, running in its own thread (the screen's
// remote calls block the UI thread, so the server cannot share it). It answers each request with
// a handler, or forwards it to a real server and records what went through.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pricelisttest {

struct HttpRequest
{
    std::string method;
    std::string path;
    std::string body;
};

struct HttpResponse
{
    int status = 200; //!< 0: no answer, the connection is closed
    std::string body;
    //! A slow server: the body goes out in pieces of this many bytes (0: at once), with pause
    //! after each.
    std::size_t piece = 0;
    std::chrono::milliseconds pause{0};
};

class LoopbackHttpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    //! Listens on a free loopback port at once; handler runs on the server thread.
    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return m_port; }
    //! Every request received so far, in arrival order.
    std::vector<HttpRequest> requests() const;
    //! Bodies of the requests whose path ends with "/" + method.
    std::vector<std::string> bodiesOf(const std::string& method) const;
    void clearRequests();

    //! A handler that passes each request on to 127.0.0.1:port and returns its answer.
    static Handler forwardTo(int port);
    //! Sends one request to 127.0.0.1:port and returns the answer; status 0 when unreachable.
    static HttpResponse send(int port, const HttpRequest& request);

private:
    void serve();

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<HttpRequest> m_requests;
    std::thread m_thread;
};

} // namespace pricelisttest
