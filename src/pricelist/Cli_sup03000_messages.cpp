/*
 * Holds the fixed texts and method lists of the consultation screen as three tables, each built on
 * first use and handed out by constant reference. The message lines supply captions, validation
 * messages and the wait texts, which the screen looks up by the remote method's name. The other
 * two tables are keyed by the same method names, so a method that is renamed or added has to be
 * changed in each table that names it.
 */
#include "Cli_sup03000_messages.h"

namespace Cli_sup03000 {

// The part before the bar is the key and the rest is the text, so "CPF|Física" gives "Física" for
// "CPF". GetProduto and GetFornecedor are also wait texts: AbreQuerys() asks for the text under
// the method it is about to call.
const QStringList& messageLines()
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

// The phrases start with a lower-case infinitive and have no full stop, so they fit inside a
// longer sentence; a new one should keep that form.
const QHash<QString, QString>& methodWords()
{
    static const QHash<QString, QString> words{
        {QStringLiteral("GetParaSupri"), QStringLiteral("ler os parâmetros de suprimentos")},
        {QStringLiteral("GetPesqListas"), QStringLiteral("buscar as listas de preços")},
        {QStringLiteral("GetProduto"), QStringLiteral("carregar os itens por produto")},
        {QStringLiteral("GetFornecedor"), QStringLiteral("carregar os itens por fornecedor")},
        {QStringLiteral("GetPrazoPgto"), QStringLiteral("ler os prazos de pagamento do item")},
        {QStringLiteral("GetPrazoPgtoLista"),
         QStringLiteral("ler os prazos de pagamento dos itens da lista")},
        {QStringLiteral("SetItemCole"), QStringLiteral("gravar o preço de venda à ordem")},
        {QStringLiteral("GetItemCole"),
         QStringLiteral("conferir o preço de venda à ordem gravado")},
        {QStringLiteral("GetMovopItemCot"),
         QStringLiteral("ler as justificativas de alteração do item")},
        {QStringLiteral("GetHistPrecoOrdem"),
         QStringLiteral("ler o histórico do preço de venda à ordem")},
    };
    return words;
}

const QSet<QString>& writeMethods()
{
    // SetItemCole stores the order price; its counterpart GetItemCole reads it back and so is not
    // listed.
    static const QSet<QString> methods{QStringLiteral("SetItemCole")};
    return methods;
}

} // namespace Cli_sup03000
