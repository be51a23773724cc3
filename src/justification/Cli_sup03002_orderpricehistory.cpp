// The viewer's page of the item's order price history: who stored which order price and when,
// newest first, beside the change records. Fetched the first time the page is shown, so a
// failure there leaves the records as they are.
#include "Cli_sup03002_columns.h"
#include "Cli_sup03002_datasets.h"
#include "Cli_sup03002_form.h"
#include "errorservice.h"
#include "tdbgrid.h"

#include <QTabWidget>
#include <QVBoxLayout>

void TfrmAltItemCot::buildOrderPriceHistory()
{
    Cli_sup03002::defineHistPrecoOrdemFields(cdsHistPrecoOrdem);
    dtsHistPrecoOrdem.SetDataSet(&cdsHistPrecoOrdem);
    tshHistPrecoOrdem = new QWidget;
    tshHistPrecoOrdem->setObjectName(QStringLiteral("tshHistPrecoOrdem"));
    pgcPadrao->addTab(tshHistPrecoOrdem, QStringLiteral("Preço de venda à ordem"));
    dbgHistPrecoOrdem = new TDBGrid(tshHistPrecoOrdem);
    dbgHistPrecoOrdem->setObjectName(QStringLiteral("dbgHistPrecoOrdem"));
    auto* fill = new QVBoxLayout(tshHistPrecoOrdem);
    fill->setContentsMargins(2, 2, 2, 2);
    fill->addWidget(dbgHistPrecoOrdem);
    dbgHistPrecoOrdem->SetDataSource(&dtsHistPrecoOrdem);
    dbgHistPrecoOrdem->SetOptions(TDBGridOption::dgTitles | TDBGridOption::dgColumnResize |
                                  TDBGridOption::dgColLines | TDBGridOption::dgRowLines |
                                  TDBGridOption::dgRowSelect |
                                  TDBGridOption::dgAlwaysShowSelection);
    Cli_sup03002::addViewerColumns(*dbgHistPrecoOrdem,
                                   {{"DTALTERACAO", QStringLiteral("Data e hora"), 140},
                                    {"CDUSUARIO", QStringLiteral("Usuário"), 110},
                                    {"VRANTERIOR", QStringLiteral("Preço anterior"), 130},
                                    {"VRNOVO", QStringLiteral("Preço gravado"), 130}});
    connect(pgcPadrao, &QTabWidget::currentChanged, this, [this] {
        if (pgcPadrao->currentWidget() == tshHistPrecoOrdem)
            RunGuarded([this] { showOrderPriceHistory(); }, this);
    });
}

void TfrmAltItemCot::showOrderPriceHistory()
{
    if (cdsHistPrecoOrdem.Active() || !loadOrderPriceHistory)
        return;
    loadOrderPriceHistory(cdsHistPrecoOrdem);
}
