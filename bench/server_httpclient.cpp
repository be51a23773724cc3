/*
 * Sends HTTP/1.1 requests over one blocking loopback connection and reads the answers, either
 * whole or counted and dropped. Both ways share send(), which reconnects when m_open is false, and
 * both set m_open from the answer's keep-alive state. m_buffer carries bytes read past a header or
 * an answer, so it belongs to the current connection and is cleared on connecting.
 */
#include "server_httpclient.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <limits>
#include <stdexcept>

namespace serverbench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

KeepAliveClient::KeepAliveClient(unsigned short port) : m_port(port), m_stream(m_io)
{
    connect();
}

void KeepAliveClient::connect()
{
    if (m_open) {
        beast::error_code ignored;
        m_stream.socket().close(ignored);
    }
    m_buffer.clear();
    m_stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port));
    m_stream.socket().set_option(asio::ip::tcp::no_delay(true));
    m_open = true;
}

HttpAnswer KeepAliveClient::post(std::string_view target, std::string_view json)
{
    return exchange(true, target, json);
}

HttpAnswer KeepAliveClient::get(std::string_view target)
{
    return exchange(false, target, {});
}

void KeepAliveClient::send(bool post, std::string_view target, std::string_view json)
{
    http::request<http::string_body> request(post ? http::verb::post : http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    if (post) {
        request.set(http::field::content_type, "application/json");
        request.body() = std::string(json);
    }
    request.keep_alive(true);
    // Sets Content-Length from the body, so the body has to be in place by now.
    request.prepare_payload();

    if (!m_open) {
        connect();
    }
    http::write(m_stream, request);
}

// After an answer with "Connection: close", m_open turns false and the next send() opens a new
// connection.
HttpAnswer KeepAliveClient::exchange(bool post, std::string_view target, std::string_view json)
{
    send(post, target, json);
    http::response_parser<http::string_body> parser;
    // GetProduto answers run to tens of megabytes. Not boost::none: Boost 1.74 compares a
    // Content-Length with the empty limit as larger on some header paths (nginx's answers).
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    http::read(m_stream, m_buffer, parser);
    auto response = parser.release();
    m_open = response.keep_alive();
    return {response.result_int(), std::move(response.body())};
}

HttpSize KeepAliveClient::fetchDiscarding(bool post, std::string_view target, std::string_view json)
{
    send(post, target, json);
    http::response_parser<http::empty_body> parser;
    // Without this the parser would expect to take the body itself.
    parser.skip(true); // the header only: the body is read below, straight off the socket
    http::read_header(m_stream, m_buffer, parser);
    auto length = parser.content_length();
    if (!length) {
        throw std::runtime_error("an answer without Content-Length");
    }
    // What came with the header is already in the buffer.
    std::size_t bytes = std::min<std::size_t>(m_buffer.size(), *length);
    m_buffer.consume(bytes);
    // One megabyte for each thread, kept off the stack and reused between calls.
    static thread_local std::array<char, 1 << 20> scratch;
    while (bytes < *length) {
        // Capped at what is left, so the read never goes past the end of this answer. A connection
        // that closes early makes read_some throw, which ends the loop.
        std::size_t want = std::min<std::size_t>(scratch.size(), *length - bytes);
        bytes += m_stream.socket().read_some(asio::buffer(scratch.data(), want));
    }
    m_open = parser.get().keep_alive();
    return {parser.get().result_int(), bytes};
}

} // namespace serverbench
