#include "Cli_sup03002_form.h"

#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03002_datasets.h"
#include "consiste.h"
#include "databinding.h"
#include "format.h"
#include "languageresources.h"
#include "tmessages.h"

#include <QLabel>
#include <QLineEdit>

namespace {
const QString kScreenCode = QStringLiteral("SUP03002");
}

TfrmAltItemCot::TfrmAltItemCot(QWidget* parent) : TfrmRotiGeral(parent)
{
    setObjectName(QStringLiteral("frmAltItemCot"));
    SetHelpContext(12801716);
    SetHelpFile(QStringLiteral("SUPHELP.HLP"));
    lblCodTela->setText(kScreenCode);
    // Single border: no resizing, no maximise or context-help buttons, only the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Cli_sup03002::defineJusAltCotFields(cdsJusAltCot);
    dtsJustAltCot.SetDataSet(&cdsJusAltCot);
    cdsJusAltCot.AfterScroll = [this](platform::TClientDataSet&) { cdsJusAltCotAfterScroll(); };

    buildLayout();
    setFixedSize(776, 349);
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

void TfrmAltItemCot::btnOkClick()
{
    accept();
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
    edtData->setText(QString::fromStdString(platform::FormatDateTime("c", d)));
    edtDiaSemana->setText(Consiste::LeftStr(Consiste::NomeSemana(d), 3));
    edtHora->setText(QString::fromStdString(platform::FormatDateTime("HH:MM:SS", d)));
}
