// One client connection: reads requests one after another under the deadlines of HttpLimits,
// hands complete requests to the worker pool and writes the answers.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace server {

class HttpServer;
struct Reply;

class HttpSession : public std::enable_shared_from_this<HttpSession>
{
public:
    HttpSession(boost::asio::ip::tcp::socket socket, HttpServer& server);
    ~HttpSession();

    boost::asio::any_io_executor executor() { return m_stream.get_executor(); }
    void start();
    //! Answers 503 at once and closes: the connection cap is reached.
    void reject();
    //! From the server's shutdown, any thread: closes the connection on its own strand unless
    //! a request is in flight.
    void postCloseIfIdle();

private:
    enum class Phase
    {
        Idle,       // waiting for the first byte of the next request
        Reading,    // header or body of a request underway
        Processing, // the request is with a worker or its answer is being written
        Closed
    };

    void waitForRequest();
    void readHeader();
    void onHeader(boost::beast::error_code ec);
    void armReadDeadline(std::chrono::milliseconds timeout);
    void readBody();
    void onBody(boost::beast::error_code ec);
    void process();
    void failRead(boost::beast::error_code ec);
    void send(unsigned status, std::string body, bool keepAlive, const std::string& allow = {});
    void linger();
    void drain();
    void close();

    boost::beast::tcp_stream m_stream;
    HttpServer& m_server;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    boost::beast::http::response<boost::beast::http::string_body> m_response;
    boost::asio::steady_timer m_deadline; // of the read underway
    bool m_timedOut = false;
    unsigned m_deadlineGeneration = 0;
    Phase m_phase = Phase::Idle;
    std::string m_peer;
    std::string m_verb;
    std::string m_target;
    std::size_t m_rows = 0;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace server
