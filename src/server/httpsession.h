// One client connection: reads requests one after another under the deadlines of HttpLimits,
// hands complete requests to the worker pool and writes the answers.
#pragma once

#include "requestparser.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

class AnswerSink;
class ChunkedAnswer;
class HttpServer;
class KeptAnswer;
struct Reply;

class HttpSession : public std::enable_shared_from_this<HttpSession>
{
public:
    HttpSession(boost::asio::ip::tcp::socket socket, HttpServer& server);
    ~HttpSession();

    boost::asio::any_io_executor executor() { return m_stream.get_executor(); }
    //! Admits the connection and reads its first request, or answers 503 and closes when the
    //! server or the client's address has no slot left for it (ConnectionAdmission).
    void start() noexcept;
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

    //! Runs one step of the connection; whatever it raises ends this connection only.
    template <typename Step> void guarded(Step&& step) noexcept;
    void endByFault(const char* what) noexcept;
    void waitForRequest();
    void readHeader();
    //! Parses what the buffer holds, up to the end of the header or of the whole request;
    //! false when that needs more bytes (then read them), true when it got there or failed
    //! (ec). used: the bytes parsed, added to.
    bool parseBuffered(bool wholeMessage, boost::beast::error_code& ec, std::size_t& used);
    void onHeader(boost::beast::error_code ec, std::size_t headerBytes);
    void reject(const std::string& message);
    //! The read underway ends in 408 after timeout, or after firstLine when no whole line has
    //! arrived by then.
    void armReadDeadline(std::chrono::milliseconds timeout,
                         std::chrono::milliseconds firstLine = std::chrono::milliseconds(0));
    void waitForDeadline(unsigned generation);
    bool hasFirstLine() const;
    void readBody();
    void onBody(boost::beast::error_code ec);
    void process();
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    //! The handler's reply; a fault that escapes it becomes a 500. With a sink, a long answer
    //! may go there while it is written (Reply::streamed).
    Reply answer(const Request& request, AnswerSink* sink = nullptr) noexcept;
    void failRead(boost::beast::error_code ec);
    //! A served, authenticated request lets the address use the reserved connections.
    void noteKnownAddress(const Reply& reply);
    //! The status line and header fields of every answer of the session but the chunked ones.
    template <typename Body>
    void prepareHead(boost::beast::http::response<Body>& response, unsigned status, bool keepAlive,
                     const std::string& allow);
    void send(unsigned status, std::string body, bool keepAlive, const std::string& allow = {});
    //! An answer of the answer cache, sent from its memory file (sendfile), not copied.
    void send(unsigned status, std::shared_ptr<const KeptAnswer> kept, bool keepAlive);
    void sendKeptPart(unsigned status);
    void keptWritten(boost::beast::error_code ec, unsigned status);
    void sendReply(Reply& reply, bool keepAlive);
    //! The end of an answer that went out in chunks: the rest, the last chunk, then the next
    //! request; a failed call (status) only closes the connection.
    void sendRest(ChunkedAnswer& chunked, unsigned status, const std::string& rest, bool keepAlive);
    void onWritten(boost::beast::error_code ec, unsigned status, bool keepAlive);
    void linger();
    void drain();
    void close();

    boost::beast::tcp_stream m_stream;
    HttpServer& m_server;
    boost::beast::flat_buffer m_buffer;
    std::optional<RequestParser> m_parser;
    boost::beast::http::response<boost::beast::http::string_body> m_response;
    // The kept answer being sent, its header and how much of both has gone.
    std::shared_ptr<const KeptAnswer> m_kept;
    std::string m_keptHead;
    std::size_t m_keptSent = 0;
    bool m_keptKeepAlive = false;
    boost::asio::steady_timer m_deadline; // of the read underway
    std::chrono::steady_clock::time_point m_readDeadline;
    bool m_awaitingFirstLine = false;
    bool m_admitted = false; // counted by the server's ConnectionAdmission
    bool m_timedOut = false;
    unsigned m_deadlineGeneration = 0;
    Phase m_phase = Phase::Idle;
    std::string m_peer;
    std::string m_verb;
    std::string m_target;
    std::size_t m_rows = 0;
    std::string m_logDetail;
    std::vector<std::string> m_notes;
    std::optional<std::uint64_t> m_dataVersion; // for the answer being sent (Reply::dataVersion)
    std::chrono::steady_clock::time_point m_started;
};

} // namespace server
