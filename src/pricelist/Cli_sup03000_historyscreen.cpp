// The price history on the consultation screen: F11 or "Histórico de preços" in a grid's row menu
// opens the chart of the current row's product; while the window is open it follows the current
// row of the view shown, asking GetHistoricoPreco once per product a short pause after the row
// stops moving.
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_historychart.h"
#include "hostevents.h"
#include "remotecall.h"
#include "remotecallwait.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tmaskedit.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

using namespace Cli_sup03000;

namespace {

constexpr int kFollowPauseMs = 150;

} // namespace

//! Tells the screen when the current row of a view moves or its rows change.
class TfrmConsListPrec::HistoryLink : public platform::TDataLink
{
public:
    explicit HistoryLink(TfrmConsListPrec& screen) : m_screen(screen) {}
    void dataSetChanged() override { m_screen.historyRowMoved(); }
    void dataSetScrolled() override { m_screen.historyRowMoved(); }
    void activeChanged() override { m_screen.historyRowMoved(); }

private:
    TfrmConsListPrec& m_screen;
};

void TfrmConsListPrec::connectHistory()
{
    defineFields(cdsHistoricoPreco, historyFields());
    tmrHistorico = new QTimer(this);
    tmrHistorico->setSingleShot(true);
    tmrHistorico->setInterval(kFollowPauseMs);
    connect(tmrHistorico, &QTimer::timeout, this,
            [this] { HostEvents::fire([this] { followHistory(); }, this); });
    // F11 anywhere on the screen (the search boxes hold the focus after a load); also in the
    // Operação menu and the grids' row menus.
    mnuHistoricoPreco = new QAction(QStringLiteral("&Histórico de preços"), this);
    mnuHistoricoPreco->setObjectName(QStringLiteral("mnuHistoricoPreco"));
    mnuHistoricoPreco->setShortcut(Qt::Key_F11);
    mnuHistoricoPreco->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(mnuHistoricoPreco);
    mnuOperacao->insertAction(mnuSair, mnuHistoricoPreco);
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
        grid->addAction(mnuHistoricoPreco);
    connect(mnuHistoricoPreco, &QAction::triggered, this,
            [this] { HostEvents::fireFromSignal([this] { mnuHistoricoPrecoClick(); }, this); });
    m_historyLinks.push_back(std::make_unique<HistoryLink>(*this));
    dtsPadrao.addLink(m_historyLinks.back().get());
    m_historyLinks.push_back(std::make_unique<HistoryLink>(*this));
    data.dtsFornecedor.addLink(m_historyLinks.back().get());
    connect(pgcPadrao, &QTabWidget::currentChanged, this, [this] { historyRowMoved(); });
}

void TfrmConsListPrec::disconnectHistory()
{
    dtsPadrao.removeLink(m_historyLinks.at(0).get());
    data.dtsFornecedor.removeLink(m_historyLinks.at(1).get());
}

void TfrmConsListPrec::mnuHistoricoPrecoClick()
{
    if (!frmHistoricoPreco)
        frmHistoricoPreco = new TfrmHistoricoPreco(this);
    frmHistoricoPreco->show();
    frmHistoricoPreco->raise();
    followHistory();
}

void TfrmConsListPrec::historyRowMoved()
{
    if (frmHistoricoPreco && frmHistoricoPreco->isVisible() && !m_loadingView)
        tmrHistorico->start();
}

void TfrmConsListPrec::followHistory()
{
    tmrHistorico->stop();
    if (!frmHistoricoPreco || !frmHistoricoPreco->isVisible())
        return;
    platform::TClientDataSet& table =
        pgcPadrao->currentWidget() == tshProduto ? data.cdsProduto : data.cdsFornecedor;
    if (!table.Active() || table.IsEmpty()) {
        frmHistoricoPreco->showNothing(QStringLiteral("Nenhum item na visão."));
        return;
    }
    const std::string product = table.FieldByName("CDPRODUTO").AsString();
    const platform::TDateTime start = depValInicial->GetDate();
    const std::string key = QStringLiteral("%1|%2|%3|%4")
                                .arg(medCdRegiao->text(), stCdOperador)
                                .arg(start)
                                .arg(QString::fromStdString(adjustmentBranch()))
                                .toStdString() +
                            "|" + product;
    if (key != m_historyKey) {
        m_historyKey.clear();
        frmHistoricoPreco->showNothing(QStringLiteral("Recebendo o histórico do produto..."));
        try {
            CallServerInto(
                *netConsListPrec,
                TWaitOptions{nullptr, 6, QStringLiteral("Recebendo histórico de preços...")},
                QStringLiteral("GetHistoricoPreco"),
                TRemoteArgs() << medCdRegiao->text() << stCdOperador
                              << QString::fromStdString(product) << start
                              << QString::fromStdString(adjustmentBranch()),
                cdsHistoricoPreco);
        } catch (...) {
            frmHistoricoPreco->showNothing(
                QStringLiteral("Não foi possível receber o histórico deste produto."));
            throw;
        }
        m_history = readHistory(cdsHistoricoPreco);
        m_historyKey = key;
    }
    frmHistoricoPreco->showHistory(
        QString::fromStdString(table.FieldByName("NMPRODUTO").AsString()), m_history, start,
        table.FieldByName("CDFORNECED").AsString());
}
