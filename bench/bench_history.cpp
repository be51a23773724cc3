// The price history of one product on a demo database of 200 000 items in each region's current
// lists (and a quarter of that in each of the other weeks), each against a reference measured in
// the same run: GetHistoricoPreco straight on the SQLite storage against the plain SQL query of
// the same product's items (target under 100 ms, absolute); the chart of a history of 52 lists
// and 12 suppliers drawn into an image against drawing the same points as plain polylines (target
// under 50 ms, absolute). Every call is a first call: the history method has no cache of its own.
#include "Cli_sup03000_historychart.h"
#include "benchapplication.h"
#include "benchsettings.h"
#include "benchtiming.h"
#include "demodata.h"
#include "methods.h"
#include "requestdecoder.h"
#include "schema.h"
#include "sqldates.h"
#include "storagefactory.h"

#include <QChartView>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

//! 200 000 items, or SUP_HISTORY_ITEMS (the short run of the test suite takes fewer).
int items()
{
    return bench::EnvNumber("SUP_HISTORY_ITEMS", 200'000);
}
const double kToday = server::HostDate(2026, 12, 16);
const double kCurrentList = server::HostDate(2026, 12, 13);

struct Database
{
    Database()
    {
        storage = server::OpenStorage({"sqlite:" + dir.filePath("history.db").toStdString()});
        auto db = storage->acquire();
        server::MigrateSchema(*db);
        server::DemoOptions demo;
        demo.items = items();
        demo.today = kToday;
        server::FillDemoData(*db, demo);
        // The product of region 002 quoted in the most lists.
        auto rows = db->query("SELECT I.CDPRODUTO FROM ITEMCOLEPRECO I WHERE I.CDREGIAO = '002'"
                              " GROUP BY I.CDPRODUTO ORDER BY COUNT(*) DESC LIMIT 1");
        rows->next();
        product = std::string(rows->text(0));
    }
    QTemporaryDir dir;
    std::unique_ptr<server::Storage> storage;
    std::string product;
};

Database& database()
{
    static Database d;
    return d;
}

void BM_ItemsOfTheProductSql(benchmark::State& state)
{
    Database& d = database();
    std::size_t n = 0;
    bench::References()["sql_items_of_product"] = bench::TimedLoop(state, [&] {
        auto db = d.storage->acquire();
        std::array<server::SqlParam, 1> p{d.product};
        auto rows = db->query("SELECT I.VRPRECUNIITM, I.CDFORNECED FROM ITEMCOLEPRECO I"
                              " WHERE I.CDREGIAO = '002' AND I.CDPRODUTO = ?",
                              p);
        n = 0;
        while (rows->next())
            ++n;
        benchmark::DoNotOptimize(n);
    });
    state.counters["rows"] = static_cast<double>(n);
}

void BM_GetHistoricoPreco(benchmark::State& state)
{
    Database& d = database();
    const server::MethodCall call{
        server::Method::GetHistoricoPreco,
        {std::string("002"), std::string(""), d.product, kCurrentList, std::string("0001")},
        std::nullopt};
    std::size_t rows = 0;
    const double seconds = bench::TimedLoop(state, [&] {
        const server::MethodResult r = server::RunMethod(*d.storage, call);
        rows = r.rows;
        benchmark::DoNotOptimize(r.body.data());
    });
    state.counters["rows"] = static_cast<double>(rows);
    bench::SetRatio(state, "sql_items_of_product", seconds);
}

//! 52 weekly lists, 12 suppliers, each quoting in most of them.
Cli_sup03000::PriceHistory bigHistory()
{
    Cli_sup03000::PriceHistory h;
    for (int p = 0; p < 52; ++p)
        h.periods.push_back({kCurrentList - 7.0 * p, kCurrentList - 7.0 * p + 6, 10.0});
    for (int s = 0; s < 12; ++s) {
        Cli_sup03000::SupplierHistory supplier{
            "F" + std::to_string(s), "Fornecedor " + std::to_string(s), {}};
        for (int p = 0; p < 52; ++p)
            supplier.prices.push_back((p + s) % 7 == 0 ? std::nullopt
                                                       : std::optional(10.0 + s + (p % 5) * 0.3));
        h.suppliers.push_back(std::move(supplier));
    }
    return h;
}

void BM_DrawPolylines(benchmark::State& state)
{
    const Cli_sup03000::PriceHistory h = bigHistory();
    QImage image(760, 440, QImage::Format_ARGB32_Premultiplied);
    bench::References()["plain_polylines"] = bench::TimedLoop(state, [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& s : h.suppliers) {
            QPolygonF line;
            for (std::size_t p = 0; p < s.prices.size(); ++p) {
                if (s.prices[p])
                    line << QPointF(700 - p * 13.0, 400 - *s.prices[p] * 15);
            }
            painter.drawPolyline(line);
            for (const QPointF& point : line)
                painter.drawEllipse(point, 3, 3);
        }
    });
}

void BM_DrawHistoryChart(benchmark::State& state)
{
    const Cli_sup03000::PriceHistory h = bigHistory();
    TfrmHistoricoPreco window(nullptr);
    window.resize(760, 440);
    QImage image(window.chvHistorico->size(), QImage::Format_ARGB32_Premultiplied);
    const double seconds = bench::TimedLoop(state, [&] {
        window.showHistory(QStringLiteral("PRODUTO"), h, kCurrentList, "F3");
        image.fill(Qt::white);
        QPainter painter(&image);
        window.chvHistorico->render(&painter);
    });
    bench::SetRatio(state, "plain_polylines", seconds);
}

} // namespace

BENCHMARK(BM_ItemsOfTheProductSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoricoPreco)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPolylines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawHistoryChart)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunInOffscreenApplication(argc, argv);
}
