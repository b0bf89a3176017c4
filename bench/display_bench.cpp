// Whole-frame operations of the display core beside two baselines measured in the same run:
// glibc memcpy/memset of 64000 bytes and a plain 32-byte vector copy loop (the machine's copy
// bandwidth; glibc's memcpy of this size is no baseline on these machines).
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <cstring>
#include <memory>

#include "display/frame.h"
#include "platform/fastcopy.h"
#include "platform/machine.h"

namespace {

struct Frames {
    std::unique_ptr<uint8_t[]> a = std::make_unique<uint8_t[]>(65536);
    std::unique_ptr<uint8_t[]> b = std::make_unique<uint8_t[]>(65536);
    Frames() {
        for (int i = 0; i < 64000; ++i) a[i] = static_cast<uint8_t>((i * 7) % 5 == 0 ? 0 : i);
    }
};

void BM_Baseline_VectorCopy(benchmark::State& st) {
    Frames f;
    for (auto _ : st) {
        zb::CopyBytes(f.b.get(), f.a.get(), 64000);
        benchmark::DoNotOptimize(f.b.get());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * 64000);
}
ZB_BENCHMARK(BM_Baseline_VectorCopy);

void BM_Glibc_Memcpy(benchmark::State& st) {
    Frames f;
    for (auto _ : st) {
        std::memcpy(f.b.get(), f.a.get(), 64000);
        benchmark::DoNotOptimize(f.b.get());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * 64000);
}
ZB_BENCHMARK(BM_Glibc_Memcpy);

void BM_Glibc_Memset(benchmark::State& st) {
    Frames f;
    for (auto _ : st) {
        std::memset(f.b.get(), 0, 64000);
        benchmark::DoNotOptimize(f.b.get());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * 64000);
}
ZB_BENCHMARK(BM_Glibc_Memset);

void BM_CopyBuffer(benchmark::State& st) {
    Frames f;
    for (auto _ : st) {
        zb::CopyBuffer({f.a.get(), 0}, {f.b.get(), 0}, 64000);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * 64000);
}
ZB_BENCHMARK(BM_CopyBuffer);

void BM_ClearBuffer(benchmark::State& st) {
    Frames f;
    for (auto _ : st) {
        zb::ClearBuffer({f.b.get(), 0}, 64000);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * 64000);
}
ZB_BENCHMARK(BM_ClearBuffer);

}  // namespace
