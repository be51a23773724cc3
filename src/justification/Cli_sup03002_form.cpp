#include "Cli_sup03002_form.h"

#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03002_datasets.h"
#include "consiste.h"
#include "databinding.h"
#include "format.h"
#include "languageresources.h"
#include "tdbgrid.h"
#include "tmessages.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>

namespace {
const QString kScreenCode = QStringLiteral("SUP03002");
// A column is no wider than this at opening; a longer text shows whole in its tooltip.
constexpr int kMaxColumnWidth = 420;
} // namespace

TfrmAltItemCot::TfrmAltItemCot(QWidget* parent) : TfrmRotiGeral(parent)
{
    setObjectName(QStringLiteral("frmAltItemCot"));
    SetHelpContext(12801716);
    SetHelpFile(QStringLiteral("SUPHELP.HLP"));
    lblCodTela->setText(kScreenCode);
    // Resizable and maximisable, so that long descriptions and justifications can be read; no
    // context-help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);

    Cli_sup03002::defineJusAltCotFields(cdsJusAltCot);
    dtsJustAltCot.SetDataSet(&cdsJusAltCot);
    cdsJusAltCot.AfterScroll = [this](platform::TClientDataSet&) { cdsJusAltCotAfterScroll(); };
    cdsJusAltCot.AfterOpen = [this](platform::TClientDataSet&) {
        fitToContent();
        lblSemAlteracoes->setVisible(cdsJusAltCot.IsEmpty());
    };

    buildLayout();
    setMinimumSize(minimumSizeHint().expandedTo(QSize(560, 300)));
    resize(776, 349);
}

TfrmAltItemCot::~TfrmAltItemCot()
{
    // The controls observe the table and data source, which die before the base deletes them.
    UnbindDataControls(*this);
}

void TfrmAltItemCot::FormCreate()
{
    TfrmRotiGeral::FormCreate();
    const Package::LanguageResources& texts = Package::LanguageResources::instance();
    setWindowTitle(texts.text(kScreenCode, QStringLiteral("Caption"),
                              QStringLiteral("Justificativa de Alteração da Cotação")));
    msgPadrao->setLines(
        texts.messageLines(kScreenCode, {QStringLiteral("Dados|Cotação / Região / Fornecedor: ")}));
}

void TfrmAltItemCot::fitToContent()
{
    dbgPadrao->FitColumnsToContent(kMaxColumnWidth);
    int columns = 0;
    for (const auto& column : dbgPadrao->Columns()) {
        columns += dbgPadrao->ShownWidth(*column);
    }
    // The grid's frames and its vertical scroll bar beside the columns.
    constexpr int kGridChrome = 40;
    const QScreen* display = screen();
    const int available = display ? display->availableGeometry().width() : width();
    // Only ever widens: in a dialog 776 wide, columns totalling 600 leave it at 776, while 900 ask
    // for 940, capped at the display's available width. The inner max keeps the upper bound from
    // falling below the current width.
    resize(std::clamp(columns + kGridChrome, width(), std::max(width(), available)), height());
}

void TfrmAltItemCot::btnOkClick()
{
    accept();
    // The consultation screen may not exist, in which case the pointer is null and there is
    // nothing to repaint.
    if (TfrmConsListPrec* consultation = Cli_sup03000::frmConsListPrec) {
        consultation->repaint();
    }
}

void TfrmAltItemCot::cdsJusAltCotAfterScroll()
{
    if (cdsJusAltCot.IsEmpty()) {
        edtData->clear();
        edtDiaSemana->clear();
        edtHora->clear();
        return;
    }
    const platform::TDateTime d = cdsJusAltCot.FieldByName("DTOPERAITMCOT").AsDateTime();
    // The date alone: the time has its own edit beside it.
    edtData->setText(QString::fromStdString(platform::FormatDateTime("ddddd", d)));
    edtDiaSemana->setText(Consiste::LeftStr(Consiste::NomeSemana(d), 3));
    edtHora->setText(QString::fromStdString(platform::FormatDateTime("HH:MM:SS", d)));
}
