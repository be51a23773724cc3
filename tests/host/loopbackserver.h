// A tiny HTTP/1.1 server on 127.0.0.1 for the client tests: it runs in its own thread (the client
// blocks the test's thread), keeps connections alive, and answers each request with what the
// test's function returns, optionally after a delay, or never (it holds the connection open).
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// One background thread accepts, reads and answers, one connection at a time; further clients wait
// in the listen queue. The test's handler runs on that thread, so whatever it captures by
// reference must outlive the server.
class LoopbackServer
{
public:
    struct Request
    {
        std::string method;
        std::string path;
        std::string authorization;
        std::string minVersion; //!< header Sup-Min-Version
        std::string body;
    };
    // Tests fill this by position, for example Reply{200, {}, 0, true} for a request that is never
    // answered. A field inserted in the middle would silently shift their values, so new ones
    // belong at the end.
    struct Reply
    {
        int status = 200;
        std::string body;
        int delayMs = 0;
        bool never = false;           //!< accept the request and never answer
        std::string dataVersion = {}; //!< header Sup-Data-Version, when not empty
        //! body, then the same bytes as chunks, without end, until the client goes
        bool endlessChunked = false;
        bool chunked = false;  //!< sent in chunks of up to 1000 bytes instead of with its length
        int chunkDelayMs = 0;  //!< chunked: a pause before each chunk, as a server still writing
        bool cutShort = false; //!< chunked: closed before the last chunk, as a server that died
    };
    using Handler = std::function<Reply(const Request&)>;

    // The socket is listening before the constructor returns, so port() is valid and clients can
    // connect at once, even if the thread has not reached accept yet.
    explicit LoopbackServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The port stays zero, which lets the system pick a free one; getsockname reads the choice
        // back below.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 8);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, when the socket and the other members used by run() are ready.
        m_thread = std::thread([this] { run(); });
    }
    // The flag must be set before the join, as the waiting loops end by it. A reply's delayMs
    // sleep is not interrupted, so destruction can take that long. The socket is closed once no
    // thread uses it.
    ~LoopbackServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    // Not copyable: the thread holds this object's address, and the object owns the socket.
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    int connections() const { return m_connections; }
    // Returns a copy made under the lock, so a test can walk the list while the server thread goes
    // on adding to it.
    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    //! A loopback port where nothing listens.
    static int closedPort()
    {
        // The port is read before the probe is destroyed at the end of the function, which then
        // closes its socket.
        LoopbackServer probe([](const Request&) { return Reply{}; });
        return probe.port();
    }

private:
    // Waits in steps of 20 ms so that a stop is noticed soon. True also covers a connection the
    // peer has closed; the read that follows tells the difference. False means the server is
    // stopping.
    bool waitReadable(int fd) const
    {
        pollfd p{fd, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&p, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    void run()
    {
        while (waitReadable(m_listen)) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            // Counts accepted connections, not requests; the reuse tests rely on this.
            ++m_connections;
            serve(client);
            ::close(client);
        }
    }

    // Each pass of the loop handles one request, which keeps the connection alive. Returning ends
    // the connection, because run() closes the socket afterwards.
    void serve(int client)
    {
        // Kept across passes: one read may bring the end of one request together with the start of
        // the next.
        std::string buffer;
        for (;;) {
            std::size_t headerEnd;
            while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (!readMore(client, buffer)) {
                    return;
                }
            }
            Request request;
            const std::string head = buffer.substr(0, headerEnd);
            // For "GET /health HTTP/1.1" the spaces are at 3 and 11, so the path is the 7
            // characters from position 4.
            const std::size_t sp1 = head.find(' ');
            const std::size_t sp2 = head.find(' ', sp1 + 1);
            request.method = head.substr(0, sp1);
            request.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
            request.authorization = header(head, "authorization");
            request.minVersion = header(head, "sup-min-version");
            // The leading "0" turns a missing header into the number 0, where an empty string
            // would make stoul throw; "25" becomes "025", still 25.
            const std::size_t length =
                std::stoul(std::string("0").append(header(head, "content-length")));
            while (buffer.size() < headerEnd + 4 + length) {
                if (!readMore(client, buffer)) {
                    return;
                }
            }
            request.body = buffer.substr(headerEnd + 4, length);
            buffer.erase(0, headerEnd + 4 + length);
            {
                // The request is recorded before the handler runs, so one that is never answered
                // is listed too. The lock is not held during the handler.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const Reply reply = m_handler(request);
            if (reply.never) {
                while (!m_stop && !closedByPeer(client)) {
                }
                return;
            }
            if (reply.delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
            }
            if (reply.endlessChunked) {
                sendEndless(client, reply);
                return;
            }
            std::string response =
                "HTTP/1.1 " + std::to_string(reply.status) +
                " X\r\nContent-Type: application/json\r\n" +
                (reply.dataVersion.empty() ? std::string()
                                           : "Sup-Data-Version: " + reply.dataVersion + "\r\n");
            if (reply.chunked) {
                response += "Transfer-Encoding: chunked\r\n\r\n";
                // A body of 2500 bytes goes out as pieces of 1000, 1000 and 500, with the sizes
                // written in hexadecimal: 3e8, 3e8 and 1f4.
                for (std::size_t at = 0; at < reply.body.size(); at += 1000) {
                    const std::string piece = reply.body.substr(at, 1000);
                    char size[16];
                    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                    response += size + piece + "\r\n";
                    // With a pause, each piece is sent at once, the first together with the
                    // headers. Without one, the pieces gather in the response and go out in a
                    // single send.
                    if (reply.chunkDelayMs > 0) {
                        if (m_stop ||
                            ::send(client, response.data(), response.size(), MSG_NOSIGNAL) < 0) {
                            return;
                        }
                        response.clear();
                        std::this_thread::sleep_for(std::chrono::milliseconds(reply.chunkDelayMs));
                    }
                }
                if (reply.cutShort) {
                    ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
                    return;
                }
                // The zero-length chunk marks the end of the body; the cutShort branch above
                // leaves before it.
                response += "0\r\n\r\n";
            } else {
                response += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" +
                            reply.body;
            }
            // MSG_NOSIGNAL makes a send to a client that has gone fail with an error instead of
            // ending the test process by SIGPIPE.
            if (::send(client, response.data(), response.size(), MSG_NOSIGNAL) < 0) {
                return;
            }
        }
    }

    // The body must not be empty: its chunk would then read as the zero-length one that ends an
    // answer.
    void sendEndless(int client, const Reply& reply) const
    {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                           " X\r\nContent-Type: application/json\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n";
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", reply.body.size());
        const std::string chunk = size + reply.body + "\r\n";
        if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) < 0) {
            return;
        }
        while (!m_stop && ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) >= 0) {
        }
    }

    //! Waits a little for the client; true once it has closed the connection.
    static bool closedByPeer(int client)
    {
        pollfd p{client, POLLIN, 0};
        char byte;
        // Peeking leaves the bytes in the socket. A result of 0 means closed and a negative one an
        // error; waiting data gives false.
        return ::poll(&p, 1, 20) > 0 && ::recv(client, &byte, 1, MSG_PEEK) <= 0;
    }

    // Appends what one read brings. False means stopping, closed or failed, and the caller then
    // drops the connection.
    bool readMore(int client, std::string& buffer) const
    {
        if (!waitReadable(client)) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    // The name must be given in lower case. The search runs on a lower-case copy, but the value is
    // cut from the original, so a token keeps its case. A missing header gives an empty string.
    static std::string header(const std::string& head, const std::string& name)
    {
        std::string lower = head;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::size_t at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos) {
            return {};
        }
        // The 3 covers the line break before the name and the colon after it.
        std::size_t start = at + name.size() + 3;
        while (start < head.size() && head[start] == ' ') {
            ++start;
        }
        // The last header has no line break after it in head; find then gives npos, and substr
        // takes the rest.
        return head.substr(start, head.find("\r\n", start) - start);
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    // Guards m_requests, which both threads use; mutable so that the const requests() can lock it.
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};
