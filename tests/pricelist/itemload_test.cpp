/*
 * Exercises a load of items from its arguments to the finished view, without a server.
 * streamedAnswer plays the remote call: it feeds a JSON result, the item packet followed by the
 * adjustment periods, into a real result stream in pieces and reports progress after each. The
 * first tests check the derived arguments and the reduction to one row per run of equal product
 * codes. The later ones watch the view while the answer arrives: a preview of the first rows shows
 * without firing the table's events, and gives way to the complete table, or to a closed one when
 * the load fails or is cancelled.
 */
#include "Cli_sup03000_itemload.h"
#include "errors.h"
#include "itempacket.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::itemPacket;
using pricelisttest::ItemRow;

namespace {

// Field values hold a std::string, so literals are converted explicitly before they go into a row.
std::string str(const char* s)
{
    return s;
}

ItemRow product(const char* code, const char* name = "ARROZ")
{
    return {{"CDPRODUTO", str(code)}, {"NMPRODUTO", str(name)}, {"CDFORNECED", str("F1")}};
}

// Leaves the cursor at the end of the table, so a field read straight afterwards does not come
// from the first row.
std::vector<std::string> column(platform::TClientDataSet& table, const char* field)
{
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
        values.push_back(table.FieldByName(field).AsString());
    return values;
}

// A single valid period, enough to tell by the record count that the second packet was loaded.
std::string periodsPacket()
{
    return pricelisttest::packetOf(
        perAjusteFornFields(),
        {{{"CDFORNECED", str("F1")}, {"CDFILIAL", str("0001")}, {"VRPERAJTFORNFIL", 5.0}}});
}

// The order matters: items first, periods second, as loadItems expects them.
std::string resultOf(const std::string& items)
{
    return "[" + items + "," + periodsPacket() + "]";
}

//! The reduction of a packet, staged as a load stages it.
void reduce(ConsListPrecData& data, const std::string& packet)
{
    // The whole packet goes into the staging table, and the view receives just the rows the
    // reduction keeps.
    data.cdsProdutoAux.LoadFromPacket(packet);
    reduceOnePerProduct(data.cdsProduto, data.cdsProdutoAux);
}

//! A call whose answer {"result": result} arrives as a server streams it: in pieces of `piece`
//! bytes into the real stream, progress told after each, as the screen's streamed call does;
//! `method` receives the method called.
RemoteCall streamedAnswer(const std::string& result, std::size_t piece = 1 << 20,
                          std::string* method = nullptr)
{
    // Captures by value, so the returned call stays valid after the arguments are gone; the string
    // behind method must still outlive the call.
    return [=](const std::string& m, const LoadArguments&, platform::TResultStream& stream,
               const std::function<void()>& progress) {
        if (method)
            *method = m;
        const std::string body = R"({"result":)" + result + "}";
        // The last piece is cut to what remains. A false from feed() means the stream stopped on
        // an error, which is raised again here so that it leaves the call as the original
        // exception.
        for (std::size_t at = 0; at < body.size(); at += piece) {
            if (!stream.feed(body.data() + at, std::min(piece, body.size() - at)))
                std::rethrow_exception(stream.failure());
            progress();
        }
        // After the last byte the stream may have kept the text whole instead of reading it piece
        // by piece; then the bare result, without the envelope, is handed over to be read at once.
        stream.finish();
        if (stream.keptWhole())
            stream.readWhole(std::string(result));
        // A last progress call lets the feedback see the rows that were completed by the end of
        // the answer.
        progress();
    };
}

} // namespace

// --- The ten arguments -------------------------------------------------------------------------

struct ArgumentCase
{
    const char* name;
    LoadInputs inputs;
    std::string modulo;
    std::string cdFilial;
    // Shows which branch the date was asked for: 46000 for 0001, 46100 for another one, and 1.0
    // where no branch was typed.
    double dataProc;
    bool filialInformada;
    std::string escopo;
};

class LoadArgumentsDerivation : public testing::TestWithParam<ArgumentCase>
{
};

// Runs the derivation on the case's inputs, with the lookup of the processing date replaced by a
// fixed one.
TEST_P(LoadArgumentsDerivation, FollowsTheBranchAndMode)
{
    const ArgumentCase& c = GetParam();
    LoadInputs in = c.inputs;
    // Set here and not in the cases, so that the same lookup serves them all; its two results
    // differ so that a date taken for the wrong branch fails.
    in.dataProc = [](const std::string& branch) { return branch == "0001" ? 46000.0 : 46100.0; };
    const LoadArguments a = deriveLoadArguments(in);
    EXPECT_EQ(a.modulo, c.modulo);
    EXPECT_EQ(a.cdFilial, c.cdFilial);
    EXPECT_DOUBLE_EQ(a.dataProc, c.dataProc);
    EXPECT_EQ(a.filialInformada, c.filialInformada);
    EXPECT_EQ(a.escopo, c.escopo);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LoadArgumentsDerivation,
    testing::Values(
        ArgumentCase{"branch_mode",
                     {.medFilial = "0001", .filiProc = "0001", .moduFili = true},
                     "CMP",
                     "0001",
                     46000.0,
                     true,
                     "T"},
        ArgumentCase{"no_branch_typed",
                     {.medFilial = "", .filiProc = "0001", .moduFili = false},
                     "SUP",
                     "0001",
                     1.0,
                     false,
                     "T"},
        ArgumentCase{"blank_branch_is_none",
                     {.medFilial = "   ", .filiProc = "0001", .moduFili = false},
                     "SUP",
                     "0001",
                     1.0,
                     false,
                     "T"},
        ArgumentCase{"typed_branch",
                     {.medFilial = "0002", .filiProc = "0001", .moduFili = false, .todos = false},
                     "CMP",
                     "0002",
                     46100.0,
                     true,
                     "N"}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// --- One row per product -----------------------------------------------------------------------

struct ReductionCase
{
    const char* name;
    std::vector<ItemRow> packet;
    // Supplier codes are unique within a packet here, so they tell which row of a run survived.
    std::vector<std::string> keptSuppliers; //!< CDFORNECED of the kept rows, view order
};

class Reduction : public testing::TestWithParam<ReductionCase>
{
};

// Also checks the side effects: the staging table keeps all the rows, and the copies count neither
// as posts nor as pending changes.
TEST_P(Reduction, KeepsTheFirstRowOfEachRun)
{
    const ReductionCase& c = GetParam();
    ConsListPrecData data;
    bool posted = false;
    // Hooked up before the reduction runs; a copy made through an ordinary post would set the
    // flag.
    data.cdsProduto.AfterPost = [&](platform::TClientDataSet&) { posted = true; };
    reduce(data, itemPacket(c.packet));
    EXPECT_EQ(column(data.cdsProduto, "CDFORNECED"), c.keptSuppliers);
    EXPECT_EQ(data.cdsProdutoAux.RecordCount(), static_cast<int>(c.packet.size()));
    EXPECT_FALSE(posted) << "copies must not reach the order-price store";
    EXPECT_EQ(data.cdsProduto.ChangeCount(), 0);
    data.cdsProduto.Verify();
}

ItemRow row(const char* code, const char* supplier, const char* name = "ARROZ")
{
    return {{"CDPRODUTO", str(code)}, {"CDFORNECED", str(supplier)}, {"NMPRODUTO", str(name)}};
}

// A code is compared with the row before it, not with all codes seen: A A B A keeps suppliers 1, 3
// and 4, the second A starting a new run. An empty code at the start equals the empty starting
// value and is dropped, while after B it is a change, so row 2 stays and row 3 goes. The last
// filled case shows the view sorting what was kept: ARROZ before CAFE.
INSTANTIATE_TEST_SUITE_P(
    Packets, Reduction,
    testing::Values(
        // Same name everywhere, so the view (ORDENA) keeps copy order on equal keys.
        ReductionCase{"A_A_B_A_gives_three",
                      {row("A", "1"), row("A", "2"), row("B", "3"), row("A", "4")},
                      {"1", "3", "4"}},
        ReductionCase{
            "leading_empty_codes_dropped", {row("", "1"), row("", "2"), row("B", "3")}, {"3"}},
        ReductionCase{"empty_code_after_a_product_kept",
                      {row("B", "1"), row("", "2"), row("", "3")},
                      {"1", "2"}},
        ReductionCase{"kept_rows_in_index_order",
                      {row("A", "1", "CAFE"), row("B", "2", "ARROZ")},
                      {"2", "1"}},
        ReductionCase{"empty_packet", {}, {}}),
    [](const testing::TestParamInfo<ReductionCase>& info) { return std::string(info.param.name); });

TEST(ReductionCopy, KeepsEveryDataFieldAndLeavesNullsNull)
{
    ConsListPrecData data;
    // Starts from a minimal row and adds one value for each of several fields; whatever is not set
    // must arrive as null.
    ItemRow full = product("A");
    full["VRPERPIFORN"] = 2.5;
    full["VRPRECOVNDORDEM"] = 9.75;
    full["NMPRODUTOOL"] = str("ARROZ OL");
    full["QTDIASPRAZOEXPED"] = 3.0;
    full["CDPRODARVOL"] = str("77");
    full["DTINIVALITM"] = 46007.0;
    reduce(data, itemPacket({full}));
    platform::TClientDataSet& v = data.cdsProduto;
    ASSERT_EQ(v.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(v.FieldByName("VRPERPIFORN").AsFloat(), 2.5);
    // Fields of text, number and date type are read back, so a copy that handles one type wrongly
    // is noticed.
    EXPECT_DOUBLE_EQ(v.FieldByName("VRPRECOVNDORDEM").AsFloat(), 9.75);
    EXPECT_EQ(v.FieldByName("NMPRODUTOOL").AsString(), "ARROZ OL");
    EXPECT_DOUBLE_EQ(v.FieldByName("QTDIASPRAZOEXPED").AsFloat(), 3.0);
    EXPECT_EQ(v.FieldByName("CDPRODARVOL").AsString(), "77");
    EXPECT_DOUBLE_EQ(v.FieldByName("DTINIVALITM").AsDateTime(), 46007.0);
    // Values the packet did not have stay empty: no 0, no 30/12/1899.
    for (const char* name : {"VRPRECUNIITM", "DTFINVALITM", "DTCOMPPREV", "QTDISPPRODMARC"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(v.FieldByName(name).IsNull());
        EXPECT_EQ(v.FieldByName(name).DisplayText(), "");
    }
}

TEST(ReductionCopy, ReplacesTheRowsOfAnOpenView)
{
    ConsListPrecData data;
    reduce(data, itemPacket({row("A", "1"), row("B", "2")}));
    // The second reduction meets a view that is already open with rows A and B; they must go and
    // not be mixed with C.
    reduce(data, itemPacket({row("C", "3")}));
    EXPECT_EQ(column(data.cdsProduto, "CDFORNECED"), std::vector<std::string>{"3"});
}

// --- A whole load ------------------------------------------------------------------------------

TEST(LoadItems, ReductionSwitchOnlyInBranchMode)
{
    ConsListPrecData data;
    // The switch needs both the flag IDUTMENPRECLT at S and branch mode; with the same row loaded,
    // turning branch mode off is enough to disable it.
    data.cdsParaSupri.LoadFromPacket(pricelisttest::packetOf(
        paraSupriFields(), {{{"IDUTMENPRECLT", str("S")}, {"IDUTILCONSSOLIOL", str("N")}}}));
    EXPECT_TRUE(reductionApplies(data.cdsParaSupri, true));
    EXPECT_FALSE(reductionApplies(data.cdsParaSupri, false));
    data.cdsParaSupri.LoadFromPacket(pricelisttest::packetOf(
        paraSupriFields(), {{{"IDUTMENPRECLT", str("s")}, {"IDUTILCONSSOLIOL", str("N")}}}));
    EXPECT_FALSE(reductionApplies(data.cdsParaSupri, true)) << "the flag is case-sensitive";
}

TEST(LoadItems, LoadsTheShownViewAndThePeriodsOnly)
{
    ConsListPrecData data;
    // Gives the other view a row beforehand, so that a load touching it would be noticed at the
    // end.
    data.cdsProduto.LoadFromPacket(itemPacket({product("OLD")}));
    std::string calledMethod;
    platform::TResultStream stream({}, {});
    // Both item rows have product code A, so a reduction applied by mistake would leave one
    // instead of two.
    loadItems(data, TView::Fornecedor, LoadArguments{}, false, stream,
              streamedAnswer(resultOf(itemPacket({row("A", "1"), row("A", "2")})), 1 << 20,
                             &calledMethod));
    // The view picks the remote method: the supplier view must call GetFornecedor.
    EXPECT_EQ(calledMethod, "GetFornecedor");
    EXPECT_EQ(data.cdsFornecedor.RecordCount(), 2) << "no reduction: every row";
    EXPECT_EQ(data.cdsPerAjusteForn.RecordCount(), 1);
    EXPECT_EQ(column(data.cdsProduto, "CDPRODUTO"), std::vector<std::string>{"OLD"});
}

struct FailureCase
{
    const char* name;
    std::string result;
    // Whether the periods table is expected open after the failure; in the cases below it is not.
    bool periodsLoaded;
};

class LoadItemsFailure : public testing::TestWithParam<FailureCase>
{
};

// Whatever part of the answer is bad, the error must reach the caller and no item rows may stay
// visible.
TEST_P(LoadItemsFailure, LeavesTheViewClosed)
{
    ConsListPrecData data;
    platform::TResultStream stream({}, {});
    EXPECT_THROW(loadItems(data, TView::Produto, LoadArguments{}, false, stream,
                           streamedAnswer(GetParam().result)),
                 platform::EPlatformError);
    EXPECT_FALSE(data.cdsProduto.Active());
    EXPECT_EQ(data.cdsPerAjusteForn.Active(), GetParam().periodsLoaded);
}

// The first two answers are broken as a whole: an object in place of the array, and an array with
// one packet instead of two. The other two declare a text field as float. In the last the items
// are good and the periods bad, and the view must close all the same, since its prices depend on
// both.
INSTANTIATE_TEST_SUITE_P(
    Results, LoadItemsFailure,
    testing::Values(
        FailureCase{"not_an_array", "{}", false},
        FailureCase{"one_packet", "[" + periodsPacket() + "]", false},
        // The item packet is read while it arrives, before the periods that follow it.
        FailureCase{"item_field_of_wrong_type",
                    resultOf(R"({"fields":[{"name":"CDPRODUTO","type":"float"}],"rows":[]})"),
                    false},
        FailureCase{"periods_of_wrong_type",
                    "[" + itemPacket({product("A")}) +
                        R"(,{"fields":[{"name":"CDFORNECED","type":"float"}],"rows":[]}])",
                    false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// --- While the answer arrives ------------------------------------------------------------------

namespace {

//! The events of a view's table, and what the view showed at each progress call of its load.
struct LoadWatch
{
    // Counters for the handlers installed by attach(); without that call they stay at zero.
    int afterOpen = 0;
    int afterScroll = 0;
    int beforeClose = 0;
    int afterClose = 0;
    int calculated = 0;
    // A snapshot taken inside a progress call, kept for checking after the load, when the preview
    // itself is gone.
    struct Seen
    {
        std::size_t read;                   //!< rows of the packet read so far
        bool active;                        //!< the view open
        std::vector<std::string> suppliers; //!< CDFORNECED of its rows, view order
        bool pricesUnknown;                 //!< its calculated price is empty on every row
        int events;                         //!< events of the table run so far
    };
    std::vector<Seen> seen;

    // The sum is compared with zero, so one stray event of whatever kind is enough to fail.
    int events() const { return afterOpen + afterScroll + beforeClose + afterClose + calculated; }

    // Must run before the load, and the watch must outlive the table's use, because the handlers
    // keep a pointer to it.
    void attach(platform::TClientDataSet& t)
    {
        t.AfterOpen = [this](platform::TClientDataSet&) { ++afterOpen; };
        t.AfterScroll = [this](platform::TClientDataSet&) { ++afterScroll; };
        t.BeforeClose = [this](platform::TClientDataSet&) { ++beforeClose; };
        t.AfterClose = [this](platform::TClientDataSet&) { ++afterClose; };
        t.OnCalcFields = [this](platform::TClientDataSet& d) {
            ++calculated;
            // A fixed 1.0 proves that the handler ran: a price that is still null means the row
            // was never calculated.
            d.FieldByName("VRPRECAJUST").SetValue(1.0);
        };
    }

    // The returned callback refers to the watch and to the table, so both have to outlive the load
    // it is passed to.
    LoadFeedback feedback(platform::TClientDataSet& t)
    {
        LoadFeedback f;
        f.counted = [this, &t](std::size_t read) {
            // Read before the walk below, which moves the cursor and could itself fire scroll
            // events that the load did not cause.
            const int before = events();
            // pricesUnknown starts true and drops at the first row with a price, so it also holds
            // for a view with no rows.
            Seen s{read, t.Active(), {}, true, before};
            if (t.Active())
                for (t.First(); !t.Eof(); t.Next()) {
                    s.suppliers.push_back(t.FieldByName("CDFORNECED").AsString());
                    s.pricesUnknown = s.pricesUnknown && t.FieldByName("VRPRECAJUST").IsNull();
                }
            seen.push_back(std::move(s));
        };
        return f;
    }
};

//! CDFORNECED of the rows the view holds once the first `read` rows are in: at most `cap`.
std::vector<std::string> expectedPreview(const std::vector<ItemRow>& rows, std::size_t read,
                                         bool reduced, std::size_t cap = kPreviewRows)
{
    // Works out the result independently of the code under test: with reduced on, a row is skipped
    // when its code equals the previous row's, and last starts empty so leading empty codes drop
    // out. The cap counts kept rows, not rows read: five rows of one product give a single preview
    // row.
    std::vector<std::string> kept;
    std::string last;
    for (std::size_t i = 0; i < read && kept.size() < cap; ++i) {
        const std::string code = std::get<std::string>(rows[i].at("CDPRODUTO"));
        if (reduced && code == last)
            continue;
        last = code;
        kept.push_back(std::get<std::string>(rows[i].at("CDFORNECED")));
    }
    return kept;
}

//! A packet of `products` products, product i with runLength(i) rows, every row of one long
//! product name (the view keeps packet order on equal keys, and the rows fill slices soon).
std::vector<ItemRow> longPacket(int products, const std::function<int(int)>& runLength)
{
    // The supplier is the row's position in the packet, 0, 1, 2 and so on, so each row can be
    // recognised and a lost, doubled or swapped one shows. Codes start at 100000 and change with
    // each product, so that each product forms one run.
    const std::string name(50, 'A');
    std::vector<ItemRow> rows;
    for (int p = 0; p < products; ++p)
        for (int r = 0; r < runLength(p); ++r)
            rows.push_back(row(std::to_string(100000 + p).c_str(),
                               std::to_string(rows.size()).c_str(), name.c_str()));
    return rows;
}

struct PreviewCase
{
    const char* name;
    std::vector<ItemRow> packet;
    // Passed both to the load and to expectedPreview, so the two follow the same rule.
    bool reduced;
};

class LoadPreviewWhileArriving : public testing::TestWithParam<PreviewCase>
{
};

} // namespace

// Compares the view at each progress call with the rows expected at that point, then checks that
// the finished table has replaced the preview.
TEST_P(LoadPreviewWhileArriving, ShowsTheFirstRowsWithoutTheViewsEvents)
{
    const PreviewCase& c = GetParam();
    ConsListPrecData data;
    LoadWatch watch;
    // Attached before the load, so that events fired by the preview would be counted.
    watch.attach(data.cdsProduto);
    platform::TResultStream stream({}, {});
    const std::string items = itemPacket(c.packet);
    // Pieces of 64 KiB: the rows come in over many progress calls.
    loadItems(data, TView::Produto, LoadArguments{}, c.reduced, stream,
              streamedAnswer(resultOf(items), 64 << 10), watch.feedback(data.cdsProduto));

    // Guards against an empty pass: if the answer came in one go, the loop would never have seen a
    // partial preview.
    bool midway = false;
    for (const LoadWatch::Seen& s : watch.seen) {
        SCOPED_TRACE("rows read: " + std::to_string(s.read));
        EXPECT_EQ(s.events, 0) << "the view's events wait for the complete table";
        // Before the first row is read there is nothing to show, so the view's state is left
        // unchecked.
        if (s.read == 0)
            continue;
        midway = midway || s.read < c.packet.size();
        // Fatal, because the checks after it mean nothing on a closed view.
        ASSERT_TRUE(s.active);
        EXPECT_EQ(s.suppliers, expectedPreview(c.packet, s.read, c.reduced));
        EXPECT_TRUE(s.pricesUnknown) << "no price before the adjustment periods are in";
    }
    EXPECT_TRUE(midway) << "the answer must have been seen part way";
    // Exactly one opening is announced, that of the complete table; the preview's own opening has
    // to stay silent.
    EXPECT_EQ(watch.afterOpen, 1);
    EXPECT_EQ(watch.beforeClose + watch.afterClose, 0) << "the preview closes without events";
    // The cap is raised to the packet's size, so this compares all the rows and not just the
    // preview's share.
    EXPECT_EQ(column(data.cdsProduto, "CDFORNECED"),
              expectedPreview(c.packet, c.packet.size(), c.reduced, c.packet.size()));
    // The 1.0 comes from the watch's handler, so calculation is working again once the load is
    // over.
    EXPECT_DOUBLE_EQ(data.cdsProduto.FieldByName("VRPRECAJUST").AsFloat(), 1.0);
    EXPECT_EQ(data.cdsPerAjusteForn.RecordCount(), 1);
    // With the reduction on, the staging table has to hold the full packet even though the view
    // shows one row per run.
    if (c.reduced) {
        EXPECT_EQ(data.cdsProdutoAux.RecordCount(), static_cast<int>(c.packet.size()));
    }
    data.cdsProduto.Verify();
}

// The first packet has runs of 1, 2 and 3 rows, 3000 rows in all, shown unreduced. The second has
// 400 runs of 4 to 8 rows, 2400 rows, of which the view keeps 400.
INSTANTIATE_TEST_SUITE_P(
    Packets, LoadPreviewWhileArriving,
    testing::Values(
        PreviewCase{"every_row", longPacket(1500, [](int p) { return 1 + p % 3; }), false},
        // Runs long enough that the first slice holds fewer runs than the preview's
        // rows: the preview grows slice by slice.
        PreviewCase{"first_of_each_run", longPacket(400, [](int p) { return 4 + p % 5; }), true}),
    [](const testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

TEST(LoadPreviewWhileArriving, HoldsNoMoreThanAFewScreens)
{
    // One row per product, so rows read and rows shown grow together until the cap is reached.
    const std::vector<ItemRow> rows = longPacket(3000, [](int) { return 1; });
    ConsListPrecData data;
    LoadWatch watch;
    platform::TResultStream stream({}, {});
    const std::string items = itemPacket(rows);
    loadItems(data, TView::Produto, LoadArguments{}, false, stream,
              streamedAnswer(resultOf(items), 64 << 10), watch.feedback(data.cdsProduto));
    bool pastPreview = false;
    for (const LoadWatch::Seen& s : watch.seen) {
        // Looks just at calls with more rows read than the preview may show and the packet still
        // incomplete; the preview must then have stopped at its first kPreviewRows rows.
        if (s.read <= kPreviewRows || s.read == rows.size())
            continue;
        pastPreview = true;
        EXPECT_EQ(s.suppliers, expectedPreview(rows, kPreviewRows, false)) << s.read;
    }
    EXPECT_TRUE(pastPreview) << "more rows than the preview's must have been read part way";
    // The cap belongs to the preview; the finished view has all 3000 rows.
    EXPECT_EQ(data.cdsProduto.RecordCount(), static_cast<int>(rows.size()));
}

TEST(LoadPreviewWhileArriving, CancelledLeavesTheViewClosedAndTheNextLoadWorks)
{
    const std::vector<ItemRow> rows = longPacket(3000, [](int) { return 1; });
    // Builds the whole answer by hand, so that the call below can deliver a part of it and stop.
    const std::string body = R"({"result":)" + resultOf(itemPacket(rows)) + "}";
    ConsListPrecData data;
    LoadWatch watch;
    watch.attach(data.cdsProduto);
    platform::TResultStream stream({}, {});
    bool previewSeen = false;
    // The buyer cancels with most of the item rows in: the call raises as a cancelled one does.
    const RemoteCall cancelled = [&](const std::string&, const LoadArguments&,
                                     platform::TResultStream& s,
                                     const std::function<void()>& progress) {
        // Two thirds of the bytes: the items come first and fill nearly all of the body, so the
        // cut falls among the item rows.
        s.feed(body.data(), body.size() * 2 / 3);
        progress();
        // Noted before the exception, because afterwards the view is closed and could not tell
        // whether a preview was there.
        previewSeen = data.cdsProduto.Active() && data.cdsProduto.RecordCount() > 0;
        throw platform::EDatabaseError("Operação cancelada pelo usuário.");
    };
    EXPECT_THROW(loadItems(data, TView::Produto, LoadArguments{}, false, stream, cancelled),
                 platform::EDatabaseError);
    EXPECT_TRUE(previewSeen) << "rows must have been shown before the cancel";
    EXPECT_FALSE(data.cdsProduto.Active()) << "nothing of the preview is left";
    // Neither the opening nor the closing of the abandoned preview may be announced to the table's
    // handlers.
    EXPECT_EQ(watch.events(), 0);

    // Uses the same data and the same stream again, so nothing of the interrupted answer may be
    // left in either.
    loadItems(data, TView::Produto, LoadArguments{}, false, stream,
              streamedAnswer(resultOf(itemPacket(rows)), 64 << 10));
    EXPECT_EQ(column(data.cdsProduto, "CDFORNECED"),
              expectedPreview(rows, rows.size(), false, rows.size()));
    // The handlers are silenced during a preview; one opening counted here shows that the
    // cancelled load gave them back.
    EXPECT_EQ(watch.afterOpen, 1) << "the view's events are back";
    data.cdsProduto.Verify();
}

TEST(LoadPreviewWhileArriving, RowsStayOutWhenAskedForTheCountOnly)
{
    ConsListPrecData data;
    LoadWatch watch;
    platform::TResultStream stream({}, {});
    LoadFeedback feedback = watch.feedback(data.cdsProduto);
    // Turns the preview off while the counting callback goes on being called.
    feedback.showRows = false;
    const std::vector<ItemRow> rows = longPacket(3000, [](int) { return 1; });
    loadItems(data, TView::Produto, LoadArguments{}, false, stream,
              streamedAnswer(resultOf(itemPacket(rows)), 64 << 10), feedback);
    bool counted = false;
    for (const LoadWatch::Seen& s : watch.seen) {
        // The view has to be closed at each progress call, the last one included.
        EXPECT_FALSE(s.active) << "rows read: " << s.read;
        counted = counted || (s.read > 0 && s.read < rows.size());
    }
    // Ensures that the count was reported with some but not all rows read, not just at the end.
    EXPECT_TRUE(counted) << "rows must have been counted part way";
    // The last report must give the full total of 3000, so that a counter on the screen ends on
    // the right number.
    EXPECT_EQ(watch.seen.back().read, rows.size());
    EXPECT_EQ(data.cdsProduto.RecordCount(), static_cast<int>(rows.size()));
}
