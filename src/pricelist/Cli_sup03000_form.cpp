#include "Cli_sup03000_form.h"

#include "Cli_sup03000.h"
#include "languageresources.h"
#include "tmessages.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kScreenCode = QStringLiteral("SUP03000");

std::function<void(TfrmConsListPrec&)>& formCreateHook()
{
    static std::function<void(TfrmConsListPrec&)> hook;
    return hook;
}

const QStringList& builtInMessages()
{
    static const QStringList lines{
        QStringLiteral("Tit_PesqReg|Região"),
        QStringLiteral("N_Reg_Cad|Não há região cadastrada."),
        QStringLiteral("CGC|Jurídica"),
        QStringLiteral("CPF|Física"),
        QStringLiteral("JURIDICA|Insc. Jurídica"),
        QStringLiteral("OUTROS|Outros"),
        QStringLiteral("tip_pgto_v|Pela Forma de Pagamento"),
        QStringLiteral("tip_pgto_F|Pagamento Fixo no dia"),
        QStringLiteral("tip_pgto_null|Sem Forma de Pagamento"),
        QStringLiteral("Tit_Pzs|Prazo de Pagamento"),
        QStringLiteral("DtIni_N_Inf|Data de validade inicial deve ser informada."),
        QStringLiteral("DtFin_N_Inf|Data de validade final deve ser informada."),
        QStringLiteral("DtIniFin_Inv|Data de validade inicial deve ser menor ou igual a data de "
                       "validade final."),
        QStringLiteral("RegList_NInfo|Região deve ser informada."),
        QStringLiteral("GetPesqListas|Recebendo listas de preços do servidor..."),
        QStringLiteral("GetPrazoPgto|Recebendo prazos de pagamento da lista de preços..."),
        QStringLiteral("GetProduto|Recebendo produtos da lista de preços..."),
        QStringLiteral("GetFornecedor|Recebendo fornecedores da lista de preços..."),
        QStringLiteral("Reg_Cad|Região não cadastrada."),
        QStringLiteral("REGIAO_NAO_CAD|Região não cadastrada para a filial de processamento."),
        QStringLiteral("Fil_Cad|Filial não cadastrada para a região informada."),
    };
    return lines;
}

} // namespace

TfrmConsListPrec::TfrmConsListPrec(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmConsListPrec"));
    resize(designGeometry().size());

    m_lblCodTela = new QLabel(kScreenCode, this);
    m_lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblCodTela, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addStretch();

    m_msgPadrao = new TMessages(this);
    m_msgPadrao->setObjectName(QStringLiteral("msgPadrao"));

    FormCreate();
}

void TfrmConsListPrec::setFormCreateHook(std::function<void(TfrmConsListPrec&)> hook)
{
    formCreateHook() = std::move(hook);
}

void TfrmConsListPrec::FormCreate()
{
    const Package::LanguageResources& texts = Package::LanguageResources::instance();
    setWindowTitle(texts.text(kScreenCode, QStringLiteral("Caption"),
                              QStringLiteral("Consulta Lista de Preço - Online")));
    m_msgPadrao->setLines(texts.messageLines(kScreenCode, builtInMessages()));
    if (formCreateHook()) {
        formCreateHook()(*this);
    }
}

void TfrmConsListPrec::FormClose()
{
    Cli_sup03000::boStCriadoCons = false;
    deleteLater();
}

void TfrmConsListPrec::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}
