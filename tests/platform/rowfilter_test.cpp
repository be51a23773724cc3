// The row filter of TClientDataSet: a subset of the stored rows shown through the active index,
// with navigation, Locate, editing and scans by position on the shown rows only.
#include "clientdataset.h"
#include "packetbuilder.h"
#include "tablescan.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::test::makePacket;

namespace {

const std::vector<TPacketField> kFields = {{"ID", TFieldType::String, 4},
                                           {"NAME", TFieldType::String, 10},
                                           {"PRICE", TFieldType::Float, 0}};

//! A bound control: reads the current row whenever it hears of a change, as a grid does.
class RecNoReader : public TDataLink
{
public:
    explicit RecNoReader(TClientDataSet& table) : m_table(table) {}
    void dataSetChanged() override { recNos.push_back(m_table.RecNo()); }
    void dataSetScrolled() override { recNos.push_back(m_table.RecNo()); }
    std::vector<int> recNos;

private:
    TClientDataSet& m_table;
};

//! Stored rows 0..4 are A..E; the index orders them by NAME: E D C B A.
class RowFilter : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const TPacketField& f : kFields)
            t.AddField(f.name, f.type, f.size);
        t.AddIndex({"BYNAME", "NAME", "", false});
        t.SetIndexName("BYNAME");
        t.LoadFromPacket(makePacket(kFields, {{std::string("A"), std::string("e"), 1.0},
                                              {std::string("B"), std::string("d"), 2.0},
                                              {std::string("C"), std::string("c"), 3.0},
                                              {std::string("D"), std::string("b"), 4.0},
                                              {std::string("E"), std::string("a"), 5.0}}));
        t.AfterScroll = [this](TClientDataSet&) { ++scrolls; };
        source.SetDataSet(&t);
        source.addLink(&reader);
    }
    void TearDown() override { source.removeLink(&reader); }

    //! IDs in navigation order.
    std::string shown()
    {
        std::string out;
        for (t.First(); !t.Eof(); t.Next())
            out += t.FieldByName("ID").AsString();
        return out;
    }

    TClientDataSet t{"cdsTeste"};
    TDataSource source{"dtsTeste"};
    RecNoReader reader{t};
    int scrolls = 0;
};

} // namespace

TEST_F(RowFilter, ShowsTheFlaggedRowsInIndexOrder)
{
    t.SetRowFilter({1, 0, 1, 0, 1});
    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(shown(), "ECA");
    t.Verify();
    // Rows beyond the flags are shown; the stored rows are all still there.
    t.SetRowFilter({0, 0});
    EXPECT_EQ(shown(), "EDC");
    const TTableScan scan(t);
    EXPECT_EQ(scan.storedRows(), 5U);
    EXPECT_EQ(scan.positionCount(), 3U);
    EXPECT_EQ(scan.rowAt(0), 4U);
    t.SetRowFilter({});
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(shown(), "EDCBA");
}

TEST_F(RowFilter, KeepsAShownCurrentRowAndLeavesAHiddenOne)
{
    ASSERT_TRUE(t.Locate("ID", {std::string("C")}));
    ASSERT_EQ(t.RecNo(), 3);
    scrolls = 0;
    reader.recNos.clear();
    t.SetRowFilter({1, 0, 1, 1, 0}); // D C A
    EXPECT_EQ(t.FieldByName("ID").AsString(), "C");
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(reader.recNos, std::vector<int>({2}));
    // B A: C is hidden, the first row shown is current, and a listener already sees it there.
    t.SetRowFilter({1, 1, 0, 0, 0});
    EXPECT_EQ(t.FieldByName("ID").AsString(), "B");
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(reader.recNos, std::vector<int>({2, 1, 1}));
    t.SetRowFilter({0, 0, 0, 0, 0});
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(reader.recNos.back(), 0);
    t.Verify();
}

TEST_F(RowFilter, LocateAndSortByPositionSeeOnlyShownRows)
{
    t.SetRowFilter({1, 0, 1, 0, 1});
    EXPECT_FALSE(t.Locate("ID", {std::string("B")}));
    EXPECT_TRUE(t.Locate("ID", {std::string("A")}));
    EXPECT_EQ(t.RecNo(), 3);
    // Another index keeps the filter.
    t.AddIndex({"BYPRICE", "PRICE", "PRICE", false});
    t.SetIndexName("BYPRICE");
    EXPECT_EQ(shown(), "ECA");
    t.SetIndexName("");
    EXPECT_EQ(shown(), "ACE");
}

TEST_F(RowFilter, EditsAndUndoUnderAFilter)
{
    t.SetRowFilter({1, 1, 1, 1, 0});
    ASSERT_TRUE(t.Locate("ID", {std::string("D")}));
    t.Edit();
    t.FieldByName("NAME").SetAsString("z"); // moves D to the end of the order
    t.Post();
    EXPECT_EQ(shown(), "CBAD");
    t.Verify();
    // A hidden row changed earlier is restored without entering the order.
    t.SetRowFilter({1, 1, 1, 0, 1});
    t.CancelUpdates();
    t.Verify();
    EXPECT_EQ(shown(), "ECBA");
    t.SetRowFilter({});
    EXPECT_EQ(shown(), "EDCBA");
}

TEST_F(RowFilter, ALoadShowsEveryRow)
{
    t.SetRowFilter({0, 0, 0, 0, 1});
    t.LoadFromPacket(makePacket(kFields, {{std::string("X"), std::string("x"), 1.0},
                                          {std::string("Y"), std::string("y"), 1.0}}));
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(shown(), "XY");
}
