// The buyer's analysis tools on 200 000 item rows, each against a reference measured in the same
// run: the load with the best-price marks and the quote spread against the load with a pass that
// finds the best prices alone (target within 1.1x); the supplier scorecard against one plain pass
// that sums the payable prices by supplier (target under 200 ms, absolute); a view filter applied
// and cleared, with a grid bound to the table, against rebuilding the table's index (target under
// 50 ms each, absolute). Ratios are our time over the reference's.
#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_prices.h"
#include "Cli_sup03000_scorecard.h"
#include "Cli_sup03000_textids.h"
#include "Cli_sup03000_viewfilter.h"
#include "benchapplication.h"
#include "benchsettings.h"
#include "benchtiming.h"
#include "itempacket.h"
#include "tablescan.h"
#include "tdbgrid.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_map>

using Cli_sup03000::BestPrices;
using Cli_sup03000::ConsListPrecData;
using platform::TClientDataSet;

namespace {

//! 200 000 rows, or SUP_ANALYSIS_ROWS (the short run of the test suite takes fewer).
std::size_t rows()
{
    return static_cast<std::size_t>(bench::EnvNumber("SUP_ANALYSIS_ROWS", 200'000));
}
const std::string kBranch = "0001";

const bench::TItemPacket& items()
{
    static const bench::TItemPacket packet = bench::MakeItemPacket(rows());
    return packet;
}

//! The lowest payable price of each product in one pass, nothing else: the pass the spread
//! rides on, as it was before.
std::size_t bestOnlyPass(const TClientDataSet& table)
{
    const platform::TTableScan scan(table);
    const platform::TColumn& price = *scan.column("VRPRECUNIITM");
    const platform::TColumn& pi = *scan.column("VRPERPIFORN");
    const platform::TColumn& product = *scan.column("CDPRODUTO");
    Cli_sup03000::TextIds products(scan.storedRows() / 4);
    std::vector<double> best;
    for (std::size_t r = 0; r < scan.storedRows(); ++r) {
        bool added = false;
        const std::uint32_t id = products.idOf(product.isNull(r) ? "" : product.text(r), added);
        if (added)
            best.push_back(std::numeric_limits<double>::quiet_NaN());
        const double v = Cli_sup03000::adjustedPrice(price.isNull(r) ? 0 : price.numbers[r],
                                                     pi.isNull(r) ? 0 : pi.numbers[r], {});
        if (!price.isNull(r) && v > 0 && (std::isnan(best[id]) || v < best[id]))
            best[id] = v;
    }
    return best.size();
}

void BM_LoadWithBestOnly(benchmark::State& state)
{
    ConsListPrecData data;
    const double seconds = bench::TimedLoop(state, [&] {
        data.cdsProduto.LoadFromPacket(items().json);
        benchmark::DoNotOptimize(bestOnlyPass(data.cdsProduto));
    });
    bench::References()["load_best_only"] = seconds;
}

void BM_LoadWithMarksAndSpread(benchmark::State& state)
{
    ConsListPrecData data;
    BestPrices best;
    data.cdsPerAjusteForn.CreateDataSet();
    const double seconds = bench::TimedLoop(state, [&] {
        data.cdsProduto.LoadFromPacket(items().json);
        best.compute(data.cdsProduto, data.cdsPerAjusteForn, kBranch);
        benchmark::DoNotOptimize(best.spreadOf("x"));
    });
    bench::SetRatio(state, "load_best_only", seconds);
}

//! The product view loaded, marks computed, a grid bound to it.
struct View
{
    View()
    {
        data.cdsPerAjusteForn.CreateDataSet();
        data.cdsProduto.OnCalcFields = [this](TClientDataSet& t) {
            Cli_sup03000::calculateItemPrices(t, data.cdsPerAjusteForn, kBranch);
            Cli_sup03000::calculateComparison(t, best);
        };
        data.cdsProduto.LoadFromPacket(items().json);
        best.compute(data.cdsProduto, data.cdsPerAjusteForn, kBranch);
        for (const char* field : {"CDARVPROD", "NMPRODUTO", "NMFANTFORN", "VRPRECAJUST"})
            grid.AddColumn(field);
        grid.SetDataSource(&source);
        source.SetDataSet(&data.cdsProduto);
    }
    ~View() { grid.SetDataSource(nullptr); }

    ConsListPrecData data;
    BestPrices best;
    platform::TDataSource source{"dtsPadrao"};
    TDBGrid grid;
};

View& view()
{
    return bench::MadeOnFirstUse<View>();
}

void BM_SumBySupplier(benchmark::State& state)
{
    View& v = view();
    bench::References()["sum_by_supplier"] = bench::TimedLoop(state, [&] {
        const platform::TTableScan scan(v.data.cdsProduto);
        const platform::TColumn& supplier = *scan.column("CDFORNECED");
        const platform::TColumn& price = *scan.column("VRPRECUNIITM");
        std::unordered_map<std::string_view, double> sums;
        for (std::size_t pos = 0; pos < scan.positionCount(); ++pos) {
            const std::uint32_t r = scan.rowAt(pos);
            if (!price.isNull(r))
                sums[supplier.isNull(r) ? "" : supplier.text(r)] += price.numbers[r];
        }
        benchmark::DoNotOptimize(sums.size());
    });
}

void BM_Scorecard(benchmark::State& state)
{
    View& v = view();
    const double seconds = bench::TimedLoop(state, [&] {
        const Cli_sup03000::Scorecard card =
            Cli_sup03000::scoreSuppliers(v.data.cdsProduto, v.best);
        benchmark::DoNotOptimize(card.bestTotal);
    });
    state.counters["suppliers"] = static_cast<double>(
        Cli_sup03000::scoreSuppliers(v.data.cdsProduto, v.best).suppliers.size());
    bench::SetRatio(state, "sum_by_supplier", seconds);
}

void BM_RebuildIndex(benchmark::State& state)
{
    View& v = view();
    bench::References()["rebuild_index"] = bench::TimedLoop(state, [&] {
        v.data.cdsProduto.SetIndexName("ORDENA");
        benchmark::DoNotOptimize(v.data.cdsProduto.RecordCount());
    });
}

//! The best prices of the supplier of the first row: the filter a buyer sets from the scorecard.
Cli_sup03000::ViewFilter bestOfOneSupplier(View& v)
{
    Cli_sup03000::ViewFilter filter;
    filter.bestOnly = true;
    v.data.cdsProduto.First();
    filter.supplier = v.data.cdsProduto.FieldByName("CDFORNECED").AsString();
    return filter;
}

void BM_FilterApply(benchmark::State& state)
{
    View& v = view();
    const Cli_sup03000::ViewFilter filter = bestOfOneSupplier(v);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v.data.cdsProduto.SetRowFilter({});
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        v.data.cdsProduto.SetRowFilter(
            Cli_sup03000::rowsPassing(v.data.cdsProduto, v.best, filter));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double seconds = total / static_cast<double>(state.iterations());
    state.counters["rows_shown"] = v.data.cdsProduto.RecordCount();
    bench::SetRatio(state, "rebuild_index", seconds);
}

void BM_FilterClear(benchmark::State& state)
{
    View& v = view();
    const Cli_sup03000::ViewFilter filter = bestOfOneSupplier(v);
    const std::vector<std::uint8_t> shown =
        Cli_sup03000::rowsPassing(v.data.cdsProduto, v.best, filter);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v.data.cdsProduto.SetRowFilter(shown);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        v.data.cdsProduto.SetRowFilter({});
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    bench::SetRatio(state, "rebuild_index", total / static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(BM_LoadWithBestOnly)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadWithMarksAndSpread)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SumBySupplier)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scorecard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterClear)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The view goes while the application object still exists.
    return bench::RunInOffscreenApplication(argc, argv, [] { bench::Kept<View>().reset(); });
}
