#include "requesthandler.h"

#include "answercache.h"
#include "methods.h"
#include "packetwriter.h"
#include "requestdecoder.h"
#include "serviceerror.h"

#include <exception>

namespace server {

namespace {

// Compares in time that does not depend on where the texts differ.
bool sameSecret(std::string_view given, std::string_view expected)
{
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
    return {status, ErrorBody(code, message), 0, {}, {}, {}};
}

} // namespace

std::string ErrorBody(std::string_view code, std::string_view message)
{
    std::string out = "{\"error\":{\"code\":";
    platform::AppendJsonString(out, code);
    out += ",\"message\":";
    platform::AppendJsonString(out, message);
    out += "}}";
    return out;
}

RequestHandler::RequestHandler(Storage& storage, std::optional<std::string> token,
                               std::size_t cacheBytes, CallLimits limits)
    : m_storage(storage), m_cache(cacheBytes ? std::make_unique<AnswerCache>(cacheBytes) : nullptr),
      m_token(std::move(token)), m_limits(limits)
{
}

RequestHandler::~RequestHandler() = default;

bool RequestHandler::authorised(std::string_view authorization) const
{
    if (!m_token) {
        return true;
    }
    constexpr std::string_view kScheme = "Bearer ";
    if (authorization.substr(0, kScheme.size()) != kScheme) {
        return false;
    }
    return sameSecret(authorization.substr(kScheme.size()), *m_token);
}

Reply RequestHandler::health() const
{
    try {
        Storage::Lease db = m_storage.acquire();
        db->query("SELECT 1")->next();
        return {200, "{\"status\":\"ok\"}", 0, {}, {}, {}};
    } catch (const ServiceError& e) {
        return errorReply(e.status() == 500 ? 503 : e.status(), e.code(), e.what());
    }
}

Reply RequestHandler::handle(std::string_view verb, std::string_view target,
                             std::string_view authorization, std::string_view body,
                             AnswerSink* sink) const
{
    Reply reply = answer(verb, target, authorization, body, sink);
    reply.streamed = sink && sink->sent() > 0;
    return reply;
}

Reply RequestHandler::answer(std::string_view verb, std::string_view target,
                             std::string_view authorization, std::string_view body,
                             AnswerSink* sink) const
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
        Method method = DecodeTarget(target);
        if (verb != "POST") {
            Reply r = errorReply(405, "METODO_HTTP_NAO_PERMITIDO",
                                 "Os métodos do módulo remoto são chamados com POST.");
            r.allow = "POST";
            return r;
        }
        if (!authorised(authorization)) {
            return errorReply(401, "NAO_AUTORIZADO",
                              "Token de acesso ausente ou inválido; envie o cabeçalho "
                              "\"Authorization: Bearer <token>\" configurado no servidor.");
        }
        MethodCall call = DecodeCall(method, body, m_limits);
        MethodResult result =
            m_cache ? RunMethod(m_storage, call, *m_cache, sink) : RunMethod(m_storage, call, sink);
        return {200, std::move(result.body), result.rows, {}, {}, std::move(result.notes)};
    } catch (const ServiceError& e) {
        Reply r = errorReply(static_cast<unsigned>(e.status()), e.code(), e.what());
        r.logDetail = e.logDetail();
        return r;
    } catch (const std::exception& e) {
        // Stored data that does not fit the packet, and other faults of the server itself.
        return errorReply(500, "ERRO_INTERNO",
                          std::string("Erro interno do servidor: ") + e.what());
    }
}

} // namespace server
