// GetHistoricoPreco through real HTTP on both back ends: the periods and suppliers of a
// product's earlier lists, newest first, as the stored items give them; the buyer's lists only;
// a product quoted in no earlier list; the adjustment of the branch; and the errors.
#include "serverfixture.h"

#include <set>

using namespace servertest;
using nlohmann::json;

namespace {

class HistoryTest : public ServerTest
{
protected:
    //! Enough items that some products are quoted in every week of the demo data.
    ServerSetup setup() const override
    {
        ServerSetup s;
        s.demoItems = 400;
        return s;
    }

    json call(const json& args)
    {
        HttpResult r = CallArgs(port(), "GetHistoricoPreco", args);
        EXPECT_EQ(r.status, 200) << r.transportError << r.body;
        return r.json()["result"];
    }

    //! A product of region 002 whose items lie in the most, or in the fewest, validity periods
    //! of the region up to the current week (a condition on the count of periods).
    std::string productWithPeriods(const std::string& having)
    {
        return QueryText(m_server->storage(),
                         "SELECT I.CDPRODUTO FROM ITEMCOLEPRECO I JOIN COLEPRECO C"
                         "    ON C.CDFILIAL = I.CDFILIAL AND C.NRCOLEPRECO = I.NRCOLEPRECO"
                         " WHERE I.CDREGIAO = '002' AND C.DTINIVALCOLE <= '2026-12-13'"
                         " GROUP BY I.CDPRODUTO HAVING " +
                             having + " ORDER BY I.CDPRODUTO LIMIT 1");
    }

    //! Items of the product in region 002 lists begun by the current week, as stored.
    int storedItems(const std::string& product, const std::string& buyer)
    {
        return std::stoi(QueryText(
            m_server->storage(), "SELECT COUNT(*) FROM ITEMCOLEPRECO I JOIN COLEPRECO C"
                                 "    ON C.CDFILIAL = I.CDFILIAL AND C.NRCOLEPRECO = I.NRCOLEPRECO"
                                 " WHERE I.CDREGIAO = '002' AND I.CDPRODUTO = '" +
                                     product + "' AND C.DTINIVALCOLE <= '2026-12-13'" +
                                     (buyer.empty() ? "" : " AND C.CDOPERADOR = '" + buyer + "'")));
    }
};

// kWeekStart is Sunday 13/12/2026, the demo data's current week.
constexpr double kCurrentList = kWeekStart;

} // namespace

TEST_P(HistoryTest, GivesEveryEarlierListOfTheProductNewestFirst)
{
    const std::string product = productWithPeriods("COUNT(DISTINCT C.DTINIVALCOLE) > 1");
    ASSERT_FALSE(product.empty()) << "the demo data quotes some products in several weeks";
    const json packet = call(json::array({"002", "", product, kCurrentList, "0001"}));
    const std::vector<std::string> names = {
        "DTINIVALCOLE", "DTFINVALCOLE", "CDPRODUTO",   "CDFORNECED",      "NMFANTFORN",
        "CDMARCA",      "VRPRECUNIITM", "VRPERPIFORN", "VRPERAJTFORNFIL", "IDCONSPERPIAJPR"};
    ASSERT_EQ(packet["fields"].size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(packet["fields"][i]["name"], names[i]);
    const json& rows = packet["rows"];
    EXPECT_EQ(static_cast<int>(rows.size()), storedItems(product, ""));
    std::set<double> periods;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double start = rows[i][0].get<double>();
        EXPECT_LE(start, kCurrentList);
        EXPECT_LE(start, rows[i][1].get<double>());
        if (i > 0) {
            EXPECT_LE(start, rows[i - 1][0].get<double>()) << "newest period first";
        }
        EXPECT_EQ(rows[i][2].get<std::string>(), product);
        EXPECT_FALSE(rows[i][3].get<std::string>().empty());
        EXPECT_FALSE(rows[i][4].get<std::string>().empty()) << "the supplier's name";
        periods.insert(start);
    }
    EXPECT_GT(periods.size(), 1u);
    // Reaching back from an earlier list leaves the later ones out.
    const json earlier = call(json::array({"002", "", product, kCurrentList - 7, "0001"}));
    for (const json& row : earlier["rows"])
        EXPECT_LE(row[0].get<double>(), kCurrentList - 7);
    EXPECT_LT(earlier["rows"].size(), rows.size());
}

TEST_P(HistoryTest, OnlyTheBuyersListsAndAProductNeverQuotedBefore)
{
    const std::string product = productWithPeriods("COUNT(DISTINCT C.DTINIVALCOLE) > 1");
    const json one = call(json::array({"002", "COMP01", product, kCurrentList, ""}));
    EXPECT_EQ(static_cast<int>(one["rows"].size()), storedItems(product, "COMP01"));
    EXPECT_LE(one["rows"].size(),
              call(json::array({"002", "", product, kCurrentList, ""}))["rows"].size());
    // Without a branch no adjustment applies.
    for (const json& row : one["rows"])
        EXPECT_TRUE(row[8].is_null());

    // Quoted in the current week alone: the history holds that list only.
    const std::string once =
        productWithPeriods("MAX(C.DTINIVALCOLE) = '2026-12-13' AND COUNT(DISTINCT "
                           "C.DTINIVALCOLE) = 1");
    ASSERT_FALSE(once.empty());
    const json onceHistory = call(json::array({"002", "", once, kCurrentList, ""}));
    ASSERT_FALSE(onceHistory["rows"].empty());
    for (const json& row : onceHistory["rows"])
        EXPECT_EQ(row[0].get<double>(), kCurrentList);
    EXPECT_TRUE(call(json::array({"002", "", once, kCurrentList - 7, ""}))["rows"].empty());
    EXPECT_TRUE(call(json::array({"002", "", "NAOEXISTE", kCurrentList, ""}))["rows"].empty());
}

TEST_P(HistoryTest, CarriesTheAdjustmentOfTheBranchWhosePeriodMeetsTheList)
{
    // A supplier with an adjustment in branch 0001 that covers the current week.
    const std::string supplier = QueryText(
        m_server->storage(), "SELECT A.CDFORNECED FROM AJPRFORFIL A JOIN ITEMCOLEPRECO I"
                             "    ON I.CDFORNECED = A.CDFORNECED AND I.CDREGIAO = '002'"
                             " WHERE A.CDFILIAL = '0001' AND A.DTINIAJPRFORFIL <= '2026-12-19'"
                             "   AND A.DTFINAJPRFORFIL >= '2026-12-13'"
                             " ORDER BY A.CDFORNECED LIMIT 1");
    ASSERT_FALSE(supplier.empty());
    const std::string product = QueryText(
        m_server->storage(), "SELECT I.CDPRODUTO FROM ITEMCOLEPRECO I JOIN COLEPRECO C"
                             "    ON C.CDFILIAL = I.CDFILIAL AND C.NRCOLEPRECO = I.NRCOLEPRECO"
                             " WHERE I.CDREGIAO = '002' AND C.DTINIVALCOLE = '2026-12-13'"
                             "   AND I.CDFORNECED = '" +
                                 supplier + "' ORDER BY I.CDPRODUTO LIMIT 1");
    ASSERT_FALSE(product.empty());
    const std::string percent = QueryText(
        m_server->storage(), "SELECT VRPERAJTFORNFIL FROM AJPRFORFIL WHERE CDFILIAL = '0001'"
                             " AND CDFORNECED = '" +
                                 supplier +
                                 "' AND DTINIAJPRFORFIL <= '2026-12-19'"
                                 " AND DTFINAJPRFORFIL >= '2026-12-13'"
                                 " ORDER BY DTINIAJPRFORFIL DESC LIMIT 1");
    bool found = false;
    const json history = call(json::array({"002", "", product, kCurrentList, "0001"}));
    for (const json& row : history["rows"]) {
        if (row[0].get<double>() != kCurrentList || row[3].get<std::string>() != supplier)
            continue;
        found = true;
        ASSERT_FALSE(row[8].is_null());
        EXPECT_DOUBLE_EQ(row[8].get<double>(), std::stod(percent));
    }
    EXPECT_TRUE(found);
}

// Every product of the current list and the one before it, for the column that compares them.
TEST_P(HistoryTest, AnEmptyProductGivesEveryProductOfTheLastTwoLists)
{
    const json packet = call(json::array({"002", "", "", kCurrentList, ""}));
    const int stored = std::stoi(QueryText(
        m_server->storage(), "SELECT COUNT(*) FROM ITEMCOLEPRECO I JOIN COLEPRECO C"
                             "    ON C.CDFILIAL = I.CDFILIAL AND C.NRCOLEPRECO = I.NRCOLEPRECO"
                             " WHERE I.CDREGIAO = '002' AND C.DTINIVALCOLE IN ('2026-12-13',"
                             " '2026-12-06')"));
    EXPECT_EQ(static_cast<int>(packet["rows"].size()), stored);
    std::set<double> lists;
    for (const json& row : packet["rows"])
        lists.insert(row[0].get<double>());
    EXPECT_EQ(lists, (std::set<double>{kCurrentList - 7, kCurrentList}));
}

TEST_P(HistoryTest, RefusesAMissingRegionAndBadArguments)
{
    struct Case
    {
        json args;
        const char* code;
    };
    for (const Case& c :
         {Case{json::array({"", "", "P1", kCurrentList, ""}), "REGIAO_NAO_INFORMADA"},
          Case{json::array({"002", "", "P1", kCurrentList}), "NUMERO_DE_ARGUMENTOS"},
          Case{json::array({"002", "", "P1", "hoje", ""}), "ARGUMENTO_INVALIDO"}}) {
        HttpResult r = CallArgs(port(), "GetHistoricoPreco", c.args);
        EXPECT_EQ(r.status, 400) << c.args.dump();
        EXPECT_EQ(r.json()["error"]["code"], c.code) << r.body;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);
