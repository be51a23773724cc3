/*
 * Turns price history rows into lowest payable prices per supplier and list, and compares a price
 * with the supplier's price one list earlier. Two paths share the same per-row price calculation:
 * readHistory builds periods and suppliers in memory for changeOnPreviousList to query, while
 * PreviousListPrices::load keeps a single earlier list, keyed by product and supplier, for
 * calculateChangeOnPreviousList to look up as a grid row is calculated. Both readers move the
 * dataset's cursor and rely on rows arriving newest period first, with the rows of one period
 * together.
 */
#include "Cli_sup03000_history.h"

#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_prices.h"
#include "recordindex.h"

#include <cmath>

using platform::TFieldType;

namespace Cli_sup03000 {

const std::vector<FieldDef>& historyFields()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The readers below look fields up by these names, so a rename has to be made in both places.
    static const std::vector<FieldDef> fields = {
        {.name = "DTINIVALCOLE", .type = TFieldType::DateTime},
        {.name = "DTFINVALCOLE", .type = TFieldType::DateTime},
        {.name = "CDPRODUTO", .type = TFieldType::String, .size = 10},
        {.name = "CDFORNECED", .type = TFieldType::String, .size = 21},
        {.name = "NMFANTFORN", .type = TFieldType::String, .size = 40},
        {.name = "CDMARCA", .type = TFieldType::String, .size = 5},
        {.name = "VRPRECUNIITM", .type = TFieldType::Float},
        {.name = "VRPERPIFORN", .type = TFieldType::Float},
        {.name = "VRPERAJTFORNFIL", .type = TFieldType::Float},
        {.name = "IDCONSPERPIAJPR", .type = TFieldType::String, .size = 1},
    };
    return fields;
}

std::optional<std::size_t> PriceHistory::periodOf(platform::TDateTime start) const
{
    // Whole days are compared, so a time of day in either value does not matter: 45000.75 matches
    // 45000. If two periods start on the same day, the first one, which is the newer, is returned.
    for (std::size_t i = 0; i < periods.size(); ++i) {
        if (std::floor(periods[i].start) == std::floor(start))
            return i;
    }
    return std::nullopt;
}

const SupplierHistory* PriceHistory::supplier(const std::string& code) const
{
    // The result points into suppliers and must not be kept after that vector changes.
    for (const SupplierHistory& s : suppliers) {
        if (platform::CompareText(s.code, code, true) == 0)
            return &s;
    }
    return nullptr;
}

namespace {

//! The price fields of a cdsHistoricoPreco row, looked up once per read.
struct HistoryPriceFields
{
    explicit HistoryPriceFields(platform::TClientDataSet& history)
        : unitPrice(history.FieldByName("VRPRECUNIITM")), pi(history.FieldByName("VRPERPIFORN")),
          percent(history.FieldByName("VRPERAJTFORNFIL")),
          mode(history.FieldByName("IDCONSPERPIAJPR"))
    {
    }

    //! The current row's payable price, adjusted as the grids adjust theirs (the row carries its
    //! supplier's adjustment, if any); none where the row has no price.
    std::optional<double> payable() const
    {
        // A null percentage means no adjustment at all, which is passed on as such and not as an
        // adjustment of zero.
        const std::optional<PriceAdjustment> adjustment =
            percent.IsNull() ? std::nullopt
                             : std::optional(PriceAdjustment{percent.AsFloat(), mode.AsString()});
        return payablePrice(unitPrice.IsNull(),
                            adjustedPrice(unitPrice.AsFloat(), pi.AsFloat(), adjustment));
    }

    // These refer to the dataset's own fields, so payable() follows the cursor, and the dataset
    // must outlive this object.
    const platform::TField& unitPrice;
    const platform::TField& pi;
    const platform::TField& percent;
    const platform::TField& mode;
};

} // namespace

PriceHistory readHistory(platform::TClientDataSet& history)
{
    PriceHistory out;
    const platform::TField& start = history.FieldByName("DTINIVALCOLE");
    const platform::TField& end = history.FieldByName("DTFINVALCOLE");
    const platform::TField& code = history.FieldByName("CDFORNECED");
    const platform::TField& name = history.FieldByName("NMFANTFORN");
    const HistoryPriceFields prices(history);
    for (history.First(); !history.Eof(); history.Next()) {
        // Rows come newest period first: a new period is a new start or end.
        if (out.periods.empty() || out.periods.back().start != start.AsDateTime() ||
            out.periods.back().end != end.AsDateTime()) {
            out.periods.push_back({start.AsDateTime(), end.AsDateTime(), std::nullopt});
            // Each known supplier gets an empty slot for the new period, which keeps prices as
            // long as periods even if the supplier has no row in it.
            for (SupplierHistory& s : out.suppliers)
                s.prices.emplace_back();
        }
        SupplierHistory* s = nullptr;
        for (SupplierHistory& candidate : out.suppliers) {
            if (candidate.code == code.AsString())
                s = &candidate;
        }
        if (!s) {
            out.suppliers.push_back({code.AsString(), name.AsString(), {}});
            s = &out.suppliers.back();
            // A supplier first met in the third period starts with three empty slots, so its
            // indexes match those of periods.
            s->prices.resize(out.periods.size());
        }
        const std::optional<double> payable = prices.payable();
        // The period and the supplier are already recorded here, so a row without a price still
        // shows that the list exists.
        if (!payable)
            continue;
        // The last slot belongs to the current period; when a supplier has several rows in it, the
        // lowest price stays.
        std::optional<double>& price = s->prices.back();
        if (!price || *payable < *price)
            price = payable;
        std::optional<double>& best = out.periods.back().best;
        if (!best || *payable < *best)
            best = payable;
    }
    return out;
}

std::optional<double> changeOnPreviousList(const PriceHistory& history, const std::string& supplier,
                                           platform::TDateTime start, double price)
{
    const std::optional<std::size_t> period = history.periodOf(start);
    const SupplierHistory* s = history.supplier(supplier);
    // With the newest list first, the list before is at index + 1; the oldest list has none to
    // compare with.
    if (!period || !s || *period + 1 >= history.periods.size())
        return std::nullopt;
    const std::optional<double>& previous = s->prices[*period + 1];
    if (!previous || !(*previous > 0))
        return std::nullopt;
    // A price of 90 against 120 before gives (0.75 - 1) * 100 = -25.
    return (price / *previous - 1) * 100;
}

const std::vector<FieldDef>& previousListFields()
{
    static const std::vector<FieldDef> fields = {
        {.name = "PCVARLISTAANT",
         .type = TFieldType::Float,
         .kind = platform::TFieldKind::Calculated,
         .label = "Var. % lista anterior",
         .displayFormat = "0.0 %"},
    };
    return fields;
}

namespace {

std::string offerKey(std::string_view product, std::string_view supplier)
{
    // The separator keeps pairs apart that would otherwise join to the same text: "1" and "23"
    // give "1|23", "12" and "3" give "12|3".
    std::string key(product);
    key += '|';
    key += supplier;
    return key;
}

} // namespace

void PreviousListPrices::clear()
{
    m_prices.clear();
    m_selection.clear();
}

void PreviousListPrices::load(platform::TClientDataSet& history, platform::TDateTime current,
                              const std::string& selection)
{
    // Prices of an earlier answer must go first, since the loop below merges into the map and
    // would keep an old lower price.
    clear();
    m_selection = selection;
    const platform::TField& start = history.FieldByName("DTINIVALCOLE");
    const platform::TField& end = history.FieldByName("DTFINVALCOLE");
    const platform::TField& product = history.FieldByName("CDPRODUTO");
    const platform::TField& supplier = history.FieldByName("CDFORNECED");
    const HistoryPriceFields prices(history);
    // The list before is the newest one that begins before the screen's (rows newest first).
    std::optional<std::pair<double, double>> previous;
    for (history.First(); !history.Eof(); history.Next()) {
        const std::pair<double, double> period{start.AsDateTime(), end.AsDateTime()};
        // With lists starting on days 300, 200 and 100 and current at 200, the first two are
        // passed over and the one of day 100 is taken.
        if (std::floor(period.first) >= std::floor(current))
            continue;
        // Set before the price is looked at, so a list without any payable price still counts as
        // the one before, and no older list takes its place.
        if (!previous)
            previous = period;
        // Rows of one period stand together, so the first different start or end closes the list.
        if (period != *previous)
            break;
        const std::optional<double> payable = prices.payable();
        if (!payable)
            continue;
        // try_emplace leaves an existing entry untouched; the test after it then lowers the entry
        // if this row is cheaper, so 12.50 followed by 11.90 ends as 11.90.
        const auto [it, added] =
            m_prices.try_emplace(offerKey(product.AsString(), supplier.AsString()), *payable);
        if (!added && *payable < it->second)
            it->second = *payable;
    }
}

std::optional<double> PreviousListPrices::of(std::string_view product,
                                             std::string_view supplier) const
{
    const auto it = m_prices.find(offerKey(product, supplier));
    if (it == m_prices.end())
        return std::nullopt;
    return it->second;
}

void calculateChangeOnPreviousList(platform::TClientDataSet& items,
                                   const PreviousListPrices& previous)
{
    platform::TField& change = items.FieldByName("PCVARLISTAANT");
    const std::optional<double> price = payablePrice(items.FieldByName("VRPRECUNIITM").IsNull(),
                                                     items.FieldByName("VRPRECAJUST").AsFloat());
    const std::optional<double> before = previous.of(items.FieldByName("CDPRODUTO").AsString(),
                                                     items.FieldByName("CDFORNECED").AsString());
    // Without both prices the field becomes null, which keeps "no comparison" apart from a change
    // of 0. A price of 9.50 against 10.00 gives -5.
    if (price && before)
        change.SetAsFloat((*price / *before - 1) * 100);
    else
        change.Clear();
}

} // namespace Cli_sup03000
