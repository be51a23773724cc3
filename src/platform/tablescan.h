// Read-only bulk access to the stored rows of an open table, for passes over every row (sort
// keys, per-group summaries) that would cost far too much through the cursor: no current row is
// moved, no event runs and no calculated field is computed. Valid until the table changes.
#pragma once

#include "clientdataset.h"
#include "columnstore.h"

#include <cstdint>
#include <string_view>

namespace platform {

class TTableScan
{
public:
    //! The table must be open; raises EDatabaseError naming it otherwise.
    explicit TTableScan(const TClientDataSet& table);

    //! Stored rows, deleted ones included (see live).
    std::size_t storedRows() const;
    bool live(std::uint32_t row) const;

    //! Rows in the active index order; positionCount() == RecordCount().
    std::size_t positionCount() const;
    //! The stored row at a position (RecNo - 1) of the active index.
    std::uint32_t rowAt(std::size_t position) const;

    //! The stored column of a data field or packet column (case-insensitive), nullptr for a
    //! calculated field or an unknown name.
    const TColumn* column(std::string_view name) const;

private:
    const TClientDataSet::Storage* m_storage;
};

} // namespace platform
