/*
 * Runs the life of the report's parameter screen. The constructor builds the widgets and connects
 * their handlers, FormCreate then loads the texts and hooks into the report designer, and the
 * first FormActivate finishes the masks and weekdays. The save, preview and print actions pass
 * through Validacao before the base class acts. boPrimAtivacao links creation to that first
 * activation.
 */
#include "Cli_sup03001_form.h"

#include "Cli_sup03001.h"
#include "brimora.h"
#include "languageresources.h"
#include "tadoibquery.h"
#include "tdateeditplus.h"
#include "tmaskedit.h"
#include "tmessages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString kScreenCode = QStringLiteral("SUP03001");

// Each line is a key, a bar and the text. The checks ask msgPadrao for these keys by name, so a
// key renamed here must be renamed there too.
const QStringList& builtInMessages()
{
    static const QStringList lines{
        QStringLiteral("Arq_Rel_Err|O arquivo contendo a definição do Relatório de código '%s' "
                       "não foi encontrado no diretório '%s'."),
        QStringLiteral("NovoCaption|Título do Relatório"),
        QStringLiteral("NovoPrompt|Informe o título do relatório:"),
        QStringLiteral("Sel_Filial|Filial solicitante deve ser informada."),
        QStringLiteral("DtIni_Inv|Data da operação inicial deve ser informada."),
        QStringLiteral("DtFin_Inv|Data da operação final deve ser informada."),
        QStringLiteral("ProdFin_inf|Produto Final deve ser informado."),
        QStringLiteral("Prod_Me|Produto inicial deve ser menor ou igual ao produto final."),
        QStringLiteral("ProdIni_inf|Produto inicial deve ser informado."),
        QStringLiteral("Data_Erro|Data da operação inicial deve ser menor ou igual a data da "
                       "operação final."),
    };
    return lines;
}

} // namespace

TfrmJustAltCot::TfrmJustAltCot(QWidget* parent) : TfrmDadosGerRel(parent)
{
    setObjectName(QStringLiteral("frmJustAltCot"));
    setFixedSize(416, 213);
    SetHelpContext(10405700);
    SetHelpFile(QStringLiteral("Cmphelp.hlp"));
    lblCodTela->setText(kScreenCode);
    SetReportCode(QStringLiteral("SUP030"));
    // The layout comes first because the widget members start as nullptr and the handlers are
    // attached to them.
    buildLayout();
    connectHandlers();
}

void TfrmJustAltCot::FormCreate()
{
    TfrmDadosGerRel::FormCreate();
    const Package::LanguageResources& texts = Package::LanguageResources::instance();
    setWindowTitle(texts.text(kScreenCode, QStringLiteral("Caption"),
                              QStringLiteral("Justificativa de Alteração da Cotação")));
    msgPadrao->setLines(texts.messageLines(kScreenCode, builtInMessages()));
    // Without a designer the parameter event stays unbound. The handler captures this, so it must
    // not be called after the screen is gone.
    if (TReportDesigner* designer = rpddPadrao()) {
        designer->BeforeGetQueryParams = [this](TParams& params, bool& handled) {
            rpddPadraoBeforeGetQueryParams(params, handled);
        };
    }
    boPrimAtivacao = true;
}

void TfrmJustAltCot::FormActivate()
{
    TfrmDadosGerRel::FormActivate();
    repaint();
    // Later activations end here, so the setup below is not repeated.
    if (!boPrimAtivacao) {
        return;
    }
    const QString mask = Brimora::DBPict(Brimora::TPictType::Produto);
    // The lookup column gets the same mask as the two edits, so a code looks alike in all three.
    qryProduto->FieldByName(QStringLiteral("CDARVPROD")).EditMask = mask.toStdString();
    medCdProdIni->setEditMask(Brimora::DBPict(Brimora::TPictType::Produto));
    medCdProdFin->setEditMask(Brimora::DBPict(Brimora::TPictType::Produto));
    // Called directly to show the weekdays of dates the edits already hold.
    depDataIniDateChange();
    depDataFinalDateChange();
    // Cleared last, so that a setup cut short by an exception is tried again at the next
    // activation.
    boPrimAtivacao = false;
}

void TfrmJustAltCot::FormClose()
{
    Cli_sup03001::boStCriado = false;
    TfrmDadosGerRel::FormClose();
}

void TfrmJustAltCot::sbtSalvarComoClick()
{
    // A failed check leaves by exception, so the base action is not reached; the same order holds
    // for preview and print.
    Validacao();
    TfrmDadosGerRel::sbtSalvarComoClick();
}

void TfrmJustAltCot::sbtPreviewClick()
{
    Validacao();
    TfrmDadosGerRel::sbtPreviewClick();
}

void TfrmJustAltCot::sbtPrintClick()
{
    Validacao();
    TfrmDadosGerRel::sbtPrintClick();
}
