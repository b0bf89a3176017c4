// The AVX-512 form of Xxh3OfParts: libxxhash's own AVX-512 accumulator (a frame hashed in about
// two thirds of the AVX2 form's time), compiled only in this file and called only where the
// processor and the system have AVX-512. The headers it shares with other files come before the
// target switch, so no inline function of theirs is compiled here for AVX-512.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/avx2_forms.h"
#include "platform/frame_hash.h"

// Not in the Windows build (ZB_NO_AVX512_FORMS): GCC there cannot realign the stack for the
// 64-byte vectors it spills (GCC bug 54412).
#if defined(ZB_AVX2_FORMS) && !defined(ZB_NO_AVX512_FORMS)
#define ZB_XXH3_AVX512 1
#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12's AVX-512 header makes its "undefined" vectors from themselves, which its own
// uninitialized-use check then reports where they are inlined (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#define XXH_INLINE_ALL
#define XXH_VECTOR 3  // XXH_AVX512: the target switch does not make the header pick it
#include <xxhash.h>

#include "platform/frame_hash_stream.h"

namespace zb {
uint64_t Xxh3OfPartsAvx512(const HashPart* parts, int count) {
    const uint64_t hash = StreamXxh3OfParts(parts, count);
    // As in the AVX2 form: clean upper halves, so that legacy-SSE code after the return does not
    // wait on a merge.
    _mm256_zeroupper();
    return hash;
}
}  // namespace zb
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

namespace zb {
#if !defined(ZB_XXH3_AVX512)
uint64_t Xxh3OfPartsAvx512(const HashPart*, int) {
    return 0;
}
#endif

bool HasXxh3Avx512() {
#if defined(ZB_XXH3_AVX512)
    // GCC's check includes the system's: it asks XCR0 whether the ZMM and mask state is saved.
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return avx512;
#else
    return false;
#endif
}
}  // namespace zb
