/*
 * Answers one HTTP request without knowing the transport: it checks the token, decodes the call,
 * runs the method and wraps the outcome in a Reply. handle() is the entry; it leaves the work to
 * answer() and then adds what can be known only afterwards, the streaming state and the data
 * version. answer() turns exceptions into error replies, so a refusal raised while decoding or
 * running a method reaches the client as a JSON error body.
 */
#include "requesthandler.h"

#include "answercache.h"
#include "methods.h"
#include "packetwriter.h"
#include "requestdecoder.h"
#include "serviceerror.h"

#include <charconv>
#include <exception>

namespace server {

namespace {

// Compares in time that does not depend on where the texts differ.
bool sameSecret(std::string_view given, std::string_view expected)
{
    // An empty expected text matches nothing, so a token configured as empty refuses every method
    // call.
    if (given.size() != expected.size() || expected.empty()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return diff == 0;
}

Reply errorReply(unsigned status, std::string_view code, std::string_view message)
{
    // The values follow the order of Reply's members: status, body, rows, allow, logDetail, notes.
    // A member added among them shifts these lists.
    return {status, ErrorBody(code, message), 0, {}, {}, {}};
}

// A version the client sent; 0 (asks for nothing) when it is absent or not a number.
std::uint64_t versionFrom(std::string_view text)
{
    // The whole text must be a number that fits 64 bits: "12" gives 12, while "12a", an empty text
    // or an overflow gives 0.
    std::uint64_t version = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), version);
    return ec == std::errc() && end == text.data() + text.size() ? version : 0;
}

} // namespace

// code and message are escaped here, but fields is inserted as it stands: it must be finished JSON
// members without a leading comma.
std::string ErrorBody(std::string_view code, std::string_view message, std::string_view fields)
{
    std::string out = "{\"error\":{\"code\":";
    platform::AppendJsonString(out, code);
    out += ",\"message\":";
    platform::AppendJsonString(out, message);
    if (!fields.empty()) {
        out += ',';
        out += fields;
    }
    out += "}}";
    return out;
}

RequestHandler::RequestHandler(Storage& storage, std::optional<std::string> token,
                               std::size_t cacheBytes, CallLimits limits)
    : m_storage(storage), m_cache(cacheBytes ? std::make_unique<AnswerCache>(cacheBytes) : nullptr),
      m_token(std::move(token)), m_limits(limits)
{
}

// Defined here because the header only declares AnswerCache, and unique_ptr needs the complete
// type to delete it.
RequestHandler::~RequestHandler() = default;

bool RequestHandler::authorised(std::string_view authorization) const
{
    if (!m_token) {
        return true;
    }
    // The scheme must match exactly, capital and single space included; "bearer x" is refused.
    constexpr std::string_view kScheme = "Bearer ";
    if (authorization.substr(0, kScheme.size()) != kScheme) {
        return false;
    }
    return sameSecret(authorization.substr(kScheme.size()), *m_token);
}

std::uint64_t RequestHandler::dataVersion() const
{
    return m_storage.writeVersion();
}

Reply RequestHandler::health() const
{
    try {
        Storage::Lease db = m_storage.acquire();
        db->query("SELECT 1")->next();
        return {200, "{\"status\":\"ok\"}", 0, {}, {}, {}};
    } catch (const ServiceError& e) {
        // A 500 from storage is reported as 503, so a waiting script reads it as not available;
        // other statuses pass unchanged.
        return errorReply(e.status() == 500 ? 503 : e.status(), e.code(), e.what());
    }
}

Reply RequestHandler::handle(std::string_view verb, std::string_view target,
                             std::string_view authorization, std::string_view body,
                             std::string_view minVersion, AnswerSink* sink) const
{
    bool authorisedCall = false;
    Reply reply =
        answer(verb, target, authorization, body, versionFrom(minVersion), sink, authorisedCall);
    // Taken from the sink and not from the outcome, so an error raised after the first bytes went
    // out is marked too.
    reply.streamed = sink && sink->sent() > 0;
    if (authorisedCall) { // every answer of a method, errors too, tells how far the data is
        // Read after the call, so that a write made by this very call is included.
        reply.dataVersion = m_storage.writeVersion();
    }
    return reply;
}

Reply RequestHandler::answer(std::string_view verb, std::string_view target,
                             std::string_view authorization, std::string_view body,
                             std::uint64_t minVersion, AnswerSink* sink, bool& authorisedCall) const
{
    try {
        if (target == "/health") {
            if (verb != "GET") {
                Reply r = errorReply(405, "METODO_HTTP_NAO_PERMITIDO", "Use GET em /health.");
                r.allow = "GET";
                return r;
            }
            return health();
        }
        // The token before the route: without it, nothing tells which methods exist.
        if (!authorised(authorization)) {
            return errorReply(401, "NAO_AUTORIZADO",
                              "Token de acesso ausente ou inválido; envie o cabeçalho "
                              "\"Authorization: Bearer <token>\" configurado no servidor.");
        }
        // Set before the target is decoded, so that replies for an unknown method or a bad body
        // carry the data version as well.
        authorisedCall = true;
        // The route is decided before the verb: GET on an unknown method gives 404, on a known one
        // 405.
        Method method = DecodeTarget(target);
        if (verb != "POST") {
            Reply r = errorReply(405, "METODO_HTTP_NAO_PERMITIDO",
                                 "Os métodos do módulo remoto são chamados com POST.");
            r.allow = "POST";
            return r;
        }
        MethodCall call = DecodeCall(method, body, m_limits);
        MethodResult result = m_cache ? RunMethod(m_storage, call, *m_cache, minVersion, sink)
                                      : RunMethod(m_storage, call, minVersion, sink);
        Reply r{200, std::move(result.body), result.rows, {}, {}, std::move(result.notes)};
        r.authenticated = true;
        r.kept = std::move(result.kept);
        r.keepLater = std::move(result.keepLater);
        return r;
    } catch (const ServiceError& e) {
        Reply r = errorReply(static_cast<unsigned>(e.status()), e.code(), e.what());
        if (!e.errorFields().empty()) {
            r.body = ErrorBody(e.code(), e.what(), e.errorFields());
        }
        r.logDetail = e.logDetail();
        return r;
    } catch (const std::exception& e) {
        // Stored data that does not fit the packet, and other faults of the server itself.
        Reply r = errorReply(500, "ERRO_INTERNO",
                             "Erro interno do servidor. Tente novamente; se o erro continuar, "
                             "avise o suporte do sistema.");
        // The exception's text goes to the log only; the client gets the general message.
        r.logDetail = std::string("erro=") + e.what();
        return r;
    }
}

} // namespace server
