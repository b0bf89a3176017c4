// PCX decoding of a 320x200 picture: the whole LoadPCX call (open, one read of the body,
// decode, palette) and the run-length decoder alone, for a picture of short runs and literals
// and one of long runs. Reported per pixel ("time/px").
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pictures/pcx.h"
#include "pictures/pcx_rle.h"
#include "platform/datadir.h"
#include "platform/machine.h"
#include "runtime/heapmem.h"

namespace {

using namespace zb;

// Compressed body of a 320x200 picture. `busy`: runs of 1..4 and many literals (a detailed
// picture); otherwise long runs (flat areas).
std::vector<uint8_t> Body(bool busy) {
    std::vector<uint8_t> body;
    uint32_t seed = 12345;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320;) {
            seed = seed * 1103515245u + 12345u;
            const int left = 320 - x;
            int n = busy ? 1 + (seed >> 16) % 4 : 20 + (seed >> 16) % 44;
            n = std::min(n, left);
            const uint8_t value = static_cast<uint8_t>(busy ? (x + y * 3 + (seed >> 24) % 9) % 256
                                                            : (y / 8) * 10 + x / 32);
            if (n == 1 && value < 0xC0) {
                body.push_back(value);
            } else {
                body.push_back(static_cast<uint8_t>(0xC0 | n));
                body.push_back(value);
            }
            x += n;
        }
    }
    return body;
}

std::vector<uint8_t> PcxFile(bool busy) {
    std::vector<uint8_t> f(128, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    f[8] = 319 & 0xFF, f[9] = 319 >> 8, f[10] = 199;
    f[65] = 1, f[66] = 320 & 0xFF, f[67] = 320 >> 8;
    const auto body = Body(busy);
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(12);
    for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i));
    return f;
}

// Time per pixel, in seconds (printed with an SI prefix: "1.5n" is 1.5 ns).
void PerPixel(benchmark::State& state) {
    state.counters["time/px"] = benchmark::Counter(
        64000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadPCX(benchmark::State& state) {
    Machine machine;
    MachineScope scope(machine);
    const auto file = PcxFile(state.range(0) != 0);
    machine.dos.source = MakeMemorySource({{"stuff/pic.pcx", file}});
    Seg dest = AllocAligned(64000);
    Palette pal{};
    for (auto _ : state) {
        const uint8_t r = LoadPCX("stuff\\pic.pcx", dest, pal);
        if (r != 0) state.SkipWithError("LoadPCX failed");
        benchmark::DoNotOptimize(dest[12345]);
    }
    PerPixel(state);
    FreeMem(dest, 64000);
}
ZB_BENCHMARK(BM_LoadPCX)->ArgName("busy")->Arg(0)->Arg(1);

void BM_DecodePcxRle(benchmark::State& state) {
    const auto body = Body(state.range(0) != 0);
    std::vector<uint8_t> frame(65536);
    for (auto _ : state) {
        DecodePcxRle(body, 200, 320, frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    PerPixel(state);
}
ZB_BENCHMARK(BM_DecodePcxRle)->ArgName("busy")->Arg(0)->Arg(1);

}  // namespace
