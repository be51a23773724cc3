// The endpoint of a listen address "HOST:PORT" ("[::1]:PORT" for IPv6; a host name is resolved).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace server {

//! Raises std::invalid_argument naming the address when it cannot be used.
boost::asio::ip::tcp::endpoint ResolveListenAddress(const std::string& address);

} // namespace server
