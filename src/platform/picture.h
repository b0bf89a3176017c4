// What the display showed during one frame, as the raster composed it, and the colour maths
// every consumer of a picture shares.
#pragma once
#include <array>
#include <cstddef>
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

// True when the picture holds a whole image: a graphics frame always does; a text screen when
// its size is positive and `rgb` holds exactly width x height pixels.
inline bool HasWholeImage(const Picture& pic) {
    return pic.kind == Picture::Kind::Graphics ||
           (pic.width > 0 && pic.height > 0 &&
            pic.rgb.size() == size_t(pic.width) * size_t(pic.height) * 3);
}

// Expands a DAC component (its low 6 bits) to 8 bits, so that 0 stays 0 and 63 becomes 255.
constexpr uint8_t Dac6To8(uint8_t c) {
    c &= 63;
    return static_cast<uint8_t>((c << 2) | (c >> 4));
}

// The DAC as 8-bit RGB triples, entry k at 3k..3k+2.
constexpr std::array<uint8_t, 768> DacToRgb(const std::array<uint8_t, 768>& dac) {
    std::array<uint8_t, 768> rgb{};
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = Dac6To8(dac[i]);
    return rgb;
}

}  // namespace zb
