// The AVX2 form of CopyTransparent: 32 bytes a step. Only this file is compiled for AVX2, after
// the headers it shares with other files.
#include <cstdint>

#include "display/copy_transparent.h"
#include "platform/avx2_forms.h"

#if defined(ZB_AVX2_FORMS)
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

namespace zb {

namespace {
__m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
}  // namespace

void CopyTransparentAvx2(Seg source, Seg dest, uint16_t key) {
    CopyTransparentEnds(source, dest, key);
    const __m256i lo = _mm256_set1_epi8(static_cast<char>(key & 0xFF));
    const __m256i hi = _mm256_set1_epi8(static_cast<char>(key >> 8));
    const auto step = [&](uint32_t q) {
        const __m256i a = Load(source + q - 1), b = Load(source + q), c = Load(source + q + 1);
        const __m256i keep =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, lo), _mm256_cmpeq_epi8(b, hi)),
                             _mm256_and_si256(_mm256_cmpeq_epi8(b, lo), _mm256_cmpeq_epi8(c, hi)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + q),
                            _mm256_blendv_epi8(b, Load(dest + q), keep));
    };
    // Bytes 2..63999: 32-byte steps, then one more ending at byte 63999.
    for (uint32_t q = 2; q + 32 <= 64000; q += 32) step(q);
    step(64000 - 32);
}

}  // namespace zb
#pragma GCC pop_options
#endif
