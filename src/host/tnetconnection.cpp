/*
 * Sends method calls as JSON over HTTP to an application server with libcurl and returns the
 * answer's text. A call runs prepareCall, then a health check when not connected, then perform,
 * which sets up the request, waits for it and turns failures into Portuguese messages. The answer
 * is checked for size and nesting while it arrives, so an oversized one is dropped midway. The
 * curl handles are kept between calls to reuse the open connection, and m_multiMutex guards their
 * creation, their release and the wake-up sent by cancel(). A cancelled or failed transfer clears
 * m_connected, so the next call checks the server again.
 */
#include "tnetconnection.h"

#include "brimora.h"
#include "consiste.h"
#include "packetreader.h"
#include "remotecallwait.h"
#include "remoteerror.h"
#include "waitanimation.h"

#include <QLocale>
#include <QRegularExpression>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <array>
#include <curl/curl.h>
#include <memory>

namespace {

// One object for the whole process, built on first use, which avoids depending on the
// initialisation order of globals in other files.
TNetLimits& defaults()
{
    static TNetLimits limits;
    return limits;
}

//! A size as users read it: "4.096 bytes", "1.024 MiB", "85,6 MiB".
QString sizeText(std::size_t bytes)
{
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes < kMiB) {
        return brazil.toString(static_cast<qulonglong>(bytes)) + QStringLiteral(" bytes");
    }
    // Whole multiples of a MiB are shown without decimals and others with one: 1048576 bytes give
    // "1 MiB" and 1572864 give "1,5 MiB".
    return brazil.toString(static_cast<double>(bytes) / kMiB, 'f', bytes % kMiB == 0 ? 0 : 1) +
           QStringLiteral(" MiB");
}

//! Follows the nesting of a JSON text as it arrives, without parsing it: a server that sends a
//! deep pile of brackets is refused before it costs any memory. Sixteen bytes at a time, only the
//! quotes, backslashes and brackets among them are looked at.
class TNestingGauge
{
public:
    //! False when the bytes go deeper than limit.
    bool feed(const char* data, std::size_t size, int limit)
    {
        const char* p = data;
        const char* const end = data + size;
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i open = _mm_set1_epi8('[');
        const __m128i close = _mm_set1_epi8(']');
        const __m128i openBrace = _mm_set1_epi8('{');
        const __m128i closeBrace = _mm_set1_epi8('}');
        for (; end - p >= 16; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Each matching byte becomes 0xFF, and movemask then packs one bit per byte: bit i of
            // bits stands for p[i].
            const __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close))),
                _mm_or_si128(_mm_cmpeq_epi8(v, openBrace), _mm_cmpeq_epi8(v, closeBrace)));
            auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
            if (m_escaped) { // the block's first byte is escaped, whatever it is
                m_escaped = false;
                bits &= ~1U;
            }
            while (bits != 0) {
                const int i = __builtin_ctz(bits);
                // Clears the lowest set bit, the one just located: 10100 in binary becomes 10000.
                // The hits are therefore visited in text order, which the string state depends on.
                bits &= bits - 1;
                if (!step(p[i], limit)) {
                    return false;
                }
                // With a backslash at i = 3 and a quote at 4, bit 4 is cleared, so the quote does
                // not end the string. A backslash at i = 15 leaves m_escaped set for the next
                // block or for the byte loop.
                if (m_escaped && i < 15) { // the escaped byte is the next one of this block
                    m_escaped = false;
                    bits &= ~(1U << (i + 1));
                }
            }
        }
#endif
        // Handles the last bytes, fewer than sixteen, or the whole input where SSE2 is not
        // available. The state carries over from the blocks above.
        for (; p != end; ++p) {
            if (m_escaped) {
                m_escaped = false;
            } else if (!step(*p, limit)) {
                return false;
            }
        }
        return true;
    }

private:
    //! One byte that is not escaped.
    bool step(char c, int limit)
    {
        // Inside a string only a backslash or the closing quote matters. An escape is recorded
        // only here, since JSON has no escapes outside strings.
        if (m_inString) {
            if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                m_inString = false;
            }
        } else if (c == '"') {
            m_inString = true;
        } else if (c == '[' || c == '{') {
            // The new level counts before the comparison: with a limit of 2, "[[" is accepted and
            // a third opening bracket is refused.
            return ++m_depth <= limit;
        } else if (c == ']' || c == '}') {
            --m_depth;
        }
        return true;
    }

    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};

//! Where curl's bytes go: one buffer sized from Content-Length, with room for the JSON parser's
//! padding, and the limits checked as the bytes arrive.
struct TReceiver
{
    CURL* curl = nullptr;
    const TNetLimits* limits = nullptr;
    std::string* body = nullptr;
    TNestingGauge gauge;
    bool sized = false;
    QString refusal; //!< why the answer was refused; empty while it is accepted

    bool accept(const char* data, std::size_t size)
    {
        // The headers have been read when the first body bytes come, so the declared length is
        // asked for once, at this point.
        if (!sized) {
            sized = true;
            // curl reports -1 when the server sent no length; then nothing is reserved and only
            // the running check below applies.
            curl_off_t declared = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
            // An answer declared too large is refused before any of it is stored.
            if (declared > 0 && static_cast<std::size_t>(declared) > limits->maxAnswerBytes) {
                refuseSize(static_cast<std::size_t>(declared));
                return false;
            }
            if (declared > 0) {
                body->reserve(static_cast<std::size_t>(declared) + platform::kJsonPadding);
            }
        }
        // Checked on every piece before it is appended, because the declared length may be absent.
        // With a limit of 1000 and 900 bytes stored, a piece of 101 is refused and one of 100
        // still fits.
        if (body->size() + size > limits->maxAnswerBytes) {
            refuseSize(body->size() + size);
            return false;
        }
        // The gauge sees each byte exactly once and in order. A refused piece is not appended, and
        // the transfer ends there.
        if (!gauge.feed(data, size, limits->maxNestingDepth)) {
            refusal = QStringLiteral("tem mais de %1 níveis de listas e objetos, um dentro do "
                                     "outro")
                          .arg(limits->maxNestingDepth);
            return false;
        }
        body->append(data, size);
        return true;
    }

    void refuseSize(std::size_t bytes)
    {
        refusal = QStringLiteral("tem %1, mais que o limite de %2")
                      .arg(sizeText(bytes), sizeText(limits->maxAnswerBytes));
    }
};

// The callback given to curl. Returning fewer bytes than were delivered makes curl abort the
// transfer with a write error, and perform() then finds the reason in refusal.
size_t receiveBody(char* data, size_t size, size_t count, void* target)
{
    return static_cast<TReceiver*>(target)->accept(data, size * count) ? size * count : 0;
}

void initCurlOnce()
{
    // A static local is initialised once even when several threads create connections, so curl's
    // global setup is not repeated.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// Owns the header list for one request. curl keeps only the pointer, so this object must outlive
// the transfer.
struct HeaderList
{
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& header) { list = curl_slist_append(list, header.c_str()); }
};

//! An error body in the server's own form, for responses that carry none (a proxy's page).
std::string errorEnvelope(long status, const std::string& body)
{
    // The third argument turns parse exceptions off: text that is not JSON gives a discarded
    // value, for which is_object() is false.
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("error")) {
        return body;
    }
    // A 502 with an HTML page becomes an error object with the code "http_502" and a message
    // naming the status, so callers read one form for all failures.
    return nlohmann::json{{"error",
                           {{"code", "http_" + std::to_string(status)},
                            {"message", "O servidor de aplicação respondeu com o status " +
                                            std::to_string(status) + "."}}}}
        .dump();
}

// Decides whether a token may travel over plain HTTP. It compares the text only and resolves no
// names, so another name that points to this machine counts as remote.
bool isLoopback(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QLatin1String("::1") || host == QLatin1String("[::1]") ||
           QRegularExpression(QStringLiteral(R"(^127\.\d+\.\d+\.\d+$)")).match(host).hasMatch();
}

//! A time in seconds as users read it: "5", "0,3".
QString seconds(long milliseconds)
{
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // Whole seconds have no decimals, so 5000 gives "5"; 1500 gives "1,5" with the Brazilian
    // comma.
    return milliseconds % 1000 == 0 ? QString::number(milliseconds / 1000)
                                    : brazil.toString(milliseconds / 1000.0, 'f', 1);
}

} // namespace

TRemoteArgs& TRemoteArgs::operator<<(const QString& text)
{
    m_args.push_back(text.toStdString());
    return *this;
}

// Without this overload a string literal would be sent as true, because the built-in conversion
// from pointer to bool is preferred to the one that builds a QString.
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

// The object is appended as a single argument, in its place among the others.
TRemoteArgs& TRemoteArgs::addObject(const nlohmann::json& object)
{
    m_args.push_back(object);
    return *this;
}

TNetLimits TNetConnection::defaultLimits()
{
    return defaults();
}

void TNetConnection::setDefaultLimits(const TNetLimits& limits)
{
    // The constructor takes its limits from this shared object, so set the defaults before
    // creating the connections that should have them.
    defaults() = limits;
}

TNetConnection::TNetConnection(QObject* parent) : QObject(parent), m_limits(defaults())
{
    initCurlOnce();
}

TNetConnection::~TNetConnection()
{
    Close();
}

// Both times are in milliseconds and are handed to curl at each request, so a change applies from
// the next one. The total includes the time spent connecting.
void TNetConnection::setTimeouts(int connectMs, int totalMs)
{
    m_limits.connectTimeoutMs = connectMs;
    m_limits.callTimeoutMs = totalMs;
}

// Asking for the state the connection already has does nothing; in particular, it does not repeat
// the health check.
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
    // Cleared so that prepareCall runs OnBeforeConnect again for this attempt, where the address
    // and other settings can still be changed.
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
    // The preparation is used up by this attempt: if it fails, the next prepareCall runs
    // OnBeforeConnect again.
    m_prepared = false;
    // A null body makes this a GET. Network failures leave perform() as exceptions, so only an
    // answer with another status reaches the test below.
    const Response health = perform("/health", nullptr);
    if (health.status != 200) {
        throw ENetError(QStringLiteral("O servidor de aplicação %1 não está disponível "
                                       "(status %2). Verifique se o servidor está em execução "
                                       "e o acesso configurado.")
                            .arg(endpoint())
                            .arg(health.status)
                            .toStdString());
    }
    m_connected = true;
}

void TNetConnection::Close()
{
    m_connected = false;
    m_prepared = false;
    // Releasing the handles also closes the connection that curl was keeping open for the next
    // call.
    dropHandles();
}

void TNetConnection::dropHandles()
{
    // cancel() may be using m_multi from another thread; the lock keeps it from waking a handle
    // that is being released. The pointers are nulled so that perform() creates new ones later.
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

// Must run before callPrepared, which does not do this itself. It clears an earlier cancellation
// and, while not connected, runs OnBeforeConnect once per attempt.
void TNetConnection::prepareCall()
{
    m_cancel = false;
    if (!m_connected && !m_prepared) {
        if (OnBeforeConnect) {
            OnBeforeConnect(*this);
        }
        // Set only after the handler returns, so a handler that throws is run again next time.
        m_prepared = true;
    }
}

void TNetConnection::cancel()
{
    // Set before the wake-up, so the loop in perform() sees it as soon as the poll returns. A
    // wake-up sent just before the poll begins is kept by curl and ends that poll at once.
    m_cancel = true;
    const std::lock_guard lock(m_multiMutex);
    if (m_multi) {
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    }
}

// Returns a fragment with its own leading space, or nothing for a method without words, so the
// messages read correctly in both cases.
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
    // Kept for the messages of perform(), which receives only the path.
    m_method = method;
    if (!m_connected) {
        // Throws when the server is unavailable, so in that case the call itself is not sent.
        checkHealth();
    }
    // The body is an object with the single member args. It stays alive in this function until
    // perform() returns, which matters because curl does not copy it.
    const std::string body = R"({"args":)" + args.toJson() + "}";
    Response response =
        perform("/rdm/" + m_serverName.toStdString() + "/" + method.toStdString(), &body);
    if (response.status >= 200 && response.status < 300) {
        // Moved rather than copied, which hands on the buffer together with the spare room
        // perform() reserved for the parser.
        return std::move(response.body);
    }
    // An answer with an error status does not clear m_connected: the server was reached, so the
    // next call goes out without a health check.
    std::string error = errorEnvelope(response.status, response.body);
    if (m_throwException) {
        // If this returns without throwing, the error text goes back to the caller just as it does
        // with m_throwException off.
        Consiste::CheckResultServ(error, true, 0);
    }
    return error;
}

// Runs one request to its end: a POST when postBody is given, otherwise a GET. It returns whatever
// HTTP status the server gave; only cancellation, a refused answer or a network failure throws.
TNetConnection::Response TNetConnection::perform(const std::string& path,
                                                 const std::string* postBody)
{
    {
        // Creation is locked because cancel() can look at m_multi at the same moment. The lock
        // ends with this block, so cancel() is not held up during the transfer.
        const std::lock_guard lock(m_multiMutex);
        if (!m_curl) {
            m_curl = curl_easy_init();
        }
        if (!m_multi) {
            m_multi = curl_multi_init();
        }
    }
    if (!m_curl || !m_multi) {
        throw ENetError("Não foi possível iniciar a comunicação com o servidor de aplicação. "
                        "Feche o programa e abra-o de novo.");
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    CURLM* multi = static_cast<CURLM*>(m_multi);
    // The previous request left pointers to its receiver, body and headers, which no longer exist;
    // the reset removes them before the handle is used again.
    curl_easy_reset(curl); // keeps the open connection, drops the last request's options

    // Every option of a request is set here, in one place.
    const bool tls = m_address.startsWith(QLatin1String("https://"));
    QString host = m_address;
    host.remove(QRegularExpression(QStringLiteral("^https?://")));
    // A token goes out unencrypted only to this machine. The check precedes every option, so the
    // refusal happens before anything is sent.
    if (!m_token.isEmpty() && !tls && !isLoopback(host)) {
        throw ENetError(QStringLiteral("O token de acesso não é enviado sem criptografia ao "
                                       "servidor de aplicação %1, que não está nesta máquina. "
                                       "Configure o endereço do servidor com https://.")
                            .arg(endpoint())
                            .toStdString());
    }
    const std::string url = (tls ? "https://" : "http://") +
                            QStringLiteral("%1:%2").arg(host).arg(m_port).toStdString() + path;
    Response response;
    TReceiver receiver;
    receiver.curl = curl;
    receiver.limits = &m_limits;
    receiver.body = &response.body;
    HeaderList headers;
    headers.add("Accept: application/json");
    // An empty value removes the header that curl adds to larger posts, which would make it wait
    // for the server's go-ahead before sending the body.
    headers.add("Expect:");
    if (!m_token.isEmpty()) {
        headers.add("Authorization: Bearer " + m_token.toStdString());
    }
    // The connection's own file takes precedence over the session's. With neither, curl keeps its
    // default authorities.
    const QString caFile = m_caFile.isEmpty() ? Brimora::Session().caFile : m_caFile;
    if (tls && !caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its timeouts, which is required when transfers run in
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // curl_easy_setopt is variadic and reads a long here, so the value must be widened explicitly.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long{m_limits.connectTimeoutMs});
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long{m_limits.callTimeoutMs});
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
    if (postBody) {
        headers.add("Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        // The explicit size lets curl take the body by length instead of searching for a
        // terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    }
    // Set after the last add(), so Content-Type is included for a POST.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    // The multi interface only so that the wait can be woken: cancel() from the user-interface
    // thread ends the poll at once.
    CURLcode code = CURLE_OK;
    curl_multi_add_handle(multi, curl);
    // Starts at 1 so that the transfer is driven at least once. If cancel() came first, the loop
    // is skipped, nothing is sent and the value still marks the request as unfinished.
    int running = 1;
    while (running && !m_cancel) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running) {
            // Waits for network activity, a wake-up or at most one second, so the thread does not
            // spin while the server works.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
    int left = 0;
    // The result has to be read before the handle is removed, because removal discards its
    // messages. A transfer that finished just as cancel() came counts as finished, and its result
    // is kept.
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            code = message->data.result;
            running = 0;
        }
    }
    curl_multi_remove_handle(multi, curl); // an unfinished transfer closes its connection
    // Still unfinished, so it was cancelled.
    if (running) {
        m_connected = false;
        // A cancelled health check has its own text, since no method call was sent and there is no
        // save to warn about.
        if (path == "/health") {
            throw ECallCancelled(
                QStringLiteral("Conexão ao servidor de aplicação %1 cancelada pelo usuário.")
                    .arg(endpoint())
                    .toStdString());
        }
        throw ECallCancelled(
            QStringLiteral("Chamada ao servidor de aplicação%1 cancelada pelo usuário. A tela "
                           "fica como estava; uma gravação já enviada pode ter sido feita no "
                           "servidor.")
                .arg(forMethod(m_method))
                .toStdString());
    }
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        // Covers answers without a declared length, and those whose buffer grew past the first
        // reservation. The parser needs this spare capacity beyond the text, while size() stays
        // unchanged.
        if (response.body.capacity() < response.body.size() + platform::kJsonPadding) {
            response.body.reserve(response.body.size() + platform::kJsonPadding);
        }
        return response;
    }
    m_connected = false;
    // Examined before the curl code, which for a refused answer is only a write error and would
    // hide the real reason.
    if (!receiver.refusal.isEmpty()) {
        throw ENetError(QStringLiteral("A resposta do servidor de aplicação %1%2 %3 e foi "
                                       "recusada. Verifique o servidor de aplicação.")
                            .arg(endpoint(), forMethod(m_method), receiver.refusal)
                            .toStdString());
    }
    // curl reports both time limits with one code. This time, in microseconds, is above 0 once the
    // request was ready to go out, which separates a slow answer from a connection never made.
    curl_off_t requestSentAfter = 0; // 0 while no connection was made (or reused)
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &requestSentAfter);
    if (code == CURLE_OPERATION_TIMEDOUT && requestSentAfter > 0) {
        throw ENetError(QStringLiteral("O servidor de aplicação %1 não respondeu em %2 segundos. "
                                       "Tente novamente; se persistir, verifique o servidor.")
                            .arg(endpoint(), seconds(m_limits.callTimeoutMs))
                            .toStdString());
    }
    QString reason;
    switch (code) {
    // Only the connection phase gets here, since a timeout after it was handled above; hence the
    // connect limit in the text.
    case CURLE_OPERATION_TIMEDOUT:
        reason =
            QStringLiteral("sem resposta em %1 segundos").arg(seconds(m_limits.connectTimeoutMs));
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        reason = QStringLiteral("o certificado do servidor não é de uma autoridade confiável "
                                "(informe o arquivo da autoridade nas configurações, --ca-file)");
        break;
    case CURLE_COULDNT_CONNECT:
        reason = QStringLiteral("a conexão foi recusada");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = QStringLiteral("o endereço do servidor não foi encontrado");
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        reason = QStringLiteral("a conexão foi interrompida");
        break;
    case CURLE_SSL_CONNECT_ERROR:
        reason = QStringLiteral("a conexão segura (TLS) não pôde ser estabelecida");
        break;
    default:
        // Rare causes keep libcurl's own words, for the support to read.
        reason =
            QStringLiteral("erro de rede (%1)").arg(QString::fromUtf8(curl_easy_strerror(code)));
    }
    throw ENetError(QStringLiteral("Não foi possível conectar ao servidor de aplicação %1: %2. "
                                   "Verifique se o servidor está em execução.")
                        .arg(endpoint(), reason)
                        .toStdString());
}
