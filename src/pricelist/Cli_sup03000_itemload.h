// Loading the items of the price lists into the view that the consultation screen shows: the ten
// arguments of GetProduto / GetFornecedor derived from the filter panel, the adjustment periods,
// and the one-row-per-product reduction, and the rows a view shows while its answer is still
// arriving. The screen (AbreQuerys) supplies the filter values and the remote call; everything
// here is testable without widgets or a network.
#pragma once

#include "Cli_sup03000_datasets.h"
#include "resultstream.h"

#include <cstddef>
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

//! Replaces the rows of view by one row per run of consecutive equal CDPRODUTO in staging (loaded
//! with the whole packet, in packet order): the first row of each run is kept, rows whose product
//! code equals the previous kept code (the empty code at the start included) are dropped. Kept
//! rows carry every data field of their staging row, nulls as nulls. The view's AfterPost does
//! not run for the copies, and the copies are not pending changes. A failure part way leaves the
//! view open with the rows copied so far.
void reduceOnePerProduct(platform::TClientDataSet& view, platform::TClientDataSet& staging);

//! The remote call of a load: calls method with args, reading the answer into stream while it
//! arrives and calling progress on this thread as rows come in (every few tens of milliseconds,
//! and once at the end). Raises on any failure.
using RemoteCall =
    std::function<void(const std::string& method, const LoadArguments& args,
                       platform::TResultStream& stream, const std::function<void()>& progress)>;

//! How many rows a view shows while its load runs: a few screens of the grid.
inline constexpr std::size_t kPreviewRows = 200;

//! The rows a view shows before its load ends: the first rows of the packet read so far, at most
//! maxRows; when reduce, only the first row of each run of equal CDPRODUTO among them (exact: a
//! run's first row is known when it arrives), the empty code at the start dropped as the
//! reduction drops it. A store without columns while the packet's fields are not known yet.
platform::TColumnStore previewRows(const platform::TResultStream& stream, bool reduce,
                                   std::size_t maxRows);

//! What a load tells its screen while it runs.
struct LoadFeedback
{
    bool showRows = true; //!< the first rows go into the view before the end (else the count only)
    std::function<void(std::size_t rowsRead)> counted{}; //!< rows of the item packet read so far
};

//! Steps 6 to 8 of a load through stream (kept by the caller between loads, so that its buffers
//! are reused): the periods go to cdsPerAjusteForn and the items to the view's table, reduced when
//! asked. While the answer arrives the view shows its first rows (previewRows) with none of its
//! own events or calculated fields: those run once, for the complete table. Raises on any
//! failure; the view's table is then closed, nothing of the preview left (or, for a failure inside
//! the reduction, open with the rows copied so far).
void loadItems(ConsListPrecData& data, TView view, const LoadArguments& args, bool reduce,
               platform::TResultStream& stream, const RemoteCall& call,
               const LoadFeedback& feedback = {});

//! Remote method and wait-message key of a view ("GetProduto" / "GetFornecedor").
const char* loadMethod(TView view);
platform::TClientDataSet& viewTable(ConsListPrecData& data, TView view);
platform::TClientDataSet& stagingTable(ConsListPrecData& data, TView view);

} // namespace Cli_sup03000
