// libFuzzer target: the bytes a client sends on one connection, through the same Beast request
// parser and limits as the server's sessions, into the request handler on a small demo
// database (SQLite, in a temporary folder). Up to four keep-alive requests per input. Besides
// crashes and sanitizer reports it fails on a status the wire contract does not allow for a
// client's request (500 among them: a fault of the server), and on an answer body that is not
// the JSON of the contract.
#include "demodata.h"
#include "httpserver.h"
#include "requesthandler.h"
#include "requestparser.h"
#include "schema.h"
#include "sqldates.h"
#include "storagefactory.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <simdjson.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;

constexpr const char* kToken = "fuzz-token";

struct Fixture
{
    fs::path dir;
    std::unique_ptr<server::Storage> storage;
    std::unique_ptr<server::RequestHandler> handler;
    server::HttpLimits limits;
    simdjson::dom::parser json;
};

Fixture* fixture = nullptr;

void removeDatabase()
{
    std::error_code ignored;
    fs::remove_all(fixture->dir, ignored);
}

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "fuzz_httprequest: %s\n", what.c_str());
    std::abort();
}

void checkReply(const server::Reply& reply)
{
    switch (reply.status) {
    case 200:
    case 400:
    case 401:
    case 404:
    case 405:
    case 413:
    case 503:
        break;
    default:
        fault("status " + std::to_string(reply.status) + ": " + reply.body.substr(0, 500));
    }
    if ((reply.status == 405) == reply.allow.empty()) {
        fault("Allow header and status 405 do not go together");
    }
    simdjson::padded_string padded(reply.body);
    simdjson::dom::element root;
    if (fixture->json.parse(padded).get(root) != simdjson::SUCCESS) {
        fault("answer is not JSON: " + reply.body.substr(0, 500));
    }
    if (reply.status == 200) {
        return;
    }
    std::string_view code, message;
    if (root["error"]["code"].get(code) != simdjson::SUCCESS ||
        root["error"]["message"].get(message) != simdjson::SUCCESS || code.empty() ||
        message.empty()) {
        fault("error answer without code and message: " + reply.body.substr(0, 500));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture = new Fixture;
    std::string pattern =
        (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
        "sup-fuzz-http.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        fault("cannot create a temporary folder");
    }
    fixture->dir = pattern;
    std::atexit(removeDatabase);
    fixture->storage =
        server::OpenStorage({"sqlite:" + (fixture->dir / "demo.sqlite").string(), {}, 1});
    {
        server::Storage::Lease db = fixture->storage->acquire();
        server::MigrateSchema(*db);
        server::DemoOptions demo;
        demo.items = 40;
        demo.today = server::HostDate(2026, 12, 16);
        server::FillDemoData(*db, demo);
    }
    fixture->handler = std::make_unique<server::RequestHandler>(*fixture->storage, kToken);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    boost::beast::flat_buffer input;
    boost::asio::buffer_copy(input.prepare(size), boost::asio::buffer(data, size));
    input.commit(size);
    for (int n = 0; n < 4 && input.size() > 0; ++n) {
        server::RequestParser parser(input, fixture->limits.headerBytes, fixture->limits.bodyBytes);
        boost::beast::error_code ec;
        bool headerDone = false;
        while (!parser.is_done() && input.size() > 0) {
            // The header alone first (not eager), so that the trailer is held to what the
            // header left of the limit, as in the session.
            std::size_t used = parser.put(input.data(), ec);
            input.consume(used);
            if (!headerDone && parser.is_header_done()) {
                headerDone = true;
                parser.setHeaderBytes(used);
                parser.eager(true);
            }
            if (ec || used == 0) {
                break;
            }
        }
        if (!parser.is_done()) {
            return 0; // a malformed or unfinished request: the session answers or times out
        }
        const auto& request = parser.get();
        server::Reply reply =
            fixture->handler->handle(request.method_string(), request.target(),
                                     request[http::field::authorization], request.body());
        checkReply(reply);
        if (!request.keep_alive()) {
            return 0;
        }
    }
    return 0;
}
