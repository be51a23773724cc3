// The order price of one item through real HTTP on both back ends: SetItemCole with and without
// the check object (attempt id, value read, user), the conflict answer, the change records,
// GetItemCole and GetHistPrecoOrdem. The last test is the probe of two buyers storing the
// order price of one item at the same moment, round after round.
#include "serverfixture.h"

#include <atomic>
#include <barrier>
#include <map>
#include <thread>

using namespace servertest;
using nlohmann::json;

namespace {

// The tests work on the first item in ITEMCOLEPRECO key order. SetUp keeps its six key texts in
// m_key, and the helpers build their calls from them, so a test names only the price and the check
// object.
class OrderPriceTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // A return or skip in the base SetUp ends only that function, so this override must test
        // m_server itself before it touches the storage.
        if (!m_server) {
            return;
        }
        auto db = m_server->storage().acquire();
        // The column order is also the argument order of the calls, because the key is sent as it
        // is read here. ORDER BY makes the choice of item repeatable.
        auto row = db->query("SELECT CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, CDFORNECED,"
                             "       CDPRODUTO FROM ITEMCOLEPRECO"
                             " ORDER BY CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, CDFORNECED,"
                             "          CDPRODUTO");
        // A fatal failure in SetUp keeps the test body from running with an empty key.
        ASSERT_TRUE(row->next());
        for (int i = 0; i < 6; ++i) {
            m_key.push_back(std::string(row->text(i)));
        }
    }

    // Price first, then the six key texts, then the check as one eighth element. Without a check
    // the array has seven elements, which is a different call from one with an empty object.
    json setArgs(double price, const std::optional<json>& check = std::nullopt) const
    {
        json args = json::array({price});
        args.insert(args.end(), m_key.begin(), m_key.end());
        if (check) {
            args.push_back(*check);
        }
        return args;
    }

    HttpResult set(double price, const std::optional<json>& check = std::nullopt) const
    {
        return CallArgs(port(), "SetItemCole", setArgs(price, check));
    }

    //! GetItemCole's one row: [VRPRECOVNDORDEM, IDAPLICADO].
    json stored(const std::string& attempt = "") const
    {
        // The attempt goes as an optional seventh argument; an empty one is left out, and
        // IDAPLICADO then comes back false.
        json args = m_key;
        if (!attempt.empty()) {
            args.push_back(attempt);
        }
        HttpResult r = CallArgs(port(), "GetItemCole", args);
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
        return r.json()["result"]["rows"][0];
    }

    json history() const
    {
        HttpResult r = CallArgs(port(), "GetHistPrecoOrdem", m_key);
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
        return r.json()["result"];
    }

    std::string changeCount() const
    {
        // Counts the whole table, not just this item, and gives the number as text, so callers
        // compare it with "2" or "0".
        return QueryText(m_server->storage(), "SELECT COUNT(*) FROM ALTPRECOORDEM");
    }

    json m_key = json::array();
};

} // namespace

TEST_P(OrderPriceTest, SevenArgumentsStoreAsBeforeAndLeaveAChangeRecord)
{
    // Read before the store, because the change record must show this value as VRANTERIOR.
    const json before = stored()[0];
    HttpResult r = set(77.0);
    ASSERT_EQ(r.status, 200) << r.transportError << r.body;
    EXPECT_EQ(r.json(), json({{"result", nullptr}}));
    EXPECT_EQ(stored()[0], 77.0);

    const json h = history();
    const std::vector<std::string> names = {"DTALTERACAO", "CDUSUARIO", "VRANTERIOR", "VRNOVO"};
    ASSERT_EQ(h["fields"].size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(h["fields"][i]["name"], names[i]);
    }
    ASSERT_EQ(h["rows"].size(), 1u);
    // No check object was sent, so the record has an empty user.
    EXPECT_EQ(h["rows"][0][1], "");
    EXPECT_EQ(h["rows"][0][2], before);
    EXPECT_EQ(h["rows"][0][3], 77.0);
    EXPECT_GT(h["rows"][0][0].get<double>(), 46000.0) << "a moment of the host date scale";
}

TEST_P(OrderPriceTest, ARepeatedAttemptIsAnsweredAndNotAppliedAgain)
{
    const json first = {{"attempt", "a-1"}, {"user", "COMPRADOR1"}};
    ASSERT_EQ(set(10.0, first).status, 200);
    // Another buyer stores after it; the late repeat of the first attempt must not undo that.
    ASSERT_EQ(set(20.0, json{{"attempt", "b-1"}}).status, 200);
    HttpResult repeat = set(10.0, first);
    ASSERT_EQ(repeat.status, 200) << repeat.body;
    EXPECT_EQ(repeat.json(), json({{"result", nullptr}}));
    // Had the repeat been applied, the price would be back at 10.0 and the count below would be 3.
    EXPECT_EQ(stored()[0], 20.0);
    EXPECT_EQ(changeCount(), "2");

    // IDAPLICADO tells whether the attempt was ever applied, not whether its price still stands:
    // a-1 stays true although 20.0 has replaced its 10.0.
    EXPECT_EQ(stored("a-1")[1], true);
    EXPECT_EQ(stored("never-sent")[1], false);
    EXPECT_EQ(stored()[1], false);
}

TEST_P(OrderPriceTest, AStoredValueOtherThanTheOneReadIsAConflict)
{
    ASSERT_EQ(set(12.34).status, 200);
    struct Case
    {
        const char* name;
        json expected;
        int status;
    };
    // The order matters: the accepted case comes last because it changes the price to 50.0, while
    // both refusals expect 12.34 to be still stored.
    const std::vector<Case> cases = {
        {"read before the other buyer's store", 5.0, 409},
        {"read empty", nullptr, 409},
        {"read the stored value", 12.34, 200},
    };
    for (const Case& c : cases) {
        HttpResult r = set(50.0, json{{"expected", c.expected}, {"user", "COMPRADOR2"}});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
        if (c.status == 409) {
            const json error = r.json()["error"];
            EXPECT_EQ(error["code"], "CONFLITO");
            EXPECT_EQ(error["message"],
                      "O preço de venda à ordem deste item foi alterado por outro usuário para "
                      "12,34000. Confira e grave de novo.");
            EXPECT_EQ(error["stored"], 12.34);
            EXPECT_EQ(stored()[0], 12.34) << c.name << ": nothing stored";
        }
    }
    EXPECT_EQ(stored()[0], 50.0);
    const json h = history();
    // The two records are the opening store of 12.34 and the accepted 50.0.
    ASSERT_EQ(h["rows"].size(), 2u) << "the refused stores left no record";
    EXPECT_EQ(h["rows"][0][1], "COMPRADOR2") << "newest first";
    EXPECT_EQ(h["rows"][0][2], 12.34);
    EXPECT_EQ(h["rows"][0][3], 50.0);

    // An empty stored value is sent as null.
    auto db = m_server->storage().acquire();
    db->execute("UPDATE ITEMCOLEPRECO SET VRPRECOVNDORDEM = NULL");
    HttpResult r = set(1.0, json{{"expected", 50.0}});
    ASSERT_EQ(r.status, 409) << r.body;
    EXPECT_TRUE(r.json()["error"]["stored"].is_null());
    EXPECT_TRUE(stored()[0].is_null());
    // A null expected value matches an empty price, so null is a real comparison here; leaving the
    // key out makes none.
    EXPECT_EQ(set(1.0, json{{"expected", nullptr}}).status, 200);
}

TEST_P(OrderPriceTest, RefusesAnUnknownItemAndABadCheck)
{
    json unknown = m_key;
    // Only the product, the last part of the key, is replaced; the other five still belong to a
    // real item.
    unknown[5] = "XXXXXXXXXX";
    HttpResult r = CallArgs(port(), "GetItemCole", unknown);
    EXPECT_EQ(r.status, 404) << r.body;
    EXPECT_EQ(r.json()["error"]["code"], "ITEM_NAO_ENCONTRADO");

    struct Case
    {
        const char* name;
        json check;
    };
    const std::vector<Case> cases = {
        {"not an object", "a-1"},
        {"unknown key", json{{"tentativa", "a-1"}}},
        {"attempt not a text", json{{"attempt", 5}}},
        {"user too long", json{{"user", std::string(13, 'U')}}},
        {"expected not a number", json{{"expected", "12,34"}}},
    };
    for (const Case& c : cases) {
        HttpResult bad = set(3.0, c.check);
        EXPECT_EQ(bad.status, 400) << c.name << ": " << bad.body;
        EXPECT_EQ(bad.json()["error"]["code"], "ARGUMENTO_INVALIDO") << c.name;
    }
    // Price, six key texts and an empty check make eight arguments, the most allowed; the extra 1
    // makes nine.
    json nine = setArgs(3.0, json::object());
    nine.push_back(1);
    HttpResult tooMany = CallArgs(port(), "SetItemCole", nine);
    EXPECT_EQ(tooMany.status, 400);
    EXPECT_EQ(tooMany.json()["error"]["message"], "SetItemCole recebe 7 a 8 argumentos; vieram 9.");
    EXPECT_EQ(changeCount(), "0");
}

// Two buyers read the item's order price and store their own value with the value read, at the
// same moment, round after round. Nothing is lost when every acknowledged store is in the change
// records, each record starts from the value the one before it left (no store replaced a value
// its sender had not read), and the stored value is the last record's.
TEST_P(OrderPriceTest, TwoBuyersOnOneItemLoseNothing)
{
    const int rounds = 1000;
    // Both buyers meet here twice a round: after reading, so that neither stores before the other
    // has read, and after storing, so that neither reads the next round's value too early.
    std::barrier sync(2);
    std::map<std::string, double> acknowledged; // attempt -> value, both buyers
    std::mutex acknowledgedMutex;
    std::atomic<int> conflicts{0}, failures{0};
    auto buyer = [&](int who) {
        for (int round = 0; round < rounds; ++round) {
            const json read = stored()[0];
            sync.arrive_and_wait();
            const std::string attempt = std::to_string(who) + "-" + std::to_string(round);
            // Values never repeat between buyers or rounds (round 3 gives 31 and 32), so an equal
            // value in the records points to one store.
            const double value = round * 10 + who;
            HttpResult r = set(value, json{{"attempt", attempt},
                                           {"expected", read},
                                           {"user", "COMPRADOR" + std::to_string(who)}});
            if (r.status == 200) {
                // Locked only after the answer has arrived, so the mutex guards the map without
                // putting the two requests in sequence.
                const std::lock_guard lock(acknowledgedMutex);
                acknowledged[attempt] = value;
            } else if (r.status == 409) {
                ++conflicts;
            } else {
                ++failures;
                // This failure does not leave the loop: a buyer that returned here would leave the
                // other waiting at the barrier for good.
                ADD_FAILURE() << r.status << " " << r.transportError << r.body;
            }
            sync.arrive_and_wait();
        }
    };
    std::thread one(buyer, 1), two(buyer, 2);
    one.join();
    two.join();

    auto db = m_server->storage().acquire();
    auto rows = db->query("SELECT IDTENTATIVA, VRANTERIOR, VRNOVO FROM ALTPRECOORDEM"
                          " ORDER BY NRALTPRECOORDEM");
    std::size_t records = 0;
    std::optional<double> last;
    bool first = true;
    while (rows->next()) {
        const std::string attempt(rows->text(0));
        // Checked with count first, since the operator[] below would add a missing attempt to the
        // map and spoil the size compared after the loop.
        ASSERT_TRUE(acknowledged.count(attempt)) << attempt << " stored but not acknowledged";
        EXPECT_EQ(rows->real(2), acknowledged[attempt]);
        // The first record starts from the price the item had before the test, so there is no
        // earlier record to compare it with.
        if (!first) {
            ASSERT_FALSE(rows->isNull(1));
            EXPECT_EQ(rows->real(1), *last) << attempt << " replaced a value it had not read";
        }
        first = false;
        last = rows->real(2);
        ++records;
    }
    EXPECT_EQ(records, acknowledged.size()) << "every acknowledged store has its record";
    // Stops the test when no record was read, before last is dereferenced.
    ASSERT_TRUE(last);
    EXPECT_EQ(stored()[0], *last);
    EXPECT_EQ(failures, 0);
    // Both read the same value each round, so exactly one of the two stores goes through.
    EXPECT_EQ(records, static_cast<std::size_t>(rounds));
    EXPECT_EQ(conflicts, rounds);
    std::printf("[ probe ] %s: %d rounds, %zu acknowledged, %d refused with 409, 0 lost\n",
                GetParam() == BackendKind::Sqlite ? "SQLite" : "PostgreSQL", rounds,
                acknowledged.size(), conflicts.load());
}

INSTANTIATE_TEST_SUITE_P(Backends, OrderPriceTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
