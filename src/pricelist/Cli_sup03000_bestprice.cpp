#include "Cli_sup03000_bestprice.h"

#include "recordindex.h"
#include "tablescan.h"

#include <algorithm>
#include <cmath>
#include <limits>

using platform::TClientDataSet;
using platform::TFieldKind;
using platform::TFieldType;

namespace Cli_sup03000 {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

//! A price at the five decimals the grids show: equal shown prices are a tie.
long long shownPrice(double price)
{
    return std::llround(price * 100000.0);
}

bool foldedLess(std::string_view a, std::string_view b)
{
    return platform::CompareText(a, b, true) < 0;
}

} // namespace

const std::vector<FieldSpec>& comparisonFields()
{
    static const std::vector<FieldSpec> fields = {
        {.name = "PCACIMAMELHOR",
         .type = TFieldType::Float,
         .kind = TFieldKind::Calculated,
         .label = "% acima do melhor",
         .displayFormat = "0.0 %"},
        {.name = "VRPRECAVISTA",
         .type = TFieldType::Float,
         .kind = TFieldKind::Calculated,
         .label = "Preço a vista equiv.",
         .displayFormat = "#,##0.00000"},
    };
    return fields;
}

std::optional<double> payablePrice(bool unitPriceNull, double value)
{
    if (unitPriceNull || !(value > 0))
        return std::nullopt;
    return value;
}

BestPriceMark bestPriceMark(std::optional<double> price, std::optional<double> best)
{
    BestPriceMark mark;
    if (!price || !best)
        return mark;
    if (shownPrice(*price) <= shownPrice(*best)) {
        mark.best = true;
        return mark;
    }
    mark.percentAbove = (*price - *best) * 100 / *best;
    return mark;
}

AdjustmentIndex::AdjustmentIndex(TClientDataSet& periods, const std::string& branch)
{
    if (!periods.Active())
        return;
    const platform::TField& supplier = periods.FieldByName("CDFORNECED");
    const platform::TField& rowBranch = periods.FieldByName("CDFILIAL");
    const platform::TField& percent = periods.FieldByName("VRPERAJTFORNFIL");
    const platform::TField& mode = periods.FieldByName("IDCONSPERPIAJPR");
    for (periods.First(); !periods.Eof(); periods.Next()) {
        if (platform::CompareText(rowBranch.AsString(), branch, true) != 0)
            continue;
        m_bySupplier.emplace_back(supplier.AsString(),
                                  PriceAdjustment{percent.AsFloat(), mode.AsString()});
    }
    // Stable: of two rows of one supplier the first in table order is kept, as Locate finds it.
    std::stable_sort(m_bySupplier.begin(), m_bySupplier.end(),
                     [](const auto& a, const auto& b) { return foldedLess(a.first, b.first); });
    m_bySupplier.erase(std::unique(m_bySupplier.begin(), m_bySupplier.end(),
                                   [](const auto& a, const auto& b) {
                                       return platform::CompareText(a.first, b.first, true) == 0;
                                   }),
                       m_bySupplier.end());
}

const std::optional<PriceAdjustment>& AdjustmentIndex::find(std::string_view supplier) const
{
    static const std::optional<PriceAdjustment> none;
    const auto it = std::lower_bound(
        m_bySupplier.begin(), m_bySupplier.end(), supplier,
        [](const auto& entry, std::string_view key) { return foldedLess(entry.first, key); });
    if (it == m_bySupplier.end() || platform::CompareText(it->first, supplier, true) != 0)
        return none;
    return it->second;
}

void BestPrices::clear()
{
    m_productIds.clear();
    m_bestOfProduct.clear();
    m_valueOfRow.clear();
    m_hasPrice.clear();
    m_productOfRow.clear();
}

void BestPrices::compute(const TClientDataSet& items, TClientDataSet& periods,
                         const std::string& branch)
{
    clear();
    const platform::TTableScan scan(items);
    const platform::TColumn* unitPrice = scan.column("VRPRECUNIITM");
    const platform::TColumn* pi = scan.column("VRPERPIFORN");
    const platform::TColumn* supplier = scan.column("CDFORNECED");
    const platform::TColumn* product = scan.column("CDPRODUTO");
    if (!unitPrice || !pi || !supplier || !product)
        return;
    const AdjustmentIndex adjustments(periods, branch);

    const std::size_t rows = scan.storedRows();
    m_valueOfRow.resize(rows);
    m_hasPrice.resize(rows);
    m_productOfRow.resize(rows);
    // Packets repeat a supplier on many rows: its adjustment is looked up once per distinct code.
    std::unordered_map<std::string_view, const std::optional<PriceAdjustment>*> adjustmentOf;
    std::unordered_map<std::string_view, std::uint32_t> productIdOf;
    for (std::uint32_t row = 0; row < rows; ++row) {
        if (!scan.live(row))
            continue;
        const std::string_view code =
            product->isNull(row) ? std::string_view() : product->text(row);
        const auto [id, added] =
            productIdOf.try_emplace(code, static_cast<std::uint32_t>(m_bestOfProduct.size()));
        if (added)
            m_bestOfProduct.push_back(kNoValue);
        m_productOfRow[row] = id->second;

        const std::string_view supplierCode =
            supplier->isNull(row) ? std::string_view() : supplier->text(row);
        auto found = adjustmentOf.find(supplierCode);
        if (found == adjustmentOf.end())
            found = adjustmentOf.emplace(supplierCode, &adjustments.find(supplierCode)).first;
        const bool priceNull = unitPrice->isNull(row);
        const double p = priceNull ? 0 : unitPrice->numbers[row];
        const double i = pi->isNull(row) ? 0 : pi->numbers[row];
        const double value = adjustedPrice(p, i, *found->second);
        m_valueOfRow[row] = value;
        if (const std::optional<double> payable = payablePrice(priceNull, value)) {
            m_hasPrice[row] = 1;
            double& best = m_bestOfProduct[id->second];
            if (std::isnan(best) || *payable < best)
                best = *payable;
        }
    }
    for (const auto& [code, id] : productIdOf)
        m_productIds.emplace(std::string(code), id);
}

std::optional<double> BestPrices::bestOf(std::string_view product) const
{
    const auto it = m_productIds.find(product);
    if (it == m_productIds.end() || std::isnan(m_bestOfProduct[it->second]))
        return std::nullopt;
    return m_bestOfProduct[it->second];
}

BestPriceMark BestPrices::markOfRecord(const TClientDataSet& items) const
{
    const platform::TField& unitPrice = items.FieldByName("VRPRECUNIITM");
    return bestPriceMark(
        payablePrice(unitPrice.IsNull(), items.FieldByName("VRPRECAJUST").AsFloat()),
        bestOf(items.FieldByName("CDPRODUTO").AsString()));
}

std::optional<std::vector<double>> BestPrices::valueKeys(const platform::TTableScan& scan) const
{
    if (m_valueOfRow.size() != scan.storedRows())
        return std::nullopt;
    std::vector<double> keys(scan.positionCount());
    for (std::size_t pos = 0; pos < keys.size(); ++pos)
        keys[pos] = m_valueOfRow[scan.rowAt(pos)];
    return keys;
}

std::optional<std::vector<double>> BestPrices::percentKeys(const platform::TTableScan& scan) const
{
    if (m_valueOfRow.size() != scan.storedRows())
        return std::nullopt;
    std::vector<double> keys(scan.positionCount());
    for (std::size_t pos = 0; pos < keys.size(); ++pos) {
        const std::uint32_t row = scan.rowAt(pos);
        const double best = m_bestOfProduct[m_productOfRow[row]];
        const BestPriceMark mark =
            bestPriceMark(m_hasPrice[row] ? std::optional(m_valueOfRow[row]) : std::nullopt,
                          std::isnan(best) ? std::nullopt : std::optional(best));
        // The best rows show no percentage but sort as 0, ahead of the dearer ones.
        keys[pos] = mark.best ? 0 : mark.percentAbove.value_or(kNoValue);
    }
    return keys;
}

void calculateComparison(TClientDataSet& items, const BestPrices& best)
{
    const BestPriceMark mark = best.markOfRecord(items);
    platform::TField& percent = items.FieldByName("PCACIMAMELHOR");
    if (mark.percentAbove)
        percent.SetAsFloat(*mark.percentAbove);
    else
        percent.Clear();
}

} // namespace Cli_sup03000
