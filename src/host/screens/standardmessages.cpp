/*
 * Supplies the built-in message table that createMessageTables loads as the fallback of a screen's
 * own table. Callers look the keys up by literal, as TfrmDadosGerRel does with Rel_NSel and
 * Rel_Indisp, so a key renamed here must be renamed there too.
 */
#include "standardmessages.h"

QStringList StandardMessageLines()
{
    return {
        QStringLiteral("Atual_Server|Atualizando dados no servidor..."),
        QStringLiteral("Aguarde|Aguarde..."),
        QStringLiteral("Conf_Exclusao|Confirma a exclusão do registro?"),
        QStringLiteral("Conf_Cancelar|Deseja cancelar as alterações?"),
        QStringLiteral("Conf_Gravar|Confirma a gravação dos dados?"),
        QStringLiteral("Conf_Sair|Existem alterações não gravadas. Deseja sair assim mesmo?"),
        QStringLiteral("Reg_Vazio|Não há registros para esta operação."),
        QStringLiteral("Tab_Fechada|Os dados ainda não foram carregados."),
        QStringLiteral("Rel_Indisp|O executor de relatórios não está disponível nesta instalação. "
                       "Nenhum relatório foi gerado."),
        QStringLiteral("Rel_NSel|Selecione um relatório na lista."),
    };
}
