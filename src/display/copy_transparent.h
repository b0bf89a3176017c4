// The forms of CopyTransparent (display/frame.h). Each byte pair that differs from the key is
// stored, positions 63999 down to 1. Both pairs that hold byte q (2..63999) store the same source
// byte, so byte q is copied unless both pairs equal the key; byte 1 and the spare byte 64000
// belong to one pair each. The forms compute that directly, a vector of bytes at a time; a byte
// written twice gets the same value both times.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace zb {

// 16 bytes a step with the build's baseline vectors.
void CopyTransparentBaseline(Seg source, Seg dest, uint16_t key);
// 32 bytes a step; call only where CpuHasAvx2().
void CopyTransparentAvx2(Seg source, Seg dest, uint16_t key);

// Bytes 1 and 64000, which one pair each holds.
inline void CopyTransparentEnds(Seg source, Seg dest, uint16_t key) {
    const uint8_t lo = key & 0xFF, hi = key >> 8;
    if (!(source[1] == lo && source[2] == hi)) dest[1] = source[1];
    if (!(source[63999] == lo && source[64000] == hi)) dest[64000] = source[64000];
}

}  // namespace zb
