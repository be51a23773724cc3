/*
 * Supplies the quote count and the lowest, mean and highest price of a product as calculated
 * fields, and as sort keys for the same columns. One table ties each field name to the function
 * that takes its figure from a QuoteSpread, and both the cell values and the sorting go through
 * its names. The figures themselves come from BestPrices, so nothing is gathered here.
 */
#include "Cli_sup03000_spread.h"

#include "Cli_sup03000_bestprice.h"

using platform::TFieldKind;
using platform::TFieldType;

namespace Cli_sup03000 {

namespace {

using Figure = double (*)(const QuoteSpread&);

struct SpreadField
{
    const char* name;
    Figure figure;
};

// Each name must also be in spreadFields(), because calculateSpread looks up every entry in the
// dataset. The lambdas capture nothing, which lets them convert to plain function pointers.
const SpreadField kFields[] = {
    {"QTCOTACOES", [](const QuoteSpread& s) { return static_cast<double>(s.quotes); }},
    {"VRPRECMINIMO", [](const QuoteSpread& s) { return s.lowest; }},
    {"VRPRECMEDIO", [](const QuoteSpread& s) { return s.mean; }},
    {"VRPRECMAXIMO", [](const QuoteSpread& s) { return s.highest; }},
};

} // namespace

const std::vector<FieldDef>& spreadFields()
{
    static const std::vector<FieldDef> fields = {
        {.name = "QTCOTACOES",
         .type = TFieldType::Integer,
         .kind = TFieldKind::Calculated,
         .label = "Cotações"},
        {.name = "VRPRECMINIMO",
         .type = TFieldType::Float,
         .kind = TFieldKind::Calculated,
         .label = "Mínimo",
         .displayFormat = "#,##0.00000"},
        {.name = "VRPRECMEDIO",
         .type = TFieldType::Float,
         .kind = TFieldKind::Calculated,
         .label = "Média",
         .displayFormat = "#,##0.00000"},
        {.name = "VRPRECMAXIMO",
         .type = TFieldType::Float,
         .kind = TFieldKind::Calculated,
         .label = "Máximo",
         .displayFormat = "#,##0.00000"},
    };
    return fields;
}

void calculateSpread(platform::TClientDataSet& items, const BestPrices& best)
{
    // One lookup by product code serves all four fields, so rows of the same product show the same
    // spread.
    const std::optional<QuoteSpread> spread =
        best.spreadOf(items.FieldByName("CDPRODUTO").AsString());
    for (const SpreadField& f : kFields) {
        platform::TField& field = items.FieldByName(f.name);
        // Cleared instead of set to 0, so a product without a price is not shown as costing
        // nothing.
        if (!spread)
            field.Clear();
        else if (field.DataType() == TFieldType::Integer)
            field.SetAsInteger(spread->quotes);
        else
            field.SetAsFloat(f.figure(*spread));
    }
}

std::optional<std::vector<double>> spreadKeys(const BestPrices& best, const std::string& field,
                                              const platform::TTableScan& scan)
{
    for (const SpreadField& f : kFields) {
        // Sorting uses the same figure function as the cells, so the rows are ordered by the
        // values shown.
        if (field == f.name)
            return best.productKeys(scan, f.figure);
    }
    return std::nullopt;
}

} // namespace Cli_sup03000
