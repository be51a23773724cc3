/*
 * Keeps finished answers in a list ordered by use, with an index of iterators into it. Lookups and
 * stores first move the cache to the caller's data version, which empties it when that version is
 * newer, and then work on the list and index under one mutex.
 */
#include "answercache.h"

namespace server {

namespace {

std::size_t bytesOf(const std::string& key, const KeptAnswer& body)
{
    return key.size() + body.size() + 64; // 64: the list and index nodes, roughly
}

} // namespace

AnswerCache::AnswerCache(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

// The caller must hold m_mutex.
void AnswerCache::dropOlderThan(std::uint64_t version)
{
    if (version > m_version) {
        m_lru.clear();
        m_index.clear();
        m_bytes = 0;
        m_version = version;
    }
}

std::optional<MethodResult> AnswerCache::find(const std::string& key, std::uint64_t version)
{
    std::lock_guard lock(m_mutex);
    dropOlderThan(version);
    if (version != m_version) {
        return std::nullopt; // a reader behind a newer write
    }
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    // Splicing moves the node without invalidating the iterator the index holds.
    m_lru.splice(m_lru.begin(), m_lru, found->second);
    const Entry& entry = *found->second;
    return MethodResult{{}, entry.rows, {}, entry.body};
}

void AnswerCache::store(const std::string& key, std::uint64_t version,
                        std::shared_ptr<const KeptAnswer> body, std::size_t rows)
{
    std::size_t bytes = bytesOf(key, *body);
    if (bytes > entryLimit()) {
        return;
    }
    std::lock_guard lock(m_mutex);
    dropOlderThan(version);
    // Two calls that both missed may both store; the first answer stays.
    if (version != m_version || m_index.count(key)) {
        return;
    }
    m_lru.push_front({key, std::move(body), rows});
    m_index.emplace(key, m_lru.begin());
    m_bytes += bytes;
    // Ends before reaching the new entry, which takes at most a quarter of the budget.
    while (m_bytes > m_maxBytes) {
        const Entry& last = m_lru.back();
        m_bytes -= bytesOf(last.key, *last.body);
        // Erased before pop_back, since last.key lives in the list node.
        m_index.erase(last.key);
        m_lru.pop_back();
    }
}

} // namespace server
