// Real-mode memory as the demo code sees it: every segment is a 65,536-byte block and every
// offset a uint16_t, so 16-bit wrap-around is free and no offset can leave its block.
#pragma once
#include <cstdint>

namespace zb {

constexpr uint32_t kSegmentBytes = 65536;
constexpr uint16_t kFrameBytes = 64000;  // 320 x 200 one-byte pixels

// A segment: the base of a 65,536-byte block (heap block, video memory, font ROM).
using Seg = uint8_t*;

// A far pointer: segment plus 16-bit offset. Indexing wraps inside the segment.
struct FarPtr {
    Seg seg = nullptr;
    uint16_t off = 0;

    uint8_t& operator[](uint16_t i) const { return seg[static_cast<uint16_t>(off + i)]; }
    FarPtr operator+(uint16_t d) const { return {seg, static_cast<uint16_t>(off + d)}; }
    explicit operator bool() const { return seg != nullptr; }
    bool operator==(const FarPtr&) const = default;
};

}  // namespace zb
