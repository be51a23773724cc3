// Work that may wait until an answer has been handed to its connection (keeping a long list in
// the answer cache): run once, when its holder lets it go, so that a caller that never asks
// for it still gets it done.
#pragma once

#include <functional>
#include <utility>

namespace server {

class DeferredWork
{
public:
    DeferredWork() = default;
    explicit DeferredWork(std::function<void()> work) : m_work(std::move(work)) {}
    DeferredWork(DeferredWork&& other) noexcept : m_work(std::exchange(other.m_work, {})) {}
    DeferredWork& operator=(DeferredWork&& other) noexcept
    {
        if (this != &other) {
            run();
            m_work = std::exchange(other.m_work, {});
        }
        return *this;
    }
    DeferredWork(const DeferredWork&) = delete;
    DeferredWork& operator=(const DeferredWork&) = delete;
    ~DeferredWork() { run(); }

    //! Runs the work now, unless it ran already. The work must not raise.
    void run() noexcept
    {
        if (m_work) {
            std::exchange(m_work, {})();
        }
    }

private:
    std::function<void()> m_work;
};

} // namespace server
