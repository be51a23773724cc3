// The second order over a table's active index: sorted by one column, equal keys in index order,
// nulls first ascending and last descending, and the maps between sorted rows and positions.
#include "errors.h"
#include "packetbuilder.h"
#include "sortindex.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;
using platform::test::makePacket;
using platform::test::Row;

namespace {

const TVariant null{};

//! Rows named by ID, ordered by the index ORD (descending on ID, so that index order is not
//! packet order and ties show whether they follow the index).
class SortIndexTest : public testing::Test
{
protected:
    void SetUp() override
    {
        table.AddField("ID", TFieldType::String, 4);
        table.AddField("NAME", TFieldType::String, 20);
        table.AddField("PRICE", TFieldType::Float);
        table.AddField("QTY", TFieldType::Integer);
        table.AddIndex({.name = "ORD", .fields = "ID", .descFields = "ID"});
        table.SetIndexName("ORD");
        const std::vector<TPacketField> fields = {{"ID", TFieldType::String, 4},
                                                  {"NAME", TFieldType::String, 20},
                                                  {"PRICE", TFieldType::Float, 0},
                                                  {"QTY", TFieldType::Integer, 0}};
        table.LoadFromPacket(
            makePacket(fields, {
                                   Row{std::string("a"), std::string("beta"), 2.5, 3LL},
                                   Row{std::string("b"), std::string("Alfa"), null, -1LL},
                                   Row{std::string("c"), std::string("BETA"), -7.0, 3LL},
                                   Row{std::string("d"), null, 2.5, null},
                                   Row{std::string("e"), std::string("ÉPSILON"), 0.0, 10LL},
                               }));
    }

    //! IDs in the order the sort shows them.
    std::string shown(const TSortIndex& sort)
    {
        std::string ids;
        for (std::size_t row = 0; row < sort.size(); ++row) {
            auto scope = table.ReadRecord(static_cast<int>(sort.positionAt(row)) + 1);
            ids += table.FieldByName("ID").AsString();
            EXPECT_EQ(sort.sortedRowOf(sort.positionAt(row)), row);
        }
        return ids;
    }

    TSortIndex byColumn(const char* name, bool descending)
    {
        const TTableScan scan(table);
        return TSortIndex::byColumn(scan, *scan.column(name), descending);
    }

    TClientDataSet table{"cdsTeste"};
};

struct ColumnCase
{
    const char* column;
    bool descending;
    const char* ids;
};

class SortByColumn : public SortIndexTest, public testing::WithParamInterface<ColumnCase>
{
};

} // namespace

// Index order is e d c b a.
TEST_P(SortByColumn, OrdersByTheKeyAndKeepsIndexOrderAmongEqualKeys)
{
    const ColumnCase& c = GetParam();
    EXPECT_EQ(shown(byColumn(c.column, c.descending)), c.ids);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortByColumn,
    testing::Values(
        // "beta" and "BETA" are equal under folded case: index order (c before a).
        ColumnCase{"NAME", false, "dbcae"}, ColumnCase{"NAME", true, "ecabd"},
        // 2.5 twice (d before a), null first ascending, last descending.
        ColumnCase{"PRICE", false, "bceda"}, ColumnCase{"PRICE", true, "daecb"},
        ColumnCase{"QTY", false, "dbcae"}, ColumnCase{"QTY", true, "ecabd"}),
    [](const testing::TestParamInfo<ColumnCase>& info) {
        return std::string(info.param.column) + (info.param.descending ? "_desc" : "_asc");
    });

TEST_F(SortIndexTest, EmptySortIsTheIndexOrder)
{
    const TSortIndex none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(byColumn("PRICE", false).size(), 5U);
}

TEST_F(SortIndexTest, CallerKeysWithNaNAsNull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Keys per index position (e d c b a).
    EXPECT_EQ(shown(TSortIndex::byNumbers({1.0, nan, -2.0, 1.0, 0.5}, false)), "dcaeb");
    EXPECT_EQ(shown(TSortIndex::byNumbers({1.0, nan, -2.0, 1.0, 0.5}, true)), "ebacd");
    EXPECT_EQ(shown(TSortIndex::byTexts({"x", "", "A", "a", "b"}, false)), "dcbae");
}

TEST_F(SortIndexTest, ScanNeedsAnOpenTableAndSeesAppendedRows)
{
    table.Append();
    table.FieldByName("ID").SetAsString("z");
    table.FieldByName("PRICE").SetAsFloat(-100);
    table.Post();
    EXPECT_EQ(shown(byColumn("PRICE", false)), "bzceda");
    table.Close();
    EXPECT_THROW(TTableScan{table}, EDatabaseError);
}
