// Heap allocation as the demo code does it: ordinary blocks, paragraph-aligned frames, and
// run-time error 203 when the heap cannot supply a block at all.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace zb {

// Ordinary heap allocation (Pascal GetMem): stops the program with run-time error 203 when the
// heap is exhausted.
Seg GetMem(uint32_t size);
void FreeMem(Seg block, uint32_t size);
// Paragraph-aligned block of `size` bytes; nullptr when fewer than 4096 bytes of heap would
// remain.
Seg AllocAligned(uint32_t size);
// The largest block the heap can supply now (Pascal MaxAvail).
uint32_t MaxAvail();

}  // namespace zb
