#include "Cli_sup03001_form.h"

#include "Cli_sup03001.h"
#include "languageresources.h"
#include "tmessages.h"

#include <QLabel>
#include <QVBoxLayout>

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

TfrmJustAltCot::TfrmJustAltCot(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJustAltCot"));
    setFixedSize(416, 213);

    m_lblCodTela = new QLabel(kScreenCode, this);
    m_lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblCodTela, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addStretch();

    m_msgPadrao = new TMessages(this);
    m_msgPadrao->setObjectName(QStringLiteral("msgPadrao"));

    FormCreate();
}

void TfrmJustAltCot::FormCreate()
{
    const Package::LanguageResources& texts = Package::LanguageResources::instance();
    setWindowTitle(texts.text(kScreenCode, QStringLiteral("Caption"),
                              QStringLiteral("Justificativa de Alteração da Cotação")));
    m_msgPadrao->setLines(texts.messageLines(kScreenCode, builtInMessages()));
}

void TfrmJustAltCot::FormClose()
{
    Cli_sup03001::boStCriado = false;
    deleteLater();
}

void TfrmJustAltCot::done(int result)
{
    QDialog::done(result);
    FormClose();
}
