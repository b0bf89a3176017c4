#include "runtime/heapmem.h"

#include "platform/machine.h"
#include "runtime/run_error.h"

namespace zb {

namespace {
constexpr uint32_t kMinFreeAfterAligned = 4096;  // 256 paragraphs
}

Seg GetMem(uint32_t size) {
    Seg seg = pc().heap.TryAllocate(size);
    if (!seg) RunError(203);
    return seg;
}

void FreeMem(Seg block, uint32_t size) {
    if (block) pc().heap.Release(block, size);
}

// Takes 8 bytes more than asked so that a paragraph boundary lies inside the block; our heap
// blocks always start on one, so the spare 8 bytes are simply given back.
Seg AllocAligned(uint32_t size) {
    Heap& heap = pc().heap;
    const uint32_t rounded = (size + 7u) & ~7u;
    Seg seg = GetMem(rounded + 8);
    if (heap.Free() < kMinFreeAfterAligned) {
        heap.Release(seg, rounded + 8);
        return nullptr;
    }
    heap.Shrink(seg, rounded);
    return seg;
}

uint32_t MaxAvail() {
    return pc().heap.MaxAvail();
}

}  // namespace zb
