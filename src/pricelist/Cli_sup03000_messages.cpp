/*
 * Supplies the screen's built-in texts as one constant list of "key|text" strings. Callers ask for
 * a text by the part before the bar, so a key has to match their spelling exactly, while the text
 * after it can change freely. GetPrazoPgto is also the name of a remote method: the same string
 * makes the call and picks its wait text.
 */
#include "Cli_sup03000_messages.h"

namespace Cli_sup03000 {

const QStringList& messageLines()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. Note
    // tip_pgto_v beside tip_pgto_F: paymentPresentation asks for exactly these spellings.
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

} // namespace Cli_sup03000
