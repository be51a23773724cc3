// The texts of TNetConnection's failures: what went wrong, with the server's address, and what to
// do about it.
#include "tnetconnection_internal.h"

#include <QLocale>

namespace netconnection {

namespace {

// Fixed to Brazil, so that figures read the same whatever the system's locale.
const QLocale& brazil()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

//! A time in seconds as users read it: "5", "0,3".
QString seconds(long milliseconds)
{
    // 60000 gives "60" and 2500 gives "2,5": a decimal appears when the time is not a whole number
    // of seconds.
    return milliseconds % 1000 == 0 ? QString::number(milliseconds / 1000)
                                    : brazil().toString(milliseconds / 1000.0, 'f', 1);
}

} // namespace

QString sizeText(std::size_t bytes)
{
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes < kMiB) {
        return brazil().toString(static_cast<qulonglong>(bytes)) + QStringLiteral(" bytes");
    }
    // A whole number of MiB has no decimal: 1073741824 bytes give "1.024 MiB" and one byte more
    // gives "1.024,0 MiB", while 1048575 is still told in bytes.
    return brazil().toString(static_cast<double>(bytes) / kMiB, 'f', bytes % kMiB == 0 ? 0 : 1) +
           QStringLiteral(" MiB");
}

QString nestingRefusal(int limit)
{
    return QStringLiteral("tem mais de %1 níveis de listas e objetos, um dentro do outro")
        .arg(limit);
}

QString sizeRefusal(std::size_t bytes, std::size_t limit)
{
    // For an answer without a declared length, bytes is what had arrived when the limit was
    // passed, not the whole size.
    return QStringLiteral("tem %1, mais que o limite de %2").arg(sizeText(bytes), sizeText(limit));
}

std::string errorEnvelope(long status, const std::string& body)
{
    // Parses without exceptions: an empty or non-JSON body gives a discarded value, which is not
    // an object and so gets the envelope below.
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("error")) {
        return body;
    }
    // A proxy's HTML page with status 502 becomes code "http_502" and a message with the status,
    // so callers find the same form as in the server's own errors.
    return nlohmann::json{{"error",
                           {{"code", "http_" + std::to_string(status)},
                            {"message", "O servidor de aplicação respondeu com o status " +
                                            std::to_string(status) + "."}}}}
        .dump();
}

std::string startFailure()
{
    return "Não foi possível iniciar a comunicação com o servidor de aplicação. "
           "Feche o programa e abra-o de novo.";
}

// Raised before anything is sent; the text names the server but not the token.
std::string tokenInClearText(const QString& endpoint)
{
    return QStringLiteral("O token de acesso não é enviado sem criptografia ao "
                          "servidor de aplicação %1, que não está nesta máquina. "
                          "Configure o endereço do servidor com https://.")
        .arg(endpoint)
        .toStdString();
}

std::string cancelled(const QString& endpoint, const QString& forMethod, bool connecting,
                      bool writes)
{
    // While connecting, only /health was asked for, so neither the method nor a possible write
    // belongs in the text.
    if (connecting) {
        return QStringLiteral("Conexão ao servidor de aplicação %1 cancelada pelo usuário.")
            .arg(endpoint)
            .toStdString();
    }
    if (!writes) {
        return QStringLiteral("Chamada ao servidor de aplicação%1 cancelada pelo usuário. A tela "
                              "fica como estava.")
            .arg(forMethod)
            .toStdString();
    }
    // The request may have reached the server before the cancel, and the client cannot tell.
    return QStringLiteral("Chamada ao servidor de aplicação%1 cancelada pelo usuário. A tela "
                          "fica como estava; uma gravação já enviada pode ter sido feita no "
                          "servidor.")
        .arg(forMethod)
        .toStdString();
}

// arg() with several texts fills the markers in one pass, so a percent sign inside one of them is
// left alone. forMethod brings its own leading space, so an empty one leaves no gap after the
// address.
std::string answerRefused(const QString& endpoint, const QString& forMethod, const QString& refusal)
{
    return QStringLiteral("A resposta do servidor de aplicação %1%2 %3 e foi "
                          "recusada. Verifique o servidor de aplicação.")
        .arg(endpoint, forMethod, refusal)
        .toStdString();
}

// Chosen when the time ran out after the request was ready to go, so it shows the limit of the
// whole call.
std::string noAnswer(const QString& endpoint, long callTimeoutMs)
{
    return QStringLiteral("O servidor de aplicação %1 não respondeu em %2 segundos. "
                          "Tente novamente; se persistir, verifique o servidor.")
        .arg(endpoint, seconds(callTimeoutMs))
        .toStdString();
}

// Stands for CURLE_PARTIAL_FILE. The server may have done its work before the answer broke off,
// hence the warning for a method that writes.
std::string cutShort(const QString& endpoint, const QString& forMethod, bool writes)
{
    return QStringLiteral("A resposta do servidor de aplicação %1%2 chegou incompleta: a conexão "
                          "foi interrompida antes do fim. A tela fica como estava%3. Tente "
                          "novamente; se persistir, verifique o servidor.")
        .arg(endpoint, forMethod,
             writes ? QStringLiteral("; a gravação enviada pode ter sido feita no servidor")
                    : QString())
        .toStdString();
}

// What perform() falls back on once cancelled, refused, late and incomplete answers have had their
// own texts. A timeout that gets here ran out before the request could be sent, so it shows the
// connect limit.
std::string notConnected(const QString& endpoint, CURLcode code, long connectTimeoutMs)
{
    QString reason;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        reason = QStringLiteral("sem resposta em %1 segundos").arg(seconds(connectTimeoutMs));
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
    return QStringLiteral("Não foi possível conectar ao servidor de aplicação %1: %2. "
                          "Verifique se o servidor está em execução.")
        .arg(endpoint, reason)
        .toStdString();
}

// A /health status other than 200 ends here, even another 2xx: the server did answer, so the text
// gives the status instead of a network reason.
std::string notReady(const QString& endpoint, long status)
{
    return QStringLiteral("O servidor de aplicação %1 não está disponível "
                          "(status %2). Verifique se o servidor está em execução "
                          "e o acesso configurado.")
        .arg(endpoint)
        .arg(status)
        .toStdString();
}

} // namespace netconnection
