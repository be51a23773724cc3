/*
 * Builds a modal dialog for report parameters in code and routes its buttons to virtual handlers
 * that a derived screen can override. Preview, print and save-as each end in RunReport, which in
 * this base only shows a message. The constructor does not call FormCreate, so the list of reports
 * stays empty until the creator of the screen calls it. Every way of closing passes through
 * done(), which runs the close handling once and leaves the object to be deleted by the event
 * loop.
 */
#include "tfrmdadosgerrel.h"

#include "errorservice.h"
#include "hostevents.h"
#include "screenactivation.h"
#include "standardmessages.h"
#include "tmessages.h"
#include "uiservice.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TfrmDadosGerRel::TfrmDadosGerRel(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    // Created before msgPadrao, which takes it as its fallback a few steps below.
    msgMensagens = new TMessages(this);
    msgMensagens->setObjectName(QStringLiteral("msgMensagens"));
    msgMensagens->setLines(StandardMessageLines());
    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    msgPadrao->setFallback(msgMensagens);

    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);
    // Must exist before the first addButton call, which appends to panMenu->layout(); the order of
    // the calls is the order of the buttons from left to right.
    auto* menu = new QHBoxLayout(panMenu);
    menu->setContentsMargins(2, 2, 2, 2);
    menu->setSpacing(1);
    sbtPreview =
        addButton("sbtPreview", QStyle::SP_FileDialogContentsView, QStringLiteral("Visualizar"));
    sbtPrint = addButton("sbtPrint", QStyle::SP_DesktopIcon, QStringLiteral("Imprimir"));
    sbtSalvarComo =
        addButton("sbtSalvarComo", QStyle::SP_DialogSaveButton, QStringLiteral("Salvar como"));
    sbtSair = addButton("sbtSair", QStyle::SP_DialogCloseButton, QStringLiteral("Sair"));
    // Takes the spare width, which pushes the report code to the right end of the panel.
    menu->addStretch(1);
    lblCodRel = new QLabel(panMenu);
    lblCodRel->setObjectName(QStringLiteral("lblCodRel"));
    menu->addWidget(lblCodRel);

    grbDadosRel = new QGroupBox(this);
    grbDadosRel->setObjectName(QStringLiteral("grbDadosRel"));
    m_dadosLayout = new QVBoxLayout(grbDadosRel);
    panRelat = new QFrame(grbDadosRel);
    panRelat->setObjectName(QStringLiteral("panRelat"));
    auto* relat = new QHBoxLayout(panRelat);
    relat->setContentsMargins(0, 0, 0, 0);
    lblRelat = new QLabel(QStringLiteral("&Relatório"), panRelat);
    lblRelat->setObjectName(QStringLiteral("lblRelat"));
    QFont bold = lblRelat->font();
    bold.setBold(true);
    lblRelat->setFont(bold);
    cbbReportNames = new QComboBox(panRelat);
    cbbReportNames->setObjectName(QStringLiteral("cbbReportNames"));
    // With the buddy set, the mnemonic in the label, Alt+R, moves the focus to the list.
    lblRelat->setBuddy(cbbReportNames);
    relat->addWidget(lblRelat);
    relat->addWidget(cbbReportNames, 1);
    m_dadosLayout->addWidget(panRelat);

    lblCodTela = new QLabel(this);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setFont(bold);
    lblCodTela->setAlignment(Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panMenu);
    // Only this item has a stretch factor, so the parameter area takes the extra height when the
    // dialog grows.
    layout->addWidget(grbDadosRel, 1);
    layout->addWidget(lblCodTela);

    // Pointers to virtual methods still dispatch virtually, so a click runs the derived screen's
    // override when there is one.
    const std::pair<QToolButton*, void (TfrmDadosGerRel::*)()> handlers[] = {
        {sbtPreview, &TfrmDadosGerRel::sbtPreviewClick},
        {sbtPrint, &TfrmDadosGerRel::sbtPrintClick},
        {sbtSalvarComo, &TfrmDadosGerRel::sbtSalvarComoClick},
    };
    for (const auto& [button, handler] : handlers) {
        // The init-capture copies the member pointer out of the structured binding, which a lambda
        // cannot capture directly before C++20.
        connect(button, &QToolButton::clicked, this, [this, handler = handler] {
            HostEvents::fireFromSignal([this, handler] { (this->*handler)(); }, this);
        });
    }
    // reject() calls the virtual done(), so this button and the Esc key share the same close
    // handling.
    connect(sbtSair, &QToolButton::clicked, this, &QDialog::reject);
    new TScreenActivation(*this,
                          [this] { HostEvents::fireFromSignal([this] { FormActivate(); }, this); });
}

// The button is a child of panMenu and is appended at the end of its layout. The icon comes as an
// int and is cast to the style's enum here.
QToolButton* TfrmDadosGerRel::addButton(const char* name, int icon, const QString& tip)
{
    auto* button = new QToolButton(panMenu);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus in the parameter field where the user was working.
    button->setFocusPolicy(Qt::NoFocus);
    panMenu->layout()->addWidget(button);
    return button;
}

// The label is the only storage of the code: ReportCode reads the same text back.
void TfrmDadosGerRel::SetReportCode(const QString& code)
{
    lblCodRel->setText(code);
}

QString TfrmDadosGerRel::ReportCode() const
{
    return lblCodRel->text();
}

void TfrmDadosGerRel::FormCreate()
{
    // Cleared first, so that calling this again does not list the reports twice.
    cbbReportNames->clear();
    cbbReportNames->addItems(ReportNames());
    if (cbbReportNames->count() > 0) {
        cbbReportNames->setCurrentIndex(0);
    }
}

void TfrmDadosGerRel::FormActivate() {}

void TfrmDadosGerRel::FormClose()
{
    // Tells done() that the base close handling has run. An override that does not call this
    // method leaves the flag false, and done() then calls the base itself.
    m_closed = true;
    // Deferred deletion, because this runs inside the dialog's own done() and often inside a
    // button's signal; both still use the object after returning here.
    deleteLater();
}

// QDialog::done comes first, so the dialog is hidden and its result set before the close handling
// runs. A second call before the deferred deletion finds m_closed set and skips that handling.
void TfrmDadosGerRel::done(int result)
{
    QDialog::done(result);
    if (!m_closed) {
        // Closing never fails: a failure of the close handling is shown, and the screen goes.
        HostEvents::fireFromSignal([this] { FormClose(); }, this);
        // Reached with the flag still false when an override threw or did not call the base. The
        // qualified name bypasses the override, so the failing code is not run again.
        if (!m_closed) {
            TfrmDadosGerRel::FormClose();
        }
    }
}

void TfrmDadosGerRel::sbtSalvarComoClick()
{
    RunReport(TReportAction::SaveAs);
}

void TfrmDadosGerRel::sbtPreviewClick()
{
    RunReport(TReportAction::Preview);
}

void TfrmDadosGerRel::sbtPrintClick()
{
    RunReport(TReportAction::Print);
}

QStringList TfrmDadosGerRel::ReportNames() const
{
    // With an empty list FormCreate selects nothing, and the combo box keeps no current entry.
    return {};
}

// The action is ignored, so all three buttons give the same message, looked up in msgPadrao under
// Rel_Indisp.
void TfrmDadosGerRel::RunReport(TReportAction)
{
    UiService().showMessage(TUiService::MessageKind::Information, this,
                            msgPadrao->Msg(QStringLiteral("Rel_Indisp")));
}
