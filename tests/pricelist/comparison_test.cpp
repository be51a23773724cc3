/*
 * Loads small item packets into cdsProduto with the price handlers attached, and compares each
 * row's best mark and percentage above the best with hand-worked results. BestPriceMarks::load
 * does the set-up: adjustment periods first, then the calculation handler and the rows, and the
 * best prices last, because they are computed from the loaded rows. The same fixture also checks
 * that the pass over stored rows and the price breakdown agree exactly with the calculated field
 * VRPRECAJUST. The remaining tests need no table: they cover the numbering of text codes, the mark
 * as a plain function, the percentage's display format and the breakdown's wording.
 */
#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_breakdown.h"
#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_textids.h"
#include "analysisrows.h"
#include "format.h"
#include "itempacket.h"
#include "tablescan.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::ItemRow;

namespace {

//! One item row: product, supplier and unit price (none: null), PI percentage.
struct Item
{
    const char* product;
    const char* supplier;
    // Null and 0.0 are different inputs: null leaves VRPRECUNIITM out of the row, 0.0 stores a
    // zero. Both must count as having no price.
    std::optional<double> unitPrice;
    double pi = 0;
};

//! What a row must show: the best mark, or the percentage above the best (none: empty).
struct Expected
{
    // False with an empty percentAbove describes a row without a usable price; false with a number
    // is a dearer row.
    bool best;
    std::optional<double> percentAbove;
};

struct MarkCase
{
    // Becomes the suffix of the generated test's name, so it must be unique in the list and hold
    // just letters, digits and underscores.
    const char* name;
    std::vector<Item> items;
    std::string branch;
    std::vector<Expected> expected; //!< one per item, in item order
};

// Holds the tables and the best prices for one test. The calculation handler refers back to both
// members, so they have to live as long as the table is read.
class BestPriceMarks : public testing::TestWithParam<MarkCase>
{
protected:
    // Leaves cdsProduto open with its marks ready to read. The periods go in before the rows
    // because the price calculation looks them up for each supplier.
    void load(const MarkCase& c)
    {
        data.cdsPerAjusteForn.LoadFromPacket(pricelisttest::analysisPeriodsPacket());
        std::vector<ItemRow> rows;
        int n = 0;
        for (const Item& item : c.items) {
            ItemRow row{{"CDPRODUTO", std::string(item.product)},
                        {"CDFORNECED", std::string(item.supplier)},
                        {"VRPERPIFORN", item.pi},
                        // Keeps the rows in item order under ORDENA.
                        {"NMPRODUTO", std::string(1, static_cast<char>('A' + n++))}};
            // Without the key the packet carries no value and the field stays null, which a 0.0
            // would not show.
            if (item.unitPrice)
                row["VRPRECUNIITM"] = *item.unitPrice;
            rows.push_back(row);
        }
        // The branch is copied into the handler, since the handler runs again whenever a row is
        // calculated, long after this call; best is reached through this, so later calculations
        // see the computed result.
        data.cdsProduto.OnCalcFields = [this, branch = c.branch](platform::TClientDataSet& t) {
            calculateItemPrices(t, data.cdsPerAjusteForn, branch);
            calculateComparison(t, best);
        };
        data.cdsProduto.LoadFromPacket(pricelisttest::itemPacket(rows));
        // Needs the loaded rows and the periods, so it runs last. It gets the same branch as the
        // handler; with another one the marks and the displayed prices would rest on different
        // adjustments.
        best.compute(data.cdsProduto, data.cdsPerAjusteForn, c.branch);
    }

    ConsListPrecData data;
    BestPrices best;
};

} // namespace

TEST_P(BestPriceMarks, MarkTheLowestPayablePriceOfEachProduct)
{
    const MarkCase& c = GetParam();
    load(c);
    // Stops the test here on a mismatch, because the loop below indexes c.expected by row and
    // would run past its end.
    ASSERT_EQ(data.cdsProduto.RecordCount(), static_cast<int>(c.expected.size()));
    int i = 0;
    for (data.cdsProduto.First(); !data.cdsProduto.Eof(); data.cdsProduto.Next(), ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Expected& e = c.expected[static_cast<std::size_t>(i)];
        const BestPriceMark mark = best.markOfRecord(data.cdsProduto);
        EXPECT_EQ(mark.best, e.best);
        const platform::TField& percent = data.cdsProduto.FieldByName("PCACIMAMELHOR");
        // Fatal on purpose: a percentage that is missing where one is due must not go on to the
        // numeric comparison. Best rows and rows without a price both have to be null here.
        ASSERT_EQ(percent.IsNull(), !e.percentAbove.has_value());
        if (e.percentAbove) {
            EXPECT_NEAR(percent.AsFloat(), *e.percentAbove, 1e-9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BestPriceMarks,
    testing::Values(MarkCase{"cheaper_row_is_best_other_above",
                             {{"P1", "X", 10.0}, {"P1", "Y", 12.5}},
                             "0001",
                             {{true, {}}, {false, 25.0}}},
                    MarkCase{"ties_mark_every_tied_row",
                             {{"P1", "X", 8.0}, {"P1", "Y", 10.0}, {"P1", "Z", 8.0}},
                             "0001",
                             {{true, {}}, {false, 25.0}, {true, {}}}},
                    MarkCase{"equal_at_the_five_decimals_shown_is_a_tie",
                             {{"P1", "X", 10.000001}, {"P1", "Y", 10.000004}},
                             "0001",
                             {{true, {}}, {true, {}}}},
                    MarkCase{"rows_without_a_price_are_neither_best_nor_above",
                             {{"P1", "X", std::nullopt}, {"P1", "Y", 0.0}, {"P1", "Z", 20.0}},
                             "0001",
                             {{false, {}}, {false, {}}, {true, {}}}},
                    MarkCase{"product_without_any_price_has_no_mark",
                             {{"P1", "X", std::nullopt}},
                             "0001",
                             {{false, {}}}},
                    MarkCase{"one_supplier_is_the_best", {{"P1", "X", 99.0}}, "0001", {{true, {}}}},
                    MarkCase{"products_compared_apart",
                             {{"P1", "X", 10.0}, {"P2", "Y", 20.0}, {"P2", "X", 40.0}},
                             "0001",
                             {{true, {}}, {true, {}}, {false, 100.0}}},
                    // F1 +10 % makes 100 cost 110; F2 -10 % with 5 % PI makes 120 cost 102.
                    MarkCase{"the_adjusted_price_decides",
                             {{"P1", "F1", 100.0}, {"P1", "F2", 120.0, 5.0}},
                             "0001",
                             {{false, 110.0 / 102.0 * 100 - 100}, {true, {}}}},
                    MarkCase{"supplier_code_matches_whatever_the_letter_case",
                             {{"P1", "f1", 100.0}, {"P1", "X", 105.0}},
                             "0001",
                             {{false, 110.0 / 105.0 * 100 - 100}, {true, {}}}},
                    // Branch 0002: F1 has no adjustment there, F3 +50 %.
                    MarkCase{"adjustments_of_the_load_branch_only",
                             {{"P1", "F1", 100.0}, {"P1", "F3", 80.0}},
                             "0002",
                             {{true, {}}, {false, 20.0}}}),
    [](const testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// The pass over the stored rows forms each price exactly as the calculated field does, in
// whatever order the index shows the rows (here the product names run against packet order).
TEST_F(BestPriceMarks, PassAgreesWithTheCalculatedFieldRowByRow)
{
    // This runs outside the parameter list, where GetParam() is not available, so the case is
    // built by hand; the name and expected results stay empty because load() reads neither.
    MarkCase c{"", {}, "0001", {}};
    const char* suppliers[] = {"F1", "F2", "F3", "X"};
    // The three moduli 3, 4 and 7 mix products, suppliers and missing prices. For i = 1 the row is
    // P2 from F2 at 0.37 * 39 = 14.43 with 1.5 % PI, so its price becomes 14.43 * (1 - 0.10 -
    // 0.015) = 12.77055.
    for (int i = 0; i < 40; ++i)
        c.items.push_back({i % 3 == 0 ? "P1" : "P2", suppliers[i % 4],
                           i % 7 == 0 ? std::nullopt : std::optional(0.37 * (40 - i)), 1.5 * i});
    load(c);
    const platform::TTableScan scan(data.cdsProduto);
    // value() throws if no keys come back, which fails the test before anything is indexed.
    const std::vector<double> keys = best.valueKeys(scan).value();
    // RecNo counts from 1 and the vector from 0. The comparison is exact, without tolerance: two
    // formulas that differ in the last bit could break ties differently.
    for (data.cdsProduto.First(); !data.cdsProduto.Eof(); data.cdsProduto.Next())
        EXPECT_EQ(keys[static_cast<std::size_t>(data.cdsProduto.RecNo() - 1)],
                  data.cdsProduto.FieldByName("VRPRECAJUST").AsFloat());
}

// Codes are numbered in the order met, through the table's growth, short and long alike.
TEST(TextIds, NumbersEveryDistinctCodeOnce)
{
    // Far more codes follow than the 4 given here: 500 from the loop and the empty one.
    TextIds ids(4);
    std::vector<std::string> codes;
    // Every seventh code is 30 letters and the number, the others the number alone, so i = 7 gives
    // a 31-character code and i = 8 gives "8".
    for (int i = 0; i < 500; ++i)
        codes.push_back(i % 7 == 0 ? std::string(30, 'A') + std::to_string(i) : std::to_string(i));
    // The empty string is a code like the others and gets the next number, 500.
    codes.emplace_back();
    // The first pass must add each code, the second must find it again under the same number and
    // add nothing.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            bool added = false;
            EXPECT_EQ(ids.idOf(codes[i], added), i) << codes[i];
            EXPECT_EQ(added, pass == 0);
        }
    }
    EXPECT_EQ(ids.size(), codes.size());
    // 76 is not a multiple of 7, so it was stored in the short form, at position 76.
    EXPECT_EQ(ids.find("76"), 76U);
    EXPECT_EQ(ids.find(std::string(30, 'A') + "7"), 7U);
    EXPECT_EQ(ids.find("nao existe"), TextIds::kNone);
    // The 30 letters alone are just the beginning of stored codes; a lookup that compared a prefix
    // would wrongly find one.
    EXPECT_EQ(ids.find(std::string(30, 'A')), TextIds::kNone);
}

TEST(BestPriceMark, BranchModeReadsTheSameValue)
{
    // The branch unit price is the adjusted price; a mark depends only on the value.
    EXPECT_TRUE(bestPriceMark(10.0, 10.0).best);
    // A missing price is never the best, even though a best price exists.
    EXPECT_FALSE(bestPriceMark(std::nullopt, 10.0).best);
    EXPECT_NEAR(*bestPriceMark(15.0, 10.0).percentAbove, 50.0, 1e-12);
}

TEST(PercentAboveFormat, OneDecimalAndTheSign)
{
    // Takes the first entry of comparisonFields(), so reordering that list changes which format is
    // checked.
    const FieldDef& def = comparisonFields().front();
    EXPECT_EQ(platform::FormatFloat(def.displayFormat, 12.5), "12,5 %");
    // A row barely above the best still shows a number: 0.04 rounds down to 0,0 instead of leaving
    // the cell blank.
    EXPECT_EQ(platform::FormatFloat(def.displayFormat, 0.04), "0,0 %");
}

// ---- What a price is made of ------------------------------------------------------------------

namespace {

struct BreakdownCase
{
    const char* name;
    double unitPrice;
    double pi;
    // Empty stands for a supplier without an adjustment period in the branch.
    std::optional<PriceAdjustment> adjustment;
    const char* line;
};

class Breakdown : public testing::TestWithParam<BreakdownCase>
{
};

} // namespace

TEST_P(Breakdown, ShowsTheNumbersOfTheCalculation)
{
    const BreakdownCase& c = GetParam();
    std::optional<AdjustmentSource> source;
    if (c.adjustment) {
        // The two dates are day numbers 30 days apart; they appear in the expected lines as
        // 09/12/2025 and 08/01/2026.
        source = AdjustmentSource{*c.adjustment, "0001", 46000.0, 46030.0};
    }
    const PriceBreakdown b = priceBreakdown(c.unitPrice, c.pi, source);
    // Exact equality: the breakdown has to end in the very value adjustedPrice gives, not in a sum
    // of its rounded terms.
    EXPECT_EQ(b.terms.value, adjustedPrice(c.unitPrice, c.pi, c.adjustment));
    EXPECT_EQ(breakdownLine(b, "0001").toStdString(), c.line);
    const std::string tip = breakdownTooltip(b, "0001").toStdString();
    EXPECT_NE(tip.find("Preço com ajuste: " + platform::FormatFloat("#,##0.00000", b.terms.value)),
              std::string::npos)
        << tip;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Breakdown,
    testing::Values(
        BreakdownCase{"mode_S", 100, 5, PriceAdjustment{10, "S"},
                      "Preço: 100,00000 + ajuste 10,00 % (filial 0001, 09/12/2025 a 08/01/2026) − "
                      "PI 5,00 % = 105,00000"},
        BreakdownCase{"mode_N", 100, 5, PriceAdjustment{10, "N"},
                      "Preço: 100,00000 + ajuste 10,00 % (filial 0001, 09/12/2025 a 08/01/2026) "
                      "= 110,00000"},
        BreakdownCase{"negative_adjustment", 100, 0, PriceAdjustment{-10, ""},
                      "Preço: 100,00000 − ajuste 10,00 % (filial 0001, 09/12/2025 a 08/01/2026) "
                      "= 90,00000"},
        BreakdownCase{"lower_case_s_is_not_S", 100, 5, PriceAdjustment{10, "s"},
                      "Preço: 100,00000 + ajuste 10,00 % (filial 0001, 09/12/2025 a 08/01/2026) "
                      "= 110,00000"},
        BreakdownCase{"no_adjustment_row", 1234.5, 5, std::nullopt,
                      "Preço: 1.234,50000 (sem ajuste para a filial 0001) = 1.234,50000"},
        BreakdownCase{"extended_precision", 0.38, 0, PriceAdjustment{9.4, "N"},
                      "Preço: 0,38000 + ajuste 9,40 % (filial 0001, 09/12/2025 a 08/01/2026) = "
                      "0,41572"}),
    [](const testing::TestParamInfo<BreakdownCase>& info) { return std::string(info.param.name); });

// On a loaded view the breakdown of every row ends in the price the grid shows.
TEST_F(BestPriceMarks, BreakdownOfEveryRowEqualsItsAdjustedPrice)
{
    // F1 gives 110 because its period ignores the PI, F2 gives 120 - 12 - 6 = 102, and X has no
    // period and stays at 7.
    MarkCase c{"", {{"P1", "F1", 100.0, 5}, {"P1", "F2", 120.0, 5}, {"P1", "X", 7.0}}, "0001", {}};
    load(c);
    for (data.cdsProduto.First(); !data.cdsProduto.Eof(); data.cdsProduto.Next()) {
        const PriceBreakdown b = itemPriceBreakdown(data.cdsProduto, data.cdsPerAjusteForn, "0001");
        EXPECT_EQ(b.terms.value, data.cdsProduto.FieldByName("VRPRECAJUST").AsFloat());
    }
}
