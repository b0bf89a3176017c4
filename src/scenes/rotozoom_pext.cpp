// The rotozoom's form for processors with a fast BMI2 bit gather. Only this file is compiled for
// BMI2, after the headers it shares with other files.
#include <cstdint>

#include "platform/avx2_forms.h"
#include "scenes/rotozoom.h"

#if defined(ZB_AVX2_FORMS)
#pragma GCC push_options
#pragma GCC target("bmi2")
#include <immintrin.h>

namespace zb {

void RenderRotozoomPext(const RotozoomSetup& s, RotozoomVariant variant, Seg texture, Seg dest) {
    if (!texture || !dest) return;
    // U in bits 0..31 and V in bits 32..63, each its 16-bit value plus the carries of at most
    // 320 steps (below 2^25), so one add walks both and neither reaches the other. The index
    // ((V >> 8) << 8) | (U >> 8) is bits 8..15 of each half, gathered in that order.
    constexpr uint64_t kIndexBits = uint64_t{0xFF00} << 32 | 0xFF00;
    uint16_t row_u = s.U0, row_v = s.V0;
    auto du = static_cast<uint16_t>(s.DU);
    const auto dv = static_cast<uint16_t>(s.DV);
    uint8_t* out = dest;
    for (int row = 0; row < 200; ++row) {
        const uint64_t step = uint64_t{dv} << 32 | du;
        uint64_t at = uint64_t{row_v} << 32 | row_u;
#pragma GCC unroll 8
        for (int i = 0; i < 320; ++i) {
            at += step;
            out[i] = texture[_pext_u64(at, kIndexBits)];
        }
        out += 320;
        row_u = static_cast<uint16_t>(row_u + s.RU);
        row_v = static_cast<uint16_t>(row_v + s.RV);
        if (variant == RotozoomVariant::Shear) du = static_cast<uint16_t>(du + 2);
    }
}

}  // namespace zb
#pragma GCC pop_options
#endif
