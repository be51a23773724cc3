/*
 * Stores table rows by column: each column keeps its values in the one vector that fits its type,
 * its nulls in a bitmap, and its text bytes in an arena reached through offset and length. Writers
 * either push values column by column and then commit the row, or add a row of nulls and fill it
 * through setValue. Null bits, typed vectors, per-column counts and the store's row count must
 * advance together, which verify checks. Whole stores can also be joined, cut to their first rows,
 * or emptied so that their buffers serve another load.
 */
#include "columnstore.h"

#include "errors.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

void ReturnLargeBuffersOnFree()
{
#ifdef __GLIBC__
    // Setting this parameter explicitly also stops glibc from adjusting the threshold by itself.
    // Without glibc the function does nothing.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

// Folds only the bytes a to z, independent of locale, so accented letters in UTF-8 must match byte
// for byte.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

TTextArena::TTextArena(const TTextArena& other)
{
    *this = other;
}

TTextArena& TTextArena::operator=(const TTextArena& other)
{
    if (this != &other) {
        // With the size at zero first, a reallocation during the append has no old bytes to carry
        // over.
        m_size = 0;
        // A buffer too small for the text plus its spare block is released before the new one is
        // allocated, so the two are never held together. Capacity must drop to 0 with it, since
        // that is what makes append allocate.
        if (m_capacity < other.m_size + kBlock) {
            m_data.reset();
            m_capacity = 0;
        }
        append({other.data(), other.m_size});
    }
    return *this;
}

void TTextArena::reserve(std::size_t bytes)
{
    // Counts the spare block just as makeRoom does, so appends totalling the reserved bytes never
    // reallocate. Unlike grow, it allocates exactly what was asked for, without doubling.
    if (m_capacity - m_size < bytes + kBlock) {
        reallocate(m_size + bytes + kBlock);
    }
}

void TTextArena::grow(std::size_t bytes)
{
    // Doubling keeps repeated small appends cheap. With size 100, capacity 128 and 20 more bytes,
    // 136 are needed and 256 are allocated; a single large text can exceed the doubled size and
    // then sets the capacity itself.
    reallocate(std::max(m_size + bytes + kBlock, m_capacity * 2));
}

void TTextArena::reallocate(std::size_t capacity)
{
    // The new buffer is filled before the old one is replaced, so a failed allocation leaves the
    // arena as it was. Bytes past m_size stay uninitialized.
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size > 0) {
        std::memcpy(data.get(), m_data.get(), m_size);
    }
    m_data = std::move(data);
    m_capacity = capacity;
}

void TColumn::throwArenaFull() const
{
    throw EDatabaseError("Campo '" + name + "': textos acima de 4 GB numa só coluna.");
}

void TColumn::clear()
{
    numbers.clear();
    integers.clear();
    booleans.clear();
    texts.clear();
    arena.clear();
    nulls.clear();
    // A count of 0 makes the next pushNullBit start a fresh bitmap word, matching the emptied
    // nulls.
    count = 0;
}

// Works by swapping, so this column must be empty: values it held would move to other while its
// count stayed behind. Name, type and size are not exchanged.
void TColumn::adoptBuffers(TColumn&& other)
{
    other.clear();
    numbers.swap(other.numbers);
    integers.swap(other.integers);
    booleans.swap(other.booleans);
    texts.swap(other.texts);
    std::swap(arena, other.arena);
    nulls.swap(other.nulls);
}

void TColumn::append(const TColumn& other)
{
    const std::size_t base = arena.size();
    // Offsets are 32-bit, so the combined size is checked before anything is inserted; when it
    // throws, this column is unchanged.
    if (base + other.arena.size() > std::numeric_limits<std::uint32_t>::max()) {
        throwArenaFull();
    }
    numbers.insert(numbers.end(), other.numbers.begin(), other.numbers.end());
    integers.insert(integers.end(), other.integers.begin(), other.integers.end());
    booleans.insert(booleans.end(), other.booleans.begin(), other.booleans.end());
    texts.reserve(texts.size() + other.texts.size());
    for (const TTextRef& r : other.texts) {
        texts.push_back({static_cast<std::uint32_t>(base + r.offset), r.length});
    }
    arena.append({other.arena.data(), other.arena.size()});
    // The other column's null bits go on from this column's last one; the bits past a column's
    // count are zero.
    const std::size_t shift = count & 63;
    if (shift == 0) {
        nulls.insert(nulls.end(), other.nulls.begin(), other.nulls.end());
    } else {
        nulls.reserve((count + other.count + 63) / 64);
        for (const std::uint64_t word : other.nulls) {
            nulls.back() |= word << shift;
            nulls.push_back(word >> (64 - shift));
        }
        // The loop pushes one word per incoming word, which may be one too many: 70 + 10 rows need
        // 2 words but 3 are present. The surplus holds only zeros.
        nulls.resize((count + other.count + 63) / 64);
    }
    count += other.count;
}

// Measures the typed vector rather than count, so that verify can compare the two.
std::size_t TColumn::rowCount() const
{
    switch (type) {
    case TFieldType::String:
        return texts.size();
    case TFieldType::Float:
    case TFieldType::DateTime:
        return numbers.size();
    case TFieldType::Integer:
        return integers.size();
    case TFieldType::Boolean:
        return booleans.size();
    }
    return 0;
}

// Pushes a placeholder value along with the null bit, so that a row number indexes the typed
// vector directly even after nulls.
void TColumn::pushNull()
{
    pushNullBit(true);
    switch (type) {
    case TFieldType::String:
        texts.push_back({});
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        numbers.push_back(0);
        break;
    case TFieldType::Integer:
        integers.push_back(0);
        break;
    case TFieldType::Boolean:
        booleans.push_back(0);
        break;
    }
}

void TColumn::reserve(std::size_t rows, std::size_t textBytes)
{
    std::size_t n = rowCount() + rows;
    // Rounds up to whole words: 65 rows need 2.
    nulls.reserve((n + 63) / 64);
    switch (type) {
    case TFieldType::String:
        texts.reserve(n);
        arena.reserve(textBytes);
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        numbers.reserve(n);
        break;
    case TFieldType::Integer:
        integers.reserve(n);
        break;
    case TFieldType::Boolean:
        booleans.reserve(n);
        break;
    }
}

std::size_t TColumn::memoryBytes() const
{
    return numbers.capacity() * sizeof(double) + integers.capacity() * sizeof(long long) +
           booleans.capacity() + texts.capacity() * sizeof(TTextRef) + arena.capacity() +
           nulls.capacity() * sizeof(std::uint64_t);
}

TColumnStore TColumnStore::firstRows(std::size_t rows) const
{
    const std::size_t n = std::min(rows, m_rows);
    const auto head = static_cast<std::ptrdiff_t>(n);
    TColumnStore out;
    out.columns.reserve(columns.size());
    for (const TColumn& c : columns) {
        TColumn& copy = out.columns.emplace_back();
        copy.name = c.name;
        copy.type = c.type;
        copy.size = c.size;
        copy.count = n;
        // Only the vector of the column's type has elements; the min keeps the range valid for the
        // empty ones.
        copy.numbers.assign(c.numbers.begin(),
                            c.numbers.begin() + std::min(head, std::ssize(c.numbers)));
        copy.integers.assign(c.integers.begin(),
                             c.integers.begin() + std::min(head, std::ssize(c.integers)));
        copy.booleans.assign(c.booleans.begin(),
                             c.booleans.begin() + std::min(head, std::ssize(c.booleans)));
        copy.texts.assign(c.texts.begin(), c.texts.begin() + std::min(head, std::ssize(c.texts)));
        // The last row's text need not end last, since setValue moves a lengthened text to the
        // arena's end. Copying everything up to the furthest end used keeps the offsets valid
        // unchanged.
        std::size_t textEnd = 0;
        for (const TTextRef& r : copy.texts) {
            textEnd = std::max(textEnd, std::size_t{r.offset} + r.length);
        }
        copy.arena.append({c.arena.data(), textEnd});
        copy.nulls.assign(c.nulls.begin(),
                          c.nulls.begin() + static_cast<std::ptrdiff_t>((n + 63) / 64));
        if (n % 64 != 0) {
            // For 70 rows the last word keeps its low 6 bits. Later pushes and appends only OR
            // bits in, so a leftover bit would turn a new row into a null.
            copy.nulls.back() &= (std::uint64_t{1} << (n % 64)) - 1; // rows past the copy
        }
    }
    out.m_rows = n;
    return out;
}

void TColumnStore::clearRows()
{
    for (TColumn& c : columns) {
        c.clear();
    }
    m_rows = 0;
}

void TColumnStore::adoptBuffers(TColumnStore&& spare)
{
    // A store with rows leaves spare untouched; otherwise spare ends up empty, and buffers that
    // found no matching column are freed.
    if (m_rows > 0) {
        return;
    }
    const std::size_t shared = std::min(columns.size(), spare.columns.size());
    for (std::size_t i = 0; i < shared; ++i) {
        // The count is tested as well as m_rows, because values may have been pushed without their
        // row being committed yet.
        if (columns[i].type == spare.columns[i].type && columns[i].count == 0) {
            columns[i].adoptBuffers(std::move(spare.columns[i]));
        }
    }
    spare = TColumnStore();
}

// Goes column by column, so a column's copies in the segments are released before the next column
// is reserved. Rows keep the order of the segments, and each segment needs a column at every
// position of this store.
void TColumnStore::appendSegments(std::vector<TColumnStore>& segments)
{
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::size_t rows = 0;
        std::size_t textBytes = 0;
        for (const TColumnStore& s : segments) {
            rows += s.columns[c].count;
            textBytes += s.columns[c].arena.size();
        }
        columns[c].reserve(rows, textBytes);
        for (TColumnStore& s : segments) {
            columns[c].append(s.columns[c]);
            s.columns[c] = TColumn();
        }
    }
    for (const TColumnStore& s : segments) {
        m_rows += s.m_rows;
    }
    segments.clear();
}

int TColumnStore::findColumn(std::string_view name) const
{
    // With duplicate names the first column wins.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (SameName(columns[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TColumnStore::addColumn(std::string name, TFieldType type, int size)
{
    TColumn c;
    c.name = std::move(name);
    c.type = type;
    c.size = size;
    columns.push_back(std::move(c));
    // Rows already present get nulls in the new column, keeping it as long as the others.
    for (std::size_t r = 0; r < m_rows; ++r) {
        columns.back().pushNull();
    }
    return static_cast<int>(columns.size()) - 1;
}

std::size_t TColumnStore::appendRow()
{
    for (TColumn& c : columns) {
        c.pushNull();
    }
    // The old count is the new row's number, as rows are numbered from 0.
    return m_rows++;
}

TVariant TColumnStore::value(int column, std::size_t row) const
{
    const TColumn& c = columns[column];
    if (c.isNull(row)) {
        return {};
    }
    switch (c.type) {
    case TFieldType::String:
        // Copies the text, because a view into the arena would dangle once the arena reallocates.
        return std::string(c.text(row));
    case TFieldType::Float:
    case TFieldType::DateTime:
        return c.numbers[row];
    case TFieldType::Integer:
        return c.integers[row];
    case TFieldType::Boolean:
        return c.booleans[row] != 0;
    }
    return {};
}

// The row must already exist, and a non-null value must hold the alternative of the column's type,
// such as long long for Integer.
void TColumnStore::setValue(int column, std::size_t row, const TVariant& value)
{
    TColumn& c = columns[column];
    std::uint64_t bit = std::uint64_t{1} << (row & 63);
    if (std::holds_alternative<std::monostate>(value)) {
        // Only the bit changes; the old value stays underneath. A text's offset and length remain
        // too, so a later text that fits reuses its place.
        c.nulls[row >> 6] |= bit;
        return;
    }
    c.nulls[row >> 6] &= ~bit;
    switch (c.type) {
    case TFieldType::String: {
        const std::string& s = std::get<std::string>(value);
        if (s.size() <= c.texts[row].length) {
            // Shorter or equal texts overwrite in place, so repeated edits do not grow the arena.
            c.arena.overwrite(c.texts[row].offset, s);
            c.texts[row].length = static_cast<std::uint32_t>(s.size());
        } else {
            if (c.arena.size() + s.size() > std::numeric_limits<std::uint32_t>::max()) {
                throw EDatabaseError("Campo '" + c.name +
                                     "': textos acima de 4 GB numa só coluna.");
            }
            // The offset is the arena's size before the append, so it is taken first. The row's
            // former bytes stay in the arena, no longer referenced.
            c.texts[row] = {static_cast<std::uint32_t>(c.arena.size()),
                            static_cast<std::uint32_t>(s.size())};
            c.arena.append(s);
        }
        break;
    }
    case TFieldType::Float:
    case TFieldType::DateTime:
        c.numbers[row] = std::get<double>(value);
        break;
    case TFieldType::Integer:
        c.integers[row] = std::get<long long>(value);
        break;
    case TFieldType::Boolean:
        c.booleans[row] = std::get<bool>(value) ? 1 : 0;
        break;
    }
}

std::size_t TColumnStore::memoryBytes() const
{
    std::size_t n = 0;
    for (const TColumn& c : columns) {
        n += c.memoryBytes();
    }
    return n;
}

void TColumnStore::verify() const
{
    for (const TColumn& c : columns) {
        if (c.rowCount() != m_rows || c.count != m_rows || c.nulls.size() != (m_rows + 63) / 64) {
            throw EDatabaseError("Verify: a coluna '" + c.name + "' tem " +
                                 std::to_string(c.rowCount()) + " valores para " +
                                 std::to_string(m_rows) + " linhas.");
        }
        for (const TTextRef& r : c.texts) {
            // Widening to size_t keeps offset plus length from wrapping at 32 bits and passing the
            // test by mistake.
            if (std::size_t{r.offset} + r.length > c.arena.size()) {
                throw EDatabaseError("Verify: texto da coluna '" + c.name + "' fora da área.");
            }
        }
    }
}

} // namespace platform
