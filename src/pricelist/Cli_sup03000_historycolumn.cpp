// "Var. % lista anterior" on the screen: hidden until the buyer shows it from the column titles'
// menu; then the prices of the list before come in one GetHistoricoPreco call for every product
// (again after a load while it is shown). A failed call leaves the column empty and the load
// as it was.
#include "Cli_sup03000_form.h"
#include "remotecall.h"
#include "remotecallwait.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tdbgridcolumnmenu.h"
#include "tmaskedit.h"

#include <QStatusBar>
#include <exception>

using namespace Cli_sup03000;

void TfrmConsListPrec::connectPreviousListColumn()
{
    defineFields(cdsVarListaAnt, historyFields());
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor}) {
        auto* menu = new TDBGridColumnMenu(*grid);
        addAnalysisColumn(*grid, *menu, "PCVARLISTAANT", QStringLiteral("-100,0 %"));
        menu->OnToggled = [this](TColumn&, bool visible) {
            if (visible)
                ensurePreviousListPrices();
        };
    }
}

void TfrmConsListPrec::previousListAfterLoad(platform::TClientDataSet& table)
{
    TDBGrid* grid = &table == &data.cdsProduto ? dbgProduto : dbgFornecedor;
    TColumn* column = grid->ColumnByField("PCVARLISTAANT");
    if (!column || !column->Visible())
        return;
    // Beside the load: its failure must not undo or stop what the load did.
    try {
        ensurePreviousListPrices();
    } catch (const std::exception&) {
        stbStatus->showMessage(
            QStringLiteral("\"Var. % lista anterior\" não pôde ser calculada: os preços da lista "
                           "anterior não vieram do servidor."));
    }
}

void TfrmConsListPrec::ensurePreviousListPrices()
{
    const platform::TDateTime start = depValInicial->GetDate();
    const QString branch = QString::fromStdString(adjustmentBranch());
    const std::string selection = QStringLiteral("%1|%2|%3|%4")
                                      .arg(medCdRegiao->text(), stCdOperador)
                                      .arg(start)
                                      .arg(branch)
                                      .toStdString();
    if (previousListPrices.selection() == selection)
        return;
    previousListPrices.clear();
    CallServerInto(
        *netConsListPrec,
        TWaitOptions{nullptr, 6, QStringLiteral("Recebendo os preços da lista anterior...")},
        QStringLiteral("GetHistoricoPreco"),
        TRemoteArgs() << medCdRegiao->text() << stCdOperador << QString() << start << branch,
        cdsVarListaAnt);
    previousListPrices.load(cdsVarListaAnt, start, selection);
    // The cached calculated values of the current rows were computed without these prices.
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
        grid->viewport()->update();
}
