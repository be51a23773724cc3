// The seven methods through real HTTP on both back ends: rows, field types, the grouping order
// that the one-row-per-product reduction relies on, filters, and the order-price round trip.
#include "methods.h"
#include "serverfixture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

using namespace servertest;
using nlohmann::json;

namespace {

// One field as a packet must declare it. Size 0 makes expectPacket skip the size check, as for
// floats and datetimes.
struct ExpectedField
{
    const char* name;
    const char* type;
    int size; // 0: no size
};

// The data fields of the item record as the screens expect them on the wire, written out here
// on purpose: the packets, built from platform::ItemRecord, must match this expectation.
const std::vector<ExpectedField> kItemFields = {
    {"CDFILIAL", "string", 4},       {"NRCOLEPRECO", "string", 10},
    {"CDREGIAO", "string", 3},       {"CDFORNECED", "string", 21},
    {"CDPRODUTO", "string", 10},     {"CDMARCA", "string", 5},
    {"NMPRODUTO", "string", 50},     {"NMMARCA", "string", 20},
    {"NMREGIAO", "string", 30},      {"IDTPIJURFORN", "string", 1},
    {"NRINSJURFORN", "string", 20},  {"NMRAZSOCFORN", "string", 40},
    {"NMFANTFORN", "string", 40},    {"NRTELEFORN", "string", 25},
    {"VRPRECUNIITM", "float", 0},    {"VRPRECECOITM", "float", 0},
    {"VRMINITCOLE", "float", 0},     {"IDVRMINFORN", "string", 1},
    {"QTMINITCOLE", "float", 0},     {"SGUNIDADE", "string", 10},
    {"IDQTMINFORN", "string", 1},    {"IDTPFOPGTCOL", "string", 1},
    {"NRDIAPGFXCOL", "float", 0},    {"NRPARCPGTCOL", "float", 0},
    {"IDUTDIAPGCOL", "string", 1},   {"CDFORMPGTO", "string", 2},
    {"NMFORMPGTO", "string", 30},    {"CDARVPROD", "string", 20},
    {"IDPRECALT", "string", 1},      {"VRPRECOITMPI", "float", 0},
    {"NRSEQPRELIST", "string", 10},  {"DTCOMPPREV", "datetime", 0},
    {"DSPREVLIST", "string", 50},    {"ACORDO", "string", 1},
    {"QTDISPPRODMARC", "float", 0},  {"VRPERPIFORN", "float", 0},
    {"DTINIVALITM", "datetime", 0},  {"DTFINVALITM", "datetime", 0},
    {"VRPRECOVNDORDEM", "float", 0}, {"PRECO", "float", 0},
    {"CDPRODARVOL", "string", 20},   {"QTDIASPRAZOEXPED", "float", 0},
    {"NMPRODUTOOL", "string", 50}};

// The second packet of an item answer. ItemFiltersFollowTheArguments reads it by position: 1 is
// the branch, 2 the start and 3 the end of the adjustment's period.
const std::vector<ExpectedField> kAdjustmentFields = {
    {"CDFORNECED", "string", 21},       {"CDFILIAL", "string", 4},
    {"DTINIAJPRFORFIL", "datetime", 0}, {"DTFINAJPRFORFIL", "datetime", 0},
    {"VRPERAJTFORNFIL", "float", 0},    {"IDCONSPERPIAJPR", "string", 1}};

// The period is given twice over: as text of ten characters such as 13/12/2026 to show, and its
// start again in DATA as a number by which the rows are sorted.
const std::vector<ExpectedField> kListFields = {{"CDOPERADOR", "string", 12},
                                                {"NMOPERADOR", "string", 40},
                                                {"DTINIVALITM", "string", 10},
                                                {"DTFINVALITM", "string", 10},
                                                {"DATA", "datetime", 0}};

// The key columns stand in another order than the arguments of GetPrazoPgto, where the region
// comes third and not last.
const std::vector<ExpectedField> kTermFields = {
    {"CDFILIAL", "string", 4},    {"NRCOLEPRECO", "string", 10}, {"CDFORNECED", "string", 21},
    {"CDPRODUTO", "string", 10},  {"CDMARCA", "string", 5},      {"CDREGIAO", "string", 3},
    {"VRPERCPGTCOL", "float", 0}, {"NRDIASPGTCOL", "float", 0}};

// The 73 characters of ITEM are room for the 20 of CDARVPROD, the three of the separator " - " and
// the 50 of NMPRODUTO.
const std::vector<ExpectedField> kChangeFields = {
    {"CDFILIALMCOT", "string", 4},    {"NRCOLEPRECOMCOT", "string", 10},
    {"CDMARCAMCOT", "string", 5},     {"CDREGIAOMCOT", "string", 3},
    {"CDFORNECEDMCOT", "string", 21}, {"CDPRODUTOMCOT", "string", 10},
    {"DTOPERAITMCOT", "datetime", 0}, {"CDOPERADORMCOT", "string", 12},
    {"DSALTERITMCOT", "string", 500}, {"DSJUSTITMCOT", "string", 100},
    {"NMOPERADOR", "string", 40},     {"ITEM", "string", 73}};

// Checks the declared fields and that every value has its field's type and fits its size.
void expectPacket(const json& packet, const std::vector<ExpectedField>& expected)
{
    ASSERT_TRUE(packet.contains("fields") && packet.contains("rows")) << packet.dump();
    const json& fields = packet["fields"];
    // This must be an ASSERT, since the loops index fields and rows by the expected count. It
    // leaves this helper only: the calling test goes on with its failure recorded.
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fields[i]["name"], expected[i].name) << "field " << i;
        EXPECT_EQ(fields[i]["type"], expected[i].type) << expected[i].name;
        if (expected[i].size) {
            EXPECT_EQ(fields[i]["size"], expected[i].size) << expected[i].name;
        }
    }
    for (const json& row : packet["rows"]) {
        ASSERT_EQ(row.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const json& v = row[i];
            // Null is accepted in whatever field it comes, so a test that needs a value must check
            // for it itself.
            if (v.is_null()) {
                continue;
            }
            if (std::string(expected[i].type) == "string") {
                ASSERT_TRUE(v.is_string()) << expected[i].name << ": " << v;
            } else {
                // Floats and datetimes both travel as JSON numbers; a datetime is a count of days,
                // as kWeekStart is.
                ASSERT_TRUE(v.is_number()) << expected[i].name << ": " << v;
            }
        }
    }
}

int column(const json& packet, const std::string& name)
{
    const json& fields = packet["fields"];
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]["name"] == name) {
            return static_cast<int>(i);
        }
    }
    // A function that returns a value cannot use ASSERT, so the failure is recorded and 0
    // returned. The caller goes on with the first column, and its later messages then follow from
    // this one.
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// Builds the ten positional arguments that GetProduto and GetFornecedor share, for the fixed week
// from kWeekStart to kWeekEnd. The processing date has an effect only with branchGiven, so most
// callers leave it at 1.0.
json itemArgs(const std::string& region, const std::string& module, const std::string& branch,
              const std::string& scope, const std::string& buyer, bool byPi, bool branchGiven,
              double processing = 1.0)
{
    return json::array({kWeekStart, kWeekEnd, processing, region, module, branch, scope, buyer,
                        byPi, branchGiven});
}

class MethodsTest : public ServerTest
{
protected:
    // Returns the result array: the item packet at 0 and the adjustment packet at 1. A status
    // other than 200 is recorded here with the body, ahead of the failures it causes in the
    // caller.
    json items(const std::string& method, const json& args)
    {
        HttpResult r = CallArgs(port(), method, args);
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
        json body = json::parse(r.body);
        EXPECT_TRUE(body["result"].is_array());
        return body["result"];
    }
};

TEST_P(MethodsTest, GetParaSupriGivesTheBranchParameters)
{
    struct Case
    {
        const char* branch;
        const char* reduction;
        const char* hideOl;
    };
    // The three branches cover each flag set alone and neither set, so two flags swapped in the
    // answer would show.
    for (Case c : {Case{"0006", "S", "N"}, Case{"0002", "N", "S"}, Case{"0008", "N", "N"}}) {
        HttpResult r = CallArgs(port(), "GetParaSupri", {c.branch});
        ASSERT_EQ(r.status, 200) << r.transportError << r.body;
        json packet = r.json()["result"];
        expectPacket(packet, {{"IDUTMENPRECLT", "string", 1}, {"IDUTILCONSSOLIOL", "string", 1}});
        EXPECT_EQ(packet["rows"], json::array({json::array({c.reduction, c.hideOl})})) << c.branch;
    }
    // A branch that is not registered is an error with its own code and not an empty packet.
    HttpResult unknown = CallArgs(port(), "GetParaSupri", {"9999"});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.json()["error"]["code"], "FILIAL_NAO_CADASTRADA");
}

TEST_P(MethodsTest, GetPesqListasGivesListsValidFromTheDateNewestFirst)
{
    HttpResult r = CallArgs(port(), "GetPesqListas", {"002", "0001", TestToday()});
    ASSERT_EQ(r.status, 200) << r.transportError << r.body;
    json packet = r.json()["result"];
    expectPacket(packet, kListFields);
    const json& rows = packet["rows"];
    // Two buyers, the current and the next week (Sunday to Saturday); the past weeks have ended
    // before today.
    ASSERT_EQ(rows.size(), 4u) << rows;
    EXPECT_EQ(rows[0][2], "20/12/2026");
    EXPECT_EQ(rows[0][3], "26/12/2026");
    EXPECT_EQ(rows[3][2], "13/12/2026");
    EXPECT_EQ(rows[3][3], "19/12/2026");
    std::set<std::string> buyers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        buyers.insert(rows[i][0].get<std::string>());
        if (i > 0) {
            // DATA must never rise from one row to the next; equal values are fine, since two
            // buyers have lists for the same week.
            EXPECT_GE(rows[i - 1][4].get<double>(), rows[i][4].get<double>());
        }
    }
    EXPECT_EQ(buyers, (std::set<std::string>{"COMP01", "COMP02"}));
    // The text 13/12/2026 checked above and this number must be the same day, which ties the shown
    // date to the sort value.
    EXPECT_EQ(rows[3][4].get<double>(), kWeekStart);

    // Thirty days on lies past 26/12/2026, the end of the last list, so no list is still valid.
    HttpResult later = CallArgs(port(), "GetPesqListas", {"002", "0001", TestToday() + 30});
    EXPECT_TRUE(later.json()["result"]["rows"].empty());
}

TEST_P(MethodsTest, ItemPacketsCarryTheRecordAndComeGroupedCheapestFirst)
{
    for (const char* method : {"GetProduto", "GetFornecedor"}) {
        for (bool byPi : {false, true}) {
            json result = items(method, itemArgs("002", "SUP", "0001", "T", "", byPi, false));
            ASSERT_EQ(result.size(), 2u);
            expectPacket(result[0], kItemFields);
            expectPacket(result[1], kAdjustmentFields);
            const json& rows = result[0]["rows"];
            ASSERT_GT(rows.size(), 10u);
            int product = column(result[0], "CDPRODUTO"), price = column(result[0], "PRECO");
            // PRECO repeats the price that the call ranks by: VRPRECOITMPI when prices by PI are
            // asked for, VRPRECUNIITM otherwise.
            int source = column(result[0], byPi ? "VRPRECOITMPI" : "VRPRECUNIITM");
            std::set<std::string> seen;
            bool severalInARun = false;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                std::string code = rows[i][product];
                EXPECT_EQ(rows[i][price], rows[i][source]) << method;
                // Still in the same product's run: the price may stay or rise but not fall. The
                // continue keeps the code from being inserted a second time below.
                if (i > 0 && rows[i - 1][product] == code) {
                    severalInARun = true;
                    EXPECT_LE(rows[i - 1][price].get<double>(), rows[i][price].get<double>())
                        << method << " product " << code;
                    continue;
                }
                // Reached at the start of a run. The insertion fails when the code already had
                // one: products A, A, B, A fail at the last A.
                EXPECT_TRUE(seen.insert(code).second)
                    << method << ": product " << code << " appears in two runs";
            }
            // Without a product offered at least twice, the comparison of prices inside a run
            // would never have been made and the test would prove nothing.
            EXPECT_TRUE(severalInARun) << "the demo data should offer products from several "
                                          "suppliers";
        }
    }
}

// Lists large enough, with fresh statistics, that a planner weighs a sort against reading an
// index in order.
class ItemOrderTest : public MethodsTest
{
protected:
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.demoItems = 4000;
        return s;
    }
};

// The order above comes from an index, not from a sort step that would hold back the first
// row until every row is read; an item without a price still comes last of its product.
TEST_P(ItemOrderTest, ItemRowsComeInIndexOrderWithoutASortStep)
{
    // PostgreSQL plans by its table statistics. Right after the filling they may be missing, and
    // the plan checked below would then rest on guesses about the table sizes.
    if (GetParam() == BackendKind::Postgres) { // as autovacuum keeps them; SQLite has none
        m_server->storage().acquire()->executeScript("ANALYZE");
    }
    for (bool byPi : {false, true}) {
        auto db = m_server->storage().acquire();
        // Bound by position, so this list must keep to the order of the placeholders in ItemQuery
        // and change together with them.
        std::vector<server::SqlParam> params = {byPi ? 1LL : 0LL,
                                                std::string("002"),
                                                std::string("2026-12-13"),
                                                std::string("2026-12-19"),
                                                std::string(),
                                                std::string(),
                                                0LL,
                                                std::string("2026-12-16"),
                                                std::string("T"),
                                                std::string("0001")};
        bool sqlite = GetParam() == BackendKind::Sqlite;
        // PrepareItemQuery and the EXPLAIN run on one session inside one transaction, so the plan
        // is made under the same preparation as the statement would have.
        std::string plan = server::InTransaction(*db, false, [&] {
            server::PrepareItemQuery(*db);
            auto rows = db->query((sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") +
                                      server::ItemQuery(db->dialect(), byPi),
                                  params);
            std::string text;
            while (rows->next()) {
                // SQLite gives the plan's text in the fourth column, after three numbers;
                // PostgreSQL gives one column with a line of the plan per row.
                text += std::string(rows->text(sqlite ? 3 : 0)) + "\n";
            }
            return text;
        });
        // PostgreSQL folds unquoted names to lower case, so the index is looked for in an
        // upper-case copy. The two checks for a sort use the plan as it was written.
        std::string upper = plan;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        EXPECT_NE(upper.find(byPi ? "ITEMCOLEPRECO_ORDEM_PRECO_PI" : "ITEMCOLEPRECO_ORDEM_PRECO"),
                  std::string::npos)
            << plan;
        // SQLite reports a sort as a temporary B-tree and PostgreSQL as a Sort node. Both texts
        // are looked for on both back ends, which is harmless as neither uses the other's words.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
    }

    json rows = items("GetProduto", itemArgs("002", "SUP", "0001", "T", "", false, false))[0];
    int product = column(rows, "CDPRODUTO"), price = column(rows, "VRPRECUNIITM");
    std::size_t first = 0;
    // Stops at the first row whose successor has the same product. When there is none, first + 1
    // reaches the row count and the ASSERT below ends the test.
    while (first + 1 < rows["rows"].size() &&
           rows["rows"][first][product] != rows["rows"][first + 1][product]) {
        ++first;
    }
    ASSERT_LT(first + 1, rows["rows"].size()) << "no product with two items";
    // The first row of the run has the lowest price. Taking that price away should send it from
    // the front to the very end of its product.
    const json cheapest = rows["rows"][first];
    // Joins the six key values so that a row can be found again at another place. The column
    // positions come from the first answer and hold for the second, which has the same fields.
    auto key = [&](const json& row) {
        std::string k;
        for (const char* name :
             {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED", "CDPRODUTO"}) {
            k += row[column(rows, name)].get<std::string>() + "/";
        }
        return k;
    };
    {
        auto db = m_server->storage().acquire();
        std::vector<server::SqlParam> k;
        for (const char* name :
             {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED", "CDPRODUTO"}) {
            k.emplace_back(cheapest[column(rows, name)].get<std::string>());
        }
        // The full key must hit one row. More would mean that other items lost their price too,
        // and none that the rest of the test checks an unchanged list.
        server::InTransaction(*db, true, [&] {
            EXPECT_EQ(db->execute("UPDATE ITEMCOLEPRECO SET VRPRECUNIITM = NULL"
                                  " WHERE CDFILIAL = ? AND NRCOLEPRECO = ? AND CDMARCA = ?"
                                  " AND CDREGIAO = ? AND CDFORNECED = ? AND CDPRODUTO = ?",
                                  k),
                      1);
        });
    }
    json after = items("GetProduto", itemArgs("002", "SUP", "0001", "T", "", false, false))[0];
    std::size_t last = first;
    // Changing one price moves rows within its product alone, so the run still begins at first.
    // With the run in rows 5 to 7, the item from row 5 must now be in row 7.
    while (last + 1 < after["rows"].size() &&
           after["rows"][last + 1][product] == cheapest[product]) {
        ++last;
    }
    EXPECT_EQ(key(after["rows"][last]), key(cheapest));
    // Null sorts first in SQLite and last in PostgreSQL when a statement does not say, so this
    // holds on both only because the order is asked for.
    EXPECT_TRUE(after["rows"][last][price].is_null());
    EXPECT_FALSE(after["rows"][first][price].is_null());
}

// A list longer than a piece goes out in chunks while it is written: the bytes are those of the
// whole answer, and the answer cache keeps it where it fits (and then answers with a length)
// and not where it does not. HTTP/1.0 gets the same bytes with their length.
TEST_P(ItemOrderTest, ALongListIsSentInChunksWithTheBytesOfTheWholeAnswer)
{
    // The dates are day numbers: 46369 is 13/12/2026, 46375 is 19/12/2026 and 46372 the day
    // 16/12/2026 in between.
    const std::string args =
        R"({"args":[46369,46375,46372,"002","SUP","0001","T","",false,false]})";
    // The reference comes from running the method directly, without HTTP, so it shows the answer's
    // bytes before any framing or caching.
    const std::string whole =
        server::RunMethod(m_server->storage(), server::DecodeCall(server::Method::GetProduto, args))
            .body;
    // A shorter answer would not be split into pieces, and the checks for chunks below would fail
    // for the wrong reason.
    ASSERT_GT(whole.size(), server::AnswerSink::kPieceBytes);
    struct Case
    {
        const char* name;
        std::size_t cacheBytes;
        bool cachedAgain;
    };
    // An entry limit (a quarter of the budget) above the answer, but not above the answer and
    // what the call holds while it sends the pieces.
    const std::size_t tight = 4 * (whole.size() + server::AnswerSink::kCallBytes / 2);
    // By the same quarter rule, a budget of 64 MiB admits entries up to 16 MiB and one of 2 MiB
    // entries up to 512 KiB.
    for (const Case& c : {Case{"kept by the cache", std::size_t{64} << 20, true},
                          Case{"too large for the cache", std::size_t{2} << 20, false},
                          Case{"too large with the call's own room", tight, false}}) {
        ServerSetup s;
        s.answerCacheBytes = c.cacheBytes;
        // Each case gets a server of its own, so its cache starts empty and the first call has to
        // read the list from the database.
        ServerInstance server(m_db->name(), s, false);
        // The list is kept once its last bytes are on their way, so a call right after the
        // first may still read it again: the calls after the first go on until one is answered
        // with a length, or for a second.
        bool chunked = true;
        // A case that expects no caching goes round once, and its second call comes after the
        // loop. The other case stops as soon as an answer is no longer chunked.
        for (int call = 0; call == 0 || (call < 20 && chunked && c.cachedAgain); ++call) {
            if (call > 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            HttpResult r = Call(server.port(), "GetProduto", args);
            ASSERT_EQ(r.status, 200) << c.name << ": " << r.transportError;
            chunked = r.headers.find("Transfer-Encoding: chunked") != std::string::npos;
            // The first call cannot know the length before it starts to send, so it must be
            // chunked in all three cases.
            if (call == 0 || !c.cachedAgain) {
                EXPECT_TRUE(chunked) << c.name << ", call " << call;
            }
            // Sent before the rows, the version still tells how far the data is.
            EXPECT_NE(r.headers.find("Sup-Data-Version: "), std::string::npos)
                << c.name << ", call " << call << ": " << r.headers;
            EXPECT_TRUE(r.body == whole) << c.name << ", call " << call << ": " << r.body.size()
                                         << " bytes against " << whole.size();
        }
        if (c.cachedAgain) {
            EXPECT_FALSE(chunked) << c.name << ": the list was never answered from the cache";
        } else {
            // By now the whole list has been sent once. A length in this second answer would mean
            // that it was kept in spite of the limit.
            HttpResult again = Call(server.port(), "GetProduto", args);
            EXPECT_NE(again.headers.find("Transfer-Encoding: chunked"), std::string::npos)
                << c.name << ": answered from the cache";
        }
    }
    // HTTP/1.0 has no chunked coding, so the server must know the size of the whole answer before
    // it sends the headers.
    HttpResult r = Exchange(port(), "POST /rdm/Sup03000.rdmConsListPrec/GetProduto HTTP/1.0\r\n"
                                    "Content-Type: application/json\r\nContent-Length: " +
                                        std::to_string(args.size()) + "\r\n\r\n" + args);
    ASSERT_EQ(r.status, 200) << r.transportError;
    EXPECT_NE(r.headers.find("Content-Length: " + std::to_string(whole.size())), std::string::npos)
        << r.headers;
    EXPECT_TRUE(r.body == whole) << r.body.size() << " bytes against " << whole.size();
}

// A client that stops reading a long list: whether the list goes out in chunks while it is read
// or from the answer cache's memory file, the connection is closed once the write deadline has
// passed, and the server goes on serving the others.
class StalledReaderTest : public MethodsTest
{
protected:
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.demoItems = 20000; // an answer larger than what the sockets' buffers hold
        s.limits.writeTimeout = std::chrono::milliseconds(500);
        return s;
    }
};

TEST_P(StalledReaderTest, AClientThatStopsReadingIsClosedAfterTheWriteDeadline)
{
    const std::string args =
        R"({"args":[46369,46375,46372,"002","SUP","0001","T","",false,false]})";
    // The request is written out by hand because the connection must stay open and unread after
    // it. Content-Length has to match args exactly, or the server would wait for more or find
    // bytes left over.
    const std::string request = "POST /rdm/Sup03000.rdmConsListPrec/GetProduto HTTP/1.1\r\n"
                                "Host: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Content-Length: " +
                                std::to_string(args.size()) + "\r\n\r\n" + args;
    // The first call reads the list and sends it in chunks; then it is kept, and sent again
    // with its length.
    for (const char* framing : {"Transfer-Encoding: chunked", "Content-Length: "}) {
        TestConnection stalled(port());
        ASSERT_TRUE(stalled.send(request));
        // Five times the write deadline of 500 ms, so the server has given up on this connection
        // before reading starts again.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // not reading
        // Shows that the stalled connection does not block others. Any HTTP status will do, since
        // the arguments need not name a stored item; 0 would mean that no answer came.
        HttpResult other =
            Call(port(), "GetPrazoPgto", R"({"args":["0001","1","002","F1","P1","M1"]})");
        EXPECT_NE(other.status, 0) << framing << ": " << other.transportError;
        auto start = std::chrono::steady_clock::now();
        // Takes what was still in the socket buffers and then waits for the close. Ending under 9
        // seconds shows that the close ended the read and not its own limit of 10.
        std::string raw = stalled.readUntilClosed(std::chrono::seconds(10));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9))
            << framing << ": the connection was left open";
        EXPECT_NE(raw.find(framing), std::string::npos) << framing << ": " << raw.substr(0, 300);
        // This client reads the list to its end. It also comes before the second pass, which
        // expects the kept answer with its Content-Length.
        HttpResult whole = Call(port(), "GetProduto", args);
        ASSERT_EQ(whole.status, 200) << framing << ": " << whole.transportError;
        // The raw bytes include headers and chunk framing and are still fewer than the bare body,
        // so the list must have been cut short.
        EXPECT_LT(raw.size(), whole.body.size()) << framing << ": the whole list was sent";
        // Larger than KeptAnswer::kFileBytes, the kept answer is sent from its memory file.
        EXPECT_GT(whole.body.size(), server::KeptAnswer::kFileBytes) << framing;
        EXPECT_TRUE(whole.body ==
                    server::RunMethod(m_server->storage(),
                                      server::DecodeCall(server::Method::GetProduto, args))
                        .body)
            << framing << ": the kept answer's bytes";
    }
}

// A long list whose statement runs out of time: PostgreSQL cancels it (statement_timeout) while
// its rows come one by one. Before the first piece the buyer gets the error; after pieces went
// out the answer is cut off before its last chunk, so no client can take the rows it got for the
// whole list. Then the session (the pool's only one) and the server serve the next call whole.
class StatementTimeoutTest : public ItemOrderTest
{
protected:
    ServerSetup setup() const override
    {
        ServerSetup s = ItemOrderTest::setup();
        s.dbTimeout = std::chrono::milliseconds(3000); // room for the list without a stall
        // With a single session in the pool, the call after the failure has to use the very
        // session whose statement was cancelled.
        s.poolSize = 1;
        s.answerCacheBytes = 0; // the stall is set by no write the data version follows
        return s;
    }
};

TEST_P(StatementTimeoutTest, ATimeoutWhileTheRowsComeFailsTheCallAndLeavesTheServerUsable)
{
    // The item statement reads the products through a view that calls, per product, a function
    // that stalls far beyond the statement's time at the product it names (none at first).
    auto stallAt = [&](const std::string& product) {
        // Replacing the function changes what the view does without touching the view. VOLATILE
        // keeps the planner from working out the result beforehand, and 60 seconds is far beyond
        // the 3 seconds a statement may take.
        m_server->storage().acquire()->executeScript(
            "CREATE OR REPLACE FUNCTION PASSES_STALLING(CODE TEXT) RETURNS BOOLEAN"
            " LANGUAGE plpgsql VOLATILE AS $$ BEGIN IF CODE = '" +
            product + "' THEN PERFORM pg_sleep(60); END IF; RETURN TRUE; END $$;");
    };
    // The function must exist before the view that calls it is created. No product has an empty
    // code, so nothing stalls yet.
    stallAt("");
    // The view takes over the table's name, so the server's statement reads through it unchanged.
    m_server->storage().acquire()->executeScript(
        "ALTER TABLE PRODUTO RENAME TO PRODUTO_STORED;"
        " CREATE VIEW PRODUTO AS SELECT * FROM PRODUTO_STORED WHERE PASSES_STALLING(CDPRODUTO);");
    const std::string args =
        R"({"args":[46369,46375,46372,"002","SUP","0001","T","",false,false]})";
    HttpResult before = Call(port(), "GetProduto", args);
    ASSERT_EQ(before.status, 200) << before.transportError << before.body.substr(0, 300);
    const std::string whole = before.body;
    const json list = json::parse(whole)["result"][0];
    const int product = column(list, "CDPRODUTO");
    // Asks for a margin of a fiftieth: an answer of 1,000,000 bytes must be more than 20,000 bytes
    // longer than a piece, so the last product's rows fall after the first piece.
    ASSERT_GT(whole.size(), server::AnswerSink::kPieceBytes + whole.size() / 50)
        << "the last product must come after the first piece";
    struct Case
    {
        const char* name;
        std::string product;
        bool began; // pieces of the answer went out before the statement failed
    };
    // A stall at the first product leaves nothing sent when the statement fails; one at the last
    // product comes after most of the list has gone out.
    for (const Case& c : {Case{"first product", list["rows"].front()[product], false},
                          Case{"last product", list["rows"].back()[product], true}}) {
        stallAt(c.product);
        TestConnection connection(port());
        connection.send("POST /rdm/Sup03000.rdmConsListPrec/GetProduto HTTP/1.1\r\n"
                        "Host: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(args.size()) + "\r\n\r\n" + args);
        // The answer is taken as raw bytes because the checks below concern its framing, above all
        // how it ends.
        std::string raw = connection.readUntilClosed(std::chrono::seconds(20));
        if (c.began) {
            // rfind with position 0 tests whether the text starts this way. The status went out
            // with the first piece, so a later failure cannot change the 200 any more.
            EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u)
                << c.name << ": " << raw.substr(0, 300);
            EXPECT_NE(raw.find("Transfer-Encoding: chunked"), std::string::npos) << c.name;
            EXPECT_GT(raw.size(), server::AnswerSink::kPieceBytes) << c.name;
            EXPECT_LT(raw.size(), whole.size()) << c.name;
            // A chunked body ends with a chunk of size 0 and an empty line, these five bytes.
            // Without them a client knows that the answer is incomplete.
            EXPECT_NE(raw.substr(raw.size() - 5), "0\r\n\r\n")
                << c.name << ": the answer must not end as a complete one";
        } else {
            std::size_t end = raw.find("\r\n\r\n");
            ASSERT_NE(end, std::string::npos) << c.name << ": " << raw.substr(0, 300);
            // No piece had gone out yet, so the server could still choose the status and send an
            // ordinary error with a code and a message.
            EXPECT_EQ(raw.rfind("HTTP/1.1 503 ", 0), 0u) << c.name << ": " << raw.substr(0, 300);
            EXPECT_EQ(raw.find("Transfer-Encoding"), std::string::npos) << c.name;
            json error = json::parse(raw.substr(end + 4))["error"];
            EXPECT_FALSE(error["code"].get<std::string>().empty()) << c.name << ": " << error;
            EXPECT_FALSE(error["message"].get<std::string>().empty()) << c.name << ": " << error;
        }

        // The stall must be lifted before the next call, which would otherwise run into the same
        // timeout.
        stallAt("");
        HttpResult after = Call(port(), "GetProduto", args);
        EXPECT_EQ(after.status, 200) << c.name << ": " << after.transportError << after.body;
        EXPECT_TRUE(after.body == whole)
            << c.name << ": " << after.body.size() << " bytes against " << whole.size();
    }
}

TEST_P(MethodsTest, ItemFiltersFollowTheArguments)
{
    // Taken from the first answer and used for the later ones too, since the fields do not depend
    // on the filters.
    int region, first, last, branchCol, product;
    {
        json all = items("GetProduto", itemArgs("002", "SUP", "0001", "T", "", false, false));
        const json& rows = all[0]["rows"];
        region = column(all[0], "CDREGIAO");
        first = column(all[0], "DTINIVALITM");
        last = column(all[0], "DTFINVALITM");
        branchCol = column(all[0], "CDFILIAL");
        product = column(all[0], "CDPRODUTO");
        std::set<std::string> branches;
        for (const json& row : rows) {
            EXPECT_EQ(row[region], "002");
            // An item's validity must lie wholly inside the period sent, at both ends.
            EXPECT_GE(row[first].get<double>(), kWeekStart);
            EXPECT_LE(row[last].get<double>(), kWeekEnd);
            branches.insert(row[branchCol].get<std::string>());
        }
        // Branch 0001 was sent with the branch flag off, and lists of branch 0002 come as well:
        // without the flag the branch does not narrow the items.
        EXPECT_EQ(branches, (std::set<std::string>{"0001", "0002"}));
        for (const json& adjustment : all[1]["rows"]) {
            // Adjustments do follow the branch sent. Their period needs only to meet the week: one
            // from 10/12 to 14/12 meets 13/12 to 19/12 and belongs in the packet.
            EXPECT_EQ(adjustment[1], "0001");
            EXPECT_LE(adjustment[2].get<double>(), kWeekEnd);
            EXPECT_GE(adjustment[3].get<double>(), kWeekStart);
        }

        // Buyer COMP02 collects for region 002 at branch 0002 only.
        json buyer =
            items("GetProduto", itemArgs("002", "SUP", "0001", "T", "COMP02", false, false));
        ASSERT_FALSE(buyer[0]["rows"].empty());
        EXPECT_LT(buyer[0]["rows"].size(), rows.size());
        for (const json& row : buyer[0]["rows"]) {
            EXPECT_EQ(row[branchCol], "0002");
        }

        // Scope "N": only the products bought in the branch sent.
        json bought = items("GetProduto", itemArgs("002", "CMP", "0003", "N", "", false, true));
        ASSERT_FALSE(bought[0]["rows"].empty());
        // Fewer rows than the first answer show that the scope took something out; the lookup for
        // each row then shows that what is left was bought there.
        EXPECT_LT(bought[0]["rows"].size(), rows.size());
        for (const json& row : bought[0]["rows"]) {
            std::string code = row[product];
            EXPECT_EQ(QueryText(m_server->storage(),
                                "SELECT COUNT(*) FROM PRODCOMPFILIAL WHERE CDFILIAL = '0003' AND "
                                "CDPRODUTO = '" +
                                    code + "'"),
                      "1")
                << code;
        }
    }
    // With the branch flag, the processing date leaves out items that ended before it.
    json expired =
        items("GetProduto", itemArgs("002", "CMP", "0003", "T", "", false, true, kWeekEnd + 1));
    EXPECT_TRUE(expired[0]["rows"].empty());
    json current =
        items("GetProduto", itemArgs("002", "CMP", "0003", "T", "", false, true, kWeekEnd));
    EXPECT_FALSE(current[0]["rows"].empty());
    // Without it the processing date does not count.
    json ignored =
        items("GetProduto", itemArgs("002", "SUP", "0001", "T", "", false, false, kWeekEnd + 1));
    EXPECT_FALSE(ignored[0]["rows"].empty());
    // A region without lists in the period.
    json empty =
        items("GetFornecedor", itemArgs("001", "SUP", "0004", "T", "COMP01", false, false));
    EXPECT_TRUE(empty[0]["rows"].empty());
}

TEST_P(MethodsTest, BadItemArgumentsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* name;
        json args;
        const char* code;
    };
    // Each case spoils one argument and leaves the others valid, so the code in the answer can
    // only be about that one. The reversed period is written out because itemArgs fixes the week.
    const std::vector<Case> cases = {
        {"unknown module", itemArgs("002", "XYZ", "0001", "T", "", false, false),
         "MODULO_INVALIDO"},
        {"unknown scope", itemArgs("002", "SUP", "0001", "X", "", false, false), "ESCOPO_INVALIDO"},
        {"empty region", itemArgs("", "SUP", "0001", "T", "", false, false),
         "REGIAO_NAO_INFORMADA"},
        {"unknown branch", itemArgs("002", "CMP", "0999", "T", "", false, true),
         "FILIAL_NAO_CADASTRADA"},
        {"period reversed",
         json::array({kWeekEnd, kWeekStart, 1.0, "002", "SUP", "0001", "T", "", false, false}),
         "VALIDADE_INVALIDA"},
    };
    for (const Case& c : cases) {
        HttpResult r = CallArgs(port(), "GetProduto", c.args);
        EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
        EXPECT_EQ(r.json()["error"]["code"], c.code) << c.name;
    }
}

TEST_P(MethodsTest, SetItemColeStoresTheOrderPriceOfExactlyOneItem)
{
    json before = items("GetProduto", itemArgs("002", "SUP", "0001", "T", "", false, false));
    const json& rows = before[0]["rows"];
    ASSERT_GE(rows.size(), 2u);
    int price = column(before[0], "VRPRECOVNDORDEM");
    // Puts the key in the order of SetItemCole: branch, collection, brand, region, supplier,
    // product. The packet has its columns in another order, so they are looked up by name.
    auto keyOf = [&](const json& row) {
        return json::array(
            {row[column(before[0], "CDFILIAL")], row[column(before[0], "NRCOLEPRECO")],
             row[column(before[0], "CDMARCA")], row[column(before[0], "CDREGIAO")],
             row[column(before[0], "CDFORNECED")], row[column(before[0], "CDPRODUTO")]});
    };
    json key = keyOf(rows[0]);
    // Zero comes second, over a stored price, to show that it is kept as a price of 0 and does not
    // turn into null or leave 123.456 in place.
    for (double value : {123.456, 0.0}) {
        json args = json::array({value});
        args.insert(args.end(), key.begin(), key.end());
        HttpResult r = CallArgs(port(), "SetItemCole", args);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.json(), json({{"result", nullptr}}));

        json after = items("GetProduto", itemArgs("002", "SUP", "0001", "T", "", false, false));
        ASSERT_EQ(after[0]["rows"].size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (keyOf(after[0]["rows"][i]) == key) {
                EXPECT_EQ(after[0]["rows"][i][price].get<double>(), value);
            } else {
                // Rows are compared by position, which works because the order price has no part
                // in the sorting: a change to it leaves the rows where they were.
                EXPECT_EQ(after[0]["rows"][i][price], rows[i][price]) << "row " << i;
            }
        }
    }

    // The key names no stored item. The price 5 serves as a marker: counting it over the whole
    // table shows that the refused call neither changed a row nor added one.
    json missing = json::array({5.0, "0001", "0000000000", "00001", "002", "000001", "0000000001"});
    HttpResult r = CallArgs(port(), "SetItemCole", missing);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json()["error"]["code"], "ITEM_NAO_ENCONTRADO");
    EXPECT_EQ(QueryText(m_server->storage(),
                        "SELECT COUNT(*) FROM ITEMCOLEPRECO WHERE VRPRECOVNDORDEM = 5"),
              "0");
}

TEST_P(MethodsTest, GetPrazoPgtoGivesTheTermsOfTheItem)
{
    auto c = m_server->storage().acquire();
    // The columns are selected in the order of the method's arguments, so they can be passed on as
    // read. The condition picks an item that must have terms.
    auto item = c->query("SELECT CDFILIAL, NRCOLEPRECO, CDREGIAO, CDFORNECED, CDPRODUTO, CDMARCA"
                         "  FROM ITEMCOLEPRECO WHERE IDTPFOPGTCOL = 'V'"
                         " ORDER BY CDFILIAL, NRCOLEPRECO, CDPRODUTO, CDFORNECED, CDMARCA");
    ASSERT_TRUE(item->next());
    json args = json::array();
    for (int i = 0; i < 6; ++i) {
        args.push_back(std::string(item->text(i)));
    }
    HttpResult r = CallArgs(port(), "GetPrazoPgto", args);
    ASSERT_EQ(r.status, 200) << r.body;
    json packet = r.json()["result"];
    expectPacket(packet, kTermFields);
    const json& rows = packet["rows"];
    ASSERT_FALSE(rows.empty());
    // Starting at 0 with a strict comparison asks for a first term after day 0 and for rising
    // days: 30, 60, 90 passes and 30, 30 does not.
    double total = 0, lastDays = 0;
    for (const json& row : rows) {
        // Keys come back in the packet's own order: branch, collection, supplier, product,
        // brand, region.
        EXPECT_EQ(row[0], args[0]);
        EXPECT_EQ(row[1], args[1]);
        EXPECT_EQ(row[2], args[3]);
        EXPECT_EQ(row[3], args[4]);
        EXPECT_EQ(row[4], args[5]);
        EXPECT_EQ(row[5], args[2]);
        total += row[6].get<double>();
        EXPECT_GT(row[7].get<double>(), lastDays);
        lastDays = row[7].get<double>();
    }
    // The terms share out the whole payment, so their percentages add up to 100; a missing or
    // doubled row would show here.
    EXPECT_DOUBLE_EQ(total, 100.0);

    args[5] = "99999"; // another brand: no such item, no terms
    EXPECT_TRUE(CallArgs(port(), "GetPrazoPgto", args).json()["result"]["rows"].empty());
}

TEST_P(MethodsTest, GetMovopItemCotGivesTheChangeRecordsOfTheItem)
{
    auto c = m_server->storage().acquire();
    // The item with the most change records comes first, which gives the check of their order the
    // most rows to work on. The later sort columns settle ties the same way on every run.
    auto item = c->query("SELECT M.CDFILIAL, M.NRCOLEPRECO, M.CDMARCA, M.CDREGIAO, M.CDFORNECED,"
                         "       M.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, COUNT(*)"
                         "  FROM MOVOPITEMCOT M JOIN PRODUTO P ON P.CDPRODUTO = M.CDPRODUTO"
                         " GROUP BY M.CDFILIAL, M.NRCOLEPRECO, M.CDMARCA, M.CDREGIAO,"
                         "          M.CDFORNECED, M.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO"
                         " ORDER BY COUNT(*) DESC, M.CDPRODUTO, M.NRCOLEPRECO, M.CDFORNECED");
    ASSERT_TRUE(item->next()) << "the demo data has change records";
    json args = json::array();
    for (int i = 0; i < 6; ++i) {
        args.push_back(std::string(item->text(i)));
    }
    // ITEM is put together from two columns of the product, its CDARVPROD and its name, with " - "
    // between them.
    std::string expectedItem = std::string(item->text(6)) + " - " + std::string(item->text(7));
    long long count = item->integer(8);
    HttpResult r = CallArgs(port(), "GetMovopItemCot", args);
    ASSERT_EQ(r.status, 200) << r.body;
    json packet = r.json()["result"];
    expectPacket(packet, kChangeFields);
    const json& rows = packet["rows"];
    ASSERT_EQ(static_cast<long long>(rows.size()), count);
    double last = 0;
    for (const json& row : rows) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(row[i], args[i]);
        }
        // The records come oldest first, and two with the same moment are allowed.
        EXPECT_GE(row[6].get<double>(), last);
        last = row[6].get<double>();
        EXPECT_TRUE(row[10].is_string()) << "operator name";
        EXPECT_EQ(row[11], expectedItem);
        EXPECT_FALSE(row[9].get<std::string>().empty()) << "justification";
    }

    args[5] = "0000009999";
    EXPECT_TRUE(CallArgs(port(), "GetMovopItemCot", args).json()["result"]["rows"].empty());
}

// A stored text that is not UTF-8 or is longer than its field (SQLite takes both; PostgreSQL
// keeps them out of its columns) is fitted to the packet instead of failing the whole region;
// each such row is noted once in the log.
class FittedRowsTest : public MethodsTest
{
protected:
    // The server writes its log into a file owned by the fixture, which the tests read back
    // through log().
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.accessLog = m_log.file();
        return s;
    }
    std::string log() const { return m_log.text(); }
    AccessLogFile m_log;
};

TEST_P(FittedRowsTest, ARowThatDoesNotFitItsFieldsIsServedFittedAndNotedOnce)
{
    const json args = itemArgs("002", "SUP", "0001", "T", "", false, false);
    json before = items("GetProduto", args);
    int product = column(before[0], "CDPRODUTO"), name = column(before[0], "NMPRODUTO");
    int economic = column(before[0], "VRPRECECOITM");
    std::set<std::string> codes;
    for (const json& row : before[0]["rows"]) {
        codes.insert(row[product].get<std::string>());
    }
    ASSERT_GE(codes.size(), 3u);
    // The set is sorted, so these are the two lowest codes. The ASSERT above leaves at least one
    // more product whose rows must come through unchanged.
    const std::vector<std::string> products(codes.begin(), std::next(codes.begin(), 2));
    {
        auto db = m_server->storage().acquire();
        // The byte FF cannot occur in UTF-8. SQLite stores it through the cast, and the packet
        // should carry the replacement character U+FFFD in its place.
        db->execute("UPDATE PRODUTO SET NMPRODUTO = 'CAFÉ ' || CAST(X'FF' AS TEXT) || ' MOÍDO'"
                    " WHERE CDPRODUTO = ?",
                    std::vector<server::SqlParam>{products[0]});
        // 49 letters and the three of ÇÃO make 52 characters for a field of 50, so ÇÃO is cut to
        // Ç. The size counts characters: the fitted text takes 51 bytes in UTF-8.
        db->execute("UPDATE PRODUTO SET NMPRODUTO = ? WHERE CDPRODUTO = ?",
                    std::vector<server::SqlParam>{std::string(49, 'A') + "ÇÃO", products[1]});
        // 1e999 is beyond the range of a double and is stored as infinity, for which JSON has no
        // number.
        db->execute("UPDATE ITEMCOLEPRECO SET VRPRECECOITM = 1e999 WHERE CDPRODUTO = ?",
                    std::vector<server::SqlParam>{products[0]});
    }
    const std::map<std::string, std::string> expected = {{products[0], "CAFÉ \uFFFD MOÍDO"},
                                                         {products[1], std::string(49, 'A') + "Ç"}};

    json result = items("GetProduto", args);
    // Counts rows and not products, because a product offered by several suppliers comes in
    // several rows and each gets a note of its own.
    std::size_t fitted = 0;
    for (const json& row : result[0]["rows"]) {
        auto it = expected.find(row[product].get<std::string>());
        if (it != expected.end()) {
            EXPECT_EQ(row[name], json::parse("\"" + it->second + "\"")) << it->first;
            if (it->first == products[0]) {
                EXPECT_TRUE(row[economic].is_null()) << "an infinite price is sent as null";
            }
            ++fitted;
        } else {
            EXPECT_EQ(row[name].get<std::string>().find("\uFFFD"), std::string::npos);
        }
    }
    ASSERT_GT(fitted, 0u);
    EXPECT_GT(result[0]["rows"].size(), fitted) << "the other rows of the region are served";

    items("GetProduto", args); // from the cache
    // The log is read after the server has stopped, so no line can still be on its way when the
    // notes are counted.
    m_server->stop();
    std::string text = log();
    std::size_t notes = 0;
    for (std::size_t at = text.find("nota: linha ajustada"); at != std::string::npos;
         at = text.find("nota: linha ajustada", at + 1)) {
        std::string line = text.substr(at, text.find('\n', at) - at);
        // A note names the fitted fields after "campos". The first product has two of them and
        // must list both in one note, not in two.
        EXPECT_NE(line.find("campos NMPRODUTO"), std::string::npos) << line;
        if (line.find(products[0]) != std::string::npos) {
            EXPECT_NE(line.find("campos NMPRODUTO,VRPRECECOITM"), std::string::npos) << line;
        }
        EXPECT_TRUE(line.find(products[0]) != std::string::npos ||
                    line.find(products[1]) != std::string::npos)
            << line;
        ++notes;
    }
    // The call before the updates found nothing to fit and the repeated one came from the cache,
    // so the notes must equal the fitted rows of the single call between them.
    EXPECT_EQ(notes, fitted) << "one note per fitted row, none for the answer given again\n"
                             << text;
}

// Stored values that are no moment or no number, as other programs (or a hand on the database)
// leave them, on both back ends: the row is served with null there, and noted once with its key.
class BadStoredValuesTest : public FittedRowsTest
{
};

TEST_P(BadStoredValuesTest, DatesAndPricesThatAreNoneAreServedAsNullAndNotedOnce)
{
    const bool sqlite = GetParam() == BackendKind::Sqlite;
    // SQL literals, one per product: what each back end lets a column of its kind hold.
    const std::vector<std::string> badMoments =
        sqlite ? std::vector<std::string>{"'garbage'", "'2026-13-45 99:99:99'", "46000.5"}
               : std::vector<std::string>{"'infinity'", "'-infinity'", "'10000-01-01'",
                                          "'0044-03-15 BC'"};
    const std::vector<std::string> badPrices =
        sqlite ? std::vector<std::string>{"'abc'", "X'00FF'"} : std::vector<std::string>{"'NaN'"};

    const json args = itemArgs("002", "SUP", "0001", "T", "", false, false);
    const json before = items("GetProduto", args)[0];
    const int product = column(before, "CDPRODUTO");
    std::set<std::string> codes;
    for (const json& row : before["rows"]) {
        codes.insert(row[product].get<std::string>());
    }
    // Each bad value takes a product of its own, and at least one product must be left over to
    // show that untouched rows keep their price.
    ASSERT_GT(codes.size(), badMoments.size() + badPrices.size());
    auto code = codes.begin();
    std::map<std::string, std::string> fieldOf; // product -> the field made bad
    auto c = m_server->storage().acquire();
    for (const std::string& moment : badMoments) {
        // The value is written into the statement as a literal instead of being bound, so that a
        // number, a blob or a word like 'infinity' reaches the column as what it is.
        c->execute("UPDATE ITEMCOLEPRECO SET DTCOMPPREV = " + moment +
                       " WHERE CDREGIAO = '002' AND CDPRODUTO = ?",
                   std::vector<server::SqlParam>{*code});
        fieldOf[*code++] = "DTCOMPPREV";
    }
    for (const std::string& price : badPrices) {
        c->execute("UPDATE ITEMCOLEPRECO SET VRPRECUNIITM = " + price +
                       " WHERE CDREGIAO = '002' AND CDPRODUTO = ?",
                   std::vector<server::SqlParam>{*code});
        fieldOf[*code++] = "VRPRECUNIITM";
    }
    // Change records: one per bad moment.
    std::vector<json> records;
    {
        auto rows = c->query("SELECT NRMOVOPITEMCOT, CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO,"
                             "       CDFORNECED, CDPRODUTO FROM MOVOPITEMCOT"
                             " ORDER BY NRMOVOPITEMCOT");
        while (records.size() < badMoments.size() && rows->next()) {
            json key = json::array();
            for (int i = 1; i <= 6; ++i) {
                key.push_back(std::string(rows->text(i)));
            }
            // An item can have several change records. Collecting distinct keys gives each bad
            // moment an item of its own, so no update overwrites another.
            if (std::find(records.begin(), records.end(), key) == records.end()) {
                records.push_back(key);
            }
        }
    }
    ASSERT_EQ(records.size(), badMoments.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::vector<server::SqlParam> key;
        for (const json& part : records[i]) {
            key.emplace_back(part.get<std::string>());
        }
        // The condition names the item and not the single record, so all of its change records get
        // the bad moment; the count further down relies on that.
        c->execute("UPDATE MOVOPITEMCOT SET DTOPERAITMCOT = " + badMoments[i] +
                       " WHERE CDFILIAL = ? AND NRCOLEPRECO = ? AND CDMARCA = ? AND CDREGIAO = ?"
                       " AND CDFORNECED = ? AND CDPRODUTO = ?",
                   key);
    }

    std::vector<std::string> badKeys; // the notes each call must write once
    for (const char* method : {"GetProduto", "GetFornecedor"}) {
        const json packet = items(method, args)[0];
        const int moment = column(packet, "DTCOMPPREV"), price = column(packet, "VRPRECUNIITM");
        const int sortPrice = column(packet, "PRECO");
        std::size_t bad = 0;
        for (const json& row : packet["rows"]) {
            auto made = fieldOf.find(row[product].get<std::string>());
            if (made == fieldOf.end()) {
                EXPECT_TRUE(row[price].is_number()) << row.dump();
                continue;
            }
            ++bad;
            EXPECT_TRUE(row[made->second == "DTCOMPPREV" ? moment : price].is_null())
                << method << ": " << row.dump();
            if (made->second == "VRPRECUNIITM") {
                EXPECT_TRUE(row[sortPrice].is_null()) << "no price ranks as no price, not as 0";
            }
            // Builds the key as the log writes it: the packet's first six columns joined by
            // slashes, then the name of the bad field.
            std::string key;
            for (int i = 0; i < 6; ++i) {
                key += (i ? "/" : "") + row[i].get<std::string>();
            }
            badKeys.push_back(key + ", campos " + made->second);
        }
        // There can be more bad rows than changed products, since an update hits all items of the
        // product in region 002.
        EXPECT_GE(bad, fieldOf.size()) << method << ": every bad row is served";
        EXPECT_GT(packet["rows"].size(), bad) << "the other rows of the region are served";
        items(method, args); // from the cache: no second note
    }
    for (const json& key : records) {
        HttpResult r = CallArgs(port(), "GetMovopItemCot", key);
        ASSERT_EQ(r.status, 200) << r.body;
        const json rows = r.json()["result"]["rows"];
        std::string text;
        for (int i = 0; i < 6; ++i) {
            text += (i ? "/" : "") + key[i].get<std::string>();
        }
        const auto bad = std::count_if(rows.begin(), rows.end(),
                                       [](const json& row) { return row[6].is_null(); });
        EXPECT_GT(bad, 0) << rows.dump();
        EXPECT_EQ(bad, static_cast<long>(rows.size())) << "every record of the item was made bad";
        // The records of one item share the key in their notes, so the text is entered once per
        // record and the log may hold it that many times.
        badKeys.insert(badKeys.end(), static_cast<std::size_t>(bad),
                       text + ", campos DTOPERAITMCOT");
    }

    m_server->stop();
    const std::string text = log();
    for (const std::string& key : badKeys) {
        std::size_t times = 0;
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + 1)) {
            ++times;
        }
        // The same row may come in both views, each its own call: at least once, at most once
        // per call that read it.
        EXPECT_GE(times, 1u) << key << "\n" << text;
        // The number of equal entries is the upper bound: an item seen by both GetProduto and
        // GetFornecedor is in badKeys twice, so one or two notes pass and a third fails.
        EXPECT_LE(times, static_cast<std::size_t>(std::count(badKeys.begin(), badKeys.end(), key)))
            << key << "\n"
            << text;
    }
}

TEST_P(BadStoredValuesTest, APriceListWhoseStartIsNoDayIsListedWithoutItAndNotedOnce)
{
    const std::string noDay = GetParam() == BackendKind::Sqlite ? "'garbage'" : "'infinity'";
    // The newest start in region 002 belongs to next week's lists, and of those the update takes
    // the one of buyer COMP02. The answer must therefore have one row without a start.
    m_server->storage().acquire()->execute(
        "UPDATE COLEPRECO SET DTINIVALCOLE = " + noDay +
        " WHERE CDREGIAO = '002' AND CDOPERADOR = 'COMP02' AND DTINIVALCOLE ="
        " (SELECT MAX(DTINIVALCOLE) FROM COLEPRECO WHERE CDREGIAO = '002')");

    HttpResult r = CallArgs(port(), "GetPesqListas", {"002", "0001", TestToday()});
    ASSERT_EQ(r.status, 200) << r.transportError << r.body;
    const json rows = r.json()["result"]["rows"];
    ASSERT_EQ(rows.size(), 4u) << "the other lists of the region are served: " << rows;
    std::size_t withoutStart = 0;
    for (const json& row : rows) {
        // The end of the period was not touched and must still be shown, even though the start
        // beside it is null.
        EXPECT_TRUE(row[3].is_string()) << row;
        if (row[2].is_null()) {
            ++withoutStart;
            EXPECT_EQ(row[0], "COMP02") << row;
            EXPECT_TRUE(row[4].is_null()) << "no day sorts as no day, not as 0: " << row;
        } else {
            EXPECT_TRUE(row[4].is_number()) << row;
        }
    }
    EXPECT_EQ(withoutStart, 1u) << rows;

    m_server->stop();
    const std::string text = log();
    // The shown start and DATA both come from the spoiled column, so the single note names both
    // fields. The list is identified by its buyer.
    const std::string note = "chave COMP02, campos DTINIVALITM,DATA";
    EXPECT_NE(text.find(note), std::string::npos) << text;
    // The first and the last place of the text are the same only when it occurs once.
    EXPECT_EQ(text.find(note), text.rfind(note)) << "noted once\n" << text;
}

// A fixture derived from MethodsTest is a suite of its own and does not run the tests of its base,
// so each one is instantiated separately with the back ends it applies to.
INSTANTIATE_TEST_SUITE_P(Backends, MethodsTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, ItemOrderTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
// How an answer is written does not depend on the database.
INSTANTIATE_TEST_SUITE_P(Backends, StalledReaderTest, ::testing::Values(BackendKind::Sqlite),
                         BackendName);
// SQLite has no statement deadline that would cancel a statement underway.
INSTANTIATE_TEST_SUITE_P(Backends, StatementTimeoutTest, ::testing::Values(BackendKind::Postgres),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, FittedRowsTest, ::testing::Values(BackendKind::Sqlite),
                         BackendName);
// Unlike its base fixture this suite runs on both back ends, because each has bad values that its
// columns accept.
INSTANTIATE_TEST_SUITE_P(Backends, BadStoredValuesTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
