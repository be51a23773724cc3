// Loading the items of the price lists into the view that the consultation screen shows: the ten
// arguments of GetProduto / GetFornecedor derived from the filter panel, the adjustment periods,
// and the one-row-per-product reduction. The screen (AbreQuerys) supplies the filter values and
// the remote call; everything here is testable without widgets or a network.
#pragma once

#include "Cli_sup03000_datasets.h"

#include <functional>
#include <string>

namespace Cli_sup03000 {

enum class TView
{
    Produto,
    Fornecedor
};

//! What the filter panel and the session hold at the moment of a load.
struct LoadInputs
{
    std::string medFilial{};            //!< branch typed by the user (blank: none)
    std::string filiProc{};             //!< processing branch of the session
    bool moduFili = false;              //!< branch mode
    std::string cdRegiao{};             //!< text of medCdRegiao
    platform::TDateTime valInicial = 0; //!< date of depValInicial
    platform::TDateTime valFinal = 0;   //!< date of depValFinal
    bool todos = true;                  //!< rbtTodos checked
    bool ordPrPI = true;                //!< chbOrdPrPI checked
    std::string cdOperador{};           //!< buyer of the picked price list (stCdOperador)
    //! Processing date of a branch (the session's DataProc); asked only when a date is needed.
    std::function<platform::TDateTime(const std::string& branch)> dataProc{};
};

//! The ten arguments of GetProduto and GetFornecedor, in call order.
struct LoadArguments
{
    platform::TDateTime valInicial = 0;
    platform::TDateTime valFinal = 0;
    platform::TDateTime dataProc = 0;
    std::string cdRegiao{};
    std::string modulo{};   //!< "SUP" without a typed branch, "CMP" with one
    std::string cdFilial{}; //!< stCdFilial: the typed branch, else the processing branch
    std::string escopo{};   //!< "T" all products, "N" only those bought by the branch
    std::string cdOperador{};
    bool ordPrPI = false;
    bool filialInformada = false; //!< branch flag
};

//! True for a text with nothing but blanks.
bool isBlank(const std::string& text);

//! The branch sent, module code, processing date and branch flag (derived on every load
//! attempt) and the scope code. The processing date of "no branch" is day 1.0 (31/12/1899).
LoadArguments deriveLoadArguments(const LoadInputs& inputs);

//! Whether the one-row-per-product reduction applies: the parameter IDUTMENPRECLT of
//! cdsParaSupri is exactly "S" and the session is in branch mode.
bool reductionApplies(const platform::TClientDataSet& paraSupri, bool moduFili);

//! Replaces the rows of view by one row per run of consecutive equal CDPRODUTO in the packet:
//! the first row of each run is kept, rows whose product code equals the previous kept code
//! (the empty code at the start included) are dropped. staging receives the whole packet. Kept
//! rows carry every data field of their staging row, nulls as nulls. The view's AfterPost does
//! not run for the copies, and the copies are not pending changes. A failure part way leaves the
//! view open with the rows copied so far.
void reduceOnePerProduct(platform::TClientDataSet& view, platform::TClientDataSet& staging,
                         platform::TJsonText itemPacket);

//! Steps 6 to 8 of a load: call(method, args) returns the checked result (the array of the
//! item packet and the adjustment-period packet); the periods go to cdsPerAjusteForn and the items
//! to the view's table, reduced when asked. Raises on any failure; the view's table then stays
//! closed (or, for a failure inside the reduction, open with the rows copied so far).
using RemoteCall = std::function<std::string(const std::string& method, const LoadArguments& args)>;
void loadItems(ConsListPrecData& data, TView view, const LoadArguments& args, bool reduce,
               const RemoteCall& call);

//! Remote method and wait-message key of a view ("GetProduto" / "GetFornecedor").
const char* loadMethod(TView view);
platform::TClientDataSet& viewTable(ConsListPrecData& data, TView view);
platform::TClientDataSet& stagingTable(ConsListPrecData& data, TView view);

} // namespace Cli_sup03000
