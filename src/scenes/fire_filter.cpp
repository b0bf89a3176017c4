#include "scenes/fire_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/avx2_forms.h"
#include "platform/out_of_line.h"

namespace zb {

namespace {
#if defined(__SSE2__)
// (a + c + d + e) div 4, less one unless 0, in bytes: with h1 = (a + c) div 2 and l1 its lost
// bit (h2, l2 for d and e), the quotient is (h1 + h2 + (l1 and l2)) div 2, which _mm_avg_epu8
// (rounding up) gives less one when h1 + h2 is odd and l1 and l2 are not both set.
__m128i Fire16(const uint8_t* p, bool last) {
    const auto load = [](const uint8_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    const __m128i one = _mm_set1_epi8(1);
    const __m128i a = load(p), c = load(p + 318), d = load(p + 321);
    const __m128i e = last ? _mm_setzero_si128() : load(p + 640);
    const __m128i l1 = _mm_and_si128(_mm_xor_si128(a, c), one);
    const __m128i l2 = _mm_and_si128(_mm_xor_si128(d, e), one);
    const __m128i h1 = _mm_sub_epi8(_mm_avg_epu8(a, c), l1);
    const __m128i h2 = _mm_sub_epi8(_mm_avg_epu8(d, e), l2);
    const __m128i odd =
        _mm_andnot_si128(_mm_and_si128(l1, l2), _mm_and_si128(_mm_xor_si128(h1, h2), one));
    return _mm_subs_epu8(_mm_sub_epi8(_mm_avg_epu8(h1, h2), odd), one);
}
#endif
}  // namespace

void FireFilterBaseline(uint8_t* b) {
    for (uint32_t y = 0; y <= 198; ++y) {
        const bool last = y == 198;
        uint8_t* row = b + y * 320;
#if defined(__SSE2__)
        // Columns 20..307 in 16-byte steps and 303..318 as one more step, computed before the
        // others overwrite its first five pixels and stored after them (the same values).
        const __m128i tail = Fire16(row + 303, last);
        for (uint32_t x = 20; x < 303; x += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), Fire16(row + x, last));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 303), tail);
#else
        for (uint32_t x = 20; x <= 318; ++x) {
            uint8_t* p = row + x;
            const uint32_t below2 = last ? 0 : p[640];
            uint32_t a = (p[0] + p[318] + below2 + p[321]) / 4;
            if (a != 0) --a;
            p[0] = static_cast<uint8_t>(a);
        }
#endif
    }
}

ZB_OUT_OF_LINE void FireFilterFrame(uint8_t* frame) {
    if (CpuHasAvx2()) {
        FireFilterAvx2(frame);
    } else {
        FireFilterBaseline(frame);
    }
}

#if !defined(ZB_AVX2_FORMS)
void FireFilterAvx2(uint8_t* frame) {
    FireFilterBaseline(frame);
}
#endif

}  // namespace zb
