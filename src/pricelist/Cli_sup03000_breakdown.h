// What an adjusted price is made of: the unit price P, the supplier's adjustment for the branch
// (A %, and the adjustment row's branch and period), the PI deduction (I %) where the adjustment's
// mode asks for it, and the result. The numbers are those priceTerms forms for the calculated
// fields, so the breakdown and the price shown never disagree.
#pragma once

#include "Cli_sup03000_prices.h"

#include <QString>
#include <optional>

namespace Cli_sup03000 {

struct PriceBreakdown
{
    double unitPrice = 0; //!< P
    double piPercent = 0; //!< I
    std::optional<AdjustmentSource> source;
    PriceTerms terms;
};

//! The breakdown of prices computed from P, I and the adjustment found (or none).
PriceBreakdown priceBreakdown(double unitPrice, double piPercent,
                              std::optional<AdjustmentSource> source);
//! The breakdown of the row being read in items, against the adjustment table and branch that
//! the calculated fields use. Moves the current row of periods, as the calculation does.
PriceBreakdown itemPriceBreakdown(const platform::TClientDataSet& items,
                                  platform::TClientDataSet& periods, const std::string& branch);

//! Several lines for a tooltip: P, the adjustment and its row, the PI deduction, the result.
QString breakdownTooltip(const PriceBreakdown& breakdown, const std::string& branch);
//! One line for the detail panel, e.g.
//! "Preço: 100,00000 + ajuste 10,00 % (filial 0001, 01/12/2026 a 31/12/2026) − PI 5,00 % =
//! 105,00000".
QString breakdownLine(const PriceBreakdown& breakdown, const std::string& branch);

} // namespace Cli_sup03000
