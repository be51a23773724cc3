// The order of a table's rows: a permutation of row numbers sorted by index keys read straight
// from the columns. Ties are broken by row number, so equal keys keep their load (or insertion)
// order and every row has exactly one place, which binary search can find.
//
// Rows appended after the build wait in a pending tail; the first operation that needs the order
// sorts the tail and merges it in, so appending n rows costs O(n log n) overall.
#pragma once

#include "columnstore.h"

#include <cstdint>
#include <vector>

namespace platform {

struct TIndexKey
{
    int column = -1;
    bool descending = false;
    bool caseInsensitive = false;
};

//! Three-way comparison of UTF-8 texts by code point (byte order), optionally folding the case of
//! ASCII and Latin-1 letters (the letters of Portuguese).
int CompareText(std::string_view a, std::string_view b, bool caseInsensitive);
//! Whether text begins with prefix, under the same rules.
bool TextStartsWith(std::string_view text, std::string_view prefix, bool caseInsensitive);

//! Three-way comparison of two rows of one column; nulls first.
int CompareCells(const TColumn& column, std::size_t a, std::size_t b, bool caseInsensitive);

class TRecordIndex
{
public:
    TRecordIndex() = default;
    TRecordIndex(const TColumnStore* store, std::vector<TIndexKey> keys)
        : m_store(store), m_keys(std::move(keys))
    {
    }

    const std::vector<TIndexKey>& keys() const { return m_keys; }
    void setStore(const TColumnStore* store) { m_store = store; }

    //! Orders the given rows (ascending row numbers) from scratch.
    void build(std::vector<std::uint32_t> rows);
    //! Adds a row to the pending tail; its number must be above every row already indexed.
    void append(std::uint32_t row) { m_pending.push_back(row); }
    //! Sorts the pending tail into the order; a no-op when nothing is pending.
    void settle();

    std::size_t size() const { return m_order.size() + m_pending.size(); }
    bool settled() const { return m_pending.empty(); }
    //! The row at position pos of the order; settle() first.
    std::uint32_t rowAt(std::size_t pos) const { return m_order[pos]; }
    const std::vector<std::uint32_t>& order() const { return m_order; }
    //! Position of an indexed row, by binary search on its current key values; settle() first.
    std::size_t positionOf(std::uint32_t row) const;
    //! Takes a row out of the order (settle() first); call before its key values change.
    void remove(std::uint32_t row);
    //! Puts a row back at the place its current key values give it (settle() first).
    void insert(std::uint32_t row);

    //! Strict order of two rows: keys, then row number.
    bool less(std::uint32_t a, std::uint32_t b) const;
    int compareKeys(std::uint32_t a, std::uint32_t b) const;

    //! Bumped whenever positions may have changed, so cached positions can be checked.
    std::uint64_t version() const { return m_version; }

    //! Raises EDatabaseError when the order is not sorted or holds a row twice; rows lists the
    //! rows that must be indexed (ascending).
    void verify(const std::vector<std::uint32_t>& rows) const;

private:
    void sortRows(std::vector<std::uint32_t>& rows) const;

    const TColumnStore* m_store = nullptr;
    std::vector<TIndexKey> m_keys;
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint32_t> m_pending;
    std::uint64_t m_version = 0;
};

} // namespace platform
