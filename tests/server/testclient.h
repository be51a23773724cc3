// A small HTTP client over plain sockets for the server tests: well-formed calls, and raw bytes
// for the malformed cases. Every read has a deadline, so a server fault fails a test instead of
// hanging it.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace servertest {

struct HttpResult
{
    int status = 0; //!< 0: no answer (connection closed or timed out)
    std::string headers;
    std::string body;
    std::string transportError; //!< why there was no answer
    nlohmann::json json() const;
};

//! A connection to 127.0.0.1:port; raises std::runtime_error when it cannot connect.
class TestConnection
{
public:
    //! From the loopback address `from` when given: another 127.x.y.z stands for another client.
    explicit TestConnection(unsigned short port, const char* from = nullptr);
    ~TestConnection();
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    //! False when the server has closed the connection.
    bool send(const std::string& bytes);
    //! Reads one answer (Content-Length framing); status 0 when none arrives in time.
    HttpResult read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    //! Every byte the server sends until it closes the connection (or the timeout passes).
    std::string readUntilClosed(std::chrono::milliseconds timeout);
    //! Whether the server closes the connection within the timeout (reads and drops any bytes).
    bool closedWithin(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
    std::string m_pending;
};

//! POST /rdm/Sup03000.rdmConsListPrec/<method> with the body on a new connection.
HttpResult Call(unsigned short port, const std::string& method, const std::string& body,
                const std::optional<std::string>& token = std::nullopt);
//! As Call, with {"args": args}.
HttpResult CallArgs(unsigned short port, const std::string& method, const nlohmann::json& args,
                    const std::optional<std::string>& token = std::nullopt);
//! Sends raw bytes on a new connection and reads one answer.
HttpResult Exchange(unsigned short port, const std::string& bytes,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
HttpResult Get(unsigned short port, const std::string& target);

} // namespace servertest
