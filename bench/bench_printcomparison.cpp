// "Imprimir comparação" on 200 000 item rows (SUP_PRINT_ROWS: the short run of the test suite
// takes fewer): the product view with every column of its design shown, the best prices marked and
// sorted by the price the buyer pays, highest first. The figure is the first page of the printed
// comparison, laid out from the grid and painted as the preview shows it (target under 1 s);
// the reference, measured in the same run, reads the shown view once, every shown cell's text
// in the order shown, as an export or a copy of the view does before writing anything. The
// ratio is the first page's time over the reference's.
#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_columns.h"
#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_prices.h"
#include "benchapplication.h"
#include "benchsettings.h"
#include "benchtiming.h"
#include "gridreport.h"
#include "itempacket.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tdbgridsort.h"

#include <QHeaderView>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

using platform::TClientDataSet;

namespace {

std::size_t rows()
{
    return static_cast<std::size_t>(bench::EnvNumber("SUP_PRINT_ROWS", 200'000));
}
const std::string kBranch = "0001";

//! The product view loaded with its marks, its design's shown columns, sorted by price.
struct View
{
    View()
    {
        data.cdsPerAjusteForn.CreateDataSet();
        data.cdsProduto.OnCalcFields = [this](TClientDataSet& t) {
            Cli_sup03000::calculateItemPrices(t, data.cdsPerAjusteForn, kBranch);
            Cli_sup03000::calculateComparison(t, best);
        };
        const bench::TItemPacket packet = bench::MakeItemPacket(rows());
        data.cdsProduto.LoadFromPacket(packet.json);
        best.compute(data.cdsProduto, data.cdsPerAjusteForn, kBranch);
        // Every column of the design shown: more than a buyer shows by default.
        for (const Cli_sup03000::TViewColumn& c : Cli_sup03000::produtoColumns())
            grid.AddColumn(c.field);
        grid.SetDataSource(&source);
        source.SetDataSet(&data.cdsProduto);
        auto* sort = new TDBGridSort(grid);
        sort->CalculatedKeys = [this](const std::string&, const platform::TTableScan& scan) {
            return best.valueKeys(scan);
        };
        sort->SortBy(grid.IndexOfColumn(grid.ColumnByField("VRPRECAJUST")),
                     TDBGridSort::Direction::Descending);
        options.title = QStringLiteral("Comparação de preços - por Produto");
        options.header = {{QStringLiteral("Região"), QStringLiteral("002 - Sudeste")}};
        options.extraColumns = {{QStringLiteral("Melhor"), [this] {
                                     return best.markOfRecord(data.cdsProduto).best
                                                ? QStringLiteral("Sim")
                                                : QString();
                                 }}};
    }
    ~View() { grid.SetDataSource(nullptr); }

    Cli_sup03000::ConsListPrecData data;
    Cli_sup03000::BestPrices best;
    platform::TDataSource source{"dtsPadrao"};
    TDBGrid grid;
    TGridExportOptions options;
};

View& view()
{
    return bench::MadeOnFirstUse<View>();
}

double& readViewSeconds()
{
    static double seconds = 0;
    return seconds;
}

void BM_ReadShownView(benchmark::State& state)
{
    View& v = view();
    TDBGridModel& model = v.grid.model();
    readViewSeconds() = bench::TimedLoop(state, [&] {
        std::size_t characters = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            auto scope = v.data.cdsProduto.ReadRecord(model.recNoOf(row));
            for (const auto& column : v.grid.Columns())
                if (const platform::TField* field = column->Field())
                    characters += field->DisplayText().size();
        }
        benchmark::DoNotOptimize(characters);
    });
    state.counters["rows"] = model.rowCount();
}

void BM_FirstPage(benchmark::State& state)
{
    View& v = view();
    int pages = 0;
    const double seconds = bench::TimedLoop(state, [&] {
        const ReportEngine::TGridReportDocument document(
            v.grid, v.options, [&v](const TColumn& column) {
                return column.FieldName() == "VRPRECAJUST" &&
                       v.best.markOfRecord(v.data.cdsProduto).best;
            });
        // The page as the preview shows it at its first zoom: A4 across at 96 dots an inch.
        QImage page(1123, 794, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        document.beginPage(painter);
        document.paintPage(painter, 0);
        pages = document.pageCount();
    });
    state.counters["pages"] = pages;
    state.counters["seconds"] = seconds;
    if (readViewSeconds() > 0)
        state.counters["ratio_vs_read_shown_view"] = seconds / readViewSeconds();
}

} // namespace

BENCHMARK(BM_ReadShownView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunInOffscreenApplication(argc, argv, [] { bench::Kept<View>().reset(); });
}
