// libFuzzer target: the decoder that turns a request target and a JSON body into a method call.
// Input: a method name, a newline, then the body. Besides crashes and sanitizer reports it
// fails on an exception other than ServiceError, on a status the wire contract does not
// allow, and on a decoded call that breaks the method's signature.
#include "fieldtypes.h"
#include "requestdecoder.h"
#include "serviceerror.h"
#include "sqldates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

namespace {

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "fuzz_requestdecoder: %s\n", what.c_str());
    std::abort();
}

void checkArgument(const server::ArgRule& arg, const server::ArgValue& value)
{
    using server::ArgKind;
    switch (arg.kind) {
    case ArgKind::Text: {
        const auto* s = std::get_if<std::string>(&value);
        if (!s || platform::Utf8Length(*s) > static_cast<std::size_t>(arg.size) ||
            s->find('\0') != std::string::npos) {
            fault(std::string("text argument ") + arg.name + " passed unchecked");
        }
        break;
    }
    case ArgKind::Flag:
        if (!std::holds_alternative<bool>(value)) {
            fault(std::string("flag argument ") + arg.name + " is not a boolean");
        }
        break;
    case ArgKind::Date:
    case ArgKind::Price: {
        const auto* d = std::get_if<double>(&value);
        if (!d || !std::isfinite(*d) ||
            (arg.kind == ArgKind::Date &&
             (*d < server::kFirstHostDate || *d > server::kLastHostDate)) ||
            (arg.kind == ArgKind::Price && (*d < 0 || *d > server::CallLimits{}.maxOrderPrice))) {
            fault(std::string("number argument ") + arg.name + " passed unchecked");
        }
        break;
    }
    case ArgKind::StoreCheck: // decoded into MethodCall::check, never an argument
        fault(std::string("check argument ") + arg.name + " decoded as a plain argument");
    }
}

//! What a decoded check may hold: an attempt id within its size, a finite value read.
void checkStoreCheck(const server::StoreCheck& check)
{
    if (check.attempt && (platform::Utf8Length(*check.attempt) > 64 ||
                          check.attempt->find('\0') != std::string::npos)) {
        fault("attempt id passed unchecked");
    }
    if (check.expected && !std::isfinite(*check.expected)) {
        fault("value read passed unchecked");
    }
    if (check.expected && !check.checkExpected) {
        fault("a value read without its check");
    }
}

void decodeTarget(std::string_view target)
{
    try {
        server::DecodeTarget(target);
    } catch (const server::ServiceError& e) {
        if (e.status() != 404 && e.status() != 400) {
            fault("DecodeTarget answered status " + std::to_string(e.status()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t newline = input.find('\n');
    std::string_view name = input.substr(0, newline);
    std::string_view body = newline == std::string_view::npos ? "" : input.substr(newline + 1);

    decodeTarget(input.substr(0, newline)); // a raw target, e.g. "/rdm/x/y"
    server::Method method;
    try {
        method = server::DecodeTarget("/rdm/" + std::string(server::kModuleName) + "/" +
                                      std::string(name));
    } catch (const server::ServiceError&) {
        return 0; // not a method name: only the target was decoded
    }
    try {
        server::MethodCall call = server::DecodeCall(method, body);
        const auto& signature = server::Signature(method);
        // The optional arguments come last; a check object goes to call.check, not to args.
        std::size_t required = 0, plain = 0;
        for (const server::ArgRule& arg : signature) {
            required += arg.optional ? 0 : 1;
            plain += arg.kind == server::ArgKind::StoreCheck ? 0 : 1;
        }
        if (call.method != method || call.args.size() < std::min(required, plain) ||
            call.args.size() > plain) {
            fault("decoded call does not match the signature of " +
                  std::string(server::MethodName(method)));
        }
        std::size_t next = 0;
        for (const server::ArgRule& arg : signature) {
            if (arg.kind != server::ArgKind::StoreCheck && next < call.args.size()) {
                checkArgument(arg, call.args[next++]);
            }
        }
        if (call.check) {
            checkStoreCheck(*call.check);
        }
    } catch (const server::ServiceError& e) {
        if (e.status() != 400 && e.status() != 413) {
            fault("DecodeCall answered status " + std::to_string(e.status()));
        }
    }
    return 0; // any other exception escapes and libFuzzer reports it
}
