// Answers of read methods kept per call and data version, so that a repeated call skips the
// queries and the packet writing. An answer is served only for the very data version it was
// read at; a version newer than every stored one drops them all. Bounded in bytes, the least
// recently used answers go first.
#pragma once

#include "methods.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class AnswerCache
{
public:
    explicit AnswerCache(std::size_t maxBytes);

    //! The answer kept for the call (MethodResult::kept), shared with the cache.
    std::optional<MethodResult> find(const std::string& key, std::uint64_t version);
    //! Keeps body unless it was read at an older version than one already seen or is larger
    //! than entryLimit(); the caller may go on sending it while the cache keeps it.
    void store(const std::string& key, std::uint64_t version,
               std::shared_ptr<const KeptAnswer> body, std::size_t rows);
    //! The largest answer kept: a quarter of the budget.
    std::size_t entryLimit() const { return m_maxBytes / 4; }

private:
    struct Entry
    {
        std::string key;
        std::shared_ptr<const KeptAnswer> body;
        std::size_t rows;
    };
    void dropOlderThan(std::uint64_t version);

    std::size_t m_maxBytes;
    std::size_t m_bytes = 0;
    std::uint64_t m_version = 0; // of every stored answer
    std::mutex m_mutex;
    std::list<Entry> m_lru; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

} // namespace server
