/*
 * Decides by counters under one mutex whether a new connection may stay. admit counts it in total
 * and under its address, release takes both counts back, and completed stamps the address with the
 * time of its last finished request, which admit consults once the unreserved slots are taken. The
 * caller must pair each Admitted verdict with one release; a refused connection was not counted
 * and must not be released.
 */
#include "connectionadmission.h"

#include <algorithm>

namespace server {

namespace {

// Addresses remembered at most; past it the stale ones are forgotten first, and a new address
// waits for room.
constexpr std::size_t kRememberedAddresses = 8192;
constexpr std::chrono::minutes kRememberFor{10};

} // namespace

ConnectionAdmission::ConnectionAdmission(int maxConnections, int maxPerAddress, int reserved)
    : m_maxConnections(maxConnections), m_maxPerAddress(maxPerAddress),
      m_reserved(reserved < 0 ? maxConnections / 4 : std::min(reserved, maxConnections - 1))
{
}

bool ConnectionAdmission::provenLocked(const std::string& address,
                                       std::chrono::steady_clock::time_point now)
{
    auto it = m_lastCompleted.find(address);
    return it != m_lastCompleted.end() && now - it->second < kRememberFor;
}

ConnectionAdmission::Verdict ConnectionAdmission::admit(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    int& fromAddress = m_openByAddress[address];
    if (fromAddress >= m_maxPerAddress) {
        return Verdict::AddressFull;
    }
    // With 100 slots and 25 reserved, any address gets in while fewer than 75 are open; from 75 to
    // 99 only a proven one does.
    bool unreserved = m_open < m_maxConnections - m_reserved;
    if (m_open >= m_maxConnections ||
        (!unreserved && !provenLocked(address, std::chrono::steady_clock::now()))) {
        // operator[] above made an entry of zero; without this, refused addresses would pile up in
        // the map.
        if (fromAddress == 0) {
            m_openByAddress.erase(address);
        }
        return Verdict::Full;
    }
    ++fromAddress;
    ++m_open;
    return Verdict::Admitted;
}

void ConnectionAdmission::release(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    auto it = m_openByAddress.find(address);
    if (it == m_openByAddress.end()) {
        return;
    }
    --m_open;
    if (--it->second <= 0) {
        m_openByAddress.erase(it);
    }
}

void ConnectionAdmission::completed(const std::string& address)
{
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    // An address already remembered is refreshed even when the map is full.
    if (m_lastCompleted.size() >= kRememberedAddresses && !m_lastCompleted.count(address)) {
        std::erase_if(m_lastCompleted,
                      [&](const auto& entry) { return now - entry.second >= kRememberFor; });
        if (m_lastCompleted.size() >= kRememberedAddresses) {
            return;
        }
    }
    m_lastCompleted[address] = now;
}

} // namespace server
