/*
 * Computes an item's unit price after the supplier's adjustment for a branch and stores it in the
 * item row. calculateItemPrices looks up the adjustment with findAdjustment and passes it through
 * adjustedPrice to priceTerms, which holds the arithmetic. The lookups move the current row of the
 * periods table, and findAdjustmentSource relies on that to read more fields of the row found.
 */
#include "Cli_sup03000_prices.h"

namespace Cli_sup03000 {

// With P = 200, A = 10 and I = 5 the adjustment term is 20; mode "S" gives 20 + (200 - 10) = 210,
// any other mode 200 + 20 = 220.
PriceTerms priceTerms(double unitPrice, double piPercent,
                      const std::optional<PriceAdjustment>& adjustment)
{
    PriceTerms terms;
    if (!adjustment) {
        terms.value = unitPrice;
        return terms;
    }
    const long double p = unitPrice;
    const long double a = adjustment->percent;
    const long double adjustmentTerm = (a * p) / 100;
    terms.adjustmentTerm = static_cast<double>(adjustmentTerm);
    // The match is exact, so "s" or an empty mode takes the other branch and leaves piTerm at 0
    // and deductsPi false.
    if (adjustment->mode == "S") {
        const long double piTerm = (static_cast<long double>(piPercent) * p) / 100;
        terms.piTerm = static_cast<double>(piTerm);
        terms.deductsPi = true;
        terms.value = static_cast<double>(adjustmentTerm + (p - piTerm));
    } else {
        terms.value = static_cast<double>(p + adjustmentTerm);
    }
    return terms;
}

double adjustedPrice(double unitPrice, double piPercent,
                     const std::optional<PriceAdjustment>& adjustment)
{
    return priceTerms(unitPrice, piPercent, adjustment).value;
}

std::optional<PriceAdjustment> findAdjustment(platform::TClientDataSet& periods,
                                              const std::string& supplier,
                                              const std::string& branch)
{
    if (!periods.Active())
        return std::nullopt;
    platform::TLocateOptions options;
    options.caseInsensitive = true;
    if (!periods.Locate("CDFORNECED;CDFILIAL", {supplier, branch}, options))
        return std::nullopt;
    return PriceAdjustment{periods.FieldByName("VRPERAJTFORNFIL").AsFloat(),
                           periods.FieldByName("IDCONSPERPIAJPR").AsString()};
}

std::optional<AdjustmentSource> findAdjustmentSource(platform::TClientDataSet& periods,
                                                     const std::string& supplier,
                                                     const std::string& branch)
{
    // Must run before the fields below are read, since it puts periods on the matching row.
    std::optional<PriceAdjustment> adjustment = findAdjustment(periods, supplier, branch);
    if (!adjustment)
        return std::nullopt;
    // A null date becomes an empty optional, so that an open end of the period is not taken for
    // day 0.
    auto date = [&](const char* name) -> std::optional<double> {
        const platform::TField& f = periods.FieldByName(name);
        return f.IsNull() ? std::nullopt : std::optional(f.AsDateTime());
    };
    // The branch comes from the row, not from the argument; the two can differ in letter case.
    return AdjustmentSource{*adjustment, periods.FieldByName("CDFILIAL").AsString(),
                            date("DTINIAJPRFORFIL"), date("DTFINAJPRFORFIL")};
}

void calculateItemPrices(platform::TClientDataSet& items, platform::TClientDataSet& periods,
                         const std::string& branch)
{
    const double value = adjustedPrice(
        items.FieldByName("VRPRECUNIITM").AsFloat(), items.FieldByName("VRPERPIFORN").AsFloat(),
        findAdjustment(periods, items.FieldByName("CDFORNECED").AsString(), branch));
    items.FieldByName("VRPRECAJUST").SetAsFloat(value);
    items.FieldByName("VRPRECUNIFILIAL").SetAsFloat(value);
}

} // namespace Cli_sup03000
