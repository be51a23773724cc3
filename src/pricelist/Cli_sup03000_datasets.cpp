#include "Cli_sup03000_datasets.h"

#include "Cli_sup03000_bestprice.h"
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

constexpr const char* Price = "#,##0.00000";

} // namespace

const std::vector<FieldDef>& itemRecordFields()
{
    static const std::vector<FieldDef> fields = {
        {.name = "CDFILIAL", .type = Text, .size = 4, .hidden = true},
        {.name = "NRCOLEPRECO", .type = Text, .size = 10, .hidden = true},
        {.name = "CDREGIAO", .type = Text, .size = 3, .hidden = true},
        {.name = "CDFORNECED", .type = Text, .size = 21, .hidden = true},
        {.name = "CDPRODUTO", .type = Text, .size = 10, .hidden = true},
        {.name = "CDMARCA", .type = Text, .size = 5, .hidden = true},
        {.name = "NMPRODUTO", .type = Text, .size = 50, .label = "Produto"},
        {.name = "NMMARCA", .type = Text, .size = 20, .label = "Marca", .hidden = true},
        {.name = "NMREGIAO", .type = Text, .size = 30, .hidden = true},
        {.name = "IDTPIJURFORN", .type = Text, .size = 1, .hidden = true},
        {.name = "NRINSJURFORN", .type = Text, .size = 20, .hidden = true},
        {.name = "NMRAZSOCFORN", .type = Text, .size = 40, .hidden = true},
        {.name = "NMFANTFORN", .type = Text, .size = 40, .label = "Nome Fantasia do Fornecedor"},
        {.name = "NRTELEFORN", .type = Text, .size = 25, .hidden = true, .displayWidth = 25},
        {.name = "VRPRECUNIITM",
         .type = Float,
         .label = "Pr. Unitário",
         .displayFormat = Price,
         .hidden = true},
        {.name = "VRPRECECOITM",
         .type = Float,
         .label = "Pr. Econômico",
         .displayFormat = Price,
         .hidden = true},
        {.name = "VRMINITCOLE",
         .type = Float,
         .label = "Valor Min.",
         .displayFormat = "###,##0.00000",
         .editFormat = "#0.000",
         .hidden = true},
        {.name = "IDVRMINFORN", .type = Text, .size = 1, .hidden = true},
        {.name = "QTMINITCOLE",
         .type = Float,
         .label = "Quant. Min.",
         .displayFormat = "###,##0.000",
         .editFormat = "#0.000",
         .hidden = true},
        {.name = "SGUNIDADE", .type = Text, .size = 10, .label = "Un.", .hidden = true},
        {.name = "IDQTMINFORN", .type = Text, .size = 1, .hidden = true},
        {.name = "IDTPFOPGTCOL", .type = Text, .size = 1, .hidden = true},
        {.name = "NRDIAPGFXCOL", .type = Float, .hidden = true},
        {.name = "NRPARCPGTCOL", .type = Float, .hidden = true},
        {.name = "IDUTDIAPGCOL", .type = Text, .size = 1, .hidden = true},
        {.name = "CDFORMPGTO", .type = Text, .size = 2, .hidden = true},
        {.name = "NMFORMPGTO", .type = Text, .size = 30, .hidden = true},
        {.name = "CDARVPROD", .type = Text, .size = 20, .label = "Código", .hidden = true},
        {.name = "IDPRECALT", .type = Text, .size = 1, .hidden = true},
        {.name = "VRPRECOITMPI",
         .type = Float,
         .label = "Pr. Econ. com PI",
         .displayFormat = Price,
         .hidden = true},
        {.name = "NRSEQPRELIST", .type = Text, .size = 10, .label = "Lista", .hidden = true},
        {.name = "DTCOMPPREV", .type = Date, .hidden = true},
        {.name = "DSPREVLIST", .type = Text, .size = 50, .hidden = true},
        {.name = "ACORDO", .type = Text, .size = 1, .hidden = true},
        {.name = "IDJUSTALTCOT",
         .type = Text,
         .size = 1,
         .kind = Calc,
         .label = "4",
         .hidden = true},
        {.name = "QTDISPPRODMARC", .type = Float, .hidden = true},
        {.name = "VRPERPIFORN", .type = Float, .hidden = true},
        {.name = "VRPRECAJUST",
         .type = Float,
         .kind = Calc,
         .label = "Preço com Ajuste",
         .displayFormat = Price,
         .hidden = true},
        {.name = "VRPRECUNIFILIAL",
         .type = Float,
         .kind = Calc,
         .label = "Pr. Unitário",
         .displayFormat = Price,
         .hidden = true},
        {.name = "DTINIVALITM", .type = Date, .label = "Val. Inicial", .hidden = true},
        {.name = "DTFINVALITM", .type = Date, .label = "Val. Final", .hidden = true},
        {.name = "VRPRECOVNDORDEM",
         .type = Float,
         .label = "Pr. Unit.(Venda a Ordem)",
         .displayFormat = Price,
         .hidden = true},
        {.name = "PRECO", .type = Float, .hidden = true},
        {.name = "CDPRODARVOL", .type = Text, .size = 20, .label = "Código OL", .hidden = true},
        {.name = "QTDIASPRAZOEXPED", .type = Float, .label = "Prazo Expedição", .hidden = true},
        {.name = "NMPRODUTOOL", .type = Text, .size = 50, .label = "Produto OL"},
    };
    return fields;
}

std::vector<FieldDef> itemRecordDataFields()
{
    std::vector<FieldDef> data;
    std::ranges::copy_if(itemRecordFields(), std::back_inserter(data),
                         [](const FieldDef& f) { return f.kind == TFieldKind::Data; });
    return data;
}

const std::vector<FieldDef>& listasPrFields()
{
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
    return qryFilialSqlDefault();
}

const std::vector<std::string>& qryFilialSqlMSSQL()
{
    static const std::vector<std::string> lines = [] {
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
        platform::TField& field = table.AddField(def.name, def.type, def.size, def.kind);
        field.DisplayLabel = def.label;
        field.DisplayFormat = def.displayFormat;
        field.EditFormat = def.editFormat;
        field.Origin = def.origin;
        field.Visible = !def.hidden;
        field.ReadOnly = def.readOnly;
        field.DisplayWidth = def.displayWidth;
        if (def.alignmentGiven)
            field.Alignment = def.alignment;
    }
}

namespace {

//! The item record as the tables other than cdsProduto hold it: the last three fields reversed.
std::vector<FieldDef> itemRecordOtherOrder()
{
    std::vector<FieldDef> fields = itemRecordFields();
    std::reverse(fields.end() - 3, fields.end());
    return fields;
}

} // namespace

ConsListPrecData::ConsListPrecData()
{
    defineFields(cdsProduto, itemRecordFields());
    defineFields(cdsProduto, comparisonFields());
    defineFields(cdsProduto, spreadFields());
    defineFields(cdsProduto, previousListFields());
    cdsProduto.AddIndex(
        {.name = "ORDENA", .fields = "NMPRODUTO;CDARVPROD;PRECO;CDMARCA", .descFields = ""});
    cdsProduto.SetIndexName("ORDENA");

    const std::vector<FieldDef> other = itemRecordOtherOrder();
    defineFields(cdsFornecedor, other);
    defineFields(cdsFornecedor, comparisonFields());
    defineFields(cdsFornecedor, spreadFields());
    defineFields(cdsFornecedor, previousListFields());
    cdsFornecedor.AddIndex({.name = "ORDERNA",
                            .fields = "NMFANTFORN;NMPRODUTO;CDARVPROD;PRECO;CDMARCA",
                            .descFields = ""});
    cdsFornecedor.SetIndexName("ORDERNA");
    defineFields(cdsProdutoAux, other);
    defineFields(cdsFornecedorAux, other);

    defineFields(cdsListasPr, listasPrFields());
    // DATA is a packet column without a field of its own: newest list first.
    cdsListasPr.AddIndex({.name = "cdsListasPrIndex1", .fields = "DATA", .descFields = "DATA"});
    cdsListasPr.SetIndexName("cdsListasPrIndex1");

    defineFields(cdsPerAjusteForn, perAjusteFornFields());
    defineFields(cdsPrazoPgto, prazoPgtoFields());
    defineFields(cdsParaSupri, paraSupriFields());

    dtsFornecedor.SetDataSet(&cdsFornecedor);
    dtsListasPr.SetDataSet(&cdsListasPr);
    dtsPrazoPgto.SetDataSet(&cdsPrazoPgto);
}

void ConsListPrecData::setProductCodeMask(const std::string& mask)
{
    for (platform::TClientDataSet* table : {&cdsProduto, &cdsFornecedor}) {
        table->FieldByName("CDARVPROD").EditMask = mask;
        table->FieldByName("CDPRODARVOL").EditMask = mask;
    }
}

} // namespace Cli_sup03000
