// The AVX2 form of Xxh3OfParts: only this file is compiled for AVX2, and it is called only
// where the processor has it. The headers it shares with other files come before the target
// switch, so no inline function of theirs is compiled here for AVX2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/avx2_forms.h"
#include "platform/frame_hash.h"

#if defined(ZB_AVX2_FORMS)
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>
#define XXH_INLINE_ALL
#define XXH_VECTOR 2  // XXH_AVX2: the target switch does not make the header pick it
#include <xxhash.h>

#include "platform/frame_hash_stream.h"

namespace zb {
uint64_t Xxh3OfPartsAvx2(const HashPart* parts, int count) {
    const uint64_t hash = StreamXxh3OfParts(parts, count);
    // GCC drops its own vzeroupper on the digest's path that ends in a call: left dirty, the
    // upper halves make every legacy-SSE instruction after the return wait on a merge (the
    // rotozoom drawn after a hashed frame took 35 us instead of 28).
    _mm256_zeroupper();
    return hash;
}
}  // namespace zb
#pragma GCC pop_options
#endif

namespace zb {
#if !defined(ZB_AVX2_FORMS)
uint64_t Xxh3OfPartsAvx2(const HashPart*, int) {
    return 0;
}
#endif

bool HasXxh3Avx2() {
    return CpuHasAvx2();
}
}  // namespace zb
