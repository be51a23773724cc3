/*
 * Runs a real appserver process on a fresh demo database and puts a recording proxy between it and
 * the client under test. Construction goes through fixed stages: fill the database, start the
 * server, wait for its port and a health answer, then open the proxy. A stage that fails sets
 * m_error and returns, so the proxy does not exist and port() stays 0. For a request, the proxy's
 * handler looks at the faults first, then the paces, and otherwise passes it on; the test changes
 * both maps under the mutex the handler takes.
 */
#include "serverfixture.h"

#include "brimora.h"
#include "dtmdbgeral.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <nlohmann/json.hpp>
#include <sys/prctl.h>
#include <tuple>

namespace pricelisttest {

namespace {

QString appserverPath()
{
    return QString::fromLocal8Bit(qgetenv("SUP_APPSERVER"));
}

} // namespace

ServerFixture::ServerFixture(const QString& today, int items)
{
    const QString exe = appserverPath();
    if (exe.isEmpty() || !QFile::exists(exe)) {
        m_error = QStringLiteral("appserver not found (SUP_APPSERVER=%1)").arg(exe);
        return;
    }
    m_dbPath = m_dir.filePath(QStringLiteral("pricelist.db"));
    QProcess init;
    init.start(exe, {QStringLiteral("--db"), database(), QStringLiteral("--init-demo"),
                     QStringLiteral("--items"), QString::number(items), QStringLiteral("--today"),
                     today});
    if (!init.waitForFinished(60000) || init.exitCode() != 0) {
        m_error = QStringLiteral("appserver --init-demo failed: ") +
                  QString::fromLocal8Bit(init.readAllStandardError());
        return;
    }
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    // A test that dies must not leave its server behind: the kernel ends it with the test.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // port file is how the chosen number comes back.
    m_server.start(exe, {QStringLiteral("--db"), database(), QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:0"), QStringLiteral("--port-file"), portFile,
                         QStringLiteral("--access-log"), QStringLiteral("off")});
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("appserver could not be started: ") + m_server.errorString();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            // The file can be there before its number is: empty text converts to 0, which skips
            // the health request, and the next pass reads the file again.
            m_serverPort = f.readAll().trimmed().toInt();
            if (m_serverPort > 0 &&
                LoopbackHttpServer::send(m_serverPort, {"GET", "/health", ""}).status == 200)
                break;
        }
        if (m_server.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    if (m_serverPort <= 0 || m_server.state() != QProcess::Running) {
        m_error = QStringLiteral("appserver did not start: ") +
                  QString::fromLocal8Bit(m_server.readAllStandardError());
        return;
    }
    const int serverPort = m_serverPort;
    m_proxy = std::make_unique<LoopbackHttpServer>([this, serverPort](const HttpRequest& r) {
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [method, response] : m_faults) {
                // The slash makes the whole last path segment count: a fault for "Preco" does not
                // catch a request for "/GetPreco".
                if (r.path.ends_with("/" + method)) {
                    // Recognised by value, status 0 with the body "stored": the request is passed
                    // on and its answer dropped. kCutOff also has status 0 but an empty body, so
                    // it falls through to the plain return and the server never sees the request.
                    if (response.status == kStoredThenCutOff.status &&
                        response.body == kStoredThenCutOff.body) {
                        LoopbackHttpServer::send(serverPort, r);
                        return HttpResponse{0, {}};
                    }
                    return response;
                }
            }
            for (const auto& [method, pace] : m_paces) {
                if (r.path.ends_with("/" + method)) {
                    HttpResponse paced = LoopbackHttpServer::send(serverPort, r);
                    std::tie(paced.piece, paced.pause) = pace;
                    return paced;
                }
            }
        }
        return LoopbackHttpServer::send(serverPort, r);
    });
}

ServerFixture::~ServerFixture()
{
    // The proxy goes before the server, so that no request is forwarded to a process that is
    // shutting down.
    m_proxy.reset();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void ServerFixture::setFault(const std::string& method, HttpResponse response)
{
    std::lock_guard lock(m_mutex);
    m_faults[method] = std::move(response);
}

void ServerFixture::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    m_paces.clear();
}

void ServerFixture::setPace(const std::string& method, std::size_t piece,
                            std::chrono::milliseconds pause)
{
    std::lock_guard lock(m_mutex);
    m_paces[method] = {piece, pause};
}

std::vector<std::string> ServerFixture::argsOf(const std::string& method) const
{
    std::vector<std::string> args;
    // The proxy must exist, so check ok() first. A body without "args" makes at() throw; the
    // arrays come back as compact JSON text.
    for (const std::string& body : m_proxy->bodiesOf(method))
        args.push_back(nlohmann::json::parse(body).at("args").dump());
    return args;
}

void ServerFixture::useForSession(const QString& branch, bool branchMode)
{
    Brimora::TSession& session = Brimora::Session();
    session.filiProc = branch;
    session.moduFili = branchMode;
    session.webUrl = QStringLiteral("127.0.0.1");
    session.webPort = port();
    // A processing date the test has already set is kept; this one is only the fallback.
    if (!session.processingDate)
        session.processingDate = [](const QString&) { return platform::TDateTime(46000); };
    dtmDBGeral::open(database());
}

} // namespace pricelisttest
