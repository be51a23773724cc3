// The buyer's comparison tools on 200 000 item rows, each against a reference measured in the
// same run: the load with the best-price marks against the plain load (target within 1.1x), the
// header-click sort against a std::stable_sort of the rows by the same key read into a vector
// (target under 100 ms, absolute), and the export to XLSX and CSV against reading every exported
// cell's text (target under 5 s, absolute). Ratios are our time over the reference's.
#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_columns.h"
#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_prices.h"
#include "benchapplication.h"
#include "benchtiming.h"
#include "itempacket.h"
#include "packetwriter.h"
#include "tablescan.h"
#include "tdbgrid.h"
#include "tdbgridexport.h"
#include "tdbgridmodel.h"
#include "tdbgridsort.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

using Cli_sup03000::BestPrices;
using Cli_sup03000::ConsListPrecData;
using platform::TClientDataSet;

namespace {

// Every benchmark here uses this one size, so the references need no row count in their names.
constexpr std::size_t kRows = 200'000;
// The periods are written for this branch and the prices computed for it; with two different
// branches the adjustments would not apply to the items.
const std::string kBranch = "0001";

bool isProductColumn(std::string_view field)
{
    return std::ranges::any_of(
        Cli_sup03000::produtoColumns(),
        [&](const Cli_sup03000::TViewColumn& c) { return field == c.field; });
}

//! The grid's columns, as the product view shows them outside branch mode; each one is checked
//! against the view's own table (Cli_sup03000_columns.cpp).
const char* const kColumns[] = {"CDARVPROD",    "NMPRODUTO",       "NMFANTFORN",    "NMMARCA",
                                "VRPRECUNIITM", "VRPRECAJUST",     "PCACIMAMELHOR", "VRPRECECOITM",
                                "VRPRECOITMPI", "VRPRECOVNDORDEM", "VRMINITCOLE",   "QTMINITCOLE",
                                "SGUNIDADE",    "IDPRECALT",       "NRSEQPRELIST",  "DTINIVALITM",
                                "DTFINVALITM",  "QTDIASPRAZOEXPED"};

// Built on the first call and kept until the process ends. Callers that time a load reach it
// through periods() beforehand, so building it is not measured.
const bench::TItemPacket& items()
{
    static const bench::TItemPacket packet = bench::MakeItemPacket(kRows);
    return packet;
}

//! Adjustment periods for every third supplier of the packet, in branch 0001, both modes.
const std::string& periods()
{
    static const std::string packet = [] {
        TClientDataSet scratch("scratch");
        scratch.LoadFromPacket(items().json);
        // The set removes repeated suppliers and sorts them, so the choice of every third one is
        // the same in each run.
        std::set<std::string> suppliers;
        for (scratch.First(); !scratch.Eof(); scratch.Next())
            suppliers.insert(scratch.FieldByName("CDFORNECED").AsString());
        // The packet takes its field list from the screen's own definition, so it has the layout
        // that cdsPerAjusteForn works with.
        std::vector<platform::TPacketField> fields;
        for (const auto& f : Cli_sup03000::perAjusteFornFields())
            fields.push_back({f.name, f.type, f.size});
        std::string out;
        platform::TPacketWriter w(out, fields);
        int n = 0;
        for (const std::string& s : suppliers) {
            // Tests the old n and then raises it, so suppliers 0, 3, 6 and 9 are written while n
            // is already 1, 4, 7 and 10 in the lines below.
            if (n++ % 3 != 0)
                continue;
            w.beginRow();
            // The values are written without names, so their order has to follow the field list
            // given to the writer.
            w.writeString(s);
            w.writeString(kBranch);
            w.writeDateTime(46300);
            w.writeDateTime(46400);
            // With n at 1, 4, 7 and 10 the adjustment alternates between 5.5 and -3.0.
            w.writeFloat(n % 2 ? 5.5 : -3.0);
            // Only one written row in four gets "S": n at 1 does, 4, 7 and 10 do not, 13 does
            // again. Those rows all carry 5.5, as n is odd there.
            w.writeString(n % 4 == 1 ? "S" : "N");
            w.endRow();
        }
        w.finish();
        return out;
    }();
    return packet;
}

//! The screen's tables loaded, prices computed as the screen computes them, and a grid over the
//! product view with its columns.
struct View
{
    View()
    {
        data.cdsPerAjusteForn.LoadFromPacket(periods());
        data.cdsProduto.OnCalcFields = [this](TClientDataSet& t) {
            Cli_sup03000::calculateItemPrices(t, data.cdsPerAjusteForn, kBranch);
            Cli_sup03000::calculateComparison(t, best);
        };
        data.cdsProduto.LoadFromPacket(items().json);
        best.compute(data.cdsProduto, data.cdsPerAjusteForn, kBranch);
        for (const char* field : kColumns) {
            if (!isProductColumn(field))
                throw std::logic_error(std::string("the product view has no column ") + field);
            grid.AddColumn(field);
        }
        grid.SetDataSource(&source);
        source.SetDataSet(&data.cdsProduto);
        sort = new TDBGridSort(grid);
        sort->CalculatedKeys = [this](const std::string& field, const platform::TTableScan& scan) {
            return field == "VRPRECAJUST" ? best.valueKeys(scan) : std::nullopt;
        };
    }
    ~View() { grid.SetDataSource(nullptr); }

    // Members are destroyed in reverse order, so the tables and the best prices outlive the source
    // and the grid that refer to them.
    ConsListPrecData data;
    BestPrices best;
    platform::TDataSource source{"dtsPadrao"};
    TDBGrid grid;
    TDBGridSort* sort = nullptr;
};

//! Made on first use; destroyed by main while the application object still exists.
View& view()
{
    return bench::MadeOnFirstUse<View>();
}

// ---- Load with and without the marks ------------------------------------------------------------

void BM_LoadWithoutMarks(benchmark::State& state)
{
    ConsListPrecData data;
    data.cdsPerAjusteForn.LoadFromPacket(periods());
    const double seconds = bench::TimedLoop(state, [&] {
        data.cdsProduto.LoadFromPacket(items().json);
        benchmark::DoNotOptimize(data.cdsProduto.RecordCount());
    });
    bench::References()["load_without_marks"] = seconds;
}

void BM_LoadWithMarks(benchmark::State& state)
{
    ConsListPrecData data;
    BestPrices best;
    data.cdsPerAjusteForn.LoadFromPacket(periods());
    const double seconds = bench::TimedLoop(state, [&] {
        data.cdsProduto.LoadFromPacket(items().json);
        best.compute(data.cdsProduto, data.cdsPerAjusteForn, kBranch);
        benchmark::DoNotOptimize(best.bestOf("x"));
    });
    bench::SetRatio(state, "load_without_marks", seconds);
}

// ---- Header-click sort --------------------------------------------------------------------------

//! What sorting a copy would do: the key of every row (index order) read into a vector, and a
//! std::stable_sort of the row positions by it.
template <typename Key> double stableSortReference(benchmark::State& state, const char* field)
{
    TClientDataSet& table = view().data.cdsProduto;
    return bench::TimedLoop(state, [&] {
        const platform::TTableScan scan(table);
        // The field must exist in the table, since the pointer is dereferenced unchecked. Key has
        // to fit the column: std::string for text, double for numbers.
        const platform::TColumn& column = *scan.column(field);
        std::vector<Key> keys(scan.positionCount());
        for (std::size_t pos = 0; pos < keys.size(); ++pos) {
            // Keys are stored by position in the current index, while the column is stored by row;
            // rowAt translates from one to the other.
            if constexpr (std::is_same_v<Key, std::string>)
                keys[pos] = std::string(column.text(scan.rowAt(pos)));
            else
                keys[pos] = column.numbers[scan.rowAt(pos)];
        }
        std::vector<std::uint32_t> order(keys.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts positions and leaves the keys where they are. Stability keeps equal keys in index
        // order: keys B, A, B give the order 1, 0, 2.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(order.data());
    });
}

void BM_StableSortText(benchmark::State& state)
{
    bench::References()["std_stable_sort_text"] =
        stableSortReference<std::string>(state, "NMFANTFORN");
}

void BM_StableSortNumber(benchmark::State& state)
{
    bench::References()["std_stable_sort_number"] =
        stableSortReference<double>(state, "VRPRECUNIITM");
}

void headerSort(benchmark::State& state, const char* field, const char* reference)
{
    View& v = view();
    const int column = v.grid.IndexOfColumn(v.grid.ColumnByField(field));
    const double seconds = bench::TimedLoop(state, [&] {
        v.sort->SortBy(column, TDBGridSort::Direction::Ascending);
        state.PauseTiming();
        v.sort->SortBy(column, TDBGridSort::Direction::None);
        state.ResumeTiming();
    });
    if (reference)
        bench::SetRatio(state, reference, seconds);
    state.counters["ms"] = seconds * 1000;
}

void BM_HeaderSortSupplierName(benchmark::State& state)
{
    headerSort(state, "NMFANTFORN", "std_stable_sort_text");
}

void BM_HeaderSortUnitPrice(benchmark::State& state)
{
    headerSort(state, "VRPRECUNIITM", "std_stable_sort_number");
}

// This column is calculated, so its keys come through the CalculatedKeys hook of View. It is
// compared with the number reference, which sorts the stored unit price.
void BM_HeaderSortAdjustedPrice(benchmark::State& state)
{
    headerSort(state, "VRPRECAJUST", "std_stable_sort_number");
}

// ---- Export -----------------------------------------------------------------------------------

//! Every cell the export writes, read as its text: the least an export can do.
void BM_ReadExportedCells(benchmark::State& state)
{
    View& v = view();
    TClientDataSet& table = v.data.cdsProduto;
    std::vector<const platform::TField*> fields;
    for (const auto& column : v.grid.Columns())
        fields.push_back(column->Field());
    const double seconds = bench::TimedLoop(state, [&] {
        std::size_t bytes = 0;
        for (int row = 0; row < v.grid.model().rowCount(); ++row) {
            auto scope = table.ReadRecord(v.grid.model().recNoOf(row));
            for (const platform::TField* field : fields)
                bytes += field->DisplayText().size();
        }
        benchmark::DoNotOptimize(bytes);
    });
    bench::References()["read_cells"] = seconds;
}

void exportTo(benchmark::State& state, const char* suffix)
{
    View& v = view();
    const QString path = QDir::temp().filePath(QStringLiteral("bench_compare.") + suffix);
    TGridExportOptions options;
    options.title = QStringLiteral("Consulta Lista de Preço - Online - por Produto");
    options.header = {{QStringLiteral("Região"), QStringLiteral("002 - Sudeste")}};
    options.extraColumns = {{QStringLiteral("Melhor"), [&v] {
                                 return v.best.markOfRecord(v.data.cdsProduto).best
                                            ? QStringLiteral("Sim")
                                            : QString();
                             }}};
    const double seconds = bench::TimedLoop(state, [&] { ExportGrid(v.grid, path, options); });
    state.counters["file_MiB"] = static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0);
    state.counters["s"] = seconds;
    bench::SetRatio(state, "read_cells", seconds);
    QFile::remove(path);
}

void BM_ExportCsv(benchmark::State& state)
{
    exportTo(state, "csv");
}

void BM_ExportXlsx(benchmark::State& state)
{
    exportTo(state, "xlsx");
}

} // namespace

// The benchmarks run in this order, so each reference stands ahead of those that divide by it: the
// plain load, the two stable sorts and the cell reading.
BENCHMARK(BM_LoadWithoutMarks)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadWithMarks)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_StableSortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderSortSupplierName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderSortUnitPrice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderSortAdjustedPrice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadExportedCells)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    // The view goes while the application object still exists.
    return bench::RunInOffscreenApplication(argc, argv, [] { bench::Kept<View>().reset(); });
}
