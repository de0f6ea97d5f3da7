#pragma once
// The times of the calls a benchmark measured one by one (each its first call on a freshly opened file), as
// its median and its slowest: a first call's goal holds for the slowest, not only on average.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace tesvar {

inline void reportCallTimes(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
    state.counters["p50_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
}

}  // namespace tesvar
