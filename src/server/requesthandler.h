// What the server answers to one complete HTTP request, apart from the transport: routing,
// the bearer token, decoding, the method call and the error body. A plain function of its
// inputs (plus storage), so tests and a fuzzer can call it without sockets.
#pragma once

#include "answersink.h"
#include "deferredwork.h"
#include "keptanswer.h"
#include "requestdecoder.h"
#include "sqlconnection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class AnswerCache;

struct Reply
{
    unsigned status = 200;
    std::string body;               //!< JSON
    std::size_t rows = 0;           //!< rows in the packets of the answer
    std::string allow;              //!< for 405: the methods the target allows
    std::string logDetail;          //!< for the access log only (which argument was refused)
    std::vector<std::string> notes; //!< lines for the log after the request's (fitted rows)
    bool authenticated = false;     //!< the request passed the token check
    //! For header Sup-Data-Version: the stored write version after the call (a method call).
    std::optional<std::uint64_t> dataVersion = std::nullopt;
    //! The body's first bytes went to the sink given to handle(); body is the rest. An error
    //! reply with this set came after the 200 began: the answer cannot be completed.
    bool streamed = false;
    //! Set instead of body: an answer shared with the answer cache (MethodResult::kept).
    std::shared_ptr<const KeptAnswer> kept = nullptr;
    //! MethodResult::keepLater.
    DeferredWork keepLater = {};
};

//! {"error":{"code":...,"message":...}}, with fields (JSON members) added to the error object.
std::string ErrorBody(std::string_view code, std::string_view message,
                      std::string_view fields = {});

class RequestHandler
{
public:
    //! With a token, every call of a method must carry "Authorization: Bearer <token>"; the
    //! health check stays open so that scripts can wait for the server.
    //! cacheBytes: memory for the answers of repeated reads (AnswerCache); 0 reuses none.
    RequestHandler(Storage& storage, std::optional<std::string> token, std::size_t cacheBytes = 0,
                   CallLimits limits = {});
    ~RequestHandler();

    //! verb is the request method as sent ("GET", "POST", ...). minVersion: header
    //! Sup-Min-Version, the highest Sup-Data-Version the client has seen (a write acknowledged
    //! by any server on the database): the call sees at least that version.
    Reply handle(std::string_view verb, std::string_view target, std::string_view authorization,
                 std::string_view body, std::string_view minVersion = {},
                 AnswerSink* sink = nullptr) const;
    //! The stored write version as this server knows it now (for an answer's header).
    std::uint64_t dataVersion() const;

private:
    //! handle() but for the version header; authorisedCall: a method call got past the token.
    Reply answer(std::string_view verb, std::string_view target, std::string_view authorization,
                 std::string_view body, std::uint64_t minVersion, AnswerSink* sink,
                 bool& authorisedCall) const;
    Reply health() const;
    bool authorised(std::string_view authorization) const;

    Storage& m_storage;
    std::unique_ptr<AnswerCache> m_cache;
    std::optional<std::string> m_token;
    CallLimits m_limits;
};

} // namespace server
