/*
 * Turns the priced rows of a view into one score per supplier, and that result into a packet a
 * client dataset can load. The scoring first reduces the rows to one lowest price for each
 * supplier and product pair, then adds those prices up by supplier, and last picks the supplier
 * closest to the best prices. Suppliers and products are numbered in the order first met, and
 * those numbers serve as indexes into the result vectors. The field list and the packet writer
 * share one column order and must change together.
 */
#include "Cli_sup03000_scorecard.h"

#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_textids.h"
#include "packetwriter.h"
#include "tablescan.h"

#include <cmath>
#include <tuple>
#include <unordered_map>

using platform::TFieldType;

namespace Cli_sup03000 {

Scorecard scoreSuppliers(const platform::TClientDataSet& items, const BestPrices& best)
{
    Scorecard card;
    const platform::TTableScan scan(items);
    // The prices go by index position, not by stored row, which is why the loop below walks
    // positions and asks for the row separately. NaN marks a row without a payable price.
    const std::optional<std::vector<double>> prices = best.payableKeys(scan);
    const platform::TColumn* product = scan.column("CDPRODUTO");
    const platform::TColumn* supplier = scan.column("CDFORNECED");
    const platform::TColumn* name = scan.column("NMFANTFORN");
    if (!prices || !product || !supplier || !name)
        return card;
    // A null code reads as the empty text, so all rows with a null supplier are gathered under one
    // entry.
    auto text = [](const platform::TColumn* c, std::uint32_t row) {
        return c->isNull(row) ? std::string_view() : c->text(row);
    };
    // Numbers are handed out from 0 without gaps, and an entry is pushed exactly when a number is
    // new. So a supplier's number is its index in card.suppliers, and a product's number its index
    // in bestOfProduct.
    TextIds supplierIds(256);
    TextIds productIds(scan.positionCount() / 4);
    std::vector<std::optional<double>> bestOfProduct;
    // The lowest price of each supplier and product pair.
    std::unordered_map<std::uint64_t, double> offers;
    offers.reserve(scan.positionCount());
    for (std::size_t pos = 0; pos < scan.positionCount(); ++pos) {
        const double price = (*prices)[pos];
        if (std::isnan(price))
            continue;
        const std::uint32_t row = scan.rowAt(pos);
        bool added = false;
        const std::uint32_t s = supplierIds.idOf(text(supplier, row), added);
        if (added)
            card.suppliers.push_back(
                {std::string(text(supplier, row)), std::string(text(name, row))});
        const std::string_view code = text(product, row);
        const std::uint32_t p = productIds.idOf(code, added);
        if (added)
            bestOfProduct.push_back(best.bestOf(code));
        // The supplier fills the upper 32 bits and the product the lower 32: supplier 2 with
        // product 5 gives 2 * 2^32 + 5, and the loop below gets both back by shift and mask.
        const auto [it, first] = offers.try_emplace(std::uint64_t{s} << 32 | p, price);
        // A supplier quoting one product at 12.00 and again at 11.50 counts once, at 11.50.
        if (!first && price < it->second)
            it->second = price;
    }
    for (const auto& [key, price] : offers) {
        SupplierScore& score = card.suppliers[key >> 32];
        const std::optional<double> bestPrice = bestOfProduct[key & 0xffffffffU];
        const BestPriceMark mark = bestPriceMark(price, bestPrice);
        ++score.products;
        score.timesBest += mark.best ? 1 : 0;
        score.percentAboveSum += mark.percentAbove.value_or(0);
        score.priceSum += price;
        // Without a best price the offer is weighed against itself, so it adds the same amount to
        // both sums. Prices 10 and 22 against bests 10 and 20 give 32 / 30, about 6.7 % above.
        score.bestSum += bestPrice.value_or(price);
    }
    for (const std::optional<double>& b : bestOfProduct) {
        if (b) {
            ++card.products;
            card.bestTotal += *b;
        }
    }
    for (std::size_t i = 0; i < card.suppliers.size(); ++i) {
        const SupplierScore& s = card.suppliers[i];
        if (s.products == 0)
            continue;
        if (!card.cheapestSingle) {
            card.cheapestSingle = i;
            continue;
        }
        const SupplierScore& c = card.suppliers[*card.cheapestSingle];
        // Compared at the tenth of a percent the screen shows.
        const long long sp = std::llround(s.percentAboveBest() * 10);
        const long long cp = std::llround(c.percentAboveBest() * 10);
        // 4.96 % and 5.04 % both round to 50 tenths and tie. The negated count then puts more
        // products first, and the lower sum decides last. On a full tie the strict comparison
        // keeps the supplier met first.
        if (std::tuple(sp, -s.products, s.priceSum) < std::tuple(cp, -c.products, c.priceSum))
            card.cheapestSingle = i;
    }
    return card;
}

// The order here is the order in which scorecardPacket writes its values. The hidden code has no
// grid column but identifies the supplier of a row.
const std::vector<FieldDef>& scorecardFields()
{
    static const std::vector<FieldDef> fields = {
        {.name = "CDFORNECED", .type = TFieldType::String, .hidden = true},
        {.name = "NMFANTFORN", .type = TFieldType::String, .label = "Fornecedor"},
        {.name = "QTPRODUTOS", .type = TFieldType::Integer, .label = "Produtos cotados"},
        {.name = "QTMELHOR", .type = TFieldType::Integer, .label = "Vezes melhor"},
        {.name = "PCMEDIOACIMA",
         .type = TFieldType::Float,
         .label = "Média % acima do melhor",
         .displayFormat = "0.0 %"},
        {.name = "VRSOMAPRECOS",
         .type = TFieldType::Float,
         .label = "Soma dos preços",
         .displayFormat = "#,##0.00"},
        {.name = "VRSOMAMELHORES",
         .type = TFieldType::Float,
         .label = "Soma dos melhores",
         .displayFormat = "#,##0.00"},
        {.name = "PCACIMAMELHORES",
         .type = TFieldType::Float,
         .label = "Acima dos melhores",
         .displayFormat = "0.0 %"},
    };
    return fields;
}

std::string scorecardPacket(const Scorecard& scorecard)
{
    std::vector<platform::TPacketField> fields;
    for (const FieldDef& f : scorecardFields())
        fields.push_back({f.name, f.type, f.size});
    std::string out;
    platform::TPacketWriter writer(out, fields);
    for (const SupplierScore& s : scorecard.suppliers) {
        if (s.products == 0)
            continue;
        // The writer is given no field names for the values, so these calls must follow
        // scorecardFields() one for one, in type as well as order.
        writer.beginRow();
        writer.writeString(s.code);
        writer.writeString(s.name);
        writer.writeInteger(s.products);
        writer.writeInteger(s.timesBest);
        writer.writeFloat(s.averagePercentAbove());
        writer.writeFloat(s.priceSum);
        writer.writeFloat(s.bestSum);
        writer.writeFloat(s.percentAboveBest());
        writer.endRow();
    }
    writer.finish();
    return out;
}

} // namespace Cli_sup03000
