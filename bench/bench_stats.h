// Shared by the benchmarks: a `min` aggregate beside Google Benchmark's mean, median and
// stddev when run with --benchmark_repetitions (kernel timings swing with code layout and with
// the machine's load, so the best of the repetitions is reported as well as the median).
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace zb::bench {

inline double Min(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace zb::bench

// BENCHMARK with the `min` aggregate.
#define ZB_BENCHMARK(fn) BENCHMARK(fn)->ComputeStatistics("min", zb::bench::Min)
