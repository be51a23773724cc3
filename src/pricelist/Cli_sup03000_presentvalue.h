// A price on one footing: its present value ("Preço a vista equiv.") under the item's payment
// terms at a monthly rate, so that a cheaper price paid in 7 days and a dearer one paid in 60 can
// be compared. The terms are those of the payment form (percentage and days, fetched for a whole
// load in one call), or the fixed day and instalments of the item, or none (paid at sight).
#pragma once

#include "Cli_sup03000_datasets.h"
#include "datetime.h"

#include <QString>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Cli_sup03000 {

//! One payment: a share of the price (percent) paid so many days from today.
struct Instalment
{
    double percent = 0;
    double days = 0;

    bool operator==(const Instalment&) const = default;
};

//! The present value of price paid as the schedule says, discounted at monthlyRate percent per
//! 30 days, compounded: sum of price * share * (1 + rate/100)^(-days/30). Shares are the
//! percentages over their sum (terms that do not add up to 100 % still pay the whole price).
//! An empty schedule, or one whose percentages add up to nothing, has no present value.
std::optional<double> presentValue(double price, const std::vector<Instalment>& schedule,
                                   double monthlyRate);

//! The payments of a fixed payment day: count equal instalments (at least one) on day `day` of
//! successive months (the last day of a shorter month), the first in the month after today
//! when firstNextMonth, else on the first such day from today on.
std::vector<Instalment> fixedDaySchedule(platform::TDateTime today, int day, int count,
                                         bool firstNextMonth);

//! The payment terms of a load by item key, from a table shaped like cdsPrazoPgto.
class PaymentTerms
{
public:
    //! The field definitions of the table the terms of a load are read into.
    static const std::vector<FieldDef>& fields();

    void load(platform::TClientDataSet& terms, std::string selection);
    void clear();
    //! The selection (region, period, buyer) the terms were loaded for; empty when none.
    const std::string& selection() const { return m_selection; }
    //! The terms of the item being read in items (its six key fields); nullptr when it has none.
    const std::vector<Instalment>* find(const platform::TClientDataSet& items) const;

private:
    std::unordered_map<std::string, std::vector<Instalment>> m_byItem;
    std::string m_selection;
};

//! The schedule of the item being read: by payment form ("V") its terms (none when they are
//! not loaded or the item has none), a fixed day ("F") from NRDIAPGFXCOL, NRPARCPGTCOL and
//! IDUTDIAPGCOL ("E": first instalment next month; none without a day), and at sight for an
//! item without a payment form. Another mode has no schedule.
std::optional<std::vector<Instalment>> itemSchedule(const platform::TClientDataSet& items,
                                                    const PaymentTerms& terms,
                                                    platform::TDateTime today);

//! Writes VRPRECAVISTA of the row being calculated in items (after calculateItemPrices): the
//! present value of its payable price under its schedule; empty without either.
void calculatePresentValue(platform::TClientDataSet& items, const PaymentTerms& terms,
                           platform::TDateTime today, double monthlyRate);

//! "Prazo: 30 % em 28 dias, 70 % em 56 dias; taxa 1,00 % ao mês; a vista: 97,30000".
QString scheduleTooltip(const std::vector<Instalment>& schedule, double monthlyRate,
                        std::optional<double> value);

} // namespace Cli_sup03000
