#include "analysisrows.h"
#include "tablescan.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::AnalysisItem;

namespace {

struct SpreadCase
{
    const char* name;
    std::vector<AnalysisItem> items;
    std::string branch;
    //! Per item, in item order: quotes, lowest, mean, highest of its product (none: empty).
    std::vector<std::optional<QuoteSpread>> expected;
};

class Spread : public testing::TestWithParam<SpreadCase>
{
protected:
    ConsListPrecData data;
    BestPrices best;
};

// Worked by hand: F1 +10 % and F2 -10 % with PI deducted in 0001, F3 +50 % in 0002 only.
const SpreadCase kCases[] = {
    {"three_quotes",
     {{"P1", "X", 10.0}, {"P1", "Y", 20.0}, {"P1", "Z", 60.0}},
     "0001",
     {QuoteSpread{3, 10, 30, 60}, QuoteSpread{3, 10, 30, 60}, QuoteSpread{3, 10, 30, 60}}},
    {"ties_count_each_quote",
     {{"P1", "X", 8.0}, {"P1", "Y", 8.0}},
     "0001",
     {QuoteSpread{2, 8, 8, 8}, QuoteSpread{2, 8, 8, 8}}},
    // A null or zero price is no quote: it is neither counted nor averaged.
    {"missing_prices_are_not_quotes",
     {{"P1", "X", std::nullopt}, {"P1", "Y", 0.0}, {"P1", "Z", 20.0}, {"P1", "W", 30.0}},
     "0001",
     {QuoteSpread{2, 20, 25, 30}, QuoteSpread{2, 20, 25, 30}, QuoteSpread{2, 20, 25, 30},
      QuoteSpread{2, 20, 25, 30}}},
    {"product_without_a_price_shows_nothing",
     {{"P1", "X", std::nullopt}, {"P2", "Y", 5.0}},
     "0001",
     {std::nullopt, QuoteSpread{1, 5, 5, 5}}},
    {"one_supplier", {{"P1", "X", 99.0}}, "0001", {QuoteSpread{1, 99, 99, 99}}},
    // 100 +10 % = 110; 120 with 5 % PI, -10 % = 102.
    {"adjusted_prices_are_spread",
     {{"P1", "F1", 100.0}, {"P1", "F2", 120.0, 5.0}, {"P2", "F1", 10.0}},
     "0001",
     {QuoteSpread{2, 102, 106, 110}, QuoteSpread{2, 102, 106, 110}, QuoteSpread{1, 11, 11, 11}}},
    // The branch of the load decides the adjustments: in 0002 F1 has none and F3 +50 %.
    {"branch_adjustments",
     {{"P1", "F1", 100.0}, {"P1", "F3", 80.0}},
     "0002",
     {QuoteSpread{2, 100, 110, 120}, QuoteSpread{2, 100, 110, 120}}},
};

} // namespace

TEST_P(Spread, FieldsShowTheQuotesOfTheRowsProduct)
{
    const SpreadCase& c = GetParam();
    pricelisttest::loadAnalysisItems(data, best, c.items, c.branch);
    ASSERT_EQ(data.cdsProduto.RecordCount(), static_cast<int>(c.expected.size()));
    int i = 0;
    for (data.cdsProduto.First(); !data.cdsProduto.Eof(); data.cdsProduto.Next(), ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const std::optional<QuoteSpread>& e = c.expected[static_cast<std::size_t>(i)];
        const platform::TField& quotes = data.cdsProduto.FieldByName("QTCOTACOES");
        ASSERT_EQ(quotes.IsNull(), !e.has_value());
        for (const char* f : {"VRPRECMINIMO", "VRPRECMEDIO", "VRPRECMAXIMO"})
            EXPECT_EQ(data.cdsProduto.FieldByName(f).IsNull(), !e.has_value()) << f;
        if (!e)
            continue;
        EXPECT_EQ(quotes.AsInteger(), e->quotes);
        EXPECT_NEAR(data.cdsProduto.FieldByName("VRPRECMINIMO").AsFloat(), e->lowest, 1e-9);
        EXPECT_NEAR(data.cdsProduto.FieldByName("VRPRECMEDIO").AsFloat(), e->mean, 1e-9);
        EXPECT_NEAR(data.cdsProduto.FieldByName("VRPRECMAXIMO").AsFloat(), e->highest, 1e-9);
        // The lowest quote is the best price the marks use.
        EXPECT_NEAR(*best.bestOf(data.cdsProduto.FieldByName("CDPRODUTO").AsString()), e->lowest,
                    1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Spread, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SpreadCase>& info) {
                             return std::string(info.param.name);
                         });

// The sort keys of the grid read the same figures as the calculated fields, position by position.
TEST_F(Spread, SortKeysAgreeWithTheFields)
{
    pricelisttest::loadAnalysisItems(
        data, best,
        {{"P2", "X", 4.0}, {"P1", "Y", 10.0}, {"P2", "Z", std::nullopt}, {"P1", "X", 30.0}},
        "0001");
    const platform::TTableScan scan(data.cdsProduto);
    for (const FieldDef& def : spreadFields()) {
        SCOPED_TRACE(def.name);
        const std::vector<double> keys = spreadKeys(best, def.name, scan).value();
        ASSERT_EQ(keys.size(), 4U);
        for (data.cdsProduto.First(); !data.cdsProduto.Eof(); data.cdsProduto.Next())
            EXPECT_DOUBLE_EQ(keys[static_cast<std::size_t>(data.cdsProduto.RecNo() - 1)],
                             data.cdsProduto.FieldByName(def.name).AsFloat());
    }
    EXPECT_FALSE(spreadKeys(best, "NMPRODUTO", scan).has_value());
}
