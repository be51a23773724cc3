/*
 * Gives the viewer's two tables their fields while they are still closed, before the server's rows
 * are loaded. The grids, the operator edits and the scroll handler then find the fields by these
 * names.
 */
#include "Cli_sup03002_datasets.h"

namespace Cli_sup03002 {

void defineJusAltCotFields(platform::TClientDataSet& table)
{
    using platform::TFieldType;
    struct FieldDef
    {
        const char* name;
        TFieldType type;
        // Text length; 0 for the date-time field, which has none.
        int size;
    };
    static constexpr FieldDef kFields[] = {
        {"CDFILIALMCOT", TFieldType::String, 4},    {"NRCOLEPRECOMCOT", TFieldType::String, 10},
        {"CDMARCAMCOT", TFieldType::String, 5},     {"CDREGIAOMCOT", TFieldType::String, 3},
        {"CDFORNECEDMCOT", TFieldType::String, 21}, {"CDPRODUTOMCOT", TFieldType::String, 10},
        {"DTOPERAITMCOT", TFieldType::DateTime, 0}, {"CDOPERADORMCOT", TFieldType::String, 12},
        {"DSALTERITMCOT", TFieldType::String, 500}, {"DSJUSTITMCOT", TFieldType::String, 100},
        {"NMOPERADOR", TFieldType::String, 40},     {"ITEM", TFieldType::String, 73},
    };
    for (const FieldDef& def : kFields) {
        table.AddField(def.name, def.type, def.size);
    }
    // Must follow the loop, which adds the field looked up here.
    table.FieldByName("ITEM").ReadOnly = true;
}

void defineHistPrecoOrdemFields(platform::TClientDataSet& table)
{
    using platform::TFieldType;
    // In this notation nn is the minutes, since mm is the month.
    table.AddField("DTALTERACAO", TFieldType::DateTime).DisplayFormat = "dd/mm/yyyy hh:nn:ss";
    table.AddField("CDUSUARIO", TFieldType::String, 12);
    for (const char* name : {"VRANTERIOR", "VRNOVO"}) {
        // Five decimals show even when zero: 1234.5 reads 1,234.50000, separators aside.
        table.AddField(name, TFieldType::Float).DisplayFormat = "#,##0.00000";
    }
}

} // namespace Cli_sup03002
