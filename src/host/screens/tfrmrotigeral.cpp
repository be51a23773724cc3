/*
 * Lays out a modal dialog with a data group on top, a free area for the screen's own controls and
 * a button panel at the bottom. The ways of ending it meet in done, which finishes the dialog and
 * then starts the closing that leads to FormClose.
 */
#include "tfrmrotigeral.h"

#include "basescreenparts.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TfrmRotiGeral::TfrmRotiGeral(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    const BaseScreen::MessageTables messages =
        BaseScreen::createMessageTables(this, QStringLiteral("msgMensagensPadroes"));
    msgMensagensPadroes = messages.standard;
    msgPadrao = messages.own;

    grbDadosRel = new QGroupBox(this);
    grbDadosRel->setObjectName(QStringLiteral("grbDadosRel"));
    m_dadosLayout = new QVBoxLayout(grbDadosRel);

    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);
    panBotoes = new QFrame(panMenu);
    panBotoes->setObjectName(QStringLiteral("panBotoes"));
    auto* buttons = new QHBoxLayout(panBotoes);
    buttons->setContentsMargins(0, 0, 0, 0);
    sbtSair = new QToolButton(panBotoes);
    sbtSair->setObjectName(QStringLiteral("sbtSair"));
    sbtSair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    sbtSair->setToolTip(QStringLiteral("Sair"));
    sbtSair->setAutoRaise(true);
    buttons->addWidget(sbtSair);
    // reject ends in the virtual done, so this button follows the same path as Esc and the close
    // icon.
    connect(sbtSair, &QToolButton::clicked, this, &QDialog::reject);
    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    QFont bold = lblCodTela->font();
    bold.setBold(true);
    lblCodTela->setFont(bold);
    auto* menu = new QHBoxLayout(panMenu);
    menu->setContentsMargins(2, 2, 2, 2);
    menu->addWidget(panBotoes);
    menu->addStretch(1);
    menu->addWidget(lblCodTela);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grbDadosRel);
    m_clientLayout = new QVBoxLayout;
    layout->addLayout(m_clientLayout, 1);
    layout->addWidget(panMenu);

    BaseScreen::watchActivation(this);
}

void TfrmRotiGeral::FormCreate() {}

void TfrmRotiGeral::FormActivate() {}

// An override should call this last, as it schedules the deletion. The delete is deferred because
// done is still running on this object.
void TfrmRotiGeral::FormClose()
{
    m_closed = true;
    deleteLater();
}

// QDialog::done comes first so that the result is stored and the dialog hidden before the closing
// code runs.
void TfrmRotiGeral::done(int result)
{
    QDialog::done(result);
    BaseScreen::closeSurely(this, m_closed);
}
