// A blocking HTTP/1.1 client on one keep-alive connection to 127.0.0.1, as the desktop client
// talks to the application server: one call after another on the same socket.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <string>
#include <string_view>

namespace serverbench {

struct HttpAnswer
{
    unsigned status = 0;
    std::string body;
};

//! An answer read and dropped as it arrives: what the transfer costs without keeping the bytes.
struct HttpSize
{
    unsigned status = 0;
    std::size_t bodyBytes = 0;
};

class KeepAliveClient
{
public:
    //! Connects at once; raises boost::system::system_error when nothing listens.
    explicit KeepAliveClient(unsigned short port);

    //! POSTs a JSON body; opens a new connection when the last answer closed the old one.
    HttpAnswer post(std::string_view target, std::string_view json);
    HttpAnswer get(std::string_view target);
    //! The same for an answer with a Content-Length, reading its body off the socket through a
    //! fixed buffer and dropping it.
    HttpSize fetchDiscarding(bool post, std::string_view target, std::string_view json = {});

private:
    void send(bool post, std::string_view target, std::string_view json);
    HttpAnswer exchange(bool post, std::string_view target, std::string_view json);
    void connect();

    unsigned short m_port;
    boost::asio::io_context m_io;
    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
    bool m_open = false;
};

} // namespace serverbench
