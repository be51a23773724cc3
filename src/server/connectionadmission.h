// Which new connections the server takes: at most so many open in all and from one address,
// and the last share of the slots only for addresses that were served lately with the token, so
// that clients that connect and then send nothing (or one byte now and then) cannot hold every
// slot while the buyers' desktops are refused.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class ConnectionAdmission
{
public:
    enum class Verdict
    {
        Admitted,
        Full,       //!< every slot the address may use is taken
        AddressFull //!< the address has its most connections open
    };

    //! reserved: slots kept for addresses served an authenticated request in the last ten minutes;
    //! negative for a quarter of maxConnections. At least one slot stays open to any address.
    ConnectionAdmission(int maxConnections, int maxPerAddress, int reserved);

    //! Counts the connection when admitted; each admitted one is released once.
    Verdict admit(const std::string& address);
    void release(const std::string& address);
    //! The address was served an authenticated request: it may use the reserved slots a while.
    void completed(const std::string& address);

private:
    bool provenLocked(const std::string& address, std::chrono::steady_clock::time_point now);

    int m_maxConnections;
    int m_maxPerAddress;
    int m_reserved;
    std::mutex m_mutex;
    int m_open = 0;
    std::unordered_map<std::string, int> m_openByAddress;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> m_lastCompleted;
};

} // namespace server
