// One HTTP request of TNetConnection: every option in one place, the transfer on the multi
// interface so that cancel() can end the wait, and each failure turned into its message.
#include "brimora.h"
#include "packetreader.h"
#include "remoteerror.h"
#include "tnetconnection_internal.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string_view>

using namespace netconnection;

namespace {

struct HeaderList
{
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& header) { list = curl_slist_append(list, header.c_str()); }
};

bool isLoopback(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QLatin1String("::1") || host == QLatin1String("[::1]") ||
           QRegularExpression(QStringLiteral(R"(^127\.\d+\.\d+\.\d+$)")).match(host).hasMatch();
}

//! What a transfer ended with: curl's code, or unfinished when it was cancelled.
struct TTransfer
{
    CURLcode code = CURLE_OK;
    bool finished = true;
};

//! Runs the transfer until it ends or `cancel` is set; the handle leaves the multi handle, so an
//! unfinished transfer closes its connection.
TTransfer transfer(CURLM* multi, CURL* curl, const std::atomic<bool>& cancel)
{
    TTransfer result;
    curl_multi_add_handle(multi, curl);
    int running = 1;
    while (running && !cancel) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result.code = CURLE_FAILED_INIT;
            break;
        }
        if (running) {
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            result.code = message->data.result;
            running = 0;
        }
    }
    curl_multi_remove_handle(multi, curl);
    result.finished = running == 0;
    return result;
}

//! The figure of a "Sup-Data-Version: N" header line (any case); 0 for any other line.
std::uint64_t dataVersionIn(std::string_view line)
{
    constexpr std::string_view kName = "sup-data-version:";
    if (line.size() <= kName.size() ||
        !std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return 0;
    }
    line.remove_prefix(kName.size());
    while (!line.empty() && line.front() == ' ') {
        line.remove_prefix(1);
    }
    std::uint64_t version = 0;
    std::from_chars(line.data(), line.data() + line.size(), version);
    return version;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* target)
{
    auto& highest = *static_cast<std::atomic<std::uint64_t>*>(target);
    const std::uint64_t version = dataVersionIn(std::string_view(data, size * count));
    for (std::uint64_t known = highest; known < version;) {
        if (highest.compare_exchange_weak(known, version)) {
            break;
        }
    }
    return size * count;
}

} // namespace

void netconnection::initCurlOnce()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

TNetConnection::Response TNetConnection::perform(const std::string& path,
                                                 const std::string* postBody, const TBodySink* sink)
{
    {
        const std::lock_guard lock(m_multiMutex);
        if (!m_curl) {
            m_curl = curl_easy_init();
        }
        if (!m_multi) {
            m_multi = curl_multi_init();
        }
    }
    if (!m_curl || !m_multi) {
        throw ENetError(startFailure());
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    CURLM* multi = static_cast<CURLM*>(m_multi);
    curl_easy_reset(curl); // keeps the open connection, drops the last request's options

    // Every option of a request is set here, in one place.
    const bool tls = m_address.startsWith(QLatin1String("https://"));
    QString host = m_address;
    host.remove(QRegularExpression(QStringLiteral("^https?://")));
    if (!m_token.isEmpty() && !tls && !isLoopback(host)) {
        throw ENetError(tokenInClearText(endpoint()));
    }
    const std::string url = (tls ? "https://" : "http://") +
                            QStringLiteral("%1:%2").arg(host).arg(m_port).toStdString() + path;
    Response response;
    TReceiver receiver;
    receiver.curl = curl;
    receiver.limits = &m_limits;
    receiver.body = &response.body;
    receiver.sink = sink;
    HeaderList headers;
    headers.add("Accept: application/json");
    headers.add("Expect:");
    if (!m_token.isEmpty()) {
        headers.add("Authorization: Bearer " + m_token.toStdString());
    }
    if (m_dataVersion > 0 && postBody) {
        headers.add("Sup-Min-Version: " + std::to_string(m_dataVersion.load()));
    }
    const QString caFile = m_caFile.isEmpty() ? Brimora::Session().caFile : m_caFile;
    if (tls && !caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long{m_limits.connectTimeoutMs});
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long{m_limits.callTimeoutMs});
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_dataVersion);
    if (postBody) {
        headers.add("Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    // The multi interface only so that the wait can be woken: cancel() from the user-interface
    // thread ends the poll at once.
    const TTransfer done = transfer(multi, curl, m_cancel);
    if (!done.finished) {
        m_connected = false;
        throw ECallCancelled(
            cancelled(endpoint(), forMethod(m_method), path == "/health", writes(m_method)));
    }
    if (done.code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        if (response.body.capacity() < response.body.size() + platform::kJsonPadding) {
            response.body.reserve(response.body.size() + platform::kJsonPadding);
        }
        return response;
    }
    m_connected = false;
    if (receiver.sinkStopped) {
        // The sink found the answer bad and keeps why; the transfer was left half-read.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        return response;
    }
    if (!receiver.refusal.isEmpty()) {
        throw ENetError(answerRefused(endpoint(), forMethod(m_method), receiver.refusal));
    }
    curl_off_t requestSentAfter = 0; // 0 while no connection was made (or reused)
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &requestSentAfter);
    if (done.code == CURLE_OPERATION_TIMEDOUT && requestSentAfter > 0) {
        throw ENetError(noAnswer(endpoint(), m_limits.callTimeoutMs));
    }
    if (done.code == CURLE_PARTIAL_FILE) {
        throw ENetError(cutShort(endpoint(), forMethod(m_method), writes(m_method)));
    }
    throw ENetError(notConnected(endpoint(), done.code, m_limits.connectTimeoutMs));
}
