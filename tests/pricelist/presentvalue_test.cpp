/*
 * The cases here pin how a payment schedule turns a price into its worth today, from the bare
 * arithmetic up to the item rows of a view. Table-driven cases first check the discounting and the
 * building of fixed-day schedules as plain functions. The item test then loads payment terms,
 * installs the calculation handler on the product view and only afterwards loads the rows, so that
 * each payment mode passes through the same steps. A schedule that cannot be valued has to give no
 * value, which is kept apart from zero throughout. The tooltip texts are compared character by
 * character.
 */
#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_presentvalue.h"
#include "itempacket.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::ItemRow;

namespace {

// One row of the discount table: the shares and days in schedule are applied to price at rate
// percent a month.
struct ValueCase
{
    // Becomes the test's name suffix, so it must be unique within the table and hold only letters,
    // digits and underscores.
    const char* name;
    double price;
    std::vector<Instalment> schedule;
    double rate;
    // Empty when the function must refuse a value, as with no payments or with shares that add up
    // to zero.
    std::optional<double> expected;
};

class PresentValue : public testing::TestWithParam<ValueCase>
{
};

} // namespace

TEST_P(PresentValue, DiscountsEachPaymentAtTheMonthlyRate)
{
    const ValueCase& c = GetParam();
    // For 30 % in 28 days and 70 % in 56 days, 100 gives 30 / 1.01^(28/30) + 70 / 1.01^(56/30),
    // about 29.72 + 68.71 = 98.43. Shares of 50 and 25 add up to 75, so they count as 2/3 and 1/3
    // of the price.
    const std::optional<double> value = presentValue(c.price, c.schedule, c.rate);
    // Stops the case when only one side has a value, so the dereference below never meets an empty
    // result.
    ASSERT_EQ(value.has_value(), c.expected.has_value());
    if (c.expected) {
        EXPECT_NEAR(*value, *c.expected, 1e-9);
    }
}

// Worked by hand: price * share / 1.01^(days/30).
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentValue,
    testing::Values(
        ValueCase{"at_sight", 100, {{100, 0}}, 1, 100},
        ValueCase{"one_month", 100, {{100, 30}}, 1, 100 / 1.01},
        // 100 in 7 days against 102 in 60 days: the first stays the cheaper on one footing.
        ValueCase{"seven_days", 100, {{100, 7}}, 1, 99.76809492968687},
        ValueCase{"sixty_days", 102, {{100, 60}}, 1, 102 / (1.01 * 1.01)},
        ValueCase{"split_30_70", 100, {{30, 28}, {70, 56}}, 1, 98.43450418973106},
        ValueCase{"shares_scaled_to_the_whole_price",
                  100,
                  {{50, 0}, {25, 30}},
                  1,
                  100 * (2.0 / 3 + 1.0 / 3 / 1.01)},
        ValueCase{"rate_zero_is_the_price", 80, {{100, 90}}, 0, 80},
        ValueCase{"no_payments_no_value", 100, {}, 1, std::nullopt},
        ValueCase{"zero_percentages_no_value", 100, {{0, 30}}, 1, std::nullopt}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

namespace {

struct FixedCase
{
    const char* name;
    int day;
    // Zero is accepted and gives the same single payment as one.
    int count;
    // True skips the current month even if the day is still ahead: on 18/12, day 25 then falls on
    // 25/01, 38 days away instead of 7.
    bool firstNextMonth;
    std::vector<Instalment> expected;
};

class FixedDay : public testing::TestWithParam<FixedCase>
{
};

} // namespace

// Today is Friday 18/12/2026 (host day 46374).
TEST_P(FixedDay, PaysOnTheDayOfSuccessiveMonths)
{
    const FixedCase& c = GetParam();
    // The .75 is a time of day, 18:00. Offsets must still be whole days from the date, so day 18
    // gives 0.
    EXPECT_EQ(fixedDaySchedule(46374.75, c.day, c.count, c.firstNextMonth), c.expected);
}

// Days are written as due date minus today: 46397 is 10/01/2027, 23 days on. Day 31 falls on
// 31/01, 28/02 and 31/03, so the short month does not pull the following payment back to the 28th.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedDay,
    testing::Values(FixedCase{"day_past_goes_to_next_month", 10, 1, false, {{100, 46397 - 46374}}},
                    FixedCase{"day_ahead_this_month", 25, 2, false, {{50, 7}, {50, 46412 - 46374}}},
                    FixedCase{"today_itself", 18, 1, false, {{100, 0}}},
                    FixedCase{"first_next_month", 25, 1, true, {{100, 46412 - 46374}}},
                    FixedCase{"short_months_pay_on_their_last_day",
                              31,
                              3,
                              true,
                              {{100.0 / 3, 46418 - 46374},
                               {100.0 / 3, 46446 - 46374},
                               {100.0 / 3, 46477 - 46374}}},
                    FixedCase{"no_instalments_is_one", 25, 0, false, {{100, 7}}}),
    [](const testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.name); });

// The schedule and value of item rows by payment mode, against terms loaded for the view.
TEST(ItemPresentValue, FollowsThePaymentModeOfTheRow)
{
    ConsListPrecData data;
    platform::TClientDataSet terms("cdsPrazoPgtoLista");
    defineFields(terms, PaymentTerms::fields());
    auto s = [](const char* v) { return pricelisttest::Value(std::string(v)); };
    // Only supplier F1 gets terms, the whole price in 30 days; F2 has none, which the second row
    // below depends on.
    terms.LoadFromPacket(
        pricelisttest::packetOf(PaymentTerms::fields(), {{{"CDFILIAL", s("0001")},
                                                          {"CDFORNECED", s("F1")},
                                                          {"CDPRODUTO", s("P1")},
                                                          {"VRPERCPGTCOL", 100.0},
                                                          {"NRDIASPGTCOL", 30.0}}}));
    PaymentTerms loaded;
    loaded.load(terms, "selection");
    EXPECT_EQ(loaded.selection(), "selection");

    struct Row
    {
        const char* supplier;
        const char* mode;
        // When empty, the field is left out of the packet row altogether.
        std::optional<double> day;
        std::optional<double> expected;
    };
    const std::vector<Row> rows = {
        {"F1", "V", {}, 100 / 1.01},             // by payment form, its terms
        {"F2", "V", {}, std::nullopt},           // by payment form, no terms known
        {"F1", "F", 18.0, 100},                  // fixed day today, one instalment
        {"F1", "F", std::nullopt, std::nullopt}, // fixed day without a day
        {"F1", "", {}, 100},                     // no payment form: at sight
        {"F1", "X", {}, std::nullopt}};          // an unknown mode
    std::vector<ItemRow> packet;
    int n = 0;
    for (const Row& r : rows) {
        // Results are matched to rows by position further down, so the view must keep this order;
        // the product names rise from A to F along with it.
        ItemRow row{{"CDFILIAL", s("0001")}, {"CDFORNECED", s(r.supplier)},
                    {"CDPRODUTO", s("P1")},  {"IDTPFOPGTCOL", s(r.mode)},
                    {"VRPRECUNIITM", 100.0}, {"NMPRODUTO", std::string(1, char('A' + n++))}};
        if (r.day)
            row["NRDIAPGFXCOL"] = *r.day;
        packet.push_back(row);
    }
    // Installed before the load so that the records are calculated with it. The adjusted price is
    // worked out first; the adjustment table is never loaded here, so it stays 100.
    data.cdsProduto.OnCalcFields = [&](platform::TClientDataSet& t) {
        calculateItemPrices(t, data.cdsPerAjusteForn, "0001");
        calculatePresentValue(t, loaded, 46374, 1);
    };
    data.cdsProduto.LoadFromPacket(pricelisttest::itemPacket(packet));
    std::size_t i = 0;
    for (data.cdsProduto.First(); !data.cdsProduto.Eof(); data.cdsProduto.Next(), ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const platform::TField& value = data.cdsProduto.FieldByName("VRPRECAVISTA");
        // A row without a value must hold null, since a zero would read as a real price.
        ASSERT_EQ(value.IsNull(), !rows[i].expected.has_value());
        if (rows[i].expected) {
            EXPECT_NEAR(value.AsFloat(), *rows[i].expected, 1e-9);
        }
    }
}

TEST(ItemPresentValue, TooltipShowsTheScheduleAndTheRate)
{
    // Numbers use a decimal comma, with two places for the rate and five for the price: 97.3 is
    // shown as 97,30000.
    EXPECT_EQ(scheduleTooltip({{30, 28}, {70, 56}}, 1.5, 97.3).toStdString(),
              "Prazo: 30 % em 28 dias, 70 % em 56 dias\nTaxa: 1,50 % ao mês\n"
              "Preço a vista equivalente: 97,30000");
    // A payment at day 0 reads "a vista" instead of a number of days, and without a value the
    // price line is dropped together with its line break.
    EXPECT_EQ(scheduleTooltip({{100, 0}}, 1, std::nullopt).toStdString(),
              "Prazo: 100 % a vista\nTaxa: 1,00 % ao mês");
}
