/*
 * Builds the report parameter dialog and passes its actions to a report designer obtained from a
 * process-wide factory. The constructor only lays out and connects the widgets; FormCreate must
 * follow, to get the designer and fill the list. The buttons then go through RunReport, which
 * sends the report code and the selected title to the designer and refills the list when a title
 * comes back. Closing goes through done, which runs FormClose and so schedules the deletion of the
 * screen.
 */
#include "tfrmdadosgerrel.h"

#include "basescreenparts.h"
#include "errorservice.h"
#include "tmessages.h"
#include "uiservice.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Built on first use, so a factory can be set even during the static initialisation of another
// source file.
TfrmDadosGerRel::DesignerFactory& designerFactory()
{
    static TfrmDadosGerRel::DesignerFactory factory;
    return factory;
}

} // namespace

TReportDesigner::~TReportDesigner() = default;

// The factory is read in FormCreate, not in the constructor: a screen that already has a designer
// keeps it, and an empty function leaves later screens without one.
void TfrmDadosGerRel::SetReportDesignerFactory(DesignerFactory factory)
{
    designerFactory() = std::move(factory);
}

TfrmDadosGerRel::~TfrmDadosGerRel() = default;

TfrmDadosGerRel::TfrmDadosGerRel(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    const BaseScreen::MessageTables messages =
        BaseScreen::createMessageTables(this, QStringLiteral("msgMensagens"));
    // Lookups go through msgPadrao, so a screen can replace a standard text by defining the same
    // key there.
    msgMensagens = messages.standard;
    msgPadrao = messages.own;

    const BaseScreen::ButtonPanel panel = BaseScreen::createButtonPanel(this);
    panMenu = panel.frame;
    QHBoxLayout* menu = panel.row;
    sbtPreview = BaseScreen::addToolButton(panMenu, "sbtPreview", QStyle::SP_FileDialogContentsView,
                                           QStringLiteral("Visualizar"));
    sbtPrint = BaseScreen::addToolButton(panMenu, "sbtPrint", QStyle::SP_DesktopIcon,
                                         QStringLiteral("Imprimir"));
    sbtSalvarComo = BaseScreen::addToolButton(panMenu, "sbtSalvarComo", QStyle::SP_DialogSaveButton,
                                              QStringLiteral("Salvar como"));
    sbtSair = BaseScreen::addToolButton(panMenu, "sbtSair", QStyle::SP_DialogCloseButton,
                                        QStringLiteral("Sair"));
    // The stretch pushes the report code to the right edge; a button appended after this point
    // lands to the right of the label.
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
    // The buddy makes the & in the label work: Alt+R moves the focus to the report list.
    lblRelat->setBuddy(cbbReportNames);
    ppmEditReport = new QMenu(cbbReportNames);
    ppmEditReport->setObjectName(QStringLiteral("ppmEditReport"));
    mnuEditReport = ppmEditReport->addAction(QStringLiteral("&Editar relatório..."));
    mnuEditReport->setObjectName(QStringLiteral("mnuEditReport"));
    // Without this policy customContextMenuRequested is not emitted. The signal gives the point in
    // the list's own coordinates, hence mapToGlobal.
    cbbReportNames->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cbbReportNames, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppmEditReport->popup(cbbReportNames->mapToGlobal(at)); });
    BaseScreen::connectHandler(mnuEditReport, &QAction::triggered, this,
                               &TfrmDadosGerRel::mnuEditReportClick);
    relat->addWidget(lblRelat);
    relat->addWidget(cbbReportNames, 1);
    m_dadosLayout->addWidget(panRelat);

    lblCodTela = new QLabel(this);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setFont(bold);
    lblCodTela->setAlignment(Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panMenu);
    layout->addWidget(grbDadosRel, 1);
    layout->addWidget(lblCodTela);

    // These point to virtual members, so an override in a derived screen runs without being
    // connected again.
    const std::pair<QToolButton*, void (TfrmDadosGerRel::*)()> handlers[] = {
        {sbtPreview, &TfrmDadosGerRel::sbtPreviewClick},
        {sbtPrint, &TfrmDadosGerRel::sbtPrintClick},
        {sbtSalvarComo, &TfrmDadosGerRel::sbtSalvarComoClick},
    };
    for (const auto& [button, handler] : handlers) {
        BaseScreen::connectHandler(button, &QToolButton::clicked, this, handler);
    }
    // reject ends in the virtual done, so this button and the Esc key share one closing path.
    connect(sbtSair, &QToolButton::clicked, this, &QDialog::reject);
    BaseScreen::watchActivation(this);
}

// The label is the only store of the code. Setting it does not refill the list: after FormCreate,
// call RefreshReportNames as well.
void TfrmDadosGerRel::SetReportCode(const QString& code)
{
    lblCodRel->setText(code);
}

QString TfrmDadosGerRel::ReportCode() const
{
    return lblCodRel->text();
}

// A repeated call keeps the designer it already has. The designer must come before the refresh,
// because the base ReportNames asks it for the titles.
void TfrmDadosGerRel::FormCreate()
{
    if (!m_designer && designerFactory()) {
        m_designer = designerFactory()(*this);
    }
    RefreshReportNames();
}

void TfrmDadosGerRel::RefreshReportNames(const QString& title)
{
    cbbReportNames->clear();
    cbbReportNames->addItems(ReportNames());
    // findText gives -1 for an unknown title, which selects the first entry: with A, B and C
    // listed, title C selects index 2 and title D index 0.
    const int chosen = title.isEmpty() ? 0 : cbbReportNames->findText(title);
    if (cbbReportNames->count() > 0) {
        cbbReportNames->setCurrentIndex(chosen < 0 ? 0 : chosen);
    }
}

void TfrmDadosGerRel::FormActivate() {}

// An override should end in this version; if it does not, closeSurely sees m_closed still false
// and calls it directly. Deletion is deferred because done is still running on this object.
void TfrmDadosGerRel::FormClose()
{
    m_closed = true;
    deleteLater();
}

// The dialog is hidden and its result set before the close handling runs. A second call finds
// m_closed set and does not run FormClose again.
void TfrmDadosGerRel::done(int result)
{
    QDialog::done(result);
    BaseScreen::closeSurely(this, m_closed);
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

// RefreshReportNames calls this virtually, so a derived screen can offer its own titles.
QStringList TfrmDadosGerRel::ReportNames() const
{
    return m_designer ? m_designer->ReportNames(ReportCode()) : QStringList();
}

// Used by the edit entry only; RunReport passes the list's text on even when it is empty.
QString TfrmDadosGerRel::chosenReport() const
{
    QString title = cbbReportNames->currentText();
    if (title.isEmpty()) {
        MensErro(msgPadrao->Msg(QStringLiteral("Rel_NSel")), true);
    }
    return title;
}

void TfrmDadosGerRel::RunReport(TReportAction action)
{
    if (!m_designer) {
        UiService().showMessage(TUiService::MessageKind::Information, this,
                                msgPadrao->Msg(QStringLiteral("Rel_Indisp")));
        return;
    }
    // No layout listed is the designer's to report: it names the folder it looked in.
    const QString saved = m_designer->Execute(action, ReportCode(), cbbReportNames->currentText());
    // A save-as returns its new title, which is then selected. An empty result, as from a preview
    // or a cancelled save, leaves the list and its selection alone.
    if (!saved.isEmpty()) {
        RefreshReportNames(saved);
    }
}

void TfrmDadosGerRel::mnuEditReportClick()
{
    if (!m_designer) {
        UiService().showMessage(TUiService::MessageKind::Information, this,
                                msgPadrao->Msg(QStringLiteral("Rel_Indisp")));
        return;
    }
    const QString saved = m_designer->EditReport(ReportCode(), chosenReport());
    if (!saved.isEmpty()) {
        // The title of a deleted copy is no longer found, so the first entry is selected instead.
        RefreshReportNames(saved);
    }
}
