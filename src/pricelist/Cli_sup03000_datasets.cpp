/*
 * Builds the in-memory tables of the price-list screen from static lists of FieldDef entries, and
 * supplies the SQL lines and result fields of its two host queries. The constructor hands each
 * list to defineFields, which adds the columns in list order, then adds and selects the sort
 * indexes and binds the data sources. The static lists are built on first use and shared by
 * reference afterwards, so code that needs a variant copies one first.
 */
#include "Cli_sup03000_datasets.h"

#include "Cli_sup03000_bestprice.h"
#include "itemrecord.h"
#include "Cli_sup03000_history.h"
#include "Cli_sup03000_spread.h"

#include <algorithm>

namespace Cli_sup03000 {

using platform::TAlignment;
using platform::TFieldKind;
using platform::TFieldType;

namespace {

constexpr TFieldType Text = TFieldType::String;
constexpr TFieldType Float = TFieldType::Float;
constexpr TFieldType Date = TFieldType::DateTime;
constexpr TFieldType Int = TFieldType::Integer;
constexpr TFieldKind Calc = TFieldKind::Calculated;

} // namespace

const std::vector<FieldDef>& itemRecordFields()
{
    // The lambda runs on the first call only. The vector then lives until the program ends, so
    // callers may keep the reference.
    static const std::vector<FieldDef> fields = [] {
        std::vector<FieldDef> defs;
        for (const platform::TItemRecordField& f : platform::ItemRecord()) {
            // A record entry without a column becomes a calculated field, and itemRecordDataFields
            // selects on exactly this. Read-only, origin and alignment are not set here and keep
            // the FieldDef defaults.
            defs.push_back({.name = f.name,
                            .type = f.type,
                            .size = f.size,
                            .kind = f.column ? TFieldKind::Data : Calc,
                            .label = f.label,
                            .displayFormat = f.displayFormat,
                            .editFormat = f.editFormat,
                            .hidden = f.hidden,
                            .displayWidth = f.displayWidth});
        }
        return defs;
    }();
    return fields;
}

std::vector<FieldDef> itemRecordDataFields()
{
    std::vector<FieldDef> data;
    // copy_if keeps the relative order, so the result follows the record with the calculated
    // fields left out. It is a new vector on each call, which the caller may change.
    std::ranges::copy_if(itemRecordFields(), std::back_inserter(data),
                         [](const FieldDef& f) { return f.kind == TFieldKind::Data; });
    return data;
}

const std::vector<FieldDef>& listasPrFields()
{
    // The validity dates are texts of 10 characters, not dates. cdsListasPrCalcFields parses them
    // to fill the two calculated week fields.
    static const std::vector<FieldDef> fields = {
        {.name = "NRSEMINI", .type = Int, .kind = Calc, .label = "Semana Inicial"},
        {.name = "NRSEMFIN", .type = Int, .kind = Calc, .label = "Semana Final"},
        {.name = "CDOPERADOR", .type = Text, .size = 12, .hidden = true},
        {.name = "NMOPERADOR", .type = Text, .size = 40, .label = "Comprador"},
        {.name = "DTINIVALITM",
         .type = Text,
         .size = 10,
         .label = "Validade Inicial",
         .readOnly = true},
        {.name = "DTFINVALITM",
         .type = Text,
         .size = 10,
         .label = "Validade Final",
         .readOnly = true},
    };
    return fields;
}

const std::vector<FieldDef>& perAjusteFornFields()
{
    static const std::vector<FieldDef> fields = {
        {.name = "CDFORNECED", .type = Text, .size = 21},
        {.name = "CDFILIAL", .type = Text, .size = 4},
        {.name = "DTINIAJPRFORFIL", .type = Date},
        {.name = "DTFINAJPRFORFIL", .type = Date},
        {.name = "VRPERAJTFORNFIL", .type = Float},
        {.name = "IDCONSPERPIAJPR", .type = Text, .size = 1},
    };
    return fields;
}

const std::vector<FieldDef>& prazoPgtoFields()
{
    // The six key columns are hidden, which leaves the percentage and the days on show.
    // NRDIASPGTCOL sets alignmentGiven as well as Left, because Left is also the FieldDef default
    // and defineFields could not otherwise tell a chosen alignment from none.
    static const std::vector<FieldDef> fields = {
        {.name = "CDFILIAL",
         .type = Text,
         .size = 4,
         .hidden = true,
         .origin = "DBBRIMORA.PZOPGTITMCOL.CDFILIAL"},
        {.name = "NRCOLEPRECO",
         .type = Text,
         .size = 10,
         .hidden = true,
         .origin = "DBBRIMORA.PZOPGTITMCOL.NRCOLEPRECO"},
        {.name = "CDFORNECED",
         .type = Text,
         .size = 21,
         .hidden = true,
         .origin = "DBBRIMORA.PZOPGTITMCOL.CDFORNECED"},
        {.name = "CDPRODUTO",
         .type = Text,
         .size = 10,
         .hidden = true,
         .origin = "DBBRIMORA.PZOPGTITMCOL.CDPRODUTO"},
        {.name = "CDMARCA",
         .type = Text,
         .size = 5,
         .hidden = true,
         .origin = "DBBRIMORA.PZOPGTITMCOL.CDMARCA"},
        {.name = "CDREGIAO",
         .type = Text,
         .size = 3,
         .hidden = true,
         .origin = "DBBRIMORA.PZOPGTITMCOL.CDREGIAO"},
        {.name = "VRPERCPGTCOL",
         .type = Float,
         .label = "Percentual",
         .displayFormat = "#0.00 %",
         .origin = "PZOPGTITMCOL.VRPERCPGTCOL"},
        {.name = "NRDIASPGTCOL",
         .type = Float,
         .label = "Prazo(Dias)",
         .origin = "PZOPGTITMCOL.NRDIASPGTCOL",
         .alignment = TAlignment::Left,
         .alignmentGiven = true},
    };
    return fields;
}

const std::vector<FieldDef>& paraSupriFields()
{
    // IDUTMENPRECLT is a fixed-length text of one character: with size 1 a fixed and a variable
    // text hold the same values, so the table needs no separate kind for it.
    static const std::vector<FieldDef> fields = {
        {.name = "IDUTMENPRECLT", .type = Text, .size = 1},
        {.name = "IDUTILCONSSOLIOL", .type = Text, .size = 1},
    };
    return fields;
}

const std::vector<std::string>& qryRegiaoSql()
{
    // P_TCDREGIAO switches the filter: 'T' lets every region through, any other value leaves only
    // the row whose code equals P_CDREGIAO. Vd_Regiao passes "N" with a code, btpRegiaoBeforePesq
    // passes "T" with an empty one.
    static const std::vector<std::string> lines = {
        "SELECT",
        "   CDREGIAO,",
        "   NMREGIAO",
        "FROM",
        "   REGIAO",
        "WHERE ((CDREGIAO = :P_CDREGIAO) OR (:P_TCDREGIAO = 'T'))",
        "ORDER BY CDREGIAO",
    };
    return lines;
}

const std::vector<std::string>& qryFilialSqlDefault()
{
    // Branch and region each have their own switch. With P_TCDFILIAL = 'T' and a region code, for
    // example, the result is all branches of that one region.
    static const std::vector<std::string> lines = {
        "SELECT",
        "   CDFILIAL,",
        "   NMFILIAL,",
        "   CDREGIAO",
        "FROM",
        "   FILIAL",
        "WHERE ((CDFILIAL = :P_CDFILIAL) OR (:P_TCDFILIAL = 'T'))",
        "  AND ((CDREGIAO = :P_CDREGIAO) OR (:P_TCDREGIAO = 'T'))",
        "ORDER BY CDFILIAL",
    };
    return lines;
}

const std::vector<std::string>& qryFilialSqlOracle()
{
    // Returns the same vector, not a copy, so a change to the default text reaches Oracle too.
    return qryFilialSqlDefault();
}

const std::vector<std::string>& qryFilialSqlMSSQL()
{
    static const std::vector<std::string> lines = [] {
        // Works on a copy, since the default text is shared and const. Only the last line differs,
        // by a trailing space after "ORDER BY CDFILIAL".
        std::vector<std::string> l = qryFilialSqlDefault();
        l.back() += ' ';
        return l;
    }();
    return lines;
}

const std::vector<FieldDef>& qryRegiaoFields()
{
    static const std::vector<FieldDef> fields = {
        {.name = "CDREGIAO",
         .type = Text,
         .size = 3,
         .label = "Código",
         .origin = "REGIAO.CDREGIAO"},
        {.name = "NMREGIAO",
         .type = Text,
         .size = 30,
         .label = "Nome",
         .origin = "REGIAO.NMREGIAO"},
    };
    return fields;
}

const std::vector<FieldDef>& qryFilialFields()
{
    // CDREGIAO is hidden but must stay in the result: btpValidadeBeforePesq reads the region from
    // the current branch row when Brimora::ModuFili() holds.
    static const std::vector<FieldDef> fields = {
        {.name = "CDFILIAL", .type = Text, .size = 4, .label = "Código", .displayWidth = 8},
        {.name = "NMFILIAL", .type = Text, .size = 30, .label = "Nome", .displayWidth = 32},
        {.name = "CDREGIAO",
         .type = Text,
         .size = 3,
         .label = "Código",
         .hidden = true,
         .origin = "REGIAO.CDREGIAO"},
    };
    return fields;
}

void defineFields(platform::TClientDataSet& table, const std::vector<FieldDef>& defs)
{
    for (const FieldDef& def : defs) {
        // AddField returns a reference to the new field, and the remaining settings are written
        // through it.
        platform::TField& field = table.AddField(def.name, def.type, def.size, def.kind);
        field.DisplayLabel = def.label;
        field.DisplayFormat = def.displayFormat;
        field.EditFormat = def.editFormat;
        field.Origin = def.origin;
        // The definition stores the opposite sense, so an entry that says nothing about hidden
        // yields a visible field.
        field.Visible = !def.hidden;
        field.ReadOnly = def.readOnly;
        field.DisplayWidth = def.displayWidth;
        // Without the flag the field keeps the alignment it got from AddField.
        if (def.alignmentGiven)
            field.Alignment = def.alignment;
    }
}

namespace {

//! The item record as the tables other than cdsProduto hold it: the last three fields reversed.
std::vector<FieldDef> itemRecordOtherOrder()
{
    std::vector<FieldDef> fields = itemRecordFields();
    // Last fields A, B, C become C, B, A, and the ones before them keep their places. The record
    // must have at least three fields, or end() - 3 points before its start.
    std::reverse(fields.end() - 3, fields.end());
    return fields;
}

} // namespace

ConsListPrecData::ConsListPrecData()
{
    // The columns follow the order of these calls: the item record first, then the comparison,
    // spread and previous-list fields. cdsFornecedor repeats the sequence with its own record
    // order.
    defineFields(cdsProduto, itemRecordFields());
    defineFields(cdsProduto, comparisonFields());
    defineFields(cdsProduto, spreadFields());
    defineFields(cdsProduto, previousListFields());
    cdsProduto.AddIndex(
        {.name = "ORDENA", .fields = "NMPRODUTO;CDARVPROD;PRECO;CDMARCA", .descFields = ""});
    // The index is selected by name, so the spelling must match the one given to AddIndex.
    cdsProduto.SetIndexName("ORDENA");

    const std::vector<FieldDef> other = itemRecordOtherOrder();
    defineFields(cdsFornecedor, other);
    defineFields(cdsFornecedor, comparisonFields());
    defineFields(cdsFornecedor, spreadFields());
    defineFields(cdsFornecedor, previousListFields());
    // The supplier name leads the key, so rows are grouped by supplier and sorted within it by the
    // same four fields as in cdsProduto.
    cdsFornecedor.AddIndex({.name = "ORDERNA",
                            .fields = "NMFANTFORN;NMPRODUTO;CDARVPROD;PRECO;CDMARCA",
                            .descFields = ""});
    cdsFornecedor.SetIndexName("ORDERNA");
    // The staging tables take the plain item record only, without the added column groups and
    // without an index.
    defineFields(cdsProdutoAux, other);
    defineFields(cdsFornecedorAux, other);

    defineFields(cdsListasPr, listasPrFields());
    // DATA is a packet column without a field of its own: newest list first.
    cdsListasPr.AddIndex({.name = "cdsListasPrIndex1", .fields = "DATA", .descFields = "DATA"});
    cdsListasPr.SetIndexName("cdsListasPrIndex1");

    defineFields(cdsPerAjusteForn, perAjusteFornFields());
    defineFields(cdsPrazoPgto, prazoPgtoFields());
    defineFields(cdsParaSupri, paraSupriFields());

    // The data sources keep pointers to member tables. Copying of the class is deleted, and the
    // tables are declared before the data sources, so they are destroyed after them.
    dtsFornecedor.SetDataSet(&cdsFornecedor);
    dtsListasPr.SetDataSet(&cdsListasPr);
    dtsPrazoPgto.SetDataSet(&cdsPrazoPgto);
}

void ConsListPrecData::setProductCodeMask(const std::string& mask)
{
    // Only the two view tables get the mask; the staging tables are left as they are.
    for (platform::TClientDataSet* table : {&cdsProduto, &cdsFornecedor}) {
        table->FieldByName("CDARVPROD").EditMask = mask;
        table->FieldByName("CDPRODARVOL").EditMask = mask;
    }
}

} // namespace Cli_sup03000
