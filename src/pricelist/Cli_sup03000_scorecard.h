// The supplier scorecard of a view: for the rows it shows, how each supplier fares against the
// best price of each product it quotes (the list's best, the one the grids mark), and what the
// basket costs bought from the cheapest supplier of each product.
#pragma once

#include "Cli_sup03000_datasets.h"

#include <optional>
#include <string>
#include <vector>

namespace Cli_sup03000 {

class BestPrices;

struct SupplierScore
{
    std::string code;  //!< CDFORNECED
    std::string name;  //!< NMFANTFORN
    int products = 0;  //!< products it quotes with a price (its lowest price where it has several)
    int timesBest = 0; //!< of those, where its price is the best
    double percentAboveSum = 0; //!< "% acima do melhor" summed over its products (best: 0)
    double priceSum = 0;        //!< its prices of those products
    double bestSum = 0;         //!< the best prices of the same products

    double averagePercentAbove() const { return products ? percentAboveSum / products : 0; }
    //! How far its prices lie above the best of the same products, in percent.
    double percentAboveBest() const { return bestSum > 0 ? (priceSum / bestSum - 1) * 100 : 0; }
};

struct Scorecard
{
    std::vector<SupplierScore> suppliers; //!< in the order first met
    int products = 0;                     //!< products of the rows shown with a price
    double bestTotal = 0;                 //!< every one of them bought from its cheapest supplier
    //! The supplier whose prices lie least above the best of the products it quotes (more
    //! products, then the lower sum, on a tie); none without any price.
    std::optional<std::size_t> cheapestSingle;
};

//! The scorecard of the rows an open view table shows; best is that view's, computed. An empty
//! scorecard when best was not computed for the table.
Scorecard scoreSuppliers(const platform::TClientDataSet& items, const BestPrices& best);

//! The fields of the scorecard table, one row per supplier.
const std::vector<FieldDef>& scorecardFields();
//! The scorecard's suppliers as a packet of scorecardFields().
std::string scorecardPacket(const Scorecard& scorecard);

} // namespace Cli_sup03000
