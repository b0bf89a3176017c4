// The AVX2 form of the fire filter: the baseline's byte arithmetic 32 pixels a step. Only this
// file is compiled for AVX2, after the headers it shares with other files.
#include <cstdint>

#include "platform/avx2_forms.h"
#include "scenes/fire_filter.h"

#if defined(ZB_AVX2_FORMS)
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

namespace zb {

namespace {
__m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__m256i Fire32(const uint8_t* p, bool last) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i a = Load(p), c = Load(p + 318), d = Load(p + 321);
    const __m256i e = last ? _mm256_setzero_si256() : Load(p + 640);
    const __m256i l1 = _mm256_and_si256(_mm256_xor_si256(a, c), one);
    const __m256i l2 = _mm256_and_si256(_mm256_xor_si256(d, e), one);
    const __m256i h1 = _mm256_sub_epi8(_mm256_avg_epu8(a, c), l1);
    const __m256i h2 = _mm256_sub_epi8(_mm256_avg_epu8(d, e), l2);
    const __m256i odd = _mm256_andnot_si256(_mm256_and_si256(l1, l2),
                                            _mm256_and_si256(_mm256_xor_si256(h1, h2), one));
    return _mm256_subs_epu8(_mm256_sub_epi8(_mm256_avg_epu8(h1, h2), odd), one);
}
}  // namespace

void FireFilterAvx2(uint8_t* b) {
    for (uint32_t y = 0; y <= 198; ++y) {
        const bool last = y == 198;
        uint8_t* row = b + y * 320;
        // Columns 20..307 in 32-byte steps, then 287..318 (see the baseline form).
        const __m256i tail = Fire32(row + 287, last);
        for (uint32_t x = 20; x < 287; x += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), Fire32(row + x, last));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 287), tail);
    }
}

}  // namespace zb
#pragma GCC pop_options
#endif
