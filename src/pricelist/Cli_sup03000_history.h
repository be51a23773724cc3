// The price history of one product, as GetHistoricoPreco answers it: for each of the last price
// lists (validity periods, newest first) the adjusted price of every supplier that quoted the
// product, formed by the same code as the grids' prices, and the best of each list.
#pragma once

#include "Cli_sup03000_datasets.h"
#include "datetime.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Cli_sup03000 {

//! The fields of cdsHistoricoPreco, the packet of GetHistoricoPreco.
const std::vector<FieldDef>& historyFields();

struct HistoryPeriod
{
    platform::TDateTime start = 0;
    platform::TDateTime end = 0;
    std::optional<double> best; //!< the lowest payable price of the list
};

struct SupplierHistory
{
    std::string code;
    std::string name;
    //! One per period (same order as PriceHistory::periods): its lowest payable price of the
    //! product in that list, none where it did not quote it with a price.
    std::vector<std::optional<double>> prices;
};

struct PriceHistory
{
    std::vector<HistoryPeriod> periods;     //!< newest first
    std::vector<SupplierHistory> suppliers; //!< in the order first met

    //! Whether a list before the newest one quoted the product.
    bool hasEarlierList() const { return periods.size() > 1; }
    //! The period index of a list start, none when the history has no such list.
    std::optional<std::size_t> periodOf(platform::TDateTime start) const;
    const SupplierHistory* supplier(const std::string& code) const;
};

//! Reads an open cdsHistoricoPreco.
PriceHistory readHistory(platform::TClientDataSet& history);

//! How far price lies above (positive) or below the supplier's price in the list before the one
//! beginning at start, in percent; none when the supplier quoted no price there.
std::optional<double> changeOnPreviousList(const PriceHistory& history, const std::string& supplier,
                                           platform::TDateTime start, double price);

//! The calculated field both views carry for the comparison with the list before: PCVARLISTAANT
//! ("Var. % lista anterior").
const std::vector<FieldDef>& previousListFields();

//! The lowest payable price of every product and supplier in the list before the screen's, from
//! a GetHistoricoPreco answer for every product (the newest two lists).
class PreviousListPrices
{
public:
    //! Reads an open cdsHistoricoPreco; current: the start of the screen's list, selection: what
    //! it was asked for.
    void load(platform::TClientDataSet& history, platform::TDateTime current,
              const std::string& selection);
    void clear();
    const std::string& selection() const { return m_selection; }
    //! None when the supplier quoted the product with no price in the list before, or not at all.
    std::optional<double> of(std::string_view product, std::string_view supplier) const;

private:
    std::unordered_map<std::string, double> m_prices; //!< product, '|', supplier
    std::string m_selection;
};

//! Writes PCVARLISTAANT of the row being calculated in items (after calculateItemPrices): how far
//! its payable price lies above (or below) its supplier's price of the product in the list before.
void calculateChangeOnPreviousList(platform::TClientDataSet& items,
                                   const PreviousListPrices& previous);

} // namespace Cli_sup03000
