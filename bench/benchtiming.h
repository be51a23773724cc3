// Timing of a benchmark's body by the steady clock, and its ratio to a reference measured in the
// same run, for the benchmarks that report mean seconds in their own counters.
#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <string>

namespace bench {

//! Runs body once per benchmark iteration and returns the mean seconds of one run.
template <typename Body> double TimedLoop(benchmark::State& state, Body&& body)
{
    using Clock = std::chrono::steady_clock;
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        body();
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    return state.iterations() ? total / static_cast<double>(state.iterations()) : 0.0;
}

//! The mean seconds of the references measured so far in this run, by name.
inline std::map<std::string, double>& References()
{
    static std::map<std::string, double> measured;
    return measured;
}

//! Sets the counter ratio_vs_<reference> to seconds over the reference's, where it was measured
//! earlier in this run.
inline void SetRatio(benchmark::State& state, const std::string& reference, double seconds)
{
    auto it = References().find(reference);
    if (it != References().end() && it->second > 0)
        state.counters["ratio_vs_" + reference] = seconds / it->second;
}

} // namespace bench
