/*
 * Builds palettes by copying a base and overwriting a run of entries with one shared dot ramp in
 * 6-bit values; the Rgb helpers divide by 63.
 */
#include "palettes.h"

#include "platform/vga.h"

namespace zb::packgen {

Rgb DotRampRgb(int c) {
    return {(c / 2 + 20) / 63.f, (c / 2 + 20) / 63.f, c / 63.f};
}

void PutDotRamp(Pal6& p, int c, int entry) {
    SetPal(p, entry, c / 2 + 20, c / 2 + 20, c);
}

Pal6 DefaultPalette() {
    return zb::VgaDefaultPalette256();
}

Pal6 PresentsPalette() {
    Pal6 p = DefaultPalette();
    for (int c = 1; c <= 63; ++c) PutDotRamp(p, c, c);
    return p;
}

Pal6 WithStormDotRamp(const Pal6& storm) {
    Pal6 p = storm;
    // Entry 193 gets colour 1, (20, 20, 1), and 255 gets 63, (51, 51, 63).
    for (int i = 193; i <= 255; ++i) PutDotRamp(p, i - 192, i);
    return p;
}

Rgb PalRgb(const Pal6& p, int i) {
    return {p[3 * i] / 63.f, p[3 * i + 1] / 63.f, p[3 * i + 2] / 63.f};
}

}  // namespace zb::packgen
