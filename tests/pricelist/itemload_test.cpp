/*
 * Tests the way from the user's inputs to filled tables: deriving the call arguments, reducing a
 * packet to one row per run of equal product codes, and a whole load. The remote call is a lambda
 * that returns prepared text, so no server is needed. Such a result is an array of two packets,
 * items first and adjustment periods second, which resultOf() assembles. The reduction tests look
 * at both the staging table, which keeps the complete packet, and the view, which gets the kept
 * rows.
 */
#include "Cli_sup03000_itemload.h"
#include "errors.h"
#include "itempacket.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::itemPacket;
using pricelisttest::ItemRow;

namespace {

std::string str(const char* s)
{
    return s;
}

ItemRow product(const char* code, const char* name = "ARROZ")
{
    return {{"CDPRODUTO", str(code)}, {"NMPRODUTO", str(name)}, {"CDFORNECED", str("F1")}};
}

std::vector<std::string> column(platform::TClientDataSet& table, const char* field)
{
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
        values.push_back(table.FieldByName(field).AsString());
    return values;
}

// The columns come from the same definition the application declares, so this packet stays
// loadable when that definition changes. Its single row lets a test tell a loaded table from an
// empty one.
std::string periodsPacket()
{
    return pricelisttest::packetOf(
        perAjusteFornFields(),
        {{{"CDFORNECED", str("F1")}, {"CDFILIAL", str("0001")}, {"VRPERAJTFORNFIL", 5.0}}});
}

// Packets are JSON text themselves, so they can be joined unquoted into the array. A malformed
// item packet can be passed in to test a failure after valid framing.
std::string resultOf(const std::string& items)
{
    return "[" + items + "," + periodsPacket() + "]";
}

} // namespace

// --- The ten arguments -------------------------------------------------------------------------

struct ArgumentCase
{
    const char* name;
    // The dataProc callback is left out of the cases, as the test body sets the same one for all.
    LoadInputs inputs;
    std::string modulo;
    std::string cdFilial;
    double dataProc;
    bool filialInformada;
    std::string escopo;
};

class LoadArgumentsDerivation : public testing::TestWithParam<ArgumentCase>
{
};

TEST_P(LoadArgumentsDerivation, FollowsTheBranchAndMode)
{
    const ArgumentCase& c = GetParam();
    // A copy, since the parameter is const and the callback still has to be set.
    LoadInputs in = c.inputs;
    // The answer depends on the branch, so the expected date reveals which branch was asked about:
    // 46000.0 for 0001 and 46100.0 for another. An expected 1.0 means neither answer was used.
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
    // Neighbouring rows with the same CDPRODUTO form a run; equal codes further apart belong to
    // different runs.
    std::vector<ItemRow> packet;
    std::vector<std::string> keptSuppliers; //!< CDFORNECED of the kept rows, view order
};

class Reduction : public testing::TestWithParam<ReductionCase>
{
};

TEST_P(Reduction, KeepsTheFirstRowOfEachRun)
{
    const ReductionCase& c = GetParam();
    ConsListPrecData data;
    bool posted = false;
    // Installed before the reduction, so a post on the view that raises the event during copying
    // sets the flag.
    data.cdsProduto.AfterPost = [&](platform::TClientDataSet&) { posted = true; };
    reduceOnePerProduct(data.cdsProduto, data.cdsProdutoAux, itemPacket(c.packet));
    EXPECT_EQ(column(data.cdsProduto, "CDFORNECED"), c.keptSuppliers);
    // The staging table still holds the whole packet afterwards, dropped rows included.
    EXPECT_EQ(data.cdsProdutoAux.RecordCount(), static_cast<int>(c.packet.size()));
    EXPECT_FALSE(posted) << "copies must not reach the order-price store";
    // Copied rows must count as loaded data; otherwise the view would start with pending changes
    // nobody made.
    EXPECT_EQ(data.cdsProduto.ChangeCount(), 0);
    data.cdsProduto.Verify();
}

// The supplier acts as a row label, so the expected list tells which row of a run survived.
ItemRow row(const char* code, const char* supplier, const char* name = "ARROZ")
{
    return {{"CDPRODUTO", str(code)}, {"CDFORNECED", str(supplier)}, {"NMPRODUTO", str(name)}};
}

// Each code is compared with the one before it, not with all codes seen. For A, A, B, A the second
// A is dropped, but the last one follows B and is kept, giving suppliers 1, 3, 4. Leading empty
// codes vanish as if an empty code preceded the packet, yet after B the first empty code starts a
// run of its own. The view then sorts what was kept: ARROZ from supplier 2 comes before CAFE from
// supplier 1.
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
    // Covers text, number and date fields with distinct values, so a copy that skipped a field or
    // swapped two of them would show.
    ItemRow full = product("A");
    full["VRPERPIFORN"] = 2.5;
    full["VRPRECOVNDORDEM"] = 9.75;
    full["NMPRODUTOOL"] = str("ARROZ OL");
    full["QTDIASPRAZOEXPED"] = 3.0;
    full["CDPRODARVOL"] = str("77");
    full["DTINIVALITM"] = 46007.0;
    reduceOnePerProduct(data.cdsProduto, data.cdsProdutoAux, itemPacket({full}));
    platform::TClientDataSet& v = data.cdsProduto;
    // Must hold before the reads below, which take their values from the current row.
    ASSERT_EQ(v.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(v.FieldByName("VRPERPIFORN").AsFloat(), 2.5);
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
    reduceOnePerProduct(data.cdsProduto, data.cdsProdutoAux,
                        itemPacket({row("A", "1"), row("B", "2")}));
    // Runs on tables that are already open and filled: A and B must be gone, not joined by C.
    reduceOnePerProduct(data.cdsProduto, data.cdsProdutoAux, itemPacket({row("C", "3")}));
    EXPECT_EQ(column(data.cdsProduto, "CDFORNECED"), std::vector<std::string>{"3"});
}

// --- A whole load ------------------------------------------------------------------------------

TEST(LoadItems, ReductionSwitchOnlyInBranchMode)
{
    ConsListPrecData data;
    data.cdsParaSupri.LoadFromPacket(pricelisttest::packetOf(
        paraSupriFields(), {{{"IDUTMENPRECLT", str("S")}, {"IDUTILCONSSOLIOL", str("N")}}}));
    EXPECT_TRUE(reductionApplies(data.cdsParaSupri, true));
    // Same parameter row as above, so the branch-mode argument alone turns the reduction off.
    EXPECT_FALSE(reductionApplies(data.cdsParaSupri, false));
    // Loading again replaces the row, and just the letter case of the first flag differs from
    // before.
    data.cdsParaSupri.LoadFromPacket(pricelisttest::packetOf(
        paraSupriFields(), {{{"IDUTMENPRECLT", str("s")}, {"IDUTILCONSSOLIOL", str("N")}}}));
    EXPECT_FALSE(reductionApplies(data.cdsParaSupri, true)) << "the flag is case-sensitive";
}

TEST(LoadItems, LoadsTheShownViewAndThePeriodsOnly)
{
    ConsListPrecData data;
    // Marks the view that is not being loaded; the last check finds this row untouched.
    data.cdsProduto.LoadFromPacket(itemPacket({product("OLD")}));
    std::string calledMethod;
    // Returns two rows of one product, so an unwanted reduction would leave one row instead of
    // two.
    const RemoteCall call = [&](const std::string& method, const LoadArguments&) {
        calledMethod = method;
        return resultOf(itemPacket({row("A", "1"), row("A", "2")}));
    };
    // The view decides the remote method as well as the target table: Fornecedor leads to
    // GetFornecedor and cdsFornecedor.
    loadItems(data, TView::Fornecedor, LoadArguments{}, false, call);
    EXPECT_EQ(calledMethod, "GetFornecedor");
    EXPECT_EQ(data.cdsFornecedor.RecordCount(), 2) << "no reduction: every row";
    EXPECT_EQ(data.cdsPerAjusteForn.RecordCount(), 1);
    EXPECT_EQ(column(data.cdsProduto, "CDPRODUTO"), std::vector<std::string>{"OLD"});
}

struct FailureCase
{
    const char* name;
    std::string result;
    // Whether the periods table is open after the failure, which tells how far the load got.
    bool periodsLoaded;
};

class LoadItemsFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(LoadItemsFailure, LeavesTheViewClosed)
{
    ConsListPrecData data;
    const RemoteCall call = [&](const std::string&, const LoadArguments&) {
        return GetParam().result;
    };
    // One base exception type covers wrong framing and a refused packet, so a caller can handle
    // both in one place.
    EXPECT_THROW(loadItems(data, TView::Produto, LoadArguments{}, false, call),
                 platform::EPlatformError);
    EXPECT_FALSE(data.cdsProduto.Active());
    EXPECT_EQ(data.cdsPerAjusteForn.Active(), GetParam().periodsLoaded);
}

// An object or an array with one packet is refused before any table is loaded, even though that
// one packet is valid. With two packets and CDPRODUTO typed as float, the item packet fails while
// the periods table is open, so a failed load can leave the periods filled beside a closed view.
INSTANTIATE_TEST_SUITE_P(
    Results, LoadItemsFailure,
    testing::Values(FailureCase{"not_an_array", "{}", false},
                    FailureCase{"one_packet", "[" + periodsPacket() + "]", false},
                    FailureCase{
                        "item_field_of_wrong_type",
                        resultOf(R"({"fields":[{"name":"CDPRODUTO","type":"float"}],"rows":[]})"),
                        true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
