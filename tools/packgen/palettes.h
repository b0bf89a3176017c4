// The palettes the show puts in the DAC around our pictures: the VGA default palette, the dot
// ramp and the palettes derived from them.
#pragma once
#include "image.h"

namespace zb::packgen {

// The 6-bit dot colour c (1..63): (c/2 + 20, c/2 + 20, c).
Rgb DotRampRgb(int c);
void PutDotRamp(Pal6& p, int c, int entry);

// The VGA default palette of the 256-colour mode.
Pal6 DefaultPalette();
// The default palette with entries 1..63 replaced by the dot ramp (the title's dots palette).
Pal6 PresentsPalette();
// A storm picture's palette as the dot cloud shows it: entries 193..255 become the dot ramp.
Pal6 WithStormDotRamp(const Pal6& storm);

Rgb PalRgb(const Pal6& p, int i);

}  // namespace zb::packgen
