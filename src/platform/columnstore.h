// Column-wise row storage of the in-memory tables: one typed vector per column, a null bitmap per
// column and, for texts, an arena of bytes addressed by (offset, length) pairs. Rows are never
// moved; indexes are permutations of row numbers kept elsewhere (recordindex.h).
#pragma once

#include "fieldtypes.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

//! A field value: null, text, float (also date-times), integer or boolean.
using TVariant = std::variant<std::monostate, std::string, double, long long, bool>;

//! Where a text lives in its column's arena.
struct TTextRef
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

//! A load writes to some hundred columns at once, more streams than the hardware prefetcher
//! follows: this asks for the line bytes ahead of p, for writing. The address is computed as a
//! number, so it may lie past the end of the buffer (a prefetch never faults).
[[gnu::always_inline]] inline void prefetchAhead(const void* p, std::size_t bytes)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): pointer arithmetic past the end would be undefined
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + bytes),
                       1);
}

//! The bytes of a column's texts. Unlike a std::string it keeps 16 bytes of room past its end, so
//! the packet reader can copy a short text as one 16-byte block, and it never zero-fills or
//! terminates what it will overwrite.
class TTextArena
{
public:
    static constexpr std::size_t kBlock = 16;

    TTextArena() = default;
    TTextArena(const TTextArena& other);
    TTextArena& operator=(const TTextArena& other);
    TTextArena(TTextArena&&) noexcept = default;
    TTextArena& operator=(TTextArena&&) noexcept = default;

    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    //! Makes room for at least bytes more bytes.
    void reserve(std::size_t bytes);
    //! Forgets every text, keeping the buffer.
    void clear() { m_size = 0; }
    void append(std::string_view s)
    {
        makeRoom(s.size());
        if (!s.empty()) {
            std::memcpy(m_data.get() + m_size, s.data(), s.size());
        }
        m_size += s.size();
    }
    //! As append, for a text whose source can be read kBlock bytes from its start.
    [[gnu::always_inline]] void appendReadable(std::string_view s)
    {
        makeRoom(s.size());
        if (s.size() <= kBlock) [[likely]] {
            std::memcpy(m_data.get() + m_size, s.data(), kBlock);
        } else {
            std::memcpy(m_data.get() + m_size, s.data(), s.size());
        }
        m_size += s.size();
    }
    //! Writes s over the bytes from offset on; they must exist.
    void overwrite(std::size_t offset, std::string_view s)
    {
        if (!s.empty()) {
            std::memcpy(m_data.get() + offset, s.data(), s.size());
        }
    }

private:
    void makeRoom(std::size_t bytes)
    {
        if (m_capacity - m_size < bytes + kBlock) [[unlikely]] {
            grow(bytes);
        }
    }
    void grow(std::size_t bytes);
    void reallocate(std::size_t capacity);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0; //!< bytes allocated; the last kBlock are never part of a text
};

//! One column: the vector that matches its type holds one element per row; the others stay empty.
struct TColumn
{
    std::string name;
    TFieldType type = TFieldType::String;
    int size = 0; //!< characters, texts only; 0 = unbounded

    std::vector<double> numbers;        //!< Float, DateTime
    std::vector<long long> integers;    //!< Integer
    std::vector<std::uint8_t> booleans; //!< Boolean
    std::vector<TTextRef> texts;        //!< String
    TTextArena arena;                   //!< bytes of every text of the column
    std::vector<std::uint64_t> nulls;   //!< bit r set: row r is null

    bool isNull(std::size_t row) const { return (nulls[row >> 6] >> (row & 63)) & 1U; }
    std::string_view text(std::size_t row) const
    {
        const TTextRef& r = texts[row];
        return {arena.data() + r.offset, r.length};
    }

    //! Appends one value to the end of the column (the loaders' fast paths).
    void pushNull();
    void pushNumber(double v)
    {
        pushNullBit(false);
        numbers.push_back(v);
        prefetchAhead(numbers.data() + numbers.size(), 256);
    }
    void pushInteger(long long v)
    {
        pushNullBit(false);
        integers.push_back(v);
    }
    void pushBoolean(bool v)
    {
        pushNullBit(false);
        booleans.push_back(v ? 1 : 0);
    }
    [[gnu::always_inline]] void pushText(std::string_view v)
    {
        pushTextRef(v);
        arena.append(v);
    }
    //! As pushText, for a text that can be read TTextArena::kBlock bytes from its start.
    [[gnu::always_inline]] void pushReadableText(std::string_view v)
    {
        pushTextRef(v);
        arena.appendReadable(v);
    }

    //! Reserves room for rows more rows and textBytes more text bytes.
    void reserve(std::size_t rows, std::size_t textBytes);
    //! Drops every value, keeping the buffers.
    void clear();
    //! Takes the buffers of other, a column of the same type, for values to come; only while
    //! this column holds none.
    void adoptBuffers(TColumn&& other);
    //! Appends the values of other, a column of the same type; the texts' offsets are moved
    //! past this column's texts.
    void append(const TColumn& other);
    std::size_t rowCount() const;
    //! Bytes held by the column's buffers (capacity, not size).
    std::size_t memoryBytes() const;

    std::size_t count = 0; //!< values pushed so far

private:
    [[gnu::always_inline]] void pushNullBit(bool isNull)
    {
        if ((count & 63) == 0) {
            nulls.push_back(0);
        }
        if (isNull) {
            nulls.back() |= std::uint64_t{1} << (count & 63);
        }
        ++count;
    }
    [[gnu::always_inline]] void pushTextRef(std::string_view v)
    {
        if (arena.size() + v.size() > std::numeric_limits<std::uint32_t>::max()) {
            throwArenaFull();
        }
        pushNullBit(false);
        texts.push_back(
            {static_cast<std::uint32_t>(arena.size()), static_cast<std::uint32_t>(v.size())});
        prefetchAhead(texts.data() + texts.size(), 256);
        prefetchAhead(arena.data() + arena.size(), 256);
    }
    [[noreturn]] void throwArenaFull() const;
};

//! A large table's column buffers are megabytes each. glibc raises its mmap threshold each time
//! such a block is freed, so the next load's buffers come from the heap and stay resident after
//! their table closes; a fixed threshold keeps every block of 1 MiB or more mapped on its own, and
//! given back when freed. Programs that load tables call it once at start-up.
void ReturnLargeBuffersOnFree();

class TColumnStore
{
public:
    std::vector<TColumn> columns;

    std::size_t rowCount() const { return m_rows; }
    //! Index of the column named name (case-insensitive), or -1.
    int findColumn(std::string_view name) const;
    //! Adds an empty column; only while the store holds no rows.
    int addColumn(std::string name, TFieldType type, int size);

    //! Appends a row of nulls; returns its number.
    std::size_t appendRow();
    //! Declares that every column got exactly one more value through the push functions.
    void commitPushedRow() { ++m_rows; }

    TVariant value(int column, std::size_t row) const;
    //! Stores a value that already has the column's type (or is null).
    void setValue(int column, std::size_t row, const TVariant& value);

    std::size_t memoryBytes() const;
    //! A copy of the columns with their first rows (at most rows).
    TColumnStore firstRows(std::size_t rows) const;
    //! Drops every row, keeping the columns and their buffers (for a later load to reuse).
    void clearRows();
    //! Gives each column, while the store holds no rows, the buffers of the column of spare at
    //! the same place when it has the same type: a load into them does not touch fresh pages.
    void adoptBuffers(TColumnStore&& spare);
    //! Appends the rows of segments, stores of the same columns, in order, reserving each column's
    //! final size once; each segment's column is freed once copied.
    void appendSegments(std::vector<TColumnStore>& segments);
    //! Raises EDatabaseError when a column's vectors disagree with the row count or a text lies
    //! outside its arena.
    void verify() const;

private:
    std::size_t m_rows = 0;
};

//! Whether two names are equal without regard to ASCII letter case (field names are ASCII).
bool SameName(std::string_view a, std::string_view b);

} // namespace platform
