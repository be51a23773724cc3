// The best price of each product in a view and how far every other row's price lies above it.
// Computed once per load in one pass over the stored rows (prices formed by the same code as the
// calculated fields), so that drawing and the calculated field only look a product up.
#pragma once

#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_prices.h"
#include "Cli_sup03000_spread.h"
#include "Cli_sup03000_textids.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TTableScan;
}

namespace Cli_sup03000 {

//! The fields the two views' tables carry beside the item record, both calculated:
//! PCACIMAMELHOR ("% acima do melhor") and VRPRECAVISTA ("Preço a vista equiv.").
const std::vector<FieldDef>& comparisonFields();

//! The price the buyer pays for a row: its adjusted price V (the branch unit price in branch
//! mode, the same value) when the row has a unit price and V is above zero; none otherwise.
std::optional<double> payablePrice(bool unitPriceNull, double value);

//! The mark of one row: the best of its product (every row tied with the best at the five
//! decimals shown), or how many percent its price lies above the best; neither without a price.
struct BestPriceMark
{
    bool best = false;
    std::optional<double> percentAbove;
};
BestPriceMark bestPriceMark(std::optional<double> price, std::optional<double> best);

//! The first adjustment row of each supplier for one branch, letter case ignored, in table order:
//! what findAdjustment finds, for a pass over every row.
class AdjustmentIndex
{
public:
    AdjustmentIndex(platform::TClientDataSet& periods, const std::string& branch);
    //! The supplier's adjustment; an empty one when it has none for the branch.
    const std::optional<PriceAdjustment>& find(std::string_view supplier) const;

private:
    //! Sorted in folded order.
    std::vector<std::pair<std::string, std::optional<PriceAdjustment>>> m_bySupplier;
};

class BestPrices
{
public:
    //! Finds the best price of every product (CDPRODUTO) of an open view table; the adjustment
    //! table and branch are those the calculated fields use.
    void compute(const platform::TClientDataSet& items, platform::TClientDataSet& periods,
                 const std::string& branch);
    void clear();

    //! The best price of a product; none when none of its rows has a price.
    std::optional<double> bestOf(std::string_view product) const;
    //! The spread of a product's prices; none when none of its rows has a price.
    std::optional<QuoteSpread> spreadOf(std::string_view product) const;
    //! The mark of the row being read in items (its VRPRECAJUST computed).
    BestPriceMark markOfRecord(const platform::TClientDataSet& items) const;

    //! Sort keys by index position of the scan: V, or the percentage above the best (NaN where
    //! empty); nullopt when the scan's table is not the one computed.
    std::optional<std::vector<double>> valueKeys(const platform::TTableScan& scan) const;
    std::optional<std::vector<double>> percentKeys(const platform::TTableScan& scan) const;
    //! The payable price of each position of the scan (NaN: none); nullopt when the scan's table
    //! is not the one computed.
    std::optional<std::vector<double>> payableKeys(const platform::TTableScan& scan) const;
    //! Per stored row of the scan's table: 1 where the row holds its product's best price (none
    //! marked when the table is not the one computed).
    std::vector<std::uint8_t> bestRows(const platform::TTableScan& scan) const;
    //! A figure of the spread of each position's product (NaN where it has no price).
    std::optional<std::vector<double>> productKeys(const platform::TTableScan& scan,
                                                   double (*figure)(const QuoteSpread&)) const;

private:
    //! Calls visit(i, product, payable price, V) for every live stored row (i: the row) or
    //! every index position (i: the position), prices formed as compute forms them; false when
    //! the table lacks a field or nothing was computed.
    template <typename F>
    bool forEachRow(const platform::TTableScan& scan, bool byPosition, F&& visit) const;

    TextIds m_products;                     //!< CDPRODUTO -> index in m_ofProduct
    std::vector<ProductQuotes> m_ofProduct; //!< the lowest is the best
    std::optional<AdjustmentIndex> m_adjustments;
    std::size_t m_rows = 0; //!< stored rows of the table computed
};

//! Writes PCACIMAMELHOR of the row being calculated in items, after calculateItemPrices.
void calculateComparison(platform::TClientDataSet& items, const BestPrices& best);

} // namespace Cli_sup03000
