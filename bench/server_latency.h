// Latency samples of one call repeated, and the percentiles the benchmark reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace serverbench {

class LatencySamples
{
public:
    void add(std::chrono::duration<double> elapsed) { m_us.push_back(elapsed.count() * 1e6); }
    std::size_t size() const { return m_us.size(); }

    //! Nearest-rank percentile in microseconds (q in (0, 1]); 0 without samples. With fewer
    //! than 100 samples, p99 is the slowest one.
    double percentile(double q) const
    {
        if (m_us.empty()) {
            return 0;
        }
        std::vector<double> sorted = m_us;
        std::sort(sorted.begin(), sorted.end());
        auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
        return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    }

private:
    std::vector<double> m_us;
};

} // namespace serverbench
