/*
 * Exercises TClientDataSet through its public calls: index orders, packet loads, navigation and
 * events, Locate, the change log, field values and calculated fields. The usual path is to build a
 * JSON packet from rows with makePacket, load it, act on the table, and then compare the IDs in
 * index order, the current row or the logged events with fixed expectations. ItemTable supplies a
 * table with item fields and two view indexes, and EventLog adds handlers that write event names
 * to a list. Two of the Locate tests instead compute the expected row by reading the table row by
 * row. Random data comes from generators with fixed seeds, so a failure repeats on the next run.
 */
#include "clientdataset.h"
#include "errors.h"
#include "packetbuilder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace platform;
using platform::test::makePacket;
using platform::test::Row;

namespace {

// Wraps the text in a std::string so that the variant holds text with its own storage. The
// argument must not be a null pointer; a null cell is written as {} or TVariant{} instead.
TVariant s(const char* text)
{
    return std::string(text);
}

// The item fields that take part in the orders of the two views, plus an id to tell rows apart.
const std::vector<TPacketField> kItemFields = {
    {"ID", TFieldType::String, 4},           {"NMPRODUTO", TFieldType::String, 50},
    {"CDARVPROD", TFieldType::String, 20},   {"PRECO", TFieldType::Float, 0},
    {"CDMARCA", TFieldType::String, 5},      {"NMFANTFORN", TFieldType::String, 40},
    {"VRPRECUNIITM", TFieldType::Float, 0},  {"DTINIVALITM", TFieldType::DateTime, 0},
    {"NMRAZSOCFORN", TFieldType::String, 40}};

// Gives the table the same names, types and sizes as the packets built from kItemFields, so a
// packet loads without a missing column unless a test alters the list first.
void addItemFields(TClientDataSet& t)
{
    for (const TPacketField& f : kItemFields) {
        t.AddField(f.name, f.type, f.size);
    }
}

// The entries of an index are its name, the key fields split by semicolons, the descending fields
// and the case-insensitive flag. The two names differ by one letter, ORDENA and ORDERNA, and the
// second puts the supplier's NMFANTFORN before the keys of the first.
void addViewIndexes(TClientDataSet& t)
{
    t.AddIndex({"ORDENA", "NMPRODUTO;CDARVPROD;PRECO;CDMARCA", "", false});
    t.AddIndex({"ORDERNA", "NMFANTFORN;NMPRODUTO;CDARVPROD;PRECO;CDMARCA", "", false});
}

// The cells are positional and must follow kItemFields: price fills PRECO, the fourth column,
// while unit fills VRPRECUNIITM, the seventh. The date and the last text are the same for all rows
// built here. A change in the field order must be repeated here and wherever a test indexes the
// list or a row by number.
Row item(const char* id, const char* product, const char* code, double price, const char* brand,
         const char* supplier, double unit = 10.0)
{
    return {s(id), s(product), s(code), price, s(brand), s(supplier), unit, 46000.0, s("RAZAO")};
}

//! The ID column of every row in the table's current order.
std::string ids(TClientDataSet& t)
{
    std::string out;
    for (int r = 1; r <= t.RecordCount(); ++r) {
        // The scope redirects field reads to row r, counted from 1, and puts the current row back
        // when it ends. Without holding it in a variable the redirection would end before the
        // field is read.
        auto scope = t.ReadRecord(r);
        out += out.empty() ? "" : ",";
        out += t.FieldByName("ID").AsString();
    }
    return out;
}

// Turns the outcome of a load into text that a test can compare. It catches just EDatabaseError,
// so an exception of an unrelated type leaves the function and fails the test.
std::string loadError(TClientDataSet& t, const std::string& json)
{
    try {
        t.LoadFromPacket(json);
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

// The index is chosen while the table is still closed, so the first load already arrives in ORDENA
// order. GoogleTest builds a new fixture for each test, so rows, formats and handlers do not carry
// over.
class ItemTable : public ::testing::Test
{
protected:
    ItemTable() : t("cdsProduto")
    {
        addItemFields(t);
        addViewIndexes(t);
        t.SetIndexName("ORDENA");
    }
    void load(const std::vector<Row>& rows) { t.LoadFromPacket(makePacket(kItemFields, rows)); }

    TClientDataSet t;
};

} // namespace

// ---- Index orders ---------------------------------------------------------------------------

struct OrderCase
{
    const char* name;
    const char* index;
    std::vector<Row> rows;
    const char* expected; //!< IDs in index order
};

TEST_F(ItemTable, IndexOrders)
{
    // In the first case ABACATE puts 5 in front; among the ARROZ rows code 100 precedes 200, and
    // within code 100 price 7 precedes 9, with brand A before Z splitting the tie. That gives
    // 5,4,3,2,1. In the case with nulls, ZEBU precedes arroz because capitals have lower code
    // points, and É lies above both.
    const std::vector<OrderCase> cases = {
        {"same product name: by code, then sort price, then brand",
         "ORDENA",
         {item("1", "ARROZ", "200", 5, "B", "S"), item("2", "ARROZ", "100", 9, "B", "S"),
          item("3", "ARROZ", "100", 7, "Z", "S"), item("4", "ARROZ", "100", 7, "A", "S"),
          item("5", "ABACATE", "999", 1, "A", "S")},
         "5,4,3,2,1"},
        {"supplier view: trade name first",
         "ORDERNA",
         {item("1", "ARROZ", "1", 1, "A", "ZETA"), item("2", "BISCOITO", "1", 1, "A", "ALFA"),
          item("3", "ARROZ", "1", 1, "A", "ALFA")},
         "3,2,1"},
        {"equal keys keep packet order",
         "ORDENA",
         {item("1", "ARROZ", "1", 1, "A", "S"), item("2", "ARROZ", "1", 1, "A", "T"),
          item("3", "ARROZ", "1", 1, "A", "U"), item("0", "AAA", "1", 1, "A", "U")},
         "0,1,2,3"},
        {"nulls first, then code point order (upper case before lower, accents last)",
         "ORDENA",
         {item("1", "arroz", "1", 1, "A", "S"),
          item("2", "ÉCLAIR", "1", 1, "A", "S"),
          item("3", "ZEBU", "1", 1, "A", "S"),
          {s("4"), {}, s("1"), 1.0, s("A"), s("S"), 1.0, 1.0, {}}},
         "4,3,1,2"},
        {"no index: packet order",
         "",
         {item("2", "B", "1", 1, "A", "S"), item("1", "A", "1", 1, "A", "S")},
         "2,1"},
    };
    for (const OrderCase& c : cases) {
        // All cases share one table. The index changes while the rows of the previous case are
        // still loaded, then load replaces them; an empty name switches sorting off.
        t.SetIndexName(c.index);
        load(c.rows);
        t.Verify();
        EXPECT_EQ(ids(t), c.expected) << c.name;
        // After a load the current row is the first in index order, not the first in the packet.
        EXPECT_EQ(t.RecNo(), 1) << c.name;
        // Takes the first character of the expected list as the first ID, which works while the
        // IDs in the cases have one character.
        EXPECT_EQ(t.FieldByName("ID").AsString(), std::string(c.expected).substr(0, 1)) << c.name;
    }
}

TEST(ClientDataSet, DescendingIndexOnAPacketColumnWithoutField)
{
    TClientDataSet t("cdsListasPr");
    // The packet below has no NRSEMINI column, and the load accepts that because the field is
    // calculated.
    t.AddField("NRSEMINI", TFieldType::Integer, 0, TFieldKind::Calculated);
    t.AddField("CDOPERADOR", TFieldType::String, 12);
    t.AddField("DTINIVALITM", TFieldType::String, 10);
    // The third entry repeats DATA to make that key descending. DATA has no field in the table, so
    // the index has to sort on the packet's column directly.
    t.AddIndex({"cdsListasPrIndex1", "DATA", "DATA", false});
    t.SetIndexName("cdsListasPrIndex1");
    std::vector<TPacketField> fields = {{"CDOPERADOR", TFieldType::String, 12},
                                        {"DTINIVALITM", TFieldType::String, 10},
                                        {"DATA", TFieldType::DateTime, 0}};
    // B and D share 46371, the highest date, so they lead; C with 46364 and A with 46357 follow.
    // Descending order turns the dates round but not the ties: B stays ahead of D as in the
    // packet.
    t.LoadFromPacket(makePacket(fields, {{s("A"), s("01/12/2026"), 46357.0},
                                         {s("B"), s("15/12/2026"), 46371.0},
                                         {s("C"), s("08/12/2026"), 46364.0},
                                         {s("D"), s("15/12/2026"), 46371.0}}));
    t.Verify();
    std::string order;
    for (t.First(); !t.Eof(); t.Next()) {
        order += t.FieldByName("CDOPERADOR").AsString();
    }
    EXPECT_EQ(order, "BDCA"); // newest first; equal dates keep packet order
    t.First();
    // ColumnValue reaches packet columns that have no field, while FindField answers nullptr for
    // the same name. A name that is in neither place raises in ColumnValue.
    EXPECT_EQ(t.ColumnValue("DATA"), TVariant(46371.0));
    EXPECT_EQ(t.FindField("DATA"), nullptr);
    EXPECT_THROW(t.ColumnValue("NADA"), EDatabaseError);
}

// Folded to upper case the keys are A, B, ÉA and ÉB, which gives the expected order. Folding
// serves the comparison alone; the field still returns the text in its stored case.
TEST(ClientDataSet, CaseInsensitiveIndexFoldsAccentedLetters)
{
    TClientDataSet t("t");
    t.AddField("N", TFieldType::String, 10);
    t.AddIndex({"I", "N", "", true});
    t.SetIndexName("I");
    t.LoadFromPacket(
        makePacket({{"N", TFieldType::String, 10}}, {{s("éb")}, {s("Éa")}, {s("b")}, {s("A")}}));
    std::string order;
    for (t.First(); !t.Eof(); t.Next()) {
        order += t.FieldByName("N").AsString() + " ";
    }
    EXPECT_EQ(order, "A b Éa éb ");
}

// Inserts rows one at a time into a sorted table, with few distinct names, codes and prices so
// that equal keys are frequent and ties have to be placed too.
TEST_F(ItemTable, AppendedRowsTakeTheirPlaceInTheIndex)
{
    load({item("1", "MILHO", "1", 1, "A", "S")});
    std::mt19937 rng(3);
    const char* names[] = {"ARROZ", "FEIJAO", "MILHO", "ZIMBRO", "CAFE"};
    for (int i = 0; i < 300; ++i) {
        t.Append();
        t.FieldByName("ID").SetAsString(std::to_string(i % 1000));
        t.FieldByName("NMPRODUTO").SetAsString(names[rng() % 5]);
        t.FieldByName("CDARVPROD").SetAsString(std::to_string(rng() % 10));
        t.FieldByName("PRECO").SetAsFloat(static_cast<double>(rng() % 3));
        // Post is the step that gives the row its place, since the key fields are still being
        // filled before it.
        t.Post();
    }
    t.Verify();
    ASSERT_EQ(t.RecordCount(), 301);
    // Each row must not sort before its predecessor.
    std::string previous;
    for (t.First(); !t.Eof(); t.Next()) {
        // Comparing the joined text agrees with comparing the columns because codes have one digit
        // and none of the names is the start of another. Price is left out, so rows with the same
        // name and code give equal keys, hence the less-or-equal check.
        std::string key =
            t.FieldByName("NMPRODUTO").AsString() + "|" + t.FieldByName("CDARVPROD").AsString();
        EXPECT_LE(previous, key);
        previous = key;
    }
    t.Verify();
}

// Renaming ARROZ to ZIMBRO moves row 1 from the first place to the third. The cursor stays with
// the record rather than with the position, so RecNo goes from 1 to 3.
TEST_F(ItemTable, EditingAnIndexKeyMovesTheRow)
{
    load({item("1", "ARROZ", "1", 1, "A", "S"), item("2", "BATATA", "1", 1, "A", "S"),
          item("3", "CAFE", "1", 1, "A", "S")});
    t.First();
    t.Edit();
    t.FieldByName("NMPRODUTO").SetAsString("ZIMBRO");
    t.Post();
    t.Verify();
    EXPECT_EQ(ids(t), "2,3,1");
    EXPECT_EQ(t.FieldByName("ID").AsString(), "1"); // still the current row
    EXPECT_EQ(t.RecNo(), 3);
    // Prior walks the new order, where CAFE, ID 3, now stands right before ZIMBRO.
    t.Prior();
    EXPECT_EQ(t.FieldByName("ID").AsString(), "3");
}

// Under ORDERNA the supplier ALFA comes before ZETA, so the current record, ID 1, drops from
// position 1 to 2 while staying current.
TEST_F(ItemTable, ChangingTheActiveIndexKeepsTheCurrentRow)
{
    load({item("1", "ARROZ", "1", 1, "A", "ZETA"), item("2", "BATATA", "1", 1, "A", "ALFA")});
    t.First();
    ASSERT_EQ(t.FieldByName("ID").AsString(), "1");
    t.SetIndexName("ORDERNA");
    t.Verify();
    EXPECT_EQ(t.FieldByName("ID").AsString(), "1");
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_THROW(t.SetIndexName("NADA"), EDatabaseError);
}

// ---- Packet loads ---------------------------------------------------------------------------

TEST_F(ItemTable, FailedLoadLeavesTheTableAsItWas)
{
    // The cursor is moved off the first row before the bad loads, because a table that was reset
    // by mistake would also stand on row 1 and go unnoticed.
    load({item("1", "ARROZ", "1", 1, "A", "S"), item("2", "BATATA", "1", 1, "A", "S"),
          item("3", "CAFE", "1", 1, "A", "S")});
    t.Next();
    ASSERT_EQ(t.RecNo(), 2);
    int events = 0;
    // The handlers are attached after the good load and the move, so the counter covers the
    // failing loads alone.
    t.BeforeClose = [&](TClientDataSet&) { ++events; };
    t.AfterScroll = [&](TClientDataSet&) { ++events; };

    std::vector<TPacketField> noPrice = kItemFields;
    // Position 3 of kItemFields is PRECO. The packet made from this list has no rows either, so
    // the missing column must be noticed from the column list.
    noPrice.erase(noPrice.begin() + 3);
    std::vector<TPacketField> longName = kItemFields;
    // With size 0 the packet's own column does not state the limit of 50, which leaves it to the
    // table's field to refuse the text. The name has 51 letters of two bytes each, and the message
    // counts 51 characters, not 102 bytes.
    longName[1].size = 0;
    std::string tooLong = makePacket(
        longName,
        {item("9", "ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ", "1", 1, "A", "S")});
    const std::vector<std::pair<std::string, std::string>> bad = {
        {makePacket(noPrice, {}), "Campo 'PRECO' ausente no pacote de dados de cdsProduto."},
        {tooLong, "o texto do campo 'NMPRODUTO' na linha 1 tem 51 caracteres, o máximo é 50"},
        {R"({"fields":[)", "malformado"},
    };
    // The three packets fail for a missing column, a value that is too long and broken JSON. After
    // each one the rows, the cursor and the open state must be those from before the load.
    for (const auto& [json, message] : bad) {
        EXPECT_NE(loadError(t, json).find(message), std::string::npos) << message;
        t.Verify();
        EXPECT_TRUE(t.Active());
        EXPECT_EQ(t.RecordCount(), 3);
        EXPECT_EQ(t.RecNo(), 2);
        EXPECT_EQ(t.FieldByName("ID").AsString(), "2");
        EXPECT_EQ(ids(t), "1,2,3");
    }
    // A zero here means that a packet is checked before the open table is closed for it. It also
    // shows that the ReadRecord calls inside ids fire no AfterScroll. The check has to precede the
    // Close below, which fires BeforeClose.
    EXPECT_EQ(events, 0);

    t.Close();
    // Starting from a closed table, a failed load must leave it closed rather than open and empty.
    EXPECT_NE(loadError(t, makePacket(noPrice, {})), "(no error)");
    EXPECT_FALSE(t.Active());
    t.Verify();
}

// The fields alone would accept this packet, as DATA is not among them. The active index needs
// that column to sort, so the load is refused with a message that names the index as well as the
// column.
TEST(ClientDataSet, LoadNeedsTheColumnsOfTheActiveIndex)
{
    TClientDataSet t("cdsListasPr");
    t.AddField("CDOPERADOR", TFieldType::String, 12);
    t.AddIndex({"cdsListasPrIndex1", "DATA", "DATA", false});
    t.SetIndexName("cdsListasPrIndex1");
    std::string message =
        loadError(t, makePacket({{"CDOPERADOR", TFieldType::String, 12}}, {{s("A")}}));
    EXPECT_EQ(message, "Campo 'DATA' do índice cdsListasPrIndex1 ausente no pacote de dados de "
                       "cdsListasPr.");
    EXPECT_FALSE(t.Active());
}

TEST(ClientDataSet, TableWithoutFieldsTakesThemFromThePacket)
{
    TClientDataSet t("cdsParaSupri");
    t.LoadFromPacket(
        makePacket({{"IDUTMENPRECLT", TFieldType::String, 1}, {"QT", TFieldType::Integer, 0}},
                   {{s("S"), 3LL}}));
    ASSERT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(t.FieldByName("IDUTMENPRECLT").AsString(), "S");
    EXPECT_EQ(t.FieldByName("IDUTMENPRECLT").Size(), 1);
    EXPECT_EQ(t.FieldByName("QT").AsInteger(), 3);
    t.Verify();
    // A packet of the same columns keeps the fields.
    const TField* kept = &t.FieldByName("QT");
    // A reload with the same columns must keep the same TField objects, since callers may hold
    // references to them; comparing addresses checks this, where comparing names would not.
    t.LoadFromPacket(
        makePacket({{"IDUTMENPRECLT", TFieldType::String, 1}, {"QT", TFieldType::Integer, 0}},
                   {{s("N"), 4LL}}));
    ASSERT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(&t.FieldByName("QT"), kept);
    EXPECT_EQ(t.FieldByName("IDUTMENPRECLT").AsString(), "N");
    EXPECT_EQ(t.FieldByName("QT").AsInteger(), 4);
    // The next packet brings its own columns.
    t.LoadFromPacket(makePacket({{"OUTRO", TFieldType::Float, 0}}, {{1.5}}));
    // The fields of the earlier packets are gone, so the pointer kept above must not be used from
    // here on.
    ASSERT_EQ(t.FieldCount(), 1);
    EXPECT_EQ(t.FieldByName("OUTRO").AsFloat(), 1.5);
}

TEST_F(ItemTable, SavedPacketLoadsIntoAnotherTable)
{
    load({item("1", "ARROZ", "1", 1.25, "A", "S"), item("2", "Açaí", "2", 2, "B", "T")});
    t.First();
    t.Edit();
    t.FieldByName("NMRAZSOCFORN").Clear();
    t.Post();
    TClientDataSet copy("copy");
    // The target has no fields and takes them from the saved packet, so this covers the columns as
    // well as the cells: a null stays null, 1.25 keeps its fraction and accented text comes back
    // unchanged.
    copy.LoadFromPacket(t.SaveToPacket());
    ASSERT_EQ(copy.RecordCount(), 2);
    copy.First();
    EXPECT_TRUE(copy.FieldByName("NMRAZSOCFORN").IsNull());
    EXPECT_EQ(copy.FieldByName("PRECO").AsFloat(), 1.25);
    copy.Next();
    EXPECT_EQ(copy.FieldByName("NMPRODUTO").AsString(), "Açaí");
}

// Open needs a structure made earlier by a load or by CreateDataSet; field definitions alone are
// not enough. Close keeps that structure, which is why the second Open succeeds.
TEST(ClientDataSet, OpenWithoutDataRaises)
{
    TClientDataSet t("cdsX");
    t.AddField("A", TFieldType::String, 3);
    EXPECT_THROW(t.Open(), EDatabaseError);
    t.CreateDataSet();
    t.Close();
    t.Open(); // a created table reopens empty
    EXPECT_TRUE(t.Active());
    EXPECT_TRUE(t.IsEmpty());
}

// ---- Navigation and events -------------------------------------------------------------------

class EventLog : public ItemTable
{
protected:
    EventLog()
    {
        // Builds one handler per event: the outer lambda takes the name and returns a lambda that
        // logs it. The pointer is stored as it is, which holds because the names passed in are
        // string literals.
        auto record = [this](const char* name) {
            return [this, name](TClientDataSet&) { log.push_back(name); };
        };
        t.AfterOpen = record("AfterOpen");
        t.BeforeClose = record("BeforeClose");
        t.AfterClose = record("AfterClose");
        t.AfterScroll = record("AfterScroll");
        t.BeforePost = record("BeforePost");
        t.AfterPost = record("AfterPost");
        t.AfterCancel = record("AfterCancel");
        // The source is attached before its handler is set, so attaching it cannot add an entry to
        // the log.
        source.SetDataSet(&t);
        source.OnStateChange = [this](TDataSource& d) {
            // The array is indexed by the numeric value of the state, so its names must stay in
            // the order of the TDataSetState values, and a new state needs an entry here.
            const char* names[] = {"Inactive", "Browse", "Edit", "Insert", "CalcFields"};
            log.push_back(std::string("state:") + names[static_cast<int>(d.State())]);
        };
    }
    // Joins the logged names with blanks and empties the list, so each check sees just what
    // happened since the previous one. An empty result therefore means that nothing fired.
    std::string take()
    {
        std::string out;
        for (const std::string& e : log) {
            out += (out.empty() ? "" : " ") + e;
        }
        log.clear();
        return out;
    }

    // As a member of the derived class, the source is destroyed before the table it is attached
    // to, which belongs to the base.
    TDataSource source{"dtsPadrao"};
    std::vector<std::string> log;
};

TEST_F(EventLog, EventsFireInTheDocumentedOrder)
{
    const std::vector<Row> rows = {item("1", "A", "1", 1, "A", "S"),
                                   item("2", "B", "1", 1, "A", "S"),
                                   item("3", "C", "1", 1, "A", "S")};
    load(rows);
    // The state is already Browse when AfterOpen runs, so its handler can read rows; AfterScroll
    // then reports the first current row.
    EXPECT_EQ(take(), "state:Browse AfterOpen AfterScroll");

    t.Next();
    EXPECT_EQ(take(), "AfterScroll");
    t.Last();
    EXPECT_EQ(take(), "AfterScroll");
    t.Next(); // already on the last row: no move, no event
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(t.Eof());
    // Row 3 is current already, so going to it again counts as no move.
    t.SetRecNo(3);
    EXPECT_EQ(take(), "");
    t.First();
    EXPECT_EQ(take(), "AfterScroll");
    EXPECT_TRUE(t.Bof());

    t.Edit();
    t.FieldByName("VRPRECUNIITM").SetAsFloat(5);
    EXPECT_EQ(take(), "state:Edit");
    t.Post();
    // The state changes between the two events: BeforePost still runs in the editing state,
    // AfterPost already in Browse.
    EXPECT_EQ(take(), "BeforePost state:Browse AfterPost");

    t.Append();
    // Append changes the state but reports no scroll, and neither does the Post that follows,
    // although the new row becomes current.
    EXPECT_EQ(take(), "state:Insert");
    t.FieldByName("ID").SetAsString("4");
    t.FieldByName("NMPRODUTO").SetAsString("D");
    t.Post();
    EXPECT_EQ(take(), "BeforePost state:Browse AfterPost");
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(t.RecNo(), 4);

    t.Edit();
    t.FieldByName("NMPRODUTO").SetAsString("Z");
    t.Cancel();
    EXPECT_EQ(take(), "state:Edit state:Browse AfterCancel");
    EXPECT_EQ(t.FieldByName("NMPRODUTO").AsString(), "D");

    // Cancelling an insert drops the unfinished row and goes back to the row that was current
    // before, here ID 4.
    t.Insert();
    t.Cancel();
    EXPECT_EQ(take(), "state:Insert state:Browse AfterCancel");
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(t.FieldByName("ID").AsString(), "4");

    // Moving while editing posts first.
    t.Edit();
    t.FieldByName("VRPRECUNIITM").SetAsFloat(8);
    t.First();
    EXPECT_EQ(take(), "state:Edit BeforePost state:Browse AfterPost AfterScroll");

    ASSERT_TRUE(t.Locate("NMPRODUTO", {s("C")}));
    EXPECT_EQ(take(), "AfterScroll");
    // Finding the row that is already current returns true but fires nothing, so the result of
    // Locate must not be inferred from AfterScroll.
    ASSERT_TRUE(t.Locate("NMPRODUTO", {s("C")}));
    EXPECT_EQ(take(), "");

    t.Delete();
    EXPECT_EQ(take(), "AfterScroll");
    // With C deleted, the row after it, D with ID 4, moves up and becomes current. That is
    // reported as a scroll without a state change.
    EXPECT_EQ(t.FieldByName("ID").AsString(), "4");

    load(rows); // reloading an open table closes it first
    EXPECT_EQ(take(), "BeforeClose state:Inactive AfterClose state:Browse AfterOpen AfterScroll");

    t.Close();
    EXPECT_EQ(take(), "BeforeClose state:Inactive AfterClose");
    t.Close();
    EXPECT_EQ(take(), "");
}

// AfterScroll fires on opening even when there is no row to stand on, so its handlers must cope
// with RecNo 0. Bof and Eof are both true, moves do nothing, and fields read as null instead of
// raising.
TEST_F(EventLog, EmptyPacketOpensWithoutRowsAndStillScrolls)
{
    load({});
    EXPECT_EQ(take(), "state:Browse AfterOpen AfterScroll");
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 0);
    t.Next();
    t.Last();
    EXPECT_EQ(take(), "");
    EXPECT_FALSE(t.Locate("NMPRODUTO", {s("A")}));
    EXPECT_TRUE(t.FieldByName("NMPRODUTO").IsNull());
}

// MoveBy returns the steps really taken, with their sign: from row 1 a move of 5 gives 2 and sets
// Eof, then -1 leads to row 2 and clears it, and -9 gives -1 and sets Bof.
TEST_F(ItemTable, MoveByStopsAtTheEnds)
{
    load({item("1", "A", "1", 1, "A", "S"), item("2", "B", "1", 1, "A", "S"),
          item("3", "C", "1", 1, "A", "S")});
    EXPECT_EQ(t.MoveBy(5), 2);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.MoveBy(-1), -1);
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.MoveBy(-9), -1);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
}

// ---- Locate -----------------------------------------------------------------------------------

struct LocateCase
{
    const char* name;
    const char* fields;
    std::vector<TVariant> values;
    // Given in the order partialKey, caseInsensitive, so {true, false} means partial and
    // case-sensitive.
    TLocateOptions options;
    const char* expectedId; //!< nullptr: no match, the current row stays
};

TEST_F(ItemTable, LocateSemantics)
{
    // Sorted by ORDENA the IDs stand as 5,1,2,4,3: code 099 precedes 100, and FEIJÃO precedes
    // Feijão. The expected IDs below are the first matches in that order, not in the order written
    // here.
    load({item("1", "ARROZ BRANCO", "100", 5, "A", "Zeta"),
          item("2", "ARROZ INTEGRAL", "101", 7, "B", "alfa"),
          item("3", "Feijão", "102", 7, "C", "ALFA"), item("4", "FEIJÃO", "103", 9, "C", "Beta"),
          item("5", "ARROZ BRANCO", "099", 5, "B", "Beta")});
    const std::vector<LocateCase> cases = {
        {"exact on the leading key", "NMPRODUTO", {s("ARROZ INTEGRAL")}, {}, "2"},
        {"partial: first in index order", "NMPRODUTO", {s("ARROZ")}, {true, false}, "5"},
        {"partial is case-sensitive", "NMPRODUTO", {s("arroz")}, {true, false}, nullptr},
        {"case-insensitive exact", "NMPRODUTO", {s("arroz integral")}, {false, true}, "2"},
        {"case-insensitive folds accented letters", "NMPRODUTO", {s("feijão")}, {false, true}, "4"},
        {"exact needs the whole text", "NMPRODUTO", {s("ARROZ")}, {}, nullptr},
        {"two fields, exact", "NMPRODUTO;CDARVPROD", {s("ARROZ BRANCO"), s("100")}, {}, "1"},
        {"fields in another order", "CDMARCA;NMPRODUTO", {s("B"), s("ARROZ BRANCO")}, {}, "5"},
        {"not indexed field, partial, case-insensitive",
         "NMFANTFORN",
         {s("AL")},
         {true, true},
         "2"},
        {"not indexed field, partial, case-sensitive", "NMFANTFORN", {s("AL")}, {true, false}, "3"},
        {"number field", "PRECO", {9.0}, {}, "4"},
        {"number given as text", "PRECO", {s("7")}, {}, "2"},
        {"number and text", "PRECO;CDMARCA", {7.0, s("C")}, {}, "3"},
        {"no match", "NMPRODUTO", {s("ZZZ")}, {true, true}, nullptr},
    };
    for (const LocateCase& c : cases) {
        // Row 3 is ID 2, in the middle of the table. A match above it, such as ID 5 in row 1,
        // shows that the search starts at the top and not at the cursor, and a failed search must
        // leave ID 2 current.
        t.SetRecNo(3);
        std::string before = t.FieldByName("ID").AsString();
        bool found = t.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expectedId != nullptr) << c.name;
        EXPECT_EQ(t.FieldByName("ID").AsString(), c.expectedId ? c.expectedId : before) << c.name;
    }
    // An unknown field and a count of values that differs from the count of fields raise
    // EDatabaseError, whereas text that is no number raises EConvertError for a number field. None
    // of these is reported as a plain "not found".
    EXPECT_THROW(t.Locate("NADA", {s("x")}), EDatabaseError);
    EXPECT_THROW(t.Locate("NMPRODUTO;CDMARCA", {s("x")}), EDatabaseError);
    EXPECT_THROW(t.Locate("PRECO", {s("abc")}), EConvertError);
}

namespace {

//! Reference text match of Locate, written independently of the table's code.
bool textMatches(std::string cell, std::string key, TLocateOptions o)
{
    // Folds a to z and ç, which is enough for the words of the random test. Any other lower-case
    // letter added to that list needs a case here too.
    auto fold = [](std::string x) {
        std::string out;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i] >= 'a' && x[i] <= 'z') {
                // In ASCII a capital lies 32 below its small letter.
                out += static_cast<char>(x[i] - 32);
            } else if (x.compare(i, 2, "ç") == 0) {
                out += "Ç";
                // In UTF-8 ç takes two bytes, so the second one is skipped along with the first.
                ++i;
            } else {
                out += x[i];
            }
        }
        return out;
    };
    if (o.caseInsensitive) {
        cell = fold(cell);
        key = fold(key);
    }
    // For a partial key, compare cuts the cell to the length of the key: cell ABC matches key AB,
    // cell A does not, and an empty key matches any cell.
    return o.partialKey ? cell.compare(0, key.size(), key) == 0 : cell == key;
}

} // namespace

// Runs 300 lookups on each of six index variants, three sets of descending fields with and without
// case folding, and compares each result with a full read of the table.
TEST(ClientDataSet, LocateOnTheIndexAgreesWithAScanOnRandomData)
{
    std::mt19937 rng(11);
    const std::vector<std::string> words = {"A", "AB", "ABC", "B", "BA", "Ç", "ÇA", "b", "", "ab"};
    std::vector<Row> rows;
    for (int i = 0; i < 400; ++i) {
        // About one name in thirteen is null, to keep null apart from the empty text that is also
        // in the list. With ten words for 400 rows, duplicates are common and the choice of the
        // first match matters.
        TVariant name = rng() % 13 == 0 ? TVariant{} : TVariant(words[rng() % words.size()]);
        rows.push_back({s(std::to_string(i).c_str()), name, TVariant(words[rng() % 4]),
                        static_cast<double>(rng() % 4), s("M"), s("F"), 1.0, 1.0, s("R")});
    }
    std::string packet = makePacket(kItemFields, rows);
    for (const char* descending : {"", "NMPRODUTO", "NMPRODUTO;CDARVPROD"}) {
        for (bool caseInsensitive : {false, true}) {
            TClientDataSet t("t");
            addItemFields(t);
            t.AddIndex({"I", "NMPRODUTO;CDARVPROD;PRECO", descending, caseInsensitive});
            t.SetIndexName("I");
            t.LoadFromPacket(packet);
            t.Verify();
            for (int k = 0; k < 300; ++k) {
                TLocateOptions options{rng() % 2 == 0, rng() % 2 == 0};
                std::string name = words[rng() % words.size()];
                // Rows use the first four words as codes, and the search draws from five, so BA is
                // looked for without ever being present.
                std::string code = words[rng() % 5];
                double price = static_cast<double>(rng() % 4);
                int shape = static_cast<int>(rng() % 3);
                // The shapes relate differently to the index: its leading field alone, its first
                // two fields in reverse order, and its first and third field with the second left
                // out.
                const char* fields = shape == 0   ? "NMPRODUTO"
                                     : shape == 1 ? "CDARVPROD;NMPRODUTO"
                                                  : "NMPRODUTO;PRECO";
                // The values must follow the same shape and order as the field list above.
                std::vector<TVariant> values = shape == 0   ? std::vector<TVariant>{name}
                                               : shape == 1 ? std::vector<TVariant>{code, name}
                                                            : std::vector<TVariant>{name, price};
                // The first row in index order that matches, found by reading every row.
                std::string expected;
                for (int r = 1; r <= t.RecordCount() && expected.empty(); ++r) {
                    auto scope = t.ReadRecord(r);
                    TField& product = t.FieldByName("NMPRODUTO");
                    // A null name matches nothing but an empty partial key. An exact search for
                    // the empty text does not find it, so null and empty stay distinct.
                    bool ok = product.IsNull() ? options.partialKey && name.empty()
                                               : textMatches(product.AsString(), name, options);
                    if (shape == 1) {
                        // The partial and case options apply to both text fields, not just to the
                        // last one in the list.
                        ok =
                            ok && textMatches(t.FieldByName("CDARVPROD").AsString(), code, options);
                    }
                    if (shape == 2) {
                        // Prices are whole numbers from 0 to 3, which a double holds exactly, so
                        // comparing with == is sound.
                        ok = ok && t.FieldByName("PRECO").AsFloat() == price;
                    }
                    if (ok) {
                        expected = t.FieldByName("ID").AsString();
                    }
                }
                t.First();
                std::string context = std::string(fields) + " '" + name + "' '" + code +
                                      "' partial " + std::to_string(options.partialKey) + " ci " +
                                      std::to_string(options.caseInsensitive) + " desc '" +
                                      descending + "' index ci " + std::to_string(caseInsensitive);
                bool found = t.Locate(fields, values, options);
                // ASSERT ends the test at the first difference, so the context printed belongs to
                // the one lookup that failed.
                ASSERT_EQ(found, !expected.empty()) << context;
                if (found) {
                    ASSERT_EQ(t.FieldByName("ID").AsString(), expected) << context;
                }
            }
        }
    }
}

TEST(ClientDataSet, ScanOfALargeTableFindsTheFirstMatchInIndexOrder)
{
    // Beyond the first rows the scan runs in storage order; the winner must still be the first
    // match in index order, wherever it is stored.
    std::mt19937 rng(23);
    std::vector<Row> rows;
    for (int i = 0; i < 6000; ++i) {
        std::string supplier = std::string("FORN ").append(std::to_string(rng() % 50));
        rows.push_back({s(std::to_string(i).c_str()),
                        TVariant(std::string("P").append(std::to_string(rng() % 997))), s("1"), 1.0,
                        s("M"), s("F"), 1.0, 1.0, TVariant(supplier)});
    }
    // Column 8 is NMRAZSOCFORN, the field searched, and column 1 is NMPRODUTO, the index key; both
    // positions come from kItemFields.
    rows[5990][8] = s("RARO A"); // stored last, comes first in index order
    rows[5990][1] = s("P998");   // names P997 and up are not generated: both sort last
    rows[10][8] = s("RARO B");
    rows[10][1] = s("P999");
    TClientDataSet t("t");
    addItemFields(t);
    t.AddIndex({"I", "NMPRODUTO", "", false});
    t.SetIndexName("I");
    t.LoadFromPacket(makePacket(kItemFields, rows));
    t.First();
    // Both RARO rows match the partial key. Row 10 is stored first, but its P999 sorts after the
    // P998 of row 5990, so 5990 has to win.
    ASSERT_TRUE(t.Locate("NMRAZSOCFORN", {s("RARO")}, {true, false}));
    EXPECT_EQ(t.FieldByName("ID").AsString(), "5990");
    // The keys range from rare to frequent: RARO B fits one row, FORN 4 fits supplier 4 as well as
    // 40 to 49, and NADA fits none.
    for (const char* key : {"RARO", "RARO B", "FORN 4", "FORN 49", "NADA"}) {
        std::string expected;
        for (int r = 1; r <= t.RecordCount() && expected.empty(); ++r) {
            auto scope = t.ReadRecord(r);
            if (t.FieldByName("NMRAZSOCFORN").AsString().starts_with(key)) {
                expected = t.FieldByName("ID").AsString();
            }
        }
        t.First();
        EXPECT_EQ(t.Locate("NMRAZSOCFORN", {s(key)}, {true, false}), !expected.empty()) << key;
        // Without a match the cursor stays on the row set by First, so the ID is compared with the
        // first entry of the list, cut at its first comma.
        EXPECT_EQ(t.FieldByName("ID").AsString(),
                  expected.empty() ? ids(t).substr(0, ids(t).find(',')) : expected)
            << key;
    }
}

// ---- Change log -------------------------------------------------------------------------------

TEST_F(ItemTable, ChangeLogCountsPendingRowsUntilMerged)
{
    load({item("1", "A", "1", 1, "A", "S"), item("2", "B", "1", 1, "A", "S"),
          item("3", "C", "1", 1, "A", "S")});
    EXPECT_EQ(t.ChangeCount(), 0);
    t.First();
    t.Edit();
    t.FieldByName("VRPRECUNIITM").SetAsFloat(99);
    t.Post();
    t.Edit(); // the same row again: still one pending row
    t.FieldByName("VRPRECUNIITM").SetAsFloat(98);
    t.Post();
    EXPECT_EQ(t.ChangeCount(), 1);
    t.Append();
    t.FieldByName("ID").SetAsString("4");
    t.FieldByName("NMPRODUTO").SetAsString("D");
    t.Post();
    EXPECT_EQ(t.ChangeCount(), 2);
    ASSERT_TRUE(t.Locate("ID", {s("2")}));
    t.Delete();
    EXPECT_EQ(t.ChangeCount(), 3);
    t.Verify();

    // Undoes all three kinds of change at once: the added ID 4 goes, the deleted ID 2 returns to
    // its place, and ID 1 gets back the unit price 10.0 that item gives by default.
    t.CancelUpdates();
    t.Verify();
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(ids(t), "1,2,3");
    ASSERT_TRUE(t.Locate("ID", {s("1")}));
    EXPECT_EQ(t.FieldByName("VRPRECUNIITM").AsFloat(), 10.0);

    t.Edit();
    t.FieldByName("VRPRECUNIITM").SetAsFloat(77);
    t.Post();
    ASSERT_TRUE(t.Locate("ID", {s("3")}));
    t.Delete();
    // Merging makes the present rows the new baseline, so the later CancelUpdates keeps the price
    // 77 and does not bring ID 3 back.
    t.MergeChangeLog();
    EXPECT_EQ(t.ChangeCount(), 0);
    t.CancelUpdates(); // nothing left to undo
    t.Verify();
    EXPECT_EQ(ids(t), "1,2");
    ASSERT_TRUE(t.Locate("ID", {s("1")}));
    EXPECT_EQ(t.FieldByName("VRPRECUNIITM").AsFloat(), 77.0);
}

TEST_F(ItemTable, MergingOneRowKeepsTheChangesOfTheOthers)
{
    // The 10 and 20 go into PRECO. The edited field VRPRECUNIITM starts at item's default of 10.0
    // in both rows, and that is the value row 1 returns to below.
    load({item("1", "A", "1", 10, "A", "S"), item("2", "B", "1", 20, "A", "S")});
    for (const char* id : {"1", "2"}) {
        ASSERT_TRUE(t.Locate("ID", {s(id)}));
        EXPECT_FALSE(t.RecordChanged());
        t.Edit();
        t.FieldByName("VRPRECUNIITM").SetAsFloat(99);
        t.Post();
        EXPECT_TRUE(t.RecordChanged());
    }
    // The loop ends with ID 2 current, so that row's 99 becomes its baseline. CancelUpdates then
    // takes ID 1 back to 10.0 and leaves ID 2 at 99.
    t.MergeRecordChange(); // row 2 only
    EXPECT_EQ(t.ChangeCount(), 1);
    EXPECT_FALSE(t.RecordChanged());
    t.Edit();
    // A row that is still being edited cannot be merged; the edit has to be posted or cancelled
    // first.
    EXPECT_THROW(t.MergeRecordChange(), EDatabaseError) << "while editing";
    t.Cancel();
    t.CancelUpdates();
    t.Verify();
    ASSERT_TRUE(t.Locate("ID", {s("1")}));
    EXPECT_EQ(t.FieldByName("VRPRECUNIITM").AsFloat(), 10.0);
    ASSERT_TRUE(t.Locate("ID", {s("2")}));
    EXPECT_EQ(t.FieldByName("VRPRECUNIITM").AsFloat(), 99.0);
}

TEST_F(ItemTable, InsertedThenDeletedRowLeavesNothingPending)
{
    load({item("1", "A", "1", 1, "A", "S")});
    t.Append();
    t.FieldByName("ID").SetAsString("2");
    t.Post();
    // Post leaves the new row current, so this deletes that row. The insertion and deletion cancel
    // out, where deleting a loaded row would count as one change.
    t.Delete();
    EXPECT_EQ(t.ChangeCount(), 0);
    // With logging off, a posted edit changes the row without adding to the pending count.
    t.LogChanges = false;
    t.Edit();
    t.FieldByName("ID").SetAsString("9");
    t.Post();
    EXPECT_EQ(t.ChangeCount(), 0);
    t.Verify();
}

// ---- Values, nulls and texts ------------------------------------------------------------------

TEST_F(ItemTable, NullsReadAsZeroOrEmptyButIsNullTells)
{
    load({{s("1"), TVariant{}, TVariant{}, TVariant{}, TVariant{}, TVariant{}, TVariant{},
           TVariant{}, TVariant{}}});
    for (const char* name : {"PRECO", "DTINIVALITM", "NMPRODUTO"}) {
        TField& f = t.FieldByName(name);
        EXPECT_TRUE(f.IsNull()) << name;
        EXPECT_EQ(f.AsFloat(), 0.0) << name;
        EXPECT_EQ(f.AsDateTime(), 0.0) << name;
        EXPECT_EQ(f.AsString(), "") << name;
        EXPECT_EQ(f.DisplayText(), "") << name;
        EXPECT_EQ(f.Value(), TVariant{}) << name;
    }
    EXPECT_FALSE(t.FieldByName("ID").IsNull());
}

TEST_F(ItemTable, WritesAreCheckedAgainstStateTypeAndSize)
{
    load({item("1", "A", "1", 1, "A", "S")});
    EXPECT_THROW(t.FieldByName("NMPRODUTO").SetAsString("B"), EDatabaseError); // browse state
    t.Edit();
    try {
        // The size counts characters, so six accented letters do not fit into five. The refused
        // write leaves the table in the editing state, and the writes below go on without a new
        // Edit.
        t.FieldByName("CDMARCA").SetAsString("ÁÉÍÓÚÇ");
        ADD_FAILURE() << "six characters fitted into five";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("CDMARCA"), std::string::npos) << e.what();
    }
    t.FieldByName("CDMARCA").SetAsString("ÁÉÍÓÚ"); // five characters, ten bytes
    // SetText reads numbers in the Brazilian form, with a dot for thousands and a comma for
    // decimals, so 1.234,5 becomes 1234.5. Empty text gives null, not zero.
    t.FieldByName("PRECO").SetText("1.234,5");
    EXPECT_EQ(t.FieldByName("PRECO").AsFloat(), 1234.5);
    t.FieldByName("PRECO").SetText("");
    EXPECT_TRUE(t.FieldByName("PRECO").IsNull());
    EXPECT_THROW(t.FieldByName("PRECO").SetText("abc"), EConvertError);
    t.FieldByName("ID").ReadOnly = true;
    EXPECT_THROW(t.FieldByName("ID").SetAsString("2"), EDatabaseError);
    t.Post();
    t.Verify();
    EXPECT_EQ(t.FieldByName("CDMARCA").AsString(), "ÁÉÍÓÚ");
    try {
        // FieldByName raises for an unknown name and states the table; FindField is the call to
        // use when the field may be absent.
        t.FieldByName("NADA");
        ADD_FAILURE() << "unknown field found";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Campo 'NADA' não encontrado em cdsProduto.");
    }
}

TEST_F(ItemTable, DisplayAndEditTexts)
{
    TField& price = t.FieldByName("VRPRECUNIITM");
    // Patterns are written with a comma for thousands and a dot for decimals, but the text comes
    // out with the two exchanged: 1234.5 shows as 1.234,50000.
    price.DisplayFormat = "#,##0.00000";
    TField& minimum = t.FieldByName("PRECO");
    minimum.DisplayFormat = "###,##0.00000";
    // This edit pattern has no thousands mark and three decimals, so the same 1234.5 is offered
    // for editing as 1234,500.
    minimum.EditFormat = "#0.000";
    TField& code = t.FieldByName("CDARVPROD");
    // The mask adds the dot for display alone: the stored 12345 shows as 12.345, and AsString
    // still returns it without the dot.
    code.EditMask = "99.999;0;_";
    load({item("1", "A", "12345", 1234.5, "A", "S", 1234.5)});
    EXPECT_EQ(price.DisplayText(), "1.234,50000");
    EXPECT_EQ(price.EditText(), "1.234,50000"); // no edit format: the display format
    EXPECT_EQ(minimum.DisplayText(), "1.234,50000");
    EXPECT_EQ(minimum.EditText(), "1234,500");
    EXPECT_EQ(code.DisplayText(), "12.345");
    EXPECT_EQ(code.AsString(), "12345");

    std::vector<bool> asked;
    // The handler supplies both texts, and its last argument tells display (true) from editing
    // (false). It may call AsString, which does not go through the handler; the two entries in
    // asked confirm that.
    t.FieldByName("NMPRODUTO").OnGetText = [&](TField& f, std::string& text, bool display) {
        asked.push_back(display);
        text = "<" + f.AsString() + ">";
    };
    EXPECT_EQ(t.FieldByName("NMPRODUTO").DisplayText(), "<A>");
    EXPECT_EQ(t.FieldByName("NMPRODUTO").EditText(), "<A>");
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

// ---- Calculated fields ------------------------------------------------------------------------

TEST(ClientDataSet, CalculatedFieldsAreComputedPerRowRead)
{
    TClientDataSet t("cdsProduto");
    t.AddField("ID", TFieldType::String, 4);
    t.AddField("VRPRECUNIITM", TFieldType::Float);
    TField& adjusted = t.AddField("VRPRECAJUST", TFieldType::Float, 0, TFieldKind::Calculated);
    TField& mark = t.AddField("IDJUSTALTCOT", TFieldType::String, 1, TFieldKind::Calculated);
    int calls = 0;
    std::vector<TDataSetState> states;
    t.OnCalcFields = [&](TClientDataSet& d) {
        ++calls;
        states.push_back(d.State());
        d.FieldByName("VRPRECAJUST").SetAsFloat(d.FieldByName("VRPRECUNIITM").AsFloat() * 2);
        // During the calculation only calculated fields accept writes, so the handler cannot alter
        // stored data such as ID.
        EXPECT_THROW(d.FieldByName("ID").SetAsString("x"), EDatabaseError);
    };
    int scrolls = 0;
    t.AfterScroll = [&](TClientDataSet&) { ++scrolls; };
    t.LoadFromPacket(
        makePacket({{"ID", TFieldType::String, 4}, {"VRPRECUNIITM", TFieldType::Float}},
                   {{s("1"), 10.0}, {s("2"), 20.0}, {s("3"), TVariant{}}}));
    // Loading fires AfterScroll once, so the counters restart here and cover just the steps below.
    scrolls = 0;
    calls = 0;
    EXPECT_EQ(adjusted.AsFloat(), 20.0);
    EXPECT_EQ(adjusted.AsFloat(), 20.0);
    EXPECT_EQ(calls, 1); // cached for the row
    EXPECT_TRUE(mark.IsNull());
    // Unlike calls, this list was not cleared after the load. Its single entry therefore also
    // shows that loading computed nothing by itself.
    EXPECT_EQ(states, std::vector<TDataSetState>{TDataSetState::CalcFields});
    EXPECT_EQ(t.State(), TDataSetState::Browse);

    t.Next();
    EXPECT_EQ(adjusted.AsFloat(), 40.0);
    EXPECT_EQ(calls, 2);
    {
        auto scope = t.ReadRecord(3);
        // The unit price of row 3 is null, reads as 0 and doubles to 0. Reading that row costs one
        // handler call, but moves no cursor and fires no scroll.
        EXPECT_EQ(adjusted.AsFloat(), 0.0);
        EXPECT_EQ(t.FieldByName("ID").AsString(), "3");
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(scrolls, 1); // only the Next
    EXPECT_EQ(t.FieldByName("ID").AsString(), "2");

    t.Edit();
    t.FieldByName("VRPRECUNIITM").SetAsFloat(50);
    EXPECT_EQ(adjusted.AsFloat(), 100.0); // follows the edit buffer
    t.Post();
    EXPECT_EQ(adjusted.AsFloat(), 100.0);
    // Two calls were added to the earlier three: one after the write of 50 into the edit buffer,
    // and one after Post, which drops the value computed while editing.
    EXPECT_EQ(calls, 5);
    t.Verify();
}

// Rows are compared with the row copied last, not with all earlier ones. The codes A, A, B, A
// therefore give three rows, A, B and A again; one row per code needs a source in which equal
// codes stand together.
TEST(ClientDataSet, StagingCopyLoopKeepsTheFirstRowOfEachRun)
{
    // The one-row-per-product reduction: create empty, insert and post row by row.
    TClientDataSet aux("cdsProdutoAux");
    aux.AddField("CDPRODUTO", TFieldType::String, 10);
    aux.AddField("NMPRODUTO", TFieldType::String, 50);
    aux.LoadFromPacket(makePacket(
        {{"CDPRODUTO", TFieldType::String, 10}, {"NMPRODUTO", TFieldType::String, 50}},
        {{s("A"), s("ZECA")}, {s("A"), s("ZECA 2")}, {s("B"), s("ARROZ")}, {s("A"), s("MEL")}}));
    TClientDataSet view("cdsProduto");
    view.AddField("CDPRODUTO", TFieldType::String, 10);
    view.AddField("NMPRODUTO", TFieldType::String, 50);
    view.AddIndex({"ORDENA", "NMPRODUTO", "", false});
    view.SetIndexName("ORDENA");
    view.CreateDataSet();
    std::string last;
    for (aux.First(); !aux.Eof(); aux.Next()) {
        if (aux.FieldByName("CDPRODUTO").AsString() == last) {
            // The loop header still runs aux.Next after this, so skipping a row cannot stall the
            // loop.
            continue;
        }
        last = aux.FieldByName("CDPRODUTO").AsString();
        // Where Insert opens the new row does not matter, because Post moves it to its place by
        // NMPRODUTO.
        view.Insert();
        view.FieldByName("CDPRODUTO").SetAsString(last);
        view.FieldByName("NMPRODUTO").SetAsString(aux.FieldByName("NMPRODUTO").AsString());
        view.Post();
    }
    view.Verify();
    EXPECT_EQ(view.RecordCount(), 3);
    EXPECT_EQ(view.FieldByName("NMPRODUTO").AsString(), "MEL"); // the row copied last is current
    // Sorted by name the view holds ARROZ, MEL, ZECA, so MEL is row 2 although it was added last.
    EXPECT_EQ(view.RecNo(), 2);
    view.First();
    EXPECT_EQ(view.FieldByName("NMPRODUTO").AsString(), "ARROZ");
}
