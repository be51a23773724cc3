#include "Cli_sup03000_prices.h"

namespace Cli_sup03000 {

double adjustedPrice(double unitPrice, double piPercent,
                     const std::optional<PriceAdjustment>& adjustment)
{
    if (!adjustment)
        return unitPrice;
    const long double p = unitPrice;
    const long double a = adjustment->percent;
    if (adjustment->mode == "S") {
        const long double withoutPi = p - (static_cast<long double>(piPercent) * p) / 100;
        return static_cast<double>((a * p) / 100 + withoutPi);
    }
    return static_cast<double>(p + (a * p) / 100);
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
