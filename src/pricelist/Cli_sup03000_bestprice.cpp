/*
 * Folds the rows of an items table into one price summary per product, then answers from it: the
 * mark of the row being read, sort keys for a whole index order, or flags per stored row. compute
 * has to run first, since it builds both the supplier lookup and the product summaries that later
 * calls read. The later passes form each row's price again through forEachRow, the walk compute
 * uses, so a price and the best it is compared with come from the same arithmetic. A scan whose
 * stored row count differs from the computed one gets no keys and no marks.
 */
#include "Cli_sup03000_bestprice.h"

#include "recordindex.h"
#include "tablescan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using platform::TClientDataSet;
using platform::TFieldKind;
using platform::TFieldType;

namespace Cli_sup03000 {

namespace {

// TSortIndex::byNumbers takes NaN as no value, so rows without a figure sort as nulls: first
// ascending, last descending.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

//! A price at the five decimals the grids show: equal shown prices are a tie.
long long shownPrice(double price)
{
    // Rounding to a whole number makes the comparison exact: 1.234561 and 1.234564 both give
    // 123456 and tie, while 1.234566 gives 123457.
    return std::llround(price * 100000.0);
}

bool foldedLess(std::string_view a, std::string_view b)
{
    return platform::CompareText(a, b, true) < 0;
}

} // namespace

const std::vector<FieldDef>& comparisonFields()
{
    static const std::vector<FieldDef> fields = {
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
    // Written as a negated test so that NaN, which fails every comparison, is turned away together
    // with zero and negative values.
    if (unitPriceNull || !(value > 0))
        return std::nullopt;
    return value;
}

BestPriceMark bestPriceMark(std::optional<double> price, std::optional<double> best)
{
    BestPriceMark mark;
    if (!price || !best)
        return mark;
    // Compared as shown, not as stored: with a best of 10, a price of 10.000004 still rounds to
    // 1000000 and shares the mark.
    if (shownPrice(*price) <= shownPrice(*best)) {
        mark.best = true;
        return mark;
    }
    // The bests passed in here came through payablePrice, so the divisor is above zero. A price of
    // 10.5 against 10 gives 0.5 * 100 / 10 = 5.
    mark.percentAbove = (*price - *best) * 100 / *best;
    return mark;
}

AdjustmentIndex::AdjustmentIndex(TClientDataSet& periods, const std::string& branch)
{
    // Without an open table the index stays empty and find returns the empty adjustment for every
    // supplier.
    if (!periods.Active())
        return;
    const platform::TField& supplier = periods.FieldByName("CDFORNECED");
    const platform::TField& rowBranch = periods.FieldByName("CDFILIAL");
    const platform::TField& percent = periods.FieldByName("VRPERAJTFORNFIL");
    const platform::TField& mode = periods.FieldByName("IDCONSPERPIAJPR");
    // This moves the current row of periods and leaves it at the end, so a caller that needs a
    // certain row must go to it again.
    for (periods.First(); !periods.Eof(); periods.Next()) {
        if (platform::CompareText(rowBranch.AsString(), branch, true) != 0)
            continue;
        m_bySupplier.emplace_back(supplier.AsString(),
                                  PriceAdjustment{percent.AsFloat(), mode.AsString()});
    }
    // Stable: of two rows of one supplier the first in table order is kept, as Locate finds it.
    std::stable_sort(m_bySupplier.begin(), m_bySupplier.end(),
                     [](const auto& a, const auto& b) { return foldedLess(a.first, b.first); });
    // unique drops only neighbouring repeats and keeps the first of each run, so it depends on the
    // sort above using the same case-blind comparison.
    m_bySupplier.erase(std::unique(m_bySupplier.begin(), m_bySupplier.end(),
                                   [](const auto& a, const auto& b) {
                                       return platform::CompareText(a.first, b.first, true) == 0;
                                   }),
                       m_bySupplier.end());
}

const std::optional<PriceAdjustment>& AdjustmentIndex::find(std::string_view supplier) const
{
    // Static because a reference is returned: forEachRow keeps the address of the result beyond
    // the call.
    static const std::optional<PriceAdjustment> none;
    const auto it = std::lower_bound(
        m_bySupplier.begin(), m_bySupplier.end(), supplier,
        [](const auto& entry, std::string_view key) { return foldedLess(entry.first, key); });
    // lower_bound stops at the first code not below the one sought: looking for 0020 among 0010
    // and 0030 lands on 0030, which must not be taken for a match.
    if (it == m_bySupplier.end() || platform::CompareText(it->first, supplier, true) != 0)
        return none;
    return it->second;
}

void BestPrices::clear()
{
    m_products.reset(0);
    m_ofProduct.clear();
    // With no adjustment index forEachRow returns false, so after a clear even a scan of an empty
    // table, whose count equals m_rows, yields no keys.
    m_adjustments.reset();
    m_rows = 0;
}

template <typename F>
bool BestPrices::forEachRow(const platform::TTableScan& scan, bool byPosition, F&& visit) const
{
    const platform::TColumn* unitPrice = scan.column("VRPRECUNIITM");
    const platform::TColumn* pi = scan.column("VRPERPIFORN");
    const platform::TColumn* supplier = scan.column("CDFORNECED");
    const platform::TColumn* product = scan.column("CDPRODUTO");
    if (!unitPrice || !pi || !supplier || !product || !m_adjustments)
        return false;
    // Packets repeat a supplier on many rows: its adjustment is looked up once per distinct code.
    TextIds supplierIds(256);
    // Indexed by supplier id, which works because idOf numbers new texts consecutively from 0 and
    // each new one is pushed at once. The pointers lead into m_adjustments or to find's static
    // empty value, neither of which changes during the walk.
    std::vector<const std::optional<PriceAdjustment>*> adjustmentOfSupplier;
    const std::size_t count = byPosition ? scan.positionCount() : scan.storedRows();
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t row = byPosition ? scan.rowAt(i) : static_cast<std::uint32_t>(i);
        // Only in stored order is i + kAhead itself a row number. The bound keeps the look-ahead
        // inside the table: with 20 rows the last one fetched early is row 19, at i = 3.
        if (!byPosition && i + kAhead < count && !product->isNull(i + kAhead))
            m_products.prefetch(product->text(i + kAhead));
        if (!byPosition && !scan.live(row))
            continue;
        const std::string_view code =
            supplier->isNull(row) ? std::string_view() : supplier->text(row);
        bool added = false;
        const std::uint32_t supplierId = supplierIds.idOf(code, added);
        if (added)
            adjustmentOfSupplier.push_back(&m_adjustments->find(code));
        const bool priceNull = unitPrice->isNull(row);
        // A null price enters the arithmetic as 0, so V is always formed; payablePrice gets the
        // null flag separately and decides whether the row counts.
        const double p = priceNull ? 0 : unitPrice->numbers[row];
        const double rate = pi->isNull(row) ? 0 : pi->numbers[row];
        const double value = adjustedPrice(p, rate, *adjustmentOfSupplier[supplierId]);
        visit(i, product->isNull(row) ? std::string_view() : product->text(row),
              payablePrice(priceNull, value), value);
    }
    return true;
}

void BestPrices::compute(const TClientDataSet& items, TClientDataSet& periods,
                         const std::string& branch)
{
    clear();
    const platform::TTableScan scan(items);
    m_adjustments.emplace(periods, branch);
    m_products.reset(scan.storedRows() / 4);
    m_rows = scan.storedRows();
    forEachRow(
        scan, false,
        [this](std::size_t, std::string_view product, std::optional<double> payable, double) {
            bool added = false;
            const std::uint32_t id = m_products.idOf(product, added);
            // The entry is added before the price test, so ids and m_ofProduct indexes stay in
            // step. A product without any payable price therefore has an entry with count 0, which
            // bestOf checks for.
            if (added)
                m_ofProduct.emplace_back();
            if (payable)
                m_ofProduct[id].add(*payable);
        });
}

std::optional<double> BestPrices::bestOf(std::string_view product) const
{
    const std::uint32_t id = m_products.find(product);
    if (id == TextIds::kNone || m_ofProduct[id].count == 0)
        return std::nullopt;
    return m_ofProduct[id].lowest;
}

std::optional<QuoteSpread> BestPrices::spreadOf(std::string_view product) const
{
    const std::uint32_t id = m_products.find(product);
    if (id == TextIds::kNone)
        return std::nullopt;
    return m_ofProduct[id].spread();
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
    if (scan.storedRows() != m_rows)
        return std::nullopt;
    std::vector<double> keys(scan.positionCount());
    if (!forEachRow(scan, true,
                    [&](std::size_t pos, std::string_view, std::optional<double>, double value) {
                        // V is stored even where there is no payable price, such as a null unit
                        // price taken as 0; payableKeys writes NaN for those rows.
                        keys[pos] = value;
                    }))
        return std::nullopt;
    return keys;
}

std::optional<std::vector<double>> BestPrices::percentKeys(const platform::TTableScan& scan) const
{
    if (scan.storedRows() != m_rows)
        return std::nullopt;
    std::vector<double> keys(scan.positionCount());
    if (!forEachRow(
            scan, true,
            [&](std::size_t pos, std::string_view product, std::optional<double> payable, double) {
                // With a best of 10, rows at 10, at 10.5 and without a price get the keys 0, 5 and
                // NaN.
                const BestPriceMark mark = bestPriceMark(payable, bestOf(product));
                // The best rows show no percentage but sort as 0, ahead of the dearer.
                keys[pos] = mark.best ? 0 : mark.percentAbove.value_or(kNoValue);
            }))
        return std::nullopt;
    return keys;
}

std::optional<std::vector<double>> BestPrices::payableKeys(const platform::TTableScan& scan) const
{
    if (scan.storedRows() != m_rows)
        return std::nullopt;
    std::vector<double> keys(scan.positionCount());
    if (!forEachRow(scan, true,
                    [&](std::size_t pos, std::string_view, std::optional<double> payable, double) {
                        keys[pos] = payable.value_or(kNoValue);
                    }))
        return std::nullopt;
    return keys;
}

std::vector<std::uint8_t> BestPrices::bestRows(const platform::TTableScan& scan) const
{
    // Deleted rows are never visited and so keep the 0 set here.
    std::vector<std::uint8_t> best(scan.storedRows(), 0);
    if (scan.storedRows() != m_rows)
        return best;
    forEachRow(scan, false,
               [&](std::size_t row, std::string_view product, std::optional<double> payable,
                   double) { best[row] = bestPriceMark(payable, bestOf(product)).best ? 1 : 0; });
    return best;
}

std::optional<std::vector<double>>
BestPrices::productKeys(const platform::TTableScan& scan,
                        double (*figure)(const QuoteSpread&)) const
{
    if (scan.storedRows() != m_rows)
        return std::nullopt;
    std::vector<double> keys(scan.positionCount());
    if (!forEachRow(scan, true,
                    [&](std::size_t pos, std::string_view product, std::optional<double>, double) {
                        const std::optional<QuoteSpread> spread = spreadOf(product);
                        // Every row of a product gets the same key, so a sort by it leaves the
                        // rows of one product in index order among themselves.
                        keys[pos] = spread ? figure(*spread) : kNoValue;
                    }))
        return std::nullopt;
    return keys;
}

void calculateComparison(TClientDataSet& items, const BestPrices& best)
{
    const BestPriceMark mark = best.markOfRecord(items);
    platform::TField& percent = items.FieldByName("PCACIMAMELHOR");
    // The field ends up empty both for a best row and for a row without a price; only the mark's
    // best flag tells them apart.
    if (mark.percentAbove)
        percent.SetAsFloat(*mark.percentAbove);
    else
        percent.Clear();
}

} // namespace Cli_sup03000
