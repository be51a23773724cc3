// The spread of the quotes of each product in a view: how many of its rows carry a price, and the
// lowest, mean and highest of those prices. Gathered in the one pass that finds the best prices
// (Cli_sup03000_bestprice.cpp), so the four columns cost a lookup per drawn row.
#pragma once

#include "Cli_sup03000_datasets.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class TTableScan;
}

namespace Cli_sup03000 {

class BestPrices;

//! What the columns "Cotações", "Mínimo", "Média" and "Máximo" show for a product.
struct QuoteSpread
{
    int quotes = 0; //!< rows of the product with a payable price
    double lowest = 0;
    double mean = 0;
    double highest = 0;
};

//! The payable prices of one product met so far in the pass.
struct ProductQuotes
{
    double lowest = std::numeric_limits<double>::quiet_NaN(); //!< NaN: no price yet
    double highest = std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    std::uint32_t count = 0;

    void add(double price)
    {
        if (count == 0 || price < lowest)
            lowest = price;
        if (count == 0 || price > highest)
            highest = price;
        sum += price;
        ++count;
    }
    //! None when no row of the product has a price.
    std::optional<QuoteSpread> spread() const
    {
        if (count == 0)
            return std::nullopt;
        return QuoteSpread{static_cast<int>(count), lowest, sum / count, highest};
    }
};

//! The four calculated spread fields both views carry: QTCOTACOES, VRPRECMINIMO, VRPRECMEDIO,
//! VRPRECMAXIMO.
const std::vector<FieldDef>& spreadFields();

//! Writes the spread fields of the row being calculated in items (empty when its product has no
//! price).
void calculateSpread(platform::TClientDataSet& items, const BestPrices& best);

//! Sort keys by index position for a spread field; nullopt for any other field or when the scan's
//! table is not the one computed.
std::optional<std::vector<double>> spreadKeys(const BestPrices& best, const std::string& field,
                                              const platform::TTableScan& scan);

} // namespace Cli_sup03000
