// Shared by the benchmarks: the ratio to a vector copy measured in the same run, and a `min`
// aggregate beside Google Benchmark's mean, median and stddev when run with --benchmark_repetitions
// (kernel timings swing with code layout and with the machine's load, so the best of the
// repetitions is reported as well as the median).
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/fastcopy.h"

namespace zb::bench {

inline double Min(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Seconds of one CopyBytes of `bytes` bytes: the best of several timed batches, measured once
// per size in this run.
inline double CopySeconds(size_t bytes) {
    static std::map<size_t, double> known;
    if (const auto it = known.find(bytes); it != known.end()) return it->second;
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    const int per_batch = int(std::max<size_t>(1, 32000000 / bytes));
    double best = 1e9;
    for (int batch = 0; batch < 20; ++batch) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < per_batch; ++i) {
            zb::CopyBytes(b.data(), a.data(), bytes);
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count() / per_batch);
    }
    return known[bytes] = best;
}

// Times the benchmark loop in wall-clock seconds (started right before the loop) and reports
// `x_copy`: the time per iteration over that of one vector copy of `bytes` (what the kernel
// writes), a plain ratio.
class Ratio {
  public:
    explicit Ratio(benchmark::State& st, size_t bytes = 64000) : st_(st), bytes_(bytes) {
        CopySeconds(bytes);  // measured before the clock starts
        t0_ = std::chrono::steady_clock::now();
    }
    ~Ratio() {
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0_;
        if (st_.iterations() == 0) return;
        st_.counters["x_copy"] = d.count() / double(st_.iterations()) / CopySeconds(bytes_);
        st_.SetBytesProcessed(int64_t(st_.iterations()) * int64_t(bytes_));
    }

  private:
    benchmark::State& st_;
    size_t bytes_;
    std::chrono::steady_clock::time_point t0_;
};

}  // namespace zb::bench

// BENCHMARK with the `min` aggregate.
#define ZB_BENCHMARK(fn) BENCHMARK(fn)->ComputeStatistics("min", zb::bench::Min)
