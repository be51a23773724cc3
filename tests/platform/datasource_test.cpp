/*
 * Checks which notifications a client dataset sends through a data source to its links and
 * handlers, and in what order. A recording link turns each callback into a word, and tests compare
 * the joined words with an expected sentence after driving the table through loading, moving,
 * editing, posting and closing. The fixture wires table, source and link together before any rows
 * exist, so a test loads its own rows first. The last test builds its own objects to control which
 * one dies first.
 */
#include "clientdataset.h"
#include "packetbuilder.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::test::makePacket;

namespace {

//! A data link that writes down what it is told.
class RecordingLink : public TDataLink
{
public:
    void activeChanged() override { calls.push_back("active"); }
    void dataSetChanged() override { calls.push_back("dataSet"); }
    void dataSetScrolled() override { calls.push_back("scrolled"); }
    void recordChanged(TField* field) override
    {
        // A null field is logged as "record:-", so the callback can be recorded without
        // dereferencing it.
        calls.push_back("record:" + (field ? field->FieldName() : std::string("-")));
    }
    void stateChanged() override { calls.push_back("state"); }

    // Joins the log with single spaces and empties it, so each expectation covers only what
    // happened since the previous take; an empty string means silence.
    std::string take()
    {
        std::string out;
        for (const std::string& c : calls) {
            out += (out.empty() ? "" : " ") + c;
        }
        calls.clear();
        return out;
    }

    std::vector<std::string> calls;
};

class Bound : public ::testing::Test
{
protected:
    Bound() : t("cdsProduto"), source("dtsPadrao")
    {
        t.AddField("ID", TFieldType::String, 4);
        t.AddField("VRPRECOVNDORDEM", TFieldType::Float);
        source.SetDataSet(&t);
        source.addLink(&link);
        // Assigned after the table is attached, so attaching adds nothing to dataChanges. A "-"
        // entry is a change that names no single field.
        source.OnDataChange = [this](TDataSource&, TField* f) {
            dataChanges.push_back(f ? f->FieldName() : "-");
        };
        // Drops whatever wiring reported, so tests start from an empty log.
        link.calls.clear();
    }
    void load(int rows)
    {
        std::vector<platform::test::Row> data;
        for (int i = 1; i <= rows; ++i) {
            // load(3) gives the rows ("1", 1.0), ("2", 2.0) and ("3", 3.0).
            data.push_back({std::to_string(i), static_cast<double>(i)});
        }
        t.LoadFromPacket(makePacket(
            {{"ID", TFieldType::String, 4}, {"VRPRECOVNDORDEM", TFieldType::Float}}, data));
    }

    TClientDataSet t;
    TDataSource source;
    RecordingLink link;
    std::vector<std::string> dataChanges;
};

} // namespace

TEST_F(Bound, LinksHearOpeningScrollingEditingAndClosing)
{
    load(3);
    EXPECT_EQ(link.take(), "active state dataSet");
    EXPECT_EQ(source.State(), TDataSetState::Browse);
    t.Next();
    EXPECT_EQ(link.take(), "scrolled");
    t.Edit();
    t.FieldByName("VRPRECOVNDORDEM").SetAsFloat(9);
    EXPECT_EQ(link.take(), "state record:VRPRECOVNDORDEM");
    EXPECT_EQ(source.State(), TDataSetState::Edit);
    t.Post();
    EXPECT_EQ(link.take(), "state dataSet");
    t.Close();
    EXPECT_EQ(link.take(), "active state");
    EXPECT_EQ(source.State(), TDataSetState::Inactive);
    // The four entries come from the load, the scroll, the field assignment and the post. Opening,
    // closing and state changes add none by themselves.
    EXPECT_EQ(dataChanges, (std::vector<std::string>{"-", "-", "VRPRECOVNDORDEM", "-"}));
}

TEST_F(Bound, StateChangeHandlerSeesTheNewStateBeforeTheAfterEvent)
{
    load(2);
    std::vector<std::string> order;
    source.OnStateChange = [&](TDataSource& d) {
        order.push_back(d.State() == TDataSetState::Browse ? "browse" : "other");
    };
    t.AfterPost = [&](TClientDataSet&) { order.push_back("AfterPost"); };
    t.Edit();
    t.Post();
    EXPECT_EQ(order, (std::vector<std::string>{"other", "browse", "AfterPost"}));
}

TEST_F(Bound, DisableControlsBatchesEverythingIntoOneChange)
{
    load(5);
    link.calls.clear();
    dataChanges.clear();
    int scrolls = 0;
    t.AfterScroll = [&](TClientDataSet&) { ++scrolls; };
    t.DisableControls();
    t.DisableControls(); // nested
    for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        t.FieldByName("VRPRECOVNDORDEM").SetAsFloat(0);
        t.Post();
    }
    // Two disables need two enables: this one lowers the nesting from 2 to 1, so links stay
    // silent.
    t.EnableControls();
    EXPECT_TRUE(t.ControlsDisabled());
    EXPECT_EQ(link.take(), "");
    t.EnableControls();
    EXPECT_FALSE(t.ControlsDisabled());
    // No "state" appears because every Edit was posted, leaving the table in Browse as it was
    // before disabling.
    EXPECT_EQ(link.take(), "dataSet");
    EXPECT_EQ(dataChanges, std::vector<std::string>{"-"});
    // Five rows give four moves, 1 to 2 up to 4 to 5; the last Next only reaches Eof.
    EXPECT_EQ(scrolls, 4); // table events still run
    t.EnableControls();    // unbalanced: ignored
    EXPECT_EQ(link.take(), "");
}

TEST_F(Bound, DisabledControlsHearTheStateThatChangedMeanwhile)
{
    load(1);
    link.calls.clear();
    t.DisableControls();
    t.Edit();
    t.EnableControls();
    EXPECT_EQ(link.take(), "state dataSet");
    t.DisableControls();
    t.EnableControls(); // nothing happened
    EXPECT_EQ(link.take(), "");
}

TEST(DataSource, DetachesFromTablesThatGoAwayAndTheReverse)
{
    RecordingLink link;
    // Held by pointer so the table can be destroyed while a source is still attached.
    auto table = std::make_unique<TClientDataSet>("cdsA");
    table->AddField("A", TFieldType::String, 1);
    {
        TDataSource source("dtsA");
        source.SetDataSet(table.get());
        table->CreateDataSet(); // tells the source, which is alive
    }
    table->Close(); // the source is gone: nothing to tell, nothing to crash
    TDataSource source("dtsB");
    source.addLink(&link);
    source.SetDataSet(table.get());
    // The table is closed when attached, so no "dataSet" follows.
    EXPECT_EQ(link.take(), "active state");
    table.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(source.State(), TDataSetState::Inactive);
    source.removeLink(&link);
}
