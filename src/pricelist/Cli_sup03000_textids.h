// Numbers for the distinct codes met in a pass over every row of a table: open addressing with
// the code's bytes kept in the slot (codes are short), so that a lookup touches one slot and not
// the rows' texts, which lie all over their column's arena. Codes longer than a slot holds are
// copied; nothing refers to the table's storage, so the numbers outlive a reload.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Cli_sup03000 {

class TextIds
{
public:
    explicit TextIds(std::size_t expected = 0) { reset(expected); }

    //! Forgets every code and makes room for about expected of them.
    void reset(std::size_t expected)
    {
        std::size_t capacity = 64;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_long.clear();
        m_count = 0;
    }

    //! The number of a code: a new one (the count so far) when it is new, with added set.
    std::uint32_t idOf(std::string_view text, bool& added)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const std::uint64_t h = hash(text);
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.id == kEmpty) {
                store(slot, h, text);
                added = true;
                return slot.id;
            }
            if (slot.hash == h && equal(slot, text)) {
                added = false;
                return slot.id;
            }
        }
    }

    //! The number of a code met before; kNone when it was not.
    std::uint32_t find(std::string_view text) const
    {
        const std::uint64_t h = hash(text);
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.id == kEmpty)
                return kNone;
            if (slot.hash == h && equal(slot, text))
                return slot.id;
        }
    }

    std::uint32_t size() const { return m_count; }

    //! Asks for the slot of a code ahead of its lookup: in a pass over rows in storage order the
    //! codes come in no order, and each lookup would otherwise wait for memory.
    void prefetch(std::string_view text) const
    {
        __builtin_prefetch(&m_slots[hash(text) & m_mask]);
    }

    static constexpr std::uint32_t kNone = UINT32_MAX;

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    static constexpr std::size_t kInline = 20;

    struct Slot
    {
        std::uint64_t hash = 0;
        std::uint32_t id = kEmpty;
        std::uint32_t size = 0;
        std::array<char, kInline> bytes{}; //!< the code, or the index of its copy in m_long
    };

    static std::uint64_t hash(std::string_view text)
    {
        // FNV-1a: the codes are a few bytes long.
        std::uint64_t h = 1469598103934665603ULL;
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return h ^ (h >> 29);
    }

    void store(Slot& slot, std::uint64_t h, std::string_view text)
    {
        slot.hash = h;
        slot.id = m_count++;
        slot.size = static_cast<std::uint32_t>(text.size());
        if (text.size() <= kInline) {
            if (!text.empty())
                std::memcpy(slot.bytes.data(), text.data(), text.size());
        } else {
            const auto index = static_cast<std::uint32_t>(m_long.size());
            m_long.emplace_back(text);
            std::memcpy(slot.bytes.data(), &index, sizeof index);
        }
    }

    bool equal(const Slot& slot, std::string_view text) const
    {
        if (slot.size != text.size())
            return false;
        if (text.size() <= kInline)
            return text.empty() || std::memcmp(slot.bytes.data(), text.data(), text.size()) == 0;
        std::uint32_t index = 0;
        std::memcpy(&index, slot.bytes.data(), sizeof index);
        return m_long[index] == text;
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot{});
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.id == kEmpty)
                continue;
            std::size_t i = slot.hash & m_mask;
            while (m_slots[i].id != kEmpty)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::string> m_long;
    std::uint32_t m_count = 0;
};

} // namespace Cli_sup03000
