// What a buyer narrows a view to: only the best prices, one supplier, one brand, and texts that
// columns must contain. The rows that pass are shown through the table's row filter, so search,
// sort, export and the scorecard work on what is shown without a copy of the rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class TClientDataSet;
}

namespace Cli_sup03000 {

class BestPrices;

struct ViewFilter
{
    //! A text a column's cell must contain, letter case ignored.
    struct ColumnText
    {
        std::string field;
        std::string title; //!< the column's title, for the status line
        std::string text;
    };

    bool bestOnly = false;           //!< "Só melhores preços"
    std::string supplier;            //!< CDFORNECED; empty: every supplier
    std::string supplierName;        //!< for the status line
    std::string brand;               //!< CDMARCA; empty: every brand
    std::string brandName;           //!< for the status line
    std::vector<ColumnText> columns; //!< at most one per field

    bool empty() const { return !bestOnly && supplier.empty() && brand.empty() && columns.empty(); }
    //! Sets the text of a column, replacing its earlier one; an empty text drops it.
    void setColumnText(const std::string& field, const std::string& title, const std::string& text);
    //! The criteria as the status bar lists them, joined by "; ".
    std::string describe() const;
};

//! One flag per stored row of an open view table: 1 where the row passes every criterion. The
//! table must show every row (no row filter set) when a column criterion needs the cells' texts
//! through the fields (calculated fields, masked or handled texts); best is the view's, computed.
std::vector<std::uint8_t> rowsPassing(platform::TClientDataSet& items, const BestPrices& best,
                                      const ViewFilter& filter);

//! Whether some criterion of the filter reads its rows through the fields (see rowsPassing).
bool readsThroughFields(const platform::TClientDataSet& items, const ViewFilter& filter);

} // namespace Cli_sup03000
