// A prototype of the rotozoom by AVX-512 gathers, beside the forms the scene uses: it shows
// where the mapper's floor lies (the texel fetches, not how their indices are made). Checked
// byte for byte against the pixel-by-pixel walk before it is timed. Only this file is compiled
// for AVX-512, after the headers it shares with other files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_stats.h"
#include "platform/avx2_forms.h"
#include "scenes/rotozoom.h"

#if defined(ZB_AVX2_FORMS)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
// GCC 12's AVX-512 header starts its "undefined" vectors from themselves (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace {

using zb::RotozoomSetup, zb::RotozoomVariant, zb::Seg;

void RenderRotozoomAvx512(const RotozoomSetup& s, RotozoomVariant variant, Seg texture, Seg dest) {
    if (!texture || !dest) return;
    // Sixteen pixels a step, U and V in 32-bit lanes (only their low 16 bits are used). Each
    // texel is fetched by a gather of the aligned 4 bytes that hold it (inside the 64 KiB
    // texture whatever the index), shifted down to its byte and narrowed.
    const __m512i lanes = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const __m512i low = _mm512_set1_epi32(0xFF), high = _mm512_set1_epi32(0xFF00);
    const __m512i word = _mm512_set1_epi32(0xFFFC), byte = _mm512_set1_epi32(3);
    uint16_t row_u = s.U0, row_v = s.V0;
    auto du = static_cast<uint16_t>(s.DU);
    const auto dv = static_cast<uint16_t>(s.DV);
    const __m512i v_step = _mm512_set1_epi32(16 * int32_t{dv});
    const __m512i v_lanes = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(dv));
    uint8_t* out = dest;
    for (int row = 0; row < 200; ++row) {
        __m512i u = _mm512_add_epi32(_mm512_set1_epi32(row_u),
                                     _mm512_mullo_epi32(lanes, _mm512_set1_epi32(du)));
        __m512i v = _mm512_add_epi32(_mm512_set1_epi32(row_v), v_lanes);
        const __m512i u_step = _mm512_set1_epi32(16 * int32_t{du});
        for (int i = 0; i < 320; i += 16) {
            const __m512i at = _mm512_or_si512(_mm512_and_si512(v, high),
                                               _mm512_and_si512(_mm512_srli_epi32(u, 8), low));
            const __m512i four = _mm512_i32gather_epi32(_mm512_and_si512(at, word), texture, 1);
            const __m512i shift = _mm512_slli_epi32(_mm512_and_si512(at, byte), 3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm512_cvtepi32_epi8(_mm512_srlv_epi32(four, shift)));
            u = _mm512_add_epi32(u, u_step);
            v = _mm512_add_epi32(v, v_step);
        }
        out += 320;
        row_u = static_cast<uint16_t>(row_u + s.RU);
        row_v = static_cast<uint16_t>(row_v + s.RV);
        if (variant == RotozoomVariant::Shear) du = static_cast<uint16_t>(du + 2);
    }
}

}  // namespace
#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace {

bool HasAvx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

void BM_RotozoomGatherPrototype(benchmark::State& st) {
    if (!HasAvx512()) return st.SkipWithError("not on this processor");
    const auto variant = st.range(0) ? zb::RotozoomVariant::Shear : zb::RotozoomVariant::Plain;
    std::vector<uint8_t> texture(65536), want(65536), got(65536);
    uint32_t r = 0x1234567u;
    for (uint8_t& t : texture) t = static_cast<uint8_t>((r = r * 1103515245u + 12345u) >> 24);
    zb::RotozoomMotion check;
    for (int frame = 0; frame < 1000; ++frame) {
        zb::AdvanceRotozoomMotion(check);
        const zb::RotozoomSetup s =
            zb::ComputeRotozoomSetup(variant, 0, 0, check.Angle, check.Zoom, 256, 256);
        zb::RenderRotozoomReference(s, variant, texture.data(), want.data());
        RenderRotozoomAvx512(s, variant, texture.data(), got.data());
        if (want != got) return st.SkipWithError("differs from the pixel-by-pixel walk");
    }
    zb::RotozoomMotion motion;
    zb::bench::Ratio ratio(st);
    for (auto _ : st) {
        zb::AdvanceRotozoomMotion(motion);
        RenderRotozoomAvx512(
            zb::ComputeRotozoomSetup(variant, 0, 0, motion.Angle, motion.Zoom, 256, 256), variant,
            texture.data(), got.data());
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_RotozoomGatherPrototype)->ArgName("shear")->Arg(0)->Arg(1);

}  // namespace
#endif
