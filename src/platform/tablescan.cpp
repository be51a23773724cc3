/*
 * Forwards reads straight to the storage of an open table. The constructor settles the index,
 * which rowAt depends on, and keeps a plain pointer, so the storage must outlive the scan.
 */
#include "tablescan.h"

#include "datasetstorage.h"
#include "errors.h"

namespace platform {

TTableScan::TTableScan(const TClientDataSet& table) : m_storage(table.m_storage.get())
{
    if (!table.Active() || !m_storage) {
        throw EDatabaseError("Tabela " + table.Name() + " fechada: abra-a antes de percorrê-la.");
    }
    // Appended rows wait in a pending tail; positions are only meaningful once it is merged.
    table.m_storage->index.settle();
}

std::size_t TTableScan::storedRows() const
{
    return m_storage->store.rowCount();
}

bool TTableScan::live(std::uint32_t row) const
{
    return m_storage->deleted[row] == 0;
}

std::size_t TTableScan::positionCount() const
{
    // Counts pending rows too, which rowAt cannot reach, so rows appended during a scan break the
    // match between the two.
    return m_storage->index.size();
}

std::uint32_t TTableScan::rowAt(std::size_t position) const
{
    return m_storage->index.rowAt(position);
}

const TColumn* TTableScan::column(std::string_view name) const
{
    const int c = m_storage->store.findColumn(name);
    return c < 0 ? nullptr : &m_storage->store.columns[static_cast<std::size_t>(c)];
}

} // namespace platform
