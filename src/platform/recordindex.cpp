/*
 * Keeps the row numbers of a table sorted by a list of column keys, with the row number as the
 * final tie-break. build sorts a whole set, settle sorts the pending rows and merges them in, and
 * insert and remove edit one place found by binary search. The sorts take row numbers in ascending
 * order and rely on it for ties. The searches hold only while the cells of the indexed rows still
 * have the values they were sorted by. Each change to the settled order raises m_version.
 */
#include "recordindex.h"

#include "errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

namespace {

//! Decodes the code point at text[i] (valid UTF-8 assumed) and advances i.
char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. For C3 A9 it leaves 3, and 3 << 6 | 0x29 gives 0xE9.
    char32_t cp = c & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return cp;
}

// Lowers ASCII and Latin-1 capitals, both of which lie 0x20 below their small letters; 0xD7 is the
// multiplication sign, not a letter. Other characters compare as they are.
char32_t foldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z') {
        return c + 0x20;
    }
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return c + 0x20;
    }
    return c;
}

// Returns exactly -1, 0 or 1, so a caller can negate it for a descending key. When one text is a
// prefix of the other, the shorter comes first.
int compareBytes(std::string_view a, std::string_view b)
{
    std::size_t n = std::min(a.size(), b.size());
    int r = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (r != 0) {
        return r < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <typename T> int compareValues(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

int CompareText(std::string_view a, std::string_view b, bool caseInsensitive)
{
    if (!caseInsensitive) {
        return compareBytes(a, b);
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = foldCase(nextCodePoint(a, i));
        char32_t y = foldCase(nextCodePoint(b, j));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // All characters matched up to the end of one text, so the one with characters left is the
    // greater: "ab" comes before "ABC".
    bool aLeft = i < a.size();
    bool bLeft = j < b.size();
    return aLeft == bLeft ? 0 : aLeft ? 1 : -1;
}

// An empty prefix matches every text. When case is ignored, each side advances by its own code
// points.
bool TextStartsWith(std::string_view text, std::string_view prefix, bool caseInsensitive)
{
    if (!caseInsensitive) {
        return text.substr(0, prefix.size()) == prefix;
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (j < prefix.size()) {
        if (i >= text.size()) {
            return false;
        }
        if (foldCase(nextCodePoint(text, i)) != foldCase(nextCodePoint(prefix, j))) {
            return false;
        }
    }
    return true;
}

int CompareCells(const TColumn& c, std::size_t a, std::size_t b, bool caseInsensitive)
{
    // Nulls equal each other and come before every value, and their cells are not read.
    bool na = c.isNull(a);
    bool nb = c.isNull(b);
    if (na || nb) {
        return na == nb ? 0 : na ? -1 : 1;
    }
    switch (c.type) {
    case TFieldType::String:
        return CompareText(c.text(a), c.text(b), caseInsensitive);
    case TFieldType::Float:
    case TFieldType::DateTime:
        return compareValues(c.numbers[a], c.numbers[b]);
    case TFieldType::Integer:
        return compareValues(c.integers[a], c.integers[b]);
    case TFieldType::Boolean:
        return compareValues(c.booleans[a], c.booleans[b]);
    }
    return 0;
}

int TRecordIndex::compareKeys(std::uint32_t a, std::uint32_t b) const
{
    for (const TIndexKey& k : m_keys) {
        int r = CompareCells(m_store->columns[k.column], a, b, k.caseInsensitive);
        if (r != 0) {
            // Negating also reverses the place of nulls, which come last under a descending key.
            return k.descending ? -r : r;
        }
    }
    return 0;
}

// Makes the order total: two different rows never compare equal, which lets positionOf land on one
// exact row. The row number stays ascending even when the keys are descending.
bool TRecordIndex::less(std::uint32_t a, std::uint32_t b) const
{
    int r = compareKeys(a, b);
    return r != 0 ? r < 0 : a < b;
}

namespace {

//! Dense ranks of a text column over the given rows, indexed by row number: 0 for null, then
//! 1, 2, ... in byte order, equal texts sharing a rank. Packets repeat their texts a lot (a
//! product name once per supplier), so sorting the distinct texts once and then comparing
//! numbers beats comparing texts row against row.
std::vector<std::uint32_t> textRanks(const TColumn& c, const std::vector<std::uint32_t>& rows)
{
    // A power of two lets a mask pick the slot, and at least twice as many slots as rows leaves
    // empty ones to end every probe. 100 rows get 256 slots.
    std::size_t slots = 16;
    while (slots < rows.size() * 2) {
        slots *= 2;
    }
    constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    std::vector<std::uint32_t> table(slots, kEmpty);
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> ranks(c.texts.size(), 0);
    std::hash<std::string_view> hash;
    for (std::uint32_t row : rows) {
        if (c.isNull(row)) {
            continue;
        }
        std::string_view t = c.text(row);
        std::size_t slot = hash(t) & (slots - 1);
        while (table[slot] != kEmpty && distinct[table[slot]] != t) {
            slot = (slot + 1) & (slots - 1);
        }
        if (table[slot] == kEmpty) {
            table[slot] = static_cast<std::uint32_t>(distinct.size());
            distinct.push_back(t);
        }
        // For now this is the text's number in order of first appearance; the last loop turns it
        // into a rank.
        ranks[row] = table[slot];
    }
    std::vector<std::uint32_t> byText(distinct.size());
    for (std::uint32_t i = 0; i < byText.size(); ++i) {
        byText[i] = i;
    }
    // string_view compares as unsigned bytes: code point order for UTF-8.
    std::sort(byText.begin(), byText.end(),
              [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<std::uint32_t> rankOf(distinct.size());
    for (std::uint32_t r = 0; r < byText.size(); ++r) {
        // Ranks start at 1 to keep 0 for nulls. For "b", "a", "b" the distinct numbers are 0, 1, 0
        // and the final ranks 2, 1, 2.
        rankOf[byText[r]] = r + 1;
    }
    for (std::uint32_t row : rows) {
        // Nulls must be skipped: their 0 would otherwise be taken for the first distinct text.
        if (!c.isNull(row)) {
            ranks[row] = rankOf[ranks[row]];
        }
    }
    return ranks;
}

//! Stable LSD radix sort of values by their bits from .. to (exclusive), a byte per pass.
void radixSort(std::vector<std::uint64_t>& values, unsigned from, unsigned to)
{
    std::vector<std::uint64_t> buffer(values.size());
    // The last pass may read bits above to, so these must be zero, as they are in the packed
    // numbers sortRows passes.
    for (unsigned shift = from; shift < to; shift += 8) {
        // Counting one place up makes counts[d] the start of digit d after the running sum. Digits
        // 2, 0, 2 give start 0 for digit 0 and start 1 for digit 2.
        std::size_t counts[257] = {};
        for (std::uint64_t v : values) {
            ++counts[((v >> shift) & 0xFF) + 1];
        }
        for (int b = 0; b < 256; ++b) {
            counts[b + 1] += counts[b];
        }
        // Going through the values in their current order keeps equal digits in place, so the work
        // of earlier passes survives.
        for (std::uint64_t v : values) {
            buffer[counts[(v >> shift) & 0xFF]++] = v;
        }
        values.swap(buffer);
    }
}

} // namespace

// Expects rows in ascending order: stable sorting then leaves ties by row number, matching less(),
// and rows.back() is the highest number.
void TRecordIndex::sortRows(std::vector<std::uint32_t>& rows) const
{
    if (m_keys.empty()) {
        return; // row order is the order
    }
    if (rows.size() < 64) {
        std::stable_sort(rows.begin(), rows.end(), [this](std::uint32_t a, std::uint32_t b) {
            return compareKeys(a, b) < 0;
        });
        return;
    }
    // The leading case-sensitive text keys are replaced by their ranks; the keys after them only
    // order the short runs of rows equal on those, where comparing cells is cheaper than ranking
    // every row.
    std::vector<std::vector<std::uint32_t>> ranks(m_keys.size());
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const TColumn& c = m_store->columns[m_keys[i].column];
        if (c.type != TFieldType::String || m_keys[i].caseInsensitive) {
            // Stops at the first key that cannot be ranked, since only an unbroken run of leading
            // keys can be packed. An empty ranks entry marks a key whose cells are compared
            // directly.
            break;
        }
        ranks[i] = textRanks(c, rows);
    }
    auto compareFrom = [&](std::size_t from, std::uint32_t a, std::uint32_t b) {
        for (std::size_t i = from; i < m_keys.size(); ++i) {
            const TIndexKey& k = m_keys[i];
            int r = !ranks[i].empty()
                        ? (ranks[i][a] < ranks[i][b]   ? -1
                           : ranks[i][a] > ranks[i][b] ? 1
                                                       : 0)
                        : CompareCells(m_store->columns[k.column], a, b, k.caseInsensitive);
            if (r != 0) {
                return k.descending ? -r : r;
            }
        }
        return 0;
    };
    if (ranks[0].empty()) {
        std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
            return compareFrom(0, a, b) < 0;
        });
        return;
    }
    // Leading case-sensitive text keys: their ranks, most significant first, are packed into one
    // number above the row number (as many keys as fit in 64 bits) and the numbers radix-sorted;
    // then each run of equal packed keys is sorted by the remaining keys.
    const unsigned rowBits = static_cast<unsigned>(std::bit_width(rows.back()));
    std::vector<std::uint64_t> packed(rows.size(), 0);
    std::size_t packedKeys = 0;
    unsigned keyBits = 0;
    for (; packedKeys < m_keys.size() && !ranks[packedKeys].empty(); ++packedKeys) {
        const std::vector<std::uint32_t>& r = ranks[packedKeys];
        std::uint32_t top = 0;
        for (std::uint32_t row : rows) {
            top = std::max(top, r[row]);
        }
        auto width = static_cast<unsigned>(std::bit_width(top));
        // Row numbers and ranks have at most 32 bits each, so the first key always fits. A key
        // that does not fit is left to the comparison of equal runs.
        if (rowBits + keyBits + width > 64) {
            break;
        }
        const bool desc = m_keys[packedKeys].descending;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Subtracting from top reverses the order within the same width, nulls included. With
            // top 5, a descending rank 2 becomes 3 in 3 bits; for row 7 and 10 row bits the final
            // number is 3 << 10 | 7 = 3079.
            packed[i] = (packed[i] << width) | (desc ? top - r[rows[i]] : r[rows[i]]);
        }
        keyBits += width;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        packed[i] = (packed[i] << rowBits) | rows[i];
    }
    // The row bits need no pass: the numbers enter in row order and the sort is stable.
    radixSort(packed, rowBits, rowBits + keyBits);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint32_t>(packed[i] & ((std::uint64_t{1} << rowBits) - 1));
    }
    // Every key is in the packed number, so the rows left equal are true ties, already in row
    // order.
    if (packedKeys == m_keys.size()) {
        return;
    }
    auto rest = [&](std::uint32_t a, std::uint32_t b) { return compareFrom(packedKeys, a, b) < 0; };
    // Equal packed keys are adjacent after the sort. packed itself stays unchanged while rows is
    // reordered within each run, so the run limits remain valid.
    for (std::size_t i = 0; i < packed.size();) {
        std::size_t j = i + 1;
        while (j < packed.size() && (packed[j] >> rowBits) == (packed[i] >> rowBits)) {
            ++j;
        }
        if (j - i > 1) {
            std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(i),
                             rows.begin() + static_cast<std::ptrdiff_t>(j), rest);
        }
        i = j;
    }
}

// The given rows replace the settled and the pending ones alike, and must come in ascending order
// for sortRows.
void TRecordIndex::build(std::vector<std::uint32_t> rows)
{
    sortRows(rows);
    m_order = std::move(rows);
    m_pending.clear();
    ++m_version;
}

void TRecordIndex::settle()
{
    if (m_pending.empty()) {
        return;
    }
    sortRows(m_pending);
    // Marks the border between the two sorted parts for the merge. Without keys, appending is
    // enough, because pending numbers are above all settled ones.
    std::size_t mid = m_order.size();
    m_order.insert(m_order.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    if (!m_keys.empty()) {
        // Pending rows have higher numbers, so on equal keys the settled ones stay first.
        std::inplace_merge(
            m_order.begin(), m_order.begin() + static_cast<std::ptrdiff_t>(mid), m_order.end(),
            [this](std::uint32_t a, std::uint32_t b) { return compareKeys(a, b) < 0; });
    }
    ++m_version;
}

// Searches the settled rows only, so a pending row raises the error until settle() has run. A row
// whose key cells changed after it was placed may be missed too.
std::size_t TRecordIndex::positionOf(std::uint32_t row) const
{
    auto it = std::lower_bound(m_order.begin(), m_order.end(), row,
                               [this](std::uint32_t a, std::uint32_t b) { return less(a, b); });
    if (it == m_order.end() || *it != row) {
        throw EDatabaseError("Índice: a linha " + std::to_string(row) + " não está no índice.");
    }
    return static_cast<std::size_t>(it - m_order.begin());
}

// Must run before the row's key cells change, since the search compares their present values.
void TRecordIndex::remove(std::uint32_t row)
{
    m_order.erase(m_order.begin() + static_cast<std::ptrdiff_t>(positionOf(row)));
    ++m_version;
}

// Expects the new key values already in the cells and the row not yet in the index, as no check
// for a duplicate is made.
void TRecordIndex::insert(std::uint32_t row)
{
    auto it = std::lower_bound(m_order.begin(), m_order.end(), row,
                               [this](std::uint32_t a, std::uint32_t b) { return less(a, b); });
    m_order.insert(it, row);
    ++m_version;
}

void TRecordIndex::verify(const std::vector<std::uint32_t>& rows) const
{
    // Sorting a copy of both lists reveals missing, extra and repeated rows in one comparison;
    // rows must itself be ascending.
    std::vector<std::uint32_t> all = m_order;
    all.insert(all.end(), m_pending.begin(), m_pending.end());
    std::sort(all.begin(), all.end());
    if (all != rows) {
        throw EDatabaseError("Verify: o índice não é uma permutação das linhas da tabela.");
    }
    for (std::size_t i = 1; i < m_order.size(); ++i) {
        // The order is strict, as less() never calls two different rows equal.
        if (!less(m_order[i - 1], m_order[i])) {
            throw EDatabaseError("Verify: o índice está fora de ordem na posição " +
                                 std::to_string(i) + ".");
        }
    }
    for (std::size_t i = 1; i < m_pending.size(); ++i) {
        if (m_pending[i - 1] >= m_pending[i]) {
            throw EDatabaseError("Verify: linhas pendentes do índice fora da ordem de inclusão.");
        }
    }
    // front() is the lowest pending row, as the loop above has proved. The settled rows are
    // ordered by key, so their highest number has to be searched for. settle() needs this gap to
    // keep ties in row order.
    if (!m_order.empty() && !m_pending.empty() &&
        m_pending.front() <= *std::max_element(m_order.begin(), m_order.end())) {
        throw EDatabaseError("Verify: linha pendente do índice abaixo de uma linha já ordenada.");
    }
}

} // namespace platform
