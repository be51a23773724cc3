// Creation, activation and close of the consultation screen, view switching, and the filter
// panel's enter and exit, which close and load the views.
#include "Cli_sup03000_form.h"

#include "Cli_sup03000.h"
#include "Cli_sup03000_columns.h"
#include "Cli_sup03000_messages.h"
#include "Cli_sup03000_prices.h"
#include "Cli_sup03001.h"
#include "brimora.h"
#include "consiste.h"
#include "consiste_grid.h"
#include "databinding.h"
#include "focustracker.h"
#include "hostclock.h"
#include "hostevents.h"
#include "languageresources.h"
#include "remotecall.h"
#include "tadoibquery.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tmaskedit.h"
#include "tmessages.h"
#include "tnetconnection.h"
#include "tspinedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <utility>

using namespace Cli_sup03000;

namespace {

// Shown as the screen's code label and also the key for looking up its caption and messages, so a
// change here affects both.
const QString kScreenCode = QStringLiteral("SUP03000");
constexpr int kHelpContext = 12803000;
constexpr int kWaitKind = 6;

// One hook serves every instance of the screen. Being a local static it is built on first use, and
// returning a reference lets setFormCreateHook replace it in place.
std::function<void(TfrmConsListPrec&)>& formCreateHook()
{
    static std::function<void(TfrmConsListPrec&)> hook;
    return hook;
}

// The role says which colour of the application palette to read; the result always goes into the
// widget's Base role, the background of text entry fields. Passing Button therefore gives a field
// the colour of a button face. Enabling or disabling is left to the caller.
void setColour(QWidget* widget, QPalette::ColorRole colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(colour));
    widget->setPalette(palette);
}

} // namespace

TfrmConsListPrec::TfrmConsListPrec(QWidget* parent) : TfrmPadraoSimples(parent)
{
    setObjectName(QStringLiteral("frmConsListPrec"));
    SetDesignBounds(QPoint(230, 134), QSize(827, 559));
    SetHelpContext(kHelpContext);
    SetHelpFile(QStringLiteral("SUPHELP.HLP"));
    lblCodTela->setText(kScreenCode);

    qryRegiao = new TADOIBQuery(QStringLiteral("qryRegiao"), this);
    qryFilial = new TADOIBQuery(QStringLiteral("qryFilial"), this);
    netConsListPrec = new TNetConnection(this);
    netConsListPrec->setObjectName(QStringLiteral("netConsListPrec"));
    netConsListPrec->setServerName(QStringLiteral("Sup03000.rdmConsListPrec"));
    netConsListPrec->setThrowException(false);
    netConsListPrec->setMethodWords(Cli_sup03000::methodWords());
    netConsListPrec->setWriteMethods(Cli_sup03000::writeMethods());
    netConsListPrec->OnBeforeConnect = [this](TNetConnection&) { netConsListPrecBeforeConnect(); };
    tmrPesquisa = new QTimer(this);
    tmrPesquisa->setObjectName(QStringLiteral("tmrPesquisa"));
    tmrPesquisa->setInterval(10);

    defineQueries();
    dtsPadrao.SetDataSet(&data.cdsProduto);
    buildLayout();
    connectHandlers();
}

TfrmConsListPrec::~TfrmConsListPrec()
{
    // The controls observe tables and data sources that die before the base class deletes them.
    UnbindDataControls(*this);
    disconnectHistory();
    // The grids reset their models while the base class deletes them, when this screen's
    // members are gone.
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
        grid->model().disconnect(stbStatus);
}

void TfrmConsListPrec::setFormCreateHook(std::function<void(TfrmConsListPrec&)> hook)
{
    formCreateHook() = std::move(hook);
}

void TfrmConsListPrec::FormCreate()
{
    TfrmPadraoSimples::FormCreate();
    const Package::LanguageResources& texts = Package::LanguageResources::instance();
    setWindowTitle(texts.text(kScreenCode, QStringLiteral("Caption"),
                              QStringLiteral("Consulta Lista de Preço - Online")));
    msgPadrao->setLines(texts.messageLines(kScreenCode, messageLines()));

    netConsListPrec->setConnected(true);

    inContPesquisa = 0;
    stMascaraCod = Brimora::DBPict(Brimora::TPictType::Produto);
    data.setProductCodeMask(stMascaraCod.toStdString());

    cbbProduto->setCurrentIndex(0);
    cbbFornecedor->setCurrentIndex(0);

    CallServerInto(*netConsListPrec, TWaitOptions{nullptr, kWaitKind, QString()},
                   QStringLiteral("GetParaSupri"), TRemoteArgs() << Brimora::FiliProc(),
                   data.cdsParaSupri);

    const bool moduFili = Brimora::ModuFili();
    const bool showOl = data.cdsParaSupri.FieldByName("IDUTILCONSSOLIOL").AsString() == "N";
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor}) {
        auto show = [grid](const char* field, bool visible) {
            grid->Columns().at(Consiste::IndiceCol(*grid, field))->SetVisible(visible);
        };
        for (const TColumnVisibility& rule : branchModeVisibility(moduFili))
            show(rule.field, rule.visible);
        for (const char* field : olColumns())
            show(field, showOl);
    }

    chbOrdPrPI->setVisible(!moduFili);
    btpValidade->SetAssociatedControl(moduFili ? static_cast<QWidget*>(grbProduto) : chbOrdPrPI);

    openFilial(Brimora::FiliProc(), QString(), QString(), QStringLiteral("T"));
    medCdRegiao->setText(QString::fromStdString(
        qryFilial->dataSet().IsEmpty() ? std::string()
                                       : qryFilial->FieldByName("CDREGIAO").AsString()));
    setColour(medCdRegiao, QPalette::Button);

    if (moduFili) {
        medCdRegiao->setEnabled(false);
        btpRegiao->setEnabled(false);
        lblAcordo->show();
        Consiste::SetChildEnabled(grbFilial, false);
        for (QWidget* w : grbFilial->findChildren<QWidget*>())
            setColour(w, QPalette::Button);
        medFilial->setEnabled(false);
        if (!medCdRegiao->text().isEmpty()) {
            medFilial->setText(Brimora::FiliProc());
            edtFilial->setText(
                QString::fromStdString(qryFilial->FieldByName("NMFILIAL").AsString()));
        }
        Consiste::SetChildEnabled(grbProduto, true);
    } else {
        medCdRegiao->setEnabled(true);
        medFilial->setEnabled(true);
        setColour(medCdRegiao, QPalette::ToolTipBase);
        setColour(medFilial, QPalette::Base);
        btpRegiao->setEnabled(true);
        lblAcordo->hide();
        btpFilial->setEnabled(true);
        Consiste::SetChildEnabled(grbProduto, !medFilial->text().isEmpty());
    }

    for (QWidget* w :
         std::initializer_list<QWidget*>{speValInicial, speValFinal, depValInicial, depValFinal}) {
        setColour(w, QPalette::Button);
        w->setEnabled(false);
    }

    // The cursor waits in the first box left to the buyer: in branch mode the region is fixed, and
    // a window manager would otherwise hand the focus to the disabled region edit, that is to none.
    Consiste::SelectFirstControl(panLista);

    boPrimAtivacao = true;

    if (formCreateHook())
        formCreateHook()(*this);
}

Cli_sup03000::TView TfrmConsListPrec::shownView() const
{
    return pgcPadrao->currentWidget() == tshProduto ? TView::Produto : TView::Fornecedor;
}

// The base handling runs at every activation; the rest runs once per creation, guarded by
// boPrimAtivacao.
void TfrmConsListPrec::FormActivate()
{
    TfrmPadraoSimples::FormActivate();
    if (!boPrimAtivacao)
        return;
    // Here the region was filled in by program and its field is disabled, so it is checked now
    // instead of waiting for the buyer to leave the filter panel.
    if (Brimora::ModuFili())
        Vd_Regiao(true);
    repaint();
    // Cleared only after the region check: if that raises, the next activation tries again.
    boPrimAtivacao = false;
    depValidadeCol->SetDate(HostClock::Today());
}

void TfrmConsListPrec::netConsListPrecBeforeConnect()
{
    netConsListPrec->setAddress(Brimora::WebURL());
    netConsListPrec->setPort(Brimora::WebPort());
    // The session's token goes with the address: a server that asks for one refuses calls
    // without it.
    netConsListPrec->setToken(Brimora::Session().token);
}

void TfrmConsListPrec::FormClose()
{
    boStCriadoCons = false;
    // A single request is not taken as enough: it is repeated until the connection reports itself
    // closed, and only then does the base class close the screen.
    while (netConsListPrec->Connected())
        netConsListPrec->setConnected(false);
    TfrmPadraoSimples::FormClose();
}

void TfrmConsListPrec::sbtImprimirClick()
{
    Cli_sup03001::CriaJustAltCot();
}

// --- Views --------------------------------------------------------------------------------------

bool TfrmConsListPrec::focusInFilterGroup() const
{
    // The container of the focused control's container is the panel: the control sits in one
    // of its group boxes. A control directly on the panel (the order check box) is outside.
    QWidget* focused = QApplication::focusWidget();
    // No focus at all, or a focus in another window, counts as outside.
    if (!focused || !isAncestorOf(focused))
        return false;
    // Climbs from the focused control to the ancestor lying directly on the panel and tests that
    // one. From a field in a group box the second step reaches the box and gives true; the order
    // check box is itself the direct child, so the first step gives false. If the panel itself has
    // the focus, the loop does not run.
    for (QWidget* w = focused; w && w != panLista; w = w->parentWidget()) {
        if (w->parentWidget() == panLista)
            return qobject_cast<QGroupBox*>(w) != nullptr;
    }
    return false;
}

void TfrmConsListPrec::pgcPadraoChange()
{
    if (!focusInFilterGroup())
        AbreQuerys();
    const bool produto = shownView() == TView::Produto;
    mnuProduto->setChecked(produto);
    mnuFornecedor->setChecked(!produto);
    showDetailOfShownView();
}

void TfrmConsListPrec::holdFocusForPageSwitch()
{
    QWidget* focused = QApplication::focusWidget();
    // A focus elsewhere, in the filter panel for instance, is not moved, and the flag stays unset
    // so that the release does nothing either.
    if (focused && pgcPadrao->isAncestorOf(focused)) {
        // QTabWidget hands the focus to its tab bar, which stays visible while the pages swap.
        pgcPadrao->setFocus();
        m_focusHeldForPageSwitch = true;
    }
}

void TfrmConsListPrec::releaseFocusAfterPageSwitch()
{
    if (std::exchange(m_focusHeldForPageSwitch, false))
        (shownView() == TView::Produto ? medProduto : medFornecedor)->setFocus();
}

void TfrmConsListPrec::showPage(QWidget* page)
{
    if (pgcPadrao->currentWidget() == page)
        return;
    holdFocusForPageSwitch();
    // setCurrentWidget emits currentChanged before it returns. The flag makes that slot leave at
    // once, so the menu handlers, which call pgcPadraoChange themselves, do not run it twice.
    m_pageByProgram = true;
    pgcPadrao->setCurrentWidget(page);
    m_pageByProgram = false;
    releaseFocusAfterPageSwitch();
}

void TfrmConsListPrec::mnuProdutoClick()
{
    showPage(tshProduto);
    // Called even when the page was already on show, so choosing the current view again still goes
    // through the load and refreshes the detail panel.
    pgcPadraoChange();
}

void TfrmConsListPrec::mnuFornecedorClick()
{
    showPage(tshFornecedor);
    pgcPadraoChange();
}

void TfrmConsListPrec::pgcPadraoEnter()
{
    (shownView() == TView::Produto ? medProduto : medFornecedor)->setFocus();
}

// --- Item prices ------------------------------------------------------------------------------

std::string TfrmConsListPrec::adjustmentBranch() const
{
    return (Consiste::EmptyString(medFilial->text()) ? Brimora::FiliProc() : medFilial->text())
        .toStdString();
}

void TfrmConsListPrec::cdsProdutoCalcFields()
{
    calculateItemPrices(data.cdsProduto, data.cdsPerAjusteForn, adjustmentBranch());
    calculateComparison(data.cdsProduto, bestProduto);
    calculateSpread(data.cdsProduto, bestProduto);
    calculateChangeOnPreviousList(data.cdsProduto, previousListPrices);
    calculatePresentValue(data.cdsProduto, paymentTerms, HostClock::Today(),
                          Brimora::Session().monthlyRate);
}

void TfrmConsListPrec::cdsFornecedorCalcFields()
{
    calculateItemPrices(data.cdsFornecedor, data.cdsPerAjusteForn, adjustmentBranch());
    calculateComparison(data.cdsFornecedor, bestFornecedor);
    calculateSpread(data.cdsFornecedor, bestFornecedor);
    calculateChangeOnPreviousList(data.cdsFornecedor, previousListPrices);
    calculatePresentValue(data.cdsFornecedor, paymentTerms, HostClock::Today(),
                          Brimora::Session().monthlyRate);
}

// --- The filter panel drives loading ------------------------------------------------------------

void TfrmConsListPrec::closeTable(platform::TClientDataSet& table)
{
    if (table.Active())
        table.Close();
}

// Results of the old filters must not stay on show while the filters change, so entering the panel
// closes the views and leaving it loads them again. The search timer is stopped first, so that no
// pending search runs on a closed table.
void TfrmConsListPrec::panListaEnter()
{
    tmrPesquisa->stop();
    closeTable(data.cdsProduto);
    closeTable(data.cdsFornecedor);
    closeTable(data.cdsPerAjusteForn);
}

void TfrmConsListPrec::panelEntered()
{
    // A window that is being hidden (minimised, maximised in the host's frame) hands its focus on
    // along the tab chain, possibly into the panel: that is not the buyer coming back to the
    // filters, so the views stay; settlePanelEntryWhileHidden decides once the window is back.
    if (!isVisible()) {
        m_panelEnteredWhileHidden = true;
        return;
    }
    // Entering the panel empties the views: order prices not stored are not dropped unasked.
    if (!settleUnsavedOrderPrices()) {
        dbgProduto->setFocus();
        return;
    }
    panListaEnter();
}

void TfrmConsListPrec::panelLeft()
{
    // Leaving after an entry that closed nothing: nothing to check or load again.
    if (std::exchange(m_panelEnteredWhileHidden, false))
        return;
    panListaExit();
}

// Called both after the window is shown and after each focus change, since either may come first.
// Until the window is visible with the focus inside it, the flag is kept for a later call. A focus
// that settles outside the panel just drops the flag, and the views stay loaded.
void TfrmConsListPrec::settlePanelEntryWhileHidden()
{
    QWidget* focused = QApplication::focusWidget();
    if (!m_panelEnteredWhileHidden || !isVisible() || !focused || !isAncestorOf(focused))
        return;
    m_panelEnteredWhileHidden = false;
    // Shown again with the focus still in the panel: the buyer is in it now.
    if (panLista->isAncestorOf(focused))
        HostEvents::fire([this] { panListaEnter(); }, this);
}

void TfrmConsListPrec::showEvent(QShowEvent* event)
{
    TfrmPadraoSimples::showEvent(event);
    // After the frame has given the focus back, if it does.
    QTimer::singleShot(0, this, [this] { settlePanelEntryWhileHidden(); });
}

// The checks come before the load because AbreQuerys works from the filters. They return nothing,
// so only an exception from one of them keeps the load from running.
void TfrmConsListPrec::panListaExit()
{
    Vd_Regiao(true);
    Vd_Validade();
    AbreQuerys();
}

// Only closes the views; loading them again is left to panListaExit or a page change. The supplier
// adjustments stay open, unlike on entry to the panel.
void TfrmConsListPrec::chbOrdPrPIClick()
{
    closeTable(data.cdsProduto);
    closeTable(data.cdsFornecedor);
}

void TfrmConsListPrec::cdsProdutoBeforeClose()
{
    medProduto->clear();
}

void TfrmConsListPrec::cdsFornecedorBeforeClose()
{
    // The product view's box, as the system always did.
    medProduto->clear();
}

void TfrmConsListPrec::cdsProdutoAfterClose()
{
    edtFormPgto->clear();
    medProduto->clear();
    // The outcome of the last order price post speaks of a row that is gone; a view loaded
    // again shows what the server holds.
    stbStatus->clearMessage();
    pendingOrderPrices.clear();
    pendingOrderPricesChanged();
    showDetailOfShownView();
}

void TfrmConsListPrec::cdsFornecedorAfterClose()
{
    edtFormPgto->clear();
    medFornecedor->clear();
    showDetailOfShownView();
}

void TfrmConsListPrec::connectHandlers()
{
    auto guarded = [this](void (TfrmConsListPrec::*handler)()) {
        return [this, handler] { HostEvents::fire([this, handler] { (this->*handler)(); }, this); };
    };
    // A click on a tab is seen before the page changes, so the focus can be held meanwhile.
    connect(pgcPadrao->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (index != pgcPadrao->currentIndex())
            holdFocusForPageSwitch();
    });
    connect(pgcPadrao, &QTabWidget::currentChanged, this, [this, guarded] {
        if (m_pageByProgram)
            return;
        releaseFocusAfterPageSwitch();
        guarded (&TfrmConsListPrec::pgcPadraoChange)();
    });
    HostEvents::onEnter(pgcPadrao, [this] { pgcPadraoEnter(); });
    HostEvents::onEnter(panLista, [this] { panelEntered(); });
    HostEvents::onExit(panLista, [this] { panelLeft(); });
    // Queued: after the focus tracker has run the panel's handlers for the same change.
    connect(
        qApp, &QApplication::focusChanged, this, [this] { settlePanelEntryWhileHidden(); },
        Qt::QueuedConnection);
    connect(mnuProduto, &QAction::triggered, this, guarded(&TfrmConsListPrec::mnuProdutoClick));
    connect(mnuFornecedor, &QAction::triggered, this,
            guarded(&TfrmConsListPrec::mnuFornecedorClick));
    connect(chbOrdPrPI, &QCheckBox::clicked, this, guarded(&TfrmConsListPrec::chbOrdPrPIClick));

    data.cdsProduto.OnCalcFields = [this](platform::TClientDataSet&) { cdsProdutoCalcFields(); };
    data.cdsFornecedor.OnCalcFields = [this](platform::TClientDataSet&) {
        cdsFornecedorCalcFields();
    };
    data.cdsProduto.BeforeClose = [this](platform::TClientDataSet&) { cdsProdutoBeforeClose(); };
    data.cdsFornecedor.BeforeClose = [this](platform::TClientDataSet&) {
        cdsFornecedorBeforeClose();
    };
    data.cdsProduto.AfterClose = [this](platform::TClientDataSet&) { cdsProdutoAfterClose(); };
    data.cdsFornecedor.AfterClose = [this](platform::TClientDataSet&) {
        cdsFornecedorAfterClose();
    };
    connectFilterHandlers();
    connectPresentation();
    connectOrderPrice();
    connectPaymentTerms();
    connectSearch();
    connectComparison();
    connectKeyboard();
    connectSpread();
    connectPreviousListColumn();
    connectViewFilters();
    connectScorecard();
    connectPrintComparison();
    connectHistory();
    data.dtsFornecedor.OnStateChange = [this](platform::TDataSource&) {
        HostEvents::fire([this] { dtsFornecedorStateChange(); }, this);
    };
}

// The region query has one text for all databases; the branch query has a default plus variants
// for Oracle and SQL Server. The fields are declared here too, before the constructor builds the
// controls.
void TfrmConsListPrec::defineQueries()
{
    auto lines = [](const std::vector<std::string>& text) {
        QStringList out;
        for (const std::string& line : text)
            out << QString::fromStdString(line);
        return out;
    };
    qryRegiao->setSQL(lines(qryRegiaoSql()));
    defineFields(qryRegiao->dataSet(), qryRegiaoFields());
    qryFilial->setSQL(lines(qryFilialSqlDefault()));
    qryFilial->setSQL(lines(qryFilialSqlOracle()), TADOIBQuery::Dialect::Oracle);
    qryFilial->setSQL(lines(qryFilialSqlMSSQL()), TADOIBQuery::Dialect::MSSQLServer);
    defineFields(qryFilial->dataSet(), qryFilialFields());
    dtsRegiao.SetDataSet(&qryRegiao->dataSet());
    dtsFilial.SetDataSet(&qryFilial->dataSet());
}
