/*
 * Feeds rows worked out by hand through the packet format into a client dataset and checks the
 * prices computed from them. row() builds one record, packetOf() encodes the records, and the
 * loaded table goes to readHistory() or PreviousListPrices::load(). historyFields() describes both
 * the dataset and the packet, so their columns agree.
 */
#include "Cli_sup03000_history.h"
#include "itempacket.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::ItemRow;
using pricelisttest::Value;

namespace {

// start is a day number and the list runs for seven days, so 46369 ends on 46375. mode is stored
// only together with an adjustment; without one the argument has no effect.
ItemRow row(double start, const char* supplier, const char* brand, std::optional<double> price,
            std::optional<double> adjustment = std::nullopt, const char* mode = "N", double pi = 0,
            const char* product = "P1")
{
    ItemRow r{{"DTINIVALCOLE", start},
              {"DTFINVALCOLE", start + 6},
              {"CDPRODUTO", std::string(product)},
              {"CDFORNECED", std::string(supplier)},
              {"NMFANTFORN", std::string("Forn ") + supplier},
              {"CDMARCA", std::string(brand)},
              {"VRPERPIFORN", pi}};
    // A column left out of the row is written as null by packetOf(), which is how a supplier
    // without a quote is shown.
    if (price)
        r["VRPRECUNIITM"] = *price;
    if (adjustment) {
        r["VRPERAJTFORNFIL"] = *adjustment;
        r["IDCONSPERPIAJPR"] = std::string(mode);
    }
    return r;
}

// Worked by hand: three weekly lists, newest first, as the server orders them.
PriceHistory history()
{
    // The starts lie 7 days apart, and six rows over three starts make three periods.
    platform::TClientDataSet table("cdsHistoricoPreco");
    defineFields(table, historyFields());
    table.LoadFromPacket(pricelisttest::packetOf(
        historyFields(),
        {
            row(46369, "X", "M1", 10.0, 10.0),             // 11 with X's +10 %
            row(46369, "X", "M2", 12.0, 10.0),             // 13.2: X's dearer brand, not its price
            row(46369, "Y", "M1", 10.5),                   // the best of the list
            row(46362, "Y", "M1", 9.0),                    // Y alone a week before
            row(46362, "X", "M1", std::nullopt),           // no price: no quote
            row(46355, "X", "M1", 100.0, -10.0, "S", 5.0), // 100 - 10 - 5 = 85
        }));
    return readHistory(table);
}

} // namespace

TEST(PriceHistory, ListsNewestFirstWithEachSuppliersLowestAdjustedPrice)
{
    const PriceHistory h = history();
    ASSERT_EQ(h.periods.size(), 3U);
    EXPECT_EQ(h.periods[0].start, 46369);
    EXPECT_EQ(h.periods[0].end, 46375);
    EXPECT_EQ(h.periods[2].start, 46355);
    // The lowest over the suppliers after adjustment: X comes to 11 and 13.2, Y to 10.5. X's
    // unadjusted 10 must not win.
    EXPECT_NEAR(*h.periods[0].best, 10.5, 1e-9);
    EXPECT_NEAR(*h.periods[1].best, 9.0, 1e-9);
    // Both percentages come off the original 100. Taken one after the other they would give 100 *
    // 0.9 * 0.95 = 85.5.
    EXPECT_NEAR(*h.periods[2].best, 85.0, 1e-9);
    EXPECT_TRUE(h.hasEarlierList());

    // The lower-case code must find "X": the lookup ignores case.
    const SupplierHistory* x = h.supplier("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->name, "Forn X");
    // A supplier has one entry per period, in the same order as periods, with an empty one where
    // it gave no price. The indexes therefore line up.
    ASSERT_EQ(x->prices.size(), 3U);
    EXPECT_NEAR(*x->prices[0], 11.0, 1e-9);
    EXPECT_FALSE(x->prices[1].has_value());
    EXPECT_NEAR(*x->prices[2], 85.0, 1e-9);
    const SupplierHistory* y = h.supplier("Y");
    ASSERT_TRUE(y);
    EXPECT_NEAR(*y->prices[0], 10.5, 1e-9);
    EXPECT_NEAR(*y->prices[1], 9.0, 1e-9);
    EXPECT_FALSE(y->prices[2].has_value());
}

TEST(PriceHistory, ChangeOnThePreviousListOfTheSameSupplier)
{
    // For Y the change is 10.5 / 9 - 1, about 16.67 %. For X the missing price must not be bridged
    // by the 85 of the list before that.
    const PriceHistory h = history();
    // Y: 10.5 against 9 a week before.
    EXPECT_NEAR(*changeOnPreviousList(h, "Y", 46369, 10.5), (10.5 / 9 - 1) * 100, 1e-9);
    // X quoted no price in the list before; the oldest list has none before it.
    EXPECT_FALSE(changeOnPreviousList(h, "X", 46369, 11).has_value());
    EXPECT_FALSE(changeOnPreviousList(h, "X", 46355, 85).has_value());
    // An unknown supplier, then a start date that matches no list: both give no change rather than
    // an error.
    EXPECT_FALSE(changeOnPreviousList(h, "Z", 46369, 1).has_value());
    EXPECT_FALSE(changeOnPreviousList(h, "Y", 46000, 1).has_value());
}

TEST(PriceHistory, AProductOfTheCurrentListAloneHasNoEarlierList)
{
    platform::TClientDataSet table("cdsHistoricoPreco");
    defineFields(table, historyFields());
    table.LoadFromPacket(pricelisttest::packetOf(historyFields(), {row(46369, "X", "M1", 10.0)}));
    const PriceHistory h = readHistory(table);
    ASSERT_EQ(h.periods.size(), 1U);
    EXPECT_FALSE(h.hasEarlierList());
    // Loading an empty packet into the same table must replace the earlier row, leaving no
    // periods.
    table.LoadFromPacket(pricelisttest::packetOf(historyFields(), {}));
    EXPECT_TRUE(readHistory(table).periods.empty());
}

// The list before the screen's, for every product: each supplier's lowest payable price there.
TEST(PreviousListPrices, TheListBeforeTheScreensOnly)
{
    platform::TClientDataSet table("cdsVarListaAnt");
    defineFields(table, historyFields());
    table.LoadFromPacket(pricelisttest::packetOf(
        historyFields(), {
                             row(46369, "X", "M1", 50.0, {}, "N", 0, "P2"),   // the screen's list
                             row(46362, "X", "M1", 10.0, 10.0, "N", 0, "P1"), // 11
                             row(46362, "X", "M2", 9.0, {}, "N", 0, "P1"),    // X's lowest
                             row(46362, "Y", "M1", std::nullopt, {}, "N", 0, "P1"),
                             row(46362, "X", "M1", 20.0, {}, "N", 0, "P2"),
                             row(46355, "Y", "M1", 7.0, {}, "N", 0, "P1"), // two lists back
                         }));
    PreviousListPrices previous;
    // Prices are taken from 46362, the nearest list before the given start. The 50 of the screen's
    // own list must not show up for P2.
    previous.load(table, 46369, "selection");
    EXPECT_EQ(previous.selection(), "selection");
    EXPECT_NEAR(*previous.of("P1", "X"), 9.0, 1e-9);
    EXPECT_NEAR(*previous.of("P2", "X"), 20.0, 1e-9);
    // Y's row there has no price, and the 7 from 46355 must not be used in its place.
    EXPECT_FALSE(previous.of("P1", "Y").has_value());
    EXPECT_FALSE(previous.of("P3", "X").has_value());
    // Seen from the list before, the one before it is the previous.
    previous.load(table, 46362, "older");
    EXPECT_NEAR(*previous.of("P1", "Y"), 7.0, 1e-9);
    EXPECT_FALSE(previous.of("P1", "X").has_value());
}
