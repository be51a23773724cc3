#include "connectionpool.h"

#include "serviceerror.h"

namespace server {

ConnectionPool::ConnectionPool(SqlDialect dialect, Factory open, int size,
                               std::chrono::milliseconds wait)
    : m_dialect(dialect), m_open(std::move(open)), m_size(size < 1 ? 1 : size), m_wait(wait)
{
}

Storage::Lease ConnectionPool::acquire()
{
    std::unique_lock lock(m_mutex);
    auto deadline = std::chrono::steady_clock::now() + m_wait;
    for (;;) {
        while (!m_idle.empty()) {
            std::unique_ptr<SqlConnection> c = std::move(m_idle.back());
            m_idle.pop_back();
            if (c->healthy()) {
                return Lease(*this, std::move(c));
            }
            --m_open_count; // a broken session is closed here and reopened below
        }
        if (m_open_count < m_size) {
            ++m_open_count;
            lock.unlock();
            try {
                return Lease(*this, m_open());
            } catch (...) {
                lock.lock();
                --m_open_count;
                m_freed.notify_one();
                throw;
            }
        }
        if (m_freed.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() &&
            m_open_count >= m_size) {
            throw StorageUnavailable("todas as conexões ocupadas");
        }
    }
}

void ConnectionPool::giveBack(std::unique_ptr<SqlConnection> connection)
{
    std::lock_guard lock(m_mutex);
    if (connection->healthy()) {
        m_idle.push_back(std::move(connection));
    } else {
        // Whatever broke this session (an outage, a restart) most likely broke the idle ones
        // too: open new ones instead of failing one request per stale session.
        m_open_count -= 1 + static_cast<int>(m_idle.size());
        m_idle.clear();
    }
    m_freed.notify_one();
}

} // namespace server
