// The scorecard on the consultation screen: "Placar dos fornecedores..." in the Operação menu
// scores the view shown, as filtered.
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_scorecard.h"
#include "Cli_sup03000_scorecarddialog.h"
#include "hostevents.h"
#include "tdbgridexport.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>

using namespace Cli_sup03000;

// The action is inserted before mnuSair, so it stands directly above that entry in the menu.
void TfrmConsListPrec::connectScorecard()
{
    mnuPlacarForn = new QAction(QStringLiteral("Placa&r dos fornecedores..."), this);
    mnuPlacarForn->setObjectName(QStringLiteral("mnuPlacarForn"));
    mnuOperacao->insertAction(mnuSair, mnuPlacarForn);
    connect(mnuPlacarForn, &QAction::triggered, this,
            [this] { HostEvents::fire([this] { mnuPlacarFornClick(); }, this); });
}

void TfrmConsListPrec::mnuPlacarFornClick()
{
    // The window is built on first use and kept for later calls. The form is its parent and so
    // deletes it, which lets the callbacks capture the form.
    if (!frmPlacarForn) {
        frmPlacarForn = new TfrmPlacarForn(this);
        frmPlacarForn->OnRefresh = [this] { showScorecard(); };
        frmPlacarForn->OnSupplierChosen = [this](const std::string& code, const std::string& name) {
            filterBySupplier(code, name);
        };
        frmPlacarForn->ExportOptions = [this] {
            return exportOptions(pgcPadrao->currentWidget() == tshProduto ? data.cdsProduto
                                                                          : data.cdsFornecedor);
        };
    }
    // Scored again on each menu click, and before show(), so the window never opens with the
    // figures of an earlier call.
    showScorecard();
    frmPlacarForn->show();
    frmPlacarForn->raise();
    frmPlacarForn->activateWindow();
}

// Needs frmPlacarForn to exist, which holds for both callers: the menu handler creates it first,
// and OnRefresh belongs to it. A closed table gives an empty scorecard, shown as no rows and a
// text saying nothing is priced.
void TfrmConsListPrec::showScorecard()
{
    const bool produto = pgcPadrao->currentWidget() == tshProduto;
    platform::TClientDataSet& table = produto ? data.cdsProduto : data.cdsFornecedor;
    const QString view = produto ? QStringLiteral("por Produto") : QStringLiteral("por Fornecedor");
    frmPlacarForn->showScorecard(
        table.Active() ? scoreSuppliers(table, bestPricesOf(table)) : Scorecard{}, view);
}
