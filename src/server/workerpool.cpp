/*
 * Runs posted jobs on threads that share one queue. post() appends under the mutex and wakes one
 * thread; run() takes the oldest job and calls it with the mutex released, so a running job may
 * itself post.
 */
#include "workerpool.h"

#include <cstdio>
#include <exception>

namespace server {

WorkerPool::WorkerPool(int threads)
{
    // A count of zero or less still gives one thread, since otherwise posted jobs would never run.
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) {
        m_threads.emplace_back([this] { run(); });
    }
}

WorkerPool::~WorkerPool()
{
    stop();
}

void WorkerPool::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerPool::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) {
        // The destructor calls stop() again, and threads joined earlier are skipped.
        if (t.joinable()) {
            t.join();
        }
    }
}

void WorkerPool::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // An empty queue here means stopping; queued jobs are still run first.
            if (m_jobs.empty()) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The jobs catch their own faults; this only keeps a stray one from ending the thread
        // and with it the process.
        try {
            job();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "appserver: a worker job ended by a fault: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "appserver: a worker job ended by a fault\n");
        }
    }
}

} // namespace server
