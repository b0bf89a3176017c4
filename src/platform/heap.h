// The program's heap budget: at most 300,000 bytes (Turbo Pascal style heap). Every block is
// backed by a full 65,536-byte segment (zeroed), so offsets wrap inside it and bytes past the
// nominal size read as 0, but the budget counts the nominal sizes only. Released segments are
// kept and handed out again (cleared), so that the scenes' frames, taken and given back scene
// after scene, do not make the C++ heap fetch and fault in fresh pages each time.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/memory.h"

namespace zb {

constexpr uint32_t kDefaultHeapBytes = 300'000;

struct Heap {
    uint32_t budget = kDefaultHeapBytes;
    uint32_t used = 0;
    struct Block {
        std::unique_ptr<uint8_t[]> mem;
        uint32_t size;
    };
    std::map<Seg, Block> blocks;
    std::vector<std::unique_ptr<uint8_t[]>> spare;  // released segments, for the next blocks

    uint32_t Free() const { return budget - used; }
    uint32_t MaxAvail() const { return Free(); }
    // Allocates `size` bytes (rounded up to 8). Returns nullptr when the budget is short: the
    // caller decides between nil and run-time error 203.
    Seg TryAllocate(uint32_t size);
    // Gives back `size` bytes of a block; releasing with another size than the block has, or
    // a block that is not live, is a programming error (aborts).
    void Release(Seg seg, uint32_t size);
    // Gives back the tail of a live block so that it keeps `new_size` bytes.
    void Shrink(Seg seg, uint32_t new_size);
    size_t LiveBlocks() const { return blocks.size(); }
};

}  // namespace zb
