// The check of remote results of unit Consiste.
#include "consiste.h"
#include "remoteerror.h"

#include <cassert>
#include <nlohmann/json.hpp>

namespace Consiste {

// Unwraps the server's answer envelope and returns its "result" member as JSON text, so a string
// result keeps its quotes and a null one comes back as null. An empty return means an error was
// reported while raise was false.
std::string CheckResultServ(const std::string& result, bool raise, int index)
{
    assert(index == 0 && "the envelope holds its data at position 0");
    (void)index;
    // With exceptions off, malformed text gives a discarded value, so it ends in the same
    // ERemoteError as an envelope of the wrong shape.
    const nlohmann::json body = nlohmann::json::parse(result, nullptr, false);
    if (body.is_discarded() || !body.is_object() ||
        (!body.contains("result") && !body.contains("error"))) {
        throw ERemoteError("invalid_response",
                           "Resposta inválida do servidor de aplicação: " + result.substr(0, 200));
    }
    // An error member wins even when a result stands beside it.
    if (const auto error = body.find("error"); error != body.end()) {
        if (!raise) {
            return {};
        }
        std::string code = "error";
        std::string message;
        if (error->is_object()) {
            if (const auto c = error->find("code"); c != error->end() && c->is_string()) {
                code = c->get<std::string>();
            }
            if (const auto m = error->find("message"); m != error->end() && m->is_string()) {
                message = m->get<std::string>();
            }
        }
        throw ERemoteError(code, message.empty()
                                     ? "O servidor de aplicação informou um erro (" + code + ")."
                                     : message);
    }
    // The member exists here: the first check demanded one of the two, and an error has already
    // left.
    return body.at("result").dump();
}

} // namespace Consiste
