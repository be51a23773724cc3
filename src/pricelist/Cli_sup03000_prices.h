// The adjusted and branch unit prices of an item row: the unit price corrected by the supplier's
// price adjustment for the branch and, where the adjustment says so, reduced by the supplier's PI
// percentage.
#pragma once

#include "clientdataset.h"

#include <optional>
#include <string>

namespace Cli_sup03000 {

//! The adjustment row of a supplier and branch (cdsPerAjusteForn).
struct PriceAdjustment
{
    double percent = 0; //!< VRPERAJTFORNFIL
    std::string mode;   //!< IDCONSPERPIAJPR; exactly "S" also deducts the PI percentage
};

//! The terms of V as the calculation forms them: (A*P)/100, (I*P)/100 when the mode deducts the
//! PI percentage (else 0), and V; each rounded to a double once, V from the extended-precision
//! terms. What a price is made of is shown from these very numbers.
struct PriceTerms
{
    double adjustmentTerm = 0;
    double piTerm = 0;
    bool deductsPi = false;
    double value = 0;
};
PriceTerms priceTerms(double unitPrice, double piPercent,
                      const std::optional<PriceAdjustment>& adjustment);

//! Where an adjustment came from: the branch and the period of its row.
struct AdjustmentSource
{
    PriceAdjustment adjustment;
    std::string branch;                //!< CDFILIAL of the row
    std::optional<double> periodStart; //!< DTINIAJPRFORFIL
    std::optional<double> periodEnd;   //!< DTFINAJPRFORFIL
};

//! V for unit price P and PI percentage I: P without an adjustment; with mode "S"
//! (A*P)/100 + (P - (I*P)/100); otherwise P + (A*P)/100. Each percentage term is formed as
//! percentage times P and then divided by 100, in extended precision, rounded to a double once.
double adjustedPrice(double unitPrice, double piPercent,
                     const std::optional<PriceAdjustment>& adjustment);

//! The first row of periods (packet order) for supplier and branch, letter case ignored; none
//! when the table is closed or holds no such row. Moves the table's current row.
std::optional<PriceAdjustment> findAdjustment(platform::TClientDataSet& periods,
                                              const std::string& supplier,
                                              const std::string& branch);

//! As findAdjustment, with the row's branch and period.
std::optional<AdjustmentSource> findAdjustmentSource(platform::TClientDataSet& periods,
                                                     const std::string& supplier,
                                                     const std::string& branch);

//! Computes VRPRECAJUST and VRPRECUNIFILIAL of the row being calculated in items.
void calculateItemPrices(platform::TClientDataSet& items, platform::TClientDataSet& periods,
                         const std::string& branch);

} // namespace Cli_sup03000
