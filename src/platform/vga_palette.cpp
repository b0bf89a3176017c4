// The colour tables the video BIOS loads on a mode set: the standard VGA default palette of
// the 256-colour mode, and the 64-entry EGA-compatible table of the text modes.
#include <array>
#include <cstdint>

#include "platform/vga.h"

namespace zb {
namespace {

void Put(std::array<uint8_t, 768>& p, int i, uint8_t r, uint8_t g, uint8_t b) {
    p[3 * i] = r;
    p[3 * i + 1] = g;
    p[3 * i + 2] = b;
}

// One hue circle of 24 entries: blue -> magenta -> red -> yellow -> green -> cyan -> (blue),
// four steps a leg between the levels lo and hi.
void HueCircle(std::array<uint8_t, 768>& p, int first, const std::array<uint8_t, 5>& s) {
    const uint8_t lo = s[0], hi = s[4];
    int i = first;
    Put(p, i++, lo, lo, hi);
    for (int k = 1; k <= 4; ++k) Put(p, i++, s[k], lo, hi);  // red rises
    for (int k = 3; k >= 0; --k) Put(p, i++, hi, lo, s[k]);  // blue falls
    for (int k = 1; k <= 4; ++k) Put(p, i++, hi, s[k], lo);  // green rises
    for (int k = 3; k >= 0; --k) Put(p, i++, s[k], hi, lo);  // red falls
    for (int k = 1; k <= 4; ++k) Put(p, i++, lo, hi, s[k]);  // blue rises
    for (int k = 3; k >= 1; --k) Put(p, i++, lo, s[k], hi);  // green falls
}

std::array<uint8_t, 768> MakeDefault256() {
    std::array<uint8_t, 768> p{};
    // 0..15: the sixteen EGA colours; colour 6 is brown, not dark yellow.
    for (int i = 0; i < 16; ++i) {
        const uint8_t hi = (i & 8) ? 0x15 : 0;
        uint8_t r = ((i & 4) ? 0x2A : 0) + hi;
        uint8_t g = ((i & 2) ? 0x2A : 0) + hi;
        uint8_t b = ((i & 1) ? 0x2A : 0) + hi;
        if (i == 6) g = 0x15;
        Put(p, i, r, g, b);
    }
    // 16..31: grey ramp.
    static constexpr uint8_t kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                          0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    for (int i = 0; i < 16; ++i) Put(p, 16 + i, kGrey[i], kGrey[i], kGrey[i]);
    // 32..247: three brightnesses, each in high, medium and low saturation.
    static constexpr std::array<std::array<uint8_t, 5>, 9> kLevels = {{
        {0x00, 0x10, 0x1F, 0x2F, 0x3F},
        {0x1F, 0x27, 0x2F, 0x37, 0x3F},
        {0x2D, 0x31, 0x36, 0x3A, 0x3F},
        {0x00, 0x07, 0x0E, 0x15, 0x1C},
        {0x0E, 0x11, 0x15, 0x18, 0x1C},
        {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10},
        {0x08, 0x0A, 0x0C, 0x0E, 0x10},
        {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
    }};
    for (int g = 0; g < 9; ++g) HueCircle(p, 32 + 24 * g, kLevels[g]);
    // 248..255 stay black.
    return p;
}

std::array<uint8_t, 768> MakeTextPalette() {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 64; ++i) {
        uint8_t r = ((i & 4) ? 0x2A : 0) + ((i & 32) ? 0x15 : 0);
        uint8_t g = ((i & 2) ? 0x2A : 0) + ((i & 16) ? 0x15 : 0);
        uint8_t b = ((i & 1) ? 0x2A : 0) + ((i & 8) ? 0x15 : 0);
        Put(p, i, r, g, b);
    }
    return p;
}

}  // namespace

const std::array<uint8_t, 768>& VgaDefaultPalette256() {
    static const std::array<uint8_t, 768> kTable = MakeDefault256();
    return kTable;
}

const std::array<uint8_t, 768>& VgaTextModePalette() {
    static const std::array<uint8_t, 768> kTable = MakeTextPalette();
    return kTable;
}

}  // namespace zb
