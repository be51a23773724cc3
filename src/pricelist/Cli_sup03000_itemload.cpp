/*
 * Turns the filter values into the arguments of the remote item call, and its two-packet answer
 * into rows of the product or supplier table. A load runs from deriveLoadArguments to loadItems,
 * which calls the server, fills the adjustment periods and then fills the view's table, directly
 * or through reduceOnePerProduct. The caller decides on the reduction, for which reductionApplies
 * gives the condition. The reduction goes through a staging table, and its copies must not look
 * like the user's own edits.
 */
#include "Cli_sup03000_itemload.h"

#include "errors.h"

#include <algorithm>

namespace Cli_sup03000 {

using platform::TClientDataSet;

namespace {

//! The screen's "no branch" processing date: day 1.0, 31 December 1899.
constexpr platform::TDateTime NoBranchDate = 1.0;

//! Runs a bulk copy into a view: controls told once at the end, the view's AfterPost
//! suspended, and whatever happens the view gets both back.
class BulkCopyScope
{
public:
    explicit BulkCopyScope(TClientDataSet& view) : m_view(view), m_afterPost(view.AfterPost)
    {
        m_view.AfterPost = nullptr;
        m_view.DisableControls();
    }
    ~BulkCopyScope()
    {
        // The saved handler returns before the controls are enabled, so whatever reacts to that
        // already finds the view with its AfterPost in place.
        m_view.AfterPost = std::move(m_afterPost);
        m_view.EnableControls();
    }
    BulkCopyScope(const BulkCopyScope&) = delete;
    BulkCopyScope& operator=(const BulkCopyScope&) = delete;

private:
    TClientDataSet& m_view;
    TClientDataSet::Event m_afterPost;
};

} // namespace

bool isBlank(const std::string& text)
{
    // An empty text counts as blank too, since all_of is true for an empty range.
    return std::ranges::all_of(text, [](unsigned char c) { return c == ' ' || c == '\t'; });
}

LoadArguments deriveLoadArguments(const LoadInputs& in)
{
    LoadArguments a;
    const bool branchTyped = !isBlank(in.medFilial);
    a.cdFilial = branchTyped ? in.medFilial : in.filiProc;
    a.modulo = branchTyped ? "CMP" : "SUP";
    if (in.moduFili) {
        // Branch mode takes the date of the session's branch even when another one is typed: with
        // filiProc "01" and medFilial "07", cdFilial is "07" but the date is that of "01".
        a.dataProc = in.dataProc(in.filiProc);
        a.filialInformada = true;
    } else if (!branchTyped) {
        a.dataProc = NoBranchDate;
        a.filialInformada = false;
    } else {
        a.dataProc = in.dataProc(in.medFilial);
        a.filialInformada = true;
    }
    a.valInicial = in.valInicial;
    a.valFinal = in.valFinal;
    a.cdRegiao = in.cdRegiao;
    a.escopo = in.todos ? "T" : "N";
    a.cdOperador = in.cdOperador;
    a.ordPrPI = in.ordPrPI;
    return a;
}

void reduceOnePerProduct(TClientDataSet& view, TClientDataSet& staging,
                         platform::TJsonText itemPacket)
{
    staging.LoadFromPacket(itemPacket);
    if (view.Active())
        view.Close();
    view.CreateDataSet();

    // Pairs of (staging field, view field) for every data field, resolved once.
    std::vector<std::pair<platform::TField*, platform::TField*>> copies;
    for (const FieldDef& def : itemRecordDataFields())
        copies.emplace_back(&staging.FieldByName(def.name), &view.FieldByName(def.name));
    platform::TField& stagingCode = staging.FieldByName("CDPRODUTO");

    // Declared outside the try block, so its destructor also runs when the copy throws. LogChanges
    // is not covered by it and is put back by hand on both ways out.
    BulkCopyScope scope(view);
    const bool logChanges = view.LogChanges;
    view.LogChanges = false;
    std::string lastCode;
    try {
        for (staging.First(); !staging.Eof(); staging.Next()) {
            const std::string code = stagingCode.AsString();
            // Only neighbours are compared: codes A, A, B, A give the rows A, B, A. One row per
            // product therefore needs a packet grouped by product.
            if (code == lastCode)
                continue;
            lastCode = code;
            view.Insert();
            for (auto [from, to] : copies) {
                if (from->IsNull())
                    to->Clear();
                else
                    to->SetValue(from->Value());
            }
            view.Post();
        }
    } catch (...) {
        // A row that was still being filled is dropped; the rows already posted stay.
        if (view.State() == platform::TDataSetState::Insert)
            view.Cancel();
        view.LogChanges = logChanges;
        throw;
    }
    view.LogChanges = logChanges;
}

bool reductionApplies(const TClientDataSet& paraSupri, bool moduFili)
{
    return moduFili && paraSupri.Active() && !paraSupri.IsEmpty() &&
           paraSupri.FieldByName("IDUTMENPRECLT").AsString() == "S";
}

const char* loadMethod(TView view)
{
    return view == TView::Produto ? "GetProduto" : "GetFornecedor";
}

TClientDataSet& viewTable(ConsListPrecData& data, TView view)
{
    return view == TView::Produto ? data.cdsProduto : data.cdsFornecedor;
}

TClientDataSet& stagingTable(ConsListPrecData& data, TView view)
{
    return view == TView::Produto ? data.cdsProdutoAux : data.cdsFornecedorAux;
}

void loadItems(ConsListPrecData& data, TView view, const LoadArguments& args, bool reduce,
               const RemoteCall& call)
{
    std::vector<std::string> result = platform::SplitJsonArray(call(loadMethod(view), args));
    // Checked before either packet is read, so an answer of the wrong size changes no table.
    if (result.size() != 2)
        throw platform::EDatabaseError(
            std::string("Resposta de ") + loadMethod(view) +
            " inválida: esperados 2 pacotes (itens e períodos de ajuste), recebidos " +
            std::to_string(result.size()) + ".");
    data.cdsPerAjusteForn.LoadFromPacket(result[1]);
    TClientDataSet& table = viewTable(data, view);
    // The item packet is not needed once read: its memory goes back as the rows come in.
    const platform::TJsonText items = platform::TJsonText::disposable(result[0]);
    if (reduce)
        reduceOnePerProduct(table, stagingTable(data, view), items);
    else
        table.LoadFromPacket(items);
}

} // namespace Cli_sup03000
