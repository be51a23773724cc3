/*
 * Turns each value into an unsigned 64-bit key and sorts index positions by it, so that one sort
 * serves columns, computed numbers and computed texts. Numbers are mapped through their bits,
 * texts through ranks, and 0 stands for null throughout. fromKeys then fills two maps that are
 * inverses of each other, sorted row to position and position to sorted row.
 */
#include "sortindex.h"

#include "recordindex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace platform {

namespace {

//! An unsigned key whose order is the order of the doubles; 0 is left for null.
std::uint64_t numberKey(double value)
{
    // A zero of either sign is replaced by +0.0 first, because the two differ in their sign bit
    // and would otherwise get different keys.
    const auto bits = std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value); // -0 == +0
    // Among negative doubles a larger bit pattern means a smaller value, so all bits are flipped;
    // the others only gain the top bit, which lifts them above every negative. So -1.0
    // (0xBFF0000000000000) gives 0x400FFFFFFFFFFFFF and 1.0 (0x3FF0000000000000) gives
    // 0xBFF0000000000000.
    const std::uint64_t ordered = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    return std::max<std::uint64_t>(ordered, 1);
}

std::uint64_t integerKey(long long value)
{
    // Flipping the sign bit puts negatives below positives in unsigned order: -1 becomes
    // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000. The smallest long long would land on 0,
    // the null key, hence the lower limit of 1 below.
    const std::uint64_t ordered = static_cast<std::uint64_t>(value) ^ (std::uint64_t{1} << 63);
    return std::max<std::uint64_t>(ordered, 1);
}

//! Dense ranks (from 1) of distinct texts under case-folded order; texts equal but for letter
//! case share a rank, so they stay in index order among themselves.
template <typename TextAt>
std::vector<std::uint64_t> textRanks(std::size_t count, const TextAt& textAt)
{
    // Holds views and not copies, so the texts that textAt refers to must outlive this call.
    std::unordered_map<std::string_view, std::uint32_t> distinct;
    std::vector<std::uint32_t> ids(count);
    std::vector<std::string_view> texts;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::string_view> text = textAt(i);
        if (!text) {
            ids[i] = UINT32_MAX;
            continue;
        }
        // Texts are told apart by exact bytes here, so the costly folded comparison runs on
        // distinct texts and not on every entry.
        const auto [it, added] =
            distinct.try_emplace(*text, static_cast<std::uint32_t>(texts.size()));
        if (added) {
            texts.push_back(*text);
        }
        ids[i] = it->second;
    }
    std::vector<std::uint32_t> byText(texts.size());
    for (std::uint32_t i = 0; i < byText.size(); ++i) {
        byText[i] = i;
    }
    std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareText(texts[a], texts[b], true) < 0;
    });
    std::vector<std::uint64_t> rankOf(texts.size());
    std::uint64_t rank = 0;
    for (std::size_t i = 0; i < byText.size(); ++i) {
        // The rank rises only where the folded text changes. For "b", "A", "a" the sorted order is
        // "A" and "a" in either order, then "b", so the keys returned are 2, 1, 1.
        if (i == 0 || CompareText(texts[byText[i - 1]], texts[byText[i]], true) != 0) {
            ++rank;
        }
        rankOf[byText[i]] = rank;
    }
    std::vector<std::uint64_t> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys[i] = ids[i] == UINT32_MAX ? 0 : rankOf[ids[i]];
    }
    return keys;
}

} // namespace

TSortIndex TSortIndex::fromKeys(std::vector<std::uint64_t> keys, bool descending)
{
    struct Entry
    {
        std::uint64_t key;
        std::uint32_t position;
    };
    std::vector<Entry> entries(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Complementing reverses unsigned order and turns the null key 0 into the largest, so
        // nulls go last. The position is left as it is: keys 5, 0, 5 descending give positions 0,
        // 2, 1, with the two fives still in index order.
        entries[i] = {descending ? ~keys[i] : keys[i], static_cast<std::uint32_t>(i)};
    }
    // The position breaks ties, so an unstable sort gives the stable order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.position < b.position;
    });
    TSortIndex index;
    index.m_positions.resize(entries.size());
    index.m_sortedRows.resize(entries.size());
    for (std::size_t row = 0; row < entries.size(); ++row) {
        index.m_positions[row] = entries[row].position;
        // The inverse map, filled in the same pass: keys 3, 1, 2 ascending give m_positions 1, 2,
        // 0 and m_sortedRows 2, 0, 1.
        index.m_sortedRows[entries[row].position] = static_cast<std::uint32_t>(row);
    }
    return index;
}

TSortIndex TSortIndex::byColumn(const TTableScan& scan, const TColumn& column, bool descending)
{
    const std::size_t n = scan.positionCount();
    std::vector<std::uint32_t> rows(n);
    for (std::size_t pos = 0; pos < n; ++pos) {
        // Keys are numbered by index position but column cells by stored row, so the row of each
        // position is fetched once up front.
        rows[pos] = scan.rowAt(pos);
    }
    // An empty text that is not null still gets a rank of its own, so it is kept apart from the
    // nulls, unlike in byTexts.
    if (column.type == TFieldType::String) {
        return fromKeys(textRanks(n,
                                  [&](std::size_t pos) -> std::optional<std::string_view> {
                                      if (column.isNull(rows[pos])) {
                                          return std::nullopt;
                                      }
                                      return column.text(rows[pos]);
                                  }),
                        descending);
    }
    std::vector<std::uint64_t> keys(n);
    for (std::size_t pos = 0; pos < n; ++pos) {
        const std::uint32_t r = rows[pos];
        // The key stays at the 0 it was created with, which is the null key.
        if (column.isNull(r)) {
            continue;
        }
        switch (column.type) {
        case TFieldType::Float:
        case TFieldType::DateTime:
            keys[pos] = numberKey(column.numbers[r]);
            break;
        case TFieldType::Integer:
            keys[pos] = integerKey(column.integers[r]);
            break;
        case TFieldType::Boolean:
            // Moved up by one so that false does not share 0 with null.
            keys[pos] = std::uint64_t{1} + column.booleans[r];
            break;
        case TFieldType::String:
            break;
        }
    }
    return fromKeys(std::move(keys), descending);
}

TSortIndex TSortIndex::byNumbers(const std::vector<double>& keys, bool descending)
{
    std::vector<std::uint64_t> ordered(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // numberKey would place a NaN beyond one of the infinities, according to its sign bit, so
        // it is turned into the null key before that.
        ordered[i] = std::isnan(keys[i]) ? 0 : numberKey(keys[i]);
    }
    return fromKeys(std::move(ordered), descending);
}

TSortIndex TSortIndex::byTexts(const std::vector<std::string>& keys, bool descending)
{
    return fromKeys(textRanks(keys.size(),
                              [&](std::size_t i) -> std::optional<std::string_view> {
                                  if (keys[i].empty()) {
                                      return std::nullopt;
                                  }
                                  return keys[i];
                              }),
                    descending);
}

} // namespace platform
