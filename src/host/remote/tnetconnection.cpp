/*
 * Keeps the session with the application server and turns a method call into an HTTP request.
 * TRemoteArgs collects the JSON array; call() runs prepareCall() and then callPrepared(), which
 * asks for /health first while the connection is not open. m_connected becomes true after a good
 * health check and false on Close() or when a transfer in perform() fails, so the next call after
 * a lost connection checks the server again.
 */
#include "tnetconnection.h"

#include "consiste_result.h"
#include "remotecallwait.h"
#include "remoteerror.h"
#include "tnetconnection_internal.h"
#include "waitanimation.h"

using namespace netconnection;

TRemoteArgs& TRemoteArgs::operator<<(const QString& text)
{
    m_args.push_back(text.toStdString());
    return *this;
}

// Needed for literals: without this overload a const char* would convert to bool rather than to
// QString. The text must not be null.
TRemoteArgs& TRemoteArgs::operator<<(const char* text)
{
    m_args.push_back(std::string(text));
    return *this;
}

TRemoteArgs& TRemoteArgs::operator<<(double number)
{
    m_args.push_back(number);
    return *this;
}

// Keeps 3 as 3 in the JSON; without it an int would be ambiguous between double and bool.
TRemoteArgs& TRemoteArgs::operator<<(int number)
{
    m_args.push_back(number);
    return *this;
}

TRemoteArgs& TRemoteArgs::operator<<(bool flag)
{
    m_args.push_back(flag);
    return *this;
}

TRemoteArgs& TRemoteArgs::addObject(const nlohmann::json& object)
{
    m_args.push_back(object);
    return *this;
}

TNetConnection::TNetConnection(QObject* parent) : QObject(parent), m_limits(defaults())
{
    initCurlOnce();
}

TNetConnection::~TNetConnection()
{
    Close();
}

void TNetConnection::setTimeouts(int connectMs, int totalMs)
{
    m_limits.connectTimeoutMs = connectMs;
    m_limits.callTimeoutMs = totalMs;
}

void TNetConnection::setConnected(bool connected)
{
    if (connected && !m_connected) {
        Open();
    } else if (!connected && m_connected) {
        Close();
    }
}

QString TNetConnection::endpoint() const
{
    return QStringLiteral("%1:%2").arg(m_address).arg(m_port);
}

void TNetConnection::Open()
{
    // Forgets an earlier prepareCall(), so that OnBeforeConnect runs again for this attempt unless
    // the connection is already open.
    m_prepared = false;
    prepareCall();
    // A screen opens its connection while it is created: the check waits like any call, so a
    // server that never answers leaves the program responsive and Esc cancels it.
    const TWaitAnimation animation(nullptr, 1,
                                   QStringLiteral("Conectando ao servidor de aplicação..."));
    RunWhileWaiting(*this, [this] { checkHealth(); });
}

void TNetConnection::checkHealth()
{
    // Cleared before the request, so that after a failed check too OnBeforeConnect runs again at
    // the next attempt.
    m_prepared = false;
    const Response health = perform("/health", nullptr);
    if (health.status != 200) {
        throw ENetError(notReady(endpoint(), health.status));
    }
    m_connected = true;
}

void TNetConnection::Close()
{
    m_connected = false;
    m_prepared = false;
    dropHandles();
}

void TNetConnection::dropHandles()
{
    // Keeps cancel() from waking a multi handle that is being freed.
    const std::lock_guard lock(m_multiMutex);
    if (m_multi) {
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
        m_multi = nullptr;
    }
    if (m_curl) {
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
}

void TNetConnection::prepareCall()
{
    // Cleared here and not in the transfer, so that a cancel() arriving between prepareCall() and
    // callPrepared() still ends the call.
    m_cancel = false;
    if (!m_connected && !m_prepared) {
        if (OnBeforeConnect) {
            OnBeforeConnect(*this);
        }
        m_prepared = true;
    }
}

void TNetConnection::cancel()
{
    // Set before the wake-up: the woken poll loop tests this flag and would otherwise go on
    // waiting.
    m_cancel = true;
    const std::lock_guard lock(m_multiMutex);
    if (m_multi) {
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    }
}

QString TNetConnection::forMethod(const QString& method) const
{
    const QString words = m_methodWords.value(method);
    return words.isEmpty() ? QString() : QStringLiteral(" para ") + words;
}

std::string TNetConnection::call(const QString& method, const TRemoteArgs& args)
{
    prepareCall();
    return callPrepared(method, args);
}

std::string TNetConnection::callPrepared(const QString& method, const TRemoteArgs& args)
{
    return callWith(method, args, nullptr);
}

std::string TNetConnection::callPrepared(const QString& method, const TRemoteArgs& args,
                                         const TBodySink& sink)
{
    return callWith(method, args, &sink);
}

std::string TNetConnection::callWith(const QString& method, const TRemoteArgs& args,
                                     const TBodySink* sink)
{
    m_method = method;
    if (!m_connected) {
        checkHealth();
    }
    // Must outlive perform(), as libcurl reads the body without copying it. Arguments "A" and 2
    // give {"args":["A",2]}.
    const std::string body = R"({"args":)" + args.toJson() + "}";
    Response response =
        perform("/rdm/" + m_serverName.toStdString() + "/" + method.toStdString(), &body, sink);
    if (response.status >= 200 && response.status < 300) {
        // Moved, so that the spare capacity for the parser goes along; empty when a sink took the
        // bytes.
        return std::move(response.body);
    }
    std::string error = errorEnvelope(response.status, response.body);
    if (m_throwException) {
        Consiste::CheckResultServ(error, true, 0);
    }
    return error;
}
