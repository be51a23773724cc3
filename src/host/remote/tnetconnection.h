// The connection to the application server: HTTP on one reused libcurl handle, calls by method
// name on the remote data module named by ServerName.
//
// The address is a host name or "https://" and a host name; over plain HTTP the token goes only
// to a server on this machine (the loopback).
//
// Wire: POST /rdm/<ServerName>/<method> with {"args": [...]}; 200 {"result": R}; 4xx/5xx
// {"error": {"code", "message"}}. GET /health answers 200 when the server is ready.
//
// Read your writes on any server: every answer of a method carries Sup-Data-Version, how far
// the server's data is (its stored write version after the call); the connection keeps the
// highest it saw and sends it as Sup-Min-Version with every call, so that a server behind a
// balancer that has not yet heard of a write this connection saw acknowledged reads past it.
#pragma once

#include "hostexport.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

//! The arguments of a remote call, in order: texts as strings, dates and floats as numbers,
//! flags as booleans.
class HOST_EXPORT TRemoteArgs
{
public:
    TRemoteArgs& operator<<(const QString& text);
    TRemoteArgs& operator<<(const char* text);
    TRemoteArgs& operator<<(double number); //!< also host dates (days since 30/12/1899)
    TRemoteArgs& operator<<(int number);
    TRemoteArgs& operator<<(bool flag);
    //! An argument that is a JSON object (an optional argument of a method of our own).
    TRemoteArgs& addObject(const nlohmann::json& object);
    //! The JSON array.
    std::string toJson() const { return m_args.dump(); }

private:
    nlohmann::json m_args = nlohmann::json::array();
};

//! What a connection allows a server: the shell sets the defaults from its settings at start-up.
struct TNetLimits
{
    int connectTimeoutMs = 5'000; //!< to set up the TCP connection
    int callTimeoutMs = 60'000;   //!< for a whole request, answer included
    std::size_t maxAnswerBytes = std::size_t{1} << 30;
    //! Arrays and objects inside one another; a packet inside its envelope needs six.
    int maxNestingDepth = 32;
};

class HOST_EXPORT TNetConnection : public QObject
{
    Q_OBJECT
public:
    explicit TNetConnection(QObject* parent = nullptr);
    ~TNetConnection() override;

    QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    //! Bearer token sent with every request; never logged nor shown.
    void setToken(const QString& token) { m_token = token; }
    //! PEM file of the CA certificates trusted for an https:// address; empty: the session's
    //! (Brimora::TSession::caFile), and when that is empty too, the system's.
    void setCaFile(const QString& path) { m_caFile = path; }
    //! The remote data module, e.g. "Sup03000.rdmConsListPrec".
    QString ServerName() const { return m_serverName; }
    void setServerName(const QString& name) { m_serverName = name; }
    //! True: a server error raises inside call(). False: it comes back as the result, for
    //! CheckResultServ to raise.
    bool ThrowException() const { return m_throwException; }
    void setThrowException(bool raise) { m_throwException = raise; }
    //! Time allowed to set up the connection, and for a whole request, in milliseconds.
    void setTimeouts(int connectMs, int totalMs);
    const TNetLimits& limits() const { return m_limits; }
    void setLimits(const TNetLimits& limits) { m_limits = limits; }
    //! The limits every new connection starts with.
    static TNetLimits defaultLimits();
    static void setDefaultLimits(const TNetLimits& limits);

    //! What the user calls each method, as a verb phrase ("SetItemCole": "gravar o preço de venda
    //! à ordem"), for the messages of a failed call; a method without words goes unnamed.
    void setMethodWords(QHash<QString, QString> words) { m_methodWords = std::move(words); }
    //! " para <words>" of a method, or empty.
    QString forMethod(const QString& method) const;
    //! The methods that change data on the server: only their cancel warns that a write already
    //! sent may have been made; a cancelled read leaves nothing behind.
    void setWriteMethods(QSet<QString> methods) { m_writeMethods = std::move(methods); }
    bool writes(const QString& method) const { return m_writeMethods.contains(method); }

    //! Runs before every connection attempt (a screen takes address and port from the session).
    std::function<void(TNetConnection&)> OnBeforeConnect;

    bool Connected() const { return m_connected; }
    //! Opens (true) or closes (false) the connection.
    void setConnected(bool connected);
    //! Runs OnBeforeConnect and checks that the server answers GET /health. Raises ENetError with
    //! a message for the user when it cannot be reached or is not ready.
    void Open();
    //! Drops the connection; the next call opens it again.
    void Close();

    //! Calls a method with a JSON array of arguments and returns the response body: the result
    //! envelope, or the error envelope when ThrowException is false. Opens the connection first
    //! when needed. A server that cannot be reached, does not answer in time, or answers more
    //! than the limits allow raises ENetError. The body keeps room for the JSON parser's padding
    //! past its end (capacity), so it is parsed where it was received.
    std::string call(const QString& method, const TRemoteArgs& args);

    //! call() in two halves, for a call run on another thread: prepareCall runs OnBeforeConnect
    //! when the connection is not open, on the caller's thread; callPrepared does the rest and
    //! touches no widget.
    void prepareCall();
    std::string callPrepared(const QString& method, const TRemoteArgs& args);
    //! Takes the bytes of a successful answer's body as they arrive; false stops the transfer
    //! (the sink keeps why). It runs on the thread of the call; the receive limits still apply.
    using TBodySink = std::function<bool(const char* data, std::size_t size)>;
    //! callPrepared, with a successful answer's body given to sink as it arrives instead of
    //! returned: it returns empty then, also when sink stopped the transfer (the connection is
    //! dropped). Any other answer is handled as callPrepared handles it.
    std::string callPrepared(const QString& method, const TRemoteArgs& args, const TBodySink& sink);
    //! Aborts the call in progress from any thread: it raises ECallCancelled and the connection
    //! is dropped. Does nothing when no call runs.
    void cancel();

    //! The highest Sup-Data-Version an answer carried; 0 before any. It stays when the address
    //! changes: the servers of one database count alike, and a figure from another database
    //! only makes its servers read past their caches.
    std::uint64_t dataVersion() const { return m_dataVersion; }

private:
    struct Response
    {
        long status = 0;
        std::string body;
    };
    Response perform(const std::string& path, const std::string* postBody,
                     const TBodySink* sink = nullptr);
    std::string callWith(const QString& method, const TRemoteArgs& args, const TBodySink* sink);
    void checkHealth();
    void dropHandles();
    QString endpoint() const;

    QString m_address = QStringLiteral("127.0.0.1");
    int m_port = 8421;
    QString m_token;
    QString m_caFile;
    QString m_serverName;
    bool m_throwException = true;
    bool m_connected = false;
    bool m_prepared = false; //!< OnBeforeConnect already ran for the next Open
    TNetLimits m_limits;
    QString m_method; //!< the method being called, for the messages
    QHash<QString, QString> m_methodWords;
    QSet<QString> m_writeMethods; //!< see setWriteMethods()
    std::atomic<bool> m_cancel{false};
    std::atomic<std::uint64_t> m_dataVersion{0}; //!< see dataVersion()
    void* m_curl = nullptr;  //!< CURL*, one per connection so the TCP connection is reused
    void* m_multi = nullptr; //!< CURLM*, so that a wait can be woken to cancel
    std::mutex m_multiMutex; //!< cancel() reaches m_multi from another thread
};
