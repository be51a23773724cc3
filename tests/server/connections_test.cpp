// Connections: a slow or idle client holds no worker, kept-alive connections end after the idle
// timeout, the connection cap answers 503, the bearer token guards the methods and the access
// log carries one line per request without the token.
#include "serverfixture.h"

#include <cstdio>
#include <future>
#include <memory>
#include <thread>

using namespace servertest;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// A complete request whose declared length of 17 is exactly the size of its body. It can therefore
// be sent twice in a row or cut at any point without the framing being wrong.
const std::string kParaSupri =
    "POST /rdm/Sup03000.rdmConsListPrec/GetParaSupri HTTP/1.1\r\nHost: a\r\nContent-Length: "
    "17\r\n\r\n{\"args\":[\"0001\"]}";

class SlowClientTest : public ServerTest
{
protected:
    // The three deadlines differ, and each is the one that ends a different wait below: 1.5 s for
    // an unfinished header, 800 ms for a missing body and 600 ms for a connection that is quiet
    // between requests.
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.limits.headerTimeout = 1500ms;
        s.limits.idleTimeout = 600ms;
        s.limits.bodyTimeout = 800ms;
        s.workers = 1;   // a slow client must not take the only worker...
        s.ioThreads = 1; // ...nor the only I/O thread
        return s;
    }
};

TEST_P(SlowClientTest, OneByteASecondHoldsNoWorkerAndMeetsTheHeaderDeadline)
{
    auto started = std::chrono::steady_clock::now();
    // The slow client runs on a thread of its own so that the quick calls can be made meanwhile.
    // At one byte a second the request would take more than a minute, so the loop relies on a
    // failed send to stop it once the server has closed the connection.
    auto slow = std::async(std::launch::async, [this] {
        TestConnection c(port());
        for (char byte : kParaSupri) {
            if (!c.send(std::string(1, byte))) {
                break;
            }
            std::this_thread::sleep_for(1s);
        }
        return c.read(1s);
    });
    // Gives the slow client time to connect and send its first byte, so that it is already being
    // served when the quick calls begin.
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        HttpResult r = CallArgs(port(), "GetParaSupri", {"0001"});
        EXPECT_EQ(r.status, 200) << r.transportError;
        // The bound is tight on purpose. Had the first call to wait until the slow client was
        // thrown out at about 1.5 s, it would take some 1.2 s from here and fail.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s) << "answered at once";
    }
    HttpResult slowAnswer = slow.get();
    EXPECT_EQ(slowAnswer.status, 408) << slowAnswer.transportError;
    // Leaves room beyond the 1.5 s deadline, because the client notices the closed connection only
    // at one of its next sends, a second apart, and then still reads for up to a second.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s) << "the header deadline holds";
}

TEST_P(SlowClientTest, KeptAliveConnectionsServeSeveralRequestsThenCloseWhenIdle)
{
    TestConnection c(port());
    // Three requests go over one connection, each sent after the previous answer was read. None of
    // the answers may announce a close, or the next send would have no connection to use.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.send(kParaSupri));
        HttpResult r = c.read(2s);
        ASSERT_EQ(r.status, 200) << r.transportError;
        EXPECT_EQ(r.headers.find("Connection: close"), std::string::npos);
    }
    EXPECT_TRUE(c.closedWithin(3s)) << "the idle timeout closes the connection";

    // Two requests in one write are answered in order.
    TestConnection pipelined(port());
    // The second request can reach the server together with the first, so bytes left over behind
    // the first body must be kept and handled, not dropped.
    ASSERT_TRUE(pipelined.send(kParaSupri + kParaSupri));
    EXPECT_EQ(pipelined.read(2s).status, 200);
    EXPECT_EQ(pipelined.read(2s).status, 200);
}

// A header that arrived whole is parsed at once, without a read; a body that has not arrived
// with it is still read, under the body deadline.
TEST_P(SlowClientTest, ABodyBehindAWholeHeaderIsWaitedForWithinTheBodyDeadline)
{
    // The 4 steps over the blank line, so the header part ends with it and the body part starts at
    // the brace.
    const std::size_t headerEnd = kParaSupri.find("\r\n\r\n") + 4;
    const std::string header = kParaSupri.substr(0, headerEnd);
    const std::string body = kParaSupri.substr(headerEnd);
    {
        TestConnection late(port());
        // Five of the 17 body bytes go with the header and the other 12 follow after 300 ms,
        // inside the 800 ms allowed for the body.
        ASSERT_TRUE(late.send(header + body.substr(0, 5)));
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(late.send(body.substr(5)));
        HttpResult r = late.read(2s);
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
    }
    TestConnection never(port());
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(never.send(header));
    // Here the header is complete but no byte of the body follows. The read waits longer than the
    // time checked below, so a late answer would be seen as late and not as missing.
    HttpResult r = never.read(3s);
    EXPECT_EQ(r.status, 408) << r.transportError;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << "the body deadline holds";
}

class ConnectionCapTest : public ServerTest
{
protected:
    ServerSetup setup() const override
    {
        ServerSetup s;
        // Two is the smallest number that lets the test fill the server with idle connections and
        // still tell a full server from one that takes a single client.
        s.limits.maxConnections = 2;
        return s;
    }
};

TEST_P(ConnectionCapTest, ConnectionsBeyondTheCapGet503)
{
    {
        // Neither connection sends anything: being open is enough to take a slot. They stay open
        // until the end of this block.
        TestConnection first(port()), second(port());
        std::this_thread::sleep_for(200ms); // both accepted
        HttpResult r = Exchange(port(), kParaSupri, 2s);
        ASSERT_EQ(r.status, 503) << r.transportError;
        EXPECT_EQ(r.json()["error"]["code"], "SERVIDOR_OCUPADO");
    }
    // The server needs a moment to notice the closed connections. The call below then shows that
    // their slots were given back.
    std::this_thread::sleep_for(200ms); // the two idle ones are gone
    EXPECT_EQ(Exchange(port(), kParaSupri, 2s).status, 200);
}

// Clients that connect and send a few bytes and no more, from many addresses at once (127.0.0.x
// stand for other machines): each address holds at most its share, a connection without a
// whole request line soon gives its slot back, and a client that completed requests before
// finds a kept slot.
class SlowFloodTest : public ServerTest
{
protected:
    // Of the 40 slots 10 are kept for known clients, which leaves 30 for the rest, and one address
    // may hold 8 of them. The header deadline is far longer than the one for the request line, so
    // the time a connection lasts tells which of the two ended it.
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.limits.maxConnections = 40;
        s.limits.maxConnectionsPerAddress = 8;
        s.limits.reservedConnections = 10;
        s.limits.requestLineTimeout = 1500ms;
        s.limits.headerTimeout = 10s;
        return s;
    }
};

TEST_P(SlowFloodTest, AnAddressGetsItsShareOnly)
{
    std::vector<std::unique_ptr<TestConnection>> held;
    held.reserve(8);
    // Eight connections fill the share of this address but leave most of the 40 slots free, so the
    // refusal of the ninth cannot come from a full server.
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<TestConnection>(port(), "127.0.0.50"));
    }
    std::this_thread::sleep_for(200ms); // all accepted
    TestConnection ninth(port(), "127.0.0.50");
    // The ninth client reads without having sent a request, so the refusal must come on
    // connecting.
    HttpResult r = ninth.read(2s);
    ASSERT_EQ(r.status, 503) << r.transportError;
    EXPECT_EQ(r.json()["error"]["code"], "SERVIDOR_OCUPADO");
    // The code is the same as for a full server, so the wording is what tells the two refusals
    // apart.
    EXPECT_NE(r.json()["error"]["message"].get<std::string>().find("deste endereço"),
              std::string::npos);
    TestConnection other(port(), "127.0.0.51");
    ASSERT_TRUE(other.send(kParaSupri));
    EXPECT_EQ(other.read(2s).status, 200) << "another address still gets in";
}

TEST_P(SlowFloodTest, AKnownClientIsAnsweredWhileSlowConnectionsFillTheServer)
{
    // This success has to come before the flood: it makes the client known and so entitles it to
    // the kept slots. No token is configured here, so a plain call is enough.
    ASSERT_EQ(CallArgs(port(), "GetParaSupri", {"0001"}).status, 200); // the buyer's desktop
    auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<TestConnection>> slow;
    // 20 addresses with 10 connections each make 200. That is two over the share of each address,
    // and even the 160 within the shares are far more than the 30 slots open to unknown clients.
    for (int a = 0; a < 20; ++a) {
        std::string from = "127.0.0." + std::to_string(100 + a);
        for (int i = 0; i < 10; ++i) {
            slow.push_back(std::make_unique<TestConnection>(port(), from.c_str()));
            // The result is ignored, since a refused connection may already be closed when these
            // bytes are sent.
            slow.back()->send("POST /rdm/Sup03000"); // and nothing more
        }
    }
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        HttpResult r = CallArgs(port(), "GetParaSupri", {"0001"});
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    }
    int timedOut = 0, refused = 0;
    for (auto& c : slow) {
        HttpResult r = c->read(4s);
        // The comparison counts as 1 or 0. A connection that got a slot ends in 408 and one that
        // was turned away has 503 waiting for it.
        timedOut += r.status == 408;
        refused += r.status == 503;
        EXPECT_TRUE(r.status == 408 || r.status == 503) << r.status << r.transportError;
    }
    EXPECT_EQ(timedOut + refused, 200);
    EXPECT_LE(timedOut, 30) << "at most the slots not kept for known clients";
    // Without this check the test would also pass if the server had turned away the whole flood
    // and no slow connection had ever held a slot.
    EXPECT_GT(timedOut, 0);
    // Far below the 10 s header deadline, while the request-line deadline is 1.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s)
        << "the request-line deadline, not the header's, ends them";
}

class TokenTest : public ServerTest
{
protected:
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.token = "s3cr3t-t0ken";
        s.accessLog = m_log.file();
        return s;
    }
    AccessLogFile m_log;
};

TEST_P(TokenTest, MethodsNeedTheTokenAndTheLogNeverShowsIt)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> token;
        int status;
    };
    // The wrong tokens are a beginning of the right one and the right one with a character added,
    // so a comparison that stops at the shorter length would let one of them in.
    for (const Case& c :
         {Case{"no token", std::nullopt, 401}, Case{"wrong token", "s3cr3t", 401},
          Case{"longer token", "s3cr3t-t0ken!", 401}, Case{"right token", "s3cr3t-t0ken", 200}}) {
        HttpResult r = CallArgs(port(), "GetParaSupri", {"0001"}, c.token);
        EXPECT_EQ(r.status, c.status) << c.name << r.transportError;
        if (c.status == 401) {
            EXPECT_EQ(r.json()["error"]["code"], "NAO_AUTORIZADO");
        }
    }
    EXPECT_EQ(Get(port(), "/health").status, 200) << "the health check needs no token";
    m_server->stop();

    std::string log = m_log.text();
    // The searched text is the part that the right and the wrong tokens have in common, so a
    // rejected token in the log would be found as well.
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /rdm/Sup03000.rdmConsListPrec/GetParaSupri 401 rows=0 ms="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("POST /rdm/Sup03000.rdmConsListPrec/GetParaSupri 200 rows=1 ms="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("GET /health 200"), std::string::npos) << log;
    // Four calls and one health check make five lines, so refused requests are logged too.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
}

TEST_P(TokenTest, TheTokenIsCheckedBeforeTheRouteAndOnlyOnce)
{
    const std::string token = "s3cr3t-t0ken";
    // Without the token nothing tells a method that exists from one that does not.
    for (const char* method : {"GetParaSupri", "DropTables", "getparasupri"}) {
        HttpResult r = CallArgs(port(), method, json::array({"0001"}));
        EXPECT_EQ(r.status, 401) << method << r.transportError << r.body;
    }
    EXPECT_EQ(Exchange(port(), "GET /etc/passwd HTTP/1.1\r\nHost: a\r\n\r\n").status, 401);
    // The same unknown method with the token: only now does the caller learn that it does not
    // exist.
    EXPECT_EQ(CallArgs(port(), "DropTables", json::array(), token).status, 404);

    // The first of the two headers holds the right token, so a server that simply took the first
    // would answer 200. Two headers that disagree must be refused as malformed instead.
    const std::string twice = "POST /rdm/Sup03000.rdmConsListPrec/GetParaSupri HTTP/1.1\r\n"
                              "Host: a\r\nAuthorization: Bearer " +
                              token +
                              "\r\nAuthorization: Bearer other\r\nContent-Length: 17"
                              "\r\n\r\n{\"args\":[\"0001\"]}";
    HttpResult r = Exchange(port(), twice);
    ASSERT_EQ(r.status, 400) << r.transportError << r.body;
    EXPECT_EQ(r.json()["error"]["code"], "HTTP_MALFORMADO");
    EXPECT_NE(r.json()["error"]["message"].get<std::string>().find("Authorization repetido"),
              std::string::npos);
}

TEST_P(TokenTest, TheBuyerReadsPortugueseAndTheLogKeepsTheLibrarysWords)
{
    // The token has to be right here, or the call would end in 401 before the body was parsed.
    HttpResult r = Call(port(), "GetParaSupri", R"({"args":["0001")", "s3cr3t-t0ken");
    ASSERT_EQ(r.status, 400) << r.transportError << r.body;
    EXPECT_EQ(r.json()["error"]["code"], "JSON_INVALIDO");
    EXPECT_EQ(r.json()["error"]["message"], "O corpo do pedido não é JSON válido.");
    m_server->stop();
    const std::string log = m_log.text();
    // The parser's own words are in the log with underscores in place of spaces.
    EXPECT_NE(log.find("json=The_JSON_document"), std::string::npos) << log;
}

// Addresses that only sent a health check or a call without the token, then flood the server
// with connections that never finish a request: they are not known clients, so they get the
// unreserved slots only and the desktop that was served with the token still gets in.
class KnownAddressTest : public SlowFloodTest
{
protected:
    // Takes the limits of the flood tests as they are and adds the token, so the arithmetic of 40
    // slots with 10 kept holds here too.
    ServerSetup setup() const override
    {
        ServerSetup s = SlowFloodTest::setup();
        s.token = "s3cr3t-t0ken";
        return s;
    }
};

TEST_P(KnownAddressTest, OnlyAnAuthenticatedSuccessMakesAnAddressKnown)
{
    ASSERT_EQ(CallArgs(port(), "GetParaSupri", {"0001"}, "s3cr3t-t0ken").status, 200);
    std::vector<std::unique_ptr<TestConnection>> slow;
    // Each address earns one 200 without a token and one 401. Both connections close at the end of
    // the pass, so they do not count against the share of 8 that the address uses up below.
    for (int a = 0; a < 20; ++a) {
        const std::string from = "127.0.0." + std::to_string(100 + a);
        TestConnection health(port(), from.c_str());
        ASSERT_TRUE(health.send("GET /health HTTP/1.1\r\nHost: a\r\n\r\n"));
        EXPECT_EQ(health.read(2s).status, 200);
        TestConnection tokenless(port(), from.c_str());
        ASSERT_TRUE(tokenless.send(kParaSupri));
        EXPECT_EQ(tokenless.read(2s).status, 401);
    }
    std::this_thread::sleep_for(100ms); // those two connections are released
    for (int a = 0; a < 20; ++a) {
        const std::string from = "127.0.0." + std::to_string(100 + a);
        // Eight per address is exactly its share, so the limit per address turns nobody away here.
        // The 160 connections are held back only by the 30 slots open to unknown clients.
        for (int i = 0; i < 8; ++i) {
            slow.push_back(std::make_unique<TestConnection>(port(), from.c_str()));
            slow.back()->send("POST /rdm/Sup03000"); // and nothing more
        }
    }
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 5; ++i) {
        HttpResult r = CallArgs(port(), "GetParaSupri", {"0001"}, "s3cr3t-t0ken");
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
    }
    int timedOut = 0;
    for (auto& c : slow) {
        timedOut += c->read(4s).status == 408;
    }
    // Each 408 stands for a slot that the flood had obtained. Had the health checks or the refused
    // calls made these addresses known, they could have gone past 30 into the kept ten.
    EXPECT_LE(timedOut, 30) << "the flood took the slots kept for known clients";
}

// The fixture inherits from SlowFloodTest but needs its own instantiation, and only the tests
// declared under its own name run here.
INSTANTIATE_TEST_SUITE_P(Backends, KnownAddressTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, SlowClientTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, ConnectionCapTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, SlowFloodTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, TokenTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
