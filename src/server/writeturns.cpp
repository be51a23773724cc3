/*
 * Queues the writers of one database in order of arrival. take() gets a free turn at once or waits
 * in line, and give() hands the turn straight to the front waiter. Each successful take() needs
 * one give().
 */
#include "writeturns.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace server {

bool WriteTurns::take(std::chrono::milliseconds budget)
{
    std::unique_lock lock(m_mutex);
    if (!m_taken && m_waiting.empty()) {
        m_taken = true;
        return true;
    }
    Waiter self;
    m_waiting.push_back(&self);
    // Each waiter has a condition of its own, so that giving the turn wakes the next one only,
    // not every waiter.
    for (unsigned long long seen = m_handoffs;; seen = m_handoffs) {
        if (self.woken.wait_for(lock, budget, [&] { return self.hasTurn; })) {
            return true;
        }
        // The wait timed out. If the count went from 3 to 4 meanwhile, a write finished and the
        // budget starts afresh. If not, the waiter must leave the queue, which points into this
        // stack frame.
        if (m_handoffs == seen) {
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &self));
            return false;
        }
    }
}

void WriteTurns::give()
{
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        m_taken = false;
        return;
    }
    ++m_handoffs;
    Waiter* next = m_waiting.front();
    m_waiting.pop_front();
    // m_taken stays true, so a newcomer cannot overtake the woken waiter.
    next->hasTurn = true;
    next->woken.notify_one();
}

std::shared_ptr<WriteTurns> WriteTurns::of(const std::string& database)
{
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<WriteTurns>> databases;
    std::lock_guard lock(mutex);
    std::shared_ptr<WriteTurns> turns = databases[database].lock();
    if (!turns) {
        turns = std::make_shared<WriteTurns>();
        databases[database] = turns;
    }
    return turns;
}

std::string sqliteFileKey(const std::string& path)
{
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    return ec ? path : key;
}

} // namespace server
