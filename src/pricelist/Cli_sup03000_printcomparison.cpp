// "Imprimir comparação" on the consultation screen: the view shown, as the buyer arranged it
// (visible columns and their order, the sort, the filters, the best prices marked), through the
// report engine's preview, print and PDF, with the list's selection and the filters at the head
// of every page. It stands beside "Imprimir", which keeps opening the justification report.
#include "Cli_sup03000_form.h"
#include "documentwindows.h"
#include "gridreport.h"
#include "hostevents.h"
#include "tdbgrid.h"
#include "tdbgridexport.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>

using Cli_sup03000::TView;
using platform::TClientDataSet;

void TfrmConsListPrec::connectPrintComparison()
{
    mnuImprimirComparacao = new QAction(QStringLiteral("Imprimir co&mparação..."), this);
    mnuImprimirComparacao->setObjectName(QStringLiteral("mnuImprimirComparacao"));
    mnuImprimirComparacao->setEnabled(false);
    // Beside the other printing entry of the menu, and in the rows' menu beside "Exportar...".
    mnuOperacao->insertAction(mnuConfImpressora, mnuImprimirComparacao);
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor}) {
        const QList<QAction*> rowMenu = grid->actions();
        const qsizetype exportAt = rowMenu.indexOf(TDBGridExport::of(*grid)->ExportAction());
        grid->insertAction(exportAt >= 0 && exportAt + 1 < rowMenu.size() ? rowMenu[exportAt + 1]
                                                                          : nullptr,
                           mnuImprimirComparacao);
    }
    connect(mnuImprimirComparacao, &QAction::triggered, this,
            [this] { HostEvents::fire([this] { mnuImprimirComparacaoClick(); }, this); });
    connect(pgcPadrao, &QTabWidget::currentChanged, this, [this] { enablePrintComparison(); });
}

void TfrmConsListPrec::enablePrintComparison()
{
    const TClientDataSet& shown =
        shownView() == TView::Produto ? data.cdsProduto : data.cdsFornecedor;
    mnuImprimirComparacao->setEnabled(shown.Active() &&
                                      shown.State() == platform::TDataSetState::Browse);
}

void TfrmConsListPrec::mnuImprimirComparacaoClick()
{
    const bool produto = shownView() == TView::Produto;
    TClientDataSet& table = produto ? data.cdsProduto : data.cdsFornecedor;
    if (!table.Active() || table.State() != platform::TDataSetState::Browse)
        return;
    TGridExportOptions view = exportOptions(table, true);
    view.title = produto ? QStringLiteral("Comparação de preços - por Produto")
                         : QStringLiteral("Comparação de preços - por Fornecedor");
    const ReportEngine::TGridReportDocument document(
        produto ? *dbgProduto : *dbgFornecedor, view, [this, &table](const TColumn& column) {
            return isBestPriceCell(table, column.FieldName());
        });
    ReportEngine::PreviewDocument(document, view.title, this);
}
