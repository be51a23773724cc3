/*
 * Sends HTTP requests one at a time over a loopback connection that stays open between them. post
 * and get both go through exchange, which uses m_open to learn whether the previous answer ended
 * the connection and connects again if so.
 */
#include "server_httpclient.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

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
    // Bytes left from the old connection would otherwise be parsed as the start of the next
    // answer.
    m_buffer.clear();
    m_stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port));
    // Sends small requests at once instead of letting Nagle's algorithm hold them back.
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

HttpAnswer KeepAliveClient::exchange(bool post, std::string_view target, std::string_view json)
{
    http::request<http::string_body> request(post ? http::verb::post : http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    if (post) {
        request.set(http::field::content_type, "application/json");
        request.body() = std::string(json);
    }
    request.keep_alive(true);
    // Derives Content-Length from the body, so it has to come after the body is set.
    request.prepare_payload();

    if (!m_open) {
        connect();
    }
    http::write(m_stream, request);
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none); // GetProduto answers run to tens of megabytes
    http::read(m_stream, m_buffer, parser);
    auto response = parser.release();
    // False after an answer with "Connection: close"; the next exchange then reconnects.
    m_open = response.keep_alive();
    return {response.result_int(), std::move(response.body())};
}

} // namespace serverbench
