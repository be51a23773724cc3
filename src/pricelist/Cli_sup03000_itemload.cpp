/*
 * Turns the filter panel's values into call arguments, runs the remote call and fills the view's
 * table from the streamed answer. While rows arrive, loadItems shows a preview in that same table
 * with its events detached; afterwards it loads the adjustment periods, closes the preview and
 * loads the full rows. With the reduction, the full rows go to a staging table and one row per run
 * of equal product codes is copied into the view. Two scope objects give the view its handlers
 * back even when a step raises.
 */
#include "Cli_sup03000_itemload.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <utility>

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
        // The handler is back before the controls are told, so whatever reacts to that
        // notification meets the view in its normal state.
        m_view.AfterPost = std::move(m_afterPost);
        m_view.EnableControls();
    }
    BulkCopyScope(const BulkCopyScope&) = delete;
    BulkCopyScope& operator=(const BulkCopyScope&) = delete;

private:
    TClientDataSet& m_view;
    TClientDataSet::Event m_afterPost;
};

//! The rows a view shows while its load runs, for the life of the load: the view's events and
//! calculated fields are off meanwhile (the adjustment periods the prices need come after the
//! items), and whatever happens the view is left closed, as before the load, with its events back.
class LoadPreview
{
public:
    // Braced initialisers are evaluated left to right, so slots 0 to 4 follow the order in which
    // end() puts the events back; a change to one list must be made in the other.
    explicit LoadPreview(TClientDataSet& view)
        : m_view(view), m_events{std::exchange(view.AfterOpen, nullptr),
                                 std::exchange(view.AfterScroll, nullptr),
                                 std::exchange(view.BeforeClose, nullptr),
                                 std::exchange(view.AfterClose, nullptr),
                                 std::exchange(view.OnCalcFields, nullptr)}
    {
    }
    ~LoadPreview() { end(); }
    LoadPreview(const LoadPreview&) = delete;
    LoadPreview& operator=(const LoadPreview&) = delete;

    void show(platform::TColumnStore&& rows)
    {
        // Counted before the move, which gives the rows away.
        m_shown = rows.rowCount();
        m_view.LoadFromStore(std::move(rows));
    }
    std::size_t rowsShown() const { return m_shown; }

    //! Closes the preview and gives the view its events back; once.
    void end()
    {
        // The handlers are moved out below, so a second pass, such as the destructor's after an
        // explicit end(), would overwrite the view's events with moved-from ones.
        if (m_ended)
            return;
        m_ended = true;
        // Closed while the handlers are still detached, so BeforeClose and AfterClose do not run
        // for the preview.
        if (m_view.Active())
            m_view.Close();
        m_view.AfterOpen = std::move(m_events[0]);
        m_view.AfterScroll = std::move(m_events[1]);
        m_view.BeforeClose = std::move(m_events[2]);
        m_view.AfterClose = std::move(m_events[3]);
        m_view.OnCalcFields = std::move(m_events[4]);
    }

private:
    TClientDataSet& m_view;
    std::array<TClientDataSet::Event, 5> m_events;
    std::size_t m_shown = 0;
    bool m_ended = false;
};

//! How far into the packet the preview of a reduced view looks for first rows of runs.
constexpr std::size_t kPreviewScanRows = 20 * kPreviewRows;

} // namespace

bool isBlank(const std::string& text)
{
    // Spaces and tabs count as blank, and so does an empty text; a line break does not.
    return std::ranges::all_of(text, [](unsigned char c) { return c == ' ' || c == '\t'; });
}

LoadArguments deriveLoadArguments(const LoadInputs& in)
{
    LoadArguments a;
    const bool branchTyped = !isBlank(in.medFilial);
    a.cdFilial = branchTyped ? in.medFilial : in.filiProc;
    a.modulo = branchTyped ? "CMP" : "SUP";
    // Branch mode takes the date of the session's branch even when another one is typed. Outside
    // it, a typed "12" sends branch "12", "CMP", the date of "12" and true; a blank one with
    // session branch "3" sends "3", "SUP", day 1.0 and false, without asking for a date.
    if (in.moduFili) {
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

void reduceOnePerProduct(TClientDataSet& view, TClientDataSet& staging)
{
    // Closing and creating the table anew discards the rows of the previous load.
    if (view.Active())
        view.Close();
    view.CreateDataSet();

    // Pairs of (staging field, view field) for every data field, resolved once.
    std::vector<std::pair<platform::TField*, platform::TField*>> copies;
    for (const FieldDef& def : itemRecordDataFields())
        copies.emplace_back(&staging.FieldByName(def.name), &view.FieldByName(def.name));
    platform::TField& stagingCode = staging.FieldByName("CDPRODUTO");

    BulkCopyScope scope(view);
    // Switched off so that the copies are not recorded as pending changes; both ways out of the
    // loop restore the value found here.
    const bool logChanges = view.LogChanges;
    view.LogChanges = false;
    std::string lastCode;
    try {
        for (staging.First(); !staging.Eof(); staging.Next()) {
            const std::string code = stagingCode.AsString();
            // Only neighbours are compared: codes A, A, B, A keep A, B, A. As lastCode starts
            // empty, leading rows without a code are dropped.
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
        // A row caught between Insert and Post is given up; rows already posted stay in the view.
        if (view.State() == platform::TDataSetState::Insert)
            view.Cancel();
        view.LogChanges = logChanges;
        throw;
    }
    view.LogChanges = logChanges;
}

bool reductionApplies(const TClientDataSet& paraSupri, bool moduFili)
{
    // The order matters: the field is read only once the table is known to be open and to have a
    // row.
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

platform::TColumnStore previewRows(const platform::TResultStream& stream, bool reduce,
                                   std::size_t maxRows)
{
    if (!reduce)
        return stream.firstRows(maxRows);
    // Many rows may collapse into one, so up to 20 * 200 = 4000 rows are searched for the first
    // rows of runs.
    platform::TColumnStore read = stream.firstRows(kPreviewScanRows);
    const int code = read.findColumn("CDPRODUTO");
    // Also the way out while the packet's fields are unknown: the store returned then has no
    // columns, which loadItems takes as nothing to show yet.
    if (code < 0)
        return read;
    platform::TColumnStore kept;
    for (const platform::TColumn& c : read.columns)
        kept.addColumn(c.name, c.type, c.size);
    const platform::TColumn& codes = read.columns[static_cast<std::size_t>(code)];
    // A view into the text held by read, which therefore must stay unchanged until the loop ends.
    std::string_view lastCode;
    for (std::size_t row = 0; row < read.rowCount() && kept.rowCount() < maxRows; ++row) {
        // A null code counts as the empty one, so at the start it is dropped too.
        const std::string_view rowCode = codes.isNull(row) ? std::string_view() : codes.text(row);
        if (rowCode == lastCode)
            continue;
        lastCode = rowCode;
        const std::size_t to = kept.appendRow();
        for (int c = 0; c < static_cast<int>(read.columns.size()); ++c)
            kept.setValue(c, to, read.value(c, row));
    }
    return kept;
}

void loadItems(ConsListPrecData& data, TView view, const LoadArguments& args, bool reduce,
               platform::TResultStream& stream, const RemoteCall& call,
               const LoadFeedback& feedback)
{
    TClientDataSet& table = viewTable(data, view);
    TClientDataSet& target = reduce ? stagingTable(data, view) : table;
    stream.reset(target.PacketFields(), target.Name());
    LoadPreview preview(table);
    std::size_t previewedAt = 0;
    const std::size_t scanRows = reduce ? kPreviewScanRows : kPreviewRows;
    call(loadMethod(view), args, stream, [&] {
        // The preview is rebuilt from the first row each time, not appended to. Unreduced, 120
        // rows read show 120 and 260 show 200, after which rebuilding stops; reduced, it also
        // stops once 4000 rows have been looked at, however few were kept.
        const std::size_t read = stream.rowsRead();
        // Once the preview holds its rows (or has looked at every row it could), more rows read
        // change nothing in it.
        if (feedback.showRows && read > previewedAt && previewedAt < scanRows &&
            preview.rowsShown() < kPreviewRows) {
            platform::TColumnStore rows = previewRows(stream, reduce, kPreviewRows);
            if (!rows.columns.empty()) {
                preview.show(std::move(rows));
                previewedAt = read;
            }
        }
        if (feedback.counted)
            feedback.counted(read);
    });
    std::vector<std::string> others = stream.takeOtherElements();
    // Apart from the items, exactly one element must come, the periods; the message adds 1 to
    // count the item packet as well.
    if (others.size() != 1)
        throw platform::EDatabaseError(
            std::string("Resposta de ") + loadMethod(view) +
            " inválida: esperados 2 pacotes (itens e períodos de ajuste), recebidos " +
            std::to_string(others.size() + 1) + ".");
    // The periods go in before the view regains OnCalcFields, because the calculated prices of the
    // full rows need them.
    data.cdsPerAjusteForn.LoadFromPacket(platform::TJsonText::disposable(others[0]));
    preview.end();
    // The store handed back by LoadFromStore returns to the stream, so that the next load can
    // reuse its buffers.
    stream.recycle(target.LoadFromStore(stream.takeRows()));
    if (reduce)
        reduceOnePerProduct(table, target);
}

} // namespace Cli_sup03000
