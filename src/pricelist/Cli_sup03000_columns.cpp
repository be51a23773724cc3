/*
 * Keeps the column layout of both grids and the visibility rules as constant arrays and hands them
 * out as spans. Nothing is copied, the spans stay valid for the whole run, and their lengths
 * follow the arrays. Fields are matched by name, so a name in a visibility table has to be spelled
 * as in the column lists.
 */
#include "Cli_sup03000_columns.h"

namespace Cli_sup03000 {

namespace {

// Typical contents, as the demo data and the buyers' lists have them.
const char* const code = "00.00.0000";
const char* const product = "PAPEL HIGIÊNICO FOLHA DUPLA ECONÔMICO";
const char* const supplier = "MANTIQUEIRA DISTRIBUIÇÃO";
const char* const brand = "ESTRELA GUIA";
const char* const price = "99.999,99999";
const char* const list = "L002951 - Qua 16/12/2026 10:15:00 - Tabela semanal Bandeirantes";
const char* const date = "30/12/2026";
// The values follow the member order of TViewColumn. A nullptr title keeps the field's label and
// is spelled out only to reach titleRight behind it.
const TViewColumn kProdutoColumns[] = {
    {"CDARVPROD", 0, false, code},
    {"NMPRODUTO", 124, true, product},
    {"NMFANTFORN", 115, true, supplier, "Fornecedor"},
    {"NMMARCA", 82, true, brand},
    {"CDPRODARVOL", 0, false, code},
    {"NMPRODUTOOL", 0, false, product},
    {"VRPRECUNIITM", 56, true, price, nullptr, true},
    {"VRPRECUNIFILIAL", 0, false, price},
    {"VRPRECAJUST", 0, false, price},
    {"PCACIMAMELHOR", 0, true, "100,0 %"},
    {"VRPRECAVISTA", 0, true, price},
    {"VRPRECECOITM", 74, true, price, nullptr, true},
    {"VRPRECOITMPI", 0, true, price},
    {"VRPRECOVNDORDEM", 0, false, price},
    {"VRMINITCOLE", 60, false, "9999.999"},
    {"QTMINITCOLE", 59, false, "999.000"},
    {"SGUNIDADE", 28, false, "UN"},
    {"IDPRECALT", 0, true, "", "Disp."},
    {"NRSEQPRELIST", 120, true, list},
    {"DTINIVALITM", 65, false, date},
    {"DTFINVALITM", 70, false, date},
    {"QTDIASPRAZOEXPED", 0, false, "99"},
};
// The same fields as in the product view, with NMFANTFORN moved from third place to first. The
// screen freezes three columns in each grid, so changing the first three entries changes what
// stays in place.
const TViewColumn kFornecedorColumns[] = {
    {"NMFANTFORN", 147, true, supplier},    {"CDARVPROD", 0, false, code},
    {"NMPRODUTO", 112, true, product},      {"NMMARCA", 91, true, brand},
    {"CDPRODARVOL", 0, false, code},        {"NMPRODUTOOL", 0, false, product},
    {"VRPRECUNIITM", 58, true, price},      {"VRPRECUNIFILIAL", 0, false, price},
    {"VRPRECAJUST", 0, false, price},       {"PCACIMAMELHOR", 0, true, "100,0 %"},
    {"VRPRECAVISTA", 0, true, price},       {"VRPRECECOITM", 0, true, price},
    {"VRPRECOITMPI", 0, true, price},       {"VRPRECOVNDORDEM", 0, false, price},
    {"VRMINITCOLE", 60, false, "9999.999"}, {"QTMINITCOLE", 59, false, "999.000"},
    {"SGUNIDADE", 28, false, "UN"},         {"IDPRECALT", 0, true, "", "Disp."},
    {"NRSEQPRELIST", 91, true, list},       {"DTINIVALITM", 67, false, date},
    {"DTFINVALITM", 67, false, date},       {"QTDIASPRAZOEXPED", 0, false, "99"},
};

// Names the same fields as kInBranchMode with each flag reversed, so either table settles every
// column that the mode decides.
const TColumnVisibility kOutsideBranchMode[] = {
    {"VRPRECECOITM", true}, {"VRPRECOITMPI", true}, {"NRSEQPRELIST", true},
    {"VRPRECAJUST", true},  {"VRPRECUNIITM", true}, {"VRPRECUNIFILIAL", false},
    {"IDPRECALT", true},
};
// VRPRECUNIFILIAL is the one column shown here; it takes the place of VRPRECAJUST, and the two are
// never visible together.
const TColumnVisibility kInBranchMode[] = {
    {"VRPRECECOITM", false}, {"VRPRECOITMPI", false}, {"NRSEQPRELIST", false},
    {"VRPRECAJUST", false},  {"VRPRECUNIITM", false}, {"VRPRECUNIFILIAL", true},
    {"IDPRECALT", false},
};

// Each of these fields appears in both views' column lists, so one list serves both grids.
const char* const kOlColumns[] = {"CDPRODARVOL", "NMPRODUTOOL", "VRMINITCOLE", "QTMINITCOLE",
                                  "QTDIASPRAZOEXPED"};

} // namespace

std::span<const TViewColumn> produtoColumns()
{
    return kProdutoColumns;
}

std::span<const TViewColumn> fornecedorColumns()
{
    return kFornecedorColumns;
}

std::span<const TColumnVisibility> branchModeVisibility(bool moduFili)
{
    if (moduFili) {
        return kInBranchMode;
    }
    return kOutsideBranchMode;
}

std::span<const char* const> olColumns()
{
    return kOlColumns;
}

} // namespace Cli_sup03000
