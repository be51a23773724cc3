// Bad input gets a clear error, changes nothing and leaves the server serving: malformed bodies
// and arguments, unknown modules and methods, and malformed HTTP sent as raw bytes.
#include "serverfixture.h"

#include <cstdio>
#include <stdexcept>

using namespace servertest;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Six quoted values joined by commas, to be pasted behind a price: {"args":[10, + kItemKey + ]}
// gives SetItemCole seven well-formed arguments, so that the lookup of the item is what refuses
// the call.
const std::string kItemKey =
    R"("0001","000000001","00001","002","000001","0000000001")"; // names no item

class BadInputTest : public ServerTest
{
protected:
    // The deadlines are short because a request that stops half-way can only be answered with 408
    // once its time has run out. At 700 ms that answer comes well inside the 5 s that the raw
    // cases allow for reading.
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.limits.headerTimeout = 700ms;
        s.limits.bodyTimeout = 700ms;
        return s;
    }

    // A plain valid call, made after the bad ones. The transport error and the body go into the
    // failure text, since a server that no longer answers gives no status to go by.
    void expectStillServing()
    {
        HttpResult r = CallArgs(port(), "GetParaSupri", {"0001"});
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
    }

    // Sum and count joined in one string, so that one comparison covers both. COUNT of the column
    // skips NULL: an order price changed from NULL to 0 leaves the sum as it was but raises the
    // count by one. COALESCE is needed because SUM over no prices is NULL, and NULL joined with ||
    // makes the whole text NULL.
    std::string orderPrices()
    {
        return QueryText(m_server->storage(),
                         "SELECT COALESCE(SUM(VRPRECOVNDORDEM), 0) || '/' || COUNT(VRPRECOVNDORDEM)"
                         "  FROM ITEMCOLEPRECO");
    }
};

// One call and the refusal expected for it. The body is sent as it stands, so it need not be JSON,
// and code is compared with error.code of the answer.
struct BodyCase
{
    const char* name;
    const char* method;
    std::string body;
    int status;
    const char* code;
};

TEST_P(BadInputTest, BadCallsAreRefusedAndChangeNothing)
{
    // A real item, so that a wrongly accepted SetItemCole would change something.
    std::string item = QueryText(m_server->storage(),
                                 "SELECT '\"' || CDFILIAL || '\",\"' || NRCOLEPRECO || '\",\"' || "
                                 "CDMARCA || '\",\"' || CDREGIAO || '\",\"' || CDFORNECED || "
                                 "'\",\"' || CDPRODUTO || '\"' FROM ITEMCOLEPRECO"
                                 " ORDER BY CDFILIAL, NRCOLEPRECO, CDMARCA, CDFORNECED, CDPRODUTO");
    // With an empty item the bodies below would end in a stray comma, as in {"args":[-0.01,]}, and
    // would be refused as bad JSON before the price was looked at.
    ASSERT_FALSE(item.empty());
    // Some cases differ only in how far they get. The text 00, NUL, 1 has four characters, so its
    // length is fine and the NUL is what refuses it. The four accented letters take eight bytes in
    // UTF-8 but count as four characters, so they pass the length check and fail only at the
    // lookup. 1e999 does not fit a double and already fails in the JSON parser, while 1e308 fits
    // and is refused as an argument. Dates are day numbers from 30/12/1899: -1 falls before that
    // day and 3e6 lands beyond the year 9999.
    const std::vector<BodyCase> cases = {
        // Malformed JSON and the wrong shape
        {"truncated json", "GetParaSupri", R"({"args":["0001")", 400, "JSON_INVALIDO"},
        {"not json", "GetParaSupri", "args=0001", 400, "JSON_INVALIDO"},
        {"empty body", "GetParaSupri", "", 400, "JSON_INVALIDO"},
        {"array root", "GetParaSupri", R"(["0001"])", 400, "JSON_INVALIDO"},
        {"no args", "GetParaSupri", R"({})", 400, "JSON_INVALIDO"},
        {"args not a list", "GetParaSupri", R"({"args":"0001"})", 400, "JSON_INVALIDO"},
        {"extra field", "GetParaSupri", R"({"args":["0001"],"x":1})", 400, "JSON_INVALIDO"},
        {"args twice", "GetParaSupri", R"({"args":["0001"],"args":["0002"]})", 400,
         "JSON_INVALIDO"},
        {"deep nesting", "GetParaSupri", R"({"args":[[[[[[[[[[[[["0001"]]]]]]]]]]]]]})", 400,
         "JSON_INVALIDO"},
        {"invalid utf-8", "GetParaSupri", "{\"args\":[\"\xff\xfe\"]}", 400, "JSON_INVALIDO"},
        {"overlong utf-8", "GetParaSupri", "{\"args\":[\"\xc0\xaf\"]}", 400, "JSON_INVALIDO"},
        // Arguments
        {"too few", "GetParaSupri", R"({"args":[]})", 400, "NUMERO_DE_ARGUMENTOS"},
        {"too many", "GetParaSupri", R"({"args":["0001","0002"]})", 400, "NUMERO_DE_ARGUMENTOS"},
        {"number for text", "GetParaSupri", R"({"args":[1]})", 400, "ARGUMENTO_INVALIDO"},
        {"null for text", "GetParaSupri", R"({"args":[null]})", 400, "ARGUMENTO_INVALIDO"},
        {"text too long", "GetParaSupri", R"({"args":["00001"]})", 400, "ARGUMENTO_INVALIDO"},
        {"nul in text", "GetParaSupri", R"({"args":["00\u00001"]})", 400, "ARGUMENTO_INVALIDO"},
        {"four accented characters fit", "GetParaSupri", R"({"args":["çãõé"]})", 400,
         "FILIAL_NAO_CADASTRADA"},
        {"quote in text is data", "GetParaSupri", R"({"args":["' OR"]})", 400,
         "FILIAL_NAO_CADASTRADA"},
        {"text for date", "GetPesqListas", R"({"args":["002","0001","2026-12-16"]})", 400,
         "ARGUMENTO_INVALIDO"},
        {"date before the scale", "GetPesqListas", R"({"args":["002","0001",-1]})", 400,
         "ARGUMENTO_INVALIDO"},
        {"date after 9999", "GetPesqListas", R"({"args":["002","0001",3e6]})", 400,
         "ARGUMENTO_INVALIDO"},
        {"text for flag", "GetProduto",
         R"({"args":[46370,46376,1,"002","SUP","0001","T","","false",false]})", 400,
         "ARGUMENTO_INVALIDO"},
        {"number too large", "SetItemCole", "{\"args\":[1e999," + item + "]}", 400,
         "JSON_INVALIDO"},
        {"negative order price", "SetItemCole", "{\"args\":[-0.01," + item + "]}", 400,
         "ARGUMENTO_INVALIDO"},
        {"text order price", "SetItemCole", "{\"args\":[\"10\"," + item + "]}", 400,
         "ARGUMENTO_INVALIDO"},
        {"no such item", "SetItemCole", "{\"args\":[10," + kItemKey + "]}", 400,
         "ITEM_NAO_ENCONTRADO"},
        {"order price 1e308", "SetItemCole", "{\"args\":[1e308," + item + "]}", 400,
         "ARGUMENTO_INVALIDO"},
        {"order price 999 999 999 999 999", "SetItemCole",
         "{\"args\":[999999999999999," + item + "]}", 400, "ARGUMENTO_INVALIDO"},
        {"order price a cent over the maximum", "SetItemCole",
         "{\"args\":[1000000000.00," + item + "]}", 400, "ARGUMENTO_INVALIDO"},
        // Module and method
        {"unknown method", "DropTables", R"({"args":[]})", 404, "METODO_DESCONHECIDO"},
        {"method by another case", "getparasupri", R"({"args":["0001"]})", 404,
         "METODO_DESCONHECIDO"},
    };
    // Taken before the first bad call and compared after the last one, so a change made by any
    // call in between shows up.
    std::string pricesBefore = orderPrices();
    for (const BodyCase& c : cases) {
        HttpResult r = Call(port(), c.method, c.body);
        // A wrong status ends the test here, because the lines below read an error object that a
        // successful answer would not carry.
        ASSERT_EQ(r.status, c.status) << c.name << ": " << r.transportError << r.body;
        json error = r.json()["error"];
        EXPECT_EQ(error["code"], c.code) << c.name << ": " << r.body;
        EXPECT_FALSE(error["message"].get<std::string>().empty()) << c.name;
    }
    EXPECT_EQ(orderPrices(), pricesBefore);
    // The branch table must still be there with its rows after the calls that carried a quote in
    // the text and asked for DropTables.
    EXPECT_EQ(QueryText(m_server->storage(), "SELECT COUNT(*) FROM FILIAL"), "8");
    expectStillServing();

    // This call has to come last: it stores a price, so made any earlier it would upset the
    // comparison of the prices. Together with the refused 1000000000.00 it fixes the limit to the
    // cent.
    HttpResult largest = Call(port(), "SetItemCole", "{\"args\":[999999999.99," + item + "]}");
    EXPECT_EQ(largest.status, 200) << "the maximum itself is a price: " << largest.body;
}

// The buyer reads the message of a refused argument as the screen names things; the position
// and column name of the argument go to the access log instead.
class ArgumentMessageTest : public ServerTest
{
protected:
    // The maximum is set to 1000 here so that the test can tell a message built from the
    // configured limit from one with a fixed number: 1000.01 must be answered with "1.000,00". The
    // override uses m_log, so it can only run once the whole fixture object has been constructed.
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.accessLog = m_log.file();
        s.callLimits.maxOrderPrice = 1000;
        return s;
    }
    AccessLogFile m_log;
};

TEST_P(ArgumentMessageTest, MessagesUseTheScreensWordsAndTheLogKeepsThePosition)
{
    // The same six key values follow each price below. The price is the first argument and is
    // wrong in each of these calls, so the messages are about the price and not about the item.
    const std::string item = R"("0001","0000000013","00009","002","000004","0000000165")";
    struct Case
    {
        const char* method;
        std::string body;
        const char* message;
    };
    // Messages are compared whole, accents and number format included. "00001" has five characters
    // against a maximum of four, and both numbers must appear in the sentence.
    const std::vector<Case> cases = {
        {"SetItemCole", "{\"args\":[-0.01," + item + "]}",
         "O preço de venda à ordem não pode ser negativo."},
        {"SetItemCole", "{\"args\":[\"10\"," + item + "]}",
         "O preço de venda à ordem deve ser um número."},
        {"SetItemCole", "{\"args\":[1000.01," + item + "]}",
         "O preço de venda à ordem não pode passar de 1.000,00."},
        {"GetParaSupri", R"({"args":["00001"]})", "A filial tem 5 caracteres; o máximo é 4."},
        {"GetParaSupri", R"({"args":[1]})", "A filial deve ser um texto."},
        {"GetPesqListas", R"({"args":["002","0001",-1]})",
         "A data de validade está fora do intervalo de 30/12/1899 a 31/12/9999."},
        {"GetProduto", R"({"args":[46370,46376,1,"002","SUP","0001","T","","false",false]})",
         "A opção de ordenar pelo preço P.I. deve ser true ou false."},
    };
    for (const Case& c : cases) {
        HttpResult r = Call(port(), c.method, c.body);
        ASSERT_EQ(r.status, 400) << c.body << r.transportError;
        EXPECT_EQ(r.json()["error"]["message"], c.message) << c.body;
    }
    // The log is read after the server has been stopped, so the searches below do not run against
    // a log that is still being written.
    m_server->stop();

    std::string log = m_log.text();
    // The searched text stops at "ms=" because the time that follows differs from run to run.
    EXPECT_NE(log.find("SetItemCole 400 rows=0 ms="), std::string::npos) << log;
    EXPECT_NE(log.find("argumento=1:VRPRECOVNDORDEM"), std::string::npos) << log;
    // Positions count from 1. In the GetProduto call above, the ninth value is the text "false"
    // where a flag is wanted; the real false behind it is the tenth.
    EXPECT_NE(log.find("argumento=9:ORDPRECOPI"), std::string::npos) << log;
}

TEST_P(BadInputTest, TargetsOutsideTheModuleAreRefused)
{
    struct Case
    {
        const char* request;
        int status;
        const char* code;
    };
    // The two bodies "{}" have no args and would give 400 if they were examined first, so the 404
    // shows that the target is settled before the body. A wrong module under /rdm/ and a path
    // outside it have codes of their own, and a known path with the wrong verb gives 405 instead
    // of 404.
    const std::vector<Case> cases = {
        {"POST /rdm/Sup03001.rdmOutro/GetParaSupri HTTP/1.1\r\nHost: a\r\nContent-Length: "
         "2\r\n\r\n{}",
         404, "MODULO_DESCONHECIDO"},
        {"POST /etc/passwd HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\n{}", 404,
         "RECURSO_DESCONHECIDO"},
        {"GET /rdm/Sup03000.rdmConsListPrec/GetParaSupri HTTP/1.1\r\nHost: a\r\n\r\n", 405,
         "METODO_HTTP_NAO_PERMITIDO"},
        {"POST /health HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", 405,
         "METODO_HTTP_NAO_PERMITIDO"},
    };
    for (const Case& c : cases) {
        HttpResult r = Exchange(port(), c.request);
        ASSERT_EQ(r.status, c.status) << c.request << r.transportError;
        EXPECT_EQ(r.json()["error"]["code"], c.code) << c.request;
    }
    expectStillServing();
}

struct RawCase
{
    const char* name;
    std::string bytes;
    int status; // 0: the server closes without an answer
};

// Each header line passed in must bring its own CRLF, since only the blank line that ends the
// header is added here. No length is added either: the caller states how the body is framed,
// rightly or wrongly.
std::string post(const std::string& headers, const std::string& body = "")
{
    return "POST /rdm/Sup03000.rdmConsListPrec/GetParaSupri HTTP/1.1\r\nHost: a\r\n" + headers +
           "\r\n" + body;
}

// Builds a body of equal chunks of spaces, with the sizes in hexadecimal: 65536 becomes "10000".
// The chunk size must be above zero, or the loop would not advance.
std::string chunked(std::size_t total, std::size_t chunk)
{
    std::string out;
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk);
    // Whole chunks are added until the total is reached, so a total that is no multiple of the
    // chunk size is rounded up. For 1 MiB + 65536 in chunks of 65536 that makes 17 chunks: 16
    // reach the limit exactly and the last one passes it.
    for (std::size_t sent = 0; sent < total; sent += chunk) {
        out += size + std::string(chunk, ' ') + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A valid chunked body followed by the trailer lines given (CRLF between them).
std::string withTrailer(const std::string& trailer)
{
    // The chunks of 5 and 12 (hex c) bytes join to {"args":["0006"]}. Of the two CRLFs at the end,
    // the first closes the last trailer line and the second ends the trailers, so the text passed
    // in must not be empty and must not end in a CRLF itself.
    return "5\r\n{\"arg\r\nc\r\ns\":[\"0006\"]}\r\n0\r\n" + trailer + "\r\n\r\n";
}

TEST_P(BadInputTest, MalformedHttpIsAnsweredAndTheServerGoesOn)
{
    // Exactly 17 bytes. The cases that declare a length of 17 are therefore right about the body,
    // and the refusal comes from what else is wrong with them.
    const std::string body = R"({"args":["0001"]})";
    // The status tells which check answered. 431 is for headers or trailers that are too large,
    // 413 for the body, 501 for a coding that is not supported, 400 for broken syntax or
    // contradictory framing, and 408 for input that simply stops. 1048577 is one byte over 1 MiB
    // and none of that body is sent, so the declared length alone must be refused. The overflowing
    // chunk size has 20 hexadecimal digits where 64 bits hold 16. The size "11" has no CRLF, so
    // more digits could still follow and only the deadline ends the wait.
    const std::vector<RawCase> cases = {
        {"header over 8 KiB",
         post("X-Filler: " + std::string(9000, 'a') + "\r\nContent-Length: 0\r\n"), 431},
        {"many small headers over 8 KiB",
         [] {
             std::string h;
             // Each line is only 18 to 20 bytes long, but together they make 11890, so a limit
             // applied to single lines would miss them.
             for (int i = 0; i < 600; ++i) {
                 h += "X-H" + std::to_string(i) + ": 0123456789\r\n";
             }
             return post(h + "Content-Length: 0\r\n");
         }(),
         431},
        {"declared body over 1 MiB", post("Content-Length: 1048577\r\n"), 413},
        {"chunked body over 1 MiB",
         post("Transfer-Encoding: chunked\r\n", chunked(1024 * 1024 + 65536, 65536)), 413},
        {"negative chunk size", post("Transfer-Encoding: chunked\r\n", "-5\r\nhello\r\n0\r\n\r\n"),
         400},
        {"chunk size not hex", post("Transfer-Encoding: chunked\r\n", "zz\r\nhello\r\n0\r\n\r\n"),
         400},
        {"chunk size overflow",
         post("Transfer-Encoding: chunked\r\n", "10000000000000000000\r\nx\r\n0\r\n\r\n"), 400},
        {"unterminated chunk size", post("Transfer-Encoding: chunked\r\n", "11"), 408},
        {"content-length with transfer-encoding",
         post("Content-Length: 17\r\nTransfer-Encoding: chunked\r\n", body), 400},
        {"transfer-encoding with content-length",
         post("Transfer-Encoding: chunked\r\nContent-Length: 17\r\n", body), 400},
        {"two different content-lengths",
         post("Content-Length: 17\r\nContent-Length: 18\r\n", body), 400},
        {"header line without CRLF",
         "POST /rdm/Sup03000.rdmConsListPrec/GetParaSupri HTTP/1.1\nHost: a\nContent-Length: "
         "17\n\n" +
             body,
         400},
        {"bad request line", "GARBAGE\r\n\r\n", 400},
        {"body shorter than declared", post("Content-Length: 100\r\n", body), 408},
        {"header never ends", "POST /rdm/Sup03000.rdmConsListPrec/GetParaSupri HTTP/1.1\r\nHost: a",
         408},
        // Trailers count against the header limit, however they are made up.
        {"trailer field of 64 KiB",
         post("Transfer-Encoding: chunked\r\n", withTrailer("X-T: " + std::string(65536, 'a'))),
         431},
        {"trailer name of 64 KiB",
         post("Transfer-Encoding: chunked\r\n", withTrailer(std::string(65536, 'N') + ": a")), 431},
        {"many trailer fields over 8 KiB", post("Transfer-Encoding: chunked\r\n", withTrailer([] {
                                                    std::string t;
                                                    for (int i = 0; i < 100; ++i) {
                                                        // The CRLF goes between the fields only, as
                                                        // withTrailer closes the last one. A hundred fields
                                                        // of 106 or 107 bytes, with the CRLFs between them,
                                                        // come to 10888 bytes, over the limit of 8192.
                                                        t += (i ? "\r\n" : "") +
                                                             ("X-T" + std::to_string(i) + ": ") +
                                                             std::string(100, 'v');
                                                    }
                                                    return t;
                                                }())),
         431},
        // Only "chunked" frames a body; anything else would leave the body to be read as the
        // next request.
        {"transfer-encoding gzip", post("Transfer-Encoding: gzip\r\n", body), 501},
        {"transfer-encoding identity", post("Transfer-Encoding: identity\r\n", body), 501},
        {"transfer-encoding gzip, chunked",
         post("Transfer-Encoding: gzip, chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"), 501},
        {"transfer-encoding xchunked", post("Transfer-Encoding: xchunked\r\n", body), 501},
        {"transfer-encoding chunked twice",
         post("Transfer-Encoding: chunked, chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"), 400},
        {"transfer-encoding in two fields",
         post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
              "5\r\nhello\r\n0\r\n\r\n"),
         400},
        {"empty transfer-encoding", post("Transfer-Encoding: \r\n", body), 400},
        {"folded header value", post("X-Folded: a\r\n b\r\nContent-Length: 17\r\n", body), 400},
        {"folded after an empty value", post("X-Folded:\r\n\tb\r\nContent-Length: 17\r\n", body),
         400},
    };
    for (const RawCase& c : cases) {
        // Each case needs a fresh connection, because the error answer to the one before it closes
        // that connection.
        TestConnection connection(port());
        connection.send(c.bytes); // may fail part-way once the server has answered
        HttpResult r = connection.read(5s);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.transportError << r.body;
        if (r.status) {
            EXPECT_TRUE(r.json().contains("error")) << c.name;
            // After a framing error nobody can tell where the next request would begin, so the
            // server has to give up the connection and say so.
            EXPECT_NE(r.headers.find("Connection: close"), std::string::npos) << c.name;
        }
        // Checked inside the loop, so that a server brought down by one case is reported at that
        // case and not at the end.
        expectStillServing();
    }
}

TEST_P(BadInputTest, ChunkedBodiesWithinTheLimitAreAccepted)
{
    // The argument sits in the second chunk, so the row can only be found if the chunks are put
    // together without their size lines.
    HttpResult r = Exchange(port(), post("Transfer-Encoding: chunked\r\n",
                                         "5\r\n{\"arg\r\nc\r\ns\":[\"0006\"]}\r\n0\r\n\r\n"));
    ASSERT_EQ(r.status, 200) << r.transportError << r.body;
    EXPECT_EQ(r.json()["result"]["rows"][0][0], "S");

    // The same body again with two trailer fields behind it. The result must be the same, which
    // shows that the trailers neither spoil the request nor get into the JSON.
    HttpResult trailed = Exchange(port(), post("Transfer-Encoding: chunked\r\n",
                                               withTrailer("X-Checksum: 1234\r\nX-Other: a b")));
    ASSERT_EQ(trailed.status, 200) << trailed.transportError << trailed.body;
    EXPECT_EQ(trailed.json()["result"]["rows"][0][0], "S");
}

TEST_P(BadInputTest, ABodyWithAnUnknownCodingIsNeverReadAsTheNextRequest)
{
    // A complete request of its own. If the server took the unknown coding to mean that there is
    // no body, these bytes would be the next request and get a 200.
    const std::string smuggled = "GET /health HTTP/1.1\r\nHost: a\r\n\r\n";
    TestConnection d(port());
    ASSERT_TRUE(d.send(post("Transfer-Encoding: gzip\r\n", smuggled)));
    HttpResult answer = d.read(2s);
    EXPECT_EQ(answer.status, 501) << answer.transportError;
    EXPECT_EQ(answer.json()["error"]["code"], "CODIFICACAO_NAO_SUPORTADA");
    // The same connection is read a second time. Status 0 means that no further answer came within
    // the 1.5 s.
    HttpResult second = d.read(1500ms);
    EXPECT_EQ(second.status, 0) << "the body was answered as a request: " << second.headers;
}

// A fault of the server itself (here a storage that raises something other than its own
// errors): the buyer reads a plain sentence, the exception's words go to the log line.
class FaultyStorage : public server::Storage
{
public:
    // The words imitate those of a failed range check in the standard library: text that must not
    // reach the buyer.
    Lease acquire() override { throw std::logic_error("vector::_M_range_check: __n (which is 7)"); }
    server::SqlDialect dialect() const override { return server::SqlDialect::Sqlite; }

protected:
    // Nothing to do, as acquire() always throws and so no lease is ever handed out.
    void giveBack(std::unique_ptr<server::SqlConnection>) override {}
};

TEST(ServerFault, TheBuyerReadsPortugueseAndTheLogKeepsTheReason)
{
    FaultyStorage storage;
    // The handler is called directly, without a socket or a database, so the test needs no backend
    // and is a plain TEST.
    const server::RequestHandler handler(storage, std::nullopt);
    const server::Reply reply = handler.handle("POST", "/rdm/Sup03000.rdmConsListPrec/GetParaSupri",
                                               "", R"({"args":["0001"]})");
    EXPECT_EQ(reply.status, 500U);
    const json body = json::parse(reply.body);
    EXPECT_EQ(body["error"]["code"], "ERRO_INTERNO");
    EXPECT_EQ(body["error"]["message"], "Erro interno do servidor. Tente novamente; se o erro "
                                        "continuar, avise o suporte do sistema.");
    // The exception's text travels beside the body in the reply, which keeps it out of what the
    // client receives while it remains available for the log.
    EXPECT_EQ(reply.logDetail, "erro=vector::_M_range_check: __n (which is 7)");
}

// Runs each TEST_P of the fixture once per backend, with BackendName supplying the suffix of the
// test name. A new parameterized fixture needs a line like this, or its tests do not run.
INSTANTIATE_TEST_SUITE_P(Backends, BadInputTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, ArgumentMessageTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
