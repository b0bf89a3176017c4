// Glyph tables of the emulated video ROM, in code page 866 order, one byte per pixel row, bit 7
// leftmost: 256 glyphs of 8x16 and 256 of 8x8. Generated at build time from the public-domain
// VGA console fonts of Debian's console-setup-linux (see tools/fontconv).
#pragma once
#include <cstdint>
#include <span>

namespace zb {

std::span<const uint8_t, 4096> Font8x16();
std::span<const uint8_t, 2048> Font8x8();

}  // namespace zb
