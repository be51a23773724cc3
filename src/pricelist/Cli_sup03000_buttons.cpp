// The tool bar and maintenance menu of the consultation screen follow the state of the shown
// view's table: only the product view's order price can be edited, and printing needs rows.
#include "Cli_sup03000_form.h"

#include <QAction>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

using Cli_sup03000::TView;
using platform::TDataSetState;

void TfrmConsListPrec::ControlaBotoes()
{
    const bool produto = shownView() == TView::Produto;
    const TDataSetState state = data.cdsProduto.State();
    const bool editing = state == TDataSetState::Edit || state == TDataSetState::Insert;
    const bool hasRows = data.cdsProduto.Active() && !data.cdsProduto.IsEmpty();
    auto set = [](QToolButton* button, QAction* item, bool enabled) {
        button->setEnabled(enabled);
        item->setEnabled(enabled);
    };
    set(sbtAlterar, mnuAlterar, produto && state == TDataSetState::Browse && hasRows);
    set(sbtConfirmar, mnuConfirmar, produto && editing);
    // Cancel also puts back the stored order price of a row whose value was not stored.
    const bool pending = produto && hasRows && state == TDataSetState::Browse &&
                         pendingOrderPrices.count() > 0 &&
                         pendingOrderPrices.find(Cli_sup03000::orderPriceKey(data.cdsProduto));
    set(sbtCancelar, mnuCancelar, produto && (editing || pending));
    set(sbtIncluir, mnuIncluir, false);
    set(sbtExcluir, mnuExcluir, false);
    set(sbtVerificar, mnuVerificar, false);
    if (produto)
        set(sbtImprimir, mnuImprimir, hasRows);
    enablePrintComparison();
}

void TfrmConsListPrec::dtsPadraoStateChange()
{
    TfrmPadraoSimples::dtsPadraoStateChange();
    if (!pgcPadrao)
        return; // the base screen reports states while the controls are being built
    if (data.cdsProduto.State() == TDataSetState::Edit && !m_postingLocally)
        orderPriceEditBegun();
    ControlaBotoes();
    // The line about the last post that was stored speaks of that post: editing the next one
    // ends it. (A refusal stays while the buyer is brought back to mend it.)
    if (data.cdsProduto.State() == TDataSetState::Edit &&
        stbStatus->currentMessage() == QStringLiteral("Preço de venda à ordem gravado."))
        stbStatus->clearMessage();
    if (shownView() == TView::Produto) {
        const bool hasRows = data.cdsProduto.Active() && !data.cdsProduto.IsEmpty();
        sbtImprimir->setEnabled(hasRows);
        mnuImprimir->setEnabled(hasRows);
    }
}

void TfrmConsListPrec::dtsFornecedorStateChange()
{
    if (pgcPadrao)
        enablePrintComparison();
    if (!pgcPadrao || shownView() != TView::Fornecedor)
        return;
    const bool hasRows = data.cdsFornecedor.Active() && !data.cdsFornecedor.IsEmpty();
    sbtImprimir->setEnabled(hasRows);
    mnuImprimir->setEnabled(hasRows);
}
