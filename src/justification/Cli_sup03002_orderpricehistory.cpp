// The viewer's page of the item's order price history: who stored which order price and when,
// newest first, beside the change records. Fetched the first time the page is shown, so a
// failure there leaves the records as they are. Ctrl+Tab and Ctrl+Shift+Tab switch the pages from
// the keyboard: the records' grid takes a plain Tab for its columns, and the tab bar takes no
// focus.
#include "Cli_sup03002_columns.h"
#include "Cli_sup03002_datasets.h"
#include "Cli_sup03002_form.h"
#include "errorservice.h"
#include "tdbgrid.h"

#include <QLabel>
#include <QShortcut>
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
    lblSemPrecoOrdem = new QLabel(
        QStringLiteral("Nenhum preço de venda à ordem gravado para este item."), dbgHistPrecoOrdem);
    lblSemPrecoOrdem->setObjectName(QStringLiteral("lblSemPrecoOrdem"));
    lblSemPrecoOrdem->hide();
    cdsHistPrecoOrdem.AfterOpen = [this](platform::TClientDataSet&) {
        lblSemPrecoOrdem->setVisible(cdsHistPrecoOrdem.IsEmpty());
    };
    (new QVBoxLayout(dbgHistPrecoOrdem->viewport()))
        ->addWidget(lblSemPrecoOrdem, 0, Qt::AlignCenter);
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
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] {
            const bool toHistory = pgcPadrao->currentWidget() != tshHistPrecoOrdem;
            pgcPadrao->setCurrentWidget(toHistory ? tshHistPrecoOrdem : tshFolhaDados);
            (toHistory ? dbgHistPrecoOrdem : dbgPadrao)->setFocus(Qt::TabFocusReason);
        });
    }
}

void TfrmAltItemCot::showOrderPriceHistory()
{
    if (cdsHistPrecoOrdem.Active() || !loadOrderPriceHistory)
        return;
    loadOrderPriceHistory(cdsHistPrecoOrdem);
}
