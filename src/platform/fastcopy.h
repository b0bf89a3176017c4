// Whole-frame copies with an explicit vector loop: glibc's memcpy of 64000 bytes uses
// `rep movsb`, which is many times slower on the virtual machines this runs on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zb {

// The loops start on a 64-byte boundary: where the linker happened to place the copy, a loop
// that straddled one cost the whole show 2-3 %.
#if defined(__GNUC__) && !defined(__clang__)
#define ZB_NO_MEMCPY_IDIOM \
    __attribute__((optimize("no-tree-loop-distribute-patterns", "align-loops=64")))
#else
#define ZB_NO_MEMCPY_IDIOM
#endif

// 32 bytes a step as two 16-byte moves: a 32-byte vector type, on a target without 256-bit
// registers, made GCC pass one half through the stack on every step.
ZB_NO_MEMCPY_IDIOM inline void CopyBytes(uint8_t* dst, const uint8_t* src, size_t n) {
    typedef uint8_t Chunk __attribute__((vector_size(16), aligned(1), may_alias));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const Chunk a = *reinterpret_cast<const Chunk*>(src + i);
        const Chunk b = *reinterpret_cast<const Chunk*>(src + i + 16);
        *reinterpret_cast<Chunk*>(dst + i) = a;
        *reinterpret_cast<Chunk*>(dst + i + 16) = b;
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
