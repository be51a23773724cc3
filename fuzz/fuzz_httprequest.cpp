// libFuzzer target: the bytes a client sends on one connection, through the same Beast request
// parser and limits as the server's sessions, into the request handler on a small demo
// database (SQLite, in a temporary folder). Up to four keep-alive requests per input. Besides
// crashes and sanitizer reports it fails on a status the wire contract does not allow for a
// client's request (500 among them: a fault of the server), and on an answer body that is not
// the JSON of the contract.
#include "demodata.h"
#include "httpserver.h"
#include "requesthandler.h"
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
    const char* rest = reinterpret_cast<const char*>(data);
    std::size_t left = size;
    for (int n = 0; n < 4 && left > 0; ++n) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(fixture->limits.headerBytes));
        parser.body_limit(fixture->limits.bodyBytes);
        parser.eager(true);
        boost::beast::error_code ec;
        while (!parser.is_done() && left > 0) {
            std::size_t used = parser.put(boost::asio::buffer(rest, left), ec);
            rest += used;
            left -= used;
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
