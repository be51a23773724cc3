// The write transactions of this process on one database take their turn first come, first
// served, and only then the database's own lock. Racing for that lock (SQLite's busy handler,
// which sleeps and retries; PostgreSQL's wait on the data-version row, bounded by the statement
// timeout) lets one writer lose for seconds while others win over and over; in turn, a writer
// waits for the writes queued before it only. Other processes (the host shell, a second server)
// still meet the database's own timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace server {

class WriteTurns
{
public:
    //! The turn of one session. Waits while the writes before it go on; false when none of
    //! them finished within `budget` (the writer holding the turn is stuck).
    bool take(std::chrono::milliseconds budget);
    //! Hands the turn to the next waiter, if any.
    void give();

    //! The turns of one database, shared by every storage of this process on it.
    static std::shared_ptr<WriteTurns> of(const std::string& database);

private:
    struct Waiter
    {
        std::condition_variable woken;
        bool hasTurn = false;
    };

    std::mutex m_mutex;
    std::deque<Waiter*> m_waiting; // first come first
    bool m_taken = false;          // a session holds the turn
    unsigned long long m_handoffs = 0;
};

//! The key of a SQLite file for WriteTurns::of: its canonical path, so that two spellings of
//! one file share their turns.
std::string sqliteFileKey(const std::string& path);

} // namespace server
