/*
 * Serves HTTP on the loopback interface from one background thread, one connection at a time, and
 * also holds the client used for forwarding. serve() accepts a connection, readMessage() splits it
 * into head and body, and the request is recorded before the handler's answer goes out through
 * writeResponse(). forwardTo() wraps send(), which opens a second connection to the target port
 * and reads the answer until that side closes. The recorded requests are shared by the server
 * thread and the test's thread, so access to them is guarded by m_mutex.
 */
#include "loopbackhttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace pricelisttest {

namespace {

// Clients go by the number, so an unlisted code just gets a filler phrase: 201 goes out as
// "HTTP/1.1 201 Status".
std::string statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Without the header the result is 0, so a request with no body is complete at its blank line.
std::size_t contentLength(const std::string& head)
{
    std::string lower;
    for (char c : head)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find("content-length:");
    if (at == std::string::npos)
        return 0;
    // Lowering keeps positions, so an offset found in the copy is valid in head. 15 is the length
    // of "content-length:"; stoul skips the space after it and stops at the line end.
    return std::stoul(head.substr(at + 15));
}

bool chunked(const std::string& head)
{
    std::string lower;
    for (char c : head)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("transfer-encoding: chunked") != std::string::npos;
}

//! The body of a chunked message read whole: the chunks' data joined.
std::string dechunked(const std::string& raw)
{
    std::string body;
    std::size_t at = 0;
    // Each turn takes a size line, its data and the closing line break.
    // "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n": size 3 at 0, the next size line at 1 + 2 + 3 + 2 = 8,
    // then size 0 ends the loop with "abcde".
    while (at < raw.size()) {
        const std::size_t lineEnd = raw.find("\r\n", at);
        if (lineEnd == std::string::npos)
            break;
        // Sizes are hexadecimal; stoul stops at a ";", so a chunk extension is ignored.
        const std::size_t size = std::stoul(raw.substr(at, lineEnd - at), nullptr, 16);
        if (size == 0)
            break;
        body.append(raw, lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return body;
}

//! Reads one HTTP message (head and Content-Length body) or until the peer closes.
bool readMessage(int fd, std::string& head, std::string& body, bool untilClose)
{
    std::string data;
    char buffer[8192];
    std::size_t headEnd = std::string::npos;
    for (;;) {
        if (headEnd == std::string::npos) {
            // Searches the joined data, as the blank line may arrive split over two reads.
            headEnd = data.find("\r\n\r\n");
        }
        // A client waiting for its answer keeps the connection open, so a request has to end by
        // its length; waiting for the close would stall both sides.
        if (headEnd != std::string::npos && !untilClose) {
            head = data.substr(0, headEnd);
            if (data.size() - headEnd - 4 >= contentLength(head)) {
                body = data.substr(headEnd + 4, contentLength(head));
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        // The ten seconds apply to each wait for more data, not to the whole message.
        if (poll(&p, 1, 10000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    if (headEnd == std::string::npos)
        return false;
    head = data.substr(0, headEnd);
    body = data.substr(headEnd + 4);
    return true;
}

//! False when the peer is gone.
bool writeAll(int fd, std::string_view data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return; otherwise SIGPIPE would end the test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void writeResponse(int fd, const HttpResponse& response)
{
    writeAll(fd, "HTTP/1.1 " + std::to_string(response.status) + " " + statusText(response.status) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " +
                     std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n");
    // A body of 10 bytes with piece 4 goes out as 4, 4 and 2. With an empty body the step is 0,
    // but the loop below never starts.
    const std::size_t piece = response.piece ? response.piece : response.body.size();
    const std::string_view body = response.body;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        if (!writeAll(fd, body.substr(at, piece)))
            return; // the client gave up (a cancelled call)
        std::this_thread::sleep_for(response.pause);
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one.
    addr.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 16) != 0)
        throw std::runtime_error("loopback test server: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, because serve() uses the listening socket at once.
    m_thread = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // serve() sees the flag after its current wait or connection. The join must come before the
    // close, as the thread still polls the socket.
    m_stop = true;
    m_thread.join();
    ::close(m_listenFd);
}

void LoopbackHttpServer::serve()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The short wait lets the loop look at m_stop about every 50 ms while no client connects.
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string head;
        HttpRequest request;
        if (readMessage(fd, head, request.body, false)) {
            // For "POST /x HTTP/1.1" the spaces are at 4 and 7, so the path is the 2 characters
            // from 5.
            const auto sp1 = head.find(' ');
            const auto sp2 = head.find(' ', sp1 + 1);
            request.method = head.substr(0, sp1);
            request.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
            {
                // Recorded before the handler runs, so a request left unanswered is still listed.
                // The lock is released first, so a handler may call requests() without deadlock.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const HttpResponse response = m_handler(request);
            if (response.status > 0) // 0: the connection closes without an answer
                writeResponse(fd, response);
        }
        ::close(fd);
    }
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> LoopbackHttpServer::bodiesOf(const std::string& method) const
{
    std::vector<std::string> bodies;
    for (const HttpRequest& r : requests()) {
        // The size check keeps the unsigned subtraction from wrapping. "/ds/GetProduto" with
        // "GetProduto" compares from 14 - 10 - 1 = 3, which is the slash.
        if (r.path.size() > method.size() &&
            r.path.compare(r.path.size() - method.size() - 1, std::string::npos, "/" + method) == 0)
            bodies.push_back(r.body);
    }
    return bodies;
}

void LoopbackHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

HttpResponse LoopbackHttpServer::send(int port, const HttpRequest& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    HttpResponse response{0, {}};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        writeAll(fd, request.method + " " + request.path +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Content-Length: " +
                         std::to_string(request.body.size()) + "\r\nConnection: close\r\n\r\n" +
                         request.body);
        std::string head;
        // The status code is at 9 to 11 in "HTTP/1.1 200", so a shorter head leaves status 0.
        // Reading until the close also covers answers without a length.
        if (readMessage(fd, head, response.body, true) && head.size() > 12) {
            response.status = std::stoi(head.substr(9, 3));
            // Passed on with a length of its own: a server that streams sends its answer chunked.
            if (chunked(head))
                response.body = dechunked(response.body);
        }
    }
    ::close(fd);
    return response;
}

// The handler runs on the server thread, so the next connection waits until the target has
// answered.
LoopbackHttpServer::Handler LoopbackHttpServer::forwardTo(int port)
{
    return [port](const HttpRequest& request) { return send(port, request); };
}

} // namespace pricelisttest
