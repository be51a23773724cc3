/*
 * Runs the list's row filter over six small rows that include a price tie and a missing price. The
 * parameterized test loads them, sets the predicate built from a ViewFilter on the dataset, then
 * compares the rows a cursor walk still meets, and the filter's own description, with the case's
 * expected texts. A separate test covers replacing and dropping a column's text. The fixture gives
 * each case a new dataset and new best prices, so no filter carries over.
 */
#include "Cli_sup03000_viewfilter.h"
#include "analysisrows.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;
using pricelisttest::AnalysisItem;

namespace {

// P1: X 10 (best), Y 12, Z 10 (tied best); P2: X 30, Y 20 (best), Z no price. Brands: M1, M2.
const std::vector<AnalysisItem> kItems = {
    {"P1", "X", 10.0, 0, "M1"}, {"P1", "Y", 12.0, 0, "M2"}, {"P1", "Z", 10.0, 0, "M1"},
    {"P2", "X", 30.0, 0, "M2"}, {"P2", "Y", 20.0, 0, "M1"}, {"P2", "Z", std::nullopt, 0, "M2"},
};

struct FilterCase
{
    const char* name;
    ViewFilter filter;
    const char* shown; //!< suppliers and products of the rows that pass, in row order
    const char* described;
};

// The name is made from the code, so "x" gives "Forn x" in the description; an empty code must
// leave the name empty too.
ViewFilter filter(bool best, const char* supplier, const char* brand,
                  std::vector<ViewFilter::ColumnText> columns = {})
{
    ViewFilter f;
    f.bestOnly = best;
    f.supplier = supplier;
    f.supplierName = *supplier ? std::string("Forn ") + supplier : "";
    f.brand = brand;
    f.columns = std::move(columns);
    return f;
}

// Best-only is judged against the whole product, not within the other criteria: with supplier Y,
// Y1 at 12 loses to 10 and only Y2 at 20 stays. Z with M2 keeps nothing, since Z1 has brand M1 and
// Z2 has no price.
const FilterCase kCases[] = {
    {"best_only_keeps_ties", filter(true, "", ""), "X1 Z1 Y2", "Só melhores preços"},
    {"supplier", filter(false, "x", ""), "X1 X2", "Fornecedor: Forn x"},
    {"best_of_one_supplier", filter(true, "Y", ""), "Y2", "Só melhores preços; Fornecedor: Forn Y"},
    {"brand", filter(false, "", "M2"), "Y1 X2 Z2", "Marca: M2"},
    // "% acima do melhor" is calculated: its cells are read through the field (12 is 20 % above).
    {"calculated_column_text", filter(false, "", "", {{"PCACIMAMELHOR", "% acima", "20,0"}}), "Y1",
     "% acima contém \"20,0\""},
    {"stored_column_text_ignores_case",
     filter(false, "", "M1", {{"NMFANTFORN", "Fornecedor", "forn z"}}), "Z1",
     "Marca: M1; Fornecedor contém \"forn z\""},
    {"nothing_matches", filter(true, "Z", "M2"), "",
     "Só melhores preços; Fornecedor: Forn Z; Marca: M2"},
};

class ViewFilters : public testing::TestWithParam<FilterCase>
{
protected:
    ConsListPrecData data;
    BestPrices best;
};

} // namespace

TEST_P(ViewFilters, ShowTheRowsThatPassEveryCriterion)
{
    const FilterCase& c = GetParam();
    pricelisttest::loadAnalysisItems(data, best, kItems, "0009");
    platform::TClientDataSet& t = data.cdsProduto;
    t.SetRowFilter(rowsPassing(t, best, c.filter));
    std::string shown;
    // Supplier plus the product code without its "P": X with P1 reads "X1".
    for (t.First(); !t.Eof(); t.Next())
        shown += (shown.empty() ? "" : " ") + t.FieldByName("CDFORNECED").AsString() +
                 t.FieldByName("CDPRODUTO").AsString().substr(1);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(c.filter.describe(), c.described);
    // The marks stay those of the whole list.
    EXPECT_DOUBLE_EQ(*best.bestOf("P1"), 10.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewFilters, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FilterCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ViewFilter, AColumnTextReplacesTheEarlierOneAndAnEmptyTextDropsIt)
{
    ViewFilter f;
    f.setColumnText("NMPRODUTO", "Produto", "arroz");
    f.setColumnText("NMPRODUTO", "Produto", "feijão");
    ASSERT_EQ(f.columns.size(), 1U);
    EXPECT_EQ(f.columns[0].text, "feijão");
    f.setColumnText("NMPRODUTO", "Produto", "");
    EXPECT_TRUE(f.empty());
}
