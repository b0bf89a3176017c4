// Mask operations for lettering and relief: placing, blurring, growing, distance to the edge,
// and lighting of a height field.
#pragma once
#include "image.h"
#include "text.h"

namespace zb::packgen {

// A w x h mask holding `text` with its top-left corner at (x, y).
Mask Place(const TextMask& text, int w, int h, int x, int y);
// Per-pixel maximum of the two masks (same size).
void Merge(Mask& into, const Mask& from);
// Box blur of the given radius, `passes` times (edges clamp).
Mask Blur(const Mask& m, int radius, int passes = 2);
// Pixels within `radius` (Euclidean) of a pixel whose coverage is at least 0.5 become 1.
Mask Grow(const Mask& m, float radius);
// Euclidean-ish (chamfer 3-4) distance, in pixels, from each inside pixel (coverage >= 0.5) to
// the nearest outside pixel; 0 outside.
Mask InsideDistance(const Mask& m);

// Lambert-plus-highlight lighting of a height field (units: pixels of height per pixel) for a
// light coming from direction (lx, ly, lz) (normalised inside). Returns 0..1.
float Light(const Mask& height, int x, int y, float lx, float ly, float lz, float strength);

}  // namespace zb::packgen
