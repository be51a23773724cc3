// A small pool of database sessions shared by the request workers. It opens sessions lazily,
// drops broken ones instead of lending them again and bounds the wait for a free one.
#pragma once

#include "sqlconnection.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace server {

class ConnectionPool : public Storage
{
public:
    using Factory = std::function<std::unique_ptr<SqlConnection>()>;

    //! open() makes a new session or raises StorageUnavailable; at most size sessions exist.
    ConnectionPool(SqlDialect dialect, Factory open, int size, std::chrono::milliseconds wait);

    Lease acquire() override;
    SqlDialect dialect() const override { return m_dialect; }

protected:
    void giveBack(std::unique_ptr<SqlConnection> connection) override;

private:
    SqlDialect m_dialect;
    Factory m_open;
    int m_size;
    std::chrono::milliseconds m_wait;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<SqlConnection>> m_idle;
    int m_open_count = 0; // sessions lent out or idle
};

} // namespace server
