// The buyer's comparison tools on the screen: the best price of each product marked in both views
// with how far the other rows lie above it, what a price is made of (tooltip and detail line), and
// sorting a view by a click on a column title.
#include "Cli_sup03000_breakdown.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_itemload.h"
#include "brimora.h"
#include "consiste.h"
#include "format.h"
#include "gridcanvas.h"
#include "hostclock.h"
#include "hostevents.h"
#include "remotecall.h"
#include "remoteerror.h"
#include "screenwindowstate.h"
#include "tablescan.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tdbgridcelltips.h"
#include "tdbgridcolumnmenu.h"
#include "tdbgridexport.h"
#include "tdbgridfrozen.h"
#include "tdbgridsort.h"
#include "tmaskedit.h"
#include "tspinedit.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>

using namespace Cli_sup03000;
using platform::TClientDataSet;

namespace {

// The text colour also fills the corner marker, so changing it changes both.
const QColor kBestBackground(198, 239, 206);
const QColor kBestText(0, 97, 0);

//! The columns of the price the buyer pays (one of them is shown in each mode).
bool isPayablePriceColumn(const std::string& field)
{
    // Both columns show V, which is why one set of sort keys, one tooltip and one best mark serve
    // either of them.
    return field == "VRPRECAJUST" || field == "VRPRECUNIFILIAL";
}

} // namespace

BestPrices& TfrmConsListPrec::bestPricesOf(const TClientDataSet& table)
{
    // The table is recognised by its address. Any table other than cdsProduto gets the supplier
    // view's bests, so only the two view tables may be passed.
    return &table == &data.cdsProduto ? bestProduto : bestFornecedor;
}

// Brings a view's bests, filter, sort and payment terms up to date after its table was loaded. The
// bests come first because the later steps and the drawing may look them up.
void TfrmConsListPrec::compareAfterLoad(TClientDataSet& table)
{
    TDBGrid* grid = &table == &data.cdsProduto ? dbgProduto : dbgFornecedor;
    const bool compared = comparesPrices();
    if (!compared) {
        // One row per product: every row is its product's best, there is nothing to compare.
        grid->findChild<QAction*>(QStringLiteral("actColunaPCACIMAMELHOR"))->setVisible(false);
        // The menu action made invisible above also drops out of the entry that shows all added
        // columns, since that one skips invisible actions.
        grid->ColumnByField("PCACIMAMELHOR")->SetVisible(false);
    }
    // Clearing makes every mark come out neither best nor dearer. Without it, bests of an earlier
    // load would go on colouring cells.
    if (!table.Active() || !compared)
        bestPricesOf(table).clear();
    else
        bestPricesOf(table).compute(table, data.cdsPerAjusteForn, adjustmentBranch());
    if (table.Active())
        filterAfterLoad(table);
    // Sorting by a price or percentage column asks CalculatedKeys, which reads the bests, so a
    // sort may only be put back once they are computed.
    TDBGridSort::of(*grid)->RestoreKept();
    // The terms cost a server call, so they are fetched here only for a visible column; showing
    // the column later fetches them through OnToggled. A failed call is reported in the status bar
    // and the rest of the load goes on.
    if (TColumn* column = grid->ColumnByField("VRPRECAVISTA"); column && column->Visible()) {
        try {
            ensurePaymentTerms();
        } catch (const platform::EPlatformError& e) {
            stbStatus->showMessage(QStringLiteral("Preço a vista equiv. não calculado: %1")
                                       .arg(QString::fromUtf8(e.what())));
        }
    }
    if (table.Active())
        previousListAfterLoad(table);
}

bool TfrmConsListPrec::comparesPrices() const
{
    // Where the reduction applies a product has a single row, which would be its own best.
    return !reductionApplies(data.cdsParaSupri, Brimora::ModuFili());
}

void TfrmConsListPrec::ensurePaymentTerms()
{
    const QString region = medCdRegiao->text();
    const platform::TDateTime first = depValInicial->GetDate();
    const platform::TDateTime last = depValFinal->GetDate();
    // The key joins all the arguments sent to the server, so changing any one of them causes a new
    // fetch, while repeated calls for the same selection return below.
    const std::string selection = QStringLiteral("%1|%2|%3|%4")
                                      .arg(region)
                                      .arg(first)
                                      .arg(last)
                                      .arg(stCdOperador)
                                      .toStdString();
    if (paymentTerms.selection() == selection)
        return;
    // Cleared before the call, so that a call that throws leaves no terms of the former selection
    // behind.
    paymentTerms.clear();
    CallServerInto(
        *netConsListPrec,
        TWaitOptions{nullptr, 6,
                     QStringLiteral("Recebendo prazos de pagamento dos itens da lista...")},
        QStringLiteral("GetPrazoPgtoLista"),
        TRemoteArgs() << region << first << last << stCdOperador, cdsPrazoPgtoLista);
    // The new selection is recorded only once the call has returned, so a failed fetch is tried
    // again the next time the terms are needed.
    paymentTerms.load(cdsPrazoPgtoLista, selection);
    // The cached calculated values of the current rows were computed without the terms.
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
        grid->viewport()->update();
}

bool TfrmConsListPrec::isBestPriceCell(TClientDataSet& table, const std::string& field)
{
    // The column name is tested first, so other cells cost no lookup, and IsEmpty comes before
    // markOfRecord because that reads the current row.
    return isPayablePriceColumn(field) && !table.IsEmpty() &&
           bestPricesOf(table).markOfRecord(table).best;
}

bool TfrmConsListPrec::paintBestPrice(TClientDataSet& table, QPainter& canvas,
                                      const std::string& field, bool selected)
{
    if (!isBestPriceCell(table, field))
        return false;
    // A selected cell keeps the colours that say it is selected.
    if (!selected) {
        canvas.setBrush(kBestBackground);
        GridCanvas::SetFontColor(canvas, kBestText);
    }
    // True means that the cell holds a best price, not that its colours were changed: a selected
    // cell returns true as well.
    return true;
}

void TfrmConsListPrec::paintBestMarker(QPainter& canvas, const QRect& rect)
{
    // A green corner at the top right, clear of the text written from the left.
    const int side = std::min(7, rect.height() / 2);
    // topRight is the last pixel inside the rectangle. For a cell 100 wide and 20 high at the
    // origin, side is 7 and the triangle joins (99, 0), (92, 0) and (99, 7); a cell only 10 high
    // gets a side of 5.
    const QPoint corner = rect.topRight();
    const QPoint points[] = {corner, corner - QPoint(side, 0), corner + QPoint(0, side)};
    // Saved and restored so that the missing pen and the green brush do not carry over into what
    // the caller draws next.
    canvas.save();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(kBestText);
    canvas.drawPolygon(points, 3);
    canvas.restore();
}

QString TfrmConsListPrec::priceCellTip(TClientDataSet& table, TColumn& column)
{
    const std::string& field = column.FieldName();
    if (table.IsEmpty())
        return {};
    if (field == "VRPRECOVNDORDEM")
        return orderPriceTip(table);
    if (field == "PCACIMAMELHOR") {
        const BestPrices& best = bestPricesOf(table);
        const BestPriceMark mark = best.markOfRecord(table);
        // Empty for a best row and for a row without a price alike, so neither gets a tip in this
        // column.
        if (!mark.percentAbove)
            return {};
        // percentAbove is set only when the product has a best, so the result of bestOf can be
        // dereferenced here.
        return QStringLiteral("%1 acima do melhor preço do produto (%2)")
            .arg(QString::fromStdString(platform::FormatFloat("0.0 %", *mark.percentAbove)),
                 QString::fromStdString(platform::FormatFloat(
                     "#,##0.00000", *best.bestOf(table.FieldByName("CDPRODUTO").AsString()))));
    }
    if (field == "VRPRECAVISTA") {
        const std::optional<std::vector<Instalment>> schedule =
            itemSchedule(table, paymentTerms, HostClock::Today());
        if (!schedule)
            return QStringLiteral("Sem prazos de pagamento conhecidos para o item");
        const platform::TField& value = table.FieldByName("VRPRECAVISTA");
        // A schedule can be known while the field is null; the tooltip then gets the instalments
        // without an equivalent price.
        return scheduleTooltip(*schedule, Brimora::Session().monthlyRate,
                               value.IsNull() ? std::nullopt : std::optional(value.AsFloat()));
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
    // True when both sides agree: with the supplier view shown and cdsFornecedor passed, both are
    // false and the call goes on. The label is shared by the two views, so a row change in the
    // hidden one must not overwrite it.
    const bool shown = (shownView() == TView::Produto) == (&table == &data.cdsProduto);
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

TGridExportOptions TfrmConsListPrec::exportOptions(TClientDataSet& table, bool printed)
{
    auto date = [](platform::TDateTime d) {
        // A date of 0 stands for an empty date box and gives an empty text instead of a formatted
        // day zero.
        return d == 0 ? QString()
                      : QString::fromStdString(platform::FormatDateTime("dd/mm/yyyy", d));
    };
    auto joined = [](const QString& code, const QString& name) {
        // Code 0001 with the name Centro becomes "0001 - Centro"; without a name the code stands
        // alone, with no trailing dash.
        return name.isEmpty() ? code : code + QStringLiteral(" - ") + name;
    };
    TGridExportOptions options;
    options.title = QStringLiteral("Consulta Lista de Preço - Online - ") +
                    (&table == &data.cdsProduto ? QStringLiteral("por Produto")
                                                : QStringLiteral("por Fornecedor"));
    options.fileName = &table == &data.cdsProduto ? QStringLiteral("lista-de-preco-por-produto")
                                                  : QStringLiteral("lista-de-preco-por-fornecedor");
    options.header = {
        {QStringLiteral("Região"), joined(medCdRegiao->text(), edtNmRegiao->text())},
        // The prices carry one branch's adjustments, also when the list covers every branch.
        {QStringLiteral("Filial"),
         Consiste::EmptyString(medFilial->text())
             ? QStringLiteral("Todas (preços com os ajustes da filial %1)")
                   .arg(QString::fromStdString(adjustmentBranch()))
             : joined(medFilial->text(), edtFilial->text())},
        {QStringLiteral("Validade a partir de"), date(depValidadeCol->GetDate())},
        {QStringLiteral("Lista de preço"),
         QStringLiteral("semana %1 a %2, de %3 a %4")
             .arg(speValInicial->text(), speValFinal->text(), date(depValInicial->GetDate()),
                  date(depValFinal->GetDate()))},
        {QStringLiteral("Comprador"),
         data.cdsListasPr.Active() && !data.cdsListasPr.IsEmpty()
             ? QString::fromStdString(data.cdsListasPr.FieldByName("NMOPERADOR").AsString())
             : stCdOperador},
    };
    if (!printed)
        options.header.emplace_back(
            QStringLiteral("Data da exportação"),
            QString::fromStdString(platform::FormatDateTime("dd/mm/yyyy hh:nn", HostClock::Now())));
    if (!viewFilter.empty())
        options.header.emplace_back(QStringLiteral("Filtro"),
                                    QString::fromStdString(viewFilter.describe()));
    // PCACIMAMELHOR is empty for best rows and for rows without a price, so the exported rows need
    // this column to tell the two apart.
    if (comparesPrices())
        options.extraColumns = {{QStringLiteral("Melhor"), [this, &table] {
                                     // markOfRecord reads the current row, so the text is right
                                     // only while the table stands on the row being written.
                                     return bestPricesOf(table).markOfRecord(table).best
                                                ? QStringLiteral("Sim")
                                                : QString();
                                 }}};
    options.fieldTexts["IDPRECALT"] = [](const platform::TField& field) {
        // Only "S" gives Sim; any other content, an empty one included, gives Não.
        return field.AsString() == "S" ? QStringLiteral("Sim") : QStringLiteral("Não");
    };
    // The field already holds percentages, 5 for 5 %, because bestPriceMark multiplies by 100.
    options.percentFields = {"PCACIMAMELHOR"};
    return options;
}

void TfrmConsListPrec::mnuExportarClick()
{
    TDBGrid* grid = shownView() == TView::Produto ? dbgProduto : dbgFornecedor;
    TDBGridExport::of(*grid)->Export();
}

// Attaches the comparison tools to both grids and adds their menu entries. It has to run before
// the first load, since compareAfterLoad looks up the menu action and the sorter without testing
// that they exist.
void TfrmConsListPrec::connectComparison()
{
    defineFields(cdsPrazoPgtoLista, PaymentTerms::fields());
    // One entry shows or hides the columns the buyer adds, in both views.
    actCompararPrecos = new QAction(QStringLiteral("Comparar &preços"), this);
    actCompararPrecos->setObjectName(QStringLiteral("actCompararPrecos"));
    actCompararPrecos->setCheckable(true);
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor}) {
        TClientDataSet& table = grid == dbgProduto ? data.cdsProduto : data.cdsFornecedor;
        // The added columns start hidden; the titles' menu shows them.
        auto* columns = new TDBGridColumnMenu(*grid);
        for (const char* field : {"PCACIMAMELHOR", "VRPRECAVISTA"}) {
            TColumn* column = grid->ColumnByField(field);
            column->SetVisible(false);
            // Switching a single column from the titles' menu can complete or break the full set,
            // so the common entry is checked again each time.
            connect(columns->AddOptional(*column), &QAction::toggled, this,
                    [this] { showComparisonChoice(); });
        }
        grid->horizontalHeader()->addAction(actCompararPrecos);
        // The callbacks capture table by reference, which leads to the data set itself, so they
        // stay valid after the loop has ended.
        columns->OnToggled = [this, &table](TColumn& column, bool visible) {
            if (visible && column.FieldName() == "VRPRECAVISTA" && table.Active())
                ensurePaymentTerms();
        };
        auto* sort = new TDBGridSort(*grid);
        // Runs when a sort needs its keys, so it uses the bests of the latest load. Fields other
        // than the price and percentage columns are left to spreadKeys.
        sort->CalculatedKeys = [this, &table](const std::string& field,
                                              const platform::TTableScan& scan) {
            const BestPrices& best = bestPricesOf(table);
            if (isPayablePriceColumn(field))
                return best.valueKeys(scan);
            if (field == "PCACIMAMELHOR")
                return best.percentKeys(scan);
            return spreadKeys(best, field, scan);
        };
        // Product and its supplier stay in place, in the supplier view behind the supplier.
        new TDBGridFrozenColumns(*grid, 3);
        auto* exporter = new TDBGridExport(*grid);
        // The options are built when they are asked for, so the header carries the filter, dates
        // and branch of that moment.
        exporter->Options = [this, &table] { return exportOptions(table); };
        exporter->OnExported = [this](const QString& path, int rows) {
            stbStatus->showMessage(QStringLiteral("%1 linhas exportadas para %2")
                                       .arg(rows)
                                       .arg(QDir::toNativeSeparators(path)));
        };
        new TDBGridCellTips(*grid, [this, &table](TDBGrid&, TColumn& column) {
            return priceCellTip(table, column);
        });
    }
    // Connected to triggered, not toggled: setChecked in showComparisonChoice emits only toggled,
    // so updating the check mark never switches columns. While this loop runs, the first column
    // switched on may briefly uncheck the entry, as the second is still off; shown is a copy and
    // keeps the clicked value.
    connect(actCompararPrecos, &QAction::triggered, this, [this](bool shown) {
        for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
            for (QAction* column : TDBGridColumnMenu::of(*grid)->Optional())
                if (column->isVisible())
                    column->setChecked(shown);
    });
    mnuExportar = new QAction(QStringLiteral("&Exportar..."), this);
    mnuExportar->setObjectName(QStringLiteral("mnuExportar"));
    // Both entries are inserted before mnuSair, so the menu reads compare, export, exit.
    mnuOperacao->insertAction(mnuSair, actCompararPrecos);
    mnuOperacao->insertAction(mnuSair, mnuExportar);
    connect(mnuExportar, &QAction::triggered, this,
            [this] { HostEvents::fire([this] { mnuExportarClick(); }, this); });
    // Row changes in a hidden view were ignored by showPriceBreakdown, so the label has to be
    // filled again when the tab changes, and the check mark has to follow the grid now shown.
    connect(pgcPadrao, &QTabWidget::currentChanged, this, [this] {
        showPriceBreakdown(shownView() == TView::Produto ? data.cdsProduto : data.cdsFornecedor);
        showComparisonChoice();
    });
    new TScreenWindowState(*this);
}

void TfrmConsListPrec::showComparisonChoice()
{
    // Checked while every added column the shown view offers is shown.
    TDBGrid* grid = shownView() == TView::Produto ? dbgProduto : dbgFornecedor;
    // An invisible action counts as satisfied. With PCACIMAMELHOR withdrawn and VRPRECAVISTA
    // checked the result stays true; a visible but unchecked action makes it false.
    bool all = true;
    for (QAction* column : TDBGridColumnMenu::of(*grid)->Optional())
        all = all && (!column->isVisible() || column->isChecked());
    actCompararPrecos->setChecked(all);
}
