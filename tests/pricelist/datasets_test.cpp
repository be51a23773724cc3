/*
 * Checks the tables of ConsListPrecData by loading hand-made packets and reading back what they
 * hold. The tests cover which fields each item table declares, the refusal of a packet that lacks
 * one of them, the row order of the two views and of the price lists, and the product code mask.
 * Rows are told apart by a short text column, read in view order through column().
 */
#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_history.h"
#include "Cli_sup03000_spread.h"
#include "errors.h"
#include "itempacket.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::itemPacket;
using pricelisttest::ItemRow;

namespace {

//! A row with a value in every data field of the item record.
ItemRow fullRow()
{
    // Strings are filled to their declared size, so a table that declares the same field shorter
    // cannot hold them. Dates get 46000 and the remaining types 12.5, whose fraction would be lost
    // in an integer field.
    ItemRow row;
    for (const FieldDef& f : itemRecordDataFields()) {
        switch (f.type) {
        case platform::TFieldType::String:
            row[f.name] = std::string(static_cast<std::size_t>(f.size), 'X');
            break;
        case platform::TFieldType::DateTime:
            row[f.name] = 46000.0;
            break;
        default:
            row[f.name] = 12.5;
        }
    }
    return row;
}

// Walks the table in its current index order, which is how the tests see sorting. It moves the
// cursor and leaves it at the end.
std::vector<std::string> column(platform::TClientDataSet& table, const char* field)
{
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
        values.push_back(table.FieldByName(field).AsString());
    return values;
}

} // namespace

// A packet that carries every data field at its full size loads into each of the four tables
// that hold the record, and the calculated fields come out empty where no handler computes them.
TEST(ConsListPrecData, ItemPacketLoadsIntoEveryItemTable)
{
    ConsListPrecData data;
    const std::string packet = itemPacket({fullRow(), fullRow()});
    for (platform::TClientDataSet* table :
         {&data.cdsProduto, &data.cdsFornecedor, &data.cdsProdutoAux, &data.cdsFornecedorAux}) {
        SCOPED_TRACE(table->Name());
        // Fatal, as are the count checks after it: the reads below need an open table with rows.
        ASSERT_NO_THROW(table->LoadFromPacket(packet));
        ASSERT_EQ(table->RecordCount(), 2);
        table->Verify();
        // The two views carry the comparison and spread fields beside those of the record.
        const bool view = table == &data.cdsProduto || table == &data.cdsFornecedor;
        // The staging tables must have exactly the record's fields and the views those of the
        // three extra lists too, so a field added to one table but not to its counterpart shows up
        // here.
        EXPECT_EQ(static_cast<std::size_t>(table->FieldCount()),
                  itemRecordFields().size() + (view ? comparisonFields().size() +
                                                          spreadFields().size() +
                                                          previousListFields().size()
                                                    : 0));
        // Fifty letters are the field's full declared size; a truncated copy would come back
        // shorter.
        EXPECT_EQ(table->FieldByName("NMPRODUTOOL").AsString(), std::string(50, 'X'));
        EXPECT_DOUBLE_EQ(table->FieldByName("DTINIVALITM").AsDateTime(), 46000.0);
        EXPECT_DOUBLE_EQ(table->FieldByName("VRPRECOVNDORDEM").AsFloat(), 12.5);
        for (table->First(); !table->Eof(); table->Next()) {
            // IDJUSTALTCOT must be null and not merely blank, and its display text must be empty
            // as well.
            EXPECT_TRUE(table->FieldByName("IDJUSTALTCOT").IsNull());
            EXPECT_EQ(table->FieldByName("IDJUSTALTCOT").DisplayText(), "");
        }
    }
    // The staging tables have no calculation handler.
    EXPECT_TRUE(data.cdsProdutoAux.FieldByName("VRPRECAJUST").IsNull());
}

TEST(ConsListPrecData, PacketWithoutADeclaredFieldIsRefused)
{
    ConsListPrecData data;
    std::vector<FieldDef> columns = itemRecordDataFields();
    // PRECO is taken out of the column list, while the row built by fullRow() still has a value
    // for it.
    std::erase_if(columns, [](const FieldDef& f) { return std::string(f.name) == "PRECO"; });
    EXPECT_THROW(data.cdsProduto.LoadFromPacket(pricelisttest::packetOf(columns, {fullRow()})),
                 platform::EDatabaseError);
    // A refused packet must leave the table closed, not open with part of the data.
    EXPECT_FALSE(data.cdsProduto.Active());
}

// One sorting rule per case: the rows enter in an order other than the expected one, so a view
// that kept packet order would fail.
struct OrderCase
{
    const char* name;
    bool supplierView;
    std::vector<ItemRow> rows;               //!< in packet order
    std::vector<std::string> expectedBrands; //!< CDMARCA in view order
};

class IndexOrder : public testing::TestWithParam<OrderCase>
{
};

// Loads the rows into the view the case names and identifies them by brand, which has to be
// different on each row of a case.
TEST_P(IndexOrder, RowsFollowTheViewIndex)
{
    const OrderCase& c = GetParam();
    ConsListPrecData data;
    platform::TClientDataSet& table = c.supplierView ? data.cdsFornecedor : data.cdsProduto;
    table.LoadFromPacket(itemPacket(c.rows));
    EXPECT_EQ(column(table, "CDMARCA"), c.expectedBrands);
}

// The supplier has a default because it plays no part in the product view's cases.
ItemRow item(std::string product, std::string code, double price, std::string brand,
             std::string supplier = "FORN")
{
    return {{"NMPRODUTO", product},
            {"CDARVPROD", code},
            {"PRECO", price},
            {"CDMARCA", brand},
            {"NMFANTFORN", supplier}};
}

// Later keys are set against the earlier one where possible. In product_name_first ARROZ has the
// higher code and price, yet comes first by name; in same_name_by_code the row with code 10 costs
// 9 against 1 and still leads. In the last supplier case the order is ARROZ 10, ARROZ 30, CAFE 20:
// the code decides only between equal products.
INSTANTIATE_TEST_SUITE_P(
    Views, IndexOrder,
    testing::Values(
        OrderCase{"product_name_first",
                  false,
                  {item("CAFE", "2", 1, "B1"), item("ARROZ", "9", 9, "A1")},
                  {"A1", "B1"}},
        OrderCase{"same_name_by_code",
                  false,
                  {item("ARROZ", "20", 1, "B"), item("ARROZ", "10", 9, "A")},
                  {"A", "B"}},
        OrderCase{"same_code_by_sort_price",
                  false,
                  {item("ARROZ", "10", 7.5, "B"), item("ARROZ", "10", 2.25, "A")},
                  {"A", "B"}},
        OrderCase{"same_price_by_brand",
                  false,
                  {item("ARROZ", "10", 3, "M2"), item("ARROZ", "10", 3, "M1")},
                  {"M1", "M2"}},
        OrderCase{"supplier_trade_name_first",
                  true,
                  {item("ARROZ", "10", 3, "A", "ZETA"), item("CAFE", "20", 3, "B", "ALFA")},
                  {"B", "A"}},
        OrderCase{"supplier_then_product_then_code",
                  true,
                  {item("CAFE", "20", 3, "C", "ALFA"), item("ARROZ", "30", 3, "B", "ALFA"),
                   item("ARROZ", "10", 3, "A", "ALFA")},
                  {"A", "B", "C"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(ConsListPrecData, PriceListsNewestFirstByPacketColumnData)
{
    ConsListPrecData data;
    // The validity dates are text here and DATA alone is a real date, the one the order has to
    // follow.
    std::vector<FieldDef> columns = {
        {.name = "CDOPERADOR", .type = platform::TFieldType::String, .size = 12},
        {.name = "NMOPERADOR", .type = platform::TFieldType::String, .size = 40},
        {.name = "DTINIVALITM", .type = platform::TFieldType::String, .size = 10},
        {.name = "DTFINVALITM", .type = platform::TFieldType::String, .size = 10},
        {.name = "DATA", .type = platform::TFieldType::DateTime},
    };
    // The expected order NEW, MID, OLD matches neither the packet nor the operator codes sorted
    // either way, so it can come only from DATA descending: 46010, 46005, 46000.
    data.cdsListasPr.LoadFromPacket(pricelisttest::packetOf(
        columns, {{{"CDOPERADOR", std::string("OLD")}, {"DATA", 46000.0}},
                  {{"CDOPERADOR", std::string("NEW")}, {"DATA", 46010.0}},
                  {{"CDOPERADOR", std::string("MID")}, {"DATA", 46005.0}}}));
    EXPECT_EQ(column(data.cdsListasPr, "CDOPERADOR"),
              (std::vector<std::string>{"NEW", "MID", "OLD"}));
}

TEST(ConsListPrecData, ProductCodeMaskReachesBothViews)
{
    ConsListPrecData data;
    // The middle part of the mask, 0, says that literals are not part of the stored value, so the
    // packets carry 12345 without the dot.
    data.setProductCodeMask("99.999;0;_");
    data.cdsProduto.LoadFromPacket(itemPacket({{{"CDARVPROD", std::string("12345")}}}));
    data.cdsFornecedor.LoadFromPacket(itemPacket({{{"CDPRODARVOL", std::string("12345")}}}));
    // Each view has its own code field, CDARVPROD for products and CDPRODARVOL for suppliers, and
    // both must take the mask.
    EXPECT_EQ(data.cdsProduto.FieldByName("CDARVPROD").DisplayText(), "12.345");
    EXPECT_EQ(data.cdsFornecedor.FieldByName("CDPRODARVOL").DisplayText(), "12.345");
    // The staging table is left without a mask.
    EXPECT_TRUE(data.cdsProdutoAux.FieldByName("CDARVPROD").EditMask.empty());
}
