// Whole-frame copies with an explicit vector loop: glibc's memcpy of 64000 bytes uses
// `rep movsb`, which is many times slower on the virtual machines this runs on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zb {

#if defined(__GNUC__) && !defined(__clang__)
#define ZB_NO_MEMCPY_IDIOM __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define ZB_NO_MEMCPY_IDIOM
#endif

ZB_NO_MEMCPY_IDIOM inline void CopyBytes(uint8_t* dst, const uint8_t* src, size_t n) {
    typedef uint8_t Chunk __attribute__((vector_size(32), aligned(1)));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        *reinterpret_cast<Chunk*>(dst + i) = *reinterpret_cast<const Chunk*>(src + i);
    }
    for (; i < n; ++i) dst[i] = src[i];
}

ZB_NO_MEMCPY_IDIOM inline void FillBytes(uint8_t* dst, uint8_t value, size_t n) {
    typedef uint8_t Chunk __attribute__((vector_size(32), aligned(1)));
    Chunk v;
    for (int k = 0; k < 32; ++k) v[k] = value;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) *reinterpret_cast<Chunk*>(dst + i) = v;
    for (; i < n; ++i) dst[i] = value;
}

}  // namespace zb
