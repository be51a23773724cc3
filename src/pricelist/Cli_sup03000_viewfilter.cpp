/*
 * Decides which rows of a view pass the user's filter and puts that filter into words. rowsPassing
 * starts from a mark for each stored row, and each condition can only clear marks, so a row must
 * meet them all. Column texts are compared in storage where the cell shows the stored text as it
 * is; otherwise the record is read through its field, which is slower and needs the table
 * unfiltered. readsThroughFields tells beforehand whether that second way will be taken.
 */
#include "Cli_sup03000_viewfilter.h"

#include "Cli_sup03000_bestprice.h"
#include "recordindex.h"
#include "tablescan.h"

#include <QString>
#include <algorithm>
#include <cassert>

using platform::TClientDataSet;

namespace Cli_sup03000 {

namespace {

//! The field's stored texts are what its cells show: no mask, no text handler, no calculation.
bool shownAsStored(const platform::TField& field)
{
    // A mask, a text handler or a type other than string could make the cell show something other
    // than the stored text, and a match there would surprise the user.
    return field.FieldKind() == platform::TFieldKind::Data &&
           field.DataType() == platform::TFieldType::String && field.EditMask.empty() &&
           !field.OnGetText;
}

void keepMatchingCode(const platform::TTableScan& scan, const char* column, const std::string& code,
                      std::vector<std::uint8_t>& pass)
{
    const platform::TColumn* c = scan.column(column);
    for (std::size_t r = 0; r < pass.size(); ++r) {
        // Rows already rejected are skipped. A null code never matches, and if the table lacks the
        // column no row passes.
        if (pass[r] && (!c || c->isNull(r) || platform::CompareText(c->text(r), code, true) != 0))
            pass[r] = 0;
    }
}

bool contains(std::string_view text, const QString& needle)
{
    // Decoded from UTF-8 first, so that ignoring case also works for accented letters: "pao" does
    // not find "PÃO", but "pão" does.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .contains(needle, Qt::CaseInsensitive);
}

} // namespace

void ViewFilter::setColumnText(const std::string& field, const std::string& title,
                               const std::string& text)
{
    // Removing the old entry first keeps at most one text per field, and an empty text just
    // removes it. A changed text moves to the end, which is also its place in describe().
    std::erase_if(columns, [&](const ColumnText& c) { return c.field == field; });
    if (!text.empty())
        columns.push_back({field, title, text});
}

// A supplier or brand without a name is given by its code: best prices only with brand code 12
// reads "Só melhores preços; Marca: 12". An empty filter gives an empty text.
std::string ViewFilter::describe() const
{
    std::vector<std::string> parts;
    if (bestOnly)
        parts.emplace_back("Só melhores preços");
    if (!supplier.empty())
        parts.push_back("Fornecedor: " + (supplierName.empty() ? supplier : supplierName));
    if (!brand.empty())
        parts.push_back("Marca: " + (brandName.empty() ? brand : brandName));
    for (const ColumnText& c : columns)
        parts.push_back(c.title + " contém \"" + c.text + "\"");
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

bool readsThroughFields(const TClientDataSet& items, const ViewFilter& filter)
{
    return std::any_of(filter.columns.begin(), filter.columns.end(),
                       [&](const auto& c) { return !shownAsStored(items.FieldByName(c.field)); });
}

std::vector<std::uint8_t> rowsPassing(TClientDataSet& items, const BestPrices& best,
                                      const ViewFilter& filter)
{
    const platform::TTableScan scan(items);
    // Indexed by stored row, not by position in the view; without bestOnly every row starts as
    // passing.
    std::vector<std::uint8_t> pass =
        filter.bestOnly ? best.bestRows(scan) : std::vector<std::uint8_t>(scan.storedRows(), 1);
    if (!filter.supplier.empty())
        keepMatchingCode(scan, "CDFORNECED", filter.supplier, pass);
    if (!filter.brand.empty())
        keepMatchingCode(scan, "CDMARCA", filter.brand, pass);
    for (const ViewFilter::ColumnText& c : filter.columns) {
        const QString needle = QString::fromStdString(c.text);
        platform::TField& field = items.FieldByName(c.field);
        if (shownAsStored(field)) {
            const platform::TColumn* column = scan.column(c.field);
            for (std::size_t r = 0; r < pass.size(); ++r) {
                if (pass[r] && (column->isNull(r) || !contains(column->text(r), needle)))
                    pass[r] = 0;
            }
            continue;
        }
        // The cell's text as the grid writes it, calculated fields computed; only the rows the
        // table shows are read, so it must show them all.
        assert(!items.Filtered());
        for (std::size_t pos = 0; pos < scan.positionCount(); ++pos) {
            const std::uint32_t row = scan.rowAt(pos);
            if (!pass[row])
                continue;
            // Records are numbered from 1, so position 0 is record 1. The scope must live until
            // the field has been read, since the field takes its value from the record being read.
            auto scope = items.ReadRecord(static_cast<int>(pos) + 1);
            if (field.IsNull() || !contains(field.EditText(), needle))
                pass[row] = 0;
        }
    }
    return pass;
}

} // namespace Cli_sup03000
