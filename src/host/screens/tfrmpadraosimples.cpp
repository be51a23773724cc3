/*
 * Builds a maintenance screen whose menu items and tool buttons share one set of handlers working
 * on the table behind dtsPadrao. The base handlers change the table's state and leave the buttons
 * alone: the change comes back through dtsPadrao.OnStateChange to dtsPadraoStateChange, which
 * enables or disables the buttons together with their menu items. Closing passes through
 * closeEvent, and the base FormClose schedules the deletion of the screen and its MDI frame.
 * Bounds given to SetDesignBounds are applied to the frame by showEvent, one time only.
 */
#include "tfrmpadraosimples.h"

#include "basescreenparts.h"
#include "databinding.h"
#include "errorservice.h"
#include "hostapplication.h"
#include "hostevents.h"
#include "tdbedit.h"
#include "tmessages.h"
#include "uiservice.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using platform::TDataSetState;

// The control pointers have no initialisers in the class, so they hold nothing usable until
// buildMenus and buildToolBar have run. Both must therefore come before OnStateChange is set and
// before dtsPadraoStateChange is called, which dereferences the buttons and the actions.
TfrmPadraoSimples::TfrmPadraoSimples(QWidget* parent) : QWidget(parent)
{
    const BaseScreen::MessageTables messages =
        BaseScreen::createMessageTables(this, QStringLiteral("msgMensagensPadroes"));
    msgMensagensPadroes = messages.standard;
    msgPadrao = messages.own;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildMenus();
    layout->setMenuBar(mnuMenu);
    buildToolBar();
    layout->addWidget(panMenu);
    // Screens add their controls here through clientLayout(); the stretch of 1 below gives this
    // area all the height the tool bar does not take.
    m_clientLayout = new QVBoxLayout;
    m_clientLayout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(m_clientLayout, 1);

    // Reached through the table's own code: a failure goes on to whoever changed the state.
    dtsPadrao.OnStateChange = [this](platform::TDataSource&) {
        // The call is virtual, so once construction is over a state change reaches the override of
        // the derived screen.
        HostEvents::fire([this] { dtsPadraoStateChange(); }, this);
    };
    BaseScreen::watchActivation(this);
    // Sets the buttons before any state change has happened. Inside a constructor the base version
    // runs, even when a subclass overrides the method.
    dtsPadraoStateChange();
}

TfrmPadraoSimples::~TfrmPadraoSimples()
{
    // dtsPadrao dies before QWidget deletes the controls bound to it.
    UnbindDataControls(*this);
}

// Creates the menus and connects them. The tool bar need not exist yet, since the actions are tied
// to methods of the screen and not to buttons.
void TfrmPadraoSimples::buildMenus()
{
    mnuMenu = new QMenuBar(this);
    mnuMenu->setObjectName(QStringLiteral("mnuMenu"));
    // Keeps the menu inside the screen on platforms that would otherwise move it to a menu bar
    // shared by the whole application.
    mnuMenu->setNativeMenuBar(false);

    auto action = [this](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto separator = [](QMenu* menu, const char* name) {
        QAction* a = menu->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    mnuOperacao = mnuMenu->addMenu(QStringLiteral("&Operação"));
    mnuOperacao->setObjectName(QStringLiteral("mnuOperacao"));
    mnuImprimir = action(mnuOperacao, "mnuImprimir", QStringLiteral("&Imprimir"));
    mnuConfImpressora =
        action(mnuOperacao, "mnuConfImpressora", QStringLiteral("&Configurar Impressora..."));
    mnuLinha1 = separator(mnuOperacao, "mnuLinha1");
    mnuSair = action(mnuOperacao, "mnuSair", QStringLiteral("&Sair"));

    mnuManutencao = mnuMenu->addMenu(QStringLiteral("&Manutenção"));
    mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
    mnuIncluir = action(mnuManutencao, "mnuIncluir", QStringLiteral("&Incluir"));
    mnuAlterar = action(mnuManutencao, "mnuAlterar", QStringLiteral("&Alterar"));
    mnuExcluir = action(mnuManutencao, "mnuExcluir", QStringLiteral("&Excluir"));
    mnuProcurar = action(mnuManutencao, "mnuProcurar", QStringLiteral("&Procurar"));
    mnuVerificar = action(mnuManutencao, "mnuVerificar", QStringLiteral("&Verificar"));
    mnuLinha3 = separator(mnuManutencao, "mnuLinha3");
    mnuCancelar = action(mnuManutencao, "mnuCancelar", QStringLiteral("&Cancelar"));
    mnuConfirmar = action(mnuManutencao, "mnuConfirmar", QStringLiteral("C&onfirmar"));

    // A pointer to a virtual method still dispatches virtually, so binding the base method is
    // enough for a subclass override to run from the menu.
    auto bind = [this](QAction* a, void (TfrmPadraoSimples::*handler)()) {
        BaseScreen::connectHandler(a, &QAction::triggered, this, handler);
    };
    bind(mnuImprimir, &TfrmPadraoSimples::sbtImprimirClick);
    bind(mnuConfImpressora, &TfrmPadraoSimples::configurePrinter);
    // Goes through QWidget::close, so leaving by the menu takes the same closeEvent path as
    // closing the window.
    connect(mnuSair, &QAction::triggered, this, &QWidget::close);
    bind(mnuIncluir, &TfrmPadraoSimples::sbtIncluirClick);
    bind(mnuAlterar, &TfrmPadraoSimples::sbtAlterarClick);
    bind(mnuExcluir, &TfrmPadraoSimples::sbtExcluirClick);
    bind(mnuProcurar, &TfrmPadraoSimples::sbtProcurarClick);
    bind(mnuVerificar, &TfrmPadraoSimples::sbtVerificarClick);
    bind(mnuCancelar, &TfrmPadraoSimples::sbtCancelarClick);
    bind(mnuConfirmar, &TfrmPadraoSimples::sbtConfirmarClick);
}

// Creates the buttons, the name field and the screen code, then connects the buttons to the same
// handlers as the menu. An override thus serves both ways of starting an action.
void TfrmPadraoSimples::buildToolBar()
{
    const BaseScreen::ButtonPanel panel = BaseScreen::createButtonPanel(this);
    panMenu = panel.frame;
    QHBoxLayout* bar = panel.row;

    sbtConfirmar = BaseScreen::addToolButton(panMenu, "sbtConfirmar", QStyle::SP_DialogApplyButton,
                                             QStringLiteral("Confirmar"));
    sbtCancelar = BaseScreen::addToolButton(panMenu, "sbtCancelar", QStyle::SP_DialogCancelButton,
                                            QStringLiteral("Cancelar"));
    sbtIncluir = BaseScreen::addToolButton(panMenu, "sbtIncluir", QStyle::SP_FileIcon,
                                           QStringLiteral("Incluir"));
    sbtAlterar = BaseScreen::addToolButton(panMenu, "sbtAlterar", QStyle::SP_FileDialogDetailedView,
                                           QStringLiteral("Alterar"));
    sbtExcluir = BaseScreen::addToolButton(panMenu, "sbtExcluir", QStyle::SP_TrashIcon,
                                           QStringLiteral("Excluir"));
    sbtProcurar = BaseScreen::addToolButton(
        panMenu, "sbtProcurar", QStyle::SP_FileDialogContentsView, QStringLiteral("Procurar"));
    sbtVerificar = BaseScreen::addToolButton(panMenu, "sbtVerificar", QStyle::SP_DialogYesButton,
                                             QStringLiteral("Verificar"));
    sbtImprimir = BaseScreen::addToolButton(panMenu, "sbtImprimir", QStyle::SP_DesktopIcon,
                                            QStringLiteral("Imprimir"));

    dbtNome = new TDBEdit(panMenu);
    dbtNome->setObjectName(QStringLiteral("dbtNome"));
    dbtNome->setFrame(false);
    // With no focus by key or mouse click, the frameless field serves to show the name and stays
    // out of the tab order.
    dbtNome->setFocusPolicy(Qt::NoFocus);
    // The stretch makes the name fill the free width, which pushes lblCodTela to the right end of
    // the bar.
    bar->addWidget(dbtNome, 1);

    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    QFont bold = lblCodTela->font();
    bold.setBold(true);
    lblCodTela->setFont(bold);
    bar->addWidget(lblCodTela);

    const std::pair<QToolButton*, void (TfrmPadraoSimples::*)()> handlers[] = {
        {sbtConfirmar, &TfrmPadraoSimples::sbtConfirmarClick},
        {sbtCancelar, &TfrmPadraoSimples::sbtCancelarClick},
        {sbtIncluir, &TfrmPadraoSimples::sbtIncluirClick},
        {sbtAlterar, &TfrmPadraoSimples::sbtAlterarClick},
        {sbtExcluir, &TfrmPadraoSimples::sbtExcluirClick},
        {sbtProcurar, &TfrmPadraoSimples::sbtProcurarClick},
        {sbtVerificar, &TfrmPadraoSimples::sbtVerificarClick},
        {sbtImprimir, &TfrmPadraoSimples::sbtImprimirClick},
    };
    for (const auto& [button, handler] : handlers) {
        BaseScreen::connectHandler(button, &QToolButton::clicked, this, handler);
    }
}

void TfrmPadraoSimples::FormCreate() {}

void TfrmPadraoSimples::FormActivate() {}

// An override has to call this base version last, because it marks the screen as closed and
// schedules its deletion. Both deletions are deferred, so the code that is closing the screen can
// still return through it. If the frame goes first and takes the screen with it as its child, Qt
// drops the screen's own pending deletion.
void TfrmPadraoSimples::FormClose()
{
    m_closed = true;
    if (QMdiSubWindow* frame = THostApplication::instance().subWindowOf(this)) {
        frame->deleteLater();
    }
    deleteLater();
}

// The event is accepted without a condition: a screen has no way to refuse closing from here.
void TfrmPadraoSimples::closeEvent(QCloseEvent* event)
{
    BaseScreen::closeSurely(this, m_closed);
    event->accept();
}

void TfrmPadraoSimples::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A default QSize is invalid, so a screen that never called SetDesignBounds keeps its natural
    // size. The flag keeps later shows from undoing a move or resize made by the user.
    if (m_designApplied || !m_designSize.isValid()) {
        return;
    }
    // Set before the cases are told apart, so a screen that is neither in an MDI frame nor a
    // window also uses up its single chance and keeps the size its parent gives it.
    m_designApplied = true;
    if (QMdiSubWindow* frame = THostApplication::instance().subWindowOf(this)) {
        // The difference between frame and screen is the border and title bar, which is added to
        // the design size. With a frame of 816x638 around a screen of 800x600, a design size of
        // 640x480 gives a frame of 656x518. This must precede the position limits below, which use
        // the new frame size.
        frame->resize(frame->size() - size() + m_designSize);
        // On a small display the design position would put part of the screen (its bottom rows,
        // where the buttons and totals are) outside the area: moved up and left as far as
        // needed, never beyond the area's top-left corner.
        QPoint position = m_designPosition;
        if (const QMdiArea* area = frame->mdiArea()) {
            const QSize room = area->viewport()->size();
            // Taking the maximum last lets the top-left corner win when the frame is larger than
            // the area. With a frame 656 wide and a design x of 300, an area 800 wide gives
            // min(300, 144) = 144, while an area 600 wide gives min(300, -56) = -56, raised to 0.
            position.setX(std::max(0, std::min(position.x(), room.width() - frame->width())));
            position.setY(std::max(0, std::min(position.y(), room.height() - frame->height())));
        }
        frame->move(position);
    } else if (isWindow()) {
        move(m_designPosition);
        resize(m_designSize);
    }
}

// Call it before the first show: showEvent reads the stored bounds once, and a later call still
// resizes the screen itself but no longer places the frame.
void TfrmPadraoSimples::SetDesignBounds(const QPoint& position, const QSize& size)
{
    m_designPosition = position;
    m_designSize = size;
    resize(size);
}

// Does nothing outside Edit and Insert, so a call with no table or with nothing pending is
// harmless. sbtCancelarClick keeps the same rule.
void TfrmPadraoSimples::sbtConfirmarClick()
{
    platform::TClientDataSet* ds = padraoDataSet();
    if (ds && (ds->State() == TDataSetState::Edit || ds->State() == TDataSetState::Insert)) {
        ds->Post();
    }
}

void TfrmPadraoSimples::sbtCancelarClick()
{
    platform::TClientDataSet* ds = padraoDataSet();
    if (ds && (ds->State() == TDataSetState::Edit || ds->State() == TDataSetState::Insert)) {
        ds->Cancel();
    }
}

// Needs an open table but accepts an empty one, unlike sbtAlterarClick and sbtExcluirClick, which
// need a row to work on.
void TfrmPadraoSimples::sbtIncluirClick()
{
    platform::TClientDataSet* ds = padraoDataSet();
    if (!ds || !ds->Active()) {
        // The code below counts on MensErro not returning, since ds may be null here. The same
        // holds in the next two handlers.
        MensErro(msgPadrao->Msg(QStringLiteral("Tab_Fechada")));
    }
    ds->Append();
}

void TfrmPadraoSimples::sbtAlterarClick()
{
    platform::TClientDataSet* ds = padraoDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        MensErro(msgPadrao->Msg(QStringLiteral("Reg_Vazio")));
    }
    // A table already in Edit or Insert is left as it is, so a row in progress is not disturbed.
    if (ds->State() == TDataSetState::Browse) {
        ds->Edit();
    }
}

void TfrmPadraoSimples::sbtExcluirClick()
{
    platform::TClientDataSet* ds = padraoDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        MensErro(msgPadrao->Msg(QStringLiteral("Reg_Vazio")));
    }
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    msgPadrao->Msg(QStringLiteral("Conf_Exclusao")),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(QStringLiteral("msgConfirma"));
    // Enter on the untouched dialog keeps the row; only an explicit Yes deletes it.
    ask.setDefaultButton(QMessageBox::No);
    // Replaces the standard captions, which would otherwise depend on the Qt translation that is
    // loaded.
    ask.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    ask.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    if (UiService().execModal(ask) == QMessageBox::Yes) {
        ds->Delete();
    }
}

void TfrmPadraoSimples::sbtProcurarClick() {}

void TfrmPadraoSimples::sbtVerificarClick() {}

void TfrmPadraoSimples::sbtImprimirClick() {}

void TfrmPadraoSimples::configurePrinter()
{
    QPrinter printer;
    QPageSetupDialog dialog(&printer, this);
    UiService().execModal(dialog);
}

// Derives the state of five actions from the table. A missing table counts as Inactive and
// disables them all. Searching, verifying and printing are not touched here, so a screen that
// wants them limited must do so in its override, after calling this one.
void TfrmPadraoSimples::dtsPadraoStateChange()
{
    const platform::TClientDataSet* ds = padraoDataSet();
    const TDataSetState state = ds ? ds->State() : TDataSetState::Inactive;
    const bool editing = state == TDataSetState::Edit || state == TDataSetState::Insert;
    const bool browsing = state == TDataSetState::Browse;
    // Testing browsing first also protects against a null ds, because a missing table can never be
    // in Browse.
    const bool hasRows = browsing && !ds->IsEmpty();
    const std::pair<QToolButton*, QAction*> pairs[] = {
        {sbtConfirmar, mnuConfirmar}, {sbtCancelar, mnuCancelar}, {sbtIncluir, mnuIncluir},
        {sbtAlterar, mnuAlterar},     {sbtExcluir, mnuExcluir},
    };
    // Matches pairs position by position, so both arrays must change together. Insert gives on,
    // on, off, off, off; Browse on an empty table gives off, off, on, off, off, leaving only
    // Incluir; Browse with rows turns Alterar and Excluir on as well.
    const bool enabled[] = {editing, editing, browsing, hasRows, hasRows};
    for (size_t i = 0; i < std::size(pairs); ++i) {
        pairs[i].first->setEnabled(enabled[i]);
        pairs[i].second->setEnabled(enabled[i]);
    }
}
