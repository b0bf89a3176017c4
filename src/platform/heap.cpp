#include "platform/heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zb {

Seg Heap::TryAllocate(uint32_t size) {
    const uint32_t rounded = (size + 7u) & ~7u;
    if (rounded > Free()) return nullptr;
    std::unique_ptr<uint8_t[]> mem;
    if (spare.empty()) {
        mem = std::make_unique<uint8_t[]>(kSegmentBytes);  // zeroed
    } else {
        mem = std::move(spare.back());
        spare.pop_back();
        std::memset(mem.get(), 0, kSegmentBytes);
    }
    Seg seg = mem.get();
    blocks.emplace(seg, Block{std::move(mem), rounded});
    used += rounded;
    return seg;
}

void Heap::Release(Seg seg, uint32_t size) {
    auto it = blocks.find(seg);
    const uint32_t rounded = (size + 7u) & ~7u;
    if (it == blocks.end() || it->second.size != rounded) {
        std::fprintf(stderr, "heap: invalid release of %u bytes\n", size);
        std::abort();
    }
    used -= rounded;
    spare.push_back(std::move(it->second.mem));
    blocks.erase(it);
}

void Heap::Shrink(Seg seg, uint32_t new_size) {
    auto it = blocks.find(seg);
    const uint32_t rounded = (new_size + 7u) & ~7u;
    if (it == blocks.end() || rounded > it->second.size) std::abort();
    used -= it->second.size - rounded;
    it->second.size = rounded;
}

}  // namespace zb
