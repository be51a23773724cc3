/*
 * Turns the text of a listen address into one endpoint: it splits off the port, checks it as a
 * number and then has the resolver look up host and port together.
 */
#include "listenaddress.h"

#include <boost/asio/io_context.hpp>
#include <charconv>
#include <stdexcept>

namespace server {

boost::asio::ip::tcp::endpoint ResolveListenAddress(const std::string& address)
{
    // The last colon marks the port, so the colons inside "[::1]:8080" stay with the host.
    auto colon = address.rfind(':');
    if (colon == std::string::npos) {
        throw std::invalid_argument("listen address '" + address + "' must be HOST:PORT");
    }
    std::string host = address.substr(0, colon);
    std::string portText = address.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // Parsing stops at the first non-digit, so the end check refuses "80x"; 70000 fits an unsigned
    // but not a port.
    if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535) {
        throw std::invalid_argument("listen address '" + address + "' has no valid port");
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code error;
    auto results = resolver.resolve(host.empty() ? "127.0.0.1" : host, portText,
                                    boost::asio::ip::tcp::resolver::passive, error);
    if (error || results.empty()) {
        throw std::invalid_argument("cannot resolve the listen address '" + address +
                                    "': " + error.message());
    }
    // Where a name resolves to several endpoints, the first one is taken.
    return results.begin()->endpoint();
}

} // namespace server
