// The real application server for tests that open the consultation screen: a fresh SQLite file
// filled with the server's demo data for a fixed day, `appserver` serving it on a free loopback
// port, and in front of it a recording proxy that keeps every request body and can be told to
// answer a method with a fault.
#pragma once

#include "loopbackhttp.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pricelisttest {

//! A fault whose connection is closed without an answer (the client cannot tell the outcome).
inline const HttpResponse kCutOff{0, {}};
//! The same, after the request reached the server (which did what it asked).
inline const HttpResponse kStoredThenCutOff{0, "stored"};

class ServerFixture
{
public:
    //! Creates the database for `today` ("YYYY-MM-DD") with the demo data's `items` items per
    //! region and starts the server; check ok().
    explicit ServerFixture(const QString& today, int items = 60);
    ~ServerFixture();
    ServerFixture(const ServerFixture&) = delete;
    ServerFixture& operator=(const ServerFixture&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    //! "sqlite:PATH" of the database, for the host connection.
    QString database() const { return QStringLiteral("sqlite:") + m_dbPath; }
    //! Port of the recording proxy: the address the screen is given.
    int port() const { return m_proxy ? m_proxy->port() : 0; }
    LoopbackHttpServer& proxy() { return *m_proxy; }

    //! Answers method with response instead of the server until cleared.
    void setFault(const std::string& method, HttpResponse response);
    void clearFaults();
    //! Passes method on to the server and sends its answer slowly: pieces of piece bytes, pause
    //! after each (a server far away, or a list being read), until cleared with the faults.
    void setPace(const std::string& method, std::size_t piece, std::chrono::milliseconds pause);

    //! The JSON "args" arrays sent to method, oldest first.
    std::vector<std::string> argsOf(const std::string& method) const;

    //! Points the session at this server (through the proxy) as processing branch `branch` and
    //! opens the host database on the same file, as the shell does at start-up.
    void useForSession(const QString& branch, bool branchMode = false);

private:
    QTemporaryDir m_dir;
    QString m_dbPath;
    QProcess m_server;
    int m_serverPort = 0;
    QString m_error;
    mutable std::mutex m_mutex;
    std::map<std::string, HttpResponse> m_faults;
    std::map<std::string, std::pair<std::size_t, std::chrono::milliseconds>> m_paces;
    std::unique_ptr<LoopbackHttpServer> m_proxy;
};

} // namespace pricelisttest
