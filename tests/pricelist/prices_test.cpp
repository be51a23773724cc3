/*
 * These cases fix how a supplier's percentage adjustment changes a unit price, and which
 * adjustment row applies to an item. The first group calls the price function directly with a
 * percentage and a mode. The fixture then loads a small adjustment table and runs one-row product
 * views through the calculation handler, so supplier, branch and percentages come from fields. An
 * absent row and a closed table must both leave the price as it was.
 */
#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_prices.h"
#include "itempacket.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::ItemRow;

namespace {

// Makes a std::string of the literal, so that text enters the packet rows as a string and not as a
// raw pointer.
std::string str(const char* s)
{
    return s;
}

struct PriceCase
{
    const char* name;
    double unitPrice;
    double pi;
    // Empty stands for no matching row. The pi percentage is then ignored too: 100 with pi 5 stays
    // 100.
    std::optional<PriceAdjustment> adjustment;
    double expected;
};

class AdjustedPrice : public testing::TestWithParam<PriceCase>
{
};

} // namespace

TEST_P(AdjustedPrice, FollowsTheAdjustmentMode)
{
    const PriceCase& c = GetParam();
    // Only the exact mode "S" takes pi off. Both percentages refer to the original price: 80 with
    // +7.5 and -2.5 gives 80 + 6 - 2 = 84, while applying them one after the other would give
    // 83.85.
    EXPECT_DOUBLE_EQ(adjustedPrice(c.unitPrice, c.pi, c.adjustment), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustedPrice,
    testing::Values(
        PriceCase{"mode_S_deducts_pi", 100, 5, PriceAdjustment{10, "S"}, 105},
        PriceCase{"mode_N_ignores_pi", 100, 5, PriceAdjustment{10, "N"}, 110},
        PriceCase{"empty_mode_ignores_pi", 100, 5, PriceAdjustment{10, ""}, 110},
        PriceCase{"lower_case_s_is_not_S", 100, 5, PriceAdjustment{10, "s"}, 110},
        PriceCase{"no_adjustment_row", 100, 5, std::nullopt, 100},
        PriceCase{"negative_adjustment", 100, 0, PriceAdjustment{-10, "N"}, 90},
        PriceCase{"zero_price_S", 0, 5, PriceAdjustment{10, "S"}, 0},
        PriceCase{"zero_price_N", 0, 5, PriceAdjustment{10, "N"}, 0},
        PriceCase{"S_without_adjustment_is_pi_only", 100, 5, PriceAdjustment{0, "S"}, 95},
        PriceCase{"both_taken_of_the_same_price", 80, 2.5, PriceAdjustment{7.5, "S"}, 84}),
    [](const testing::TestParamInfo<PriceCase>& info) { return std::string(info.param.name); });

// EXPECT_EQ is deliberate here: the two sums differ in the last bit of a double, a gap that
// EXPECT_DOUBLE_EQ would accept.
TEST(AdjustedPrice, RoundsOnceFromExtendedPrecision)
{
    // With every step rounded to a double the sum would come out 0.41571999999999998.
    EXPECT_EQ(adjustedPrice(0.38, 0, PriceAdjustment{9.4, "N"}), 0.41572000000000003);
    EXPECT_EQ(adjustedPrice(0.38, 0, PriceAdjustment{15.2, "N"}), 0.43775999999999998);
}

// The lookup against a loaded adjustment table and the item row's own fields.
class ItemPrices : public testing::Test
{
protected:
    void SetUp() override
    {
        // F1 appears twice for branch 0001, with 10 and then 50, to show which row is taken. F2
        // exists only in branch 0002 and has mode S.
        data.cdsPerAjusteForn.LoadFromPacket(
            pricelisttest::packetOf(perAjusteFornFields(), {{{"CDFORNECED", str("F1")},
                                                             {"CDFILIAL", str("0001")},
                                                             {"VRPERAJTFORNFIL", 10.0},
                                                             {"IDCONSPERPIAJPR", str("N")}},
                                                            {{"CDFORNECED", str("F1")},
                                                             {"CDFILIAL", str("0001")},
                                                             {"VRPERAJTFORNFIL", 50.0},
                                                             {"IDCONSPERPIAJPR", str("N")}},
                                                            {{"CDFORNECED", str("F2")},
                                                             {"CDFILIAL", str("0002")},
                                                             {"VRPERAJTFORNFIL", 20.0},
                                                             {"IDCONSPERPIAJPR", str("S")}}}));
    }

    //! VRPRECAJUST and VRPRECUNIFILIAL of a one-row product view for supplier and branch.
    std::pair<double, double> pricesOf(ItemRow row, const std::string& branch)
    {
        // The handler has to be in place before the load below, as the two prices read afterwards
        // are calculated fields.
        data.cdsProduto.OnCalcFields = [&](platform::TClientDataSet& t) {
            calculateItemPrices(t, data.cdsPerAjusteForn, branch);
        };
        data.cdsProduto.LoadFromPacket(pricelisttest::itemPacket({row}));
        return {data.cdsProduto.FieldByName("VRPRECAJUST").AsFloat(),
                data.cdsProduto.FieldByName("VRPRECUNIFILIAL").AsFloat()};
    }

    ConsListPrecData data;
};

TEST_F(ItemPrices, FirstRowOfTheSupplierAndBranchWins)
{
    // The first row's 10 % gives 110; taking the second row would give 150. Both price fields must
    // agree.
    const auto [adjusted, branchPrice] =
        pricesOf({{"CDFORNECED", str("F1")}, {"VRPRECUNIITM", 100.0}}, "0001");
    EXPECT_DOUBLE_EQ(adjusted, 110);
    EXPECT_DOUBLE_EQ(branchPrice, 110);
}

TEST_F(ItemPrices, SupplierCodeMatchesWhateverTheLetterCase)
{
    // Unlike the mode, where "s" is not "S", the supplier code ignores case: f1 finds the row of
    // F1.
    EXPECT_DOUBLE_EQ(pricesOf({{"CDFORNECED", str("f1")}, {"VRPRECUNIITM", 100.0}}, "0001").first,
                     110);
}

TEST_F(ItemPrices, AdjustmentOfAnotherBranchDoesNotApply)
{
    // F2 has a row, but for 0002, so under 0001 its 20 % must not be used.
    EXPECT_DOUBLE_EQ(pricesOf({{"CDFORNECED", str("F2")}, {"VRPRECUNIITM", 100.0}}, "0001").first,
                     100);
}

TEST_F(ItemPrices, ModeSUsesTheRowsPiPercentage)
{
    // Adjustment 20 less the row's pi of 5 leaves 15 % on 100.
    EXPECT_DOUBLE_EQ(
        pricesOf({{"CDFORNECED", str("F2")}, {"VRPRECUNIITM", 100.0}, {"VRPERPIFORN", 5.0}}, "0002")
            .first,
        115);
}

TEST_F(ItemPrices, EmptyUnitPriceGivesZero)
{
    // The unit price is left out of the row, so 10 % is taken of nothing and the result is 0, not
    // an error.
    EXPECT_DOUBLE_EQ(pricesOf({{"CDFORNECED", str("F1")}}, "0001").first, 0);
}

TEST_F(ItemPrices, ClosedAdjustmentTableLeavesThePrice)
{
    // SetUp has already loaded the table, so closing it proves that the lookup copes with a table
    // that is not open.
    data.cdsPerAjusteForn.Close();
    EXPECT_DOUBLE_EQ(pricesOf({{"CDFORNECED", str("F1")}, {"VRPRECUNIITM", 100.0}}, "0001").first,
                     100);
}
