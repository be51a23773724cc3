/*
 * Narrows Beast's request parsing through the two hooks Beast calls: one per field, one when the
 * header is complete. The field hook stores header fields and remembers the Transfer-Encoding it
 * meets; the header hook then judges what is known only once all fields are in, such as repeats. A
 * refusal is kept in the parser while an error code ends the parsing. Trailer fields come through
 * the same field hook after the header, so the header's size has to be set before they are read.
 */
#include "requestparser.h"

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <cctype>
#include <functional>

namespace server {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// RFC 9110 token characters.
bool isTokenChar(char c)
{
    static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
    // A plain char can be negative, and std::isalnum is undefined for negative values other than
    // EOF.
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || kExtra.find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Beast joins the lines of a folded value in storage of its own, or, after an empty first
// line, starts the value on the next line: either way the value does not follow its colon in
// the bytes read.
bool isFolded(beast::string_view value, beast::flat_buffer::const_buffers_type input)
{
    const auto* begin = static_cast<const char*>(input.data());
    const char* p = value.data();
    // The value may lie in unrelated storage, where the built-in < on pointers gives no dependable
    // order; std::less and std::greater do.
    if (std::less<>()(p, begin) || std::greater<>()(p, begin + input.size())) {
        return true;
    }
    // Steps back over the blanks before the value. In "A: b" it ends just after the colon; in
    // "A:", line end, " b" it ends after the line feed, so the value counts as folded.
    while (p > begin && (p[-1] == ' ' || p[-1] == '\t')) {
        --p;
    }
    return p > begin && p[-1] != ':';
}

} // namespace

// Reads the list one coding at a time and judges it at the end: "gzip, chunked" gives 501,
// "chunked, gzip" and "chunked, chunked" give 400. The comparison ignores case.
ParserRefusal CheckTransferEncoding(std::string_view value)
{
    ParserRefusal malformed{400, "HTTP_MALFORMADO",
                            "Pedido HTTP malformado: Transfer-Encoding deve ser "
                            "exatamente \"chunked\"."};
    bool chunkedLast = false;
    bool otherCoding = false;
    int chunked = 0;
    for (std::size_t start = 0;;) {
        std::size_t comma = value.find(',', start);
        std::string_view coding = trimmed(value.substr(start, comma - start));
        // The empty check is needed because all_of is true for an empty range; it catches an empty
        // value and a stray comma, as in "chunked,".
        if (coding.empty() || !std::all_of(coding.begin(), coding.end(), isTokenChar)) {
            return malformed;
        }
        chunkedLast = beast::iequals(coding, "chunked");
        chunked += chunkedLast ? 1 : 0;
        otherCoding = otherCoding || !chunkedLast;
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // Checked before the 501, so a misplaced "chunked" counts as malformed even beside another
    // coding.
    if (chunked > 1 || (chunked == 1 && !chunkedLast)) {
        return malformed;
    }
    if (otherCoding) {
        return {501, "CODIFICACAO_NAO_SUPORTADA",
                "O servidor não implementa a codificação de transferência pedida; envie o corpo "
                "com Content-Length ou Transfer-Encoding: chunked."};
    }
    return {};
}

// The buffer is kept by reference and has to outlive the parser.
RequestParser::RequestParser(const beast::flat_buffer& input, std::size_t headerLimit,
                             std::uint64_t bodyLimit)
    : m_input(input), m_headerLimit(headerLimit)
{
    header_limit(static_cast<std::uint32_t>(headerLimit));
    body_limit(bodyLimit);
}

// Sets the refusal and the error code together. The header_limit errors below bypass it, so
// refusal().status stays 0 for them.
void RequestParser::refuse(unsigned status, std::string code, std::string message,
                           beast::error_code& ec, http::error error)
{
    m_refusal = {status, std::move(code), std::move(message)};
    ec = error;
}

void RequestParser::on_field_impl(http::field name, beast::string_view nameText,
                                  beast::string_view value, beast::error_code& ec)
{
    // Comes before the split into header and trailer, so folded trailer values are refused too.
    if (!value.empty() && isFolded(value, m_input.data())) {
        refuse(400, "HTTP_MALFORMADO",
               "Pedido HTTP malformado: valor de cabeçalho dobrado em várias linhas (obs-fold); "
               "envie cada campo numa linha só.",
               ec, http::error::bad_value);
        return;
    }
    if (is_header_done()) {
        // A trailer: nothing here reads them, so they are only counted.
        m_trailerBytes += nameText.size() + value.size() + 4; // ": " and CRLF
        // With a limit of 8192 and a header of 8190 bytes, the trailer "A: b" counts 1 + 1 + 4 = 6
        // and goes over.
        if (m_headerBytes + m_trailerBytes > m_headerLimit) {
            ec = http::error::header_limit;
        }
        return;
    }
    if (name == http::field::transfer_encoding) {
        // Counted here so that the header hook can refuse a repeat; the text kept is that of the
        // last one.
        ++m_transferEncodings;
        m_transferEncoding = std::string(value);
    }
    try {
        get().insert(name, nameText, value);
    } catch (const std::exception&) {
        ec = http::error::header_limit;
    }
}

void RequestParser::on_header_impl(beast::error_code& ec)
{
    ec = {};
    // Two credentials: whichever a proxy or the server picked, one would be ignored unseen.
    if (get().count(http::field::authorization) > 1) {
        refuse(400, "HTTP_MALFORMADO",
               "Pedido HTTP malformado: Authorization repetido; envie um só.", ec,
               http::error::bad_field);
        return;
    }
    if (m_transferEncodings > 1) {
        refuse(400, "HTTP_MALFORMADO",
               "Pedido HTTP malformado: Transfer-Encoding repetido; envie um só, \"chunked\".", ec,
               http::error::bad_transfer_encoding);
        return;
    }
    if (m_transferEncodings == 1) {
        ParserRefusal r = CheckTransferEncoding(m_transferEncoding);
        if (r.status) {
            m_refusal = std::move(r);
            ec = http::error::bad_transfer_encoding;
        }
    }
}

} // namespace server
