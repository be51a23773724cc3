#include "Cli_sup03000_scorecard.h"
#include "Cli_sup03000_viewfilter.h"
#include "analysisrows.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::AnalysisItem;

namespace {

struct ExpectedScore
{
    const char* code;
    int products;
    int timesBest;
    double averagePercentAbove;
    double priceSum;
    double bestSum;
};

struct ScorecardCase
{
    const char* name;
    std::vector<AnalysisItem> items;
    std::string branch;
    std::vector<ExpectedScore> suppliers; //!< those with a price, in the order first met
    int products;
    double bestTotal;
    const char* cheapestSingle; //!< "" when none
};

// Worked by hand. Branch 0009 has no adjustments: the adjusted price is the unit price.
const ScorecardCase kCases[] = {
    // X: P1 best, P2 50 % above (30 against 20). Y: P1 20 % above, P2 and P3 best.
    {"two_suppliers_three_products",
     {{"P1", "X", 10.0}, {"P1", "Y", 12.0}, {"P2", "X", 30.0}, {"P2", "Y", 20.0}, {"P3", "Y", 5.0}},
     "0009",
     {{"X", 2, 1, 25.0, 40.0, 30.0}, {"Y", 3, 2, 20.0 / 3, 37.0, 35.0}},
     3,
     35.0,
     "Y"},
    // Both are best; equal figures keep the first met.
    {"ties",
     {{"P1", "X", 10.0}, {"P1", "Y", 10.0}},
     "0009",
     {{"X", 1, 1, 0, 10, 10}, {"Y", 1, 1, 0, 10, 10}},
     1,
     10.0,
     "X"},
    // A null or zero price is no quote; a product without any price counts nowhere.
    {"missing_prices",
     {{"P1", "X", std::nullopt}, {"P1", "Y", 0.0}, {"P1", "Z", 8.0}, {"P2", "X", std::nullopt}},
     "0009",
     {{"Z", 1, 1, 0, 8, 8}},
     1,
     8.0,
     "Z"},
    {"one_supplier",
     {{"P1", "X", 7.0}, {"P2", "X", 3.0}},
     "0009",
     {{"X", 2, 2, 0, 10, 10}},
     2,
     10.0,
     "X"},
    // Two rows of one supplier for a product (two brands): its lower price counts, once.
    {"a_supplier_quoting_a_product_twice",
     {{"P1", "X", 10.0, 0, "M1"}, {"P1", "X", 9.0, 0, "M2"}, {"P1", "Y", 12.0}},
     "0009",
     {{"X", 1, 1, 0, 9, 9}, {"Y", 1, 0, 100.0 / 3, 12, 9}},
     1,
     9.0,
     "X"},
    // Branch 0001: F1 +10 % makes 100 cost 110; F2 -10 % with 5 % PI makes 120 cost 102.
    {"adjusted_prices_of_the_branch",
     {{"P1", "F1", 100.0}, {"P1", "F2", 120.0, 5.0}},
     "0001",
     {{"F1", 1, 0, (110.0 - 102.0) / 102.0 * 100, 110, 102}, {"F2", 1, 1, 0, 102, 102}},
     1,
     102.0,
     "F2"},
    {"no_price_at_all", {{"P1", "X", std::nullopt}}, "0009", {}, 0, 0.0, ""},
};

class Scorecards : public testing::TestWithParam<ScorecardCase>
{
protected:
    ConsListPrecData data;
    BestPrices best;
};

} // namespace

TEST_P(Scorecards, SupplierFiguresAndTotals)
{
    const ScorecardCase& c = GetParam();
    pricelisttest::loadAnalysisItems(data, best, c.items, c.branch);
    const Scorecard card = scoreSuppliers(data.cdsProduto, best);
    std::vector<const SupplierScore*> scored;
    for (const SupplierScore& s : card.suppliers) {
        if (s.products > 0)
            scored.push_back(&s);
    }
    ASSERT_EQ(scored.size(), c.suppliers.size());
    for (std::size_t i = 0; i < scored.size(); ++i) {
        const SupplierScore& s = *scored[i];
        const ExpectedScore& e = c.suppliers[i];
        SCOPED_TRACE(e.code);
        EXPECT_EQ(s.code, e.code);
        EXPECT_EQ(s.name, std::string("Forn ") + e.code);
        EXPECT_EQ(s.products, e.products);
        EXPECT_EQ(s.timesBest, e.timesBest);
        EXPECT_NEAR(s.averagePercentAbove(), e.averagePercentAbove, 1e-9);
        EXPECT_NEAR(s.priceSum, e.priceSum, 1e-9);
        EXPECT_NEAR(s.bestSum, e.bestSum, 1e-9);
    }
    EXPECT_EQ(card.products, c.products);
    EXPECT_NEAR(card.bestTotal, c.bestTotal, 1e-9);
    EXPECT_EQ(card.cheapestSingle ? card.suppliers[*card.cheapestSingle].code : "",
              c.cheapestSingle);

    // The table the screen shows holds the same, one row per supplier with a price.
    platform::TClientDataSet table("cdsPlacarForn");
    defineFields(table, scorecardFields());
    table.LoadFromPacket(scorecardPacket(card));
    ASSERT_EQ(table.RecordCount(), static_cast<int>(c.suppliers.size()));
    for (const ExpectedScore& e : c.suppliers) {
        ASSERT_TRUE(table.Locate("CDFORNECED", {std::string(e.code)}));
        EXPECT_EQ(table.FieldByName("QTMELHOR").AsInteger(), e.timesBest);
        EXPECT_NEAR(table.FieldByName("PCACIMAMELHORES").AsFloat(),
                    (e.priceSum / e.bestSum - 1) * 100, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Scorecards, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScorecardCase>& info) {
                             return std::string(info.param.name);
                         });

// Only the rows shown count, measured against the list's best: a view filtered to X scores X
// alone, 50 % above on P2 where Y, hidden, is the best.
TEST_F(Scorecards, ScoresTheRowsShownAgainstTheListsBest)
{
    pricelisttest::loadAnalysisItems(
        data, best, {{"P1", "X", 10.0}, {"P1", "Y", 12.0}, {"P2", "X", 30.0}, {"P2", "Y", 20.0}},
        "0009");
    ViewFilter onlyX;
    onlyX.supplier = "X";
    data.cdsProduto.SetRowFilter(rowsPassing(data.cdsProduto, best, onlyX));
    const Scorecard card = scoreSuppliers(data.cdsProduto, best);
    ASSERT_EQ(card.suppliers.size(), 1U);
    EXPECT_EQ(card.suppliers[0].timesBest, 1);
    EXPECT_NEAR(card.suppliers[0].averagePercentAbove(), 25.0, 1e-9);
    EXPECT_NEAR(card.bestTotal, 30.0, 1e-9);
}
