#include "Cli_sup03001_form.h"

#include "Cli_sup03001.h"
#include "languageresources.h"
#include "tmessages.h"

#include <QLabel>

namespace {

const QString kScreenCode = QStringLiteral("SUP03001");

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
}

void TfrmJustAltCot::FormCreate()
{
    TfrmDadosGerRel::FormCreate();
    const Package::LanguageResources& texts = Package::LanguageResources::instance();
    setWindowTitle(texts.text(kScreenCode, QStringLiteral("Caption"),
                              QStringLiteral("Justificativa de Alteração da Cotação")));
    msgPadrao->setLines(texts.messageLines(kScreenCode, builtInMessages()));
}

void TfrmJustAltCot::FormClose()
{
    Cli_sup03001::boStCriado = false;
    TfrmDadosGerRel::FormClose();
}
