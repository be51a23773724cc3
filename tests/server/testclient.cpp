/*
 * A small blocking HTTP client over plain sockets, which lets a test send any bytes, even
 * malformed or partial requests, and see exactly how the server answers or closes. TestConnection
 * keeps bytes received beyond one answer in m_pending, so several answers can be read in turn from
 * one connection. Exchange wraps one request and one answer on a connection of its own, and Call,
 * CallArgs and Get build the request text for it. Failures while reading are reported in the
 * result's transportError, whereas failing to connect throws.
 */
#include "testclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

using Clock = std::chrono::steady_clock;

nlohmann::json HttpResult::json() const
{
    return nlohmann::json::parse(body);
}

TestConnection::TestConnection(unsigned short port, const char* from)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
        // The port stays 0, so only the source address is fixed and the system picks the port.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(m_fd);
            // The destructor does not run when a constructor throws, so the socket has to be
            // closed before this.
            throw std::runtime_error(std::string("cannot bind to ") + from);
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    // Without Nagle's delay, a request sent in several small pieces leaves piece by piece as the
    // test sends it.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TestConnection::~TestConnection()
{
    ::close(m_fd);
}

bool TestConnection::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error instead of a SIGPIPE that would kill the test process.
        ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Collects bytes until one whole answer is in m_pending, then removes just that answer. The
// timeout covers the answer as a whole, not each receive. On failure the status is not set and
// nothing is removed, so another call parses the same answer from its start.
HttpResult TestConnection::read(std::chrono::milliseconds timeout)
{
    HttpResult result;
    auto deadline = Clock::now() + timeout;
    std::string& data = m_pending;
    auto fill = [&]() -> bool {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.transportError = "timed out";
            return false;
        }
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            result.transportError = "timed out";
            return false;
        }
        char buf[65536];
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            result.transportError = n == 0 ? "connection closed" : "connection reset";
            return false;
        }
        data.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t end;
    // Bytes left from an earlier read are searched first, so an answer already received needs no
    // receive at all.
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!fill()) {
            return result;
        }
    }
    // Keeps the CRLF of the last header line, so the find in the loop below succeeds for each
    // line.
    std::string head = data.substr(0, end + 2);
    // An answer with neither header is taken to have no body; whatever follows the head stays in
    // m_pending.
    std::size_t length = 0;
    bool chunked = false;
    for (std::size_t pos = 0; pos < head.size();) {
        std::size_t eol = head.find("\r\n", pos);
        std::string line = head.substr(pos, eol - pos);
        std::string lower;
        // Header names are case-insensitive, so they are compared in lower case.
        for (char c : line) {
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (lower.rfind("content-length:", 0) == 0) {
            // 15 is the length of "content-length:"; stoul skips the space after it.
            length = std::stoul(line.substr(15));
        }
        if (lower.rfind("transfer-encoding:", 0) == 0 &&
            lower.find("chunked") != std::string::npos) {
            chunked = true;
        }
        pos = eol + 2;
    }
    if (chunked) { // size line, bytes, CRLF; a last chunk of size 0 without trailer
        std::size_t pos = end + 4;
        for (;;) {
            std::size_t eol;
            while ((eol = data.find("\r\n", pos)) == std::string::npos) {
                if (!fill()) {
                    return result;
                }
            }
            std::size_t size = std::stoul(data.substr(pos, eol - pos), nullptr, 16);
            // For "5\r\nhello\r\n" starting at pos 0, eol is 1 and 10 bytes are needed: the size
            // line ends at 3, five bytes of data follow, then CRLF. The next size line starts at
            // 10.
            while (data.size() < eol + 2 + size + 2) {
                if (!fill()) {
                    return result;
                }
            }
            result.body.append(data, eol + 2, size);
            pos = eol + 2 + size + 2;
            // The check comes after pos has moved past the final empty line, so that the erase
            // below leaves m_pending at the start of the next answer.
            if (size == 0) {
                break;
            }
        }
        // The status code follows the nine characters of "HTTP/1.1 ".
        result.status = std::stoi(head.substr(9, 3));
        result.headers = head;
        data.erase(0, pos);
        return result;
    }
    while (data.size() < end + 4 + length) {
        if (!fill()) {
            return result;
        }
    }
    result.status = std::stoi(head.substr(9, 3));
    result.headers = head;
    result.body = data.substr(end + 4, length);
    data.erase(0, end + 4 + length);
    return result;
}

std::string TestConnection::readUntilClosed(std::chrono::milliseconds timeout)
{
    // Starts with what read() left over. The result is the same kind of text whether the peer
    // closed or the time ran out, so a caller that must tell them apart needs closedWithin.
    std::string data = std::move(m_pending);
    m_pending.clear();
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd pfd{m_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            return data;
        }
        char buf[65536];
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return data;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
}

// Received bytes are thrown away while waiting, so a later read cannot return them. A connection
// reset counts as closed too.
bool TestConnection::closedWithin(std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buf[4096];
        if (::recv(m_fd, buf, sizeof buf, 0) <= 0) {
            return true;
        }
    }
}

HttpResult Exchange(unsigned short port, const std::string& bytes,
                    std::chrono::milliseconds timeout)
{
    TestConnection c(port);
    // A failed send does not stop the read: a server may answer and close before it has taken the
    // whole request, and that answer is still returned.
    c.send(bytes);
    return c.read(timeout);
}

HttpResult Call(unsigned short port, const std::string& method, const std::string& body,
                const std::optional<std::string>& token)
{
    std::string request = "POST /rdm/Sup03000.rdmConsListPrec/" + method +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (token) {
        request += "Authorization: Bearer " + *token + "\r\n";
    }
    // The length counts bytes, not characters, as HTTP requires for a UTF-8 body.
    request +=
        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return Exchange(port, request);
}

HttpResult CallArgs(unsigned short port, const std::string& method, const nlohmann::json& args,
                    const std::optional<std::string>& token)
{
    // The inner braces make an object with one member: args [1,2] is sent as {"args":[1,2]}.
    return Call(port, method, nlohmann::json{{"args", args}}.dump(), token);
}

HttpResult Get(unsigned short port, const std::string& target)
{
    return Exchange(port,
                    "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

} // namespace servertest
