// The keyboard road through the consultation screen, beside the mouse's: F2 or Alt+Down in an
// edit of the filter panel opens its lookup, F9 in a grid opens the payment terms where their
// button is shown, Ctrl+Tab switches the views and Ctrl+F goes to the shown view's search box.
// The screen's shortcuts live while the focus is inside it, so that in the host's frame only the
// active screen's answer.
#include "Cli_sup03000_form.h"
#include "hostevents.h"
#include "keytobutton.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tmaskedit.h"
#include "tspinedit.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QRadioButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

const QString kFirstHint = QStringLiteral("Escolha a região, a data e a lista de preço (F2)");

} // namespace

void TfrmConsListPrec::connectKeyboard()
{
    const std::pair<QWidget*, QAbstractButton*> lookups[] = {
        {medCdRegiao, btpRegiao},      {medFilial, btpFilial},       {speValidadeCol, btpValidade},
        {depValidadeCol, btpValidade}, {speValInicial, btpValidade}, {depValInicial, btpValidade},
        {speValFinal, btpValidade},    {depValFinal, btpValidade},
    };
    for (const auto& [edit, button] : lookups)
        OpenLookupOnKey(*edit, *button);
    // The lookup buttons are stops of the tab chain, each after its edit.
    for (QAbstractButton* button : {btpRegiao, btpValidade, btpFilial})
        button->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(medCdRegiao, btpRegiao);
    QWidget::setTabOrder(btpRegiao, speValidadeCol);
    QWidget::setTabOrder(depValidadeCol, btpValidade);
    QWidget::setTabOrder(btpValidade, speValInicial);
    QWidget::setTabOrder(medFilial, btpFilial);
    QWidget::setTabOrder(btpFilial, rbtTodos);

    // F9, whatever the shift keys, as in the payment form's edit.
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
        ClickOnKey(*grid, *sbtFormPgto,
                   [](const QKeyEvent& key) { return key.key() == Qt::Key_F9; });

    auto* switchViews = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    switchViews->setObjectName(QStringLiteral("shcTrocarVisao"));
    switchViews->setContext(Qt::WidgetWithChildrenShortcut);
    connect(switchViews, &QShortcut::activated, this, [this] {
        (shownView() == Cli_sup03000::TView::Produto ? mnuFornecedor : mnuProduto)->trigger();
    });
    auto* search = new QShortcut(QKeySequence::Find, this);
    search->setObjectName(QStringLiteral("shcPesquisar"));
    search->setContext(Qt::WidgetWithChildrenShortcut);
    connect(search, &QShortcut::activated, this, [this] {
        HostEvents::fire(
            [this] {
                (shownView() == Cli_sup03000::TView::Produto ? medProduto : medFornecedor)
                    ->setFocus(Qt::ShortcutFocusReason);
            },
            this);
    });

    // Where to begin, until a view is loaded.
    stbStatus->showMessage(kFirstHint);
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
        connect(&grid->model(), &QAbstractItemModel::modelReset, stbStatus, [this] {
            if (stbStatus->currentMessage() == kFirstHint &&
                (data.cdsProduto.Active() || data.cdsFornecedor.Active()))
                stbStatus->clearMessage();
        });
}
