#include "tnetconnection.h"

#include "brimora.h"
#include "consiste.h"
#include "remoteerror.h"

#include <QLocale>
#include <QRegularExpression>
#include <curl/curl.h>
#include <memory>

namespace {

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void initCurlOnce()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

struct HeaderList
{
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& header) { list = curl_slist_append(list, header.c_str()); }
};

//! An error body in the server's own form, for responses that carry none (a proxy's page).
std::string errorEnvelope(long status, const std::string& body)
{
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("error")) {
        return body;
    }
    return nlohmann::json{{"error",
                           {{"code", "http_" + std::to_string(status)},
                            {"message", "O servidor de aplicação respondeu com o status " +
                                            std::to_string(status) + "."}}}}
        .dump();
}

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
    return milliseconds % 1000 == 0 ? QString::number(milliseconds / 1000)
                                    : brazil.toString(milliseconds / 1000.0, 'f', 1);
}

} // namespace

TRemoteArgs& TRemoteArgs::operator<<(const QString& text)
{
    m_args.push_back(text.toStdString());
    return *this;
}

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

TNetConnection::TNetConnection(QObject* parent) : QObject(parent)
{
    initCurlOnce();
}

TNetConnection::~TNetConnection()
{
    Close();
}

void TNetConnection::setTimeouts(int connectMs, int totalMs)
{
    m_connectTimeoutMs = connectMs;
    m_totalTimeoutMs = totalMs;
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
    if (OnBeforeConnect) {
        OnBeforeConnect(*this);
    }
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
    if (m_curl) {
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
}

std::string TNetConnection::call(const QString& method, const TRemoteArgs& args)
{
    if (!m_connected) {
        Open();
    }
    const std::string body = R"({"args":)" + args.toJson() + "}";
    const Response response =
        perform("/rdm/" + m_serverName.toStdString() + "/" + method.toStdString(), &body);
    if (response.status >= 200 && response.status < 300) {
        return response.body;
    }
    std::string error = errorEnvelope(response.status, response.body);
    if (m_throwException) {
        Consiste::CheckResultServ(error, true, 0);
    }
    return error;
}

TNetConnection::Response TNetConnection::perform(const std::string& path,
                                                 const std::string* postBody)
{
    if (!m_curl) {
        m_curl = curl_easy_init();
        if (!m_curl) {
            throw ENetError("Não foi possível iniciar a comunicação com o servidor de aplicação. "
                            "Feche o programa e abra-o de novo.");
        }
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    curl_easy_reset(curl); // keeps the open connection, drops the last request's options

    const bool tls = m_address.startsWith(QLatin1String("https://"));
    QString host = m_address;
    host.remove(QRegularExpression(QStringLiteral("^https?://")));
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
    HeaderList headers;
    headers.add("Accept: application/json");
    headers.add("Expect:");
    if (!m_token.isEmpty()) {
        headers.add("Authorization: Bearer " + m_token.toStdString());
    }
    const QString caFile = m_caFile.isEmpty() ? Brimora::Session().caFile : m_caFile;
    if (tls && !caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    if (postBody) {
        headers.add("Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        return response;
    }
    m_connected = false;
    curl_off_t requestSentAfter = 0; // 0 while no connection was made (or reused)
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &requestSentAfter);
    if (code == CURLE_OPERATION_TIMEDOUT && requestSentAfter > 0) {
        throw ENetError(QStringLiteral("O servidor de aplicação %1 não respondeu em %2 segundos. "
                                       "Tente novamente; se persistir, verifique o servidor.")
                            .arg(endpoint(), seconds(m_totalTimeoutMs))
                            .toStdString());
    }
    QString reason = QString::fromUtf8(curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) {
        reason = QStringLiteral("sem resposta em %1 segundos").arg(seconds(m_connectTimeoutMs));
    } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
        reason = QStringLiteral("o certificado do servidor não é de uma autoridade confiável "
                                "(informe o arquivo da autoridade nas configurações, --ca-file)");
    }
    throw ENetError(QStringLiteral("Não foi possível conectar ao servidor de aplicação %1: %2. "
                                   "Verifique se o servidor está em execução.")
                        .arg(endpoint(), reason)
                        .toStdString());
}
