// Turning RGB canvases into indexed pictures: median-cut palettes and nearest-colour mapping
// with optional ordered dithering.
#pragma once
#include <vector>

#include "image.h"

namespace zb::packgen {

// Chooses up to free_slots.size() colours by median cut and writes them into those entries of
// `pal`; the other entries are left as they are.
void MedianCut(const Canvas& c, Pal6& pal, const std::vector<int>& free_slots);

// Maps every pixel to the nearest of the `allowed` entries of `pal`. `dither` (0..1) is the
// strength of a 4x4 ordered dither, in units of one 6-bit step times 4.
Indexed MapToPalette(const Canvas& c, const Pal6& pal, const std::vector<int>& allowed,
                     float dither);

// Renumbers the entries so that the most used come first: pixels below 192 cost one byte in a
// PCX file, the others two. Keeps the picture's look (palette and pixels change together).
void OrderByUse(Indexed& img, Pal6& pal);

// Entries lo..hi inclusive.
std::vector<int> Slots(int lo, int hi);

}  // namespace zb::packgen
