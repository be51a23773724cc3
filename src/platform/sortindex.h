// A second order over a table's active index: the index positions sorted by one key, equal keys
// kept in index order. A view shows the table sorted by any column through it without a copy of
// the rows and without touching the table's own order, which stays the one navigation, Locate and
// the change log use.
#pragma once

#include "tablescan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TSortIndex
{
public:
    //! No order: every position is its own sorted row.
    TSortIndex() = default;

    //! By a stored column. Texts compare by code point with ASCII and Latin-1 letter case folded,
    //! numbers, dates and booleans by value; nulls come first ascending. Descending reverses the
    //! comparison completely (nulls last); equal keys keep index order either way.
    static TSortIndex byColumn(const TTableScan& scan, const TColumn& column, bool descending);
    //! By keys the caller computed, one per index position; NaN is no value (sorts as a null).
    static TSortIndex byNumbers(const std::vector<double>& keys, bool descending);
    //! By texts the caller computed, one per index position, compared as in byColumn; an empty
    //! text sorts as a null.
    static TSortIndex byTexts(const std::vector<std::string>& keys, bool descending);

    bool empty() const { return m_positions.empty(); }
    std::size_t size() const { return m_positions.size(); }
    //! The index position shown at a sorted row.
    std::size_t positionAt(std::size_t sortedRow) const { return m_positions[sortedRow]; }
    //! The sorted row of an index position.
    std::size_t sortedRowOf(std::size_t position) const { return m_sortedRows[position]; }

private:
    //! Orders positions by keys (one per position, 0 = null); fills both maps.
    static TSortIndex fromKeys(std::vector<std::uint64_t> keys, bool descending);

    std::vector<std::uint32_t> m_positions;
    std::vector<std::uint32_t> m_sortedRows;
};

} // namespace platform
