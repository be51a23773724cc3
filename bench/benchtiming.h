// Timing of a benchmark's body by the steady clock, for the benchmarks that report mean seconds
// in their own counters (ratios to a reference measured in the same run).
#pragma once

#include <benchmark/benchmark.h>
#include <chrono>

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

} // namespace bench
