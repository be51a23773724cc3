// GetPrazoPgtoLista through real HTTP on both back ends: the terms of every item of a list
// selection in one packet, the same terms GetPrazoPgto gives item by item, only items of the
// selection, and the errors of a missing region or a reversed period.
#include "serverfixture.h"

#include <map>
#include <set>

using namespace servertest;
using nlohmann::json;

namespace {

using ItemKey = std::vector<std::string>; //!< branch, collection, supplier, product, brand, region

class PaymentBatchTest : public ServerTest
{
protected:
    json call(const json& args)
    {
        HttpResult r = CallArgs(port(), "GetPrazoPgtoLista", args);
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
        return r.json()["result"];
    }

    //! The terms of a packet by item key, (percentage, days) in packet order.
    static std::map<ItemKey, std::vector<std::pair<double, double>>> byItem(const json& packet)
    {
        std::map<ItemKey, std::vector<std::pair<double, double>>> terms;
        for (const json& row : packet["rows"]) {
            ItemKey key;
            for (int i = 0; i < 6; ++i)
                key.push_back(row[i].get<std::string>());
            terms[key].emplace_back(row[6].get<double>(), row[7].get<double>());
        }
        return terms;
    }

    //! Item keys of GetProduto for the region and week, every buyer or one.
    std::set<ItemKey> itemsOfList(const std::string& buyer)
    {
        HttpResult r = CallArgs(port(), "GetProduto",
                                json::array({kWeekStart, kWeekEnd, 1.0, "002", "SUP", "0001", "T",
                                             buyer, false, false}));
        EXPECT_EQ(r.status, 200) << r.body;
        std::set<ItemKey> keys;
        // Item packet order: CDFILIAL, NRCOLEPRECO, CDREGIAO, CDFORNECED, CDPRODUTO, CDMARCA.
        const json body = r.json();
        for (const json& row : body["result"][0]["rows"]) {
            ItemKey key;
            for (const int column : {0, 1, 3, 4, 5, 2})
                key.push_back(row[column].get<std::string>());
            keys.insert(key);
        }
        return keys;
    }
};

} // namespace

TEST_P(PaymentBatchTest, GivesTheTermsOfEveryItemOfTheSelectionAsGetPrazoPgtoDoes)
{
    const json packet = call(json::array({"002", kWeekStart, kWeekEnd, ""}));
    const std::vector<std::string> names = {"CDFILIAL",     "NRCOLEPRECO", "CDFORNECED",
                                            "CDPRODUTO",    "CDMARCA",     "CDREGIAO",
                                            "VRPERCPGTCOL", "NRDIASPGTCOL"};
    ASSERT_EQ(packet["fields"].size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(packet["fields"][i]["name"], names[i]);

    const auto terms = byItem(packet);
    ASSERT_GE(terms.size(), 2u) << "the demo data has items paid by a payment form";
    const std::set<ItemKey> items = itemsOfList("");
    for (const auto& [key, schedule] : terms) {
        EXPECT_TRUE(items.count(key))
            << key[0] << "/" << key[1] << "/" << key[2] << "/" << key[3] << "/" << key[4];
        for (std::size_t i = 1; i < schedule.size(); ++i)
            EXPECT_LT(schedule[i - 1].second, schedule[i].second);
    }
    // The same terms as the call of one item (arguments: branch, collection, region, supplier,
    // product, brand), for a few items.
    int checked = 0;
    for (const auto& [key, schedule] : terms) {
        if (checked++ == 3)
            break;
        const json one = CallArgs(port(), "GetPrazoPgto",
                                  json::array({key[0], key[1], key[5], key[2], key[3], key[4]}))
                             .json()["result"];
        EXPECT_EQ(byItem(one).at(key), schedule);
    }
}

TEST_P(PaymentBatchTest, BuyerAndPeriodNarrowTheSelection)
{
    const auto all = byItem(call(json::array({"002", kWeekStart, kWeekEnd, ""})));
    const auto one = byItem(call(json::array({"002", kWeekStart, kWeekEnd, "COMP01"})));
    ASSERT_FALSE(one.empty());
    EXPECT_LT(one.size(), all.size());
    const std::set<ItemKey> items = itemsOfList("COMP01");
    for (const auto& [key, schedule] : one) {
        EXPECT_TRUE(items.count(key));
        EXPECT_EQ(all.at(key), schedule);
    }
    // A week without price lists, and a region without items.
    EXPECT_TRUE(call(json::array({"002", kWeekStart - 70, kWeekEnd - 70, ""}))["rows"].empty());
    EXPECT_TRUE(call(json::array({"999", kWeekStart, kWeekEnd, ""}))["rows"].empty());
}

TEST_P(PaymentBatchTest, RefusesAMissingRegionAReversedPeriodAndBadArguments)
{
    struct Case
    {
        json args;
        const char* code;
    };
    for (const Case& c :
         {Case{json::array({"", kWeekStart, kWeekEnd, ""}), "REGIAO_NAO_INFORMADA"},
          Case{json::array({"002", kWeekEnd, kWeekStart, ""}), "VALIDADE_INVALIDA"},
          Case{json::array({"002", kWeekStart, kWeekEnd}), "NUMERO_DE_ARGUMENTOS"},
          Case{json::array({"0002", kWeekStart, kWeekEnd, ""}), "ARGUMENTO_INVALIDO"}}) {
        HttpResult r = CallArgs(port(), "GetPrazoPgtoLista", c.args);
        EXPECT_EQ(r.status, 400) << c.args.dump();
        EXPECT_EQ(r.json()["error"]["code"], c.code) << r.body;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PaymentBatchTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
