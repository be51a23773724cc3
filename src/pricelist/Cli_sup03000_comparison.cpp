// The buyer's comparison tools on the screen: the best price of each product marked in both views
// with how far the other rows lie above it, what a price is made of (tooltip and detail line), and
// sorting a view by a click on a column title.
#include "Cli_sup03000_breakdown.h"
#include "Cli_sup03000_form.h"
#include "format.h"
#include "gridcanvas.h"
#include "tablescan.h"
#include "tdbgrid.h"
#include "tdbgridcelltips.h"
#include "tdbgridfrozen.h"
#include "tdbgridsort.h"

#include <QLabel>
#include <QPainter>
#include <QTabWidget>

using namespace Cli_sup03000;
using platform::TClientDataSet;

namespace {

const QColor kBestBackground(198, 239, 206);
const QColor kBestText(0, 97, 0);

//! The columns of the price the buyer pays (one of them is shown in each mode).
bool isPayablePriceColumn(const std::string& field)
{
    return field == "VRPRECAJUST" || field == "VRPRECUNIFILIAL";
}

} // namespace

BestPrices& TfrmConsListPrec::bestPricesOf(const TClientDataSet& table)
{
    return &table == &data.cdsProduto ? bestProduto : bestFornecedor;
}

void TfrmConsListPrec::markBestPrices(TClientDataSet& table)
{
    if (table.Active())
        bestPricesOf(table).compute(table, data.cdsPerAjusteForn, adjustmentBranch());
    else
        bestPricesOf(table).clear();
}

void TfrmConsListPrec::paintBestPrice(TClientDataSet& table, QPainter& canvas,
                                      const std::string& field)
{
    if (!isPayablePriceColumn(field) || table.IsEmpty() ||
        !bestPricesOf(table).markOfRecord(table).best)
        return;
    canvas.setBrush(kBestBackground);
    GridCanvas::SetFontColor(canvas, kBestText);
}

QString TfrmConsListPrec::priceCellTip(TClientDataSet& table, TColumn& column)
{
    const std::string& field = column.FieldName();
    if (table.IsEmpty())
        return {};
    if (field == "PCACIMAMELHOR") {
        const BestPrices& best = bestPricesOf(table);
        const BestPriceMark mark = best.markOfRecord(table);
        if (!mark.percentAbove)
            return {};
        return QStringLiteral("%1 acima do melhor preço do produto (%2)")
            .arg(QString::fromStdString(platform::FormatFloat("0.0 %", *mark.percentAbove)),
                 QString::fromStdString(platform::FormatFloat(
                     "#,##0.00000", *best.bestOf(table.FieldByName("CDPRODUTO").AsString()))));
    }
    if (!isPayablePriceColumn(field))
        return {};
    const std::string branch = adjustmentBranch();
    QString tip =
        breakdownTooltip(itemPriceBreakdown(table, data.cdsPerAjusteForn, branch), branch);
    if (bestPricesOf(table).markOfRecord(table).best)
        tip = QStringLiteral("Melhor preço\n") + tip;
    return tip;
}

void TfrmConsListPrec::showPriceBreakdown(TClientDataSet& table)
{
    const bool shown = (pgcPadrao->currentWidget() == tshProduto) == (&table == &data.cdsProduto);
    if (!shown)
        return;
    if (!table.Active() || table.IsEmpty()) {
        lblComposicaoPreco->clear();
        return;
    }
    const std::string branch = adjustmentBranch();
    lblComposicaoPreco->setText(
        breakdownLine(itemPriceBreakdown(table, data.cdsPerAjusteForn, branch), branch));
}

void TfrmConsListPrec::connectComparison()
{
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor}) {
        TClientDataSet& table = grid == dbgProduto ? data.cdsProduto : data.cdsFornecedor;
        auto* sort = new TDBGridSort(*grid);
        sort->CalculatedKeys = [this, &table](const std::string& field,
                                              const platform::TTableScan& scan) {
            const BestPrices& best = bestPricesOf(table);
            if (isPayablePriceColumn(field))
                return best.valueKeys(scan);
            if (field == "PCACIMAMELHOR")
                return best.percentKeys(scan);
            return std::optional<std::vector<double>>();
        };
        // Product code and product stay in place (in the supplier view behind the supplier).
        new TDBGridFrozenColumns(*grid, grid == dbgProduto ? 2 : 3);
        new TDBGridCellTips(*grid, [this, &table](TDBGrid&, TColumn& column) {
            return priceCellTip(table, column);
        });
    }
    connect(pgcPadrao, &QTabWidget::currentChanged, this, [this] {
        showPriceBreakdown(pgcPadrao->currentWidget() == tshProduto ? data.cdsProduto
                                                                    : data.cdsFornecedor);
    });
}
