// What the display showed during one frame, as the raster composed it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace zb {

struct Picture {
    enum class Kind { Graphics, Text };
    Kind kind = Kind::Text;
    // Graphics: 320x200 palette indices as the raster fetched them, and the DAC (6-bit).
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> dac{};
    // Text: the rendered screen, 720x400 RGB (3 bytes a pixel).
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Expands a 6-bit DAC component to 8 bits.
constexpr uint8_t Dac6To8(uint8_t c) {
    return static_cast<uint8_t>((c << 2) | (c >> 4));
}

}  // namespace zb
