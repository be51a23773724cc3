// The check of remote results of unit Consiste.
#include "consiste_result.h"

#include "packetreader.h"
#include "remoteerror.h"

#include <cassert>

namespace Consiste {

std::string CheckResultServ(std::string&& result, bool raise, int index)
{
    assert(index == 0 && "the envelope holds its data at position 0");
    (void)index;
    const platform::TEnvelope envelope = platform::ReadEnvelope(result);
    if (envelope.kind == platform::TEnvelope::Kind::Invalid) {
        // Raised even when raise is false; only the first 200 bytes of the body are quoted.
        throw ERemoteError("invalid_response",
                           "Resposta inválida do servidor de aplicação: " + result.substr(0, 200));
    }
    if (envelope.kind == platform::TEnvelope::Kind::Error) {
        if (!raise) {
            // The empty text differs from "null", which is a successful call without data.
            return {};
        }
        const std::string code = envelope.code.empty() ? "error" : envelope.code;
        throw ERemoteError(code, envelope.message.empty()
                                     ? "O servidor de aplicação informou um erro (" + code + ")."
                                     : envelope.message);
    }
    // The tail goes first, since cutting the front would shift resultOffset. In {"result":[1]} the
    // offset is 10 and the size 3: erasing from 13, then the first 10, leaves [1].
    result.erase(envelope.resultOffset + envelope.resultSize);
    result.erase(0, envelope.resultOffset);
    return std::move(result);
}

std::string CheckResultServ(const std::string& result, bool raise, int index)
{
    // The temporary copy selects the rvalue overload, so the caller's text stays intact.
    return CheckResultServ(platform::PaddedCopy(result), raise, index);
}

} // namespace Consiste
