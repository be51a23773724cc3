/*
 * Looks a product up by the code users know, with a new query on the host database for each call,
 * so nothing is cached between calls. ValidEx tests a code and can report it, Dados_Produto
 * returns the product's texts; both trim the input first and share the same query and message.
 */
#include "productlibrary.h"

#include "clientdataset.h"
#include "errorservice.h"
#include "tadoibquery.h"

namespace {

QString notRegistered(const QString& code)
{
    return QStringLiteral("Produto '%1' não cadastrado.").arg(code);
}

//! The PRODUTO row of a user code, read from the host database; the query is left open on it
//! (empty when there is none).
void queryProduct(TADOIBQuery& query, const QString& code)
{
    query.setSQL({QStringLiteral("SELECT NMPRODUTO, CDPRODUTO, CDARVPROD"),
                  QStringLiteral("FROM PRODUTO"),
                  QStringLiteral("WHERE CDARVPROD = :P_CDARVPROD")});
    query.setParam(QStringLiteral("P_CDARVPROD"), code);
    query.Open();
}

} // namespace

bool ValidEx(platform::TDataSource& lookup, Brimora::TPictType, QString& code,
             std::initializer_list<TValidOption>, const QString& message, bool raise)
{
    const QString typed = code.trimmed();
    TADOIBQuery query(QStringLiteral("qryValidEx"));
    queryProduct(query, typed);
    const bool found = !query.dataSet().IsEmpty();
    platform::TClientDataSet* table = lookup.DataSet();
    // The lookup table is only positioned here. Whether the code is valid was settled by the
    // query, so a Locate that finds nothing does not change the result.
    if (found && table && table->Active() && table->FindField("CDARVPROD")) {
        table->Locate("CDARVPROD", {typed.toStdString()});
    }
    if (!found) {
        if (raise) {
            MensErro(message.isEmpty() ? notRegistered(typed) : message, true);
        }
        return false;
    }
    // The trimmed text is handed back on success only; a refused code keeps the caller's text,
    // blanks included.
    code = typed;
    return true;
}

QStringList Dados_Produto(const QString& code)
{
    TADOIBQuery query(QStringLiteral("qryDadosProduto"));
    queryProduct(query, code.trimmed());
    if (query.dataSet().IsEmpty()) {
        // This has to leave by exception, since the reads below need a row.
        MensErro(notRegistered(code.trimmed()), true);
    }
    return {QString::fromStdString(query.FieldByName("NMPRODUTO").AsString()),
            QString::fromStdString(query.FieldByName("CDPRODUTO").AsString()),
            QString::fromStdString(query.FieldByName("CDARVPROD").AsString())};
}
