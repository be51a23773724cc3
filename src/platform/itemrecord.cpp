/*
 * Describes the item record in one constant table and derives the record's other forms from it:
 * the whole table as a span, the packet's field list and the SELECT list. The two lists are made
 * by separate walks over the table that apply the same test, a column that is not null, so entry n
 * of one belongs to entry n of the other. Changing the test or the order in one walk alone would
 * put values under the wrong fields. Nothing here changes at run time; the lists are built anew at
 * each call.
 */
#include "itemrecord.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

// The table uses just these three types. Its texts state a size; its numbers and dates leave size
// at 0.
constexpr TFieldType Text = TFieldType::String;
constexpr TFieldType Float = TFieldType::Float;
constexpr TFieldType Date = TFieldType::DateTime;

// As a FormatFloat pattern this groups thousands and shows five decimals: with the Brazilian
// default separators 1234.5 reads 1.234,50000.
constexpr const char* Price = "#,##0.00000";

// One entry per field, in the order of the screens' tables; the data fields keep that order in
// the packets and in the SELECT list.
const TItemRecordField kItemRecord[] = {
    {.name = "CDFILIAL", .type = Text, .size = 4, .hidden = true, .column = "I.CDFILIAL"},
    {.name = "NRCOLEPRECO", .type = Text, .size = 10, .hidden = true, .column = "I.NRCOLEPRECO"},
    {.name = "CDREGIAO", .type = Text, .size = 3, .hidden = true, .column = "I.CDREGIAO"},
    {.name = "CDFORNECED", .type = Text, .size = 21, .hidden = true, .column = "I.CDFORNECED"},
    {.name = "CDPRODUTO", .type = Text, .size = 10, .hidden = true, .column = "I.CDPRODUTO"},
    {.name = "CDMARCA", .type = Text, .size = 5, .hidden = true, .column = "I.CDMARCA"},
    {.name = "NMPRODUTO", .type = Text, .size = 50, .label = "Produto", .column = "P.NMPRODUTO"},
    {.name = "NMMARCA",
     .type = Text,
     .size = 20,
     .label = "Marca",
     .hidden = true,
     .column = "M.NMMARCA"},
    {.name = "NMREGIAO", .type = Text, .size = 30, .hidden = true, .column = "R.NMREGIAO"},
    {.name = "IDTPIJURFORN", .type = Text, .size = 1, .hidden = true, .column = "F.IDTPIJURFORN"},
    {.name = "NRINSJURFORN", .type = Text, .size = 20, .hidden = true, .column = "F.NRINSJURFORN"},
    {.name = "NMRAZSOCFORN", .type = Text, .size = 40, .hidden = true, .column = "F.NMRAZSOCFORN"},
    {.name = "NMFANTFORN",
     .type = Text,
     .size = 40,
     .label = "Nome Fantasia do Fornecedor",
     .column = "F.NMFANTFORN"},
    {.name = "NRTELEFORN",
     .type = Text,
     .size = 25,
     .hidden = true,
     .displayWidth = 25,
     .column = "F.NRTELEFORN"},
    {.name = "VRPRECUNIITM",
     .type = Float,
     .label = "Pr. Unitário",
     .displayFormat = Price,
     .hidden = true,
     .column = "I.VRPRECUNIITM"},
    {.name = "VRPRECECOITM",
     .type = Float,
     .label = "Pr. Econômico",
     .displayFormat = Price,
     .hidden = true,
     .column = "I.VRPRECECOITM"},
    {.name = "VRMINITCOLE",
     .type = Float,
     .label = "Valor Min.",
     .displayFormat = "###,##0.00000",
     .editFormat = "#0.000",
     .hidden = true,
     .column = "I.VRMINITCOLE"},
    {.name = "IDVRMINFORN", .type = Text, .size = 1, .hidden = true, .column = "I.IDVRMINFORN"},
    {.name = "QTMINITCOLE",
     .type = Float,
     .label = "Quant. Min.",
     .displayFormat = "###,##0.000",
     .editFormat = "#0.000",
     .hidden = true,
     .column = "I.QTMINITCOLE"},
    {.name = "SGUNIDADE",
     .type = Text,
     .size = 10,
     .label = "Un.",
     .hidden = true,
     .column = "P.SGUNIDADE"},
    {.name = "IDQTMINFORN", .type = Text, .size = 1, .hidden = true, .column = "I.IDQTMINFORN"},
    {.name = "IDTPFOPGTCOL", .type = Text, .size = 1, .hidden = true, .column = "I.IDTPFOPGTCOL"},
    {.name = "NRDIAPGFXCOL", .type = Float, .hidden = true, .column = "I.NRDIAPGFXCOL"},
    {.name = "NRPARCPGTCOL", .type = Float, .hidden = true, .column = "I.NRPARCPGTCOL"},
    {.name = "IDUTDIAPGCOL", .type = Text, .size = 1, .hidden = true, .column = "I.IDUTDIAPGCOL"},
    {.name = "CDFORMPGTO", .type = Text, .size = 2, .hidden = true, .column = "I.CDFORMPGTO"},
    {.name = "NMFORMPGTO", .type = Text, .size = 30, .hidden = true, .column = "FP.NMFORMPGTO"},
    {.name = "CDARVPROD",
     .type = Text,
     .size = 20,
     .label = "Código",
     .hidden = true,
     .column = "P.CDARVPROD"},
    {.name = "IDPRECALT", .type = Text, .size = 1, .hidden = true, .column = "I.IDPRECALT"},
    {.name = "VRPRECOITMPI",
     .type = Float,
     .label = "Pr. Econ. com PI",
     .displayFormat = Price,
     .hidden = true,
     .column = "I.VRPRECOITMPI"},
    {.name = "NRSEQPRELIST",
     .type = Text,
     .size = 10,
     .label = "Lista",
     .hidden = true,
     .column = "I.NRSEQPRELIST"},
    {.name = "DTCOMPPREV", .type = Date, .hidden = true, .column = "I.DTCOMPPREV"},
    {.name = "DSPREVLIST", .type = Text, .size = 50, .hidden = true, .column = "I.DSPREVLIST"},
    {.name = "ACORDO", .type = Text, .size = 1, .hidden = true, .column = "I.IDACORDO"},
    {.name = "IDJUSTALTCOT", .type = Text, .size = 1, .label = "4", .hidden = true},
    {.name = "QTDISPPRODMARC", .type = Float, .hidden = true, .column = "I.QTDISPPRODMARC"},
    {.name = "VRPERPIFORN", .type = Float, .hidden = true, .column = "F.VRPERPIFORN"},
    {.name = "VRPRECAJUST",
     .type = Float,
     .label = "Preço com Ajuste",
     .displayFormat = Price,
     .hidden = true},
    {.name = "VRPRECUNIFILIAL",
     .type = Float,
     .label = "Pr. Unitário",
     .displayFormat = Price,
     .hidden = true},
    {.name = "DTINIVALITM",
     .type = Date,
     .label = "Val. Inicial",
     .hidden = true,
     .column = "I.DTINIVALITM"},
    {.name = "DTFINVALITM",
     .type = Date,
     .label = "Val. Final",
     .hidden = true,
     .column = "I.DTFINVALITM"},
    {.name = "VRPRECOVNDORDEM",
     .type = Float,
     .label = "Pr. Unit.(Venda a Ordem)",
     .displayFormat = Price,
     .hidden = true,
     .column = "I.VRPRECOVNDORDEM"},
    {.name = "PRECO",
     .type = Float,
     .hidden = true,
     .column = "CASE WHEN ? = 1 THEN I.VRPRECOITMPI ELSE I.VRPRECUNIITM END AS PRECO"},
    {.name = "CDPRODARVOL",
     .type = Text,
     .size = 20,
     .label = "Código OL",
     .hidden = true,
     .column = "P.CDPRODARVOL"},
    {.name = "QTDIASPRAZOEXPED",
     .type = Float,
     .label = "Prazo Expedição",
     .hidden = true,
     .column = "I.QTDIASPRAZOEXPED"},
    {.name = "NMPRODUTOOL",
     .type = Text,
     .size = 50,
     .label = "Produto OL",
     .column = "P.NMPRODUTOOL"},
};

} // namespace

// The span points into the static table, so nothing is copied and it stays valid while the program
// runs. It includes the fields without a column, which the two functions below leave out.
std::span<const TItemRecordField> ItemRecord()
{
    return kItemRecord;
}

// The size goes along as the character limit that the packet parser puts on the column: NMPRODUTO
// travels with 50, and a longer text is refused when the packet is read. Numbers and dates travel
// with 0, which means no limit.
std::vector<TPacketField> ItemPacketFields()
{
    std::vector<TPacketField> fields;
    for (const TItemRecordField& f : kItemRecord) {
        // A calculated field leaves no gap: IDJUSTALTCOT has no column, so QTDISPPRODMARC comes
        // right after ACORDO in the packet.
        if (f.column) {
            fields.push_back({f.name, f.type, f.size});
        }
    }
    return fields;
}

// A result row has to be matched to ItemPacketFields by position, not by name: the field ACORDO is
// selected as I.IDACORDO with no alias. The PRECO expression holds a question mark, so whoever
// runs the query binds that parameter ahead of those that follow the list; 1 picks VRPRECOITMPI,
// another value VRPRECUNIITM.
std::string ItemSelectList()
{
    std::string list;
    for (const TItemRecordField& f : kItemRecord) {
        // This must stay the same test as in ItemPacketFields, or the columns and the packet's
        // fields drift apart.
        if (f.column) {
            // The separator goes before an expression once the list has content, so none is left
            // at the end: the first two entries give "I.CDFILIAL, I.NRCOLEPRECO".
            list += (list.empty() ? "" : ", ") + std::string(f.column);
        }
    }
    return list;
}

} // namespace platform
