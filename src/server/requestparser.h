// The request parser of the HTTP front: Beast's, held to what the front accepts. Header and
// trailer fields together stay within the header limit (Beast bounds the header only), trailer
// fields are counted and dropped, folded (obsolete line-folded) values are refused, a
// Transfer-Encoding other than exactly "chunked" is refused, and a field that cannot be stored
// ends the request with an error instead of an exception.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <string>

namespace server {

//! Why the parser refused a request that Beast alone would have taken.
struct ParserRefusal
{
    unsigned status = 0; //!< 0: none
    std::string code;
    std::string message;
};

class RequestParser final
    : public boost::beast::http::request_parser<boost::beast::http::string_body>
{
public:
    //! input: the buffer the request is read into, so that folded values can be told apart
    //! (Beast joins their lines in storage of its own).
    RequestParser(const boost::beast::flat_buffer& input, std::size_t headerLimit,
                  std::uint64_t bodyLimit);

    //! Set from the header read, so that the trailer gets what the header left of the limit.
    void setHeaderBytes(std::size_t bytes) { m_headerBytes = bytes; }
    //! Set when the last error came from the checks above rather than from Beast.
    const ParserRefusal& refusal() const { return m_refusal; }

private:
    void on_field_impl(boost::beast::http::field name, boost::beast::string_view nameText,
                       boost::beast::string_view value, boost::beast::error_code& ec) override;
    void on_header_impl(boost::beast::error_code& ec) override;
    void refuse(unsigned status, std::string code, std::string message,
                boost::beast::error_code& ec, boost::beast::http::error error);

    const boost::beast::flat_buffer& m_input;
    std::size_t m_headerLimit;
    std::size_t m_headerBytes = 0;
    std::size_t m_trailerBytes = 0;
    int m_transferEncodings = 0;
    std::string m_transferEncoding;
    ParserRefusal m_refusal;
};

//! What is wrong with a Transfer-Encoding value, empty when it is exactly "chunked": status 400
//! for a malformed list or "chunked" not exactly once and last, 501 for a coding the server
//! does not implement.
ParserRefusal CheckTransferEncoding(std::string_view value);

} // namespace server
